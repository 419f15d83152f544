#include "ui-library/components/advanced_forms/search_filter.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <string>
#include <vector>

namespace vorl::components {
namespace {

std::string fold_test_utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

std::vector<std::string> fold_test_labels(const std::vector<ListboxGroup>& groups) {
  std::vector<std::string> out;
  for (const ListboxGroup& g : groups) {
    for (const ListboxItem& e : g) out.push_back(e.kind == ListboxItemKind::Separator ? "--" : e.label);
  }
  return out;
}

TEST(InputMenuFold, FoldsTheFortyEightLettersAndNothingElse) {
  struct Row {
    char base;
    std::vector<char32_t> letters;
  };
  const std::vector<Row> table = {
      {'a', {0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0x101, 0x105}},
      {'c', {0xE7, 0x107, 0x10D}},
      {'e', {0xE8, 0xE9, 0xEA, 0xEB, 0x113, 0x119, 0x11B}},
      {'i', {0xEC, 0xED, 0xEE, 0xEF, 0x12B}},
      {'n', {0xF1, 0x144, 0x148}},
      {'o', {0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF8, 0x14D}},
      {'u', {0xF9, 0xFA, 0xFB, 0xFC, 0x16B, 0x16F}},
      {'y', {0xFD, 0xFF}},
      {'l', {0x142}},
      {'r', {0x159}},
      {'s', {0x15B, 0x161}},
      {'z', {0x17A, 0x17C, 0x17E}},
  };
  std::size_t count = 0;
  for (const Row& row : table) {
    for (const char32_t c : row.letters) {
      EXPECT_EQ(fold_for_search(fold_test_utf8(c)), std::string(1, row.base)) << static_cast<std::uint32_t>(c);
      ++count;
    }
  }
  EXPECT_EQ(count, 48u);
  // Capitals fold through their lower case; ß, æ, ð, þ keep theirs; below U+00C0 only ASCII
  // letters change; each character is lowered alone, so a final capital sigma gives σ.
  EXPECT_EQ(fold_for_search("ÀÉÎÕÜŁŽ"), "aeioulz");
  EXPECT_EQ(fold_for_search("ßæðþÆ"), "ßæðþæ");
  EXPECT_EQ(fold_for_search("AZ µ¿ ª"), "az µ¿ ª");
  EXPECT_EQ(fold_for_search("ΟΔΟΣ"), "οδοσ");
  EXPECT_EQ(fold_for_search("İ"), "i̇");
}

TEST(InputMenuFold, MatchRanks) {
  EXPECT_EQ(match_field("Café", "e"), SearchRank::Substring);
  EXPECT_EQ(match_field("ÉCOLE", "e"), SearchRank::Prefix);
  EXPECT_EQ(match_field("école", "ECOLE"), SearchRank::Equal);
  EXPECT_EQ(match_field("a-b", "ab"), std::nullopt);
  // The listbox's context-sensitive lower-casing misses this one; the fold finds it.
  EXPECT_EQ(match_field("ΟΔΟΣΑ", "ΟΣ"), SearchRank::Substring);
  EXPECT_EQ(listbox_match_rank("ΟΔΟΣΑ", "ΟΣ"), std::nullopt);
}

TEST(InputMenuFold, FilterFieldsRunsAndGroups) {
  ListboxGroup g{ListboxItem::heading("H")};
  g.emplace_back("résumé", "cv");
  g.emplace_back("x", "Resume");
  g.emplace_back("y", "old resume");
  g.back().disabled = true;
  g.push_back(ListboxItem::separator());
  g.emplace_back("z", "resumes");
  g.back().description = "Resume";
  ListboxGroup lost{ListboxItem::heading("Gone"), ListboxItem("q", "nothing")};

  const std::vector<FilterField> label{FilterField::LabelField};
  EXPECT_EQ(fold_test_labels(filter_groups({g, lost}, "resume", label)),
            (std::vector<std::string>{"H", "Resume", "old resume", "--", "resumes"}));
  // Value and label: the best rank wins, so the equal value leads its run.
  EXPECT_EQ(fold_test_labels(filter_groups({g}, "resume", {FilterField::ValueField,
                                                           FilterField::LabelField})),
            (std::vector<std::string>{"H", "cv", "Resume", "old resume", "--", "resumes"}));
  // A code past ValueField reads the description; an item without one does not match on it.
  EXPECT_EQ(fold_test_labels(filter_groups({g}, "resume", {static_cast<FilterField>(7)})),
            (std::vector<std::string>{"H", "--", "resumes"}));
  EXPECT_TRUE(filter_groups({g, lost}, "resume", {}).empty());
  // An empty term gives everything back, heading-only groups included.
  EXPECT_EQ(filter_groups({ListboxGroup{ListboxItem::heading("Alone")}, lost}, "", {}).size(), 2u);
  EXPECT_FALSE(filter_group(lost, "resume", label));
  ASSERT_TRUE(filter_group(g, "cv", label));
}

}  // namespace
}  // namespace vorl::components
