#pragma once
// `PathInput`: a text field for a file or folder path. While the user types it announces the path
// the text stands for, lists the folder being typed into (once per folder part) and offers its
// entries as suggestions, checks the path against what the field expects, and can open the file
// dialog from its Browse button. Disk access goes through the field's `FileSystem`; listings and
// checks whose text has moved on meanwhile are dropped when they arrive. UI thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app/app.h"
#include "framework/async/task.h"
#include "framework/element/element.h"
#include "framework/window/window.h"
#include "ui-library/components/files/dialog.h"
#include "ui-library/components/files/fs/file_system.h"
#include "ui-library/components/input/state.h"
#include "ui-library/components/listbox/items.h"

namespace vorl::components {

enum class PathKind : std::uint8_t { Any = 0, File = 1, Folder = 2 };

// The last listing applied: the folder part it was made for (as typed) and its sorted entries.
struct PathListing {
  std::string folder_part;
  std::shared_ptr<const std::vector<DirEntry>> entries;
  // The entries' names lower-cased, in the same order, made with the listing off the UI thread;
  // none: lower-cased when suggestions are made.
  std::shared_ptr<const std::vector<std::string>> folded;
  // Per entry of `folded`: its first byte (the top 8 bits), whether it is a folder and whether
  // hidden (the next two), and the bytes it holds after the first (a bit per letter and digit,
  // the other bytes sharing 18), so matching passes over most names without reading them and
  // answers a part of one letter or digit from these alone; none: every name is read.
  std::shared_ptr<const std::vector<std::uint64_t>> name_bytes;
};

// The entries of a listing a name part matches, by index in listing order, without the cap:
// those whose lower-cased name starts with it, and those containing it after the first byte.
struct PathMatches {
  std::vector<std::uint32_t> starting;
  std::vector<std::uint32_t> later;
};

// The suggestions last drawn and what they were made from: frames whose text, listing and
// settings are unchanged reuse them, and a name part typed further looks only at the entries
// the shorter one matched.
struct PathSuggestionsMade {
  std::shared_ptr<const std::vector<DirEntry>> entries;
  std::string text;
  bool show_hidden = false;
  PathKind kind = PathKind::Any;
  bool plain_icons = false;
  std::string part;  // the lower-cased name part
  PathMatches matches;
  std::shared_ptr<const std::vector<ListboxGroup>> groups;
};

// The path the field's text now stands for, once per change of the text.
struct PathInputEvent {
  std::filesystem::path path;
};

// Opens the dialog behind Browse; `open_file_browser` unless a caller puts another in place.
using PathBrowseOpener =
    std::function<fw::Task<ChosenPaths>(FileBrowserOptions, fw::Window&, fw::App&)>;

struct PathInput;
using PathInputCx = fw::Context<PathInput>;

struct PathInput {
  std::optional<std::filesystem::path> base;
  std::optional<PathListing> listing;
  std::optional<PathSuggestionsMade> suggestions;
  std::optional<std::string> pending_listing;
  fw::Task<void> listing_task;
  fw::Task<void> check_task;
  std::string placeholder = "Enter a path…";
  std::string text;
  std::optional<std::string> label;
  std::optional<std::string> error;
  std::optional<fw::Entity<InputState>> input;
  std::shared_ptr<FileSystem> fs;
  fw::Subscription input_subscription;
  bool must_exist = false;
  bool show_hidden = false;
  bool browse = false;
  PathKind kind = PathKind::Any;
  DialogBackend backend = DialogBackend::Auto;
  int size = 2;
  std::optional<bool> plain_icons;  // unset: the app's `PlainFileIcons`, else coloured
  PathBrowseOpener opener;
  fw::AnyElement render(fw::Window& window, PathInputCx& cx);
};

// A field over `fs` with an empty text and the defaults above.
fw::Entity<PathInput> new_path_input(std::shared_ptr<FileSystem> fs, fw::App& app);

// The text up to and including its last "/" (empty without one), and the rest. Only "/"
// separates: a "\" is part of a name.
std::string_view path_folder_part(std::string_view text);
std::string_view path_name_part(std::string_view text);

// A text starting with "/" as it is; else `base` joined with it when there is a base; else the
// text as it is. The one way typed paths are resolved, here and in the dialog.
std::filesystem::path resolve_typed_path(const std::optional<std::filesystem::path>& base,
                                         std::string_view text);
std::filesystem::path typed_path(const PathInput& input);

// Replaces the field's text; the change is handled like typing.
void update_input_text(const fw::Entity<PathInput>& input, fw::App& app, std::string text);

// Runs the text-change handling: announces the path, starts a listing when the folder part
// changed and a check when one is asked for.
void on_path_text_changed(PathInput& input, PathInputCx& cx);

// The message for a check's answer: "Does not exist" (only when it must exist), "Not a folder",
// "Not a file", or none.
std::optional<std::string> path_check_message(const FsResult<DirEntry>& looked_up, PathKind kind,
                                              bool must_exist);

// At most this many suggestions are offered.
inline constexpr std::size_t kPathSuggestionLimit = 500;

// The suggestions for `text` from `listing`: entries whose lower-cased name starts with the
// lower-cased name part, then those containing it elsewhere, each in listing order. Hidden
// entries only with `show_hidden` or a name part starting "."; only folders for `Folder`.
std::vector<ListboxItem> path_suggestions(std::string_view text,
                                          const std::optional<PathListing>& listing,
                                          bool show_hidden, PathKind kind, bool plain_icons);
// The matches of the lower-cased `part` in `listing`, among the indices `among` (sorted) when
// given, else among all entries.
PathMatches match_path_entries(const PathListing& listing, std::string_view part,
                               bool show_hidden, PathKind kind,
                               const std::vector<std::uint32_t>* among = nullptr);
// The names of `entries` lower-cased, in their order.
std::vector<std::string> fold_entry_names(const std::vector<DirEntry>& entries);
// The first byte, the kind and hidden flags and the later bytes of each entry's folded name, as
// `PathListing::name_bytes` keeps them.
std::vector<std::uint64_t> folded_name_bytes(const std::vector<DirEntry>& entries,
                                             const std::vector<std::string>& folded);
// One suggestion: value folder part + name (+ "/" for a folder), label the name, the entry's icon.
ListboxItem path_suggestion_entry(std::string_view folder_part, bool plain_icons,
                                  const DirEntry& entry);

// The icon style the field draws with.
bool path_input_plain_icons(const PathInput& input, fw::App& app);

// The request Browse opens: the typed folder part (resolved) or the base as the start folder,
// files and folders by the field's kind, its file system, hidden flag and backend.
FileBrowserOptions path_browse_request(const PathInput& input);
// Opens the dialog and writes the first chosen path into the field; a cancel changes nothing.
void browse_for_path(PathInput& input, PathInputCx& cx, fw::Window& window);

// The field: the text input with the folder or file icon, the Browse button beside it in a group
// when shown, the entries of the typed folder suggested under it, and the check's message.
fw::AnyElement render_path_input_view(PathInput& input, PathInputCx& cx, fw::Window& window);

}  // namespace vorl::components
