/*
 * Runs file changes as coroutine jobs and keeps their undo history. A request prepares its paths,
 * then `start` counts the job in `running` and spawns it. The job works through the file system,
 * gathers a FileChange for what it did and can take back, and hands the list to `finish`, which
 * reaches the entity through a weak handle and lets finish_job update the stacks and emit events.
 * Undo and redo pop an entry and send it through replay_job, which ends in the same `finish`. Each
 * job must pass through `finish` exactly once, or `running` no longer matches the jobs.
 */
#include "ui-library/components/files/ops/file_operations.h"

#include <fmt/format.h>

#include <algorithm>
#include <ranges>
#include <unordered_set>

#include "ui-library/components/files/fs/paths.h"
#include "ui-library/components/files/ops/entry_name.h"
#include "ui-library/components/files/ops/file_jobs.h"

namespace vorl::components {

using std::filesystem::path;
using Weak = fw::WeakEntity<FileOperations>;
using Paths = std::vector<path>;

std::string operation_label(std::string_view verb, std::size_t count) {
  return count == 1 ? std::string(verb) : fmt::format("{} {} Items", verb, count);
}

namespace {

// The part of `p` before its last "/" when a plain name follows it (not "", "." or ".."): the
// parent folder then depends on that part alone.
std::optional<std::string_view> spelt_folder(const path& p) {
  const std::string_view text = p.native();
  const auto slash = text.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view name = text.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  // Keeps at least one character, so "/notes" is spelt in "/" and not in an empty folder.
  return text.substr(0, std::max<std::size_t>(slash, 1));
}

}  // namespace

std::vector<path> affected_folders(const std::vector<FileChange>& changes) {
  std::vector<path> folders;
  // The changes of a large job share a few folders: a path spelt in a folder seen before is not
  // normalised again (normalising every path took milliseconds on the UI thread).
  std::unordered_set<std::string_view> seen;
  auto add = [&](const path& p) {
    // The set holds views into the paths of `changes`, which must stay untouched while it lives. A
    // path without a plain last name, such as "a/..", skips this shortcut and is compared by its
    // normalised parent.
    if (const auto spelt = spelt_folder(p); spelt && !seen.insert(*spelt).second) return;
    auto parent = parent_folder(p);
    if (!parent) return;
    if (std::ranges::none_of(folders, [&](const path& f) { return same_path(f, *parent); })) {
      folders.push_back(*parent);
    }
  };
  for (const auto& change : changes) {
    std::visit(
        [&](const auto& c) {
          using C = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<C, CreatedChange> || std::is_same_v<C, TrashedChange>) {
            add(c.path);
          } else {
            add(c.from);
            add(c.to);
          }
        },
        change);
  }
  return folders;
}

