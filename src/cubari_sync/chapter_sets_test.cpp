/*
 * Checks the reading and writing of Cubari series records, and the chapter sets derived from them.
 * Most records come from JSON text, so the tests see the same mix of strings, numbers and stray
 * entries that a document can hold. The later tests work on plain values: conversion limits, id
 * prefixes and labels, and the choice of the latest chapter.
 */
#include "src/cubari_sync/chapter_sets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/json/json.h"

namespace velpra::cubari_sync {
namespace {

// The array text goes into the document as it is, so it has to be valid JSON.
payloads::CubariSeries with_chapters(std::string_view json_array) {
  auto record = payloads::parse_cubari_series(
      R"({"slug":"s","source":"mangadex","chapters":)" + std::string(json_array) + "}");
  EXPECT_TRUE(record);
  return *record;
}

TEST(CubariRecord, ReadsAndWritesTheDocumentForm) {
  // The unknown member "x" survives: it is written after the known ones, which appear in a fixed
  // order with defaults for those absent from the input.
  auto bare = payloads::parse_cubari_series(R"({"x":[1],"slug":"s","source":"md"} )" "\n");
  ASSERT_TRUE(bare);
  EXPECT_EQ(payloads::write_cubari_sync_record(*bare),
            R"({"slug":"s","source":"md","url":"","title":"","coverUrl":"","timestamp":0.0,)"
            R"("chapters":[],"pinned":false,"x":[1]})");
  auto whole = payloads::parse_cubari_series(R"({"slug":"s","source":"md","timestamp":1700000000000})");
  auto fraction = payloads::parse_cubari_series(R"({"slug":"s","source":"md","timestamp":1700000000000.0})");
  ASSERT_TRUE(whole && fraction);
  EXPECT_EQ(whole->timestamp, fraction->timestamp);
  auto kept = payloads::parse_cubari_series(R"({"slug":"s","source":"md","chapters":["12",13,null,{"a":1}]})");
  ASSERT_TRUE(kept);
  // Parsing keeps all four entries as they are; filtering happens when the set is made.
  EXPECT_EQ(kept->chapters.size(), 4u);
  EXPECT_EQ(chapter_set_from_json(*kept), (ChapterSet{"12", "13"}));
  // Refused are wrong types, null in place of a value, a repeated key, a key in the wrong case, an
  // array at the top, text after the object, and empty input.
  for (std::string_view bad :
       {R"({"slug":"s","source":"md","timestamp":"1700000000000"})",
        R"({"slug":"s","source":"md","pinned":null})", R"({"slug":"s","source":"md","title":null})",
        R"({"slug":"s","source":"md","chapters":{}})", R"({"slug":"s","slug":"t","source":"md"})",
        R"([{"slug":"s","source":"md"}])", R"({"slug":"s","source":"md"} x)",
        R"({"Slug":"s","source":"md"})", ""}) {
    EXPECT_FALSE(payloads::parse_cubari_series(bad)) << bad;
  }
}

TEST(ChapterSets, ReadFromStringsAndNumbers) {
  // The long string has 33 bytes, one over the limit. The trimmed " 12 " and the number 12 become
  // the same id.
  EXPECT_EQ(chapter_set_from_json(with_chapters(
                R"([" 12 ", 12, 12.5, "", true, null, "abcdefghijklmnopqrstuvwxyzabcdefg"])")),
            (ChapterSet{"12", "12.5"}));
  EXPECT_EQ(chapter_set_from_json(with_chapters(R"(["2","10","1"])")),
            chapter_set_from_json(with_chapters(R"([10,1,2,"2"])")));
  // Byte order, not numeric order, puts "10" before "2".
  EXPECT_EQ(chapter_set_from_json(with_chapters(R"(["2","10","1"])")), (ChapterSet{"1", "10", "2"}));
  // 100.0 and 1e2 both print as "100.0" and merge into one id.
  EXPECT_EQ(chapter_set_from_json(with_chapters(R"([100.0, 1e2, -3])")), (ChapterSet{"-3", "100.0"}));
  auto record = with_chapters("[1, null]");
  write_chapter_set(record, {"1", "2"});
  EXPECT_EQ(json::write(json::Value(record.chapters)), R"(["1","2"])");
}

TEST(ChapterSets, EquivalenceIgnoresTextsAndFractions) {
  auto a = with_chapters(R"(["1"])");
  auto b = with_chapters(R"([1])");
  a.title = "A";
  b.url = "/x";
  // Both timestamps are cut to 1000.
  a.timestamp = 1000.2;
  b.timestamp = 1000.9;
  EXPECT_TRUE(records_equivalent(a, b));
  b.pinned = true;
  EXPECT_FALSE(records_equivalent(a, b));
  b.pinned = false;
  // Both values lie beyond the 64-bit range and are held at its upper limit, so they count as
  // equal.
  a.timestamp = 1e300;
  b.timestamp = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(records_equivalent(a, b));
}

TEST(ChapterSets, SaturatingConversion) {
  EXPECT_EQ(saturating_i64(std::nan("")), 0);
  EXPECT_EQ(saturating_i64(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(saturating_i64(-std::numeric_limits<double>::infinity()),
            std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(saturating_i64(-2.7), -2);
  // The greatest double below 2^63, which is 2^63 - 1024, still converts exactly.
  EXPECT_EQ(saturating_i64(9223372036854774784.0), 9223372036854774784);
}

TEST(ChapterSets, LibraryIdsAndLabels) {
  std::vector<records::ChapterId> read{{"ch-1"}, {"ch-2.5"}, {"3f2b-uuid"}};
  EXPECT_EQ(record_chapter_ids(read, true), (ChapterSet{"1", "2.5"}));
  EXPECT_EQ(record_chapter_ids(read, false), (ChapterSet{"3f2b-uuid", "ch-1", "ch-2.5"}));
  EXPECT_EQ(library_chapter_id("7", true).text, "ch-7");
  EXPECT_EQ(history_chapter_for_id(true, "7"), (HistoryChapter{{"ch-7"}, "Ch. 7"}));
  EXPECT_EQ(history_chapter_for_id(false, "extra"), (HistoryChapter{{"extra"}, "extra"}));
}

TEST(ChapterSets, LatestChapter) {
  auto latest = [](std::vector<std::string> ids) { return latest_chapter_id(ids); };
  EXPECT_EQ(latest({"1", "10", "2", "9.5"}), "10");
  // Neither id reads as a number, so they tie and the later one wins.
  EXPECT_EQ(latest({"a", "b"}), "b");
  EXPECT_EQ(latest({"1", "1.0"}), "1.0");
  // "nan" does read as a number, and its key lies above that of every finite value and infinity.
  EXPECT_EQ(latest({"5", "nan", "x"}), "nan");
  EXPECT_EQ(latest({"-0", "0"}), "0");
  // The key of -0 is below that of 0, so position does not matter here. A plain comparison of
  // doubles would call them equal and pick "-0".
  EXPECT_EQ(latest({"0", "-0"}), "0");
  EXPECT_EQ(latest({}), "");
}

}  // namespace
}  // namespace velpra::cubari_sync
