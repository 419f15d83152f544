#pragma once
// `FileBrowser`: the library's own open, save and select-folder dialog. It holds one request, the
// folder shown with a back and forward history, the sidebar's places, a read-only explorer of the
// current folder (made anew on every change of folder, over one `FileOperations` whose undo
// history spans them all), the Location path field, the search field and, when saving, the file
// name field. It answers its opener once with a `FileBrowserEvent`. Tasks that wait for the disk
// hold the browser weakly: an answer arriving after the dialog closed does nothing. UI thread only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/window/window.h"
#include "framework/window/window_host.h"
#include "ui-library/components/files/dialog.h"
#include "ui-library/components/files/explorer/explorer.h"
#include "ui-library/components/files/path_input.h"
#include "ui-library/components/files/places.h"
#include "ui-library/components/files/request.h"
#include "ui-library/components/input/state.h"

namespace vorl::components {

// The dialog's answer: the chosen paths, or none when the user cancelled.
struct FileBrowserEvent {
  std::optional<std::vector<std::filesystem::path>> paths;
};

// Why a path is followed.
enum class FollowIntent : std::uint8_t {
  TypedFolder = 0,  // the path field holds a path ending in "/"
  TypedFile = 1,    // the path field holds another path, and files may be chosen
  Entered = 2,      // Enter in the path field
  Dropped = 3,      // dropped onto the dialog from outside
};

// How long the places probe waits for one place before counting it as missing.
inline constexpr fw::Duration kPlaceProbeTimeout = std::chrono::seconds(2);

struct FileBrowser;
using BrowserCx = fw::Context<FileBrowser>;

struct FileBrowser {
  FileBrowserOptions options;
  std::filesystem::path current_dir;
  std::vector<std::filesystem::path> back_stack;
  std::vector<std::filesystem::path> forward_stack;
  std::vector<Place> places;
  std::vector<fw::Subscription> subscriptions;
  fw::Task<void> places_task;
  std::string search_text;
  std::optional<std::string> error;
  std::optional<fw::Entity<FileOperations>> operations;
  std::optional<fw::Entity<FileExplorer>> explorer;
  fw::Subscription explorer_subscription;
  std::optional<fw::Entity<PathInput>> path_input;
  std::optional<fw::Entity<InputState>> search_input;
  std::optional<fw::Entity<InputState>> file_name_input;
  bool focus_on_open = false;
  bool closable = false;
  // Set by the first answer; later ones are not sent.
  bool answered = false;
  // The window the dialog shows in, for the replace confirmation.
  std::optional<fw::WindowHandle> window;
  // The look-up of the path last typed, entered or dropped: a newer one drops it, so an answer
  // that comes late never takes the dialog back to a path left behind.
  fw::Task<void> following;
  // Counts the changes of folder that move the focus; the view focuses once per count.
  std::uint64_t focus_generation = 0;
  // Whether the path field holds the window's focus, so that writing the folder never overwrites
  // what the user is typing nor moves the focus away from it. Seen by the view when drawing and
  // kept by the window's focus changes in between: a folder typed before the next frame comes
  // must still find the field focused.
  std::shared_ptr<bool> path_field_focused = std::make_shared<bool>(false);
  std::vector<fw::Subscription> path_field_watch;

