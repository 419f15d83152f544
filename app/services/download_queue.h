#pragma once
// The download queue: chapters saved for offline reading one at a time, in the order they were
// asked for. The queue keeps its waiting items and the running job on the UI thread, writes each
// chapter's status row there as it changes, holds a keep-running request while it has work and
// publishes a snapshot of what runs and waits. It lives in memory
// only: rows left "queued" or "downloading" by an earlier run stay so until the user acts on them.
//
// A stopped download never writes after it stopped: pausing, removing or deleting the running
// chapter aborts its I/O work and waits until that work is gone before writing "paused" or
// removing the chapter's files and row; meanwhile the next item may start.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/reader/labels.h"
#include "app/services/download_queue_state.h"
#include "app/start/services.h"
#include "framework/app/app.h"
#include "framework/async/channel.h"
#include "framework/async/task.h"
#include "src/records/library_records.h"
#include "src/records/manifest.h"
#include "ui-library/use/device.h"
#include "ui-library/use/signal.h"

namespace velpra::ui::services {

// The failure texts of a download job.
inline constexpr std::string_view kNoStoredManifest =
    "Open the series once to save its chapters, then download again.";
inline constexpr std::string_view kChapterNotListed =
    "The chapter is no longer listed by its source.";
inline constexpr std::string_view kNoGroupsToDownload = "The chapter has no groups to download.";
inline constexpr std::string_view kNoSuchGroup = "The chapter has no such group.";
inline constexpr std::string_view kChapterHasNoPages = "The chapter has no pages.";
inline constexpr std::string_view kDownloadFailedTitle = "Download failed";
inline constexpr std::string_view kDeleteFailedTitle = "Could not delete the download";
inline constexpr std::string_view kNoDownloadFolder = "the download folder isn't available: ";
inline constexpr std::string_view kAlertIcon = "i-lucide-circle-alert";

struct QueuedDownload {
  ChapterKey key;
  std::optional<std::string> group;  // none: the job picks the group
};

struct JobAbortSlot;

struct RunningDownload {
  QueuedDownload item;
  fw::Task<void> task;  // dropping it cancels the job
  std::shared_ptr<JobAbortSlot> abort;
};

struct HeldProgress {
  vorl::use::KeepRunningHandle handle;
  std::uint64_t done = 0;  // jobs that ended while it was held
};

struct DownloadQueue {
  std::optional<HeldProgress> progress;
  std::deque<QueuedDownload> queue;
  std::optional<RunningDownload> current;
  vorl::use::Signal<DownloadQueueState> state;
  fw::WeakEntity<DownloadQueue> self;
  // Stopped jobs whose I/O work may still run; the next job's download waits for them.
  std::vector<std::shared_ptr<JobAbortSlot>> stopping;
  // "paused" rows waiting for a stopped job to be gone, with their tickets.
  std::vector<std::pair<ChapterKey, std::uint64_t>> paused_after_stop;
  std::uint64_t last_ticket = 0;
  std::size_t waiting_writes = 0;  // waits for stopped jobs not yet ended
  std::vector<fw::OneshotSender<bool>> landed_waiters;
};

// The app-wide global holding the queue.
struct GlobalQueue {
  fw::Entity<DownloadQueue> queue;
};

// Creates the queue (empty, idle, an empty snapshot), installs `GlobalQueue` and publishes the
// state signal where the pages read it. UI thread, once, after the services hub.
void install_download_queue(fw::App& app);

// The installed queue; none before install.
std::optional<fw::Entity<DownloadQueue>> global_queue(fw::App& app);

// ---- The queue's operations (inside an update of the entity) ----

// Queues a chapter; false when nothing was queued (a "local" chapter, or one running or waiting
// already, whatever the group).
bool enqueue(DownloadQueue& queue, QueuedDownload item, fw::App& app);
// Stops the chapter if it runs, takes it out of the queue and marks it "paused".
void pause(DownloadQueue& queue, const ChapterKey& key, fw::App& app);
// Stops the chapter if it runs and takes it out of the queue, writing no status. Resolves once
// a running job's I/O work is gone.
fw::Task<void> remove(DownloadQueue& queue, const ChapterKey& key, fw::App& app);
// Starts the next item when nothing runs, then publishes the snapshot and the progress.
void pump(DownloadQueue& queue, fw::App& app);
// Writes the chapter's row: its stored row, else one from the stored manifest, with this status.
void record_status(DownloadQueue& queue, const QueuedDownload& item, records::DownloadStatus status,
                   std::optional<std::string> error, fw::App& app);
// The running job's end; no text is success.
void finish_current(DownloadQueue& queue, std::optional<std::string> error, fw::App& app);

// ---- Commands of the pages ----

bool download_chapter(fw::App& app, const ChapterKey& key);
bool enqueue_with_group(fw::App& app, const ChapterKey& key, std::optional<std::string> group);
bool resume_download(fw::App& app, const ChapterKey& key);
void pause_download(fw::App& app, const ChapterKey& key);
// In one update, first to last.
void resume_all_downloads(fw::App& app, const std::vector<ChapterKey>& keys);
// In one update, last to first (the running key comes first in the list), so no waiting item
// starts while the queue empties.
void pause_all_downloads(fw::App& app, const std::vector<ChapterKey>& keys);
// One update per key, in list order.
void download_update_chapters(fw::App& app, const std::vector<ChapterKey>& keys);
// The ids of the chapters neither read nor downloaded completely, in list order; a queued,
// paused or failed download counts as none.
std::vector<std::string> chapters_to_download(std::span<const records::Chapter> chapters,
                                              const records::SeriesState& state);
// Queues the chapters `chapters_to_download` gives and says how many in a toast. Returns that
// number.
std::size_t download_unread_chapters(fw::App& app, const std::string& source_id,
                                     const std::string& manga_id,
                                     std::span<const records::Chapter> chapters,
                                     const records::SeriesState& state);
// Takes the chapter out of the queue, then removes its folder and row off the UI thread. Without
// a downloads manager only the row is deleted. Resolves when the delete has ended (callers may drop it:
// the delete runs on detached).
fw::Task<void> delete_download(fw::App& app, records::DownloadRecord record);

// ---- For tests and benchmarks ----

// Resolves once no "paused" row waits for a stopped job any more.
fw::Task<void> status_writes_landed(fw::App& app);

}  // namespace velpra::ui::services
