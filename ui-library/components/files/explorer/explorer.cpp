#include "ui-library/components/files/explorer/explorer.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ranges>
#include <unordered_map>
#include <unordered_set>

#include "base/text/case_mapping.h"
#include "base/text/white_space.h"
#include "ui-library/components/confirm/confirm.h"
#include "ui-library/components/files/explorer/name_order.h"
#include "ui-library/components/files/filters.h"
#include "ui-library/components/files/fs/in_parts.h"
#include "ui-library/components/files/fs/paths.h"
#include "ui-library/components/files/ops/entry_name.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/use/system.h"

vorl::query::KeySegments vorl::query::KeyTraits<vorl::components::DirListing>::segments(
    const vorl::components::DirListing& key) {
  return {KeySegment::fixed("files"), KeySegment::shared(key.dir.native())};
}

std::string vorl::query::KeyTraits<vorl::components::DirListing>::debug(
    const vorl::components::DirListing& key) {
  return fmt::format("DirListing {{ dir: {} }}", quoted_debug_text(key.dir.native()));
}

namespace vorl::components {

using std::filesystem::path;
using Paths = std::vector<path>;

namespace {

// A watched folder is read again at most this often: notices that arrive in between are merged
// into one re-read, so a folder receiving hundreds of changes a second costs a few reads.
constexpr auto kListingRereadGap = std::chrono::milliseconds(250);
// A watched folder is read at most four times in this window.
constexpr auto kListingReadWindow = std::chrono::seconds(1);
// How many more gaps a watch waits for the read it asked for before it asks again regardless.
constexpr int kReadWaitGaps = 4;

// A read made into the listing's value: its entries, already in `sort_entries` order, or the
// display text of the error that stopped it.
std::expected<DirEntries, std::string> finish_dir_listing(FsResult<DirEntries>& listed) {
  if (!listed) return std::unexpected(listed.error().message);
  return std::move(*listed);
}

fw::Task<std::expected<DirEntries, std::string>> list_dir_entries(
    std::shared_ptr<const DirListing> key, query::FetcherContext) {
  if (key->reads) key->reads->began();
  // Sorted off the UI thread, with the read. A large folder's first read offers its entries to
  // the views that wait before it examines them.
  const std::shared_ptr<EarlyListing> early = key->early;
  FsTask<DirEntries> read =
      early && early->first_read()
          ? key->fs->read_dir_sorted_early(key->dir,
                                           [early](std::shared_ptr<const DirEntries> entries) {
                                             early->offer(std::move(entries));
                                           })
          : key->fs->read_dir_sorted(key->dir);
  auto listed = co_await std::move(read);
  if (early) early->end();
  if (key->reads) key->reads->ended();
  co_return finish_dir_listing(listed);
}

// Waits before the watch asks for another read: a gap after the last notice, the end of the read
// that notice asked for (however long it takes, reads never run back to back), and a second
// after the end of the fourth read back, so that no second sees more than four reads, counting
// each for as long as it runs.
fw::Task<void> rest_after_read(fw::BackgroundExecutor executor, const ListingReads* reads,
                               fw::Instant asked) {
  co_await executor.timer(kListingRereadGap);
  if (reads == nullptr) co_return;
  for (int waited = 0; waited < kReadWaitGaps && !reads->ended_since(asked); ++waited) {
    co_await executor.timer(kListingRereadGap);
  }
  if (auto fourth = reads->fourth_last_end()) {
    const fw::Instant until = *fourth + kListingReadWindow;
    if (until > executor.now()) co_await executor.timer(until - executor.now());
  }
}

fw::Task<void> watch_dir_listing(fw::BackgroundExecutor executor,
                                 std::shared_ptr<const DirListing> key, query::NoticeSink sink) {
  auto watch = key->fs->watch(key->dir);
  if (!watch.handle) co_return;
  const ListingReads* reads = key->reads.get();
  while (true) {
    auto batch = co_await watch.changes.recv_batch();
    if (batch.empty()) co_return;
    fw::Instant asked = executor.now();
    if (!sink.notify()) co_return;
    while (true) {
      co_await rest_after_read(executor, reads, asked);
      auto more = watch.changes.drain();
      if (more.empty()) break;
      asked = executor.now();
      if (!sink.notify()) co_return;
    }
  }
}

query::QueryHandle<DirListing, DirEntries, std::string> dir_listing_handle(
    const std::shared_ptr<FileSystem>& fs, const path& dir, fw::App& app) {
  auto options = std::make_shared<query::QueryOptions<DirListing, DirEntries, std::string>>();
  options->fetch_background = &list_dir_entries;
  if (fs->capabilities().watch_changes) {
    options->watch = [executor = app.background()](std::shared_ptr<const DirListing> key,
                                                   query::NoticeSink sink) {
      return watch_dir_listing(executor, std::move(key), std::move(sink));
    };
  }
  // One key per folder however it is spelt, so every reader of a folder shares its listing.
  return {
      DirListing{fs, path(explorer_path_key(dir)), std::make_shared<ListingReads>(app.background()),
                 std::make_shared<EarlyListing>()},
      std::move(options)};
}

void emit_selection(ExplorerCx& cx, const Paths& selection) {
  cx.emit(FileExplorerEvent(ExplorerSelectionChanged{selection}));
}

bool is_root(const FileExplorer& e, const path& p) { return same_path(p, e.root); }

// Whether an `Entry` row shows the path whose key is `key`: by bytes when its path is already
// its key, which is the rule, so a scan over many rows allocates nothing.
bool row_shows_key(const ExplorerRow& row, std::string_view key) {
  if (row.row_kind != ExplorerRowKind::Entry) return false;
  if (row.plain_path) return row_path(row).native() == key;
  return explorer_path_key(row_path(row)) == key;
}

// Calls `found(row, k)` for every `Entry` row showing `paths[k]`, in one pass over the rows.
template <class F>
void scan_rows_for(const FileExplorer& e, const Paths& paths, F&& found) {
  if (paths.empty()) return;
  std::vector<std::string> keys;
  keys.reserve(paths.size());
  for (const auto& p : paths) keys.push_back(explorer_path_key(p));
  // Two spellings of one path share a key: `next` chains the later ones to the first.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::unordered_map<std::string_view, std::size_t> wanted;
  std::vector<std::size_t> next(keys.size(), kNone);
  std::size_t longest = 0;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    auto [at, fresh] = wanted.try_emplace(keys[k], k);
    if (!fresh) {
      next[k] = next[at->second];
      next[at->second] = k;
    }
    longest = std::max(longest, keys[k].size());
  }
  // Most rows differ from every wanted path in length alone.
  std::vector<bool> lengths(longest + 1, false);
  for (const auto& key : keys) lengths[key.size()] = true;
  for (std::size_t i = 0; i < e.rows.size(); ++i) {
    const auto& row = e.rows[i];
    if (row.row_kind != ExplorerRowKind::Entry) continue;
    std::unordered_map<std::string_view, std::size_t>::const_iterator it;
    if (row.plain_path) {
      const std::string& native = row_path(row).native();
      if (native.size() > longest || !lengths[native.size()]) continue;
      it = wanted.find(native);
    } else {
      it = wanted.find(explorer_path_key(row_path(row)));
    }
    if (it == wanted.end()) continue;
    for (std::size_t k = it->second; k != kNone; k = next[k]) found(i, k);
  }
}

// Whether `p` is `folder`'s key, "/" and one name other than "." and "..".
bool is_plain_child(std::string_view p, std::string_view folder) {
  if (!p.starts_with(folder)) return false;
  std::string_view name = p.substr(folder.size());
  if (folder != "/") {
    if (!name.starts_with('/')) return false;
    name.remove_prefix(1);
  }
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// The root, or an open folder whose every ancestor below the root is open too. A folder inside a
// closed one stays in `expanded` (so it opens again with its parent) but is not listed live.
bool is_shown_folder(const FileExplorer& e, const path& dir) {
  if (is_root(e, dir)) return true;
  if (!is_within(dir, e.root)) return false;
  for (std::optional<path> p = dir; p && !is_root(e, *p); p = parent_folder(*p)) {
    if (!e.expanded.contains(explorer_path_key(*p))) return false;
  }
  return true;
}

// The last component's bytes of an entry's path, without a copy.
std::string_view last_component(const path& p) {
  std::string_view text = p.native();
  const auto slash = text.rfind('/');
  return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

bool below_any(const path& p, const Paths& folders) {
  return std::ranges::any_of(folders, [&](const path& f) { return is_within(p, f); });
}

std::string trim_spaces(std::string_view text) {
  return std::string(velpra::text::trim_white_space(text));
}

void show_operation_failure(const std::string& message, fw::App& app) {
  Toast toast = toast_titled("", "File operation failed");
  if (!message.empty()) toast = toast_with_description_owned(std::move(toast), message);
  toast.color = theme::ColorRole::Error;
  toast.icon = "i-lucide-circle-x";
  static_cast<void>(add_toast(std::move(toast), app));
}

NewFileExplorer make_explorer(const FileBrowserOptions& options,
                              fw::Entity<FileOperations> operations, const path& root,
                              std::string_view search, bool read_only, fw::App& app,
                              FileExplorerEventHandler on_event) {
  const bool folders_only = options.directories && !options.files && !options.file_name;
  auto fs = operations.read(app).fs;
  auto explorer = app.new_entity<FileExplorer>([&](ExplorerCx& cx) {
    FileExplorer e;
    e.root = root;
    e.fs = fs;
    e.operations = operations;
    e.accept = options.filters;
    e.accept_items = filter_items(e.accept);
    e.show_hidden = options.show_hidden;
    e.multiple = options.multiple;
    e.read_only = read_only;
    const std::string query = normalize_search_text(search);
    e.filter = [query, folders_only](const DirEntry& entry) {
      return name_filter_matches(entry, query, folders_only);
    };
    e.subscriptions.push_back(cx.template subscribe<FileOperationsEvent>(
        operations, [](FileExplorer& self, const auto&, const FileOperationsEvent& event,
                       ExplorerCx& scx) {
          on_file_operations_event(self, scx, event);
        }));
    return e;
  });
  auto events = app.subscribe<FileExplorerEvent>(
      explorer, [on_event = std::move(on_event)](const auto&, const FileExplorerEvent& ev,
                                                 fw::App& a) {
        if (on_event) on_event(ev, a);
      });
  return {std::move(explorer), std::move(events)};
}

}  // namespace

void ListingReads::began() {
  std::lock_guard lock(mutex_);
  began_ = clock_.now();
}

void ListingReads::ended() {
  std::lock_guard lock(mutex_);
  ends_[ended_count_++ % ends_.size()] = clock_.now();
}

std::optional<fw::Instant> ListingReads::ended_since(fw::Instant since) const {
  std::lock_guard lock(mutex_);
  if (!began_ || ended_count_ == 0 || *began_ < since) return std::nullopt;
  const fw::Instant last = ends_[(ended_count_ - 1) % ends_.size()];
  if (last < *began_) return std::nullopt;
  return last;
}

std::optional<fw::Instant> ListingReads::fourth_last_end() const {
  std::lock_guard lock(mutex_);
  if (ended_count_ < ends_.size()) return std::nullopt;
  return ends_[ended_count_ % ends_.size()];
}

bool EarlyListing::first_read() const {
  std::lock_guard lock(mutex_);
  return !ended_;
}

void EarlyListing::offer(std::shared_ptr<const std::vector<DirEntry>> entries) {
  std::vector<fw::OneshotSender<bool>> waiting;
  {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    // Kept though no view waits yet: a folder opened just before a frame is asked after by that
    // frame, and its read may offer first. The read holds these entries until it ends anyway.
    entries_ = std::move(entries);
    waiting = std::move(waiting_);
    waiting_.clear();
  }
  for (auto& wake : waiting) wake.send(true);
}

void EarlyListing::end() {
  // Let go of outside the lock: the last owner frees a whole listing.
  std::shared_ptr<const std::vector<DirEntry>> entries;
  std::vector<fw::OneshotSender<bool>> waiting;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    entries = std::move(entries_);
    entries_.reset();
    waiting = std::move(waiting_);
    waiting_.clear();
  }
}

std::shared_ptr<const std::vector<DirEntry>> EarlyListing::offered() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

void EarlyListing::on_offer(fw::OneshotSender<bool> wake) {
  {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    if (!entries_) {
      waiting_.push_back(std::move(wake));
      return;
    }
  }
  wake.send(true);
}

std::string explorer_path_key(const path& p) { return path_key(p); }

std::string normalize_search_text(std::string_view search) {
  return velpra::text::lowercase(trim_spaces(search));
}

NewFileExplorer new_file_explorer(const FileBrowserOptions& options,
                                  fw::Entity<FileOperations> operations, const path& root,
                                  std::string_view search, fw::App& app,
                                  FileExplorerEventHandler on_event) {
  return make_explorer(options, std::move(operations), root, search, true, app,
                       std::move(on_event));
}

NewFileExplorer new_writable_file_explorer_for_tests(const FileBrowserOptions& options,
                                                     fw::Entity<FileOperations> operations,
                                                     const path& root, fw::App& app,
                                                     FileExplorerEventHandler on_event) {
  return make_explorer(options, std::move(operations), root, "", false, app, std::move(on_event));
}

// ---- Listings and the tree ----

fw::Task<std::expected<std::shared_ptr<const DirEntries>, std::string>> fetch_dir_listing(
    std::shared_ptr<FileSystem> fs, const path& dir, fw::App& app) {
  auto handle = dir_listing_handle(fs, dir, app);
  auto client = query::query_client(app);
  auto [entry, created] = query::get_or_create_entry<DirListing, DirEntries, std::string>(
      *client, handle.key, handle.options, app);
  if (created) entry->cancel_entry(app);  // nothing to cancel: starts its collection clock
  // A listing an explorer shows is kept current by its watch and is taken as it is; any other
  // may be old and is read again (a read already running is joined).
  const bool current = entry->observers() > 0 && fs->capabilities().watch_changes;
  if (!created && !current && !entry->has_fetch()) entry->invalidate_entry(app);
  auto outcome = query::ensure_query_data(*client, handle.key, handle.options, app);
  return app.foreground().spawn(
      [](fw::Task<std::optional<query::FetchOutcome<DirEntries, std::string>>> pending)
          -> fw::Task<std::expected<std::shared_ptr<const DirEntries>, std::string>> {
        auto answer = co_await std::move(pending);
        if (!answer) co_return std::unexpected(std::string("The folder could not be listed."));
        if (!*answer) co_return std::unexpected(*answer->error());
        co_return answer->value();
      }(std::move(outcome)));
}

const ListingSlot* listing_slot(const FileExplorer& e, const path& folder) {
  auto it = e.listings.find(explorer_path_key(folder));
  return it == e.listings.end() ? nullptr : &it->second;
}

const DirEntry* listed_entry(const FileExplorer& e, const path& p) {
  const auto parent = parent_folder(p);
  if (!parent) return nullptr;
  const ListingSlot* slot = listing_slot(e, *parent);
  if (slot == nullptr || !slot->entries) return nullptr;
  const DirEntries& entries = *slot->entries;
  if (!slot->plain_paths) {
    for (const DirEntry& entry : entries) {
      if (same_path(entry.path, p)) return &entry;
    }
    return nullptr;
  }
  // Asked every frame for the same few paths: the last place is tried first.
  const std::string key = explorer_path_key(p);
  if (e.listed_hint < entries.size() && entries[e.listed_hint].path.native() == key) {
    return &entries[e.listed_hint];
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].path.native() == key) {
      e.listed_hint = i;
      return &entries[i];
    }
  }
  return nullptr;
}

