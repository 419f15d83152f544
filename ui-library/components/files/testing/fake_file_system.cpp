/*
 * Keeps a whole folder tree in one flat map, from normalised path text to node, and answers file
 * operations from it. The operations built on `run` are counted and given their failure and delay
 * at the moment of the call, then do their work later as one locked step on the executor. Tasks
 * share ownership of the state, so they can finish after the fake itself is gone. One
 * non-recursive mutex guards everything: the helpers inside the state expect it to be held, while
 * the public methods take it themselves and so must not be called from an operation's body.
 */
#include "ui-library/components/files/testing/fake_file_system.h"

#include <algorithm>

#include "base/text/case_mapping.h"
#include "base/text/utf8.h"
#include "ui-library/components/files/explorer/name_order.h"
#include "ui-library/components/files/fs/paths.h"

namespace vorl::components::testing {

using std::filesystem::path;

struct FakeFileSystem::State {
  mutable std::mutex mutex;
  FileSystemCapabilities caps{
      .trash = false, .watch_changes = true, .restore = false, .case_sensitive = false};
  // The key is for lookup and the node's own `path` keeps the spelling. With case ignored,
  // "/Docs/A.txt" is stored under "/docs/a.txt" and still reported as "/Docs/A.txt".
  std::map<std::string, Node> nodes;  // by key
  std::vector<Trashed> trash;
  std::size_t trash_counter = 0;
  std::map<std::size_t, FsError> fail_at;
  std::map<std::string, FsError> fail_for;
  std::map<std::string, fw::Duration> delays;
  bool offer_early = false;
  std::map<std::string, std::size_t> counts;
  std::size_t total = 0;
  std::vector<std::pair<std::string, fw::Sender<std::vector<path>>>> watchers;

