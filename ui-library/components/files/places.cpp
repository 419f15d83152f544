#include "ui-library/components/files/places.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "framework/platform/user_folders.h"
#include "ui-library/components/files/explorer/name_order.h"
#include "ui-library/components/files/fs/paths.h"

namespace vorl::components {

std::vector<Place> default_places(const PlaceSources& sources) {
  std::vector<Place> places;
  if (sources.home) places.push_back({*sources.home, "Home", "i-lucide-house", std::nullopt});
  auto user_folder = [&](const std::optional<std::filesystem::path>& path, const char* label,
                         const char* icon) {
    if (!path || path->empty()) return;
    if (sources.home && same_path(*path, *sources.home)) return;
    places.push_back({*path, label, icon, std::nullopt});
  };
  user_folder(sources.desktop, "Desktop", "i-lucide-monitor");
  user_folder(sources.documents, "Documents", "i-lucide-file-text");
  user_folder(sources.downloads, "Downloads", "i-lucide-download");
  user_folder(sources.pictures, "Pictures", "i-lucide-image");
  places.push_back({"/", "File System", "i-lucide-hard-drive", "Drives"});
  for (const auto& volume : sources.volumes) {
    places.push_back({volume, display_name(volume), "i-lucide-hard-drive", "Drives"});
  }
  return places;
}

namespace {

std::optional<std::string> account_name() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    return std::nullopt;
  }
  return std::string(found->pw_name);
}

std::optional<std::string> account_home() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

std::vector<std::filesystem::path> folders_in(const std::filesystem::path& parent) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(parent, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code kind_ec;
    if (it->is_directory(kind_ec)) found.push_back(it->path());
  }
  std::ranges::sort(found, [](const auto& a, const auto& b) {
    return compare_names_naturally(display_name(a), display_name(b)) < 0;
  });
  return found;
}

}  // namespace

PlaceSources local_place_sources() {
  PlaceSources sources;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') {
    sources.home = home;
  } else if (auto h = account_home()) {
    sources.home = *h;
  }
  auto folders = fw::platform::user_folders();
  auto take = [](const std::optional<std::string>& p) -> std::optional<std::filesystem::path> {
    if (!p || p->empty()) return std::nullopt;
    return std::filesystem::path(*p);
  };
  sources.desktop = take(folders.desktop);
  sources.documents = take(folders.documents);
  sources.downloads = take(folders.downloads);
  sources.pictures = take(folders.pictures);
  if (auto user = account_name()) {
    for (const char* root : {"/media/", "/run/media/"}) {
      auto found = folders_in(std::filesystem::path(root) / *user);
      sources.volumes.insert(sources.volumes.end(), found.begin(), found.end());
    }
  }
  return sources;
}

std::vector<Place> default_places() { return default_places(local_place_sources()); }

}  // namespace vorl::components
