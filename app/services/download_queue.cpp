/*
 * Downloads chapters one at a time from a waiting list and keeps their stored status, the
 * published queue state and the progress notice in step. Enqueuing, pausing, removing and
 * finishing change the list and then call pump, which starts the next job and publishes the
 * result. A job is a foreground coroutine that reads the stored manifest, lists the pages, hands
 * the file work to the I/O runtime and reports back to finish_current. Cancelling that coroutine
 * does not wait for its I/O work, so stopped jobs leave their abort slots behind, and the next
 * job, the "paused" write and a delete wait on them.
 */
#include "app/services/download_queue.h"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "app/data/observed_queries.h"
#include "app/data/source_tasks.h"
#include "app/reader/actions.h"
#include "app/reader/labels.h"
#include "app/services/sync_notice.h"
#include "base/text/plural.h"
#include "framework/async/channel.h"
#include "framework/io/abort.h"
#include "framework/io/asio_bridge.h"
#include "framework/log/log.h"
#include "src/downloads/chapter_download.h"
#include "src/storage/downloads.h"
#include "src/storage/manifests.h"
#include "ui-library/components/toasts/store.h"

namespace velpra::ui::services {

constexpr std::string_view kQueueLog = "velpra::ui::download_queue";

// Where the running job puts the abort of its I/O work.
struct JobAbortSlot {
  // Holds a default IoAbort until run_job_steps has put the download on the I/O runtime. The slot
  // is shared, because it must outlive the job's coroutine, which take_out destroys.
  fw::io::IoAbort io;
};

namespace {

records::SeriesRef series_of(const ChapterKey& key) {
  return {records::SourceId{key.source_id}, records::MangaId{key.manga_id}};
}

// A wall clock set before 1970 gives a negative count, which is stored as 0.
std::int64_t unix_now(fw::App& app) {
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(app.wall_now().time_since_epoch()).count();
  return std::max<std::int64_t>(seconds, 0);
}

void show_alert_toast(fw::App& app, std::string_view title, std::string text) {
  auto toast = vorl::components::toast_with_description_owned(
      vorl::components::toast_titled_owned("", std::string(title)), std::move(text));
  toast.color = vorl::theme::ColorRole::Error;
  toast.icon = std::string(kAlertIcon);
  vorl::components::add_toast(std::move(toast), app);
}

// Runs the chapter download on the I/O runtime.
fw::Task<downloads::DownloadResult> download_on_io(downloads::DownloadsManager manager,
                                                   records::DownloadRecord record,
                                                   std::vector<records::Page> pages) {
  // Moves out of the coroutine's parameters, so it can run only once; the references hold because
  // the parameters live in this frame until the operation has been awaited.
  auto start = [&](auto handler) {
    downloads::download_chapter(std::move(manager), std::move(record), std::move(pages),
                                std::move(handler));
  };
  auto operation =
      fw::io::await_op<void(std::exception_ptr, downloads::DownloadResult)>(std::move(start));
  // The handler's two arguments come back as this pair: an exception from the work, or the
  // download's own result, which may itself be an error.
  auto [fault, result] = co_await operation;
  if (fault) std::rethrow_exception(fault);
  co_return result;
}

// Turns the callback interface into a task in the same way as download_on_io.
fw::Task<downloads::TextResult> delete_on_io(downloads::DownloadsManager manager,
                                             records::DownloadRecord record) {
  auto start = [&](auto handler) {
    downloads::delete_chapter_download(std::move(manager), std::move(record), std::move(handler));
  };
  auto operation =
      fw::io::await_op<void(std::exception_ptr, downloads::TextResult)>(std::move(start));
  auto [fault, result] = co_await operation;
  if (fault) std::rethrow_exception(fault);
  co_return result;
}

// The job's steps; its failure as the text the user sees.
fw::Task<std::optional<std::string>> run_job_steps(QueuedDownload item, start::Services services,
                                                   std::shared_ptr<JobAbortSlot> abort,
                                                   fw::Task<void> stopped_gone) {
  if (!services.network) co_return services.network.error();
  downloads::DownloadsManager manager = (*services.network)->downloads;

  auto stored = storage::get_series_manifest(*services.storage, series_of(item.key));
  if (!stored) co_return storage::display(stored.error());
  if (!*stored) co_return std::string(kNoStoredManifest);
  // Refers into stored, which lives in the coroutine frame, so the manifest and the chapter found
  // in it stay valid across the awaits below.
  const records::ParsedManifest& manifest = **stored;

  auto chapter = std::find_if(manifest.chapters.begin(), manifest.chapters.end(),
                              [&](const auto& c) { return c.id.text == item.key.chapter_id; });
  if (chapter == manifest.chapters.end()) co_return std::string(kChapterNotListed);

  // A group named in the queue item is passed on as a wish; without one the choice is left to
  // pick_chapter_group.
  auto group = reader::pick_chapter_group(*chapter, item.group);
  if (!group) co_return std::string(kNoGroupsToDownload);
  auto entry = chapter->groups.find(*group);
  if (entry == chapter->groups.end()) co_return std::string(kNoSuchGroup);
  // A copy, since the manifest is const and the fetch takes the pages by move.
  records::GroupPages group_pages = entry->second;

  auto listing = data::fetch_group_pages(services, item.key.source_id, std::move(group_pages));
  auto pages = co_await std::move(listing);
  if (!pages) co_return std::move(pages.error());
  if (pages->empty()) co_return std::string(kChapterHasNoPages);

  // The page total comes from the fetched list, so the record cannot be built before the listing
  // has arrived.
  auto record = downloads::new_download_job(manifest.manga, *chapter,
                                            static_cast<std::uint32_t>(pages->size()));
  // Two downloads never write one chapter's files: a stopped job's work ends first.
  co_await std::move(stopped_gone);
  auto work =
      fw::io::run_on_io(download_on_io(std::move(manager), std::move(record), std::move(*pages)));
  // No suspension lies between starting the work and storing its abort, so a job cancelled at an
  // await never leaves running work that its slot cannot reach.
  abort->io = fw::io::IoAbort(work);
  // Two layers can fail: the outer result tells whether the background task itself ran through,
  // the inner one whether the download succeeded.
  auto outcome = co_await std::move(work).join();
  if (!outcome) co_return std::string(data::kBackgroundTaskFailed) + fw::display(outcome.error());
  if (!*outcome) co_return downloads::display(outcome->error());
  co_return std::nullopt;
}

fw::Task<void> run_download_job(fw::AsyncApp app, fw::WeakEntity<DownloadQueue> queue,
                                QueuedDownload item, start::Services services,
                                std::shared_ptr<JobAbortSlot> abort, fw::Task<void> stopped_gone) {
  auto steps = run_job_steps(std::move(item), std::move(services), std::move(abort),
                             std::move(stopped_gone));
  std::optional<std::string> failure = co_await std::move(steps);
  // Gone queue: the result is dropped.
  static_cast<void>(queue.update(app, [&](DownloadQueue& q, fw::Context<DownloadQueue>& cx) {
    finish_current(q, std::move(failure), cx.app());
  }));
}

// Takes the key out of the running slot and the waiting list; the running job, if it had the key.
std::optional<RunningDownload> take_out(DownloadQueue& queue, const ChapterKey& key) {
  std::optional<RunningDownload> stopped;
  if (queue.current && queue.current->item.key == key) {
    stopped = std::move(queue.current);
    // Moving from an optional leaves it engaged, so without this reset pump would still see a
    // running job and start nothing.
    queue.current.reset();
    stopped->task = fw::Task<void>();  // cancels the job at its suspension
    // Slots whose I/O work has ended are dropped here, so the list does not grow with each stop.
    std::erase_if(queue.stopping, [](const auto& job) { return job->io.gone(); });
    // Must be in the list before the caller pumps, because pump passes the list to the next job as
    // the work to wait for.
    queue.stopping.push_back(stopped->abort);
  }
  std::erase_if(queue.queue, [&](const QueuedDownload& item) { return item.key == key; });
  return stopped;
}

// A null slot means that no job was running, and the task then ends with nothing to wait for. The
// shared pointer in the frame keeps the slot alive during the abort.
fw::Task<void> drain_job(std::shared_ptr<JobAbortSlot> abort) {
  if (abort) co_await abort->io.abort();
}

void log_keep_running_refusal(const vorl::use::DeviceError& error) {
  fw::log::warn(kQueueLog, "could not keep the downloads running error={}", error.message);
}

// Takes the list by value, so jobs stopped or dropped later do not disturb the loop while it is
// suspended.
fw::Task<void> drain_jobs(std::vector<std::shared_ptr<JobAbortSlot>> jobs) {
  for (const auto& job : jobs) co_await job->io.abort();
}

fw::Task<void> await_signal(fw::OneshotReceiver<bool> receiver) {
  // Only the wake-up matters; the received value is ignored.
  auto got = co_await std::move(receiver);
  static_cast<void>(got);
}

// A later status of the chapter, or its removal, takes the place of a "paused" still waiting.
void forget_waiting_pause(DownloadQueue& queue, const ChapterKey& key) {
  // Leaves waiting_writes alone: the task behind the forgotten entry still runs and lowers the
  // count itself when it lands.
  std::erase_if(queue.paused_after_stop, [&](const auto& waiting) { return waiting.first == key; });
}

// The ticket tells two pauses of one chapter apart. Pause gives ticket 1, enqueuing again forgets
// it, and a second pause gives ticket 2. When the first task lands it looks for ticket 1, finds
// nothing and writes nothing; only the second one records "paused".
void land_waiting_pause(DownloadQueue& queue, const ChapterKey& key, std::uint64_t ticket,
                        fw::App& app) {
  auto waiting = std::find(queue.paused_after_stop.begin(), queue.paused_after_stop.end(),
                           std::pair(key, ticket));
  if (waiting != queue.paused_after_stop.end()) {
    // This also erases the waiting entry through forget_waiting_pause, so the iterator must not be
    // used afterwards.
    record_status(queue, QueuedDownload{key, std::nullopt}, records::DownloadStatus::Paused,
                  std::nullopt, app);
    data::invalidate_db_queries(app);
    notify_sync_of_change(app);
  }
  // Counts down even when the status was superseded, or the waiters would never wake. With two
  // pauses under way the first landing leaves 1 and wakes nobody, the second reaches 0 and wakes
  // them all.
  if (--queue.waiting_writes == 0) {
    for (auto& waiter : queue.landed_waiters) waiter.send(true);
    queue.landed_waiters.clear();
  }
}

fw::Task<void> write_pause_when_gone(fw::AsyncApp app, fw::WeakEntity<DownloadQueue> queue,
                                     ChapterKey key, std::uint64_t ticket,
                                     std::shared_ptr<JobAbortSlot> abort) {
  // The key and ticket are held by value in this frame, since the pause call that spawned the task
  // has long returned.
  co_await drain_job(std::move(abort));
  static_cast<void>(queue.update(app, [&](DownloadQueue& q, fw::Context<DownloadQueue>& cx) {
    land_waiting_pause(q, key, ticket, cx.app());
  }));
}

}  // namespace

namespace {

// The reader hands its open chapter over with the group it shows.
class ReaderDownloads final : public reader::ChapterDownloadQueue {
 public:
  bool enqueue_chapter_download(const reader::ChapterDownloadRequest& request,
                                fw::App& app) override {
    std::optional<std::string> group;
    // An empty group name becomes no group at all, which leaves the choice to the job.
    if (!request.group.empty()) group = request.group;
    return enqueue_with_group(
        app, ChapterKey{request.source_id, request.manga_id, request.chapter_id}, std::move(group));
  }
};

}  // namespace

void install_download_queue(fw::App& app) {
  // The queue and the global registration share this one signal, so what pump sets is what its
  // readers see.
  auto state = vorl::use::Signal<DownloadQueueState>(DownloadQueueState{}, app);
  auto entity = app.new_entity<DownloadQueue>([&](fw::Context<DownloadQueue>& cx) {
    DownloadQueue queue{.state = state};
    // Tasks spawned by the queue get this weak handle, so they can reach it later without owning
    // it.
    queue.self = cx.weak_entity();
    return queue;
  });
  app.set_global(GlobalQueue{entity});
  set_download_queue_state_signal(app, state);
  reader::set_reader_download_queue(app, std::make_shared<ReaderDownloads>());
}

std::optional<fw::Entity<DownloadQueue>> global_queue(fw::App& app) {
  if (auto* global = app.try_global<GlobalQueue>()) return global->queue;
  // Before install_download_queue has run there is no queue, and the commands below turn into
  // no-ops through with_queue.
  return std::nullopt;
}

// Returns true only if the chapter was added. Chapters of the "local" source are refused.
bool enqueue(DownloadQueue& queue, QueuedDownload item, fw::App& app) {
  if (item.key.source_id == "local") return false;
  if (queue.current && queue.current->item.key == item.key) return false;
  // Compares the key alone, so a waiting chapter asked for again with another group is refused and
  // keeps its first group.
  if (std::any_of(queue.queue.begin(), queue.queue.end(),
                  [&](const QueuedDownload& q) { return q.key == item.key; })) {
    return false;
  }
  // Must come before the push, which moves the item away. It also cancels a "paused" still waiting
  // for this chapter, which would otherwise land on top of "queued".
  record_status(queue, item, records::DownloadStatus::Queued, std::nullopt, app);
  queue.queue.push_back(std::move(item));
  pump(queue, app);
  return true;
}

void pause(DownloadQueue& queue, const ChapterKey& key, fw::App& app) {
  auto stopped = take_out(queue, key);
  if (stopped) {
    // "paused" only once the job's I/O work is gone, so no late save of the job overwrites it.
    forget_waiting_pause(queue, key);
    // Tickets only rise, so each pause of a running job has its own number.
    const std::uint64_t ticket = ++queue.last_ticket;
    queue.paused_after_stop.emplace_back(key, ticket);
    // Counted before the task is spawned, so status_writes_landed called right after this pause
    // already waits for it.
    ++queue.waiting_writes;
    app.foreground()
        .spawn(write_pause_when_gone(app.to_async(), queue.self, key, ticket, stopped->abort))
        .detach();
  } else {
    // The key was not in the running slot, so the row is written at once.
    record_status(queue, QueuedDownload{key, std::nullopt}, records::DownloadStatus::Paused,
                  std::nullopt, app);
  }
  pump(queue, app);
}

// Takes the chapter out of the queue but leaves its stored row alone. The returned task ends when
// the stopped job's I/O work is gone, or has nothing to wait for if the chapter was not running.
fw::Task<void> remove(DownloadQueue& queue, const ChapterKey& key, fw::App& app) {
  auto stopped = take_out(queue, key);
  forget_waiting_pause(queue, key);
  // The next job can start right away, since it waits for the stopped work itself before it writes
  // files.
  pump(queue, app);
  return drain_job(stopped ? stopped->abort : nullptr);
}

// Call after every change to the running slot or the waiting list. It starts a job only when the
// slot is empty, so at most one is current, and then publishes the state as it now stands.
void pump(DownloadQueue& queue, fw::App& app) {
  if (!queue.current && !queue.queue.empty()) {
    QueuedDownload item = std::move(queue.queue.front());
    queue.queue.pop_front();
    // The job fills this slot and the running entry keeps it, so take_out can pass it on after the
    // job's task is destroyed.
    auto abort = std::make_shared<JobAbortSlot>();
    auto task = app.foreground().spawn(run_download_job(app.to_async(), queue.self, item,
                                                        start::app_services(app), abort,
                                                        drain_jobs(queue.stopping)));
    queue.current = RunningDownload{std::move(item), std::move(task), std::move(abort)};
  }

  DownloadQueueState next;
  if (queue.current) next.current = queue.current->item.key;
  for (const auto& item : queue.queue) next.queued.push_back(item.key);

  // The running chapter counts as left until it finishes.
  std::uint64_t left = queue.queue.size() + (queue.current ? 1 : 0);
  if (left > 0) {
    std::uint64_t done = queue.progress ? queue.progress->done : 0;
    // With 2 done and 3 left the fraction is 2 / 5 = 0.4; queuing 3 more makes it 2 / 8 = 0.25, so
    // it can go down. The divisor is at least 1 here because left is above 0.
    float fraction = std::min(1.0F, static_cast<float>(done) / static_cast<float>(done + left));
    vorl::use::KeepRunningRequest request{
        .kind = 1,
        .progress = fraction,
        .title = "Downloading chapters",
        .detail = text::count_text(left, "chapter", "chapters") + " left"};
    // Updates the request only while the held handle is still the current one; otherwise a new
    // request is begun and the done count is carried over.
    if (queue.progress && queue.progress->handle.number() == vorl::use::current_keep_running()) {
      vorl::use::update_keep_running(queue.progress->handle, std::move(request));
    } else {
      auto begun = vorl::use::begin_keep_running(std::move(request));
      if (begun) {
        queue.progress = HeldProgress{std::move(*begun), done};
      } else {
        log_keep_running_refusal(begun.error());
        // A refusal does not stop the downloads. It drops the done count, and the next pump with
        // work left asks again.
        queue.progress.reset();
      }
    }
  } else {
    queue.progress.reset();  // ends the request; the next batch counts from 0
  }

  queue.state.set(std::move(next), app);
  // On every pump: the downloads page reads the rows again, and the syncs hear of the change.
  data::invalidate_db_queries(app);
  notify_sync_of_change(app);
}

// Updates the chapter's stored row, or makes one from the series manifest if none was found. When
// the manifest does not list the chapter either, nothing is written. Storage failures do not reach
// the caller.
void record_status(DownloadQueue& queue, const QueuedDownload& item, records::DownloadStatus status,
                   std::optional<std::string> error, fw::App& app) {
  forget_waiting_pause(queue, item.key);
  const auto& storage = start::app_services(app).storage;
  if (!storage) return;
  auto& db = *storage;
  const auto series = series_of(item.key);
  std::optional<records::DownloadRecord> row;
  auto listed = storage::list_series_downloads(db, series);
  if (!listed) {
    fw::log::warn(kQueueLog, "could not read the downloads error={}",
                  storage::display(listed.error()));
  } else {
    for (auto& stored : *listed) {
      if (stored.chapter_id.text == item.key.chapter_id) {
        row = std::move(stored);
        break;
      }
    }
  }
  if (!row) {
    auto stored = storage::get_series_manifest(db, series);
    if (!stored || !*stored) return;
    const records::ParsedManifest& manifest = **stored;
    for (const auto& chapter : manifest.chapters) {
      if (chapter.id.text == item.key.chapter_id) {
        // The pages are not listed at this point, so the total is 0; run_job_steps builds its
        // record with the real count.
        row = downloads::new_download_job(manifest.manga, chapter, 0);
        break;
      }
    }
    if (!row) return;
  }
  row->status = status;
  // Callers without an error pass nullopt, which clears the text of an earlier failure.
  row->error = std::move(error);
  row->updated_at_unix = unix_now(app);
  if (auto saved = storage::save_download_record(db, *row); !saved) {
    fw::log::warn(kQueueLog, "could not save the download error={}",
                  storage::display(saved.error()));
  }
}

// Closes the running job, whose error is nullopt on success. Only a failure writes a status here;
// the success path just counts and pumps.
void finish_current(DownloadQueue& queue, std::optional<std::string> error, fw::App& app) {
  if (!queue.current) return;
  RunningDownload finished = std::move(*queue.current);
  // The slot must be empty before pump runs, or the next chapter would not start.
  queue.current.reset();
  finished.task = fw::Task<void>();
  // Failed chapters count as done too, so the progress still reaches its end when some fail.
  if (queue.progress) ++queue.progress->done;
  if (error) {
    fw::log::warn(kQueueLog, "download failed error={}", *error);
    record_status(queue, finished.item, records::DownloadStatus::Failed, error, app);
    show_alert_toast(app, kDownloadFailedTitle, *error);
  }
  pump(queue, app);
}

// ---- Commands ----

namespace {

// Runs f on the queue inside an entity update and returns its result. Without an installed queue
// it returns a default value: false for a bool, an empty task for a Task.
template <class F>
auto with_queue(fw::App& app, F&& f) {
  using Result = std::invoke_result_t<F&, DownloadQueue&, fw::App&>;
  auto queue = global_queue(app);
  if (!queue) {
    if constexpr (std::is_void_v<Result>) {
      return;
    } else {
      return Result{};
    }
  } else {
    return queue->update(
        app, [&](DownloadQueue& q, fw::Context<DownloadQueue>& cx) { return f(q, cx.app()); });
  }
}

}  // namespace

bool enqueue_with_group(fw::App& app, const ChapterKey& key, std::optional<std::string> group) {
  return with_queue(app, [&](DownloadQueue& q, fw::App& a) {
    return enqueue(q, QueuedDownload{key, std::move(group)}, a);
  });
}

bool download_chapter(fw::App& app, const ChapterKey& key) {
  return enqueue_with_group(app, key, std::nullopt);
}

// Pausing drops the queued item together with any group it named, so a resumed chapter is queued
// without one.
bool resume_download(fw::App& app, const ChapterKey& key) {
  return enqueue_with_group(app, key, std::nullopt);
}

void pause_download(fw::App& app, const ChapterKey& key) {
  with_queue(app, [&](DownloadQueue& q, fw::App& a) { pause(q, key, a); });
}

void resume_all_downloads(fw::App& app, const std::vector<ChapterKey>& keys) {
  with_queue(app, [&](DownloadQueue& q, fw::App& a) {
    // Queued in the order given; a key that appears twice is refused the second time.
    for (const auto& key : keys) enqueue(q, QueuedDownload{key, std::nullopt}, a);
  });
}

void pause_all_downloads(fw::App& app, const std::vector<ChapterKey>& keys) {
  with_queue(app, [&](DownloadQueue& q, fw::App& a) {
    // Goes backwards so that waiting chapters leave before the running one. With A running and B
    // and C waiting, C and B are taken out first, and stopping A then finds nothing to start.
    // Forwards, stopping A would start B only to stop it in the next step.
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) pause(q, *key, a);
  });
}