  // Turns each spelling of a path into one lookup key: "/Docs/./A/" becomes "/docs/a" when case is
  // ignored. Dot-dot is folded as text, without looking at links. The length check keeps "/" from
  // being stripped to nothing.
  std::string key(const path& p) const {
    std::string normal = p.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return caps.case_sensitive ? normal : velpra::text::lowercase(normal);
  }
  // Finds the entry itself and does not follow a link. The pointer stays good while other nodes
  // are added, but not once its own node is erased.
  Node* find(const path& p) {
    auto it = nodes.find(key(p));
    return it == nodes.end() ? nullptr : &it->second;
  }
  bool has_parent_dir(const path& p) {
    auto parent = parent_folder(p);
    if (!parent) return false;
    // The parent has to be a folder entry; a link that leads to a folder does not count.
    Node* n = find(*parent);
    return n != nullptr && n->kind == EntryKind::Dir;
  }
  // Keys of `p` and everything below it.
  std::vector<std::string> subtree(const path& p) {
    std::vector<std::string> keys;
    std::string k = key(p);
    // The added slash keeps "/a" from also matching "/ab". The root already ends in one, and "//"
    // would match nothing.
    std::string prefix = k == "/" ? "/" : k + "/";
    for (auto& [key_, node] : nodes) {
      if (key_ == k || key_.starts_with(prefix)) keys.push_back(key_);
    }
    return keys;
  }
  // Tells only the watchers of the folder directly above `p`, and the event names that folder, not
  // the entry. Watchers further up hear nothing, and a failed send is ignored.
  void changed(const path& p) {
    auto parent = parent_folder(p);
    if (!parent) return;
    std::string k = key(*parent);
    for (auto& [dir, sender] : watchers) {
      if (dir == k) static_cast<void>(sender.send({*parent}));
    }
  }
  // Moves (or copies) `from` and its subtree to `to`.
  void transplant(const path& from, const path& to, bool keep_source) {
    // The nodes are copied out before anything is erased or inserted, because old and new keys can
    // be the same: renaming "/a.txt" to "/A.txt" with case ignored removes and refills one key.
    std::vector<Node> moved;
    for (auto& k : subtree(from)) moved.push_back(nodes[k]);
    if (!keep_source) {
      for (auto& k : subtree(from)) nodes.erase(k);
    }
    // Cuts the old prefix by length. Moving "/docs" to "/x" takes 5 characters off a stored
    // "/Docs/A.txt", leaving "/A.txt", so the result is "/x/A.txt". For the moved entry itself
    // nothing is left, and it becomes exactly `to`.
    std::size_t base = from.lexically_normal().string().size();
    for (auto& node : moved) {
      std::string rest = node.path.lexically_normal().string().substr(base);
      node.path = path(to.lexically_normal().string() + rest);
      nodes[key(node.path)] = node;
    }
  }
  DirEntry entry_of(const Node& node, const path& shown) {
    DirEntry e;
    e.path = shown;
    std::string name = file_name_bytes(shown);
    // A path without a last component, such as "/", is shown by its full text so that the name is
    // not empty.
    e.name = velpra::text::to_valid_utf8(name.empty() ? shown.string() : name);
    e.hidden = e.name.starts_with('.');
    e.kind = node.kind;
    e.modified_ns = node.modified_ns;
    const Node* target = &node;
    if (node.kind == EntryKind::Symlink) {
      // A link is followed one step and then reports its target's kind, time and size. If the
      // target is missing or is itself a link, the entry stays a link with size 0.
      if (Node* t = find(node.target); t != nullptr && t->kind != EntryKind::Symlink) {
        target = t;
        e.kind = t->kind;
        e.modified_ns = t->modified_ns;
      }
    }
    e.size = target->kind == EntryKind::File ? target->content.size() : 0;
    return e;
  }
};

namespace {

FsError enoent() { return os_error(ENOENT); }

}  // namespace

FakeFileSystem::FakeFileSystem(fw::BackgroundExecutor executor)
    : executor_(std::move(executor)), state_(std::make_shared<State>()) {
  // The root must exist from the start, because creating or writing "/x" first checks that its
  // parent is a folder.
  state_->nodes["/"] = Node{.path = "/", .kind = EntryKind::Dir};
}

void FakeFileSystem::set_capabilities(FileSystemCapabilities caps) {
  std::lock_guard lock(state_->mutex);
  bool rekey = caps.case_sensitive != state_->caps.case_sensitive;
  // Set before rekeying, since `key` reads the case rule from here. When case stops mattering,
  // "/A.txt" and "/a.txt" fall on one key and the later in map order, "/a.txt", wins. Keys already
  // stored for failures, delays and watchers are not rebuilt, so choose the capabilities first.
  state_->caps = caps;
  if (rekey) {
    std::map<std::string, Node> nodes;
    for (auto& [k, node] : state_->nodes) nodes[state_->key(node.path)] = node;
    state_->nodes = std::move(nodes);
  }
}

void FakeFileSystem::add_dir(const path& p) {
  std::lock_guard lock(state_->mutex);
  path so_far = "/";
  for (const auto& part : p.lexically_normal().relative_path()) {
    // A trailing slash leaves an empty last component after normalising; it names no folder of its
    // own.
    if (part.empty()) continue;
    so_far /= part;
    if (!state_->find(so_far)) {
      state_->nodes[state_->key(so_far)] = Node{.path = so_far, .kind = EntryKind::Dir};
    }
  }
}

void FakeFileSystem::add_file(const path& p, std::string content, std::int64_t modified_ns) {
  // Called before the lock is taken, because `add_dir` locks the same mutex.
  if (auto parent = parent_folder(p)) add_dir(*parent);
  std::lock_guard lock(state_->mutex);
  state_->nodes[state_->key(p)] = Node{.path = p.lexically_normal(),
                                       .kind = EntryKind::File,
                                       .content = std::move(content),
                                       .modified_ns = modified_ns};
}

void FakeFileSystem::add_link(const path& p, const path& target) {
  if (auto parent = parent_folder(p)) add_dir(*parent);
  std::lock_guard lock(state_->mutex);
  // The target is stored without a check, so a test can make a dangling link or a loop.
  state_->nodes[state_->key(p)] =
      Node{.path = p.lexically_normal(), .kind = EntryKind::Symlink, .target = target};
}

void FakeFileSystem::fail_call(std::size_t n, FsError error) {
  std::lock_guard lock(state_->mutex);
  // The number counts from the creation of the fake, not from this call: after three operations, 4
  // hits the next one. `clear_failures` does not restart the count.
  state_->fail_at[n] = std::move(error);
}

void FakeFileSystem::fail_path(const path& p, FsError error) {
  std::lock_guard lock(state_->mutex);
  state_->fail_for[state_->key(p)] = std::move(error);
}

void FakeFileSystem::clear_failures() {
  std::lock_guard lock(state_->mutex);
  state_->fail_at.clear();
  state_->fail_for.clear();
}

void FakeFileSystem::delay_path(const path& p, fw::Duration delay) {
  std::lock_guard lock(state_->mutex);
  state_->delays[state_->key(p)] = delay;
}

bool FakeFileSystem::exists(const path& p) const {
  std::lock_guard lock(state_->mutex);
  return state_->find(p) != nullptr;
}

bool FakeFileSystem::is_dir(const path& p) const {
  std::lock_guard lock(state_->mutex);
  auto* n = state_->find(p);
  return n != nullptr && n->kind == EntryKind::Dir;
}

std::optional<std::string> FakeFileSystem::content(const path& p) const {
  std::lock_guard lock(state_->mutex);
  auto* n = state_->find(p);
  if (n == nullptr || n->kind != EntryKind::File) return std::nullopt;
  return n->content;
}

std::optional<path> FakeFileSystem::stored_path(const path& p) const {
  std::lock_guard lock(state_->mutex);
  auto* n = state_->find(p);
  if (n == nullptr) return std::nullopt;
  return n->path;
}

std::size_t FakeFileSystem::trash_size() const {
  std::lock_guard lock(state_->mutex);
  return state_->trash.size();
}

std::size_t FakeFileSystem::calls(const std::string& operation) const {
  std::lock_guard lock(state_->mutex);
  // The total leaves out `watch`, which is counted under its own name only. The names are those
  // given to `run`, so `delete_entry` is "delete" and `restore_from_trash` is "restore".
  if (operation.empty()) return state_->total;
  auto it = state_->counts.find(operation);
  return it == state_->counts.end() ? 0 : it->second;
}

std::vector<std::string> FakeFileSystem::tree() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> out;
  for (auto& [k, node] : state_->nodes) {
    if (k == "/") continue;
    out.push_back(node.path.string() + (node.kind == EntryKind::Dir ? "/" : ""));
  }
  // The map is ordered by key, which may be lowercased, so the stored spellings need sorting
  // again.
  std::ranges::sort(out);
  return out;
}

