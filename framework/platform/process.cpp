#include "framework/platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

namespace fw::platform {
namespace {

// The descriptors a spawned child must not inherit: every one above the standard three that is
// not close-on-exec already. posix_spawn has no portable "close the rest", so they are marked.
void mark_descriptors_close_on_exec() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const std::string name = entry.path().filename().string();
    char* end = nullptr;
    const long fd = std::strtol(name.c_str(), &end, 10);
    if (end == name.c_str() || *end != '\0' || fd <= 2) continue;
    const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0) {
      ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
    }
  }
}

}  // namespace

std::optional<std::filesystem::path> read_executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  return path;
}

const std::optional<std::filesystem::path>& executable_path() {
  static const std::optional<std::filesystem::path> captured = read_executable_path();
  return captured;
}

std::expected<void, std::string> spawn_detached(const std::filesystem::path& path,
                                                const std::vector<std::string>& args) {
  mark_descriptors_close_on_exec();
  std::vector<std::string> owned;
  owned.reserve(args.size() + 1);
  owned.push_back(path.string());
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Its own session, so it outlives this one; it is not waited for (a restart quits right after).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t child = 0;
  const int failed =
      ::posix_spawn(&child, path.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return std::unexpected(std::system_category().message(failed));
  return {};
}

}  // namespace fw::platform
