/*
 * Reads a file through one descriptor, sized once by fstat and filled by a loop that copes with
 * short reads; each way out after the open closes the descriptor.
 */
#include "app/reader/store/page_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velpra::ui::reader {

std::expected<std::vector<std::uint8_t>, std::error_code> read_page_file(
    const std::filesystem::path& file, std::size_t limit) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::system_category()));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved first, because close may change errno.
    const int error = errno;
    ::close(fd);
    return std::unexpected(std::error_code(error, std::system_category()));
  }
  // Opening a directory for reading succeeds, so it has to be turned away here.
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  }
  // Bytes appended after this point are not read.
  const std::size_t want =
      std::min(limit, static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)));
  std::vector<std::uint8_t> bytes(want);
  std::size_t got = 0;
  while (got < want) {
    const ssize_t n = ::read(fd, bytes.data() + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return std::unexpected(std::error_code(error, std::system_category()));
    }
    if (n == 0) break;  // shrank while being read
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Drops the zero-filled tail when the file ended early.
  bytes.resize(got);
  return bytes;
}

}  // namespace velpra::ui::reader
