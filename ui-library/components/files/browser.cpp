/*
 * Drives a file dialog that opens files, picks folders or names a file to save. The current folder
 * changes through navigate_to, go_back or go_forward, which each rebuild the explorer for the new
 * folder and bring the path field into step. Typed, entered and dropped paths first go through an
 * asynchronous look-up, and the intent passed along with it decides what a found file or folder
 * leads to. Confirming gathers the chosen paths; in save mode more look-ups, and a question before
 * replacing a file, come before the answer. However many routes lead to an answer, the dialog
 * emits one event, guarded by the answered flag. Tasks and callbacks hold weak handles, so they do
 * nothing once the dialog is gone.
 */
#include "ui-library/components/files/browser.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "base/text/white_space.h"
#include "framework/window/window_host.h"
#include "ui-library/components/calendar/calendar.h"
#include "ui-library/components/confirm/confirm.h"
#include "ui-library/components/files/explorer/file_icons.h"
#include "ui-library/components/files/fs/paths.h"
#include "ui-library/components/files/preview.h"
#include "ui-library/components/providers.h"

namespace vorl::components {

namespace {

using std::filesystem::path;
using BrowserPaths = std::vector<path>;

std::string browser_trimmed(std::string_view text) {
  return std::string(velpra::text::trim_white_space(text));
}

bool browser_folder_mode(const FileBrowserOptions& options) { return is_folder_mode(options); }

// The path as the module compares it: without empty components, "." and ".." kept.
path browser_normal(const path& p) { return path(path_key(p)); }

// Paths mean a choice and nullopt means the dialog was cancelled.
void browser_answer(FileBrowser& b, BrowserCx& cx, std::optional<BrowserPaths> paths) {
  // Several routes can still be running when the first answer goes out, such as a detached save
  // check and a cancel. The first one wins and the later ones are dropped here.
  if (b.answered) return;
  b.answered = true;
  cx.emit(FileBrowserEvent{std::move(paths)});
}

const std::shared_ptr<FileSystem>& browser_fs(const FileBrowser& b, fw::App& app) {
  return b.operations->read(app).fs;
}

std::string browser_file_name_text(const FileBrowser& b, fw::App& app) {
  if (!b.file_name_input) return {};
  return *b.file_name_input->read(app).text;
}

// Where the file-name stem ends: the last "." when it is not the first character, else the end.
std::size_t browser_stem_end(std::string_view name) {
  // The result is a byte offset: "notes.tar.gz" gives 9, so just ".gz" is left out, while
  // ".bashrc" gives its full length of 7.
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

bool browser_plain_enter(const fw::KeyDownEvent& e) {
  const fw::Modifiers& m = e.keystroke.modifiers;
  return e.keystroke.key == "enter" && !m.control && !m.alt && !m.shift && !m.platform &&
         !m.function;
}

// Whether the window the dialog showed in has closed: what comes back for it then is left alone.
bool browser_window_gone(const FileBrowser& b, fw::App& app) {
  // A dialog made without a window has nothing that could have closed, so it counts as still open.
  if (!b.window) return false;
  const auto open = fw::windows(app);
  return std::ranges::find(open, *b.window) == open.end();
}

// Used when the name typed for saving turns out to be a folder: the dialog goes into it instead of
// saving. The name is cleared because it has served as a path and would otherwise be offered as a
// file name inside the new folder.
void open_typed_folder(FileBrowser& b, BrowserCx& cx, const path& folder) {
  if (browser_window_gone(b, cx.app())) return;
  set_file_name_text(b, cx, {});
  navigate_to(b, cx, folder);
}

// Awaits the look-ups in the order raw, target, parent, then asks before replacing a file.
fw::Task<void> save_check(fw::WeakEntity<FileBrowser> weak, fw::AsyncApp app, path target,
                          std::optional<path> raw, std::optional<FsTask<DirEntry>> raw_lookup,
                          FsTask<DirEntry> target_lookup,
                          std::optional<FsTask<DirEntry>> parent_lookup,
                          std::optional<std::uint64_t> window) {
  // raw is set when adding the default extension changed the typed name. With the filter ".txt",
  // typing "reports" gives the target "reports.txt", but if a folder "reports" exists the user
  // most likely meant that, so it is tested before the target.
  if (raw && raw_lookup) {
    auto raw_entry = co_await std::move(*raw_lookup);
    if (raw_entry && raw_entry->kind == EntryKind::Dir) {
      static_cast<void>(weak.update(
          app, [&](FileBrowser& b, BrowserCx& cx) { open_typed_folder(b, cx, *raw); }));
      co_return;
    }
  }
  auto target_entry = co_await std::move(target_lookup);
  if (target_entry && target_entry->kind == EntryKind::Dir) {
    static_cast<void>(weak.update(
        app, [&](FileBrowser& b, BrowserCx& cx) { open_typed_folder(b, cx, target); }));
    co_return;
  }
  bool parent_present = false;
  if (parent_lookup) {
    auto parent_entry = co_await std::move(*parent_lookup);
    parent_present = parent_entry && parent_entry->kind == EntryKind::Dir;
  }
  // Without an entry for the target there is nothing to replace, so no question is asked. The
  // folder it would go in must exist, though; if not, the dialog stays open with a message in
  // place of an answer.
  if (!target_entry) {
    static_cast<void>(weak.update(app, [&](FileBrowser& b, BrowserCx& cx) {
      if (!parent_present) {
        b.error = "That folder does not exist.";
        cx.notify();
        return;
      }
      browser_answer(b, cx, BrowserPaths{target});
    }));
    co_return;
  }
  // The update hands back the confirmation's task, which is awaited outside the update, so the
  // browser is not held while the question is open.
  auto asked = weak.update(app, [&](FileBrowser&, BrowserCx& cx) {
    ConfirmOptions options;
    options.title = fmt::format("Replace \u201c{}\u201d?", display_text(file_name_bytes(target)));
    options.description =
        "A file with this name already exists here. Replacing it overwrites its contents.";
    options.confirm_label = "Replace";
    options.cancel_label = "Cancel";
    options.icon = "i-lucide-triangle-alert";
    options.colour = theme::ColorRole::Error;
    return await_confirmation(confirm(cx.app(), std::move(options), window), cx.app());
  });
  // Empty when the browser went away before the question could be put.
  if (!asked) co_return;
  const bool replace = co_await std::move(*asked);
  // Declining leaves the dialog open with the typed name in place, so another name can be tried.
  if (!replace) co_return;
  static_cast<void>(weak.update(
      app, [&](FileBrowser& b, BrowserCx& cx) { browser_answer(b, cx, BrowserPaths{target}); }));
}

fw::Task<void> follow_path_target(fw::WeakEntity<FileBrowser> weak, fw::AsyncApp app, path target,
                                  FsTask<DirEntry> lookup, FollowIntent intent) {
  auto entry = co_await std::move(lookup);
  // A path that cannot be looked up is ordinary while someone is still typing, so it ends quietly,
  // without a message.
  if (!entry) co_return;
  const bool is_folder = entry->kind == EntryKind::Dir;
  static_cast<void>(weak.update(app, [&](FileBrowser& b, BrowserCx& cx) {
    if (browser_window_gone(b, cx.app())) return;
    apply_path_target(b, cx, target, intent, is_folder);
  }));
}

// The look-up's answer, or none when it did not come within `limit`.
fw::Task<std::optional<FsResult<DirEntry>>> lookup_within(FsTask<DirEntry> lookup,
                                                          fw::Duration limit,
                                                          fw::ForegroundExecutor foreground) {
  using Answer = std::optional<FsResult<DirEntry>>;
  // The look-up and a timer race for this single sender. Whichever finishes first sends its
  // result, and the receiver below wakes once.
  auto [sender, receiver] = fw::oneshot<Answer>();
  auto holder = std::make_shared<std::optional<fw::OneshotSender<Answer>>>(std::move(sender));
  // Moving the sender out and emptying the shared holder marks the race as decided. The loser
  // finds the holder empty and returns, so a second send cannot happen.
  auto settle = [](const std::shared_ptr<std::optional<fw::OneshotSender<Answer>>>& h, Answer a) {
    if (!*h) return;
    auto s = std::move(**h);
    h->reset();
    s.send(std::move(a));
  };
  // The coroutine lambda takes what it needs as parameters, not captures: parameters are kept in
  // the coroutine's own frame, while the lambda object is gone at the end of this statement. The
  // returned task is held in a local so that it lives until the race is over.
  auto answered = foreground.spawn(
      [](FsTask<DirEntry> l, std::shared_ptr<std::optional<fw::OneshotSender<Answer>>> h,
         decltype(settle) done) -> fw::Task<void> {
        auto got = co_await std::move(l);
        done(h, Answer(std::move(got)));
      }(std::move(lookup), holder, settle));
  auto timer = foreground.timer(limit);
  auto expired = foreground.spawn(
      [](fw::Timer t, std::shared_ptr<std::optional<fw::OneshotSender<Answer>>> h,
         decltype(settle) done) -> fw::Task<void> {
        co_await t;
        done(h, std::nullopt);
      }(std::move(timer), holder, settle));
  auto got = co_await std::move(receiver);
  // The outer layer tells whether anything was sent at all; the Answer inside is itself empty when
  // the timer won. Both cases reach the caller as nullopt, whereas a look-up that failed in time
  // comes back as a filled optional holding the failure.
  if (!got) co_return std::nullopt;
  co_return std::move(*got);
}

}  // namespace

// ---- Construction ----

fw::Entity<FileBrowser> new_file_browser(FileBrowserOptions options, fw::Window& window,
                                         fw::App& app) {
  std::vector<Place> candidates;
  // The default places are gathered just when the caller gave none. An empty list from the caller
  // counts as given and stays empty.
  if (!options.places) candidates = default_places();
  return new_file_browser_with_places(std::move(options), std::move(candidates),
                                      fw::window_handle_of(app, window), app);
}

// Takes the default places as an argument so that they can be supplied from outside. They matter
// when options.places is unset: the first one may become the start folder, and all are probed in
// the background before they are shown.
fw::Entity<FileBrowser> new_file_browser_with_places(FileBrowserOptions options,
                                                     std::vector<Place> default_candidates,
                                                     std::optional<fw::WindowHandle> window,
                                                     fw::App& app) {
  auto fs = options.fs ? options.fs : global_file_system(app);
  auto operations = app.new_entity<FileOperations>(FileOperations(fs));
  const std::vector<Place> candidates = options.places ? *options.places : default_candidates;
  // The start folder is start_dir, else the first candidate place, else the root. The candidate is
  // used before its probe has run, so the dialog can open at once; a place dropped later does not
  // move the current folder.
  path first = options.start_dir         ? *options.start_dir
               : !candidates.empty()     ? candidates.front().path
                                         : path("/");

  auto path_input = new_path_input(fs, app);
  path_input.update(app, [&](PathInput& p, PathInputCx&) {
    p.label = "Location";
    p.placeholder = "Type a path";
    p.kind = browser_folder_mode(options) ? PathKind::Folder : PathKind::Any;
    p.show_hidden = options.show_hidden;
  });
  update_input_text(path_input, app, folder_display_text(first));

  std::optional<fw::Entity<InputState>> file_name_input;
  if (is_save_mode(options)) {
    file_name_input = new_input_state_with_str(app, "File name");
    // Relies on is_save_mode being true only for options with a file_name, as the value is read
    // without a test.
    const std::string name = *options.file_name;
    file_name_input->update(app, [&](InputState& s, fw::Context<InputState>& scx) {
      set_input_text(s, scx, shared_text(name));
      // Selects the stem, so typing replaces the name and keeps the extension: for "report.txt"
      // the range is 0 to 6.
      s.selected_range = ByteRange{0, browser_stem_end(name)};
      s.selection_reversed = false;
    });
  }
  auto search_input = new_input_state_with_str(app, "Search");

  return app.new_entity<FileBrowser>([&](BrowserCx& cx) {
    FileBrowser b;
    b.options = options;
    b.operations = operations;
    b.current_dir = first;
    b.path_input = path_input;
    b.search_input = search_input;
    b.file_name_input = file_name_input;
    b.window = window;
    if (options.places) b.places = *options.places;
    b.subscriptions.push_back(cx.template subscribe<PathInputEvent>(
        path_input, [](FileBrowser& self, const auto&, const PathInputEvent& ev, BrowserCx& scx) {
          on_path_input_event(self, scx, ev);
        }));
    b.subscriptions.push_back(cx.observe(
        search_input, [](FileBrowser& self, const fw::Entity<InputState>&, BrowserCx& scx) {
          on_search_changed(self, scx);
        }));
    if (file_name_input) {
      // Any touch of the name field, a caret move as well as an edit, clears the message.
      b.subscriptions.push_back(cx.observe(
          *file_name_input, [](FileBrowser& self, const fw::Entity<InputState>&, BrowserCx& scx) {
            clear_file_browser_error(self, scx);
          }));
    }
    // The browser owns the explorer and its subscription, so a strong handle in the callback would
    // make a cycle and keep the browser alive for good.
    auto weak = cx.weak_entity();
    auto made = new_file_explorer(options, operations, first, "", cx.app(),
                                  [weak](const FileExplorerEvent& ev, fw::App& a) {
                                    static_cast<void>(weak.update(
                                        a, [&](FileBrowser& self, BrowserCx& scx) {
                                          on_explorer_event(self, scx, ev);
                                        }));
                                  });
    b.explorer = std::move(made.explorer);
    b.explorer_subscription = std::move(made.events);
    // Places from the caller are shown as given. Default ones are probed first, and b.places stays
    // empty until the probe has finished.
    if (!options.places) {
      b.places_task = cx.spawn([candidates, fs](fw::WeakEntity<FileBrowser> w,
                                                fw::AsyncApp a) -> fw::Task<void> {
        auto probe = check_places(candidates, fs, a);
        auto kept = co_await std::move(probe);
        static_cast<void>(w.update(a, [&](FileBrowser& self, BrowserCx& scx) {
          self.places = std::move(kept);
          scx.notify();
        }));
      });
    }
    return b;
  });
}

// Keeps the candidates that are existing folders, in their given order. They are probed one after
// another, each with its own time limit, so three places that do not respond delay the list by
// three limits.
fw::Task<std::vector<Place>> check_places(std::vector<Place> candidates,
                                          std::shared_ptr<FileSystem> fs, fw::AsyncApp app) {
  std::vector<Place> kept;
  for (Place& place : candidates) {
    auto lookup = fs->metadata(place.path);
    auto within = lookup_within(std::move(lookup), kPlaceProbeTimeout, app.foreground());
    auto answer = co_await std::move(within);
    // The three tests rule out, in turn, a look-up that timed out, one that failed, and an entry
    // that is not a folder. The order matters, because each test reads through the one before it.
    if (answer && *answer && (*answer)->kind == EntryKind::Dir) kept.push_back(std::move(place));
  }
  co_return kept;
}

// ---- Navigation ----

void navigate_to(FileBrowser& b, BrowserCx& cx, const path& target) {
  // Going to the folder already shown must not add a history step or wipe the forward stack.
  if (same_path(target, b.current_dir)) return;
  b.back_stack.push_back(b.current_dir);
  // A new destination ends the old forward trail. After /a, /b, /c and one step back, the back
  // stack holds /a and the forward stack /c; going to /d makes the back stack /a, /b and drops /c.
  b.forward_stack.clear();
  b.current_dir = target;
  reload_explorer(b, cx);
}

void go_back(FileBrowser& b, BrowserCx& cx) {
  if (b.back_stack.empty()) return;
  // The stacks are changed directly, not through navigate_to, which would clear the forward entry
  // pushed here.
  b.forward_stack.push_back(b.current_dir);
  b.current_dir = std::move(b.back_stack.back());
  b.back_stack.pop_back();
  reload_explorer(b, cx);
}

void go_forward(FileBrowser& b, BrowserCx& cx) {
  if (b.forward_stack.empty()) return;
  b.back_stack.push_back(b.current_dir);
  b.current_dir = std::move(b.forward_stack.back());
  b.forward_stack.pop_back();
  reload_explorer(b, cx);
}

std::optional<path> folder_above(const path& folder) {
  const std::string name = file_name_bytes(folder);
  // Stripping the last component of a path ending in "." or ".." would not lead upwards, so
  // another ".." is added: the folder above ".." is "../..".
  if (name == "." || name == "..") return path(path_key(folder)) / "..";
  return parent_folder(folder);
}

void go_to_parent(FileBrowser& b, BrowserCx& cx) {
  if (auto parent = folder_above(b.current_dir)) navigate_to(b, cx, *parent);
}

// Replaces the explorer with a new one for current_dir, so callers must set the folder first. The
// search text is passed on and keeps filtering in the new folder, and the old event subscription
// gives way to the new one.
void reload_explorer(FileBrowser& b, BrowserCx& cx) {
  auto weak = cx.weak_entity();
  auto made = new_file_explorer(b.options, *b.operations, b.current_dir, b.search_text, cx.app(),
                                [weak](const FileExplorerEvent& ev, fw::App& a) {
                                  static_cast<void>(
                                      weak.update(a, [&](FileBrowser& self, BrowserCx& scx) {
                                        on_explorer_event(self, scx, ev);
                                      }));
                                });
  b.explorer = std::move(made.explorer);
  b.explorer_subscription = std::move(made.events);
  sync_path_input_text(b, cx, folder_display_text(b.current_dir));
  // Typing a path opens each folder on the way: the focus stays in the field meanwhile.
  if (b.focus_on_open && !*b.path_field_focused) ++b.focus_generation;
  cx.notify();
}

// The closing slash carries meaning: on_path_input_event reads text that ends in one as a folder.
// "/srv/data" becomes "/srv/data/", while the root stays "/" and is not doubled.
std::string folder_display_text(const path& folder) {
  std::string text = path_display_text(folder);
  if (text.empty()) return "/";
  if (!text.ends_with('/')) text += '/';
  return text;
}

// ---- Choosing ----

std::string with_default_extension(const FileBrowserOptions& options, std::string_view name) {
  // The first filter shaped like ".txt" supplies the extension; a lone "." or a filter without a
  // leading dot is passed over.
  const auto filter = std::ranges::find_if(options.filters, [](const std::string& f) {
    return f.size() > 1 && f.starts_with('.');
  });
  if (filter == options.filters.end()) return std::string(name);
  // Just the last component is searched for a dot, so with ".txt" the name "v1.0/notes" becomes
  // "v1.0/notes.txt". "notes.md" already has an extension and stays, and ".env", whose only dot
  // comes first, becomes ".env.txt".
  const std::size_t slash = name.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const std::size_t dot = last.rfind('.');
  if (dot != std::string_view::npos && dot > 0) return std::string(name);
  return std::string(name) + *filter;
}

path absolute_against(const path& dir, std::string_view text) {
  return resolve_typed_path(dir, text);
}

// Works out what confirming would return now. An empty result means there is nothing to confirm.
std::vector<path> chosen_paths(const FileBrowser& b, fw::App& app) {
  if (is_save_mode(b.options)) {
    const std::string typed = browser_trimmed(browser_file_name_text(b, app));
    if (typed.empty()) return {};
    return {absolute_against(b.current_dir, with_default_extension(b.options, typed))};
  }
  BrowserPaths kept;
  const FileExplorer& e = b.explorer->read(app);
  for (const path& selected : e.selection) {
    const auto entry = explorer_entry_for_path(e, selected);
    if (!entry) continue;
    // Anything that is not a folder, links included, falls under the files option.
    const bool allowed = entry->kind == EntryKind::Dir ? b.options.directories : b.options.files;
    if (allowed) kept.push_back(selected);
  }
  // Where folders may be picked, having no usable selection stands for the folder being shown.
  if (kept.empty() && b.options.directories) return {b.current_dir};
  if (!b.options.multiple && kept.size() > 1) kept.resize(1);
  return kept;
}

void submit_file_browser_path(FileBrowser& b, BrowserCx& cx) {
  auto chosen = chosen_paths(b, cx.app());
  if (chosen.empty()) return;
  if (!is_save_mode(b.options)) {
    browser_answer(b, cx, std::move(chosen));
    return;
  }
  const path target = chosen.front();
  const path raw_path =
      absolute_against(b.current_dir, browser_trimmed(browser_file_name_text(b, cx.app())));
  // Left unset when no extension was added, since both look-ups would then ask about the same
  // path.
  std::optional<path> raw;
  if (raw_path != target) raw = raw_path;
  const auto& fs = browser_fs(b, cx.app());
  std::optional<FsTask<DirEntry>> raw_lookup;
  if (raw) raw_lookup = fs->metadata(*raw);
  auto target_lookup = fs->metadata(target);
  std::optional<FsTask<DirEntry>> parent_lookup;
  if (auto parent = parent_folder(target)) parent_lookup = fs->metadata(*parent);
  std::optional<std::uint64_t> window;
  if (b.window) window = b.window->id;
  // The task is detached, so a second confirm does not cancel the first check; browser_answer
  // settles which one counts. The lambda is mutable because the pending look-ups are moved out of
  // its captures and into the coroutine.
  cx.spawn([target, raw, raw_lookup = std::move(raw_lookup),
            target_lookup = std::move(target_lookup), parent_lookup = std::move(parent_lookup),
            window](fw::WeakEntity<FileBrowser> weak, fw::AsyncApp app) mutable {
      return save_check(std::move(weak), std::move(app), target, raw, std::move(raw_lookup),
                        std::move(target_lookup), std::move(parent_lookup), window);
    }).detach();
}

void cancel_file_browser(FileBrowser& b, BrowserCx& cx) { browser_answer(b, cx, std::nullopt); }

void resolve_path_target(FileBrowser& b, BrowserCx& cx, const path& target, FollowIntent intent) {
  auto lookup = browser_fs(b, cx.app())->metadata(target);
  // Look-ups run side by side on the file system's threads and may answer in any order: only
  // the newest counts.
  b.following = cx.spawn([target, lookup = std::move(lookup), intent](
                             fw::WeakEntity<FileBrowser> weak, fw::AsyncApp app) mutable {
    return follow_path_target(std::move(weak), std::move(app), target, std::move(lookup), intent);
  });
}

void apply_path_target(FileBrowser& b, BrowserCx& cx, const path& target, FollowIntent intent,
                       bool is_folder) {
  if (is_folder) {
    // Without a closing slash the text may be the start of a longer name: "/srv/da" can be a
    // folder on the way to "/srv/data". It opens when the slash is typed or Enter is pressed.
    if (intent == FollowIntent::TypedFile) return;
    if (same_path(target, b.current_dir)) {
      // Enter on another folder opens it; pressing Enter again, now that it is the current one,
      // confirms.
      if (intent == FollowIntent::Entered && b.options.directories) submit_file_browser_path(b, cx);
      return;
    }
    navigate_to(b, cx, target);
    return;
  }
  if (!b.options.files || intent == FollowIntent::TypedFolder) return;
  // This has to come before the reveal, since navigating puts a new explorer in b.explorer and the
  // file must be marked in that one.
  if (auto parent = parent_folder(target)) navigate_to(b, cx, *parent);
  b.explorer->update(cx.app(), [&](FileExplorer& e, ExplorerCx& ecx) { reveal_path(e, ecx, target); });
  // Typed and dropped files are just revealed; pressing Enter is what also answers with the file.
  if (intent == FollowIntent::Entered) browser_answer(b, cx, BrowserPaths{target});
}

// ---- Reactions ----

void on_path_input_event(FileBrowser& b, BrowserCx& cx, const PathInputEvent& event) {
  const std::string text = display_text(event.path.native());
  const path absolute = absolute_against(b.current_dir, text);
  if (text.ends_with('/')) {
    if (same_path(absolute, b.current_dir)) {
      b.following = {};  // typed back to the folder shown: a look-up still out goes nowhere
      return;
    }
    resolve_path_target(b, cx, absolute, FollowIntent::TypedFolder);
  } else if (b.options.files && !text.empty()) {
    resolve_path_target(b, cx, absolute, FollowIntent::TypedFile);
  }
}

void on_explorer_event(FileBrowser& b, BrowserCx& cx, const FileExplorerEvent& event) {
  fw::App& app = cx.app();
  if (const auto* changed = std::get_if<ExplorerSelectionChanged>(&event)) {
    // Selecting a single file offers its name for saving. Selecting a folder or several entries
    // leaves the typed name alone.
    if (is_save_mode(b.options) && changed->paths.size() == 1) {
      const path& only = changed->paths.front();
      const auto entry = explorer_entry_for_path(b.explorer->read(app), only);
      if (entry && entry->kind != EntryKind::Dir && !file_name_bytes(only).empty())
        set_file_name_text(b, cx, display_text(file_name_bytes(only)));
    }
    cx.notify();
    return;
  }
  const auto& activated = std::get<ExplorerActivated>(event);
  const std::string name = file_name_bytes(activated.path);
  if (!is_save_mode(b.options)) {
    if (!b.options.files) return;
    auto chosen = chosen_paths(b, app);
    // Activating an entry that belongs to the selection returns the whole selection; activating
    // one outside it returns that entry alone. With a and b chosen, activating b gives both and
    // activating c gives just c.
    const bool among = std::ranges::any_of(
        chosen, [&](const path& p) { return same_path(p, activated.path); });
    browser_answer(b, cx, among ? std::move(chosen) : BrowserPaths{activated.path});
    return;
  }
  if (name.empty()) return;
  // The name must be in the field first, because submitting reads it back from there. Going
  // through submit also means the question about replacing the file is asked.
  set_file_name_text(b, cx, display_text(name));
  submit_file_browser_path(b, cx);
}

void on_search_changed(FileBrowser& b, BrowserCx& cx) {
  const std::string text = *b.search_input->read(cx.app()).text;
  // The observer also runs for changes that leave the text as it was, such as a caret move; those
  // must not filter the list again.
  if (text == b.search_text) return;
  b.search_text = text;
  const bool folders_only = browser_folder_mode(b.options);
  b.explorer->update(cx.app(), [&](FileExplorer& e, ExplorerCx& ecx) {
    set_entry_filter(e, ecx, normalize_search_text(text), folders_only);
  });
  cx.notify();
}

void set_file_name_text(FileBrowser& b, BrowserCx& cx, std::string text) {
  // Outside save mode there is no name field, so callers need not check the mode themselves.
  if (!b.file_name_input) return;
  update_input_text(*b.file_name_input, cx.app(), std::move(text));
}

void clear_file_browser_error(FileBrowser& b, BrowserCx& cx) {
  b.error.reset();
  cx.notify();
}

bool on_file_name_key_down(FileBrowser& b, BrowserCx& cx, const fw::KeyDownEvent& event) {
  if (!browser_plain_enter(event)) return false;
  submit_file_browser_path(b, cx);
  return true;
}

bool on_path_key_down(FileBrowser& b, BrowserCx& cx, const fw::KeyDownEvent& event) {
  if (!browser_plain_enter(event)) return false;
  const std::string text = b.path_input->read(cx.app()).text;
  // Starting this look-up replaces the one begun by typing, so the Entered intent takes over from
  // TypedFile or TypedFolder.
  resolve_path_target(b, cx, absolute_against(b.current_dir, text), FollowIntent::Entered);
  return true;
}

void on_external_drop(FileBrowser& b, BrowserCx& cx, const std::vector<path>& paths) {
  if (paths.empty()) return;
  // The first dropped path decides; the others are ignored.
  resolve_path_target(b, cx, paths.front(), FollowIntent::Dropped);
}

void sync_path_input_text(FileBrowser& b, BrowserCx& cx, const std::string& text) {
  // Writing into the field while it has the focus would overwrite what the user is typing.
  if (*b.path_field_focused) return;
  const PathInput& field = b.path_input->read(cx.app());
  if (*field.input->read(cx.app()).text == text) return;
  update_input_text(*b.path_input, cx.app(), text);
}

bool on_root_key_down(FileBrowser& b, BrowserCx& cx, const fw::KeyDownEvent& event) {
  // The key counts as handled even when there is no history or parent to go to.
  if (!event.keystroke.modifiers.alt) return false;
  const std::string& key = event.keystroke.key;
  if (key == "left") {
    go_back(b, cx);
  } else if (key == "right") {
    go_forward(b, cx);
  } else if (key == "up") {
    go_to_parent(b, cx);
  } else {
    return false;
  }
  return true;
}

std::optional<std::size_t> parse_place_key(std::string_view key) {
  // One leading "+" is allowed, so "+3" and "3" both give 3, while "+" alone gives nothing.
  if (key.starts_with('+')) key.remove_prefix(1);
  if (key.empty()) return std::nullopt;
  std::size_t value = 0;
  for (const char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::size_t digit = static_cast<std::size_t>(c - '0');
    // Tests for overflow before multiplying. If the largest value were 255, then after 25 the
    // digit 5 passes, as (255 - 5) / 10 is 25, but the digit 6 is refused, as (255 - 6) / 10 is
    // 24.
    if (value > (static_cast<std::size_t>(-1) - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

void on_place_chosen(FileBrowser& b, BrowserCx& cx, const std::vector<path>& shown,
                     std::string_view key) {
  const auto index = parse_place_key(key);
  // The index counts in the list handed in, not in b.places, which the background probe may have
  // replaced in the meantime.
  if (!index || *index >= shown.size()) return;
  navigate_to(b, cx, shown[*index]);
}

void on_crumb_chosen(FileBrowser& b, BrowserCx& cx, const std::vector<std::optional<path>>& shown,
                     std::size_t index) {
  // The "…" crumb has no path, so choosing it does nothing.
  if (index >= shown.size() || !shown[index]) return;
  navigate_to(b, cx, *shown[index]);
}

// ---- What the view shows ----

std::optional<std::size_t> active_place_index(const std::vector<Place>& places, const path& dir) {
  std::optional<std::size_t> best;
  std::size_t best_depth = 0;
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (!is_within(dir, places[i].path)) continue;
    const path normal = browser_normal(places[i].path);
    const auto depth = static_cast<std::size_t>(std::distance(normal.begin(), normal.end()));
    // The deepest place that holds the folder wins: for /srv/data, the place /srv with depth 2
    // beats / with depth 1. On equal depth the later place is taken.
    if (!best || depth >= best_depth) {
      best = i;
      best_depth = depth;
    }
  }
  return best;
}

std::vector<Crumb> browser_crumbs(const std::vector<Place>& places, const path& dir) {
  std::vector<Crumb> all;
  const path normal_dir = browser_normal(dir);
  path running;
  path rest = normal_dir;
  // A matching place stands in for all the components up to and including its own path, so the
  // trail starts at its label instead of the root.
  if (const auto active = active_place_index(places, dir)) {
    const Place& place = places[*active];
    all.push_back(Crumb{place.label, place.icon, place.path});
    running = browser_normal(place.path);
    // The folder's components after the place's, as written.
    const std::string& dir_text = normal_dir.native();
    const std::string& place_text = running.native();
    // Skips the place's text and the slash after it. For /srv and /srv/data/logs the cut is at 5,
    // leaving "data/logs". The root is itself the slash, so its cut is at 1. When folder and place
    // are the same, nothing is left.
    const std::size_t from = place_text == "/" ? 1 : place_text.size() + 1;
    rest = from < dir_text.size() ? path(dir_text.substr(from)) : path();
  }
  for (const path& part : rest) {
    const std::string& bytes = part.native();
    if (bytes.empty()) continue;
    running = running.empty() ? part : running / part;
    if (bytes == "/") {
      all.push_back(Crumb{path_display_text(running), "i-lucide-hard-drive", running});
    } else {
      all.push_back(Crumb{display_text(bytes), std::nullopt, running});
    }
  }
  // Longer trails keep the first crumb and the last three: A B C D E F becomes A … D E F. With at
  // least five crumbs, the first is not among the last three, so none is moved twice.
  if (all.size() <= 4) return all;
  std::vector<Crumb> shown;
  shown.push_back(std::move(all.front()));
  shown.push_back(Crumb{"…", std::nullopt, std::nullopt});
  for (std::size_t i = all.size() - 3; i < all.size(); ++i) shown.push_back(std::move(all[i]));
  return shown;
}

std::vector<PlaceGroup> place_groups(const std::vector<Place>& places) {
  std::vector<PlaceGroup> groups;
  for (std::size_t i = 0; i < places.size(); ++i) {
    const std::string heading = places[i].group.value_or("Places");
    // Only neighbours are joined, so the order of places is kept and a heading that returns after
    // another one starts a new group. The groups store indices into places, not copies.
    if (groups.empty() || groups.back().heading != heading) groups.push_back({heading, {}});
    groups.back().places.push_back(i);
  }
  return groups;
}

std::string confirm_button_label(const FileBrowserOptions& options) {
  if (options.confirm_label) return *options.confirm_label;
  if (is_save_mode(options)) return "Save";
  if (!options.directories) return "Open";
  if (!options.files) return "Select folder";
  return "Select";
}

std::string browser_status_text(const FileBrowser& b, const std::vector<path>& chosen) {
  if (b.error) return *b.error;
  if (is_save_mode(b.options)) {
    path folder = b.current_dir;
    // The typed name may contain folders, so the folder comes from the target: with /srv shown and
    // "sub/notes.txt" typed, the text is about /srv/sub.
    if (!chosen.empty()) {
      if (auto parent = parent_folder(chosen.front())) folder = *parent;
    }
    return fmt::format("Saves in {}", display_name(browser_normal(folder)));
  }
  if (chosen.size() >= 2) return fmt::format("{} items selected", chosen.size());
  if (chosen.size() == 1) return display_name(browser_normal(chosen.front()));
  return "Nothing selected";
}

std::optional<DirEntry> explorer_entry_for_path(const FileExplorer& explorer, const path& p) {
  if (const DirEntry* entry = listed_entry(explorer, p)) return *entry;
  return std::nullopt;
}

std::string kind_text(const DirEntry& entry) {
  if (entry.kind == EntryKind::Dir) return "Folder";
  // Tested before the extension, so a link named "photo.png" reads "Link".
  if (entry.kind == EntryKind::Symlink) return "Link";
  const auto extension = icon_extension(entry.name);
  if (!extension) return "File";
  std::string upper = *extension;
  for (char& c : upper) {
    // Changes ASCII letters only and leaves other bytes alone, so multi-byte characters stay
    // whole. An extension "png" thus gives "PNG image".
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper + (preview_kind(entry) == PreviewKind::Image ? " image" : " file");
}

std::optional<std::string> modified_text(const DirEntry& entry) {
  // Division rounds towards zero, so a time just below zero would land on day 0; negative times
  // therefore give no text.
  if (!entry.modified_ns || *entry.modified_ns < 0) return std::nullopt;
  constexpr std::int64_t kNsPerDay = 86'400'000'000'000;
  // Whole days drop the time of day: 172'800'000'000'000 ns gives day 2, as does any later moment
  // of that day.
  return format_date_short(date_from_days(*entry.modified_ns / kNsPerDay));
}

}  // namespace vorl::components
