/*
 * Checks the chapter label and volume rules with tables of input and expected text, each row
 * naming its input on failure.
 */
#include "app/data/chapter_label.h"

#include <gtest/gtest.h>

namespace velpra::ui::data {
namespace {

TEST(FormatChapterNumber, LabelsNumbersWordsAndBlanks) {
  // "5a" keeps no prefix since the whole text must parse as a number, while "12." does parse and
  // keeps its dot, as the label reuses the written text.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"12", "Ch. 12"},   {" 7.50 ", "Ch. 7.50"}, {"1e2", "Ch. 1e2"}, {"inf", "Ch. inf"},
      {"NaN", "Ch. NaN"}, {"-3", "Ch. -3"},       {"", "Chapter"},    {" \t ", "Chapter"},
      {"Extra", "Extra"}, {" 5a ", "5a"},         {"12.", "Ch. 12."},
  };
  for (const auto& [number, label] : cases) {
    EXPECT_EQ(format_chapter_number(number), label) << "number \"" << number << "\"";
  }
}

TEST(ChapterVolumeText, TrimsAndDropsBlanksAndPlaceholdersInAnyCase) {
  // "nil" and "--" pass through: a placeholder must match in full, not by resemblance or by its
  // first character. " NA " shows that trimming comes before the comparison.
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {std::nullopt, std::nullopt}, {" 3 ", "3"},      {"", std::nullopt},
      {" \t ", std::nullopt},       {"-", std::nullopt}, {" NA ", std::nullopt},
      {"n/A", std::nullopt},        {"None", std::nullopt}, {"NULL", std::nullopt},
      {"nil", "nil"},               {"--", "--"},        {"Vol. 2", "Vol. 2"},
  };
  for (const auto& [volume, text] : cases) {
    records::Chapter chapter;
    chapter.volume = volume;
    EXPECT_EQ(chapter_volume_text(chapter), text) << "volume \"" << volume.value_or("(none)")
                                                  << "\"";
  }
}

}  // namespace
}  // namespace velpra::ui::data
