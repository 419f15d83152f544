#pragma once
// `FileExplorer`: the state behind the file tree. It shows one root folder as a flat list of rows
// (the root's entries, and below every open folder its entries one level deeper), keeps one live
// `DirListing` query per folder it has shown, the selection with its cursor and range anchor, an
// internal clipboard and the inline name editor. It never changes files itself: every change goes
// through its `FileOperations` entity, which keeps the undo history; the explorer hands the job to
// a follow-up task and re-reads the folders the operations report as changed. UI thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "framework/app/app.h"
#include "framework/window/focus.h"
#include "framework/window/scroll.h"
#include "framework/window/window.h"
#include "ui-library/components/files/fs/file_system.h"
#include "ui-library/components/files/ops/file_operations.h"
#include "ui-library/components/files/request.h"
#include "ui-library/components/input/state.h"
#include "ui-library/query/key.h"
#include "ui-library/query/observer.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

// When the reads of one folder's listing began and ended, on the background executor's clock:
// the folder's watch paces its re-reads by them. Any thread.
class ListingReads {
 public:
  explicit ListingReads(fw::BackgroundExecutor clock) : clock_(std::move(clock)) {}
  void began();
  void ended();
  // When a read that began at `since` or later ended, if one has.
  std::optional<fw::Instant> ended_since(fw::Instant since) const;
  // The end of the fourth read back, counting the last one; none before four have ended.
  std::optional<fw::Instant> fourth_last_end() const;

 private:
  fw::BackgroundExecutor clock_;
  mutable std::mutex mutex_;
  std::optional<fw::Instant> began_;
  std::array<fw::Instant, 4> ends_{};  // a ring of the last four ends
  std::size_t ended_count_ = 0;
};

// A large folder's entries in their order as its first read offers them before they are examined
// (see `EarlyEntries`), so that its rows show sooner. They are kept while that read goes on.
// Any thread.
class EarlyListing {
 public:
  // Whether the folder's first read has not ended yet: only that read offers entries.
  bool first_read() const;
  // The read: keeps the entries and wakes those who wait.
  void offer(std::shared_ptr<const std::vector<DirEntry>> entries);
  // The read has ended: the entries are let go, waiters are dropped unwoken.
  void end();
  // What was offered, while the read goes on.
  std::shared_ptr<const std::vector<DirEntry>> offered() const;
  // `wake` is sent true once entries are offered (at once when they are); dropped at the end.
  void on_offer(fw::OneshotSender<bool> wake);

 private:
  mutable std::mutex mutex_;
  bool ended_ = false;
  std::shared_ptr<const std::vector<DirEntry>> entries_;
  std::vector<fw::OneshotSender<bool>> waiting_;
};

// The listing query of one folder. Its cache key holds the folder's bytes, so two folders whose
// names differ only in invalid bytes never share a listing.
struct DirListing {
  std::shared_ptr<FileSystem> fs;
  std::filesystem::path dir;
  std::shared_ptr<ListingReads> reads;  // shared by the query's reads and its watch; not keyed
  std::shared_ptr<EarlyListing> early;  // shared by the query's first read and its views; not keyed
  friend bool operator==(const DirListing& a, const DirListing& b) {
    return a.fs == b.fs && a.dir.native() == b.dir.native();
  }
};

}  // namespace vorl::components

template <>
struct vorl::query::KeyTraits<vorl::components::DirListing> {
  static KeySegments segments(const vorl::components::DirListing& key);
  static std::string debug(const vorl::components::DirListing& key);
  static constexpr DefaultSet kDefaults = DefaultSet::Local;
  static constexpr std::string_view kTypeName = "DirListing";
};

