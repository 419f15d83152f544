/*
 * Validates a download folder by really creating and removing a small file in it, passes the
 * stored setting on to the downloads manager, and picks out finished downloads that lie elsewhere.
 * The functions keep no state of their own: the current folder lives in the manager, so the
 * setting must be applied before downloads are compared with it.
 */
#include "src/downloads/folder_settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "src/downloads/chapter_download.h"

namespace velpra::downloads {

namespace fs = std::filesystem;

namespace {

// Fewer than four random bytes count as a failure, and the value is then derived from the process
// id.
std::uint32_t random_probe_suffix() {
  std::uint32_t value = 0;
  if (::getrandom(&value, sizeof value, 0) != sizeof value) value = static_cast<std::uint32_t>(::getpid()) ^ 0x9e3779b9U;
  return value;
}

}  // namespace

std::expected<void, std::string> check_download_folder(const fs::path& folder) {
  if (!folder.is_absolute()) return std::unexpected("Choose a full path.");
  std::error_code ec;
  // The overload with an error code does not throw, so a missing folder or a failed lookup ends in
  // the same message.
  if (!fs::is_directory(folder, ec) || ec) return std::unexpected("It is not a folder.");
  // The folder may be shared: the probe never follows or truncates a file already there, and
  // only the file made here is removed.
  const std::string pid = std::to_string(::getpid());
  fs::path probe = folder / (".velpra-" + pid + ".part");
  // O_EXCL makes the open fail with EEXIST if anything has this name, even a dangling link.
  // Success therefore proves that this call made the file, which is what allows the removal below.
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // Only a taken name is worth another try, at most eight times; an error such as EACCES ends the
  // loop at once. Process 4711 with suffix 0x1a tries ".velpra-4711-0000001a.part".
  for (int attempt = 0; fd < 0 && errno == EEXIST && attempt < 8; ++attempt) {
    probe = folder / fmt::format(".velpra-{}-{:08x}.part", pid, random_probe_suffix());
    fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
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
  // An empty path is not absolute and would be refused, so it has to be turned into "no folder"
  // first.
  if (prefs.folder.empty()) return set_download_folder(manager, std::nullopt);
  return set_download_folder(manager, fs::path(prefs.folder));
}

std::vector<records::DownloadRecord> downloads_in_other_folders(
    const DownloadsManager& manager, const std::vector<records::DownloadRecord>& downloads) {
  const fs::path current = download_folder(manager);
  std::vector<records::DownloadRecord> outside;
  for (const auto& record : downloads) {
    if (record.status != records::DownloadStatus::Complete) continue;
    // The missing directory is tested first, as it must not be dereferenced. With "/a/dl" as the
    // current folder, "/a/dl-old/S" counts as outside.
    if (!record.directory || !path_within(fs::path(*record.directory), current)) {
      outside.push_back(record);
    }
  }
  return outside;
}

}  // namespace velpra::downloads
