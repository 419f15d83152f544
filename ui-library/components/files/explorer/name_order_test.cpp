/*
 * Checks the two ways names are ordered: the pairwise comparison in compare_names_naturally and
 * the byte keys by which sort_entries sorts. Small tables fix results by hand, then random names
 * test the laws of an ordering. The last step takes the comparison as the reference for the sort,
 * so it means little unless the checks before it hold.
 */
#include "ui-library/components/files/explorer/name_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace vorl::components {
namespace {

// Reduces an ordering to -1, 0 or 1, so that the result for swapped arguments can be checked by
// negating it.
int sign(std::weak_ordering o) { return o < 0 ? -1 : (o > 0 ? 1 : 0); }

TEST(NameOrder, ComparesNaturally) {
  struct Case {
    std::string a, b;
    int expected;
  };
  // Twenty-nine and thirty digits, more than a 64-bit integer holds. Runs are compared by length
  // and then as text, so no number overflows.
  const std::string nines(29, '9');
  const std::string thirty = "1" + std::string(29, '0');
  // In "a1" against "ab" a digit meets a letter, so no numbers are compared and '1' (0x31) sorts
  // before 'b' (0x62). In the last row the stray byte FF reads as U+FFFD, the character that EF BF
  // BD encodes.
  const Case cases[] = {
      {"file2", "file10", -1},
      {"x9", "x10", -1},
      {"file02", "file2", 0},
      {"a", "B", -1},
      {"B", "c", -1},
      {"File", "file", 0},
      {"a", "a1", -1},
      {"a1", "ab", -1},
      {"img-1", "img_1", -1},
      {nines, thirty, -1},
      {"007", "7", 0},
      {"", "a", -1},
      {"", "", 0},
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", 0},
      {"a\xFF", "a\xEF\xBF\xBD", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(compare_names_naturally(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(sign(compare_names_naturally(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(NameOrder, TakeDigitRunLeavesTheNextCharacter) {
  CharReader reader("0042x");
  EXPECT_EQ(take_digit_run(reader), "0042");
  EXPECT_EQ(reader.peek(), U'x');
  // 'x' is no digit, so the second call returns an empty run and leaves the reader in place.
  EXPECT_EQ(take_digit_run(reader), "");
}

DirEntry entry(std::string name, EntryKind kind) {
  return DirEntry{.path = name, .name = name, .kind = kind};
}

TEST(NameOrder, SortsFoldersFirstAndKeepsEqualNamesInListingOrder) {
  std::vector<DirEntry> entries = {
      entry("b.txt", EntryKind::File),  entry("zeta", EntryKind::Dir),
      entry("file2", EntryKind::File),  entry("link", EntryKind::Symlink),
      entry("file02", EntryKind::File), entry("Alpha", EntryKind::Dir),
  };
  sort_entries(entries);
  std::vector<std::string> names;
  for (auto& e : entries) names.push_back(e.name);
  // "file2" and "file02" have equal keys and keep their listing order. The link sorts among the
  // files, since only Dir counts as a folder.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "zeta", "b.txt", "file2", "file02", "link"}));
}

// A broken order is undefined behaviour in the standard sorts: check the order's laws on random
// names built from the characters that make comparisons hard.
TEST(NameOrder, IsAStrictWeakOrderOnRandomNames) {
  // C4 B0 is U+0130, whose lower case is two characters; E2 84 AA is the Kelvin sign, which lowers
  // to "k"; FF and 80 are invalid alone and both read as U+FFFD.
  const std::vector<std::string> pieces = {
      "0",  "1",        "9", "00",   "a",    "A", "b", "Z", "\xC3\xA9", "\xC3\x89",     "\xC3\x9F",
      "ss", "\xC4\xB0", "i", "\xFF", "\x80", "-", "_", " ", ".",        "\xE2\x84\xAA", "k"};
  std::mt19937 rng(42);
  auto random_name = [&] {
    std::string s;
    int n = std::uniform_int_distribution<int>(0, 6)(rng);
    for (int i = 0; i < n; ++i) s += pieces[rng() % pieces.size()];
    return s;
  };
  // Some share a long start, so that their keys differ only past the bytes the sort compares
  // first.
  const std::vector<std::string> starts = {"", "chapter ", "Chapter vol 0"};
  std::vector<std::string> names(10'000);
  for (auto& n : names) n = starts[rng() % starts.size()] + random_name();
  for (int round = 0; round < 200'000; ++round) {
    const auto& a = names[rng() % names.size()];
    const auto& b = names[rng() % names.size()];
    const auto& c = names[rng() % names.size()];
    ASSERT_EQ(sign(compare_names_naturally(a, a)), 0) << a;
    int ab = sign(compare_names_naturally(a, b));
    int bc = sign(compare_names_naturally(b, c));
    int ac = sign(compare_names_naturally(a, c));
    ASSERT_EQ(ab, -sign(compare_names_naturally(b, a))) << a << " | " << b;
    if (ab < 0 && bc < 0) {
      ASSERT_LT(ac, 0) << a << " | " << b << " | " << c;
    }
    if (ab == 0 && bc == 0) {
      ASSERT_EQ(ac, 0) << a << " | " << b << " | " << c;
    }
    // Equal names must be interchangeable: if a equals b and b comes before c, a must come before
    // c too. A transitive "less" does not ensure this by itself.
    if (ab == 0 && bc < 0) {
      ASSERT_LT(ac, 0) << a << " | " << b << " | " << c;
    }
  }
  // sort_entries sorts by keys: it must give exactly the stable order of the comparison.
  std::vector<DirEntry> entries;
  for (std::size_t i = 0; i < names.size(); ++i) {
    entries.push_back(entry(names[i], i % 7 == 0 ? EntryKind::Dir : EntryKind::File));
    // Names repeat, so the path records the position in the listing: without it, two swapped
    // entries of equal name and kind would look the same.
    entries.back().path = std::to_string(i);
  }
  // Copied before sort_entries reorders the list in place, so both sorts start from the same
  // listing order.
  auto expected = entries;
  std::ranges::stable_sort(expected, [](const DirEntry& x, const DirEntry& y) {
    bool dx = x.kind == EntryKind::Dir;
    bool dy = y.kind == EntryKind::Dir;
    if (dx != dy) return dx;
    return compare_names_naturally(x.name, y.name) < 0;
  });
  sort_entries(entries);
  ASSERT_EQ(entries, expected);
}

}  // namespace
}  // namespace vorl::components
