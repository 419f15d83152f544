#include "app/data/chapter_label.h"

#include <gtest/gtest.h>

namespace velpra::ui::data {
namespace {

TEST(FormatChapterNumber, LabelsNumbersWordsAndBlanks) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"12", "Ch. 12"},   {" 7.50 ", "Ch. 7.50"}, {"1e2", "Ch. 1e2"}, {"inf", "Ch. inf"},
      {"NaN", "Ch. NaN"}, {"-3", "Ch. -3"},       {"", "Chapter"},    {" \t ", "Chapter"},
      {"Extra", "Extra"}, {" 5a ", "5a"},         {"12.", "Ch. 12."},
  };
  for (const auto& [number, label] : cases) {
    EXPECT_EQ(format_chapter_number(number), label) << "number \"" << number << "\"";
  }
}

}  // namespace
}  // namespace velpra::ui::data
