#include "src/archives/library_scan.h"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <string_view>

#include "src/archives/folder_listing.h"
#include "src/archives/page_names.h"

namespace velpra::archives {
namespace fs = std::filesystem;

namespace {

struct GroupSoFar {
  std::string series;
  std::vector<std::string> names;
  std::vector<ComicMeta> metas;
};

// The path's components between "/" separators; empty ones dropped, a leading "/" kept as one.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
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

bool same_path(const fs::path& a, const fs::path& b) {
  return components(a.native()) == components(b.native());
}

}  // namespace

std::expected<std::vector<LocalCandidate>, LocalError> scan_library_folder(const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return std::unexpected(local_io_error_from_errno(errno));
  if (!S_ISDIR(info.st_mode)) return std::unexpected(LocalError{LocalError::NoPages{}});
  auto listing = list_local_folder(folder);
  if (!listing) return std::unexpected(std::move(listing.error()));

  std::vector<LocalCandidate> out;
  std::map<std::string, GroupSoFar> groups;  // by key, in byte order
  for (FolderEntry& e : *listing) {
    if (out.size() + groups.size() >= kMaxLibraryCandidates) break;
    if (e.is_folder) {
      auto entries = scan_local_path(e.path);
      if (!entries) continue;
      LocalCandidate candidate{{LocalSource::Series{std::move(e.path)}}, {}, {}};
      for (LocalEntry& entry : *entries) candidate.names.push_back(std::move(entry.title));
      out.push_back(std::move(candidate));
    } else if (is_archive_name(e.name)) {
      std::optional<ComicMeta> meta = read_archive_comic_info(e.path);
      if (meta && meta->series) {
        auto [group, fresh] = groups.try_emplace(series_group_key(*meta->series));
        if (fresh) group->second.series = *meta->series;
        group->second.names.push_back(std::move(e.name));
        group->second.metas.push_back(*std::move(meta));
      } else {
        out.push_back({{LocalSource::Series{std::move(e.path)}}, {std::move(e.name)}, {}});
      }
    }
  }
  for (auto& [key, group] : groups) {
    out.push_back({{LocalSource::Group{folder, std::move(group.series)}},
                   std::move(group.names),
                   std::move(group.metas)});
  }
  return out;
}

std::optional<fs::path> canonical_library_folder(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  if (ec || !fs::is_directory(canonical, ec) || ec) return std::nullopt;
  return canonical;
}

bool source_in_folder(const LocalSource& source, const fs::path& folder) {
  if (const auto* group = std::get_if<LocalSource::Group>(&source.kind)) {
    return same_path(group->folder, folder);
  }
  std::vector<std::string_view> parts = components(std::get<LocalSource::Series>(source.kind).path.native());
  if (parts.empty() || (parts.size() == 1 && parts.front() == "/")) return false;
  parts.pop_back();
  if (parts.empty()) return false;  // a bare name has no parent folder
  return parts == components(folder.native());
}

}  // namespace velpra::archives