void download_update_chapters(fw::App& app, const std::vector<ChapterKey>& keys) {
  for (const auto& key : keys) download_chapter(app, key);
}

// Lists chapters that are neither read nor completely downloaded, in their given order. A failed
// or paused download is not complete, so its chapter is listed again.
std::vector<std::string> chapters_to_download(std::span<const records::Chapter> chapters,
                                              const records::SeriesState& state) {
  std::unordered_set<records::ChapterId> complete;
  for (const auto& download : state.downloads) {
    if (download.status == records::DownloadStatus::Complete) complete.insert(download.chapter_id);
  }
  std::vector<std::string> ids;
  for (const auto& chapter : chapters) {
    if (!state.read.contains(chapter.id) && !complete.contains(chapter.id)) {
      ids.push_back(chapter.id.text);
    }
  }
  return ids;
}

// The returned count is of the chapters asked for, including those enqueue refuses because they
// are already in the queue.
std::size_t download_unread_chapters(fw::App& app, const std::string& source_id,
                                     const std::string& manga_id,
                                     std::span<const records::Chapter> chapters,
                                     const records::SeriesState& state) {
  std::vector<ChapterKey> wanted;
  for (auto& id : chapters_to_download(chapters, state)) {
    wanted.push_back(ChapterKey{source_id, manga_id, std::move(id)});
  }
  resume_all_downloads(app, wanted);
  auto toast = vorl::components::toast_with_description_owned(
      vorl::components::toast_titled_owned(
          "", fmt::format("Downloading {} chapters", wanted.size())),
      "Follow them in Downloads.");
  toast.icon = std::string("i-lucide-download");
  vorl::components::add_toast(std::move(toast), app);
  return wanted.size();
}