bool is_expanded(const FileExplorer& e, const path& p) {
  return e.expanded.contains(explorer_path_key(p));
}

void observe_dir_listing_query(FileExplorer& e, ExplorerCx& cx, const path& dir) {
  auto [it, fresh] = e.listings.try_emplace(explorer_path_key(dir));
  auto& slot = it->second;
  if (fresh) slot.folder = dir;
  if (slot.observer) {
    slot.observer->refetch(cx.app());
    return;
  }
  if (is_shown_folder(e, dir)) {
    slot.observer = DirListingObserver::observe(dir_listing_handle(e.fs, slot.folder, cx.app()),
                                                cx.app());
  }
}

void refresh_all(FileExplorer& e, ExplorerCx& cx) {
  std::vector<path> folders;
  for (const auto& [key, slot] : e.listings) folders.push_back(slot.folder);
  for (const auto& folder : folders) observe_dir_listing_query(e, cx, folder);
  cx.notify();
}

void set_expanded(FileExplorer& e, ExplorerCx& cx, const path& p, bool expand) {
  const auto key = explorer_path_key(p);
  if (expand) {
    const bool added = e.expanded.insert(key).second;
    // A shown folder opened for the first time is listed at once: its read need not wait for the
    // rows to be collected first.
    const auto opens_shown_folder = [&] {
      const DirEntry* listed = listed_entry(e, p);
      return listed != nullptr && listed->kind == EntryKind::Dir && is_shown_folder(e, p);
    };
    if (added && (e.listings.contains(key) || opens_shown_folder())) {
      observe_dir_listing_query(e, cx, p);
    }
  } else if (e.expanded.erase(key) > 0) {
    for (auto& [k, slot] : e.listings) {
      if (is_within(slot.folder, p)) slot.observer.reset();
    }
  }
  e.rows_dirty = true;
  cx.notify();
}

