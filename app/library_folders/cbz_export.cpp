/*
 * Saves a downloaded chapter as a CBZ archive where the user chooses. Coroutines on the foreground
 * executor drive it: pages are listed in the background, the save prompt is shown, the archive is
 * written in the background, and only then is the save completed and reported. Each return to the
 * app can fail, in which case the flow ends without a report. A toast tells of success or failure,
 * while a cancelled prompt stays silent.
 */
#include "app/library_folders/cbz_export.h"

#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/save/save_as.h"
#include "app/start/services.h"
#include "app/widgets/write_failure.h"
#include "base/text/file_name_safe.h"
#include "base/text/utf8.h"
#include "framework/platform/path_reveal.h"
#include "framework/window/window_host.h"
#include "src/archives/cbz_export.h"
#include "src/downloads/downloads_manager.h"
#include "ui-library/components/feedback/toast.h"
#include "ui-library/components/toasts/store.h"

namespace velpra::ui::library_folders {
namespace {

namespace vc = vorl::components;
namespace fs = std::filesystem;

constexpr std::string_view kCbzFailed = "Could not save the CBZ";

// Colour is set for errors only; other toasts keep the default one. Without a description the
// toast has its title alone.
void cbz_toast(std::string title, std::optional<std::string> description, std::string icon,
               bool error, std::vector<vc::ToastAction> actions, fw::App& app) {
  auto toast = vc::toast_titled_owned("", std::move(title));
  if (description) toast = vc::toast_with_description_owned(std::move(toast), std::move(*description));
  toast.icon = std::move(icon);
  if (error) toast.color = vorl::theme::ColorRole::Error;
  toast = vc::toast_with_actions(std::move(toast), std::move(actions));
  vc::add_toast(std::move(toast), app);
}

void cbz_failed(std::string why, fw::App& app) {
  cbz_toast(std::string(kCbzFailed), std::move(why), "i-lucide-circle-alert", true, {}, app);
}

// The chapter's page files and where the dialog opens; no pages when the chapter is not whole.
struct ExportStart {
  std::optional<std::vector<fs::path>> pages;
  fs::path folder;
};

// The writer's outcome: none when the archive is in place, else the error's text.
fw::Task<std::optional<std::string>> write_cbz_in_background(fw::AsyncApp cx,
                                                             std::vector<fs::path> pages,
                                                             fs::path destination) {
  // Pages and destination are moved into the closure, so the background work owns all it touches
  // and shares nothing with the suspended coroutine.
  auto writing =
      cx.background().spawn([pages = std::move(pages),
                             destination = std::move(destination)]() -> std::optional<std::string> {
        auto written = archives::write_cbz(pages, destination);
        if (!written) return archives::display(written.error());
        return std::nullopt;
      });
  // Two kinds of failure meet here: `join` reports that the task itself failed, and the value
  // inside carries the archive writer's error text. Both come out as text, so the caller has one
  // thing to check.
  auto wrote = co_await std::move(writing).join();
  co_return wrote ? std::move(*wrote) : std::optional(fw::display(wrote.error()));
}

// After the save prompt: writes the archive off the UI thread, completes the save and says how
// it went. A cancelled prompt shows nothing.
fw::Task<void> finish_cbz_save(fw::AsyncApp cx, std::vector<fs::path> pages,
                               fw::Task<std::optional<fs::path>> answer) {
  const std::optional<fs::path> chosen = co_await std::move(answer);
  if (!chosen) co_return;
  std::optional<std::string> failure =
      co_await write_cbz_in_background(cx, std::move(pages), *chosen);
  // Stays false when completing the save ends without an error but also without a save; the report
  // below then shows nothing, neither success nor failure.
  bool saved = false;
  // The save is completed only after the archive was written, so a failed write goes straight to
  // the error toast.
  if (!failure) {
    auto finishing = cx.update(
        [&](fw::App& app) { return save::save_prompt_task(save::ChosenTarget{*chosen}, app); });
    if (!finishing) co_return;
    fw::Task<save::SaveOutcome> completing = std::move(*finishing);
    const save::SaveOutcome outcome = co_await std::move(completing);
    if (!outcome)
      failure = outcome.error();
    else
      saved = *outcome;
  }
  static_cast<void>(cx.update([&](fw::App& app) {
    if (failure) return cbz_failed(*failure, app);
    if (!saved) return;
    vc::ToastAction reveal;
    reveal.label = "Show in folder";
    // The click handler holds its own copy of the path, because the toast can be clicked long
    // after this coroutine and `chosen` are gone.
    reveal.on_click = std::make_shared<const vc::ToastActionClick>(
        [path = *chosen](fw::Window&, fw::App& a) { show_in_folder(path, a); });
    // File names needn't be valid UTF-8 on every platform, so the name is made valid before it is
    // shown; the action keeps the real path.
    cbz_toast("Saved as CBZ", text::to_valid_utf8(chosen->filename().native()),
              "i-lucide-file-archive", false, {std::move(reveal)}, app);
  }));
}

// Lists the download's pages and picks the folder off the UI thread, asks where to save, then
// finishes the save.
fw::Task<void> save_chapter_as_cbz(fw::AsyncApp cx, downloads::DownloadsManager manager,
                                   records::DownloadRecord record, fw::WindowHandle window) {
  // Copies `record` rather than moving it, because the suggested file name is still made from it
  // after the listing.
  auto listing = cx.background().spawn([manager, record] {
    return ExportStart{downloads::list_downloaded_pages(manager, record),
                       save::cbz_export_start_folder()};
  });
  auto listed = co_await std::move(listing).join();
  if (!listed) {
    const std::string why = fw::display(listed.error());
    static_cast<void>(cx.update([&](fw::App& app) { cbz_failed(why, app); }));
    co_return;
  }
  ExportStart begun = std::move(*listed);
  // Checked before the prompt, so nobody is asked for a destination for a chapter that can't be
  // exported.
  if (!begun.pages) {
    static_cast<void>(cx.update([](fw::App& app) {
      cbz_toast("This chapter isn't fully downloaded", std::nullopt, "i-lucide-circle-alert", true,
                {}, app);
    }));
    co_return;
  }
  auto asking = cx.update([&](fw::App& app) {
    save::SaveRequest request{.start_folder = begun.folder,
                              .suggested_name = cbz_suggested_name(record),
                              .extension = "cbz",
                              .title = "Save as CBZ",
                              .filter_label = "CBZ archive"};
    return save::save_file_as(std::move(request), window, app);
  });
  if (!asking) co_return;
  // The pages are moved out only now, after the last use of `begun.folder`. Awaiting here keeps
  // the whole export within the one task handed to the caller.
  co_await finish_cbz_save(cx, std::move(*begun.pages), std::move(*asking));
}

}  // namespace

// The extension is added after the cleaning, so whatever that does to the titles, the name still
// ends in ".cbz". Titles "A" and "B" go into it as "A - B".
std::string cbz_suggested_name(const records::DownloadRecord& record) {
  return text::safe_file_name(fmt::format("{} - {}", record.manga_title, record.chapter_title)) +
         ".cbz";
}

// The returned task covers the export from listing to toast; when there is nothing to run, it is
// one that is already finished.
fw::Task<void> export_chapter_cbz(records::DownloadRecord record, fw::Window& window,
                                  fw::App& app) {
  const start::Services services = start::app_services(app);
  if (!services.network) {
    // No downloads manager: say so rather than ignore the click.
    cbz_failed(services.network.error(), app);
    return fw::Task<void>::ready();
  }
  // The coroutine gets a handle instead of the `Window&`, since the window may close while the
  // listing runs.
  const auto handle = fw::window_handle_of(app, window);
  if (!handle) return fw::Task<void>::ready();
  return app.foreground().spawn(save_chapter_as_cbz(app.to_async(), (*services.network)->downloads,
                                                    std::move(record), *handle));
}

void show_in_folder(const fs::path& file, fw::App& app) {
  // A desktop without a file manager refuses; say so instead of doing nothing.
  if (!fw::reveal_path(file, app)) {
    widgets::show_write_failure(
        "Couldn't show the folder",
        fmt::format("The file manager did not open {}.", text::to_valid_utf8(file.native())), app);
  }
}

}  // namespace velpra::ui::library_folders
