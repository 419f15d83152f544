#include "app/pages/downloads/download_rows.h"

#include <gtest/gtest.h>

namespace velpra::ui::pages::downloads {
namespace {

using records::DownloadRecord;
using records::DownloadStatus;
using services::ChapterKey;
using services::DownloadQueueState;
using State = DownloadRowState;

DownloadRecord row(std::string_view chapter, DownloadStatus status, std::int64_t updated = 0) {
  DownloadRecord out;
  out.source_id.text = "md";
  out.manga_id.text = "m";
  out.chapter_id.text = chapter;
  out.status = status;
  out.updated_at_unix = updated;
  return out;
}

// Newest update first, as the list arrives.
const DownloadsList kRows = {
    row("c0", DownloadStatus::Complete, 1'000'000),      // finished a minute ago
    row("c1", DownloadStatus::Downloading, 999'000),     // stored downloading, not in the queue
    row("c2", DownloadStatus::Complete, 998'000),
    row("c3", DownloadStatus::Queued, 997'000),          // the queue's current item
    row("c4", DownloadStatus::Complete, 996'000),        // waiting again in the queue
    row("c5", DownloadStatus::Paused, 995'000),
    row("c6", DownloadStatus::Failed, 1'000'000 - 31'536'000),  // failed a year ago
};

DownloadQueueState queue_state() {
  return DownloadQueueState{{ChapterKey{"md", "m", "c4"}, ChapterKey{"md", "other", "c5"}},
                            ChapterKey{"md", "m", "c3"}};
}

TEST(DownloadRows, StatesFromQueueAndStoredStatus) {
  const auto rows = build_download_rows(kRows, queue_state(), kDownloadsTabAll);
  const std::vector<State> states = {State::Downloaded, State::Interrupted, State::Downloaded,
                                     State::Downloading, State::Queued, State::Paused,
                                     State::Failed};
  EXPECT_EQ(rows.states, states);
  EXPECT_EQ(download_row_label(State::Interrupted), "Interrupted");
  EXPECT_EQ(download_row_label(State::Downloading), "Downloading");
  // Without a queue the stored status decides.
  EXPECT_EQ(build_download_rows(kRows, {}, 0).states[3], State::Interrupted);
  EXPECT_EQ(build_download_rows(kRows, {}, 0).states[4], State::Downloaded);
}

TEST(DownloadRows, TabsAndFinishedLast) {
  struct Case {
    std::uint32_t tab;
    std::vector<std::size_t> shown;
  } cases[] = {
      {0, {1, 3, 4, 5, 6, 0, 2}},  // finished behind a failed one a year older
      {1, {1, 3, 4, 5, 6}},
      {2, {0, 2}},
      {7, {0, 2}},  // above 2 counts as 2
  };
  for (const auto& c : cases) {
    EXPECT_EQ(build_download_rows(kRows, queue_state(), c.tab).shown, c.shown) << c.tab;
  }
  EXPECT_EQ(build_download_rows({}, queue_state(), 0), DownloadRows{});
}

TEST(DownloadRows, MemoFollowsListQueueAndCappedTab) {
  DownloadRowsMemo memo;
  auto list = std::make_shared<const DownloadsList>(kRows);
  auto first = memo.get(list, queue_state(), 2);
  EXPECT_EQ(memo.get(list, queue_state(), 5), first);  // the same capped tab
  auto moved = queue_state();
  moved.current.reset();
  EXPECT_NE(memo.get(list, moved, 5), first);
  auto equal = std::make_shared<const DownloadsList>(kRows);
  EXPECT_NE(memo.get(equal, moved, 5), memo.get(list, moved, 5));
  // No data yet: anew at every call.
  EXPECT_NE(memo.get(nullptr, moved, 0), memo.get(nullptr, moved, 0));
}

// The memo never keeps a list alive, so the query frees a replaced one where it likes; a list
// made after the old one is gone is still another list.
TEST(DownloadRows, MemoLeavesTheListToItsOwner) {
  DownloadRowsMemo memo;
  auto list = std::make_shared<const DownloadsList>(kRows);
  const auto first = memo.get(list, {}, kDownloadsTabAll);
  EXPECT_EQ(list.use_count(), 1);
  list.reset();
  for (int i = 0; i < 4; ++i) {
    DownloadsList changed = kRows;
    changed[0].status = DownloadStatus::Failed;
    auto next = std::make_shared<const DownloadsList>(std::move(changed));
    const auto rows = memo.get(next, {}, kDownloadsTabAll);
    EXPECT_EQ(rows->states[0], State::Failed) << i;
    EXPECT_EQ(memo.get(next, {}, kDownloadsTabAll), rows);
  }
}

}  // namespace
}  // namespace velpra::ui::pages::downloads
