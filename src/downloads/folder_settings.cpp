#include "src/downloads/folder_settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "src/downloads/chapter_download.h"

namespace velpra::downloads {

namespace fs = std::filesystem;

std::expected<void, std::string> check_download_folder(const fs::path& folder) {
  if (!folder.is_absolute()) return std::unexpected("Choose a full path.");
  std::error_code ec;
  if (!fs::is_directory(folder, ec) || ec) return std::unexpected("It is not a folder.");
  const fs::path probe = folder / (".velpra-" + std::to_string(::getpid()) + ".part");
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    return std::unexpected("Velpra can't write there: " +
                           std::error_code(errno, std::generic_category()).message());
  }
  ::close(fd);
  fs::remove(probe, ec);  // a probe that stays is harmless
  return {};
}

std::expected<void, DownloadError> apply_download_folder(const DownloadsManager& manager,
                                                         const settings::DownloadPrefs& prefs) {
  if (prefs.folder.empty()) return set_download_folder(manager, std::nullopt);
  return set_download_folder(manager, fs::path(prefs.folder));
}

std::vector<records::DownloadRecord> downloads_in_other_folders(
    const DownloadsManager& manager, const std::vector<records::DownloadRecord>& downloads) {
  const fs::path current = download_folder(manager);
  std::vector<records::DownloadRecord> outside;
  for (const auto& record : downloads) {
    if (record.status != records::DownloadStatus::Complete) continue;
    if (!record.directory || !path_within(fs::path(*record.directory), current)) {
      outside.push_back(record);
    }
  }
  return outside;
}

}  // namespace velpra::downloads