FileSystemCapabilities FakeFileSystem::capabilities() const {
  std::lock_guard lock(state_->mutex);
  return state_->caps;
}

template <class T, class F>
FsTask<T> FakeFileSystem::run(std::string operation, path first, F body) {
  std::optional<FsError> injected;
  fw::Duration delay{};
  {
    std::lock_guard lock(state_->mutex);
    // Counting and choosing the failure happen during the call, not when the task runs, so call
    // numbers follow the order of the calls whatever the delays.
    ++state_->total;
    ++state_->counts[operation];
    if (auto it = state_->fail_at.find(state_->total); it != state_->fail_at.end()) {
      injected = it->second;
    }
    // Looked up second, so a path's failure replaces one set for this call number. Only the first
    // path is looked up: a rename or copy is matched by its source, not its destination.
    if (auto it = state_->fail_for.find(state_->key(first)); it != state_->fail_for.end()) {
      injected = it->second;
    }
    if (auto it = state_->delays.find(state_->key(first)); it != state_->delays.end()) {
      delay = it->second;
    }
  }
  auto executor = executor_;
  return executor_.spawn([state = state_, injected = std::move(injected), delay, executor,
                          body = std::move(body)]() mutable -> FsTask<T> {
    // Waits without the lock, so other operations can finish meanwhile. An injected failure is
    // also reported only after the delay, and it skips the body, leaving the tree unchanged.
    if (delay > fw::Duration{}) co_await executor.timer(delay);
    if (injected) co_return std::unexpected(*injected);
    // Taken after the last suspension, so the body runs as one step and sees the tree as it is
    // when the delay ends, including changes made while it waited.
    std::lock_guard lock(state->mutex);
    co_return body(*state);
  });
}