void activate_row(FileExplorer& e, ExplorerCx& cx, std::size_t index) {
  if (index >= e.rows.size()) return;
  const auto row = e.rows[index];
  if (row.kind == EntryKind::Dir) {
    set_expanded(e, cx, row_path(row), !row.expanded);
    return;
  }
  cx.emit(FileExplorerEvent(ExplorerActivated{row_path(row)}));
}

void reveal_path(FileExplorer& e, ExplorerCx& cx, const path& p) {
  auto ancestor = parent_folder(p);
  while (ancestor && is_within(*ancestor, e.root) && !is_root(e, *ancestor)) {
    e.expanded.insert(explorer_path_key(*ancestor));
    ancestor = parent_folder(*ancestor);
  }
  select_only(e, cx, p);
  e.reveal = p;
  e.rows_dirty = true;
  cx.notify();
}

bool next_shown_entry(const FileExplorer& e, const DirEntry& entry) {
  if (entry.hidden && !e.show_hidden) return false;
  if (entry.kind != EntryKind::Dir && !e.accept_items.empty() &&
      !matches_filter_items(e.accept_items, last_component(entry.path))) {
    return false;
  }
  if (e.filter && !e.filter(entry)) return false;
  return true;
}

void collect_rows(const FileExplorer& e, const path& folder, int depth,
                  std::vector<ExplorerRow>& rows, std::vector<std::shared_ptr<const DirEntries>>& lists,
                  Paths& to_fetch) {
  if (e.edit) {
    if (const auto* create = std::get_if<CreateEdit>(&e.edit->mode);
        create && same_path(create->parent, folder)) {
      DirEntry made;
      made.path = folder / "";
      made.kind = create->folder ? EntryKind::Dir : EntryKind::File;
      auto own = std::make_shared<const DirEntries>(DirEntries{std::move(made)});
      ExplorerRow pending;
      pending.entry = &own->front();
      pending.depth = depth;
      pending.index = 0;
      pending.count = 1;
      pending.kind = pending.entry->kind;
      pending.row_kind =
          create->folder ? ExplorerRowKind::PendingFolder : ExplorerRowKind::PendingFile;
      rows.push_back(pending);
      lists.push_back(std::move(own));
    }
  }
  const auto* slot = listing_slot(e, folder);
  if (slot == nullptr) {
    to_fetch.push_back(folder);
    return;
  }
  if (!slot->entries) return;
  lists.push_back(slot->entries);
  // The rows of this folder first, then each open subfolder's below its row: the count of a
  // level is known only once it is filtered.
  const std::size_t first = rows.size();
  const bool any_expanded = !e.expanded.empty();
  const DirEntries& entries = *slot->entries;
  auto add_row = [&](const DirEntry& entry, std::vector<ExplorerRow>& out) {
    if (!next_shown_entry(e, entry)) return;
    ExplorerRow row;
    row.entry = &entry;
    row.depth = depth;
    row.kind = entry.kind;
    row.plain_path = slot->plain_paths;
    const auto at = static_cast<std::size_t>(&entry - entries.data());
    row.lead = at < slot->leads.size() ? slot->leads[at] : type_ahead_lead(entry.name);
    if (any_expanded && entry.kind == EntryKind::Dir) {
      row.expanded = slot->plain_paths ? e.expanded.contains(entry.path.native())
                                       : is_expanded(e, entry.path);
    }
    out.push_back(row);
  };
  // The filter reads every entry, which lie all over the heap: a large listing is filtered by a
  // few threads, each part's rows kept in order.
  const std::size_t parts = part_count(entries.size(), 16384, 4);
  if (parts == 1) {
    for (const auto& entry : entries) add_row(entry, rows);
  } else {
    std::vector<std::vector<ExplorerRow>> found(parts);
    run_in_parts(entries.size(), parts, [&](std::size_t part, std::size_t from, std::size_t to) {
      found[part].reserve(to - from);
      for (std::size_t i = from; i < to; ++i) add_row(entries[i], found[part]);
    });
    for (const auto& part : found) rows.insert(rows.end(), part.begin(), part.end());
  }
  const std::size_t count = rows.size() - first;
  bool nested = false;
  for (std::size_t i = first; i < rows.size(); ++i) {
    rows[i].index = i - first;
    rows[i].count = count;
    nested = nested || rows[i].expanded;
  }
  if (!nested) return;
  // Open subfolders: their rows go in below their own, so the level is spliced, a run of rows
  // between two open ones at a time.
  std::vector<ExplorerRow> level(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.end());
  rows.resize(first);
  std::size_t placed = 0;
  for (std::size_t i = 0; i < level.size(); ++i) {
    ExplorerRow& row = level[i];
    if (!row.expanded) continue;
    const auto* child = listing_slot(e, row_path(row));
    row.loading = child == nullptr || !child->settled;
    rows.insert(rows.end(), level.begin() + static_cast<std::ptrdiff_t>(placed),
                level.begin() + static_cast<std::ptrdiff_t>(i + 1));
    placed = i + 1;
    collect_rows(e, row_path(row), depth + 1, rows, lists, to_fetch);
  }
  rows.insert(rows.end(), level.begin() + static_cast<std::ptrdiff_t>(placed), level.end());
}

