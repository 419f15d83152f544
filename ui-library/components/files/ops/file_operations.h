#pragma once
// `FileOperations`: the entity through which the explorer and the dialog change files, with an
// undo and redo history. Each request checks its input, starts one job (ops/file_jobs.h) and
// returns the job's task; the job records what it changed when it ends and emits `Changed` with
// the folders it touched and `Failed` with the error that stopped it. UI thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/app/app.h"
#include "ui-library/components/files/fs/file_system.h"

namespace vorl::components {

// What a created or copied entry looked like when it was recorded, so that an undo without a
// Trash removes it only while it is unchanged.
struct EntrySnapshot {
  bool folder = false;
  std::uint64_t size = 0;
  std::optional<std::int64_t> modified_ns;
  friend bool operator==(const EntrySnapshot&, const EntrySnapshot&) = default;
};

struct CreatedChange {
  std::filesystem::path path;
  bool folder = false;
  std::optional<EntrySnapshot> snapshot;
  friend bool operator==(const CreatedChange&, const CreatedChange&) = default;
};
struct MovedChange {
  std::filesystem::path from;
  std::filesystem::path to;
  friend bool operator==(const MovedChange&, const MovedChange&) = default;
};
struct CopiedChange {
  std::filesystem::path from;
  std::filesystem::path to;
  std::optional<EntrySnapshot> snapshot;
  friend bool operator==(const CopiedChange&, const CopiedChange&) = default;
};
struct TrashedChange {
  std::filesystem::path path;
  std::optional<TrashedItem> item;  // the Trash item our delete made
  friend bool operator==(const TrashedChange&, const TrashedChange&) = default;
};

// One applied change; the variant's index is the change's tag (Created 0 … Trashed 3).
using FileChange = std::variant<CreatedChange, MovedChange, CopiedChange, TrashedChange>;

struct UndoEntry {
  std::vector<FileChange> changes;  // in the order they were made; never empty when stored
  std::string label;
  friend bool operator==(const UndoEntry&, const UndoEntry&) = default;
};

enum class HistoryDirection : std::uint8_t { Do = 0, Undo = 1, Redo = 2 };

// Folders whose contents a job changed, without duplicates.
struct FileOperationsChanged {
  std::vector<std::filesystem::path> folders;
};
// The display text of the error that ended a job.
struct FileOperationsFailed {
  std::string message;
};
using FileOperationsEvent = std::variant<FileOperationsChanged, FileOperationsFailed>;

class FileOperations {
 public:
  explicit FileOperations(std::shared_ptr<FileSystem> fs) : fs(std::move(fs)) {}

  std::vector<UndoEntry> undo_stack;  // oldest first
  std::vector<UndoEntry> redo_stack;  // oldest first
  std::shared_ptr<FileSystem> fs;
  unsigned running = 0;
};

// "Copy" for one path, else "Copy 3 Items" (the count before anything is filtered).
std::string operation_label(std::string_view verb, std::size_t count);

// For each change, the parent of its first path, then for moves and copies the parent of `to`;
// in the order of first appearance, compared by components.
std::vector<std::filesystem::path> affected_folders(const std::vector<FileChange>& changes);

using Ops = fw::Context<FileOperations>;

// The requests. Each starts its job at once; the task gives the job's result.
fw::Task<FsResult<std::filesystem::path>> create_entry(FileOperations& ops, Ops& cx,
                                                       const std::filesystem::path& parent,
                                                       std::string_view name, bool folder);
fw::Task<FsResult<std::filesystem::path>> rename_entry(FileOperations& ops, Ops& cx,
                                                       const std::filesystem::path& path,
                                                       std::string_view new_name);
fw::Task<FsResult<void>> delete_entries(FileOperations& ops, Ops& cx,
                                        std::vector<std::filesystem::path> paths, bool permanently);
fw::Task<FsResult<std::vector<std::filesystem::path>>> copy_entries(
    FileOperations& ops, Ops& cx, std::vector<std::filesystem::path> paths,
    const std::filesystem::path& target);
fw::Task<FsResult<std::vector<std::filesystem::path>>> move_entries(
    FileOperations& ops, Ops& cx, std::vector<std::filesystem::path> paths,
    const std::filesystem::path& target);
fw::Task<FsResult<std::vector<std::filesystem::path>>> duplicate_entries(
    FileOperations& ops, Ops& cx, const std::vector<std::filesystem::path>& paths);
fw::Task<FsResult<void>> replay_entry(FileOperations& ops, Ops& cx, UndoEntry entry,
                                      HistoryDirection direction);

// Pops the last entry of the undo (redo) stack and replays it, detached; nothing when empty.
void undo(FileOperations& ops, Ops& cx);
void redo(FileOperations& ops, Ops& cx);

}  // namespace vorl::components
