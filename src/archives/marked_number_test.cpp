/*
 * Searches sample names for marked numbers, once with the volume words and once with the chapter
 * words, after a small scanner has cut the name into digit runs. That scanner splits at each
 * non-digit, so "3.5" would give two runs here.
 */
#include "src/archives/marked_number.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velpra::archives {
namespace {

std::vector<DigitRun> runs_of(std::string_view name) {
  std::vector<DigitRun> runs;
  for (std::size_t i = 0; i < name.size();) {
    if (name[i] < '0' || name[i] > '9') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < name.size() && name[j] >= '0' && name[j] <= '9') ++j;
    runs.push_back({i, name.substr(i, j - i)});
    i = j;
  }
  return runs;
}

std::string marked(std::string_view name, std::span<const std::string_view> markers) {
  auto runs = runs_of(name);
  auto found = find_marked_number(name, runs, markers);
  // "-" stands for no marked run and can't be confused with a result, since a run holds digits
  // only.
  return found ? std::string(found->digits) : "-";
}

TEST(MarkedNumber, FindsTheRunTheMarkersName) {
  struct Case {
    std::string_view name;
    const char* volume;
    const char* chapter;
  } cases[] = {
      {"vol.2 ch.15", "2", "15"},
      {"monarch 12", "-", "12"},
      {"12 monarch", "-", "-"},
      {"-_. 7", "-", "-"},
      {"volume_03 - chapter-004", "03", "004"},
      {"series v2 #5", "2", "5"},
      {"band 4 kapitel 9", "4", "9"},
      {"abc", "-", "-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(marked(c.name, kVolumeMarkers), c.volume) << c.name;
    EXPECT_EQ(marked(c.name, kChapterMarkers), c.chapter) << c.name;
  }
}

}  // namespace
}  // namespace velpra::archives