namespace {

// Asks to be woken when the first read of a folder without a listing yet offers its entries.
void wait_for_early_entries(ListingSlot& slot, const std::shared_ptr<EarlyListing>& early,
                            ExplorerCx& cx) {
  if (slot.early_asked == early) return;
  slot.early_asked = early;
  auto [wake, woken] = fw::oneshot<bool>();
  early->on_offer(std::move(wake));
  cx.spawn([woken = std::move(woken)](fw::WeakEntity<FileExplorer> weak,
                                      fw::AsyncApp app) mutable -> fw::Task<void> {
      if (!(co_await std::move(woken))) co_return;
      // The rows are made as the entries arrive, while the UI thread waits for the next frame,
      // so that frame only draws them.
      static_cast<void>(weak.update(app, [](FileExplorer& e, ExplorerCx& scx) {
        rebuild_rows(e, scx);
        scx.notify();
      }));
    }).detach();
}

// Listings a rebuild lets go of. A large one is freed on a background thread: freeing every
// entry's path and name takes longer than a frame.
class RetiredLists {
 public:
  explicit RetiredLists(fw::App& app) : app_(app) {}
  RetiredLists(const RetiredLists&) = delete;
  RetiredLists& operator=(const RetiredLists&) = delete;
  ~RetiredLists() {
    if (!lists_.empty()) app_.background().release(std::move(lists_));
  }
  void add(std::shared_ptr<const DirEntries> list) {
    if (list && list->size() >= kFreedAway) lists_.push_back(std::move(list));
  }