namespace {

// The entries of `dir`, as `read_dir` gives them.
FsResult<std::vector<DirEntry>> list_of(FakeFileSystem::State& s, const path& dir) {
  FakeFileSystem::Node* node = s.find(dir);
  if (node == nullptr) return std::unexpected(enoent());
  if (node->kind != EntryKind::Dir) return std::unexpected(os_error(ENOTDIR));
  std::vector<DirEntry> entries;
  std::string k = s.key(dir);
  for (auto& [key, child] : s.nodes) {
    // Skips the folder itself; the test below then keeps only direct children, in key order. A
    // link to a folder was already refused above with ENOTDIR.
    if (key == k) continue;
    auto parent = parent_folder(child.path);
    if (parent && s.key(*parent) == k) entries.push_back(s.entry_of(child, child.path));
  }
  return entries;
}

}  // namespace

FsTask<std::vector<DirEntry>> FakeFileSystem::read_dir(const path& dir) {
  return run<std::vector<DirEntry>>(
      "read_dir", dir,
      [dir](State& s) -> FsResult<std::vector<DirEntry>> { return list_of(s, dir); });
}

FsTask<std::vector<DirEntry>> FakeFileSystem::read_dir_sorted_early(const path& dir,
                                                                    EarlyEntries early) {
  std::optional<std::vector<DirEntry>> offered;
  {
    // Looks directly at the tree instead of through `run`, so this peek is not counted and ignores
    // injected failures and delays. A folder that cannot be listed gives no early offer, only the
    // normal read.
    std::lock_guard lock(state_->mutex);
    if (state_->offer_early) {
      if (auto listed = list_of(*state_, dir)) offered = std::move(*listed);
    }
  }
  auto read = read_dir_sorted(dir);
  if (!offered) return read;
  sort_entries(*offered);
  // Early entries carry names and kinds only; size and time are cleared and marked as not yet
  // read, so a test notices code that relies on them too soon.
  for (DirEntry& entry : *offered) {
    entry.size = 0;
    entry.modified_ns.reset();
    entry.detailed = false;
  }
  return executor_.spawn(
      [offered = std::make_shared<const std::vector<DirEntry>>(std::move(*offered)),
       early = std::move(early),
       read = std::move(read)]() mutable -> FsTask<std::vector<DirEntry>> {
        // Called from the executor's task, before the read is awaited, so the offer arrives even
        // while the read is still held back by its delay.
        early(offered);
        co_return co_await std::move(read);
      });
}

void FakeFileSystem::offer_early_listings(bool offer) {
  std::lock_guard lock(state_->mutex);
  state_->offer_early = offer;
}

FsTask<DirEntry> FakeFileSystem::metadata(const path& p) {
  return run<DirEntry>("metadata", p, [p](State& s) -> FsResult<DirEntry> {
    Node* node = s.find(p);
    if (node == nullptr) return std::unexpected(enoent());
    // Reports the path as asked, while a listing reports it as stored: asking for "/DOCS" gives
    // the name "DOCS" even if the folder was made as "/Docs".
    return s.entry_of(*node, p);
  });
}

FsTask<std::string> FakeFileSystem::read_limited(const path& p, std::uint64_t max_bytes) {
  return run<std::string>("read_limited", p, [p, max_bytes](State& s) -> FsResult<std::string> {
    Node* node = s.find(p);
    if (node != nullptr && node->kind == EntryKind::Symlink) node = s.find(node->target);
    if (node == nullptr) return std::unexpected(enoent());
    if (node->kind == EntryKind::Dir) return std::unexpected(os_error(EISDIR));
    // A longer file is cut without an error: 10 bytes read with a limit of 4 give the first 4.
    // Taking the smaller value first also means the narrowing to `size_t` cannot lose anything.
    return node->content.substr(
        0, static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes, node->content.size())));
  });
}

