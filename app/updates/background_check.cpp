/*
 * Checks the library's series for new chapters without a window, on the calling thread, and shows
 * notifications for what it finds. A run reads its settings from files, stops early if checks are
 * off or not yet due, then fetches and saves the series one at a time, with a pause after each
 * fetch. After the loop it records the time of the check and selects the notices. The check is
 * registered in a global linked list of background tasks before the entry point runs. In
 * run_background_check, true means that the run was stopped or couldn't get as far as checking.
 */
#include "app/updates/background_check.h"

#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

#include "app/data/source_tasks.h"
#include "app/updates/update_checker.h"
#include "app/notify/chapter_notices.h"
#include "app/notify/notification_icon.h"
#include "base/json/json.h"
#include "framework/diag/panic.h"
#include "framework/io/io_runtime.h"
#include "framework/log/log.h"
#include "src/records/time.h"
#include "src/settings/keys.h"
#include "src/storage/chapter_updates.h"
#include "src/storage/location.h"
#include "src/storage/manifests.h"

namespace velpra::ui::updates {
namespace {

constexpr std::string_view kBackgroundLog = "velpra::ui::updates";
constexpr std::int64_t kBackgroundUpdateLimit = 1'000;
constexpr auto kBackgroundPause = std::chrono::seconds(3);

// A key named "x" becomes x.json in the settings folder, or in the data folder when the context
// names no settings folder.
std::filesystem::path background_settings_file(const BackgroundContext& context, std::string_view key) {
  const auto& folder = context.settings_folder ? *context.settings_folder : context.data_folder;
  return folder / (std::string(key) + ".json");
}

// The file's text; none when it cannot be read.
std::optional<std::string> read_settings_text(const BackgroundContext& context,
                                              std::string_view key) {
  std::ifstream in(background_settings_file(context, key), std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return text;
}

// A setting's value, or `fallback` when its file is missing or does not parse.
template <class T, class Parse>
T read_setting_or(const BackgroundContext& context, std::string_view key, T fallback,
                  Parse parse) {
  // A missing file and a damaged one are treated alike, so one bad setting can't keep the check
  // from running.
  auto text = read_settings_text(context, key);
  if (!text) return fallback;
  auto value = parse(*text);
  return value ? std::move(*value) : fallback;
}

std::int64_t background_now(const BackgroundContext& context) {
  return context.now ? context.now() : records::unix_now_seconds();
}

void background_sleep(const BackgroundContext& context, std::chrono::seconds pause) {
  if (context.sleep) {
    context.sleep(pause);
  } else {
    std::this_thread::sleep_for(pause);
  }
}

// The flag is optional: without one, the run can't be asked to stop.
bool stop_asked(const BackgroundContext& context) {
  return context.stop && context.stop->load(std::memory_order_acquire);
}

// Straight over the file: digits only.
std::expected<void, std::string> write_checked_at(const BackgroundContext& context,
                                                  std::int64_t at) {
  // Truncating matters because the new number may be shorter than the old content, whose last
  // digits would otherwise remain. The bare digits, such as 1700000000, are also valid JSON, which
  // is how run_background_check reads them back.
  std::ofstream out(background_settings_file(context, settings::kUpdatesCheckedAtKey.name),
                    std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(std::string("the file could not be opened for writing"));
  out << at;
  // Buffered output can fail as late as the flush, so the stream is tested after it.
  out.flush();
  if (!out) return std::unexpected(std::string("the file could not be written"));
  return {};
}

std::atomic<const BackgroundTask*>& task_list_head() {
  // A local static is ready at its first use, so a static initialiser in another source file can
  // register a task whatever order the files are initialised in.
  static std::atomic<const BackgroundTask*> head{nullptr};
  return head;
}

// The list links to this object by address, so it has static storage. Its null `next` is
// overwritten on registration.
BackgroundTask check_updates_task{"check-updates", &run_background_check, nullptr};

// Run by a static initialiser, before the entry point.
bool register_background_check() {
  register_background_task(check_updates_task);
  return true;
}
// The constant exists for its initialiser, which does the registering; nothing reads its value.
[[maybe_unused]] const bool check_updates_registered = register_background_check();

}  // namespace

bool run_background_check(const BackgroundContext& context) {
  const auto runtime = fw::io::io_runtime();
  // block_on below makes this thread wait for work on the runtime. On one of the runtime's own
  // threads that could wait for itself, so the run ends here with a clear message.
  if (runtime->on_worker_thread()) {
    fw::diag::panic("the background check was run on an I/O runtime thread");
  }
  const auto download_prefs =
      read_setting_or(context, settings::kDownloadPrefsKey.name, settings::DownloadPrefs{},
                      [](std::string_view t) { return settings::parse_download_prefs(t); });
  if (!download_prefs.check_updates) return false;
  // With no recorded time the last check counts as second 0 of the Unix epoch, so a first run is
  // due at once.
  const auto last = read_setting_or(context, settings::kUpdatesCheckedAtKey.name, std::int64_t{0},
                                    [](std::string_view t) { return json::read<std::int64_t>(t); });
  if (records::seconds_since(background_now(context), last) < kBackgroundCheckEvery) return false;

  auto opened =
      storage::open_database_at(context.data_folder / std::string(storage::kDatabaseFileName));
  // From here to the end of the loop, each early return leaves the recorded time as it was, so the
  // next run is still due.
  if (!opened) {
    fw::log::warn(kBackgroundLog, "the background check could not open the library error={}",
                  storage::display(opened.error()));
    return true;
  }
  auto db = std::make_shared<storage::LibraryDatabase>(std::move(*opened));
  auto stack = context.build_stack(context.data_folder, db);
  if (!stack) {
    fw::log::warn(kBackgroundLog, "the background check has no network error={}", stack.error());
    return true;
  }
  auto listed = storage::list_series_to_check(*db);
  if (!listed) {
    // Nobody watches a run without a window: the log is the only place that can say why it ended.
    fw::log::warn(kBackgroundLog, "could not list the series to check error={}",
                  storage::display(listed.error()));
    return true;
  }
  const bool adult = read_setting_or(context, settings::kAdultContentKey.name, false,
                                     [](std::string_view t) { return json::read<bool>(t); });
  // Taken once before the loop, so that all series are measured against the same moment and the
  // notices can be chosen relative to the start of this run.
  const std::int64_t started_at = background_now(context);

  for (const auto& entry : *listed) {
    // Looked at between series, so a fetch or a pause already under way is finished first. Series
    // saved so far stay saved.
    if (stop_asked(context)) return true;
    const std::string& source = entry.series.first.text;
    if (source == "local") continue;
    // A series without a stored time is fetched. Those skipped here or as "local" also skip the
    // pause at the end of the loop.
    if (entry.manifest_updated_at &&
        records::seconds_since(started_at, *entry.manifest_updated_at) < kRecentlyChecked) {
      continue;
    }
    auto outcome = runtime->block_on(
        data::fetch_series_on_io(*stack, source, entry.series.second.text, adult));
    // Folds two layers into one result: a failure of the task itself becomes text behind a common
    // prefix, while the source's own answer or error passes through.
    data::DataResult<records::ParsedManifest> fetched =
        outcome ? std::move(*outcome)
                : std::unexpected(std::string(data::kBackgroundTaskFailed) +
                                  fw::display(outcome.error()));
    if (fetched) {
      auto saved = storage::save_series_manifest(*db, *fetched, background_now(context));
      if (!saved) {
        fw::log::warn(kBackgroundLog, "could not save a checked series error={}",
                      storage::display(saved.error()));
      }
    } else {
      fw::log::info(kBackgroundLog, "check skipped error={} source={}", fetched.error(), source);
    }
    // Also follows a failed fetch. Ten fetched series therefore add at least 30 s to a run that
    // uses the default sleep.
    background_sleep(context, kBackgroundPause);
  }

  // Written even when some series failed, so those wait for the next due check. A failure to write
  // is logged and doesn't hold back the notifications.
  if (auto written = write_checked_at(context, background_now(context)); !written) {
    fw::log::warn(kBackgroundLog, "could not save when the library was checked error={}",
                  written.error());
  }
  const auto notify_for =
      read_setting_or(context, settings::kNotifyForKey.name, settings::kDefaultNotifyFor,
                      [](std::string_view t) { return settings::parse_notify_for(t); });
  // The series are saved and the time is recorded by now, so turning notifications off affects
  // nothing but the notices.
  if (notify_for == settings::NotifyFor::Off) return false;
  auto found = storage::list_chapter_updates(*db, kBackgroundUpdateLimit);
  if (!found) {
    fw::log::warn(kBackgroundLog, "could not list the chapter updates error={}",
                  storage::display(found.error()));
  }
  // A failed listing becomes an empty list, and the run still ends as completed.
  const std::vector<records::ChapterUpdate> updates =
      found ? std::move(*found) : std::vector<records::ChapterUpdate>{};
  const auto notifications = notify::select_chapter_notices(*db, updates, started_at, notify_for);
  const auto icon = notify::notification_icon_path(context.data_folder);
  for (const auto& notification : notifications) {
    auto system = notify::new_chapters_notification(notification, icon);
    auto shown = context.show_notification ? context.show_notification(std::move(system))
                                           : vorl::use::spawn_notification_thread(std::move(system));
    if (!shown) {
      fw::log::warn(kBackgroundLog, "could not show a notification error={}", shown.error());
    }
  }
  return false;
}

// Puts the task at the front without a lock: registering A and then B gives B, A, null. The task
// must outlive the list and be registered once, since a second time could link it to itself.
void register_background_task(BackgroundTask& task) {
  auto& head = task_list_head();
  const BackgroundTask* first = head.load(std::memory_order_relaxed);
  do {
    // Set again on each try, because a failed exchange loads the current head into `first`. The
    // release order makes this link visible to a reader that gets the task from background_tasks.
    task.next = first;
  } while (!head.compare_exchange_weak(first, &task, std::memory_order_release,
                                       std::memory_order_relaxed));
}

const BackgroundTask* background_tasks() { return task_list_head().load(std::memory_order_acquire); }

}  // namespace velpra::ui::updates