namespace {

// Changes made before a failure are still recorded, so a move of five entries that stops at the
// fourth can undo three. An empty list leaves both stacks as they are, the redo stack included.
// Changed goes out before Failed, and one job may emit both.
void finish_job(FileOperations& ops, Ops& cx, std::vector<FileChange> changes, std::string label,
                HistoryDirection direction, const std::optional<std::string>& failure) {
  if (ops.running > 0) --ops.running;
  auto folders = affected_folders(changes);
  if (!changes.empty()) {
    UndoEntry entry{std::move(changes), std::move(label)};
    switch (direction) {
      case HistoryDirection::Do:
        ops.undo_stack.push_back(std::move(entry));
        // Steps of thousands of paths take milliseconds to free.
        if (!ops.redo_stack.empty()) {
          cx.app().background().release(std::exchange(ops.redo_stack, {}));
        }
        break;
      case HistoryDirection::Undo:
        ops.redo_stack.push_back(std::move(entry));
        break;
      case HistoryDirection::Redo:
        // The redo stack is kept here, unlike after new work: the steps still on it follow on this
        // one.
        ops.undo_stack.push_back(std::move(entry));
        break;
    }
  }
  if (!folders.empty()) cx.emit(FileOperationsEvent(FileOperationsChanged{std::move(folders)}));
  if (failure) cx.emit(FileOperationsEvent(FileOperationsFailed{*failure}));
  cx.notify();
}

// Records the job's end; an owner that is gone records nothing and turns the result into an error.
template <class T>
FsResult<T> finish(const Weak& weak, const fw::AsyncApp& app, std::vector<FileChange> changes,
                   std::string label, HistoryDirection direction, FsResult<T> result) {
  std::optional<std::string> failure;
  if (!result) failure = result.error().message;
  auto done = weak.update(app, [&](FileOperations& ops, Ops& cx) {
    finish_job(ops, cx, std::move(changes), std::move(label), direction, failure);
  });
  if (!done) {
    // Files already changed stay changed: only the record is lost with the owner.
    return std::unexpected(other_error("The file operations were closed before the job ended."));
  }
  return result;
}

// Gives none on any metadata error. A change recorded without a snapshot can later be taken back
// only through the Trash, since take_back then has nothing to compare with.
fw::Task<std::optional<EntrySnapshot>> snapshot_of(std::shared_ptr<FileSystem> fs, path p) {
  auto meta = co_await fs->metadata(p);
  if (!meta) co_return std::nullopt;
  co_return EntrySnapshot{meta->kind == EntryKind::Dir, meta->size, meta->modified_ns};
}

// Removes a created or copied entry: to the Trash when there is one; otherwise for good, but only
// while it is as it was recorded (an empty folder, a file of the same size and time).
fw::Task<FsResult<void>> take_back(std::shared_ptr<FileSystem> fs, path p,
                                   std::optional<EntrySnapshot> recorded) {
  // With a Trash the snapshot is not consulted: the entry goes there as it stands, later edits
  // included.
  if (fs->capabilities().trash) {
    auto trashed = co_await fs->delete_entry(p, false);
    if (!trashed) co_return std::unexpected(trashed.error());
    co_return FsResult<void>{};
  }
  auto changed =
      other_error(fmt::format("{} has changed since; it was left in place.", display_name(p)));
  auto now = co_await snapshot_of(fs, p);
  if (!now) {
    // snapshot_of drops the error, so the metadata is asked for again to report it. If the entry
    // can be read this time, it counts as changed.
    auto meta = co_await fs->metadata(p);
    co_return std::unexpected(meta ? changed : meta.error());
  }
  if (!recorded || now->folder != recorded->folder) co_return std::unexpected(changed);
  if (now->folder) {
    auto listing = co_await fs->read_dir(p);
    if (!listing) co_return std::unexpected(listing.error());
    // A folder is judged by its contents alone; size and time are not compared. A copied folder
    // that holds one file is therefore left in place.
    if (!listing->empty()) co_return std::unexpected(changed);
  } else if (now->size != recorded->size || now->modified_ns != recorded->modified_ns) {
    co_return std::unexpected(changed);
  }
  auto removed = co_await fs->delete_entry(p, true);
  if (!removed) co_return std::unexpected(removed.error());
  co_return FsResult<void>{};
}

// The canonical path, or the lexical one when the entry cannot be resolved.
fw::Task<path> resolved(std::shared_ptr<FileSystem> fs, path p) {
  auto canonical = co_await fs->canonical(p);
  // The fallback is no error: the containment checks go on with the lexical path, and any real
  // failure is left to the operation after them.
  co_return canonical ? *canonical : p.lexically_normal();
}

// The entry's path with only its folder resolved: a move takes a link itself, never what it
// leads to, so a link may be moved into the folder it points at.
fw::Task<path> resolved_entry(std::shared_ptr<FileSystem> fs, path p) {
  auto parent = parent_folder(p);
  if (!parent) co_return co_await resolved(fs, p);
  path folder = co_await resolved(fs, *parent);
  // With /d/link leading to /d/box, the result is /d/link and not /d/box, so moving the link into
  // /d/box passes the check in move_job.
  co_return folder / file_name_bytes(p);
}

// A refused name still runs as a job, so that `finish` lowers the running count and emits Failed
// as for any other error. The path is not touched in that case.
fw::Task<FsResult<path>> create_job(Weak weak, fw::AsyncApp app, std::shared_ptr<FileSystem> fs,
                                    path p, bool folder, std::optional<std::string> refusal,
                                    std::string label) {
  std::vector<FileChange> changes;
  FsResult<path> result = p;
  if (refusal) {
    result = std::unexpected(invalid_input(*refusal));
  } else {
    FsResult<void> made;
    if (folder) {
      made = co_await fs->create_dir(p);
    } else {
      made = co_await fs->create_file(p);
    }
    if (!made) {
      result = std::unexpected(made.error());
    } else {
      auto snapshot = co_await snapshot_of(fs, p);
      changes.push_back(CreatedChange{p, folder, snapshot});
    }
  }
  co_return finish(weak, app, std::move(changes), std::move(label), HistoryDirection::Do,
                   std::move(result));
}

fw::Task<FsResult<path>> rename_job(Weak weak, fw::AsyncApp app, std::shared_ptr<FileSystem> fs,
                                    path from, path to, std::optional<std::string> refusal) {
  std::vector<FileChange> changes;
  // An unchanged name keeps this success: nothing is renamed, no undo step is stored and no event
  // of a change goes out.
  FsResult<path> result = to;
  if (refusal) {
    result = std::unexpected(invalid_input(*refusal));
  } else if (!same_path(from, to) || file_name_bytes(from) != file_name_bytes(to)) {
    auto renamed = co_await rename_path(fs, from, to);
    if (!renamed) {
      result = std::unexpected(renamed.error());
    } else {
      changes.push_back(MovedChange{from, to});
    }
  }
  co_return finish(weak, app, std::move(changes), "Rename", HistoryDirection::Do,
                   std::move(result));
}

fw::Task<FsResult<void>> delete_job(Weak weak, fw::AsyncApp app, std::shared_ptr<FileSystem> fs,
                                    Paths paths, bool permanently, bool restore,
                                    std::string label) {
  std::vector<FileChange> changes;
  FsResult<void> result;
  for (auto& p : paths) {
    auto deleted = co_await fs->delete_entry(p, permanently);
    if (!deleted) {
      result = std::unexpected(deleted.error());
      break;
    }
    // Only deletes that can be reversed are recorded. finish_job derives the folders of its event
    // from the same list, so a permanent delete stores no step and names no folder.
    if (!permanently && restore) changes.push_back(TrashedChange{std::move(p), *deleted});
  }
  co_return finish(weak, app, std::move(changes), std::move(label), HistoryDirection::Do,
                   std::move(result));
}

fw::Task<FsResult<Paths>> move_job(Weak weak, fw::AsyncApp app, std::shared_ptr<FileSystem> fs,
                                   Paths paths, path target, std::string label) {
  std::vector<FileChange> changes;
  Paths made;
  FsResult<Paths> result = std::unexpected(FsError{});
  auto names = co_await existing_names(fs, target);
  if (!names) {
    result = std::unexpected(names.error());
  } else {
    path real_target = co_await resolved(fs, target);
    std::optional<FsError> error;
    for (auto& p : paths) {
      auto parent = parent_folder(p);
      // An entry already in the target is skipped without an error and does not appear in the
      // result.
      if (parent && same_path(*parent, target)) continue;
      path real = co_await resolved_entry(fs, p);
      // Checks the paths as given and again with links resolved, since /l/sub lies inside /a when
      // /l is a link to /a. Moving /a into /a/b is refused by the first check.
      if (is_within(target, p) || is_within(real_target, real)) {
        error = invalid_input(fmt::format("Cannot move {} into itself", display_name(p)));
        break;
      }
      // The set grows with each name: x/notes.txt and y/notes.txt moved together into an empty
      // folder arrive as "notes.txt" and "notes 2.txt".
      path destination = target / unique_name(*names, file_name_bytes(p), NameStyle::Move);
      auto moved = co_await fs->rename(p, destination);
      if (!moved) {
        error = moved.error();
        break;
      }
      made.push_back(destination);
      changes.push_back(MovedChange{std::move(p), std::move(destination)});
    }
    if (error) {
      // The caller gets the error without the paths moved so far; those are still in `changes` and
      // reach the undo stack.
      result = std::unexpected(*error);
    } else {
      result = std::move(made);
    }
  }
  co_return finish(weak, app, std::move(changes), std::move(label), HistoryDirection::Do,
                   std::move(result));
}

// Each item carries its own target, so that one job serves both copies into one folder and
// duplicates beside their sources.
struct CopyItem {
  path source;
  path target;
};

fw::Task<FsResult<Paths>> copy_job(Weak weak, fw::AsyncApp app, std::shared_ptr<FileSystem> fs,
                                   std::vector<CopyItem> items, std::string label) {
  std::vector<FileChange> changes;
  Paths made;
  // One name set for each target folder, listed when first needed and then kept, so later items
  // see the names given to earlier ones.
  std::vector<std::pair<path, NameSet>> sets;
  std::optional<FsError> error;
  for (auto& [source, target] : items) {
    // Unlike a move, this resolves the source itself when it is a link: copying a link to a folder
    // into that folder is refused.
    path real_source = co_await resolved(fs, source);
    path real_target = co_await resolved(fs, target);
    if (is_within(target, source) || is_within(real_target, real_source)) {
      error = invalid_input(fmt::format("Cannot copy {} into itself", display_name(source)));
      break;
    }
    auto set = std::ranges::find_if(sets, [&](auto& s) { return same_path(s.first, target); });
    if (set == sets.end()) {
      auto names = co_await existing_names(fs, target);
      if (!names) {
        error = names.error();
        break;
      }
      sets.emplace_back(target, std::move(*names));
      // emplace_back may move the elements and invalidates the end iterator, so `set` is taken
      // anew.
      set = sets.end() - 1;
    }
    path destination = target / unique_name(set->second, file_name_bytes(source), NameStyle::Copy);
    auto copied = co_await fs->copy(source, destination);
    if (!copied) {
      error = copied.error();
      break;
    }
    auto snapshot = co_await snapshot_of(fs, destination);
    made.push_back(destination);
    changes.push_back(CopiedChange{std::move(source), std::move(destination), snapshot});
  }
  FsResult<Paths> result = std::move(made);
  if (error) result = std::unexpected(*error);
  co_return finish(weak, app, std::move(changes), std::move(label), HistoryDirection::Do,
                   std::move(result));
}

// Applies one change in a direction; gives the change as it now stands (a new Trash item, a new
// snapshot) or the error.
fw::Task<FsResult<FileChange>> apply(std::shared_ptr<FileSystem> fs, FileChange change,
                                     HistoryDirection direction) {
  bool undo = direction == HistoryDirection::Undo;
  if (auto* c = std::get_if<CreatedChange>(&change)) {
    if (undo) {
      auto r = co_await take_back(fs, c->path, c->snapshot);
      if (!r) co_return std::unexpected(r.error());
    } else {
      FsResult<void> r;
      if (c->folder) {
        r = co_await fs->create_dir(c->path);
      } else {
        r = co_await fs->create_file(c->path);
      }
      if (!r) co_return std::unexpected(r.error());
      // A redo makes a new entry with its own time; against the old snapshot, an undo without a
      // Trash would refuse to remove it.
      c->snapshot = co_await snapshot_of(fs, c->path);
    }
  } else if (auto* m = std::get_if<MovedChange>(&change)) {
    FsResult<void> r;
    if (undo) {
      // rename_path and not a plain rename, because undoing "Notes" to "notes" is again a change
      // of letter case.
      r = co_await rename_path(fs, m->to, m->from);
    } else {
      r = co_await rename_path(fs, m->from, m->to);
    }
    if (!r) co_return std::unexpected(r.error());
  } else if (auto* k = std::get_if<CopiedChange>(&change)) {
    if (undo) {
      auto r = co_await take_back(fs, k->to, k->snapshot);
      if (!r) co_return std::unexpected(r.error());
    } else {
      auto r = co_await fs->copy(k->from, k->to);
      if (!r) co_return std::unexpected(r.error());
      k->snapshot = co_await snapshot_of(fs, k->to);
    }
  } else if (auto* t = std::get_if<TrashedChange>(&change)) {
    if (undo) {
      auto r = co_await fs->restore_from_trash(t->path, t->item);
      if (!r) co_return std::unexpected(r.error());
      // The item has left the Trash; a redo deletes the path again and stores the new one.
      t->item.reset();
    } else {
      auto r = co_await fs->delete_entry(t->path, false);
      if (!r) co_return std::unexpected(r.error());
      t->item = *r;
    }
  }
  co_return change;
}

fw::Task<FsResult<void>> replay_job(Weak weak, fw::AsyncApp app, std::shared_ptr<FileSystem> fs,
                                    UndoEntry entry, HistoryDirection direction) {
  std::vector<FileChange> applied(entry.changes.size());
  std::optional<FsError> error;
  std::size_t n = entry.changes.size();
  for (std::size_t step = 0; step < n; ++step) {
    // Undo walks backwards, since a later change may rest on an earlier one: with three changes it
    // takes 2, 1, 0.
    std::size_t i = direction == HistoryDirection::Undo ? n - 1 - step : step;
    // Each change is handed over: a failed replay drops the whole step anyway.
    auto done = co_await apply(fs, std::move(entry.changes[i]), direction);
    if (!done) {
      error = done.error();
      break;
    }
    // Stored at its old index, not in replay order, so the list keeps the order of the first run
    // and the entry can be undone and redone again.
    applied[i] = std::move(*done);
  }
  if (error) {
    // The empty list makes finish_job store nothing and emit only Failed. Changes replayed before
    // the error are not reverted.
    co_return finish<void>(weak, app, {}, std::move(entry.label), direction,
                           std::unexpected(*error));
  }
  co_return finish<void>(weak, app, std::move(applied), std::move(entry.label), direction, {});
}

template <class F>
auto start(FileOperations& ops, Ops& cx, F make) {
  ++ops.running;
  return cx.spawn(std::move(make));
}

}  // namespace

