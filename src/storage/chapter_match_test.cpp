/*
 * Checks volume keys, page counts and the matching rules, mostly on tables filled by hand so that
 * no database is needed. The last test stores an old copy's list and manifest and loads the table
 * from them, which covers the way the parts are joined.
 */
#include "src/storage/chapter_match.h"

#include <gtest/gtest.h>

#include "src/testing/storage/test_database.h"

namespace velpra::storage {
namespace {

records::Chapter chapter(std::string id, std::string number,
                         std::optional<std::string> volume = std::nullopt) {
  records::Chapter c;
  c.id = records::ChapterId{std::move(id)};
  c.number = std::move(number);
  c.volume = std::move(volume);
  return c;
}

// The manga is left at its default, as adding volumes or chapters to a table reads just the
// chapter list.
records::ParsedManifest manifest_of(std::vector<records::Chapter> chapters) {
  records::ParsedManifest out;
  out.chapters = std::move(chapters);
  return out;
}

TEST(ChapterMatch, VolumeKeys) {
  // The words for no volume match in any letter case, numbers take their shortest text, and other
  // text is merely trimmed. "inf" is not finite, so it is kept as text.
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"-", std::nullopt},
      {"N/A", std::nullopt},
      {"None", std::nullopt},
      {"NULL", std::nullopt},
      {"na", std::nullopt},
      {"2", "2"},
      {" 2.0 ", "2"},
      {"02", "2"},
      {"1e1", "10"},
      {"Extra", "Extra"},
      {" extra ", "extra"},
      {"inf", "inf"},
  };
  for (const auto& [volume, key] : cases) {
    EXPECT_EQ(volume_key(volume), key) << volume.value_or("(none)");
  }
}

TEST(ChapterMatch, PageCountsAreTheFewestListed) {
  records::Chapter c = chapter("c", "1");
  EXPECT_EQ(listed_page_count(c), std::nullopt);
  const records::Page page{};
  c.groups["a"] = records::GroupPages::Direct(20, page);
  c.groups["b"] = records::GroupPages::Direct(18, page);
  EXPECT_EQ(listed_page_count(c), 18u);
  // The lists of 20 and 18 pages are still there, but a group known only by its path makes the
  // whole count unknown.
  c.groups["c"] = records::GroupPages::AdapterPath("/proxy/c");
  EXPECT_EQ(listed_page_count(c), std::nullopt);
}

TEST(ChapterMatch, NumberDecidesVolumeBreaksTiesListOrderBreaksTheRest) {
  ChapterMatchTable table;
  // Both id flags stay false, so an old id missing from this map has no number at all. o3, o5 and
  // oX are left out of the volumes below to test matching by number alone.
  table.old_numbers.number_of = {{"o1", "1"}, {"o1b", "1"}, {"o1c", "1"}, {"o2", "2"},
                                 {"o3", "3"}, {"o5", "5"},  {"oX", "7"}};
  add_old_volumes(table, manifest_of({chapter("o1", "1", "Vol B"), chapter("o1b", "1", "vol b"),
                                      chapter("o1c", "1", "9"), chapter("o2", "2", "2.0")}));
  // "01", "1.0" and "1" all land under "1" in the order n1, n1b, n1c, while "five", "inf" and
  // "NaN" add nothing.
  add_new_chapters(
      table, manifest_of({chapter("n1", "01", "Vol A"), chapter("n1b", "1.0", "Vol B"),
                          chapter("n1c", "1"), chapter("n2a", "2", "1"), chapter("n2b", "2", "2"),
                          chapter("n3", "3"), chapter("word", "five"), chapter("big", "inf"),
                          chapter("nan", "NaN"), chapter("n7", " 7 ")}));
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"o1", "n1b"},    // the same volume, added second
      {"o1b", "n1"},    // volumes differ in letter case: the first of the number
      {"o1c", "n1"},    // a volume no candidate has
      {"o2", "n2b"},    // 2.0 and 2 are one volume key
      {"o3", "n3"},     // no volume on record
      {"o5", nullptr},  // the new copy has no chapter 5 (its "five" is no number)
      {"oX", "n7"},    {"unknown", nullptr},  // no number on record
  };
  for (const auto& [old_id, expected] : cases) {
    const MatchCandidate* match = match_moved_chapter(table, old_id);
    if (expected == nullptr) {
      EXPECT_EQ(match, nullptr) << old_id;
    } else {
      // Stops the test here on a missing match, as the next line reads through the pointer.
      ASSERT_NE(match, nullptr) << old_id;
      EXPECT_EQ(match->chapter_id, expected) << old_id;
    }
  }
}

TEST(ChapterMatch, IdsThatAreNumbersMatchWithoutAStoredList) {
  ChapterMatchTable mangadex;
  // The flag is set by hand and both maps stay empty, so the number can come only from the id:
  // "ch-12" gives "12", which finds w-12, while a bare "12" lacks the prefix and gives none.
  mangadex.old_numbers.mangadex_ids = true;
  add_new_chapters(mangadex, manifest_of({chapter("w-12", "12")}));
  ASSERT_NE(match_moved_chapter(mangadex, "ch-12"), nullptr);
  EXPECT_EQ(match_moved_chapter(mangadex, "ch-12")->chapter_id, "w-12");
  EXPECT_EQ(match_moved_chapter(mangadex, "12"), nullptr);

  ChapterMatchTable guya;
  guya.old_numbers.numeric_ids = true;
  add_new_chapters(guya, manifest_of({chapter("w-12", "12")}));
  // "12.0" is made canonical before the lookup, so it meets the new chapter stored under "12".
  ASSERT_NE(match_moved_chapter(guya, "12.0"), nullptr);
  EXPECT_EQ(match_moved_chapter(guya, "12.0")->chapter_id, "w-12");
}

TEST(ChapterMatch, TheTableLoadsTheOldCopysStoredListAndManifest) {
  LibraryDatabase db = testing::memory_database();
  // Both old chapters have the number "1", which leaves the volume as the one thing that can tell
  // them apart.
  testing::exec(db,
                "INSERT INTO series_chapters VALUES ('weebcentral', 'wc', 'w-1', '1'),"
                " ('weebcentral', 'wc', 'w-1x', '1');");
  // The stored manifest lists w-1x but not w-1, so w-1 has a number from its row and no volume.
  records::ParsedManifest old_manifest = manifest_of({chapter("w-1x", "1", "Two")});
  old_manifest.manga = testing::manga("weebcentral", "wc");
  testing::exec(db, "INSERT INTO series_manifests VALUES ('weebcentral', 'wc', '" +
                        records::write_stored_manifest(old_manifest) + "', 1)");
  // The new copy's manifest is passed straight to the call; nothing of it has to be stored.
  const records::ParsedManifest target =
      manifest_of({chapter("m-1", "1", "One"), chapter("m-1two", "1", "Two")});
  auto table = db.with_connection([&](Connection& c) {
    return load_chapter_match_table(c, testing::key("weebcentral", "wc"), target);
  });
  ASSERT_TRUE(table) << display(table.error());
  // With no volume on record, w-1 takes the first chapter numbered "1", while w-1x goes past it to
  // the one in volume "Two".
  EXPECT_EQ(match_moved_chapter(*table, "w-1")->chapter_id, "m-1");
  EXPECT_EQ(match_moved_chapter(*table, "w-1x")->chapter_id, "m-1two");
}

}  // namespace
}  // namespace velpra::storage
