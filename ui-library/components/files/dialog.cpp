/*
 * Turns a request for files, folders or a save path into a question to the desktop's chooser or to
 * the library's modal, and gives back a task with the answer. Each opener settles the route first;
 * on the desktop route it fills a request from the options, asks, and spawns a coroutine that
 * waits for the one-shot answer. The options then move into a fallback, which opens the modal if
 * the chooser proves unavailable. The installed chooser is a global of the app, filled on first
 * use.
 */
#include "ui-library/components/files/dialog.h"

#include <algorithm>
#include <utility>

#include "framework/app/app.h"
#include "framework/log/log.h"
#include "framework/window/window_host.h"
#include "ui-library/components/files/browser.h"
#include "ui-library/components/files/filters.h"
#include "ui-library/components/files/fs/file_system.h"
#include "ui-library/components/files/places.h"
#include "ui-library/components/input/file_picker.h"

namespace vorl::components {
namespace {

using fw::platform::ChooserAnswer;
using fw::platform::ChooserError;
using fw::platform::ChooserErrorKind;
using fw::platform::FileChooserRequest;

constexpr std::string_view kDialogLog = "vorl::files";

// The wrapper keeps two states apart: no global yet, which makes `file_chooser` put in the
// desktop's chooser, and a global holding null, which stays null.
struct InstalledFileChooser {
  std::shared_ptr<fw::platform::FileChooser> chooser;
};

// The library's own dialog, in a modal over `window`.
fw::Task<ChosenPaths> library_dialog(FileBrowserOptions options, fw::Window& window, fw::App& app) {
  return app.foreground().spawn(
      open_answer_task(show_file_browser_modal(std::move(options), window, app)));
}

// The library's dialog for a request the desktop's chooser turned out unable to serve: over the
// window that asked while it is open, else over the active one.
InAppFallback library_dialog_later(FileBrowserOptions options,
                                   std::optional<fw::WindowHandle> asked_in, fw::AsyncApp cx) {
  // The callback runs after the opener has returned, so it owns the options and holds a window
  // handle instead of a `Window&`.
  return [options = std::move(options), asked_in, cx = std::move(cx)]() -> fw::Task<ChosenPaths> {
    auto task = cx.update([&](fw::App& app) -> std::optional<fw::Task<ChosenPaths>> {
      std::optional<fw::WindowHandle> handle = asked_in;
      // The empty update is only a probe: when it fails, the asking window can't be reached any
      // more and the active one takes its place.
      if (!handle || !fw::update_window(app, *handle, [](fw::Window&, fw::PlatformWindow&, fw::App&) {}))
        handle = fw::active_window(app);
      if (!handle) {
        fw::log::warn(kDialogLog, "no window to show \"{}\" in", dialog_title(options));
        return std::nullopt;
      }
      auto shown = fw::update_window(app, *handle, [&](fw::Window& w, fw::PlatformWindow&,
                                                       fw::App& a) {
        return library_dialog(options, w, a);
      });
      if (!shown) return std::nullopt;
      return std::move(*shown);
    });
    if (!task || !*task) return fw::Task<ChosenPaths>::ready(std::nullopt);
    return std::move(**task);
  };
}

// Takes the task by value so that the coroutine's frame owns it across the wait. Paths after the
// first are dropped.
fw::Task<ChosenPath> first_chosen(fw::Task<ChosenPaths> chosen) {
  auto paths = co_await std::move(chosen);
  if (!paths || paths->empty()) co_return std::nullopt;
  co_return std::move(paths->front());
}

// Gives a save the shape of an open answer: a path becomes a list of one, and no path stays
// nothing rather than an empty list.
fw::Task<ChosenPaths> as_chosen_list(fw::Task<ChosenPath> chosen) {
  auto path = co_await std::move(chosen);
  if (!path) co_return std::nullopt;
  co_return std::vector<std::filesystem::path>{std::move(*path)};
}

fw::Task<void> hand_over_pick(fw::Task<ChosenPaths> chosen, fw::OneshotSender<FilePickAnswer> to) {
  auto paths = co_await std::move(chosen);
  to.send(std::move(paths));
}

// How the desktop names the window as the chooser's parent; empty when it cannot.
std::string chooser_parent(fw::Window& window, fw::App& app) {
  const auto handle = fw::window_handle_of(app, window);
  if (!handle) return {};
  auto parent = fw::update_window(
      app, *handle,
      [](fw::Window&, fw::PlatformWindow& native, fw::App&) { return native.portal_parent(); });
  return parent.value_or(std::string());
}

// With no chooser installed, an Unavailable error is sent before anyone waits for it. The openers
// need no branch of their own: `platform_open_task` meets it like a chooser's own error and calls
// the fallback.
fw::OneshotReceiver<ChooserAnswer> ask_chooser(const FileChooserRequest& request, fw::App& app) {
  if (auto chooser = file_chooser(app)) return chooser->ask(request);
  auto [sender, receiver] = fw::oneshot<ChooserAnswer>();
  sender.send(std::unexpected(ChooserError{ChooserErrorKind::Unavailable, "none is installed"}));
  return std::move(receiver);
}

std::filesystem::path first_default_place() {
  const auto places = default_places();
  return places.empty() ? std::filesystem::path("/") : places.front().path;
}

}  // namespace

void install_file_chooser(fw::App& app, std::shared_ptr<fw::platform::FileChooser> chooser) {
  app.set_global(InstalledFileChooser{std::move(chooser)});
}

std::shared_ptr<fw::platform::FileChooser> file_chooser(fw::App& app) {
  if (!app.has_global<InstalledFileChooser>())
    app.set_global(InstalledFileChooser{fw::platform::desktop_file_chooser()});
  return app.global<InstalledFileChooser>().chooser;
}

DialogRoute choose_dialog_route(const FileBrowserOptions& options, fw::App& app) {
  if (options.fs) {
    // Compares pointers, and looking up the global does not create it: while the app has none,
    // whichever file system the request brings counts as foreign. This comes before `backend`, so
    // even System gives way.
    const auto* global = app.try_global<GlobalFileSystem>();
    if (global == nullptr || global->fs != options.fs) return DialogRoute::InApp;
  }
  switch (options.backend) {
    case DialogBackend::System:
      return DialogRoute::Platform;
    case DialogBackend::InApp:
      return DialogRoute::InApp;
    case DialogBackend::Auto:
      break;
  }
  const auto* preference = app.try_global<InAppDialogPreference>();
  return preference != nullptr && preference->value ? DialogRoute::InApp : DialogRoute::Platform;
}

std::vector<fw::platform::ChooserFilter> platform_filters(std::span<const std::string> filters) {
  std::vector<std::string> patterns;
  for (const std::string& item : filter_items(filters)) {
    // A match-all item also discards the globs gathered so far, as they would restrict nothing.
    if (item == "*" || item == "*/*") return {};
    if (item.find('/') == std::string::npos) {
      // Dots alone leave the empty extension, as the in-app filter reads them.
      const std::size_t dots = std::min(item.find_first_not_of('.'), item.size());
      // For "." alone the search gives npos, and `substr(npos)` would throw; capped at the size it
      // yields "". For "..cbz" `dots` is 2 and "cbz" is left.
      patterns.push_back(fw::platform::extension_glob(std::string_view(item).substr(dots)));
      continue;
    }
    // A MIME item has no extension of its own, so made-up names such as "f.png" are tried against
    // it, alone in its list to keep other items from matching.
    const std::string mime[] = {item};
    for (const std::string_view extension : kMimeProbeExtensions) {
      if (matches_filters(mime, std::filesystem::path("f." + std::string(extension))))
        patterns.push_back(fw::platform::extension_glob(extension));
    }
  }
  if (patterns.empty()) return {};
  return {{"Supported files", std::move(patterns)}, {"All files", {"*"}}};
}

// The answer is nested: the outer layer says whether one arrived, the next whether it is an error,
// the last whether the user chose anything. Only Unavailable leads to the fallback; another error
// ends the request without a second dialog.
fw::Task<ChosenPaths> platform_open_task(fw::OneshotReceiver<ChooserAnswer> answer,
                                         InAppFallback fallback) {
  auto got = co_await std::move(answer);
  if (!got) co_return std::nullopt;  // the chooser went away without an answer
  ChooserAnswer& chosen = *got;
  if (!chosen) {
    const ChooserError& error = chosen.error();
    if (error.kind == ChooserErrorKind::Unavailable) {
      fw::log::info(kDialogLog, "{}; the library's dialog asks instead", display(error));
      if (!fallback) co_return std::nullopt;
      auto in_app = fallback();
      co_return co_await std::move(in_app);
    }
    fw::log::warn(kDialogLog, "{}", display(error));
    co_return std::nullopt;
  }
  if (!*chosen || (*chosen)->empty()) co_return std::nullopt;
  co_return std::move(**chosen);
}

fw::Task<ChosenPath> platform_save_task(fw::OneshotReceiver<ChooserAnswer> answer,
                                        InAppFallback fallback) {
  return first_chosen(platform_open_task(std::move(answer), std::move(fallback)));
}

fw::Task<ChosenPaths> open_file_browser(FileBrowserOptions options, fw::Window& window,
                                        fw::App& app) {
  if (choose_dialog_route(options, app) == DialogRoute::InApp)
    return library_dialog(std::move(options), window, app);
  FileChooserRequest request;
  if (options.files && options.directories) {
    request.pick = fw::platform::ChooserPick::FilesAndFolders;
  } else if (is_folder_mode(options)) {
    request.pick = fw::platform::ChooserPick::Folders;
  }
  request.multiple = options.multiple;
  request.title = dialog_title(options);
  request.accept_label = options.confirm_label.value_or(std::string());
  request.filters = platform_filters(options.filters);
  // Index 0 is "Supported files", which `platform_filters` puts first; without filters there is no
  // entry to point at.
  if (!request.filters.empty()) request.current_filter = 0;
  if (options.start_dir) request.start_folder = *options.start_dir;
  request.parent_window = chooser_parent(window, app);
  // Whatever the request needs from `options` must be read by now, because the return below moves
  // them into the fallback.
  auto answer = ask_chooser(request, app);
  return app.foreground().spawn(
      platform_open_task(std::move(answer), library_dialog_later(std::move(options),
                                                                 fw::window_handle_of(app, window),
                                                                 app.to_async())));
}

fw::Task<ChosenPath> open_save_file_browser(FileBrowserOptions options, fw::Window& window,
                                            fw::App& app) {
  // Has to come first: `*options.file_name` is read below without a check, and the modal and the
  // fallback get the name too, even an empty one.
  if (!options.file_name) options.file_name = std::string();
  if (choose_dialog_route(options, app) == DialogRoute::InApp)
    return app.foreground().spawn(
        save_answer_task(show_file_browser_modal(std::move(options), window, app)));
  FileChooserRequest request{.save = true};
  request.title = dialog_title(options);
  request.accept_label = options.confirm_label.value_or(std::string());
  request.start_folder = options.start_dir ? *options.start_dir : first_default_place();
  request.suggested_name = *options.file_name;
  request.parent_window = chooser_parent(window, app);
  auto answer = ask_chooser(request, app);
  return app.foreground().spawn(
      platform_save_task(std::move(answer), library_dialog_later(std::move(options),
                                                                 fw::window_handle_of(app, window),
                                                                 app.to_async())));
}

void install_file_dialogs(fw::App& app) {
  // The picker holds the app by reference, so it must not be called once the app is gone. Its
  // caller gets only the receiver, so the waiting task is detached; a cancel is sent too, as an
  // answer of nothing.
  set_file_picker(app, [&app](const FileBrowserOptions& options, fw::Window& window) {
    auto [sender, receiver] = fw::oneshot<FilePickAnswer>();
    auto chosen = is_save_mode(options)
                      ? as_chosen_list(open_save_file_browser(options, window, app))
                      : open_file_browser(options, window, app);
    app.foreground().spawn(hand_over_pick(std::move(chosen), std::move(sender))).detach();
    return std::move(receiver);
  });
}

}  // namespace vorl::components
