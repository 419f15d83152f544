// The orders of local folders and archive pages, the median of release gaps, and the comparisons
// the back end's orders are built on, checked against the landed functions.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/text/case_mapping.h"
#include "base/text/chapter_number.h"
#include "src/archives/archive_pages.h"
#include "src/archives/folder_listing.h"
#include "src/archives/page_names.h"
#include "src/cubari_sync/chapter_sets.h"
#include "src/records/rhythm.h"
#include "src/testing/archives/zip_writer.h"
#include "src/testing/storage/test_database.h"

namespace velpra {
namespace {

// Wraps the three-way comparison as a "less than", the form `std::ranges::sort` and the ordering
// checks below need.
bool folder_less(const std::string& a, const std::string& b) {
  return std::is_lt(archives::compare_folder_entries({.name = a}, {.name = b}));
}

// Digit runs compare as numbers, so 2 comes before 10. Names that are level that way fall back to
// bytes: "page01.jpg" precedes "page1.jpg" because "0" is below "1", and "A.jpg" precedes "a.jpg"
// because 0x41 is below 0x61.
TEST(FolderOrder, NaturalThenBytes) {
  // Each pair: the first comes before the second.
  const std::pair<std::string, std::string> pairs[] = {
      {"Chapter 2", "Chapter 10"}, {"Vol.9.cbz", "Vol.10.cbz"}, {"page01.jpg", "page1.jpg"},
      {"A.jpg", "a.jpg"},          {"001.jpg", "cover.jpg"},    {"1.jpg", "_cover.jpg"},
      {"(1).jpg", "1.jpg"},        {"x1.jpg", "x-1.jpg"},       {"z.jpg", "\xc3\xa9.jpg"},
  };
  // Asking both ways round also catches a tie, which would pass the second check but fail the
  // first.
  for (const auto& [a, b] : pairs) {
    EXPECT_TRUE(folder_less(a, b)) << a << " < " << b;
    EXPECT_FALSE(folder_less(b, a)) << b << " < " << a;
  }
  // The listing of a real folder holding all of them agrees with the pairs.
  storage::testing::TempFolder dir;
  std::vector<std::string> names;
  for (const auto& [a, b] : pairs) {
    for (const auto& n : {a, b}) {
      // "1.jpg" occurs in two pairs but can be just one file, so repeats are left out. The set
      // holds both "A.jpg" and "a.jpg", so the temporary folder must be on a file system that
      // tells case apart.
      if (std::ranges::find(names, n) == names.end()) names.push_back(n);
    }
  }
  // Each stream is a temporary, closed at the end of its statement, so all files are complete
  // before the folder is listed.
  for (const auto& n : names) std::ofstream(dir.path() / n) << "x";
  auto listed = archives::list_local_folder(dir.path());
  ASSERT_TRUE(listed);
  std::vector<std::string> got;
  for (const auto& e : *listed) got.push_back(e.name);
  std::vector<std::string> expected = names;
  std::ranges::sort(expected, folder_less);
  EXPECT_EQ(got, expected);
  // The comparison above shows that the listing and the comparator agree; this ties the listing
  // itself to the written pairs.
  for (const auto& [a, b] : pairs) {
    EXPECT_LT(std::ranges::find(got, a), std::ranges::find(got, b)) << a << " before " << b;
  }
}

// A path is compared as one string, not folder by folder. "-" (0x2d) and the blank (0x20) sort
// before "/" (0x2f), so "a-b/1.jpg" precedes "a/1.jpg", although folder "a" by itself would
// precede "a-b".
TEST(ArchivePageOrder, WholePathsNaturallyEqualOnesInDirectoryOrder) {
  using archives::natural_compare;
  EXPECT_TRUE(natural_compare("ch1/9.jpg", "ch1/10.jpg") < 0);
  EXPECT_TRUE(natural_compare("ch9/1.jpg", "ch10/1.jpg") < 0);
  EXPECT_TRUE(natural_compare("a-b/1.jpg", "a/1.jpg") < 0);
  EXPECT_TRUE(natural_compare("a b/1.jpg", "a/1.jpg") < 0);
  // Leading zeros and case make no difference here, unlike in the folder order, so archive pages
  // can be level and need another rule.
  EXPECT_TRUE(natural_compare("1.jpg", "01.jpg") == 0);
  EXPECT_TRUE(natural_compare("A.jpg", "a.jpg") == 0);

  storage::testing::TempFolder dir;
  const auto path = dir.path() / "c.cbz";
  // "a.jpg" is stored before "A.jpg" on purpose: a fallback to bytes would swap them, so keeping
  // them as stored proves that level pages follow the archive's directory.
  const std::vector<std::string> stored = {"ch1/10.jpg", "ch1/9.jpg", "a/1.jpg", "a-b/1.jpg",
                                           "01.jpg",     "1.jpg",     "a.jpg",   "A.jpg"};
  std::vector<archives::testing::ZipEntry> entries;
  for (const auto& n : stored) entries.push_back({.name = n, .bytes = "x"});
  archives::testing::write_zip(path, entries);
  auto archive = archives::open_local_archive(path);
  ASSERT_TRUE(archive);
  auto pages = archives::list_archive_pages(*archive);
  auto listed = archives::list_archive_entries(*archive);
  ASSERT_TRUE(pages && listed);
  std::vector<std::string> got;
  // `index` is a page's position in the entry list, so names are looked up there and not by the
  // page's own place.
  for (const auto& p : *pages) got.push_back((*listed)[p.index].name);
  EXPECT_EQ(got, (std::vector<std::string>{"01.jpg", "1.jpg", "a-b/1.jpg", "a.jpg", "A.jpg",
                                           "a/1.jpg", "ch1/9.jpg", "ch1/10.jpg"}));
}

TEST(ReleaseTimeOrder, MedianTruncatesTowardZero) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // With an even count the two middle values are averaged: 2 and 3 give 2.5, cut to 2, and -3 and
  // -4 give -3.5, cut to -3. Rounding down would give -4. {5, -5, 0} needs sorting first, as its
  // middle element as written is -5. The sum of two `kMax` does not fit 64 bits, so a plain
  // add-and-halve would overflow.
  struct Case {
    std::vector<std::int64_t> values;
    std::int64_t median;
  } cases[] = {
      {{4, 1, 3, 2}, 2}, {{-3, -4}, -3}, {{-3, 4}, 0}, {{-4, 3}, 0}, {{5, -5, 0}, 0},
      {{kMax, kMax}, kMax}, {{kMin, kMin + 1}, kMin + 1}, {{kMin, kMax}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(records::median_seconds(c.values), c.median) << ::testing::PrintToString(c.values);
  }
}

// Strict weak ordering over random triples: irreflexive, asymmetric, transitive, and
// incomparability transitive.
template <class T, class Less>
void expect_strict_weak_order(const std::vector<T>& values, Less less, std::mt19937_64& random) {
  // Values are drawn with repetition, so a triple may hold the same element twice, which exercises
  // ties as well.
  for (int round = 0; round < 20'000; ++round) {
    const T& a = values[random() % values.size()];
    const T& b = values[random() % values.size()];
    const T& c = values[random() % values.size()];
    ASSERT_FALSE(less(a, a));
    ASSERT_FALSE(less(a, b) && less(b, a));
    if (less(a, b) && less(b, c)) { ASSERT_TRUE(less(a, c)); }
    // Two values are level when neither comes first, and that must carry over. Plain `<` on
    // doubles breaks it: NaN is level with both 1 and 2, yet 1 < 2. Sorting with such a comparison
    // is undefined behaviour.
    const bool ab = !less(a, b) && !less(b, a);
    const bool bc = !less(b, c) && !less(c, b);
    if (ab && bc) { ASSERT_TRUE(!less(a, c) && !less(c, a)); }
  }
}

TEST(OrderComparisons, AreStrictWeakOrdersOverRandomInput) {
  // The fixed seed makes each run draw the same values, so a failure can be repeated. Taking
  // remainders instead of a library distribution keeps the draws the same across standard
  // libraries.
  std::mt19937_64 random(7);
  // Bytes from a small alphabet with digits, case pairs, separators and bytes of 0x80 and above.
  const std::string alphabet = std::string("0019aAbB .-_/(") + "\x80\xc3\xa9\xff";
  std::vector<std::string> texts;
  for (int i = 0; i < 400; ++i) {
    std::string s;
    // Lengths run from 0 to 6. Short texts over few characters often share prefixes or differ just
    // in case or zeros, which is where an order is likely to go wrong.
    for (std::size_t n = random() % 7; n > 0; --n) s += alphabet[random() % alphabet.size()];
    texts.push_back(s);
  }
  expect_strict_weak_order(texts, folder_less, random);
  expect_strict_weak_order(
      texts,
      [](const std::string& a, const std::string& b) {
        return archives::natural_compare(a, b) < 0;
      },
      random);

  // Both zeros, both infinities, a subnormal (1e-310) and values at or near the limits of the
  // range.
  std::vector<double> doubles = {0.0, -0.0, INFINITY, -INFINITY, 1.0, -1.0, 1e-310, -1e308,
                                 std::numeric_limits<double>::max()};
  for (std::uint64_t payload : {1ull, 2ull, 0x8'0000'0000'0000ull, 0xf'ffff'ffff'ffffull}) {
    // All exponent bits set with a payload other than zero makes a NaN; a zero payload would make
    // infinity. Payloads 1 and 2 leave the quiet bit clear and the third sets that bit alone. The
    // next lines add each NaN with either sign.
    const std::uint64_t bits = 0x7ff0'0000'0000'0000ull | payload;
    doubles.push_back(std::bit_cast<double>(bits));
    doubles.push_back(std::bit_cast<double>(bits | 0x8000'0000'0000'0000ull));
  }
  // Raw random bits cover the whole range of exponents, which drawing from an interval would not.
  for (int i = 0; i < 50; ++i) doubles.push_back(std::bit_cast<double>(random()));
  expect_strict_weak_order(doubles, text::total_order_less, random);
  // The total order and the integer key the sync records use are one order: NaNs by sign and
  // payload, -0 before +0.
  for (double a : doubles) {
    // Every pair is tried in both directions, so the keys must also be equal exactly where neither
    // double comes first.
    for (double b : doubles) {
      ASSERT_EQ(text::total_order_less(a, b),
                cubari_sync::total_order_key(a) < cubari_sync::total_order_key(b))
          << a << " " << b;
    }
  }
}

}  // namespace
}  // namespace velpra
