/*
 * Pins down the merge rules by feeding small literal remote, local and base values to the merge
 * functions and comparing the results, with no database or server involved. The string set and
 * shelf list merges are tested alone first, then the merge of whole series records one group of
 * fields at a time. Record tests start from the same empty state and fill in just the fields under
 * test, so an unset side stands for a missing one. Table-driven tests name the failing case by its
 * index or by its printed inputs.
 */
#include "src/velpra_sync/merge.h"

#include <gtest/gtest.h>

namespace velpra::velpra_sync {
namespace {

using sync::BookmarkRecord;
using sync::HistoryRecord;
using sync::LibraryRecord;
using sync::ProgressRecord;
using sync::SeriesRecord;
using Names = std::vector<std::string>;

TEST(MergeStringSets, SetRule) {
  using Set = std::set<std::string>;
  // Arguments run a, b, base. A member that both sides hold stays, whatever the base says.
  EXPECT_EQ(merge_string_sets({"x"}, {"x"}, {"x"}), Set{"x"});
  // The base held x and one side lost it, so this is a removal and the result is empty.
  EXPECT_EQ(merge_string_sets({"x"}, {}, {"x"}), Set{});
  // The same two sides without a base make x an addition, so it stays; the base alone tells the
  // two cases apart.
  EXPECT_EQ(merge_string_sets({"x"}, {}, {}), Set{"x"});
  // A is on both sides and stays, B was in the base and is gone from b so it goes, and C is
  // unknown to the base and counts as new.
  EXPECT_EQ(merge_string_sets({"A", "B", "C"}, {"A"}, {"A", "B"}), (Set{"A", "C"}));
}

TEST(MergeShelfLists, OrderFollowsTheSideThatChanged) {
  struct Case {
    // The columns run base, local, remote, while the function takes remote, local, base; the call
    // below puts them in that order.
    Names base, local, remote, want;
  } cases[] = {
      {{"A", "B"}, {"A", "B"}, {"B", "A", "C"}, {"B", "A", "C"}},
      {{"A", "B"}, {"A"}, {"A", "B", "C"}, {"A", "C"}},
      {{"A", "B"}, {"B", "A"}, {"A", "B"}, {"B", "A"}},
      {{"A"}, {"A"}, {"A2"}, {"A2"}},
      {{}, {"X"}, {"X"}, {"X"}},
      {{}, {}, {"A", "B", "A"}, {"A", "B"}},
      // A base that did not parse is empty: local changed since, so its order comes first.
      {{}, {"B"}, {"A"}, {"B", "A"}},
      {{"a"}, {"a", "A"}, {"a"}, {"a", "A"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(merge_shelf_lists(c.remote, c.local, c.base), c.want)
        << ::testing::PrintToString(c.base) << ::testing::PrintToString(c.local)
        << ::testing::PrintToString(c.remote);
  }
}

SeriesRecord state() { return empty_series_record("mangadex", "m1"); }
// Sets the library entry alone and leaves the rest of the state empty.
SeriesRecord with_library(LibraryRecord library) {
  auto r = state();
  r.library = std::move(library);
  return r;
}

TEST(MergeSeriesRecords, FirstSyncUnitesBothSides) {
  auto remote = with_library({"reading", true, false, 50});
  remote.read = {{"c1", 5}, {"c2", 7}};
  remote.shelves = {"A"};
  remote.bookmarks = {{"c1", 3, 9}};
  auto local = with_library({"", false, true, 40});
  local.read = {{"c2", 6}};
  local.shelves = {"B"};
  const auto merged = merge_series_records(remote, local, state());
  // Against an empty base each side's set values count as changes, so remote's status and first
  // flag join local's second flag. The time is the earlier of 50 and 40.
  EXPECT_EQ(merged.library, (LibraryRecord{"reading", true, true, 40}));
  // c1 is new from remote, and c2 is on both sides with times 7 and 6, so 6 is kept.
  EXPECT_EQ(merged.read, (std::map<std::string, std::int64_t>{{"c1", 5}, {"c2", 6}}));
  EXPECT_EQ(merged.shelves, (std::set<std::string>{"A", "B"}));
  EXPECT_EQ(merged.bookmarks, (std::vector<BookmarkRecord>{{"c1", 3, 9}}));
}

TEST(MergeSeriesRecords, LibraryPresenceAndFlagsGoThreeWay) {
  const LibraryRecord entry{"reading", false, false, 10};
  struct Case {
    // nullopt means the series is not in that side's library.
    std::optional<LibraryRecord> remote, local, base, want;
  } cases[] = {
      {entry, std::nullopt, entry, std::nullopt},  // removed locally
      {std::nullopt, entry, entry, std::nullopt},  // removed remotely
      {std::nullopt, std::nullopt, entry, std::nullopt},
      {std::nullopt, entry, std::nullopt, entry},  // added locally
      // favorite changed remotely only; then locally only (base true); pinned local wins
      {LibraryRecord{"reading", true, false, 10}, entry, entry, LibraryRecord{"reading", true, false, 10}},
      {LibraryRecord{"reading", true, false, 10}, LibraryRecord{"reading", false, false, 10},
       LibraryRecord{"reading", true, false, 10}, LibraryRecord{"reading", false, false, 10}},
      {LibraryRecord{"done", true, true, 5}, LibraryRecord{"paused", true, true, 10}, entry,
       LibraryRecord{"paused", true, true, 5}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Fresh states for each case keep one case's entries from leaking into the next.
    auto r = state(), l = state(), b = state();
    r.library = cases[i].remote;
    l.library = cases[i].local;
    b.library = cases[i].base;
    EXPECT_EQ(merge_series_records(r, l, b).library, cases[i].want) << "case " << i;
  }
}

TEST(MergeSeriesRecords, HistoryByTimeAndRemoval) {
  // The base entry of several cases. When local still equals it, remote's removal stands; when
  // local has moved on from time 100 to 101, local's entry outlives the removal.
  const HistoryRecord at100{"c1", "Ch. 1", false, 100};
  struct Case {
    std::optional<HistoryRecord> remote, local, base, want;
  } cases[] = {
      {std::nullopt, at100, at100, std::nullopt},
      {std::nullopt, HistoryRecord{"c2", "Ch. 2", false, 101}, at100,
       HistoryRecord{"c2", "Ch. 2", false, 101}},
      {HistoryRecord{"r", "R", false, 100}, HistoryRecord{"l", "L", false, 100}, std::nullopt,
       HistoryRecord{"l", "L", false, 100}},
      {HistoryRecord{"r", "R", true, 200}, HistoryRecord{"l", "L", false, 100}, at100,
       HistoryRecord{"r", "R", true, 200}},
      // local unpinned it since the base; remote's newer entry still pinned
      {HistoryRecord{"r", "R", true, 200}, HistoryRecord{"l", "L", false, 100},
       HistoryRecord{"c1", "Ch. 1", true, 100}, HistoryRecord{"r", "R", false, 200}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto r = state(), l = state(), b = state();
    r.history = cases[i].remote;
    l.history = cases[i].local;
    b.history = cases[i].base;
    EXPECT_EQ(merge_series_records(r, l, b).history, cases[i].want) << "case " << i;
  }
}

TEST(MergeSeriesRecords, ProgressIsNeverRemoved) {
  const ProgressRecord older{"c1", 2, 10, 100, "dev-a"};
  const ProgressRecord newer{"c2", 0, 12, 200, "dev-b"};
  auto r = state(), l = state(), b = state();
  b.progress = older;
  l.progress = older;
  // Remote has no progress although the base does; for other fields that would be a removal, but
  // here local's entry must survive.
  EXPECT_EQ(merge_series_records(r, l, b).progress, older);
  r.progress = newer;
  // Time 200 beats 100, so remote's whole entry is taken, chapter and page values included.
  EXPECT_EQ(merge_series_records(r, l, b).progress, newer);
  r.progress = ProgressRecord{"c9", 1, 1, 100, "dev-b"};
  EXPECT_EQ(merge_series_records(r, l, b).progress, older);  // equal times go to local
}

TEST(MergeSeriesRecords, ReadChaptersBookmarksShelvesAndMetadata) {
  auto r = state(), l = state(), b = state();
  r.read = {{"both", 50}, {"remote-new", 8}};
  l.read = {{"both", 40}, {"dropped-remotely", 1}};
  // The base held this chapter and remote no longer does, so local's copy has to go.
  b.read = {{"dropped-remotely", 1}};
  r.bookmarks = {{"c1", 3, 9}};
  l.bookmarks = {{"c1", 3, 5}, {"c0", 1, 4}, {"c1", 3, 8}};
  b.shelves = {"A", "B"};
  r.shelves = {"A", "B", "C"};
  l.shelves = {"A"};
  records::Manga remote_meta;
  remote_meta.title = "Remote";
  records::Manga local_meta;
  local_meta.title = "Local";
  r.series = remote_meta;
  l.series = local_meta;
  const auto merged = merge_series_records(r, l, b);
  // The shared chapter takes the earlier of 50 and 40, and the one the base never held is kept
  // from remote.
  EXPECT_EQ(merged.read, (std::map<std::string, std::int64_t>{{"both", 40}, {"remote-new", 8}}));
  // The later of two local entries of one key gives its time: 8, below remote's 9.
  EXPECT_EQ(merged.bookmarks, (std::vector<BookmarkRecord>{{"c0", 1, 4}, {"c1", 3, 8}}));
  // B was in the base and local dropped it; C is new on remote.
  EXPECT_EQ(merged.shelves, (std::set<std::string>{"A", "C"}));
  // Both sides carry metadata here, and remote's is the one kept.
  EXPECT_EQ(merged.series, remote_meta);
}

TEST(MergeSeriesRecords, MetadataAloneIsAnEmptyState) {
  auto r = state();
  // Even a present but default-constructed entry must not make the state count as filled.
  r.series = records::Manga{};
  EXPECT_TRUE(is_empty_state(r));
  r.shelves = {"A"};
  EXPECT_FALSE(is_empty_state(r));
}

}  // namespace
}  // namespace velpra::velpra_sync