FsTask<void> FakeFileSystem::write(const path& p, std::string bytes) {
  return run<void>("write", p, [p, bytes = std::move(bytes)](State& s) -> FsResult<void> {
    Node* node = s.find(p);
    if (node != nullptr && node->kind == EntryKind::Dir) {
      return std::unexpected(other_error("is a folder"));
    }
    if (!s.has_parent_dir(p)) return std::unexpected(does_not_exist(p));
    // Overwriting replaces only the content; the entry keeps its spelling and its modification
    // time.
    if (node != nullptr) {
      node->content = bytes;
    } else {
      s.nodes[s.key(p)] = Node{.path = p, .kind = EntryKind::File, .content = bytes};
    }
    s.changed(p);
    return {};
  });
}

FsTask<void> FakeFileSystem::create_file(const path& p) {
  return run<void>("create_file", p, [p](State& s) -> FsResult<void> {
    // Compared by key, so with case ignored "/a.txt" is refused when "/A.txt" exists.
    if (s.find(p) != nullptr) return std::unexpected(os_error(EEXIST));
    if (!s.has_parent_dir(p)) return std::unexpected(enoent());
    s.nodes[s.key(p)] = Node{.path = p.lexically_normal(), .kind = EntryKind::File};
    s.changed(p);
    return {};
  });
}

FsTask<void> FakeFileSystem::create_dir(const path& p) {
  return run<void>("create_dir", p, [p](State& s) -> FsResult<void> {
    if (s.find(p) != nullptr) return std::unexpected(os_error(EEXIST));
    if (!s.has_parent_dir(p)) return std::unexpected(enoent());
    s.nodes[s.key(p)] = Node{.path = p.lexically_normal(), .kind = EntryKind::Dir};
    s.changed(p);
    return {};
  });
}

FsTask<void> FakeFileSystem::rename(const path& from, const path& to) {
  return run<void>("rename", from, [from, to](State& s) -> FsResult<void> {
    if (s.find(from) == nullptr) return std::unexpected(enoent());
    // A rename that changes only the case finds its own source at the destination. This lets
    // "/a.txt" become "/A.txt" instead of failing as already existing.
    bool same_entry = s.key(from) == s.key(to);
    if (s.find(to) != nullptr && !same_entry) return std::unexpected(already_exists(to));
    if (!s.has_parent_dir(to)) return std::unexpected(enoent());
    if (is_within(to, from) && !same_entry) return std::unexpected(os_error(EINVAL));
    s.transplant(from, to, false);
    // Both parent folders are told, so a rename within one folder sends its watchers two events.
    s.changed(from);
    s.changed(to);
    return {};
  });
}

FsTask<void> FakeFileSystem::copy(const path& from, const path& to) {
  return run<void>("copy", from, [from, to](State& s) -> FsResult<void> {
    // Checked first, so an existing destination is the error reported even when the source is
    // missing too. Copying an entry onto itself ends here as well.
    if (s.find(to) != nullptr) return std::unexpected(already_exists(to));
    if (s.find(from) == nullptr) return std::unexpected(enoent());
    if (!s.has_parent_dir(to)) return std::unexpected(enoent());
    if (is_within(to, from)) return std::unexpected(os_error(EINVAL));
    s.transplant(from, to, true);
    s.changed(to);
    return {};
  });
}

FsTask<std::optional<TrashedItem>> FakeFileSystem::delete_entry(const path& p, bool permanently) {
  return run<std::optional<TrashedItem>>(
      "delete", p, [p, permanently](State& s) -> FsResult<std::optional<TrashedItem>> {
        if (s.find(p) == nullptr) return std::unexpected(enoent());
        if (!permanently && !s.caps.trash) {
          return std::unexpected(other_error("This file system has no Trash."));
        }
        // The nodes keep their full paths, which lets a restore put them back without working out
        // new ones.
        Trashed trashed{.original = p.lexically_normal()};
        for (auto& k : s.subtree(p)) {
          trashed.nodes.push_back(s.nodes[k]);
          s.nodes.erase(k);
        }
        s.changed(p);
        if (permanently) return std::nullopt;
        // The name only identifies the deletion, as "/.trash/1" and so on; no such entry is added
        // to the tree. The counter never goes back, so a restored item's name is not used again.
        trashed.item = path("/.trash") / std::to_string(++s.trash_counter);
        s.trash.push_back(trashed);
        return TrashedItem{trashed.item};
      });
}

