/*
 * Checks query keys from single segments up to whole keys: equality, hashes, the prefix
 * fingerprint, prefix matching and the two debug text forms. It also checks the inline list that
 * holds segments, tags and index slots, and the path text that goes into a key. Most tests run a
 * table of cases through one loop, while the list test passes each element type through one shared
 * template. The tests share no state, so they can run in any order.
 */
#include "ui-library/query/key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

namespace vorl::query {
namespace {

KeySegment text(std::string_view t) { return KeySegment::fixed(t); }
KeySegment shared(std::string t) { return KeySegment::shared(std::move(t)); }

// Equality and hashing are checked together because equal segments with different hashes would
// break lookup by hash. Int -1 and UInt max share one 64-bit pattern, so comparing the raw bits
// alone would wrongly make them equal.
TEST(KeySegment, EqualityFollowsTheKindsAndEqualSegmentsHashAlike) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* what;
    KeySegment a;
    KeySegment b;
    bool equal;
  };
  const Case cases[] = {
      {"static and shared text", text("db"), shared("db"), true},
      {"texts of other bytes", text("db"), shared("dB"), false},
      {"Int 7 and UInt 7", KeySegment::integer(7), KeySegment::unsigned_integer(7), true},
      {"Int -1 and UInt max", KeySegment::integer(-1), KeySegment::unsigned_integer(kMax), false},
      {"Int -1 and Int -1", KeySegment::integer(-1), KeySegment::integer(-1), true},
      {"Id 7 and Int 7", KeySegment::id(7), KeySegment::integer(7), false},
      {"Id 7 and UInt 7", KeySegment::id(7), KeySegment::unsigned_integer(7), false},
      {"Id 7 and Id 7", KeySegment::id(7), KeySegment::id(7), true},
      {"text 7 and Int 7", text("7"), KeySegment::integer(7), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    EXPECT_EQ(c.b == c.a, c.equal) << c.what;
    // The segment under test stands second, behind a common "k", so it still falls within the two
    // segments the fingerprint covers.
    const KeySegments ka = {text("k"), c.a};
    const KeySegments kb = {text("k"), c.b};
    if (c.equal) {
      EXPECT_EQ(key_hash(ka), key_hash(kb)) << c.what;
      EXPECT_EQ(prefix_fingerprint(ka), prefix_fingerprint(kb)) << c.what;
    } else {
      EXPECT_NE(key_hash(ka), key_hash(kb)) << c.what;
    }
  }
}

TEST(KeySegment, SegmentBoundariesKeepKeysApart) {
  // Both keys join to "abc", so a hash over the bare bytes without the segment boundaries would be
  // the same for both.
  EXPECT_NE(key_hash(KeySegments{text("ab"), text("c")}),
            key_hash(KeySegments{text("a"), text("bc")}));
  EXPECT_NE(key_hash(KeySegments{}), key_hash(KeySegments{text("")}));
}

// The first segment fills the low 32 bits and the second the high 32. A one-segment key therefore
// leaves the high half zero, and a third segment changes nothing.
TEST(KeySegment, PrefixFingerprintHoldsTheFirstOneAndTwoSegments) {
  const KeySegments one = {text("db")};
  const KeySegments two = {text("db"), text("history")};
  const KeySegments three = {text("db"), text("history"), KeySegment::integer(3)};
  EXPECT_EQ(prefix_fingerprint(KeySegments{}), 0U);
  EXPECT_EQ(prefix_fingerprint(one) >> 32, 0U);
  EXPECT_EQ(prefix_fingerprint(one), prefix_fingerprint(two) & 0xFFFF'FFFF);
  EXPECT_EQ(prefix_fingerprint(two), prefix_fingerprint(three));
  EXPECT_NE(prefix_fingerprint(two), prefix_fingerprint(KeySegments{text("db"), text("library")}));
}

// Grows `list` to twice its inline size from `make(n)` and empties it again, checking where the
// items are held and that their order holds.
template <class List, class Make>
void grow_and_shrink(List list, std::size_t inline_size, Make make) {
  // The list is held in place when its first item's address lies within the bytes of the list
  // object itself. The list is taken by reference, since a copy would have another address.
  const auto held_in_place = [](const List& l) {
    const auto* at = reinterpret_cast<const std::byte*>(l.begin());
    const auto* self = reinterpret_cast<const std::byte*>(&l);
    return at >= self && at < self + sizeof(List);
  };
  // The element type comes from `make`, not from the list: the index cases return std::size_t
  // while the list stores std::uint32_t, and the comparison is by value.
  std::vector<std::decay_t<decltype(make(0))>> added;
  for (std::size_t n = 0; n < inline_size * 2; ++n) {
    list.push_back(make(n));
    added.push_back(make(n));
    SCOPED_TRACE(n + 1);
    // After this push the list holds n + 1 items. With an inline size of 4, n = 3 still fits in
    // place and n = 4 moves the items to the heap.
    EXPECT_EQ(held_in_place(list), n < inline_size);
    EXPECT_TRUE(std::ranges::equal(list, added));
  }
  // Equal contents are equal whether they are held in place or on the heap.
  List copy = list;
  EXPECT_EQ(copy, list);
  for (std::size_t n = 0; n < inline_size * 2; ++n) {
    // Values leave in the order they came, so the match is at the front and the reference vector
    // drops its first item. `make` must give distinct values for this to hold.
    list.erase_value(make(n));
    added.erase(added.begin());
    EXPECT_TRUE(std::ranges::equal(list, added));
  }
  EXPECT_TRUE(list.empty());
  // Emptied, it holds its items in place again.
  list.push_back(make(0));
  EXPECT_TRUE(held_in_place(list));
  list.erase_value(make(0));
  EXPECT_TRUE(list.empty());
}

TEST(InlineList, TheIndexesKeysAndTagsHoldTheirFirstItemsInPlaceInOrder) {
  {
    SCOPED_TRACE("key index");
    grow_and_shrink(InlineList<std::uint32_t, 1>{}, 1, [](std::size_t n) { return 7 * n; });
  }
  {
    SCOPED_TRACE("tag index");
    grow_and_shrink(InlineList<std::uint32_t, 4>{}, 4, [](std::size_t n) { return 3 + n; });
  }
  {
    SCOPED_TRACE("tags");
    grow_and_shrink(TagList{}, 2, [](std::size_t n) { return Tag{"tag", n}; });
  }
  {
    SCOPED_TRACE("key segments");
    // The number passed must equal the list's inline size: here the sixth segment must still be in
    // place and the seventh must not.
    grow_and_shrink(KeySegments{}, 6, [](std::size_t n) {
      return KeySegment::unsigned_integer(n);
    });
  }
  // An item in the middle goes with the order of the rest kept.
  InlineList<std::uint32_t, 4> slots{1, 2, 3};
  slots.erase_value(2);
  EXPECT_EQ(slots, (InlineList<std::uint32_t, 4>{1, 3}));
  EXPECT_EQ((TagList{Tag{"a", 0}, Tag{"b", 1}}), (TagList{Tag{"a", 0}, Tag{"b", 1}}));
  // Order counts in list equality, so the same two tags swapped make a different list.
  EXPECT_NE((TagList{Tag{"a", 0}, Tag{"b", 1}}), (TagList{Tag{"b", 1}, Tag{"a", 0}}));
  EXPECT_NE((TagList{Tag{"a", 0}}), TagList{});
}

TEST(KeyDebugText, ListsSegmentsByKind) {
  struct Case {
    KeySegments key;
    const char* text;
  };
  const Case cases[] = {
      {{}, "[]"},
      {{text("db"), shared("history")}, R"(["db", "history"])"},
      {{KeySegment::integer(-5), KeySegment::unsigned_integer(18446744073709551615U)},
       "[-5, 18446744073709551615]"},
      {{KeySegment::id(0xBEEF)}, "[#beef]"},
      {{shared("a\"b\\c\nd\x01")}, R"(["a\"b\\c\nd\u{1}"])"},
      // C1 controls (U+0085, U+009F) are escaped; U+00A0 and other text is not.
      {{shared("a\xC2\x85" "b\xC2\x9F\xC2\xA0\xC3\xA9")},
       "[\"a\\u{85}b\\u{9f}\xC2\xA0\xC3\xA9\"]"},
  };
  for (const auto& c : cases) EXPECT_EQ(key_debug_text(c.key), c.text);
}

TEST(MultiLineDebugText, PutsEachFieldElementAndValueOnItsOwnLine) {
  struct Case {
    const char* single;
    const char* multi;
  };
  // Brackets, commas and escaped quotes inside a quoted string are plain text and cause no break.
  // Empty brackets stay closed on one line, and a map entry such as 1: 2 keeps its key and value
  // together.
  const Case cases[] = {
      {"7", "7"},
      {"HistoryKey", "HistoryKey"},
      {"[]", "[]"},
      {R"(Tag { kind: "a, b { c }", id: 1 })", "Tag {\n    kind: \"a, b { c }\",\n    id: 1,\n}"},
      {R"(S { xs: [1, 2], e: [], o: Some(U { q: "\"}" }), n: None })",
       "S {\n    xs: [\n        1,\n        2,\n    ],\n    e: [],\n    o: Some(\n        U {\n"
       "            q: \"\\\"}\",\n        },\n    ),\n    n: None,\n}"},
      {"[A { m: {1: 2} }]", "[\n    A {\n        m: {\n            1: 2,\n        },\n    },\n]"},
  };
  for (const auto& c : cases) EXPECT_EQ(multi_line_debug_text(c.single), c.multi) << c.single;
}

