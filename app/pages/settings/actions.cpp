/*
 * Carries out the settings page's actions: backing up, restoring, measuring and clearing the image
 * cache, choosing and moving the download folder, and opening folders. The longer ones start on
 * the UI side, where a dialog is opened or a busy mark is set, and go on in a detached coroutine
 * that holds only a weak handle to the page. After a wait the coroutine returns through app.update
 * and on_settings_page, whose callback does not run once the page is gone; values set inside that
 * callback tell the coroutine whether to go on. Outcomes are reported as toasts, and failures of
 * the longer jobs are logged too.
 */
#include "app/pages/settings/actions.h"

#include <chrono>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "app/backup/backup_tasks.h"
#include "app/data/observed_queries.h"
#include "app/data/source_tasks.h"
#include "app/pages/settings/download_folder.h"
#include "app/pages/settings/texts.h"
#include "app/save/pick_paths.h"
#include "app/save/save_as.h"
#include "app/start/diagnostics.h"
#include "app/start/services.h"
#include "base/url/file_url.h"
#include "framework/io/asio_bridge.h"
#include "framework/log/log.h"
#include "framework/window/window_host.h"
#include "src/downloads/chapter_download.h"
#include "src/images/image_pipeline.h"
#include "src/records/time.h"
#include "ui-library/components/feedback/toast.h"
#include "ui-library/components/input/file_picker.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/router/links.h"