fw::Task<FsResult<path>> create_entry(FileOperations& ops, Ops& cx, const path& parent,
                                      std::string_view name, bool folder) {
  // An absolute name would replace the parent here, as std::filesystem does when joining.
  // validate_entry_name refuses slashes, and create_job tests the refusal before it uses the path.
  path p = parent / std::string(name);
  auto refusal = validate_entry_name(name);
  return start(ops, cx, [fs = ops.fs, p, folder, refusal](Weak weak, fw::AsyncApp app) {
    return create_job(std::move(weak), std::move(app), fs, p, folder, refusal,
                      folder ? "New Folder" : "New File");
  });
}

fw::Task<FsResult<path>> rename_entry(FileOperations& ops, Ops& cx, const path& p,
                                      std::string_view new_name) {
  // The entry's own name is replaced, also when its path ends in a slash.
  const auto parent = parent_folder(p);
  path to = (parent ? *parent : p.parent_path()) / std::string(new_name);
  auto refusal = validate_entry_name(new_name);
  return start(ops, cx, [fs = ops.fs, p, to, refusal](Weak weak, fw::AsyncApp app) {
    return rename_job(std::move(weak), std::move(app), fs, p, to, refusal);
  });
}

fw::Task<FsResult<void>> delete_entries(FileOperations& ops, Ops& cx, Paths paths,
                                        bool permanently) {
  std::string label = operation_label("Delete", paths.size());
  bool restore = ops.fs->capabilities().restore;
  return start(ops, cx,
               [fs = ops.fs, paths = std::move(paths), permanently, restore, label](
                   Weak weak, fw::AsyncApp app) mutable {
                 return delete_job(std::move(weak), std::move(app), fs, std::move(paths),
                                   permanently, restore, label);
               });
}