namespace {

fw::Task<void> run_delete(fw::AsyncApp app, records::DownloadRecord record,
                          start::Services services, fw::Task<void> drained,
                          fw::Task<void> writes_landed, fw::OneshotSender<bool> ended) {
  // Both waits come before the row is deleted: a late save by the stopped job, or a "paused" still
  // to land, could otherwise bring the row back.
  co_await std::move(drained);
  co_await std::move(writes_landed);
  std::optional<std::string> failure;
  if (!services.network) {
    // Without a downloads manager only the row goes; its set-up failure is not this delete's.
    if (services.storage) {
      // The chapter id is left empty because series_of reads only the source and the manga.
      auto deleted = storage::delete_download_record(
          *services.storage, series_of(ChapterKey{record.source_id.text, record.manga_id.text, ""}),
          record.chapter_id);
      if (!deleted) failure = storage::display(deleted.error());
    }
  } else {
    auto work = fw::io::run_on_io(delete_on_io((*services.network)->downloads, record));
    auto outcome = co_await std::move(work).join();
    if (!outcome) {
      failure = std::string(data::kBackgroundTaskFailed) + fw::display(outcome.error());
    } else if (!*outcome) {
      failure = outcome->error();
    }
  }
  static_cast<void>(app.update([&](fw::App& a) {
    if (failure) {
      fw::log::warn(kQueueLog, "could not delete the download error={}", *failure);
      show_alert_toast(a, kDeleteFailedTitle, *failure);
    }
    // Runs after a failure too, so the pages read again whatever the delete left behind.
    data::invalidate_db_queries(a);
    notify_sync_of_change(a);
  }));
  // Sent last and on failure as well, so the caller waiting on it resumes only after the outcome
  // has been handled.
  ended.send(true);
}

}  // namespace