 private:
  // Even a thousand entries take a good part of a millisecond to free.
  static constexpr std::size_t kFreedAway = 256;
  fw::App& app_;
  std::vector<std::shared_ptr<const DirEntries>> lists_;
};

// Brings one slot in step with its query; true when anything changed. Until a folder's first
// listing arrives, the entries its read offered early stand in for it.
bool sync_slot(ListingSlot& slot, ExplorerCx& cx, RetiredLists& retired) {
  fw::App& app = cx.app();
  std::shared_ptr<const DirEntries> result;
  std::optional<std::string> error;
  bool busy = false;
  bool early = false;
  if (slot.observer) {
    auto entry = slot.observer->entry(app);
    if (entry) {
      const auto& state = entry->state().get(app);
      const auto fetch = entry->read_entry_fetch_state(app);
      busy = state.status == query::QueryStatus::Pending ||
             fetch.status == query::FetchStatus::Fetching;
      if (state.status == query::QueryStatus::Error && state.error) {
        error = *state.error;
      } else {
        result = state.data;
      }
      if (!result && !error && busy) {
        if (const auto& offered_by = entry->key().early) {
          result = offered_by->offered();
          if (result) {
            early = true;
          } else if (slot.early && slot.seen) {
            // The read has just ended and its listing is on the way: the early rows stay.
            result = slot.seen;
            early = true;
          } else {
            wait_for_early_entries(slot, offered_by, cx);
          }
        }
      }
    } else {
      busy = true;
    }
  } else {
    // An idle slot keeps its last state.
    result = slot.seen;
    error = slot.error;
    busy = false;
  }
  const bool settled = result != nullptr || error.has_value();
  if (result == slot.seen && busy == slot.busy && settled == slot.settled && error == slot.error &&
      early == slot.early) {
    return false;
  }
  slot.early = early;
  if (result && result != slot.seen) {
    if (!slot.entries || *slot.entries != *result) {
      retired.add(std::exchange(slot.entries, result));
      const std::string key = explorer_path_key(slot.folder);
      // A pass over every entry's path and name, which lie all over the heap: a large listing
      // is looked at by a few threads.
      const DirEntries& entries = *result;
      const std::size_t n = entries.size();
      const std::size_t parts = part_count(n, 16384, 4);
      std::vector<std::uint8_t> plain(parts, 1);
      slot.leads.assign(n, 0);
      run_in_parts(n, parts, [&](std::size_t part, std::size_t from, std::size_t to) {
        bool all = true;
        for (std::size_t i = from; i < to; ++i) {
          all = all && is_plain_child(entries[i].path.native(), key);
          slot.leads[i] = type_ahead_lead(entries[i].name);
        }
        plain[part] = all ? 1 : 0;
      });
      slot.plain_paths = std::ranges::all_of(plain, [](std::uint8_t p) { return p != 0; });
    }
    retired.add(std::exchange(slot.seen, result));
  }
  if (!result && error) {
    retired.add(std::exchange(slot.entries, nullptr));
    retired.add(std::exchange(slot.seen, nullptr));
  }
  slot.busy = busy;
  slot.settled = settled;
  slot.error = error;
  return true;
}

}  // namespace

void rebuild_rows(FileExplorer& e, ExplorerCx& cx) {
  RetiredLists retired(cx.app());
  for (int pass = 0; pass < 64; ++pass) {
    for (auto& [key, slot] : e.listings) {
      if (sync_slot(slot, cx, retired)) e.rows_dirty = true;
    }
    if (!e.rows_dirty) return;
    e.rows_dirty = false;

    std::vector<ExplorerRow> rows;
    rows.reserve(e.rows.size());
    std::vector<std::shared_ptr<const DirEntries>> lists;
    Paths to_fetch;
    collect_rows(e, e.root, 1, rows, lists, to_fetch);
    e.rows = std::move(rows);
    for (auto& list : std::exchange(e.row_lists, std::move(lists))) retired.add(std::move(list));
    for (const auto& folder : to_fetch) observe_dir_listing_query(e, cx, folder);
    if (!to_fetch.empty()) e.rows_dirty = true;

    // Prune the selection: only paths gone from a finished listing leave it.
    if (!e.selection.empty()) {
      std::vector<bool> found(e.selection.size(), false);
      scan_rows_for(e, e.selection, [&](std::size_t, std::size_t k) { found[k] = true; });
      Paths kept;
      for (std::size_t k = 0; k < e.selection.size(); ++k) {
        const auto& p = e.selection[k];
        bool keep = true;
        if (!found[k]) {
          // A folder inside a closed one keeps its slot and its open mark but shows nothing:
          // its entries stay selected as the closed folder's own do.
          auto parent = parent_folder(p);
          if (parent && is_shown_folder(e, *parent)) {
            const auto* slot = listing_slot(e, *parent);
            keep = !(slot && slot->settled && !slot->busy);
          }
        }
        if (keep) kept.push_back(p);
      }
      if (kept.size() != e.selection.size()) {
        e.selection = std::move(kept);
        emit_selection(cx, e.selection);
      }
    }

    if (e.reveal) {
      if (auto row = entry_row_of(e, *e.reveal)) {
        e.cursor = *e.reveal;
        e.reveal.reset();
        e.scroll_reveal = *row;
      }
    }
  }
}

std::string row_name(const ExplorerRow& row) { return display_text(row.entry->name); }

std::uint8_t type_ahead_lead(std::string_view name) {
  if (name.empty()) return 0;
  const auto c = static_cast<unsigned char>(name[0]);
  if (c < 32 || c == 127) return 0;  // shown as U+FFFD
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + 32) : c;
  // U+0130 and the Kelvin sign lower-case to ASCII; C2 80 to C2 9F are control characters.
  if (name.starts_with("\xC4\xB0") || name.starts_with("\xE2\x84\xAA") ||
      (c == 0xC2 && name.size() > 1 && static_cast<unsigned char>(name[1]) <= 0x9F)) {
    return 0;
  }
  return kLeadBeyondAscii;
}

std::optional<std::size_t> entry_row_of(const FileExplorer& e, const path& p) {
  const std::string key = explorer_path_key(p);
  for (std::size_t i = 0; i < e.rows.size(); ++i) {
    if (row_shows_key(e.rows[i], key)) return i;
  }
  return std::nullopt;
}

std::vector<bool> rows_showing(const FileExplorer& e, const Paths& paths) {
  std::vector<bool> out(e.rows.size(), false);
  scan_rows_for(e, paths, [&](std::size_t row, std::size_t) { out[row] = true; });
  return out;
}

