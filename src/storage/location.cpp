/*
 * Decides which folder holds the program's data and names the database file in it. data_folder
 * takes the portable folder when there is one, and otherwise hands XDG_DATA_HOME and a home folder
 * to app_data_folder, which only computes a path. The portable decision is made once and kept,
 * while the environment is read again at each call. The app data folder is not created here; the
 * portable "data" folder is.
 */
#include "src/storage/location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "base/log/events.h"

namespace velpra::storage {
namespace {

namespace fs = std::filesystem;

// Keeps unset apart from empty. The view points into the environment itself, so it must not be
// held across a change of the variable.
std::optional<std::string_view> environment(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read-only use
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

// The account's home folder when HOME does not say.
std::optional<std::string> account_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no size, and the fallback is used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an account entry is reported as success with found left null, so both are
  // checked.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return std::nullopt;
  }
  // Copied, because pw_dir points into the buffer, which ends with this function.
  return std::string(found->pw_dir);
}

std::optional<fs::path> program_folder() {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

}  // namespace

PortableDecision decide_portable_folder(const fs::path& program_folder) {
  PortableDecision decision;
  std::error_code error;
  // Only a folder is not the marker; a link counts as what it leads to, and its content is never
  // read.
  const fs::file_status marker = fs::status(program_folder / kPortableMarker, error);
  // No marker and a link to nothing both end here, with no folder and no failure set.
  if (error || !fs::exists(marker) || fs::is_directory(marker)) return decision;
  const fs::path data = program_folder / "data";
  // A "data" folder that is there already is no error, so later starts pass through here too.
  fs::create_directories(data, error);
  if (error) {
    decision.failure = error;
    const std::string text = error.message();
    log::warn("velpra::storage", kPortableWarning, {{"error", text}});
    return decision;
  }
  decision.folder = data;
  return decision;
}

const PortableDecision& portable_decision() {
  static const PortableDecision decision = [] {
    const auto folder = program_folder();
    // Decided, and a failure said, before the log file opens.
    return folder ? decide_portable_folder(*folder) : PortableDecision{};
  }();
  return decision;
}

std::optional<fs::path> app_data_folder(std::optional<std::string_view> xdg_data_home,
                                        std::optional<std::string_view> home) {
  // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
  if (xdg_data_home && !xdg_data_home->empty() && fs::path(*xdg_data_home).is_absolute()) {
    return fs::path(*xdg_data_home) / "velpra";
  }
  if (home && !home->empty() && fs::path(*home).is_absolute()) {
    return fs::path(*home) / ".local" / "share" / "velpra";
  }
  return std::nullopt;
}

const std::optional<fs::path>& portable_data_folder() { return portable_decision().folder; }

std::optional<fs::path> data_folder() {
  if (const auto& portable = portable_data_folder()) return *portable;
  std::optional<std::string_view> home = environment("HOME");
  // Declared outside the branch because home may become a view of it, and must stay valid until
  // app_data_folder has returned.
  std::optional<std::string> account;
  // The account is asked only when HOME is unset or empty. A relative HOME is passed on and turned
  // down by app_data_folder.
  if (!home || home->empty()) {
    account = account_home();
    if (account) home = *account;
  }
  return app_data_folder(environment("XDG_DATA_HOME"), home);
}

std::optional<fs::path> database_path() {
  auto folder = data_folder();
  if (!folder) return std::nullopt;
  return *folder / kDatabaseFileName;
}

void remove_database_files(const fs::path& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::error_code ignored;
    // The suffix is joined to the file name, not added as a path part, and each removal is tried
    // whatever became of the one before.
    fs::remove(fs::path(path.native() + suffix), ignored);
  }
}

}  // namespace velpra::storage