namespace velpra::ui::pages::settings {
namespace {

constexpr std::string_view kActionsLog = "velpra::ui::pages::settings";
constexpr std::string_view kSettingsAlertIcon = "i-lucide-circle-alert";
constexpr std::string_view kSettingsDoneIcon = "i-lucide-check";

using backup::BackupResult;
using backup::RestoreResult;
using PickedPaths = std::optional<std::vector<std::filesystem::path>>;
using save::pick_paths;

// Without a description the toast has a title only, as after a move in which nothing failed.
void show_settings_toast(fw::App& app, std::string title, std::optional<std::string> description,
                         std::string_view icon, vorl::theme::ColorRole color) {
  auto toast = vorl::components::toast_titled_owned("", std::move(title));
  if (description) toast = vorl::components::toast_with_description_owned(std::move(toast),
                                                                          std::move(*description));
  toast.icon = std::string(icon);
  toast.color = color;
  vorl::components::add_toast(std::move(toast), app);
}

// ---- Back up ----

// The backup's outcome as reported: the summary, nothing (the file did not stay), or a failure.
using BackupReport = std::expected<std::optional<storage::BackupSummary>, std::string>;

fw::Task<void> run_back_up(fw::WeakEntity<Settings> page, fw::AsyncApp app,
                           fw::Task<std::optional<std::filesystem::path>> chosen) {
  const std::optional<std::filesystem::path> path = co_await std::move(chosen);
  // No path means the dialog was cancelled. Nothing has been marked as busy yet, so there is
  // nothing to undo.
  if (!path) co_return;
  // Filled only if the callback below runs. Starting the backup in there ties it to the page: if
  // the page closed during the dialog, no backup is begun and the coroutine ends.
  std::optional<fw::Task<BackupResult>> started;
  static_cast<void>(app.update([&](fw::App& a) {
    on_settings_page(page, a, [&](Settings& settings, fw::Context<Settings>& cx) {
      settings.backing_up = true;
      cx.notify();
      started = backup::start_backup(*path, cx.app());
    });
  }));
  if (!started) co_return;
  const BackupResult result = co_await std::move(*started);
  // A placeholder, since the type has to hold something; every path that reaches the report below
  // assigns it first.
  BackupReport report = std::unexpected(std::string());
  if (!result) {
    report = std::unexpected(result.error());
  } else {
    // A finished backup is not yet the outcome: this step settles whether the file stays at the
    // chosen place.
    auto finishing = app.update([&](fw::App& a) {
      return save::save_prompt_task(save::ChosenTarget{*path}, a);
    });
    // Only an app that is gone gives no task here, so there is no page left whose busy mark would
    // need clearing.
    if (!finishing) co_return;
    const save::SaveOutcome kept = co_await std::move(*finishing);
    // Three results: an error becomes the report's failure, true passes on the backup's summary,
    // and false gives an empty optional, which is a success with nothing to tell.
    if (!kept) report = std::unexpected(kept.error());
    else report = *kept ? std::optional(*result) : std::nullopt;
  }
  static_cast<void>(app.update([&](fw::App& a) {
    on_settings_page(page, a, [&](Settings& settings, fw::Context<Settings>& cx) {
      // Cleared before the outcome is looked at, so that success, failure and the silent case all
      // free the page again.
      settings.backing_up = false;
      cx.notify();
      // The order matters: first whether there is a report at all, then whether it has a summary.
      // An empty optional matches neither branch and shows no toast.
      if (!report) {
        report_failure(cx.app(), "the backup failed", "Could not back up", report.error());
      } else if (*report) {
        show_settings_toast(cx.app(), "Backed up",
                            library_counts_text((*report)->library_count,
                                                (*report)->read_chapter_count),
                            kSettingsDoneIcon, vorl::theme::ColorRole::Primary);
      }
    });
  }));
}

// ---- Restore ----

fw::Task<void> run_restore_from_file(fw::WeakEntity<Settings> page, fw::AsyncApp app,
                                     fw::Task<PickedPaths> picked) {
  const PickedPaths paths = co_await std::move(picked);
  // A cancelled dialog and an empty selection both end here, before the user is asked anything.
  if (!paths || paths->empty()) co_return;
  const std::filesystem::path path = paths->front();
  // The question is put up inside the page callback, but its answer is awaited outside, because
  // the callback is a plain lambda and cannot suspend.
  std::optional<vorl::components::Confirmation> asked;
  static_cast<void>(app.update([&](fw::App& a) {
    on_settings_page(page, a, [&](Settings&, fw::Context<Settings>& cx) {
      vorl::components::ConfirmOptions options;
      options.title = "Restore this backup?";
      options.description =
          "Your library, history, reading progress, bookmarks, stats and settings are replaced "
          "with the backup's. Downloads stay. What you have now is backed up into the backups "
          "folder first.";
      options.confirm_label = "Restore";
      options.cancel_label = "Cancel";
      options.colour = vorl::theme::ColorRole::Warning;
      asked.emplace(vorl::components::confirm(cx.app(), std::move(options)));
    });
  }));
  if (!asked) co_return;
  const auto answer = co_await std::move(asked->answer);
  // The answer is wrapped twice. If it is missing at either level, or is a plain no, nothing is
  // restored; only an explicit yes goes on.
  if (!answer || !*answer || !**answer) co_return;
  // The page is looked up again because it may have closed while the question was open. If it did,
  // the restore does not start, even after a yes.
  std::optional<fw::Task<RestoreResult>> started;
  static_cast<void>(app.update([&](fw::App& a) {
    on_settings_page(page, a, [&](Settings& settings, fw::Context<Settings>& cx) {
      settings.restoring = true;
      cx.notify();
      started = backup::restore_from_backup(path, cx.app());
    });
  }));
  if (!started) co_return;
  const RestoreResult result = co_await std::move(*started);
  static_cast<void>(app.update([&](fw::App& a) {
    on_settings_page(page, a, [&](Settings& settings, fw::Context<Settings>& cx) {
      // Cleared ahead of the error check, so the early return below cannot leave the page marked
      // as restoring.
      settings.restoring = false;
      cx.notify();
      if (!result) {
        report_failure(cx.app(), "the restore failed", "Could not restore the backup",
                       result.error());
        return;
      }
      show_settings_toast(cx.app(), "Backup restored",
                          library_counts_text(result->summary.library_count,
                                              result->summary.read_chapter_count),
                          kSettingsDoneIcon, vorl::theme::ColorRole::Primary);
    });
  }));
}

// ---- Image cache ----

// The pipeline's own measure or clear, which does its file work on the pipeline's blocking pool
// and answers on the I/O runtime: the runtime's threads never wait on the disk.
fw::Task<data::DataResult<std::uint64_t>> image_cache_job(
    std::shared_ptr<images::ImagePipeline> pipeline, bool clear) {
  using Answer = std::expected<std::uint64_t, std::string>;
  // Captures by reference the coroutine's own parameters, which stay alive in its frame until the
  // await has finished.
  auto start = [&](auto handler) {
    // Takes over the handler and passes the pipeline's answer on to it; it is mutable so that it
    // may call and use up the handler it owns.
    auto done = [handler = std::move(handler)](Answer answer) mutable {
      handler(std::move(answer));
    };
    if (clear) {
      images::clear_image_cache(pipeline, std::move(done));
    } else {
      images::image_cache_size(pipeline, std::move(done));
    }
  };
  Answer answer = co_await fw::io::await_op<void(Answer)>(std::move(start));
  co_return answer;
}

fw::Task<void> measure_image_cache(fw::WeakEntity<Settings> page, fw::AsyncApp app,
                                   std::expected<start::SharedNetworkStack, std::string> network) {
  // Filled on every path: with the startup error when there is no network stack, with the job's
  // error when measuring fails, otherwise with the byte count. The page therefore ends up with a
  // size or a reason.
  ImageCacheSize size;
  if (!network) {
    size = {ImageCacheSize::Kind::Failed, 0, network.error()};
  } else {
    auto job = data::run_io(image_cache_job((*network)->images, false));
    const data::DataResult<std::uint64_t> measured = co_await std::move(job);
    size = measured ? ImageCacheSize{ImageCacheSize::Kind::Known, *measured, {}}
                    : ImageCacheSize{ImageCacheSize::Kind::Failed, 0, measured.error()};
  }
  static_cast<void>(app.update([&](fw::App& a) {
    on_settings_page(page, a, [&](Settings& settings, fw::Context<Settings>& cx) {
      settings.image_cache_size = std::move(size);
      cx.notify();
    });
  }));
}

fw::Task<void> run_clear_image_cache(fw::WeakEntity<Settings> page, fw::AsyncApp app,
                                     std::shared_ptr<images::ImagePipeline> pipeline) {
  auto job = data::run_io(image_cache_job(std::move(pipeline), true));
  const data::DataResult<std::uint64_t> freed = co_await std::move(job);
  static_cast<void>(app.update([&](fw::App& a) {
    on_settings_page(page, a, [&](Settings& settings, fw::Context<Settings>& cx) {
      // Undoes the mark set by clear_image_cache, whether the clearing worked or not.
      settings.clearing_cache = false;
      cx.notify();
      if (freed) {
        show_settings_toast(cx.app(), "Image cache cleared",
                            fmt::format("Freed {}.", format_byte_size(*freed)), kSettingsDoneIcon,
                            vorl::theme::ColorRole::Primary);
      } else {
        report_failure(cx.app(), "could not clear the image cache",
                       "Could not clear the image cache", freed.error());
      }
      // Measured again after a failure too, so the size on the page reflects whatever the attempt
      // left on disk.
      refresh_image_cache_size(settings.self, cx.app());
    });
  }));
}

// ---- Moving downloads ----

fw::Task<downloads::DownloadResult> relocate_on_io(downloads::DownloadsManager manager,
                                                   records::DownloadRecord record) {
  // Moves the manager and the record out of the coroutine's parameters, so it can be run only
  // once.
  auto start = [&](auto handler) {
    downloads::relocate_chapter_download(std::move(manager), std::move(record),
                                         std::move(handler));
  };
  auto operation =
      fw::io::await_op<void(std::exception_ptr, downloads::DownloadResult)>(std::move(start));
  // There are two ways to fail: an exception thrown on the way arrives in `fault` and is thrown
  // again from this task, while an ordinary failure is returned inside `result`.
  auto [fault, result] = co_await operation;
  if (fault) std::rethrow_exception(fault);
  co_return result;
}

// Only 1 takes the singular; 0 reads "0 downloads moved", which is the title when every move
// failed.
std::string moved_title(std::uint64_t moved) {
  return moved == 1 ? std::string("1 download moved") : fmt::format("{} downloads moved", moved);
}

// Moves the downloads one after another. A failed one is counted and the loop goes on with the
// next.
fw::Task<void> run_move(fw::WeakEntity<Settings> page, fw::AsyncApp app,
                        downloads::DownloadsManager manager,
                        std::vector<records::DownloadRecord> records) {
  const std::uint64_t total = records.size();
  std::uint64_t failures = 0;
  for (std::uint64_t i = 0; i < total; ++i) {
    auto job = data::await_on_io(relocate_on_io(manager, std::move(records[i])));
    const data::DataResult<downloads::DownloadResult> moved = co_await std::move(job);
    // The outer check catches a job that did not complete, the inner one a move that reported
    // failure. Either way the record counts once.
    if (!moved || !*moved) ++failures;
    // Becomes true only if the page callback runs. If the page closes while the third of ten
    // records is being moved, that move still finishes, the fourth is not begun, and no closing
    // toast appears.
    bool alive = false;
    static_cast<void>(app.update([&](fw::App& a) {
      on_settings_page(page, a, [&](Settings& settings, fw::Context<Settings>& cx) {
        alive = true;
        // Counts the records tried, not those that succeeded, so it reaches the total even when
        // some fail.
        settings.moving_downloads = std::pair(i + 1, total);
        cx.notify();
      });
    }));
    if (!alive) co_return;
  }
  static_cast<void>(app.update([&](fw::App& a) {
    on_settings_page(page, a, [&](Settings& settings, fw::Context<Settings>& cx) {
      // move_downloads_here refuses to start while this holds a value, so resetting it also allows
      // the next run.
      settings.moving_downloads.reset();
      cx.notify();
      // Done once after the last record, so that views built on the database read the downloads
      // afresh without reloading after every single move.
      data::invalidate_db_queries(cx.app());
      std::optional<std::string> description;
      if (failures > 0)
        description = fmt::format("{} could not be moved and stay where they are.", failures);
      // With 5 records and 2 failures the title is "3 downloads moved", the description names the
      // 2 that stayed, and the colour turns to a warning.
      show_settings_toast(cx.app(), moved_title(total - failures), std::move(description),
                          "i-lucide-folder-input",
                          failures > 0 ? vorl::theme::ColorRole::Warning
                                       : vorl::theme::ColorRole::Primary);
    });
  }));
}

fw::Task<void> run_choose_folder(fw::WeakEntity<Settings> page, fw::AsyncApp app,
                                 fw::Task<PickedPaths> picked) {
  const PickedPaths paths = co_await std::move(picked);
  if (!paths || paths->empty()) co_return;
  static_cast<void>(app.update([&](fw::App& a) {
    on_settings_page(page, a, [&](Settings&, fw::Context<Settings>& cx) {
      // Picking a folder goes no further than handing it to validation; this coroutine does not
      // change the setting itself.
      validate_folder_path(paths->front(), cx.app());
    });
  }));
}

}  // namespace

// `log_text` goes to the log and `title` to the user, while the same error text appears in both.
// Needs no page, only the app.
void report_failure(fw::App& app, std::string_view log_text, std::string title,
                    const std::string& error) {
  fw::log::warn(kActionsLog, "{} error={}", log_text, error);
  show_settings_toast(app, std::move(title), error, kSettingsAlertIcon,
                      vorl::theme::ColorRole::Error);
}

void back_up_to_file(Settings& page, fw::Window& window, fw::Context<Settings>& cx) {
  fw::App& app = cx.app();
  const auto handle = fw::window_handle_of(app, window);
  // The save dialog belongs to a window, so without a handle nothing is opened and nothing is
  // marked.
  if (!handle) return;
  // Drops the time of day, because the file name is built from year, month and day alone.
  const auto day = std::chrono::year_month_day(
      std::chrono::floor<std::chrono::days>(app.wall_now()));
  save::SaveRequest request{
      .start_folder = save::backup_start_folder(backup::app_data_folder(app)),
      .suggested_name = save::backup_file_name(int(day.year()), unsigned(day.month()),
                                               unsigned(day.day())),
      .extension = std::string(backup::kBackupExtension),
      .title = "Back up",
      .filter_label = "Velpra backup"};
  auto chosen = save::save_file_as(std::move(request), *handle, app);
  // The coroutine outlives this call, so it gets the weak handle and the dialog's task, never the
  // page or window reference. The busy mark is left to the coroutine, as the user may still
  // cancel.
  app.foreground().spawn(run_back_up(page.self, app.to_async(), std::move(chosen))).detach();
}

void restore_from_file(Settings& page, fw::Window& window, fw::Context<Settings>& cx) {
  vorl::components::FileBrowserOptions options;
  options.files = true;
  options.confirm_label = "Restore";
  options.preview = true;
  auto picked = pick_paths(std::move(options), window, cx.app());
  cx.app().foreground()
      .spawn(run_restore_from_file(page.self, cx.app().to_async(), std::move(picked)))
      .detach();
}

// Takes the weak handle instead of the page, which also lets the coroutine that clears the cache
// call it. The network result is passed on whole, so a startup error can be shown in place of a
// size.
void refresh_image_cache_size(const fw::WeakEntity<Settings>& page, fw::App& app) {
  app.foreground()
      .spawn(measure_image_cache(page, app.to_async(), start::app_services(app).network))
      .detach();
}

void clear_image_cache(Settings& page, fw::Context<Settings>& cx) {
  const auto network = start::app_services(cx.app()).network;
  // Without the network stack there is no image pipeline to clear. Returning before the mark is
  // set matters, since only the coroutine takes it off again.
  if (!network) return;
  page.clearing_cache = true;
  cx.notify();
  cx.app().foreground()
      .spawn(run_clear_image_cache(page.self, cx.app().to_async(), (*network)->images))
      .detach();
}

void choose_download_folder(Settings& page, fw::Window& window, fw::Context<Settings>& cx) {
  vorl::components::FileBrowserOptions options;
  options.directories = true;
  options.confirm_label = "Download here";
  options.preview = true;
  auto picked = pick_paths(std::move(options), window, cx.app());
  cx.app().foreground()
      .spawn(run_choose_folder(page.self, cx.app().to_async(), std::move(picked)))
      .detach();
}

// No path stands for the default folder, and it passes through the same validation as a picked
// one.
void use_default_download_folder(fw::App& app) { validate_folder_path(std::nullopt, app); }

void move_downloads_here(Settings& page, fw::Context<Settings>& cx) {
  const auto network = start::app_services(cx.app()).network;
  // A second run while one is going would move the same records again, so a progress value that is
  // still set blocks it.
  if (!network || page.moving_downloads) return;
  auto records = downloads_in_other_folders(page, cx.app());
  // With nothing to move, the function leaves before the progress is set; otherwise the run would
  // end in a toast about 0 downloads.
  if (records.empty()) return;
  // Progress starts at zero of the total, before the first move has finished; with 4 records the
  // coroutine then counts from 1 to 4.
  page.moving_downloads = std::pair<std::uint64_t, std::uint64_t>(0, records.size());
  cx.notify();
  cx.app()
      .foreground()
      .spawn(run_move(page.self, cx.app().to_async(), (*network)->downloads, std::move(records)))
      .detach();
}

std::expected<void, std::string> open_folder_with_system(const std::filesystem::path& folder,
                                                         fw::App& app) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // A folder that already exists is no error for the creation, so opening also makes a missing
  // one. The second test runs only if creation gave no error, and writes to the same code; that is
  // how the messages below tell "can't be made" from a path that is there but is not a folder.
  if (error || !std::filesystem::is_directory(folder, error)) {
    fw::log::warn("velpra::settings", "could not create the folder {} error={}", folder.string(),
                  error.message());
    if (error)
      return std::unexpected(fmt::format("{} can't be made: {}", folder.string(), error.message()));
    return std::unexpected(fmt::format("{} is not a folder.", folder.string()));
  }
  // The system is handed an address rather than a path, so the folder has to be turned into a file
  // URL first.
  const auto url = url::file_url_from_path(folder.string());
  if (!url) {
    fw::log::warn("velpra::settings", "the folder {} has no file address", folder.string());
    return std::unexpected(fmt::format("{} has no file address.", folder.string()));
  }
  if (!vorl::router::open_external_url(url->href(), app)) {
    return std::unexpected(fmt::format("The file browser did not open {}.", folder.string()));
  }
  return {};
}

namespace {

// Pressing an "Open" button and seeing nothing would leave the user guessing: a folder the
// system did not open is said with `title` and the reason.
void open_folder_or_say(const std::filesystem::path& folder, std::string title, fw::App& app) {
  if (auto opened = open_folder_with_system(folder, app); !opened) {
    show_settings_toast(app, std::move(title), std::move(opened.error()), kSettingsAlertIcon,
                        vorl::theme::ColorRole::Error);
  }
}

}  // namespace

void open_download_folder(const std::string& folder, fw::App& app) {
  // An empty text names no folder, so there is nothing to create or open, and no toast is shown.
  if (folder.empty()) return;
  open_folder_or_say(std::filesystem::path(folder), "Couldn't open the download folder", app);
}

void open_backups_folder(fw::App& app) {
  open_folder_or_say(backup::backups_folder(app), "Couldn't open the backups folder", app);
}

void open_logs_folder(fw::App& app) {
  // There may be no log folder at all; in that case the button does nothing and reports nothing.
  if (const auto folder = start::log_folder()) {
    open_folder_or_say(*folder, "Couldn't open the logs folder", app);
  }
}

}  // namespace velpra::ui::pages::settings
