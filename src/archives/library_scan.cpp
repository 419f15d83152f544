/*
 * Turns one level of a folder into series candidates. Both overloads of scan_library_folder run
 * the same walk and differ only in the probe that reads an archive's ComicInfo. Sub-folders and
 * archives without a series name become candidates as they are met, while archives with one
 * collect in a map that is emptied into the result after the loop. The path checks at the end
 * split paths into components, so that spelling differences in the separators do not matter.
 */
#include "src/archives/library_scan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <string_view>

#include "src/archives/folder_listing.h"
#include "src/archives/page_names.h"

namespace velpra::archives {
namespace fs = std::filesystem;

namespace {

struct GroupMember {
  std::string file_name;  // as the listing gives it
  std::string id;
  ComicMeta meta;
};

// The series spelling comes from the first archive met; later ones with the same key only add a
// member.
struct GroupSoFar {
  std::string series;
  std::vector<GroupMember> members;  // in listing order
};

// The path's components between "/" separators; empty ones dropped, a leading "/" kept as one.
std::vector<std::string_view> components(std::string_view path) {
  // The views point into the caller's string, which must outlive them. "/comics//Series/" gives
  // "/", "comics", "Series".
  std::vector<std::string_view> out;
  // Without this entry "/a" and "a" would compare equal.
  if (path.starts_with('/')) out.push_back("/");
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty()) out.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// Compares text only: links and ".." are not resolved.
bool same_path(const fs::path& a, const fs::path& b) {
  return components(a.native()) == components(b.native());
}

// How the walk learns a sub-folder's chapter names (none: not a series) and an archive's
// ComicInfo.
struct Probes {
  std::function<std::optional<std::vector<std::string>>(const FolderEntry&)> series_names;
  std::function<std::optional<ComicMeta>(const FolderEntry&)> archive_meta;
};

std::vector<std::string> titles(std::vector<LocalEntry> entries) {
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (LocalEntry& entry : entries) out.push_back(std::move(entry.title));
  return out;
}

std::expected<LibraryFolderScan, LocalError> walk(const fs::path& folder, const Probes& probes) {
  struct stat info {};
  // stat follows links, so a link to a folder passes the check below.
  if (::stat(folder.c_str(), &info) != 0) return std::unexpected(local_io_error_from_errno(errno));
  if (!S_ISDIR(info.st_mode)) return std::unexpected(LocalError{LocalError::NoPages{}});
  auto listing = list_local_folder(folder);
  if (!listing) return std::unexpected(std::move(listing.error()));

  LibraryFolderScan scan;
  std::vector<LocalCandidate>& out = scan.candidates;
  std::map<std::string, GroupSoFar> groups;  // by key, in byte order
  for (auto it = listing->begin(); it != listing->end(); ++it) {
    FolderEntry& e = *it;
    // Checked before the entry is looked at, so even an archive that would join a group already
    // begun is left unread. A group takes one slot however many members it has.
    if (out.size() + groups.size() >= kMaxLibraryCandidates) {
      // Counted by name only: what lies beyond the limit is not opened.
      scan.unread =
          static_cast<std::size_t>(std::count_if(it, listing->end(), [](const auto& rest) {
            return rest.is_folder || is_archive_name(rest.name);
          }));
      break;
    }
    if (e.is_folder) {
      std::optional<std::vector<std::string>> names = probes.series_names(e);
      // A sub-folder that can't be scanned is skipped and takes no slot.
      if (!names) continue;
      out.push_back({{LocalSource::Series{std::move(e.path)}}, *std::move(names), {}});
    } else if (is_archive_name(e.name)) {
      std::optional<ComicMeta> meta = probes.archive_meta(e);
      // An archive whose ComicInfo can't be read is treated like one that names no series: it
      // stands alone.
      if (meta && meta->series) {
        auto [group, fresh] = groups.try_emplace(series_group_key(*meta->series));
        if (fresh) group->second.series = *meta->series;
        group->second.members.push_back({e.name, local_chapter_id(e.path), *std::move(meta)});
      } else {
        // The id must be made before the next line moves the path away.
        std::string id = local_chapter_id(e.path);
        out.push_back({{LocalSource::Series{std::move(e.path)}}, {std::move(id)}, {}});
      }
    }
  }
  for (auto& [key, group] : groups) {
    // Whole members are sorted, so each id stays with its metadata and the two lists filled below
    // run in parallel.
    order_chapters(group.members,
                   [](const GroupMember& m) -> const std::string& { return m.file_name; });
    LocalCandidate candidate{{LocalSource::Group{folder, std::move(group.series)}}, {}, {}};
    for (GroupMember& member : group.members) {
      candidate.names.push_back(std::move(member.id));
      candidate.metas.push_back(std::move(member.meta));
    }
    // Cannot exceed the limit, since each group was already counted while walking.
    out.push_back(std::move(candidate));
  }
  return scan;
}

std::optional<std::vector<std::string>> series_names(const FolderEntry& e) {
  auto entries = scan_local_path(e.path);
  if (!entries) return std::nullopt;
  return titles(*std::move(entries));
}

}  // namespace

std::expected<std::vector<LocalCandidate>, LocalError> scan_library_folder(const fs::path& folder) {
  auto scan = walk(
      folder, {series_names, [](const FolderEntry& e) { return read_archive_comic_info(e.path); }});
  if (!scan) return std::unexpected(std::move(scan.error()));
  return std::move(scan->candidates);
}

std::expected<LibraryFolderScan, LocalError> scan_library_folder(
    const fs::path& folder, const ArchiveOpener& open_archive) {
  // Capturing the opener by reference is enough because the walk ends before this function
  // returns.
  return walk(folder, {series_names, [&](const FolderEntry& e) -> std::optional<ComicMeta> {
                         auto archive = open_archive(e.path);
                         if (!archive) return std::nullopt;
                         return read_archive_comic_info(*archive);
                       }});
}

std::optional<fs::path> canonical_library_folder(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  // The error code is tested again because is_directory can set it too.
  if (ec || !fs::is_directory(canonical, ec) || ec) return std::nullopt;
  return canonical;
}

bool source_in_folder(const LocalSource& source, const fs::path& folder) {
  if (const auto* group = std::get_if<LocalSource::Group>(&source.kind)) {
    return same_path(group->folder, folder);
  }
  std::vector<std::string_view> parts =
      components(std::get<LocalSource::Series>(source.kind).path.native());
  if (parts.empty() || (parts.size() == 1 && parts.front() == "/")) return false;
  // What remains is the parent: "/Series" leaves "/", which equals the components of the folder
  // "/".
  parts.pop_back();
  if (parts.empty()) return false;  // a bare name has no parent folder
  return parts == components(folder.native());
}

}  // namespace velpra::archives