namespace vorl::components {

using DirEntries = std::vector<DirEntry>;
using DirListingObserver = query::QueryObserver<DirListing, DirEntries, std::string>;

// One folder the explorer has listed.
struct ListingSlot {
  std::filesystem::path folder;
  std::shared_ptr<const DirEntries> entries;  // in `sort_entries` order; shared with the query
  std::optional<std::string> error;
  bool settled = false;
  bool busy = false;
  std::shared_ptr<DirListingObserver> observer;  // none while idle
  std::shared_ptr<const DirEntries> seen;        // the last query result seen
  // Every entry's path is the folder's key, "/" and one name, so rows compare paths by bytes.
  bool plain_paths = false;
  std::vector<std::uint8_t> leads;  // `type_ahead_lead` of each entry's name, made once
  // `entries` are those the first read offered before examining them; the read still goes on.
  bool early = false;
  std::shared_ptr<EarlyListing> early_asked;  // whose offer the explorer is woken by
};

enum class ExplorerRowKind : std::uint8_t { Entry = 0, PendingFile = 1, PendingFolder = 2 };

// One row of the tree. It points into a listing the explorer keeps alive with its rows (or into
// the pending row's own entry), so a rebuild copies no paths or names.
struct ExplorerRow {
  const DirEntry* entry = nullptr;
  int depth = 1;  // 1 for the root's entries
  std::size_t index = 0;
  std::size_t count = 0;
  bool expanded = false;
  bool loading = false;
  EntryKind kind = EntryKind::File;
  ExplorerRowKind row_kind = ExplorerRowKind::Entry;
  bool plain_path = false;  // the entry's path is its own key (see `ListingSlot`)
  // The name's first character lower-cased when it is ASCII, `kLeadBeyondAscii` when it is one
  // that cannot lower-case to ASCII, 0 when only the whole name tells: type-ahead passes over
  // most rows without reading their entries.
  std::uint8_t lead = 0;
};

inline constexpr std::uint8_t kLeadBeyondAscii = 0x80;
// The `lead` of a row showing `name`.
std::uint8_t type_ahead_lead(std::string_view name);

// The row's path (a pending row's is its folder with a trailing "/").
inline const std::filesystem::path& row_path(const ExplorerRow& row) { return row.entry->path; }
// The row's name as shown: control characters as U+FFFD.
std::string row_name(const ExplorerRow& row);

struct ExplorerClipboard {
  std::vector<std::filesystem::path> paths;
  bool cut = false;
};

struct RenameEdit {
  std::filesystem::path path;
};
struct CreateEdit {
  std::filesystem::path parent;
  bool folder = false;
};
using EditMode = std::variant<RenameEdit, CreateEdit>;

struct ExplorerEdit {
  EditMode mode;
  fw::Entity<InputState> input;
  fw::Subscription subscription;  // commits the edit when the field loses the focus
};

struct ExplorerSelectionChanged {
  std::vector<std::filesystem::path> paths;
};
struct ExplorerActivated {
  std::filesystem::path path;
};
using FileExplorerEvent = std::variant<ExplorerSelectionChanged, ExplorerActivated>;

using EntryFilter = std::function<bool(const DirEntry&)>;

class FileExplorer;
using ExplorerCx = fw::Context<FileExplorer>;

class FileExplorer {
 public:
  // The view (explorer_view.cpp): brings the rows up to date, then draws the tree.
  fw::AnyElement render(fw::Window& window, ExplorerCx& cx);

