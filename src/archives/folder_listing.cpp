/*
 * Reads a directory through one open handle and turns its visible, non-link entries into records
 * sorted by compare_folder_entries. The buffer is cut back whenever it fills, so a huge folder
 * costs bounded memory. Page listing filters that finished list, so the entry limit counts folders
 * and other files too, not just images.
 */
#include "src/archives/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "src/archives/page_names.h"
#include "base/text/case_mapping.h"
#include "base/text/utf8.h"

namespace velpra::archives {
namespace {

struct CloseDir {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Sorting keeps memory bounded: never more than twice the kept number of entries at once.
void sort_and_keep(std::vector<FolderEntry>& listed) {
  const auto less = [](const FolderEntry& a, const FolderEntry& b) {
    return std::is_lt(compare_folder_entries(a, b));
  };
  if (listed.size() > kMaxFolderEntries) {
    // Only the kept front is put in order; the tail is left unsorted because the resize discards
    // it.
    std::ranges::partial_sort(listed, listed.begin() + kMaxFolderEntries, less);
    listed.resize(kMaxFolderEntries);
  } else {
    std::ranges::sort(listed, less);
  }
}

}  // namespace

std::weak_ordering compare_folder_entries(const FolderEntry& a, const FolderEntry& b) {
  if (const auto order = natural_compare(a.name, b.name); order != 0) return order;
  return a.name <=> b.name;
}

std::expected<std::vector<FolderEntry>, LocalError> list_local_folder(
    const std::filesystem::path& folder) {
  const std::unique_ptr<DIR, CloseDir> dir(opendir(folder.c_str()));
  if (!dir) return std::unexpected(local_io_error_from_errno(errno));
  const int dir_fd = dirfd(dir.get());

  std::vector<FolderEntry> listed;
  while (const dirent* item = readdir(dir.get())) {
    const std::string_view raw = item->d_name;
    if (raw.starts_with('.')) continue;
    struct stat info {};
    // Looking names up relative to the open handle keeps them tied to this directory even if its
    // path is renamed meanwhile. Without the no-follow flag a link would report its target and
    // pass the next check.
    if (fstatat(dir_fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(info.st_mode)) continue;
    listed.push_back({text::to_valid_utf8(raw), folder / raw, S_ISDIR(info.st_mode)});
    // An entry cut here already has 10000 entries ahead of it, so later names cannot bring it
    // back. With 25000 entries, one cut happens at 20000 and the final call reduces the remaining
    // 15000.
    if (listed.size() == 2 * kMaxFolderEntries) sort_and_keep(listed);
  }
  sort_and_keep(listed);
  return listed;
}

std::expected<std::vector<std::filesystem::path>, LocalError> list_folder_pages(
    const std::filesystem::path& folder) {
  auto entries = list_local_folder(folder);
  if (!entries) return std::unexpected(std::move(entries.error()));
  std::vector<std::filesystem::path> pages;
  for (FolderEntry& e : *entries) {
    if (!e.is_folder && is_page_image(e.name)) pages.push_back(std::move(e.path));
  }
  return pages;
}

}  // namespace velpra::archives
