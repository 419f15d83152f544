#pragma once
// The routines the file operation jobs share: renames that change letter case only, the name set
// of a folder, free names for copies and moves. Names are handled as bytes: only the set compares
// lower-cased text.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "ui-library/components/files/fs/file_system.h"

namespace vorl::components {

// Lower-cased display texts of the names of one folder.
using NameSet = std::set<std::string>;

enum class NameStyle : std::uint8_t {
  Copy,  // "notes copy.txt", "notes copy 2.txt"
  Move,  // "notes 2.txt", "notes 3.txt"
};

// A free name made from `name` (bytes), added to the set before it is returned.
std::string unique_name(NameSet& names, std::string_view name, NameStyle style);

// The set's key for a name.
std::string name_key(std::string_view name);

// The names in `folder`, or the listing's error.
fw::Task<FsResult<NameSet>> existing_names(std::shared_ptr<FileSystem> fs,
                                           std::filesystem::path folder);

// Renames; on a case-insensitive file system a change of letter case only goes through
// ".{name}.renaming", and when that second step fails the entry is renamed back.
fw::Task<FsResult<void>> rename_path(std::shared_ptr<FileSystem> fs, std::filesystem::path from,
                                     std::filesystem::path to);

}  // namespace vorl::components
