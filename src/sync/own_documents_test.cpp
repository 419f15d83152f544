/*
 * Checks the names, window arithmetic and JSON text of the sync documents by calling the public
 * functions on small literal inputs and comparing whole strings, rows or error messages. The cases
 * follow the path of a reading-time document: days map to windows, windows go into document names,
 * and a parsed name together with a read document decides which rows apply. The last test turns to
 * the helpers of cubari_read_marks.h. The tests share no state and may run in any order.
 */
#include "src/sync/own_documents.h"

#include <gtest/gtest.h>

#include "src/sync/cubari_read_marks.h"

namespace velpra::sync {
namespace {

// The full digests fix the exact bytes that are hashed. A change to the separator, the order of
// the ids or the case of the hex digits would give other names, and documents stored under the
// present ones would no longer be found.
TEST(OwnDocuments, SeriesNamesAreTheDigestOfBothIdsWithTheSeparator) {
  // Reference digests from sha256sum over the same bytes.
  EXPECT_EQ(series_document_name("ab", "c"),
            "series/9617c506357d3d46bb660dbde5253de2da791e361df51c47ba4aaa18091bc693");
  EXPECT_EQ(series_document_name("a", "bc"),
            "series/624ce4e22aa197da43bff3bcb4717e5be15ee5272a4a2e42d0be6713c426db57");
  EXPECT_EQ(series_document_name("", ""),
            "series/ffe679bb831c95b67dc17819c63c5090d221aac6f4c7bf530f594ab43d21fa1e");
  EXPECT_EQ(device_document_name("abc123"), "devices/abc123");
  EXPECT_EQ(kShelvesDocumentName, "shelves");
}

// The negative days tell floor from C++'s truncating division: -1 / 91 truncates to 0 and -92 / 91
// to -1, but the windows wanted are -1 and -2. Day -91 divides exactly, so subtracting 1 from
// every negative quotient would fail on it.
TEST(OwnDocuments, DaysFallInWindowsOfNinetyOne) {
  struct Case {
    std::int64_t day;
    std::int64_t window;
  } cases[] = {{0, 0}, {90, 0}, {91, 1}, {181, 1}, {182, 2}, {272, 2}, {273, 3}, {-1, -1},
               {-91, -1}, {-92, -2}};
  for (const auto& c : cases) EXPECT_EQ(stats_window(c.day), c.window) << c.day;
  EXPECT_EQ(stats_window_days(2).first, 182);
  EXPECT_EQ(stats_window_days(2).last, 272);
  // A window read from a name may be huge: the days it holds stay in range instead of wrapping,
  // and one past the range holds none.
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  // 91 · 101355736668733800 is 9223372036854775800, so only 8 of the window's 91 days fit below
  // the 64-bit maximum.
  EXPECT_EQ(stats_window_days(101355736668733800), (DayRange{9223372036854775800, kMax}));
  const auto far = stats_window_days(kMax);
  EXPECT_GT(far.first, far.last);
  // The product leaves the range at the low end too. An empty window is told by first > last, so a
  // test of first <= day <= last matches nothing.
  const auto far_back = stats_window_days(std::numeric_limits<std::int64_t>::min());
  EXPECT_GT(far_back.first, far_back.last);
}

// "ab-c-12" splits into "ab-c" and 12, and a dash is not allowed in the id;
// "abc-9223372036854775808" is one past the signed maximum. "abc-+12" and "abc-12" give equal
// results, so a parsed name does not tell which text it came from.
TEST(OwnDocuments, StatsNamesParseByTheirLastDash) {
  EXPECT_EQ(stats_document_name("abc", 12), "stats/abc-12");
  struct Case {
    std::string part;
    std::optional<StatsDocumentName> want;
  } cases[] = {
      {"abc-12", StatsDocumentName{"abc", 12}},
      {"abc-+12", StatsDocumentName{"abc", 12}},
      {"A1-0", StatsDocumentName{"A1", 0}},
      // Any window in the 64-bit range, even one whose days leave it.
      {"abc-101355736668733800", StatsDocumentName{"abc", 101355736668733800}},
      {"abc-9223372036854775807", StatsDocumentName{"abc", 9223372036854775807}},
      {std::string(64, 'd') + "-1", StatsDocumentName{std::string(64, 'd'), 1}},
      {"ab-c-12", std::nullopt},
      {"abc-", std::nullopt},
      {"-12", std::nullopt},
      {"abc12", std::nullopt},
      {"abc-1a", std::nullopt},
      {"abc-++1", std::nullopt},
      {"abc-+", std::nullopt},
      {"abc- 1", std::nullopt},
      {"abc-9223372036854775808", std::nullopt},
      {std::string(65, 'd') + "-1", std::nullopt},
      {"ab_c-1", std::nullopt},
      {"\xc3\xa9-1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_stats_document_name(c.part), c.want) << c.part;
}

TEST(OwnDocuments, RowsGroupIntoOneDocumentPerWindowInRowOrder) {
  const StatRow rows[] = {
      {"md", "b", 91, 10, 1, 0},
      {"md", "a", 90, 20, 2, 1},
      {"local", "z", 91, 5, 1, 0},
      {"md", "a", 91, 1, 1, 0},
  };
  // Day 90 is the last of window 0 and day 91 the first of window 1. The three rows of day 91 tie
  // on the day, so the source id decides ("local" before "md"), then the manga id.
  const auto windows = rows_by_window(rows);
  // ASSERT ends the test on a wrong count, before at() and the indexes reach for entries that are
  // not there.
  ASSERT_EQ(windows.size(), 2U);
  ASSERT_EQ(windows.at(0).size(), 1U);
  EXPECT_EQ(windows.at(0)[0].day, 90);
  ASSERT_EQ(windows.at(1).size(), 3U);
  EXPECT_EQ(windows.at(1)[0].source, "local");
  EXPECT_EQ(windows.at(1)[1].manga, "a");
  EXPECT_EQ(windows.at(1)[2].manga, "b");
  EXPECT_TRUE(rows_by_window({}).empty());
}

TEST(OwnDocuments, StatsDocumentsWriteEveryKeyAndReadRowsInEitherForm) {
  const StatRow rows[] = {{"md", "a", 90, 120, 3, 1}};
  EXPECT_EQ(write_stats_document("dev1", rows),
            R"({"v":1,"device":"dev1","rows":[{"source":"md","manga":"a","day":90,)"
            R"("seconds":120,"pages":3,"chapters":1}]})");
  EXPECT_EQ(write_stats_record("dev1", {}), R"({"device":"dev1","rows":[]})");
  // The field writer puts "rows" after whatever the body already holds.
  json::Writer body;
  // write_stat_rows writes just a key and its value, so the caller opens the object before it and
  // closes it after.
  body.begin_object();
  body.key("device");
  body.string("d");
  write_stat_rows(body, rows);
  body.end_object();
  EXPECT_EQ(body.take(), write_stats_record("d", rows));

  // "v" stands last here and is still found. The object row lacks manga, pages and chapters, which
  // take their defaults; the array row gives its values in the order of StatRow's members.
  auto read = read_stats_document(
      R"({"rows":[{"source":"md","day":100,"seconds":5},["x","y",101,1,2,3]],"v":1,"device":"d"})");
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(read->version, 1U);
  EXPECT_EQ(read->body.device, "d");
  EXPECT_EQ(read->body.rows, (std::vector<StatRow>{{"md", "", 100, 5, 0, 0},
                                                   {"x", "y", 101, 1, 2, 3}}));

  // Each text fails for one reason. A day of 1.0 is refused although its value is whole: the form
  // of the number counts.
  struct Case {
    const char* text;
    const char* message;
  } failures[] = {
      {R"({"v":1,"rows":[{"seconds":-1}]})", "invalid value: integer `-1`, expected u64"},
      {R"({"v":1,"rows":[],"rows":[]})", "duplicate field `rows`"},
      {R"({"rows":[]})", "missing field `v`"},
      {R"({"v":1,"rows":[{"day":1.0}]})", "invalid type: floating point `1.0`, expected i64"},
  };
  for (const auto& f : failures) {
    auto failed = read_stats_document(f.text);
    ASSERT_FALSE(failed) << f.text;
    EXPECT_EQ(failed.error().message, f.message) << f.text;
  }
  // This is 2^64 - 1; a reader that went through a double would round it up to 2^64.
  auto big = read_stats_document(R"({"v":1,"rows":[{"pages":18446744073709551615}]})");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->body.rows[0].pages, 18446744073709551615ULL);
}

TEST(OwnDocuments, StatsDocumentsApplyOnlyTheirOwnDevicesWindow) {
  // For texts that parse only: dereferencing an expected that holds an error is undefined.
  const auto read = [](std::string_view text) { return *read_stats_document(text); };
  const auto doc = read(
      R"({"v":1,"device":"abc","rows":[{"source":"md","manga":"a","day":100,"seconds":60},)"
      R"({"source":"md","manga":"a","day":300,"seconds":9}]})");
  // Window 1 covers days 91 to 181, so day 100 stays and day 300, which lies in window 3, is
  // dropped.
  const auto applied = stats_rows_to_apply("abc-1", doc);
  ASSERT_TRUE(applied);
  EXPECT_EQ(applied->device, "abc");
  EXPECT_EQ(applied->days, (DayRange{91, 181}));
  EXPECT_EQ(applied->rows, (std::vector<StatRow>{{"md", "a", 100, 60, 0, 0}}));
  // A window past the last day holds no row, whatever days the document names.
  const auto beyond = stats_rows_to_apply(
      "abc-9223372036854775807",
      read(R"({"v":1,"device":"abc","rows":[{"day":9223372036854775807}]})"));
  // Name, version and device agree, so there is a result; just its rows are empty.
  ASSERT_TRUE(beyond);
  EXPECT_TRUE(beyond->rows.empty());

  EXPECT_FALSE(stats_rows_to_apply("xyz-1", doc));    // named for another device
  EXPECT_FALSE(stats_rows_to_apply("ab-c-1", doc));   // a name that does not parse
  // The device matches the name, so the version alone causes the refusal.
  EXPECT_FALSE(stats_rows_to_apply("abc-1", read(R"({"v":2,"device":"abc"})")));
  // An empty document still stands for the whole window: it clears the device's rows there.
  const auto empty = stats_rows_to_apply("abc-0", read(R"({"v":1,"device":"abc"})"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->rows.empty());
  EXPECT_EQ(empty->days, (DayRange{0, 90}));
}

TEST(OwnDocuments, ShelfListKeepsOrderAndRepeats) {
  const std::vector<std::string> names = {"b", "a", "b"};
  EXPECT_EQ(write_shelves_document(names), R"({"v":1,"shelves":["b","a","b"]})");
  EXPECT_EQ(write_shelves_record({}), R"({"shelves":[]})");
  auto read = read_shelves_document(R"({"v":1,"shelves":["b","a","b"]})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->body.shelves, names);
  // The local copy has no "v", hence the bare record without Versioned around it.
  auto local = parse_shelves_record(R"({"shelves":["x"]})");
  ASSERT_TRUE(local);
  EXPECT_EQ(local->shelves, std::vector<std::string>{"x"});
}

TEST(OwnDocuments, DeviceDocuments) {
  EXPECT_EQ(write_device_document("Desk", kThisPlatform),
            R"({"v":1,"name":"Desk","platform":"linux"})");
  EXPECT_EQ(write_device_record("Desk \"A\"", "linux"),
            R"({"name":"Desk \"A\"","platform":"linux"})");
  auto read = read_device_document(R"({"v":1,"name":"Laptop"})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->body, (DeviceRecord{"Laptop", ""}));
  // Version 2 reads without an error; it is applies() that turns it down, so callers must ask.
  auto later = read_device_document(R"({"v":2,"name":"Laptop"})");
  ASSERT_TRUE(later);
  EXPECT_FALSE(applies(*later));
}

TEST(CubariReadMarks, MangaDexDocumentsCountOnlyChapterKeys) {
  const std::vector<std::string> keys = {"ch-abc", "abc", "ch-", "x-ch-1"};
  // With the flag set, keys that begin with "ch-" count and lose that prefix; "x-ch-1" has it in
  // the middle and is passed over. Without the flag the keys come back unchanged.
  EXPECT_EQ(read_chapter_ids(keys, true), (std::vector<std::string>{"abc", ""}));
  EXPECT_EQ(read_chapter_ids(keys, false), keys);
  EXPECT_TRUE(is_mangadex_document_source("md"));
  EXPECT_TRUE(is_mangadex_document_source("mangadex"));
  EXPECT_FALSE(is_mangadex_document_source("MangaDex"));

  // The span is passed by reference and moves past the key it used: 4 keys before the call, 3
  // after.
  std::span<const std::string> rest = keys;
  EXPECT_EQ(next_read_chapter_id(rest, true), "abc");
  EXPECT_EQ(rest.size(), 3U);
}

}  // namespace
}  // namespace velpra::sync