// ---- Selection ----

bool is_selected(const FileExplorer& e, const path& p) {
  return std::ranges::any_of(e.selection, [&](const path& s) { return same_path(s, p); });
}

std::optional<std::size_t> cursor_row(const FileExplorer& e) {
  if (!e.cursor) return std::nullopt;
  // The cursor rarely moves far between asks: its last row is tried first.
  if (e.cursor_hint < e.rows.size()) {
    const auto& row = e.rows[e.cursor_hint];
    if (row.row_kind == ExplorerRowKind::Entry && row.plain_path &&
        row_path(row).native() == explorer_path_key(*e.cursor)) {
      return e.cursor_hint;
    }
  }
  auto found = entry_row_of(e, *e.cursor);
  if (found) e.cursor_hint = *found;
  return found;
}

void select_only(FileExplorer& e, ExplorerCx& cx, const path& p) {
  e.anchor = p;
  e.cursor = p;
  if (!(e.selection.size() == 1 && same_path(e.selection.front(), p))) {
    e.selection = {p};
    emit_selection(cx, e.selection);
  }
  cx.notify();
}

void toggle_selected(FileExplorer& e, ExplorerCx& cx, const path& p) {
  auto it = std::ranges::find_if(e.selection, [&](const path& s) { return same_path(s, p); });
  if (it != e.selection.end()) {
    e.selection.erase(it);
  } else {
    e.selection.push_back(p);
  }
  e.anchor = p;
  e.cursor = p;
  emit_selection(cx, e.selection);
  cx.notify();
}

void select_range(FileExplorer& e, ExplorerCx& cx, std::size_t index) {
  if (index >= e.rows.size()) return;
  std::size_t from = index;
  if (e.anchor) {
    if (auto row = entry_row_of(e, *e.anchor)) from = *row;
  }
  const auto [lo, hi] = std::minmax(from, index);
  Paths next;
  for (std::size_t i = lo; i <= hi; ++i) {
    if (e.rows[i].row_kind == ExplorerRowKind::Entry) next.push_back(row_path(e.rows[i]));
  }
  e.cursor = row_path(e.rows[index]);
  const bool same = next.size() == e.selection.size() &&
                    std::ranges::equal(next, e.selection, [](const path& a, const path& b) {
                      return same_path(a, b);
                    });
  if (!same) {
    e.selection = std::move(next);
    emit_selection(cx, e.selection);
  }
  cx.notify();
}

void select_row(FileExplorer& e, ExplorerCx& cx, std::size_t index, bool extend) {
  if (index >= e.rows.size()) return;
  if (extend && e.multiple) {
    select_range(e, cx, index);
  } else {
    select_only(e, cx, row_path(e.rows[index]));
  }
  e.cursor_hint = index;
  e.scroll_reveal = index;
  cx.notify();
}

void select_all(FileExplorer& e, ExplorerCx& cx) {
  Paths all;
  for (const auto& row : e.rows) {
    if (row.row_kind == ExplorerRowKind::Entry) all.push_back(row_path(row));
  }
  e.selection = std::move(all);
  emit_selection(cx, e.selection);
  cx.notify();
}

// ---- Commands ----

path target_folder(const FileExplorer& e) {
  if (auto row = cursor_row(e)) {
    if (e.rows[*row].kind == EntryKind::Dir) return *e.cursor;
    return parent_folder(*e.cursor).value_or(e.root);
  }
  return e.root;
}

std::string paths_text(const Paths& paths) {
  std::string out;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) out += '\n';
    out += path_display_text(paths[i]);
  }
  return out;
}

void copy_selected_paths(const FileExplorer& e, fw::App& app) {
  if (auto* clipboard = use::installed_clipboard(app)) clipboard->write_text(paths_text(e.selection));
}

void cut_or_copy(FileExplorer& e, ExplorerCx& cx, bool cut) {
  e.clipboard = ExplorerClipboard{e.selection, cut};
  copy_selected_paths(e, cx.app());
  cx.notify();
}

void paste(FileExplorer& e, ExplorerCx& cx) {
  if (e.read_only || e.edit || !e.clipboard) return;
  auto target = target_folder(e);
  auto paths = e.clipboard->paths;
  const bool cut = e.clipboard->cut;
  if (cut) e.clipboard.reset();
  transfer_entries(e, cx, std::move(paths), std::move(target), cut);
}

void drop_paths(FileExplorer& e, ExplorerCx& cx, Paths paths, const path& target, bool copy) {
  if (e.read_only) return;
  if (!copy) {
    std::erase_if(paths, [&](const path& p) { return is_within(target, p); });
  }
  if (paths.empty()) return;
  transfer_entries(e, cx, std::move(paths), target, !copy);
}

void duplicate_selected(FileExplorer& e, ExplorerCx& cx) {
  if (e.read_only || e.edit || e.selection.empty() || !e.operations) return;
  auto selection = e.selection;
  auto job = e.operations->update(cx.app(), [&](FileOperations& ops, Ops& ocx) {
    return duplicate_entries(ops, ocx, selection);
  });
  track_operation(e, cx, std::move(job));
}

std::optional<path> next_after_delete(const FileExplorer& e) {
  std::vector<bool> selected(e.rows.size(), false);
  std::vector<bool> shown(e.selection.size(), false);
  scan_rows_for(e, e.selection, [&](std::size_t row, std::size_t k) {
    selected[row] = true;
    shown[k] = true;
  });
  std::optional<std::size_t> last;
  for (std::size_t i = 0; i < e.rows.size(); ++i) {
    if (selected[i]) last = i;
  }
  if (!last) return std::nullopt;
  // A row inside a selected folder follows that folder's row, deeper: one pass marks them, where
  // asking every row about every selected path took seconds for a large selection.
  std::vector<bool> deleted(e.rows.size(), false);
  std::optional<int> deleted_depth;
  for (std::size_t i = 0; i < e.rows.size(); ++i) {
    if (deleted_depth && e.rows[i].depth <= *deleted_depth) deleted_depth.reset();
    if (selected[i] && !deleted_depth) deleted_depth = e.rows[i].depth;
    deleted[i] = deleted_depth.has_value();
  }
  // Selected paths no row shows are asked about by path.
  Paths unshown;
  for (std::size_t k = 0; k < e.selection.size(); ++k) {
    if (!shown[k]) unshown.push_back(e.selection[k]);
  }
  auto usable = [&](std::size_t i) {
    return e.rows[i].row_kind == ExplorerRowKind::Entry && !deleted[i] &&
           (unshown.empty() || !below_any(row_path(e.rows[i]), unshown));
  };
  for (std::size_t i = *last + 1; i < e.rows.size(); ++i) {
    if (usable(i)) return row_path(e.rows[i]);
  }
  for (std::size_t i = *last; i-- > 0;) {
    if (usable(i)) return row_path(e.rows[i]);
  }
  return std::nullopt;
}

