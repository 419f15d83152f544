/*
 * Replaces an executable with a new build through a handful of file operations that report failure
 * as text. The sequence in `put_update_in_place` reads the mode, writes a sibling file, sets the
 * old program aside and moves the new one in; a required step that fails ends it with that step's
 * text wrapped as `NotPutInPlace`. Every operation goes through the `SwapFiles` reference, so the
 * same sequence runs over the system calls here or over another implementation.
 */
#include "src/update/swap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace velpra::update {
namespace {

// Reads `errno`, so it must run before any other call that may overwrite it; the callers below
// take the text before they close a descriptor.
std::string swap_errno_text() { return std::system_category().message(errno); }

std::unexpected<UpdateError> not_put_in_place(std::string text) {
  return std::unexpected(UpdateError{UpdateErrorKind::NotPutInPlace, std::move(text)});
}

class SystemSwapFiles final : public SwapFiles {
 public:
  std::expected<mode_t, std::string> permissions(const std::filesystem::path& path) override {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::unexpected(swap_errno_text());
    // Drops the file type and keeps the permission, set-id and sticky bits: 0100755 becomes 0755.
    return info.st_mode & 07777;
  }

  std::expected<void, std::string> write_new(const std::filesystem::path& path,
                                             std::string_view bytes, mode_t mode) override {
    // The 0700 is provisional and subject to the umask; the `fchmod` below sets the exact mode
    // whatever the umask is.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (fd < 0) return std::unexpected(swap_errno_text());
    std::size_t written = 0;
    // A write may take only part of the bytes, so the loop goes on from `written`; an interrupted
    // call is repeated.
    while (written < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
      if (n < 0 && errno == EINTR) continue;
      // A return of 0 sets no `errno` and would loop forever if retried, hence its own text.
      if (n <= 0) {
        std::string text = n < 0 ? swap_errno_text() : std::string("nothing was written");
        ::close(fd);
        return std::unexpected(std::move(text));
      }
      written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::fchmod(fd, mode) != 0) {
      std::string text = swap_errno_text();
      ::close(fd);
      return std::unexpected(std::move(text));
    }
    if (::close(fd) != 0) return std::unexpected(swap_errno_text());
    return {};
  }

  std::expected<void, std::string> remove(const std::filesystem::path& path) override {
    // Unlinking acts on the name itself, so a symbolic link goes and its target stays.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(swap_errno_text());
    return {};
  }

  std::expected<void, std::string> rename(const std::filesystem::path& from,
                                          const std::filesystem::path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(swap_errno_text());
    return {};
  }

  std::expected<void, std::string> sync_folder(const std::filesystem::path& folder) override {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(swap_errno_text());
    const bool ok = ::fsync(fd) == 0;
    std::string text = ok ? std::string() : swap_errno_text();
    ::close(fd);
    if (!ok) return std::unexpected(std::move(text));
    return {};
  }
};

}  // namespace

SwapFiles& system_swap_files() {
  static SystemSwapFiles files;
  return files;
}

std::filesystem::path swap_file_path(const std::filesystem::path& exe, std::string_view suffix) {
  std::filesystem::path out = exe;
  // `+=` appends to the last component, where `/` would start a new one: "/opt/velpra/velpra"
  // gives "/opt/velpra/velpra.pamrel-new". The result stays in the executable's folder.
  out += suffix;
  return out;
}

std::expected<void, UpdateError> put_update_in_place(std::string_view bytes,
                                                     const std::filesystem::path& exe,
                                                     SwapFiles& files) {
  const auto fresh = swap_file_path(exe, kNewSuffix);
  const auto old = swap_file_path(exe, kOldSuffix);
  // The new program must run like the old one: same permission bits.
  const auto mode = files.permissions(exe);
  if (!mode) return not_put_in_place(mode.error());
  // Whatever stands at the new name (a leftover, or a planted link) goes first; the exclusive
  // create then never writes through it.
  if (auto removed = files.remove(fresh); !removed) return not_put_in_place(removed.error());
  if (auto written = files.write_new(fresh, bytes, *mode); !written) {
    return not_put_in_place(written.error());
  }
  // The result can be ignored because the rename that follows replaces an existing file anyway.
  static_cast<void>(files.remove(old));
  if (auto moved = files.rename(exe, old); !moved) return not_put_in_place(moved.error());
  if (auto moved = files.rename(fresh, exe); !moved) {
    // The executable's name is vacant at this point, so the old program is moved back before the
    // new file is dropped. The error returned is that of the failed move, not of this rollback.
    static_cast<void>(files.rename(old, exe));
    static_cast<void>(files.remove(fresh));
    return not_put_in_place(moved.error());
  }
  // The renames survive a power cut only once the folder is flushed. The new program is in
  // place either way, so a flush that fails is no failure of the update.
  static_cast<void>(files.sync_folder(exe.parent_path().empty() ? "." : exe.parent_path()));
  return {};
}

void remove_leftover_update(const std::filesystem::path& exe, SwapFiles& files) {
  static_cast<void>(files.remove(swap_file_path(exe, kNewSuffix)));
}

}  // namespace velpra::update
