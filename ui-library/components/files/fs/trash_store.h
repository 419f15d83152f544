#pragma once
// Our reader of the freedesktop Trash: the items of the home trash and of the trashes of a path's
// mount, with the place each was deleted from, and putting one back. Moving into the Trash is the
// desktop's (framework/platform/trash.h). Blocking.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ui-library/components/files/fs/file_system.h"

namespace vorl::components::trash_store {

struct TrashItem {
  std::filesystem::path item;      // in the trash's files/ folder
  std::filesystem::path info;      // its .trashinfo file
  std::filesystem::path original;  // where it was deleted from
  std::string deletion_date;       // "YYYY-MM-DDThh:mm:ss", compared as text
  std::int64_t info_modified_ns = 0;
};

// The home trash: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
std::optional<std::filesystem::path> home_trash();

// The trashes that may hold items deleted from `path`: the home trash and, on another mount,
// "<top>/.Trash/<uid>" and "<top>/.Trash-<uid>".
std::vector<std::filesystem::path> trashes_for(const std::filesystem::path& path);

// The items of one trash whose info files can be read.
std::vector<TrashItem> list_items(const std::filesystem::path& trash);

// Reads one info file of a trash (relative `Path` values are taken from `top`).
std::optional<TrashItem> read_info(const std::filesystem::path& info,
                                   const std::filesystem::path& top);

// The most recent item deleted from `path`: the latest deletion date, then the newer info file,
// then the greater info file name.
std::optional<TrashItem> latest_item_for(const std::filesystem::path& path);

// Moves an entry into the Trash by our own hand (the desktop's mover holds names as text and
// cannot take a name that is not UTF-8): the home trash on the home's file system, else the
// mount's ".Trash-<uid>". The info file is made first, exclusively; the entry moves without
// replacing anything, and its info file goes again when the move fails.
FsResult<TrashedItem> move_to_trash(const std::filesystem::path& path);

// Puts `path` back: the recorded item while it is in the Trash, else the latest one. Never
// overwrites: an occupied `path` fails with "{path} already exists" and the Trash stays as it was.
FsResult<void> restore(const std::filesystem::path& path,
                       const std::optional<TrashedItem>& recorded);

}  // namespace vorl::components::trash_store