std::string permanent_delete_title(const Paths& paths) {
  if (paths.size() == 1) {
    const auto name = file_name_bytes(paths.front());
    return fmt::format("Permanently delete '{}'?", display_text(name));
  }
  return fmt::format("Permanently delete {} items?", paths.size());
}

namespace {

// Deletes for good what `delete_selected` captured, once the question is answered yes.
void confirm_permanent_delete(ExplorerCx& cx, fw::Task<bool> answer, Paths paths,
                              std::optional<path> next) {
  cx.spawn([answer = std::move(answer), paths = std::move(paths), next = std::move(next)](
               fw::WeakEntity<FileExplorer> weak, fw::AsyncApp app) mutable -> fw::Task<void> {
    const bool yes = co_await std::move(answer);
    if (!yes) co_return;
    static_cast<void>(weak.update(app, [&](FileExplorer& self, ExplorerCx& scx) {
      delete_and_reselect(self, scx, std::move(paths), std::move(next), true);
    }));
  }).detach();
}

// Reveals the last path an operation made and, where several may be selected, selects them all.
void reveal_operation_result(ExplorerCx& cx, fw::Task<FsResult<Paths>> job) {
  cx.spawn([job = std::move(job)](fw::WeakEntity<FileExplorer> weak,
                                  fw::AsyncApp app) mutable -> fw::Task<void> {
    auto result = co_await std::move(job);
    if (!result || result->empty()) co_return;
    static_cast<void>(weak.update(app, [&](FileExplorer& self, ExplorerCx& scx) {
      reveal_path(self, scx, result->back());
      if (self.multiple) {
        self.selection = *result;
        emit_selection(scx, self.selection);
      }
    }));
  }).detach();
}

}  // namespace

void delete_selected(FileExplorer& e, ExplorerCx& cx, bool permanent) {
  if (e.read_only || e.edit || e.selection.empty()) return;
  auto next = next_after_delete(e);
  if (!permanent) {
    // The selection is replaced at once, so its paths are handed over rather than copied.
    delete_and_reselect(e, cx, std::exchange(e.selection, {}), std::move(next), false);
    return;
  }
  auto paths = e.selection;
  ConfirmOptions options;
  options.title = permanent_delete_title(paths);
  options.description = "This action is irreversible.";
  options.confirm_label = "Delete";
  options.cancel_label = "Cancel";
  options.icon = "i-lucide-trash-2";
  options.colour = theme::ColorRole::Error;
  confirm_permanent_delete(cx, await_confirmation(confirm(cx.app(), std::move(options)), cx.app()),
                           std::move(paths), std::move(next));
}

void track_operation(FileExplorer&, ExplorerCx& cx, fw::Task<FsResult<Paths>> job) {
  reveal_operation_result(cx, std::move(job));
}

// ---- Bindings to the file operations ----

void on_undo_action(FileExplorer& e, ExplorerCx& cx) {
  if (e.read_only || e.edit || !e.operations) return;
  e.operations->update(cx.app(), [](FileOperations& ops, Ops& ocx) { undo(ops, ocx); });
}

void on_redo_action(FileExplorer& e, ExplorerCx& cx) {
  if (e.read_only || e.edit || !e.operations) return;
  e.operations->update(cx.app(), [](FileOperations& ops, Ops& ocx) { redo(ops, ocx); });
}

void transfer_entries(FileExplorer& e, ExplorerCx& cx, Paths paths, path target, bool is_move) {
  if (!e.operations) return;
  auto job = e.operations->update(cx.app(), [&](FileOperations& ops, Ops& ocx) {
    return is_move ? move_entries(ops, ocx, std::move(paths), target)
                   : copy_entries(ops, ocx, std::move(paths), target);
  });
  if (!is_root(e, target)) {
    e.expanded.insert(explorer_path_key(target));
    e.rows_dirty = true;
    cx.notify();
  }
  track_operation(e, cx, std::move(job));
}

void delete_and_reselect(FileExplorer& e, ExplorerCx& cx, Paths paths, std::optional<path> next,
                         bool permanently) {
  if (e.operations) {
    e.operations
        ->update(cx.app(),
                 [&](FileOperations& ops, Ops& ocx) {
                   return delete_entries(ops, ocx, std::move(paths), permanently);
                 })
        .detach();
  }
  if (next) {
    select_only(e, cx, *next);
  } else {
    e.selection.clear();
    emit_selection(cx, e.selection);
    cx.notify();
  }
}

void on_file_operations_event(FileExplorer& e, ExplorerCx& cx, const FileOperationsEvent& event) {
  if (const auto* changed = std::get_if<FileOperationsChanged>(&event)) {
    for (const auto& folder : changed->folders) {
      if (e.listings.contains(explorer_path_key(folder))) observe_dir_listing_query(e, cx, folder);
    }
    cx.notify();
  } else if (const auto* failed = std::get_if<FileOperationsFailed>(&event)) {
    show_operation_failure(failed->message, cx.app());
  }
}

// ---- Entry filter ----

bool name_filter_matches(const DirEntry& entry, std::string_view query, bool folders_only) {
  if (entry.kind == EntryKind::Dir) return true;
  if (folders_only) return false;
  if (query.empty()) return true;
  // Called for every entry of a listing: one buffer per thread instead of a string per name.
  thread_local std::string folded;
  folded.clear();
  velpra::text::append_lowercase(entry.name, folded);
  return folded.find(query) != std::string::npos;
}