  std::filesystem::path root;
  std::shared_ptr<FileSystem> fs;
  std::optional<fw::Entity<FileOperations>> operations;
  std::map<std::string, ListingSlot> listings;  // by `explorer_path_key`
  std::set<std::string> expanded;               // by `explorer_path_key`
  std::vector<ExplorerRow> rows;
  std::vector<std::shared_ptr<const DirEntries>> row_lists;  // what `rows` point into
  bool rows_dirty = true;
  std::vector<std::filesystem::path> selection;
  std::optional<std::filesystem::path> cursor;
  std::optional<std::filesystem::path> anchor;
  std::optional<std::filesystem::path> reveal;
  std::optional<ExplorerClipboard> clipboard;
  std::optional<ExplorerEdit> edit;
  std::vector<std::string> accept;
  std::vector<std::string> accept_items;  // `accept` split into lower-cased items, once
  EntryFilter filter;
  bool show_hidden = false;
  bool multiple = false;
  bool read_only = true;
  std::string label = "Files";
  fw::FocusHandle focus_handle;
  fw::ScrollHandle scroll;                   // the rows list's; the wheel moves it on the spring
  std::optional<std::size_t> scroll_reveal;  // a row the list brings into view when it draws next
  std::vector<fw::Subscription> subscriptions;
  std::string type_ahead;
  std::optional<fw::Instant> type_ahead_at;
  mutable std::size_t cursor_hint = 0;  // where the cursor's row was last found
  mutable std::size_t listed_hint = 0;  // where `listed_entry` last found its entry
  std::optional<bool> plain_icons;
  int size = 2;
  theme::ColorRole color = theme::ColorRole::Primary;
};

// The key paths are stored under: path_key, the components as written without empty ones.
std::string explorer_path_key(const std::filesystem::path& path);

// ---- Creation ----

struct NewFileExplorer {
  fw::Entity<FileExplorer> explorer;
  fw::Subscription events;  // delivers the explorer's events to the owner's handler
};

using FileExplorerEventHandler = std::function<void(const FileExplorerEvent&, fw::App&)>;

// A read-only explorer of `root` for an owner: the options' accept list, hidden flag, multiple
// selection and folders-only mode, and the owner's search text (trimmed and lower-cased here,
// once). Events reach `on_event`.
NewFileExplorer new_file_explorer(const FileBrowserOptions& options,
                                  fw::Entity<FileOperations> operations,
                                  const std::filesystem::path& root, std::string_view search,
                                  fw::App& app, FileExplorerEventHandler on_event);

// The same, writable: only tests make one.
NewFileExplorer new_writable_file_explorer_for_tests(const FileBrowserOptions& options,
                                                     fw::Entity<FileOperations> operations,
                                                     const std::filesystem::path& root,
                                                     fw::App& app,
                                                     FileExplorerEventHandler on_event);

// ---- Listings and the tree ----

// The sorted listing of `dir` through the explorers' own query, so a path field and an explorer
// over one folder share one read (a running one is joined).
fw::Task<std::expected<std::shared_ptr<const DirEntries>, std::string>> fetch_dir_listing(
    std::shared_ptr<FileSystem> fs, const std::filesystem::path& dir, fw::App& app);

void observe_dir_listing_query(FileExplorer& e, ExplorerCx& cx, const std::filesystem::path& dir);
void refresh_all(FileExplorer& e, ExplorerCx& cx);
void set_expanded(FileExplorer& e, ExplorerCx& cx, const std::filesystem::path& path, bool expand);
bool is_expanded(const FileExplorer& e, const std::filesystem::path& path);
void activate_row(FileExplorer& e, ExplorerCx& cx, std::size_t index);
void reveal_path(FileExplorer& e, ExplorerCx& cx, const std::filesystem::path& path);
// Appends the rows of `folder` at `depth`, and the listings they point into to `lists`; folders
// shown without a slot go to `to_fetch`.
void collect_rows(const FileExplorer& e, const std::filesystem::path& folder, int depth,
                  std::vector<ExplorerRow>& rows,
                  std::vector<std::shared_ptr<const DirEntries>>& lists,
                  std::vector<std::filesystem::path>& to_fetch);
bool next_shown_entry(const FileExplorer& e, const DirEntry& entry);
// Brings the slots in step with their queries and rebuilds the rows when needed; the view's
// pre-pass, the only place the rows are rebuilt.
void rebuild_rows(FileExplorer& e, ExplorerCx& cx);

// The slot of a folder, if it has one.
const ListingSlot* listing_slot(const FileExplorer& e, const std::filesystem::path& folder);
// The entry of `path` in its folder's cached listing, if it is there (shown or not).
const DirEntry* listed_entry(const FileExplorer& e, const std::filesystem::path& path);

// ---- Selection ----

void select_only(FileExplorer& e, ExplorerCx& cx, const std::filesystem::path& path);
void toggle_selected(FileExplorer& e, ExplorerCx& cx, const std::filesystem::path& path);
void select_range(FileExplorer& e, ExplorerCx& cx, std::size_t index);
void select_row(FileExplorer& e, ExplorerCx& cx, std::size_t index, bool extend);
void select_all(FileExplorer& e, ExplorerCx& cx);
// The first `Entry` row showing the cursor.
std::optional<std::size_t> cursor_row(const FileExplorer& e);
// The first `Entry` row showing `path`.
std::optional<std::size_t> entry_row_of(const FileExplorer& e, const std::filesystem::path& path);
// For each row, whether it is an `Entry` row showing one of `paths`.
std::vector<bool> rows_showing(const FileExplorer& e, const std::vector<std::filesystem::path>& paths);
bool is_selected(const FileExplorer& e, const std::filesystem::path& path);

// ---- Commands ----

std::filesystem::path target_folder(const FileExplorer& e);
void cut_or_copy(FileExplorer& e, ExplorerCx& cx, bool cut);
// Every path as display text, one a line, no newline at the end.
std::string paths_text(const std::vector<std::filesystem::path>& paths);
// Writes `paths_text` of the selection to the system clipboard.
void copy_selected_paths(const FileExplorer& e, fw::App& app);
void paste(FileExplorer& e, ExplorerCx& cx);
void drop_paths(FileExplorer& e, ExplorerCx& cx, std::vector<std::filesystem::path> paths,
                const std::filesystem::path& target, bool copy);
void duplicate_selected(FileExplorer& e, ExplorerCx& cx);
void delete_selected(FileExplorer& e, ExplorerCx& cx, bool permanent);
// The entry to select after deleting the selection (none: the selection empties).
std::optional<std::filesystem::path> next_after_delete(const FileExplorer& e);
// Title of the permanent-delete question.
std::string permanent_delete_title(const std::vector<std::filesystem::path>& paths);
void track_operation(FileExplorer& e, ExplorerCx& cx,
                     fw::Task<FsResult<std::vector<std::filesystem::path>>> job);

// ---- Bindings to the file operations ----

void on_undo_action(FileExplorer& e, ExplorerCx& cx);
void on_redo_action(FileExplorer& e, ExplorerCx& cx);
void transfer_entries(FileExplorer& e, ExplorerCx& cx, std::vector<std::filesystem::path> paths,
                      std::filesystem::path target, bool is_move);
void delete_and_reselect(FileExplorer& e, ExplorerCx& cx, std::vector<std::filesystem::path> paths,
                         std::optional<std::filesystem::path> next, bool permanently);
// The explorer's handler of its operations' events: re-reads changed folders, toasts failures.
void on_file_operations_event(FileExplorer& e, ExplorerCx& cx, const FileOperationsEvent& event);

// ---- Entry filter ----

// Folders always; other entries not in folders-only mode, and only when their lower-cased name
// contains `query` (already lower-cased by the owner).
bool name_filter_matches(const DirEntry& entry, std::string_view query, bool folders_only);
void set_entry_filter(FileExplorer& e, ExplorerCx& cx, std::string query, bool folders_only);
// The owner's search text as the filter wants it: trimmed, lower-cased.
std::string normalize_search_text(std::string_view search);

// ---- Inline edit ----

void begin_edit(FileExplorer& e, ExplorerCx& cx, EditMode mode, fw::Window& window);
void start_new_folder_in(FileExplorer& e, ExplorerCx& cx,
                         std::optional<std::filesystem::path> folder, fw::Window& window);
void rename_cursor(FileExplorer& e, ExplorerCx& cx, fw::Window& window);
std::optional<std::string> edit_error(const FileExplorer& e, const fw::App& app);
void commit_edit(FileExplorer& e, ExplorerCx& cx, fw::Window& window);
void cancel_edit(FileExplorer& e, ExplorerCx& cx, fw::Window& window);
// Where the name ends before its extension: the last "." when past the start, else the length.
std::size_t edit_stem_end(std::string_view name);
// The path's file name, as text, equals `text` byte for byte.
bool name_matches_file_name(std::string_view text, const std::filesystem::path& path);

}  // namespace vorl::components