TEST(PathSegment, OneFolderGivesOneTextWhateverItsSeparatorsAndBytes) {
  EXPECT_EQ(path_segment("C:\\Comics\\One").text(), "C:/Comics/One");
  EXPECT_EQ(path_segment("/home/a/b").text(), "/home/a/b");
  // 0xFF can't occur in UTF-8 and the final 0xC3 lacks its second byte, so each becomes one U+FFFD
  // (EF BF BD). The next check shows that a complete C3 A9 pair is kept.
  EXPECT_EQ(path_segment(std::string("/x/\xFF\xC3")).text(), "/x/\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(path_segment(std::string("/\xC3\xA9t\xC3\xA9")).text(), "/\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(path_segment("/a").kind(), SegmentKind::Shared);
}

TEST(KeyStartsWith, ComparesSegmentBySegment) {
  const KeySegments key = {text("db"), text("series"), shared("md"), shared("x")};
  EXPECT_TRUE(key_starts_with(key, KeySegments{}));
  EXPECT_TRUE(key_starts_with(key, KeySegments{shared("db")}));
  EXPECT_TRUE(key_starts_with(key, KeySegments{text("db"), shared("series")}));
  EXPECT_FALSE(key_starts_with(key, KeySegments{text("pages")}));
  // A prefix longer than the key can't match, even though their common segments agree.
  EXPECT_FALSE(key_starts_with(KeySegments{text("db")}, KeySegments{text("db"), text("x")}));
}

}  // namespace
}  // namespace vorl::query