fw::Task<void> delete_download(fw::App& app, records::DownloadRecord record) {
  ChapterKey key{record.source_id.text, record.manga_id.text, record.chapter_id.text};
  // The chapter leaves the queue during this call, before the returned task is awaited.
  fw::Task<void> drained =
      with_queue(app, [&](DownloadQueue& q, fw::App& a) { return remove(q, key, a); });
  // Without a queue with_queue gives back an empty task, which run_delete could not await, so one
  // with nothing to wait for takes its place.
  if (!drained.valid()) drained = drain_job(nullptr);
  fw::Task<void> landed = status_writes_landed(app);
  auto [sender, receiver] = fw::oneshot<bool>();
  // The delete runs detached and the returned task merely waits for its signal, so dropping that
  // task does not stop the delete.
  app.foreground()
      .spawn(run_delete(app.to_async(), std::move(record), start::app_services(app),
                        std::move(drained), std::move(landed), std::move(sender)))
      .detach();
  return await_signal(std::move(receiver));
}

// Waits for the pending "paused" writes of all chapters, not just one. A pause made meanwhile
// prolongs the wait: the count goes from 1 to 2, and the waiters wake only when it is back at 0.
fw::Task<void> status_writes_landed(fw::App& app) {
  auto queue = global_queue(app);
  if (!queue) return fw::Task<void>::ready();
  return queue->update(app, [](DownloadQueue& q, fw::Context<DownloadQueue>&) {
    if (q.waiting_writes == 0) return fw::Task<void>::ready();
    auto [sender, receiver] = fw::oneshot<bool>();
    q.landed_waiters.push_back(std::move(sender));
    return await_signal(std::move(receiver));
  });
}

}  // namespace velpra::ui::services