fw::Task<FsResult<Paths>> copy_entries(FileOperations& ops, Ops& cx, Paths paths,
                                       const path& target) {
  std::string label = operation_label("Copy", paths.size());
  std::vector<CopyItem> items;
  for (auto& p : paths) items.push_back({p, target});
  return start(ops, cx,
               [fs = ops.fs, items = std::move(items), label](Weak weak, fw::AsyncApp app) mutable {
                 return copy_job(std::move(weak), std::move(app), fs, std::move(items), label);
               });
}

fw::Task<FsResult<Paths>> move_entries(FileOperations& ops, Ops& cx, Paths paths,
                                       const path& target) {
  std::string label = operation_label("Move", paths.size());
  return start(
      ops, cx,
      [fs = ops.fs, paths = std::move(paths), target, label](Weak weak, fw::AsyncApp app) mutable {
        return move_job(std::move(weak), std::move(app), fs, std::move(paths), target, label);
      });
}

fw::Task<FsResult<Paths>> duplicate_entries(FileOperations& ops, Ops& cx, const Paths& paths) {
  std::string label = operation_label("Duplicate", paths.size());
  std::vector<CopyItem> items;
  for (const auto& p : paths) {
    // A path without a parent folder is left out, yet the label still counts it: three paths with
    // one such give "Duplicate 3 Items" for two copies.
    if (auto parent = parent_folder(p)) items.push_back({p, *parent});
  }
  return start(ops, cx,
               [fs = ops.fs, items = std::move(items), label](Weak weak, fw::AsyncApp app) mutable {
                 return copy_job(std::move(weak), std::move(app), fs, std::move(items), label);
               });
}

// Takes an entry that is already off its stack; finish_job puts it on the other one when the
// replay succeeds.
fw::Task<FsResult<void>> replay_entry(FileOperations& ops, Ops& cx, UndoEntry entry,
                                      HistoryDirection direction) {
  return start(
      ops, cx,
      [fs = ops.fs, entry = std::move(entry), direction](Weak weak, fw::AsyncApp app) mutable {
        return replay_job(std::move(weak), std::move(app), fs, std::move(entry), direction);
      });
}

void undo(FileOperations& ops, Ops& cx) {
  if (ops.undo_stack.empty()) return;
  // The entry leaves the stack before the job starts, so a second undo during the replay takes the
  // next older step, not the same one.
  UndoEntry entry = std::move(ops.undo_stack.back());
  ops.undo_stack.pop_back();
  replay_entry(ops, cx, std::move(entry), HistoryDirection::Undo).detach();
}

void redo(FileOperations& ops, Ops& cx) {
  if (ops.redo_stack.empty()) return;
  UndoEntry entry = std::move(ops.redo_stack.back());
  ops.redo_stack.pop_back();
  replay_entry(ops, cx, std::move(entry), HistoryDirection::Redo).detach();
}

}  // namespace vorl::components