void set_entry_filter(FileExplorer& e, ExplorerCx& cx, std::string query, bool folders_only) {
  e.filter = [query = std::move(query), folders_only](const DirEntry& entry) {
    return name_filter_matches(entry, query, folders_only);
  };
  e.rows_dirty = true;
  cx.notify();
}

// ---- Inline edit ----

std::size_t edit_stem_end(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot != std::string_view::npos && dot > 0 ? dot : name.size();
}

bool name_matches_file_name(std::string_view text, const path& p) {
  if (!p.has_filename()) return false;
  return display_text(file_name_bytes(p)) == text;
}

namespace {

// Focus left the name field: clicking elsewhere or tabbing away confirms the name.
void commit_edit_on_blur(const fw::WeakEntity<FileExplorer>& weak, fw::Window& window,
                         fw::App& app) {
  static_cast<void>(
      weak.update(app, [&](FileExplorer& self, ExplorerCx& cx) { commit_edit(self, cx, window); }));
}

}  // namespace

void begin_edit(FileExplorer& e, ExplorerCx& cx, EditMode mode, fw::Window& window) {
  if (const auto* create = std::get_if<CreateEdit>(&mode); create && !is_root(e, create->parent)) {
    e.expanded.insert(explorer_path_key(create->parent));
  }
  std::string text;
  if (const auto* rename = std::get_if<RenameEdit>(&mode)) {
    text = display_text(file_name_bytes(rename->path));
  }
  const std::size_t stem = std::min(text.size(), edit_stem_end(text));
  auto input = new_input_state_with_str(cx.app());
  input.update(cx.app(), [&](InputState& s, fw::Context<InputState>& icx) {
    set_input_text(s, icx, shared_text(text));
    s.selected_range = ByteRange{0, stem};
    s.selection_reversed = false;
  });
  const auto field_focus = input.read(cx.app()).focus_handle;
  field_focus.focus(window);
  auto weak = cx.weak_entity();
  auto subscription = window.on_focus_out(
      field_focus, [weak](fw::Window& w, fw::App& a) { commit_edit_on_blur(weak, w, a); });
  e.edit.reset();
  e.edit.emplace(ExplorerEdit{std::move(mode), std::move(input), std::move(subscription)});
  e.rows_dirty = true;
  cx.notify();
}

void start_new_folder_in(FileExplorer& e, ExplorerCx& cx, std::optional<path> folder,
                         fw::Window& window) {
  if (e.edit) return;
  begin_edit(e, cx, CreateEdit{folder.value_or(e.root), true}, window);
}

void rename_cursor(FileExplorer& e, ExplorerCx& cx, fw::Window& window) {
  if (e.read_only || e.edit || !e.cursor) return;
  if (!cursor_row(e)) return;
  begin_edit(e, cx, RenameEdit{*e.cursor}, window);
}

std::optional<std::string> edit_error(const FileExplorer& e, const fw::App& app) {
  if (!e.edit) return std::nullopt;
  const std::string text = *e.edit->input.read(app).text;
  std::optional<path> folder;
  std::optional<std::string> old_name;
  bool create = false;
  if (const auto* rename = std::get_if<RenameEdit>(&e.edit->mode)) {
    folder = parent_folder(rename->path);
    if (!folder) return std::nullopt;
    if (rename->path.has_filename()) old_name = file_name_bytes(rename->path);
  } else {
    folder = std::get<CreateEdit>(e.edit->mode).parent;
    create = true;
  }
  if (auto message = validate_entry_name(text)) {
    if (create && text.empty()) return std::nullopt;
    return message;
  }
  const auto* slot = listing_slot(e, *folder);
  if (slot == nullptr || !slot->entries) return std::nullopt;
  const bool case_sensitive = e.fs->capabilities().case_sensitive;
  const std::string wanted = case_sensitive ? text : velpra::text::lowercase(text);
  for (const auto& entry : *slot->entries) {
    if (old_name && file_name_bytes(entry.path) == *old_name) continue;
    const bool same =
        case_sensitive ? entry.name == text : velpra::text::lowercase(entry.name) == wanted;
    if (same) {
      return fmt::format(
          "A file or folder {} already exists at this location. Please choose a different name.",
          text);
    }
  }
  return std::nullopt;
}

namespace {

void reveal_created_entry(ExplorerCx& cx, fw::Task<FsResult<path>> job) {
  cx.spawn([job = std::move(job)](fw::WeakEntity<FileExplorer> weak,
                                  fw::AsyncApp app) mutable -> fw::Task<void> {
    auto result = co_await std::move(job);
    if (!result) co_return;
    static_cast<void>(weak.update(
        app, [&](FileExplorer& self, ExplorerCx& scx) { reveal_path(self, scx, *result); }));
  }).detach();
}

}  // namespace

void commit_edit(FileExplorer& e, ExplorerCx& cx, fw::Window& window) {
  if (!e.edit) return;
  const std::string name = trim_spaces(*e.edit->input.read(cx.app()).text);
  const auto error = edit_error(e, cx.app());
  const bool had_focus = e.edit->input.read(cx.app()).focus_handle.is_focused(window);
  auto edit = std::move(*e.edit);
  e.edit.reset();
  e.rows_dirty = true;
  if (had_focus) e.focus_handle.focus(window);
  cx.notify();
  if (error || name.empty() || !e.operations) return;
  if (const auto* rename = std::get_if<RenameEdit>(&edit.mode)) {
    if (name_matches_file_name(name, rename->path)) return;
    auto job = e.operations->update(cx.app(), [&](FileOperations& ops, Ops& ocx) {
      return rename_entry(ops, ocx, rename->path, name);
    });
    reveal_created_entry(cx, std::move(job));
  } else {
    const auto& create = std::get<CreateEdit>(edit.mode);
    auto job = e.operations->update(cx.app(), [&](FileOperations& ops, Ops& ocx) {
      return create_entry(ops, ocx, create.parent, name, create.folder);
    });
    reveal_created_entry(cx, std::move(job));
  }
}

void cancel_edit(FileExplorer& e, ExplorerCx& cx, fw::Window& window) {
  if (!e.edit) return;
  e.edit.reset();
  e.rows_dirty = true;
  e.focus_handle.focus(window);
  cx.notify();
}

}  // namespace vorl::components