FsTask<void> FakeFileSystem::restore_from_trash(const path& p, std::optional<TrashedItem> item) {
  return run<void>("restore", p, [p, item](State& s) -> FsResult<void> {
    if (!s.caps.restore) return std::unexpected(other_error("This file system cannot restore."));
    if (s.find(p) != nullptr) return std::unexpected(already_exists(p));
    auto chosen = s.trash.end();
    for (auto it = s.trash.begin(); it != s.trash.end(); ++it) {
      if (!same_path(it->original, p)) continue;
      // An exact item ends the search. Without one, or when none matches, the latest deletion of
      // the path is taken: after deleting "/a.txt" twice, no item means "/.trash/2", and naming
      // "/.trash/1" brings back the older one.
      if (item && it->item == item->item) {
        chosen = it;
        break;
      }
      chosen = it;  // later deletions come later
    }
    if (chosen == s.trash.end()) return std::unexpected(does_not_exist(p));
    for (auto& node : chosen->nodes) s.nodes[s.key(node.path)] = node;
    // Erased only after the nodes are copied back, since `chosen` points into this list.
    s.trash.erase(chosen);
    s.changed(p);
    return {};
  });
}

FsTask<path> FakeFileSystem::canonical(const path& p) {
  return run<path>("canonical", p, [p](State& s) -> FsResult<path> {
    path resolved = "/";
    int hops = 0;
    std::vector<path> parts;
    for (const auto& part : p.lexically_normal().relative_path()) parts.push_back(part);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (parts[i].empty()) continue;
      path next = (resolved / parts[i]).lexically_normal();
      Node* node = s.find(next);
      if (node == nullptr) return std::unexpected(enoent());
      if (node->kind == EntryKind::Symlink) {
        // Limits the links followed in one call, so links that lead to each other end in ELOOP
        // instead of running forever.
        if (++hops > 40) return std::unexpected(os_error(ELOOP));
        path target = node->target.is_absolute() ? node->target : resolved / node->target;
        // Copied out before `parts` is cleared, then put behind the target's components. With "/l"
        // linking to "/d", resolving "/l/x" turns the parts l, x into d, x.
        std::vector<path> rest(parts.begin() + static_cast<std::ptrdiff_t>(i) + 1, parts.end());
        parts.clear();
        for (const auto& t : target.lexically_normal().relative_path()) parts.push_back(t);
        parts.insert(parts.end(), rest.begin(), rest.end());
        resolved = "/";
        // The loop's increment wraps this to 0, so the walk starts again from the root with the
        // new parts.
        i = static_cast<std::size_t>(-1);
        continue;
      }
      // Takes the stored spelling, so "/DOCS" resolves to "/Docs" when case is ignored.
      resolved = node->path;
    }
    return resolved;
  });
}

FolderWatch FakeFileSystem::watch(const path& dir) {
  auto [sender, receiver] = fw::unbounded_channel<std::vector<path>>();
  std::lock_guard lock(state_->mutex);
  // A missing folder is not an error here: the caller gets a receiver that will never deliver
  // anything and a null handle. Nothing is registered or counted.
  if (state_->find(dir) == nullptr) return FolderWatch{std::move(receiver), nullptr};
  std::string k = state_->key(dir);
  state_->watchers.emplace_back(k, std::move(sender));
  ++state_->counts["watch"];
  std::weak_ptr<State> weak = state_;
  // The handle does not own the state; it exists for its deleter, which runs when the last copy is
  // dropped. The weak pointer lets a handle outlive the fake. The deleter takes the mutex, so a
  // handle must not be released while that is held.
  auto handle = std::shared_ptr<void>(state_.get(), [weak, k](void*) {
    if (auto s = weak.lock()) {
      std::lock_guard lock(s->mutex);
      auto it = std::ranges::find_if(s->watchers, [&](auto& w) { return w.first == k; });
      if (it != s->watchers.end()) s->watchers.erase(it);
    }
  });
  return FolderWatch{std::move(receiver), std::move(handle)};
}

}  // namespace vorl::components::testing