  fw::AnyElement render(fw::Window& window, BrowserCx& cx);
};

// A browser for `options`: its file system (the options' own, else the app's), operations, places
// (the options', else the default ones found by the probe), first folder, fields and explorer.
fw::Entity<FileBrowser> new_file_browser(FileBrowserOptions options, fw::Window& window,
                                         fw::App& app);
// The same with the candidate default places given (the probe still checks them).
fw::Entity<FileBrowser> new_file_browser_with_places(FileBrowserOptions options,
                                                     std::vector<Place> default_candidates,
                                                     std::optional<fw::WindowHandle> window,
                                                     fw::App& app);

// ---- Navigation ----
void navigate_to(FileBrowser& b, BrowserCx& cx, const std::filesystem::path& path);
void go_back(FileBrowser& b, BrowserCx& cx);
void go_forward(FileBrowser& b, BrowserCx& cx);
void go_to_parent(FileBrowser& b, BrowserCx& cx);
// The folder above a shown folder, or none at the root: the path's parent, or, when the path
// ends in "." or "..", that path with ".." after it (the folder the disk finds above it).
std::optional<std::filesystem::path> folder_above(const std::filesystem::path& folder);
void reload_explorer(FileBrowser& b, BrowserCx& cx);
// The folder as the path field shows it: its text with one "/" at the end.
std::string folder_display_text(const std::filesystem::path& folder);

// ---- Choosing ----
// What confirming would answer now.
std::vector<std::filesystem::path> chosen_paths(const FileBrowser& b, fw::App& app);
// The typed save name with the first extension filter added when it has none.
std::string with_default_extension(const FileBrowserOptions& options, std::string_view name);
// A typed path made absolute against `dir` (the path field's rule).
std::filesystem::path absolute_against(const std::filesystem::path& dir, std::string_view text);
// The confirm action: answers in open mode, starts the save check in save mode.
void submit_file_browser_path(FileBrowser& b, BrowserCx& cx);
void cancel_file_browser(FileBrowser& b, BrowserCx& cx);
// Looks `path` up and follows it as `intent` says.
void resolve_path_target(FileBrowser& b, BrowserCx& cx, const std::filesystem::path& path,
                         FollowIntent intent);
void apply_path_target(FileBrowser& b, BrowserCx& cx, const std::filesystem::path& path,
                       FollowIntent intent, bool is_folder);

// ---- Reactions ----
void on_path_input_event(FileBrowser& b, BrowserCx& cx, const PathInputEvent& event);
void on_explorer_event(FileBrowser& b, BrowserCx& cx, const FileExplorerEvent& event);
void on_search_changed(FileBrowser& b, BrowserCx& cx);
void set_file_name_text(FileBrowser& b, BrowserCx& cx, std::string text);
// Any change of the file-name field takes the message away.
void clear_file_browser_error(FileBrowser& b, BrowserCx& cx);
// Enter with no modifier in the file-name field confirms; true when the key is taken.
bool on_file_name_key_down(FileBrowser& b, BrowserCx& cx, const fw::KeyDownEvent& event);
// Enter with no modifier in the path field follows the typed path; true when the key is taken.
bool on_path_key_down(FileBrowser& b, BrowserCx& cx, const fw::KeyDownEvent& event);
// Paths dragged in from the operating system: the first is followed; none does nothing.
void on_external_drop(FileBrowser& b, BrowserCx& cx,
                      const std::vector<std::filesystem::path>& paths);
void sync_path_input_text(FileBrowser& b, BrowserCx& cx, const std::string& text);
// Alt+Left, Alt+Right and Alt+Up; true when the key is taken (also when nothing moved).
bool on_root_key_down(FileBrowser& b, BrowserCx& cx, const fw::KeyDownEvent& event);
void on_place_chosen(FileBrowser& b, BrowserCx& cx, const std::vector<std::filesystem::path>& shown,
                     std::string_view key);
void on_crumb_chosen(FileBrowser& b, BrowserCx& cx,
                     const std::vector<std::optional<std::filesystem::path>>& shown,
                     std::size_t index);
// A place key: decimal digits with an optional leading "+"; none for anything else or overflow.
std::optional<std::size_t> parse_place_key(std::string_view key);

// The places among `candidates` whose folder exists, in order; looked up one at a time, each
// counting as missing after `kPlaceProbeTimeout`.
fw::Task<std::vector<Place>> check_places(std::vector<Place> candidates,
                                          std::shared_ptr<FileSystem> fs, fw::AsyncApp app);

// ---- What the view shows ----
struct Crumb {
  std::string label;
  std::optional<std::string> icon;
  std::optional<std::filesystem::path> path;  // none for the "…" item
};
std::optional<std::size_t> active_place_index(const std::vector<Place>& places,
                                              const std::filesystem::path& dir);
// The crumbs shown: all of four or fewer; else the first, "…", and the last three.
std::vector<Crumb> browser_crumbs(const std::vector<Place>& places, const std::filesystem::path& dir);
// The sidebar's groups: headings of neighbouring places merge ("Places" for none).
struct PlaceGroup {
  std::string heading;
  std::vector<std::size_t> places;
};
std::vector<PlaceGroup> place_groups(const std::vector<Place>& places);
std::string confirm_button_label(const FileBrowserOptions& options);
std::string browser_status_text(const FileBrowser& b, const std::vector<std::filesystem::path>& chosen);
// The entry of `path` in the explorer's cached listing of its folder; no disk access.
std::optional<DirEntry> explorer_entry_for_path(const FileExplorer& explorer,
                                                const std::filesystem::path& path);
// The preview pane's texts.
std::string kind_text(const DirEntry& entry);
std::optional<std::string> modified_text(const DirEntry& entry);

// The icon-only toolbar button (Back, Forward, "Parent folder", "New folder", Close): `label` is
// its accessible name.
struct Button;
Button toolbar_button(fw::ElementId id, std::string icon, std::string label, bool enabled);

// ---- The modal ----
// Shows a browser for `options` in a modal over `window`; the receiving end hears the chosen
// paths once, or closes without a value when the dialog closed without an answer.
fw::OneshotReceiver<std::vector<std::filesystem::path>> show_file_browser_modal(
    FileBrowserOptions options, fw::Window& window, fw::App& app);
// The titles of the in-app file dialogs open now, and their browsers, oldest first.
std::vector<std::string> open_file_dialog_titles(fw::App& app);
std::vector<fw::Entity<FileBrowser>> open_file_browsers(fw::App& app);
fw::Task<ChosenPaths> open_answer_task(fw::OneshotReceiver<std::vector<std::filesystem::path>> slot);
fw::Task<ChosenPath> save_answer_task(fw::OneshotReceiver<std::vector<std::filesystem::path>> slot);

}  // namespace vorl::components
