/*
 * Holds two separate ways to save. save_file_as only settles a path: it asks the system's chooser,
 * turns to the library's picker where there is none, adds a missing extension and confirms a
 * replacement that this causes; the caller writes the file. save_prompt_task deals with a file
 * that is already prepared, has the library save it and then removes the prepared copy. The
 * remaining functions supply start folders and a file name for such dialogs.
 */
#include "app/save/save_as.h"

#include <fmt/format.h>

#include <system_error>
#include <utility>

#include "app/widgets/write_failure.h"
#include "framework/async/channel.h"
#include "framework/log/log.h"
#include "framework/platform/file_chooser.h"
#include "ui-library/components/confirm/confirm.h"
#include "ui-library/components/files/dialog.h"
#include "ui-library/components/files/places.h"
#include "ui-library/components/files/save_file.h"
#include "ui-library/components/input/file_picker.h"
#include "ui-library/components/providers.h"

namespace velpra::ui::save {
namespace {

constexpr std::string_view kSaveLog = "velpra::ui::save";

// Searches from the second character, so a leading dot does not count: ".notes" has no extension,
// "a.cbz" has one. A dot anywhere later is enough, so "Vol. 1" counts as having one too.
bool name_has_extension(const std::string& file_name) {
  return file_name.find('.', 1) != std::string::npos;
}

// What the first dialog asked gave: a path, nothing (cancelled or failed, with the failure's
// text), or "ask the library's".
struct SystemAnswer {
  // At most one of the three is set. With none set the user cancelled, and the save ends without a
  // message.
  std::optional<std::filesystem::path> path;
  bool fall_back = false;
  std::optional<std::string> failure;
};

// Unwraps the answer layer by layer: the channel may have closed without one, the chooser may have
// failed, and the user may have picked nothing. Only then is the first path taken.
fw::Task<SystemAnswer> ask_system_dialog(fw::OneshotReceiver<fw::platform::ChooserAnswer> answer) {
  auto got = co_await std::move(answer);
  if (!got) co_return SystemAnswer{};
  if (!*got) {
    // Only a desktop without a chooser opens the library's dialog; other failures end the save,
    // and the user hears why nothing was saved.
    if (got->error().kind == fw::platform::ChooserErrorKind::Unavailable)
      co_return SystemAnswer{.fall_back = true};
    co_return SystemAnswer{.failure = fw::platform::display(got->error())};
  }
  if (!**got || (**got)->empty()) co_return SystemAnswer{};
  co_return SystemAnswer{.path = (**got)->front()};
}

fw::Task<std::optional<std::filesystem::path>> ask_library_dialog(
    fw::OneshotReceiver<vorl::components::FilePickAnswer> answer) {
  auto got = co_await std::move(answer);
  if (!got || !*got || (*got)->empty()) co_return std::nullopt;
  co_return (*got)->front();
}

// Runs the dialogs one after another and gives a path only when the user has agreed to it. The
// window may close while a dialog is open, so it is looked up again by its handle before the
// library's picker opens.
fw::Task<std::optional<std::filesystem::path>> run_save_as(SaveRequest request,
                                                           fw::WindowHandle window,
                                                           fw::AsyncApp cx) {
  std::optional<std::filesystem::path> chosen;
  // Starts true so that an app with no system chooser goes straight to the library's picker; an
  // answer from the system's dialog overwrites it.
  bool fall_back = true;
  auto system = cx.update([&](fw::App& app) -> std::optional<fw::Task<SystemAnswer>> {
    const auto chooser = vorl::components::file_chooser(app);
    if (!chooser) return std::nullopt;
    // If the window is gone the dialog is asked for with an empty parent.
    const auto parent = fw::update_window(app, window, [](fw::Window&, fw::PlatformWindow& native,
                                                          fw::App&) { return native.portal_parent(); });
    fw::platform::FileChooserRequest asked{.save = true,
                                           .title = request.title,
                                           .start_folder = request.start_folder,
                                           .suggested_name = request.suggested_name,
                                           .parent_window = parent.value_or(std::string())};
    // Without a label the extension names the filter: "cbz" alone gives a filter labelled "cbz".
    if (!request.extension.empty()) {
      asked.filters = {{request.filter_label.empty() ? request.extension : request.filter_label,
                        {fw::platform::extension_glob(request.extension)}}};
      asked.current_filter = 0;
    }
    return ask_system_dialog(chooser->ask(asked));
  });
  if (system && *system) {
    auto answer = co_await std::move(**system);
    chosen = std::move(answer.path);
    fall_back = answer.fall_back;
    // A failure leaves `fall_back` false and `chosen` empty, so after the message the save ends
    // without a second dialog.
    if (answer.failure) {
      fw::log::warn(kSaveLog, "the save dialog failed: {}", *answer.failure);
      static_cast<void>(cx.update([&](fw::App& app) {
        widgets::show_write_failure(kDialogFailure, *answer.failure, app);
      }));
    }
  }
  if (fall_back) {
    auto library = cx.update([&](fw::App& app)
                                 -> std::optional<fw::Task<std::optional<std::filesystem::path>>> {
      const auto* picker = vorl::components::file_picker(app);
      if (picker == nullptr) return std::nullopt;
      vorl::components::FileBrowserOptions options;
      // The request's extension carries no dot, and the picker's filter is given one: "cbz"
      // becomes ".cbz".
      if (!request.extension.empty()) options.filters = {"." + request.extension};
      options.start_dir = request.start_folder;
      options.file_name = request.suggested_name;
      options.preview = true;
      if (!request.title.empty()) options.title = request.title;
      auto opened = fw::update_window(app, window, [&](fw::Window& w, fw::PlatformWindow&,
                                                       fw::App&) { return (*picker)(options, w); });
      if (!opened) return std::nullopt;
      return ask_library_dialog(std::move(*opened));
    });
    if (library && *library) chosen = co_await std::move(**library);
  }
  if (!chosen) co_return std::nullopt;
  auto path = with_extension_if_missing(*chosen, request.extension);
  std::error_code error;
  // The dialog asked about the name the user typed; a name we changed is asked about here.
  if (path != *chosen && std::filesystem::exists(path, error)) {
    auto asked = cx.update([&](fw::App& app) {
      vorl::components::ConfirmOptions options;
      options.title = fmt::format("Replace \u201c{}\u201d?", path.filename().string());
      options.confirm_label = "Replace";
      options.cancel_label = "Cancel";
      options.icon = "i-lucide-triangle-alert";
      options.colour = vorl::theme::ColorRole::Error;
      return vorl::components::await_confirmation(
          vorl::components::confirm(app, std::move(options), window.id), app);
    });
    // No answer counts as a refusal, so an existing file is replaced only after a clear yes.
    if (!asked || !co_await std::move(*asked)) co_return std::nullopt;
  }
  co_return path;
}

// The prepared file goes unless the user chose it itself as the place to keep it.
void remove_prepared(const std::filesystem::path& prepared,
                     const std::optional<std::string>& saved_to) {
  std::error_code error;
  // Compares the files themselves, not the text of the paths, so another spelling of the same
  // place also keeps the file. An error counts as different.
  if (saved_to && std::filesystem::equivalent(prepared, std::filesystem::path(*saved_to), error))
    return;
  std::filesystem::remove(prepared, error);
}

// Gives true when the file was saved, false when the user cancelled, and an error otherwise. Once
// the save has been attempted, the prepared file is removed however it ends, unless it is itself
// the saved file.
fw::Task<SaveOutcome> run_deferred_save(DeferredTarget target, fw::AsyncApp cx) {
  using Saving = std::expected<fw::Task<vorl::components::SaveFileOutcome>, std::string>;
  auto asked = cx.update([&](fw::App& app) -> std::optional<Saving> {
    // An update that does nothing, made only to learn whether the window still exists before the
    // save is started.
    if (!fw::update_window(app, target.window, [](fw::Window&, fw::PlatformWindow&, fw::App&) {}))
      return std::nullopt;
    vorl::components::FileBrowserOptions options;
    options.file_name = target.suggested_name;
    options.preview = true;
    return vorl::components::device_save_file_in(target.prepared, std::move(options),
                                                 target.window, app);
  });
  // With its window gone nothing was offered: the prepared file stays the caller's.
  if (!asked || !*asked) co_return std::unexpected(std::string(kWindowNotFound));
  Saving& saving = **asked;
  // The save could not even start, so there is no outcome to wait for and the prepared file goes
  // now.
  if (!saving) {
    remove_prepared(target.prepared, std::nullopt);
    co_return std::unexpected(saving.error());
  }
  auto outcome = co_await std::move(*saving);
  remove_prepared(target.prepared, outcome ? *outcome : std::nullopt);
  if (!outcome) co_return std::unexpected(std::string(display(outcome.error())));
  co_return outcome->has_value();
}

}  // namespace

fw::Task<SaveOutcome> save_prompt_task(SaveTarget target, fw::App& app) {
  if (const auto* chosen = std::get_if<ChosenTarget>(&target)) {
    static_cast<void>(chosen);
    // A path chosen beforehand needs no dialog, so the answer is ready at once.
    return fw::Task<SaveOutcome>::ready(SaveOutcome(true));
  }
  // The coroutine takes the target by value and so has its own copy, independent of this lambda.
  return app.spawn([deferred = std::get<DeferredTarget>(std::move(target))](fw::AsyncApp cx) {
    return run_deferred_save(deferred, std::move(cx));
  });
}

// Keeps the folder and changes only the last part: "Blame" with "cbz" becomes "Blame.cbz", while
// "Blame.zip" stays, since an extension the user typed is respected. A path without a file name,
// or ending in "." or "..", is returned as it is.
std::filesystem::path with_extension_if_missing(const std::filesystem::path& path,
                                                std::string_view extension) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == ".." || extension.empty() || name_has_extension(name))
    return path;
  auto out = path;
  out.replace_filename(name + "." + std::string(extension));
  return out;
}

