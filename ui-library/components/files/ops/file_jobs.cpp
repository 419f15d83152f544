/*
 * Turns names into lower-cased keys and uses them to pick free names and to spot renames that
 * change nothing but letter case. A job loads a folder's keys with existing_names, then passes the
 * same set to unique_name for each entry, which adds every name it hands out. rename_path works on
 * its own and needs no set.
 */
#include "ui-library/components/files/ops/file_jobs.h"

#include <fmt/format.h>

#include "base/text/case_mapping.h"
#include "base/text/utf8.h"
#include "ui-library/components/files/fs/paths.h"

namespace vorl::components {

using std::filesystem::path;

std::string name_key(std::string_view name) {
  return velpra::text::lowercase(velpra::text::to_valid_utf8(name));
}

std::string unique_name(NameSet& names, std::string_view name, NameStyle style) {
  auto dot = name.rfind('.');
  // A leading dot starts no extension: ".profile" becomes ".profile copy".
  bool has_ext = dot != std::string_view::npos && dot != 0;
  std::string_view stem = has_ext ? name.substr(0, dot) : name;
  std::string_view ext = has_ext ? name.substr(dot) : std::string_view();
  std::string candidate(name);
  // With "notes.txt" and "notes copy.txt" taken, Copy tries " copy", then " copy 2", and returns
  // "notes copy 2.txt"; Move starts at 2 and returns "notes 2.txt".
  for (unsigned counter = 1; names.contains(name_key(candidate)); ++counter) {
    std::string suffix =
        style == NameStyle::Copy
            ? (counter == 1 ? std::string(" copy") : fmt::format(" copy {}", counter))
            : fmt::format(" {}", counter + 1);
    candidate = fmt::format("{}{}{}", stem, suffix, ext);
  }
  names.insert(name_key(candidate));
  return candidate;
}

fw::Task<FsResult<NameSet>> existing_names(std::shared_ptr<FileSystem> fs, path folder) {
  auto listing = co_await fs->read_dir(folder);
  if (!listing) co_return std::unexpected(listing.error());
  NameSet names;
  for (const auto& entry : *listing) names.insert(name_key(file_name_bytes(entry.path)));
  co_return names;
}

fw::Task<FsResult<void>> rename_path(std::shared_ptr<FileSystem> fs, path from, path to) {
  if (fs->capabilities().case_sensitive) co_return co_await fs->rename(from, to);
  auto from_parent = parent_folder(from);
  auto to_parent = parent_folder(to);
  bool same_folder = (from_parent && to_parent && same_path(*from_parent, *to_parent)) ||
                     (!from_parent && !to_parent);
  std::string from_name = file_name_bytes(from);
  // Equal keys in one folder mean that the new name already leads to the entry itself, hence the
  // detour over a third name.
  if (!same_folder || name_key(from_name) != name_key(file_name_bytes(to))) {
    co_return co_await fs->rename(from, to);
  }
  path temp = (from_parent ? *from_parent : from.parent_path()) /
              fmt::format(".{}.renaming", velpra::text::to_valid_utf8(from_name));
  if (auto first = co_await fs->rename(from, temp); !first) co_return first;
  auto second = co_await fs->rename(temp, to);
  if (second) co_return second;
  // Put the entry back under its name: under the hidden name it would vanish from the listing
  // with no change recorded to undo.
  if (auto back = co_await fs->rename(temp, from); !back) {
    // Reports the error of the second step, not of the failed way back, and names the hidden path
    // where the entry now is.
    co_return std::unexpected(other_error(
        fmt::format("{} could not be renamed to {} and was left as {}: {}", path_display_text(from),
                    path_display_text(to), path_display_text(temp), second.error().message)));
  }
  co_return second;
}

}  // namespace vorl::components
