/*
 * Checks extensions, natural order and chapter parsing with tables of names and expected results.
 * The order is also checked on random texts against a second implementation: natural_compare
 * compares sort keys, tokenwise_order walks both texts run by run, and the two must agree on the
 * sign.
 */
#include "src/archives/page_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/text/case_mapping.h"

namespace velpra::archives {
namespace {

TEST(PageNames, LowercaseExtensionAndPageImages) {
  struct Case {
    std::string_view path;
    std::optional<std::string> ext;
    bool image;
  } cases[] = {
      {".DS_Store", std::nullopt, false},
      {"archive.tar.CBZ", "cbz", false},
      {"name.", "", false},
      {"..", std::nullopt, false},
      {"noext", std::nullopt, false},
      {"ch1/P01.JPG", "jpg", true},
      {"x.jpeg", "jpeg", true},
      {"x.PnG", "png", true},
      {"x.webp", "webp", true},
      {"x.gif", "gif", true},
      {"x.avif", "avif", false},
      {"x.bmp", "bmp", false},
      {"dir.jpg/file", std::nullopt, false},
      {"bad.\xff", std::nullopt, false},
  };
  // "bad.\xff" has no extension because the bytes after its dot are not well-formed UTF-8.
  for (const Case& c : cases) {
    EXPECT_EQ(lowercase_extension(c.path), c.ext) << c.path;
    EXPECT_EQ(is_page_image(c.path), c.image) << c.path;
  }
}

TEST(PageNames, NaturalSortChunksAlternateBetweenASCIIDigitsAndTheRest) {
  using C = NaturalChunk;
  struct Case {
    std::string_view text;
    std::vector<C> chunks;
  } cases[] = {
      {"page10b", {C{false, "page"}, C{true, "10"}, C{false, "b"}}},
      {"", {}},
      {"007", {C{true, "007"}}},
      {"Ch\u0663 2", {C{false, "Ch\u0663 "}, C{true, "2"}}},  // an Arabic-Indic digit is text
  };
  for (const Case& c : cases) EXPECT_EQ(natural_sort_chunks(c.text), c.chunks) << c.text;
}

TEST(PageNames, NaturalCompare) {
  struct Case {
    std::string_view a, b;
    // Traced through the keys, "page2" and "page10" agree up to the count of digits, where 1
    // against 2 decides before a digit is compared. The key of "a" is a prefix of the key of "a1",
    // so it sorts first.
    int order;
  } cases[] = {
      {"page2.jpg", "page10.jpg", -1},
      {"a", "a1", -1},
      {"img007", "img7", 0},
      {"Page 2", "page 2", 0},
      {"1.5", "1.10", -1},  // the point is text: 5 < 10
      {"ch01/010.jpg", "ch02/001.jpg", -1},
      {"Ärger 2", "ärger 10", -1},
      {"b", "a10", 1},
      {"x\u0663", "x3", 1},  // non-ASCII digits are text
      {"", "", 0},
      {"", "0", -1},
  };
  for (const Case& c : cases) {
    const std::weak_ordering o = natural_compare(c.a, c.b);
    EXPECT_EQ(o < 0 ? -1 : (o > 0 ? 1 : 0), c.order) << c.a << " vs " << c.b;
    const std::weak_ordering r = natural_compare(c.b, c.a);
    EXPECT_EQ(r < 0 ? -1 : (r > 0 ? 1 : 0), -c.order) << c.b << " vs " << c.a;
  }
}

// In the ".txt" row the runs after "1" are "." and ".txt"; the shorter one sorts first, which puts
// "a 1.5.txt" ahead.
TEST(PageNames, ChapterNamesInReadingOrder) {
  struct Case {
    std::vector<std::string> names;  // listing order
    std::vector<std::string> reading;
  };
  const Case cases[] = {
      {{"Ch. 009.cbz", "Ch. 010.5.cbz", "Ch. 010.cbz", "Ch. 011.cbz"},
       {"Ch. 009.cbz", "Ch. 010.cbz", "Ch. 010.5.cbz", "Ch. 011.cbz"}},
      {{"c055.5.zip", "c055.zip", "c120.5.CBZ", "c120.CBZ"},
       {"c055.zip", "c055.5.zip", "c120.CBZ", "c120.5.CBZ"}},
      // Folders and archives side by side; other extensions stay part of the name.
      {{"Ch 10.5", "Ch 10.cbz", "Ch 11"}, {"Ch 10.cbz", "Ch 10.5", "Ch 11"}},
      {{"a 1.5.txt", "a 1.txt"}, {"a 1.5.txt", "a 1.txt"}},
      // Equal without the extension: the listing's order stays.
      {{"Ch 1.cbz", "Ch 1.zip", "Ch 1"}, {"Ch 1.cbz", "Ch 1.zip", "Ch 1"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names = c.names;
    // The sort has to be stable: "Ch 1.cbz", "Ch 1.zip" and "Ch 1" compare equal, and a plain sort
    // could reorder them.
    std::ranges::stable_sort(names, [](const std::string& a, const std::string& b) {
      return chapter_name_compare(a, b) < 0;
    });
    EXPECT_EQ(names, c.reading) << ::testing::PrintToString(c.names);
  }
}

// The order by whole runs from the start, as the rule states it, on texts already lowercased:
// what comparing the names' keys must give.
int tokenwise_order(std::string_view a, std::string_view b) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto token = [&](std::string_view t, std::size_t at) {
    // `at` must lie inside the text; a token then has at least one byte, which makes ta[0] and
    // tb[0] valid below.
    std::size_t end = at + 1;
    while (end < t.size() && digit(t[end]) == digit(t[at])) ++end;
    return t.substr(at, end - at);
  };
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    std::string_view ta = token(a, i), tb = token(b, j);
    i += ta.size();
    j += tb.size();
    if (digit(ta[0]) && digit(tb[0])) {
      // An all-zero run gives npos here, so min caps the cut at the run's length: "0" and "000"
      // both become empty and equal.
      ta.remove_prefix(std::min(ta.find_first_not_of('0'), ta.size()));
      tb.remove_prefix(std::min(tb.find_first_not_of('0'), tb.size()));
      // With leading zeros gone, the longer number is the larger, and equal lengths compare
      // bytewise as by value. No number is parsed, so none can overflow.
      if (ta.size() != tb.size()) return ta.size() < tb.size() ? -1 : 1;
    }
    // This compares bytes as unsigned, so 0xc3 sorts after the ASCII characters, as it does in the
    // keys.
    if (const int c = ta.compare(tb); c != 0) return c < 0 ? -1 : 1;
  }
  return i < a.size() ? 1 : (j < b.size() ? -1 : 0);
}

TEST(PageNames, NaturalOrderOfTextsThatShareABeginning) {
  // Short texts over digits, zeros, letters, a zero byte and a broken UTF-8 sequence, mostly
  // sharing a beginning.
  std::mt19937 random(11);
  // The length is given because the literal holds a zero byte, where a view made from the pointer
  // alone would end.
  constexpr std::string_view kAlphabet{"0019a b\0\xc3", 9};
  auto text = [&](std::size_t length) {
    std::string t;
    for (std::size_t k = 0; k < length; ++k) t.push_back(kAlphabet[random() % kAlphabet.size()]);
    return t;
  };
  for (int n = 0; n < 20000; ++n) {
    // Up to five shared bytes and up to three more for each text, so the first difference can fall
    // inside a run, as in "a1" against "a19".
    const std::string shared = text(random() % 6);
    const std::string a = shared + text(random() % 4);
    const std::string b = shared + text(random() % 4);
    const std::weak_ordering o = natural_compare(a, b);
    // The reference does not lowercase, so it gets lowered texts. The lambda `text` does not hide
    // the namespace, as a name before "::" is looked up only among namespaces, types and
    // templates.
    ASSERT_EQ(o < 0 ? -1 : (o > 0 ? 1 : 0), tokenwise_order(text::lowercase(a), text::lowercase(b)))
        << a << " vs " << b;
  }
}

// In "Title v03 012" no chapter word matches, "v" claims 03 as the volume, and 012 is the last run
// left. "Vol 2" has nothing but its volume run, hence no chapter.
TEST(PageNames, ChapterRunNumberAndTitle) {
  struct Case {
    std::string_view name;
    std::optional<std::string_view> run;
    std::optional<std::string> number;
    std::string title;
  } cases[] = {
      {"[Group] Title Vol.2 Ch.15 - Name", "15", "15", "Name"},
      {"Title v03 012", "012", "12", ""},
      {"Chapter 3.5.1", "3.5", "3.5", "1"},
      {"Extras", std::nullopt, std::nullopt, "Extras"},
      {"  Extras \n", std::nullopt, std::nullopt, "Extras"},
      {"Episode_07_(end)", "07", "7", "(end)"},
      {"Vol 2", std::nullopt, std::nullopt, "Vol 2"},
      {"Foo v01 c004 Title", "004", "4", "Title"},
      {"comic 5", "5", "5", ""},  // "comic" ends with the chapter word "c"
      {"Kapitel 10.50 \u2014 Ende]", "10.50", "10.5", "Ende]"},
      {"x 99999999999999999999999", "99999999999999999999999", "100000000000000000000000", ""},
      {"ÄÖ 12 – Straße", "12", "12", "Straße"},
      {"İ 3 x", "3", "3", "x"},  // lowercasing changes the length: offsets refer to the name
  };
  for (const Case& c : cases) {
    const std::optional<DigitRun> run = find_chapter_number_run(c.name);
    ASSERT_EQ(run.has_value(), c.run.has_value()) << c.name;
    if (run) {
      EXPECT_EQ(run->digits, *c.run) << c.name;
      // The digits alone would not show a wrong offset. "İ" takes two bytes in the name, so the
      // "3" must be found at offset 3 there, whatever its place in the lowered text.
      EXPECT_EQ(c.name.substr(run->offset, run->digits.size()), *c.run) << c.name;
    }
    EXPECT_EQ(chapter_number_from_name(c.name), c.number) << c.name;
    EXPECT_EQ(chapter_title_from_name(c.name), c.title) << c.name;
  }
}

}  // namespace
}  // namespace velpra::archives