fw::Task<std::optional<std::filesystem::path>> save_file_as(SaveRequest request,
                                                            fw::WindowHandle window, fw::App& app) {
  return app.spawn([request = std::move(request), window](fw::AsyncApp cx) {
    return run_save_as(request, window, std::move(cx));
  });
}

// Tries the downloads folder, then home. The checks report through an error code, so a folder that
// is absent or unreadable just passes the choice on instead of throwing.
std::filesystem::path cbz_export_start_folder() {
  const auto sources = vorl::components::local_place_sources();
  std::error_code error;
  if (sources.downloads && std::filesystem::is_directory(*sources.downloads, error))
    return *sources.downloads;
  if (sources.home && std::filesystem::is_directory(*sources.home, error)) return *sources.home;
  // No home folder to offer: the dialog opens where any user may write.
  auto temporary = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path("/tmp") : temporary;
}

// Prefers home and otherwise names a folder under the app's data. That folder is not created or
// checked here.
std::filesystem::path backup_start_folder(const std::filesystem::path& data_folder) {
  const auto sources = vorl::components::local_place_sources();
  std::error_code error;
  if (sources.home && std::filesystem::is_directory(*sources.home, error)) return *sources.home;
  return data_folder / "backups";
}

// Month and day are padded to two digits, so 3 gives "03" and the names sort by date for years of
// four digits.
std::string backup_file_name(int year, unsigned month, unsigned day) {
  return fmt::format("Velpra backup {:04}-{:02}-{:02}.velpra-backup", year, month, day);
}

}  // namespace velpra::ui::save
