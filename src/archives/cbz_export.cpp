#include "src/archives/cbz_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <fmt/format.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "src/archives/page_names.h"
#include "base/text/utf8.h"

namespace velpra::archives {
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kRegularFileRwRR = 0100644;

// 1 January 1980 00:00:00 as the ZIP writer stores times: in local time.
std::time_t dos_epoch() {
  std::tm t{};
  t.tm_year = 80;
  t.tm_mday = 1;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

LocalError zip_failure(zip_error_t* error) {
  return LocalError{LocalError::Archive{zip_error_strerror(error)}};
}

// An open file descriptor, closed when dropped unless closed before.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes it now; the system's error when the close failed.
  std::expected<void, LocalError> close() {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return std::unexpected(local_io_error_from_errno(errno));
    return {};
  }

 private:
  int fd_;
};

// Writes all of `bytes`; false, with errno set, when the system refuses.
bool write_all(int fd, const void* bytes, std::size_t size) {
  const auto* at = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The ZIP writer removes an archive left without entries, so an empty one is written by hand:
// the end-of-central-directory record alone.
std::expected<void, LocalError> write_empty_archive(int fd) {
  constexpr char kEnd[22] = {'P', 'K', 5, 6};
  if (!write_all(fd, kEnd, sizeof kEnd)) return std::unexpected(local_io_error_from_errno(errno));
  return {};
}

// The ZIP writer cannot keep large-file entries out, so a page too big for a plain entry is
// refused before it is added.
constexpr std::uintmax_t kLargestPlainEntry = 0xFFFFFFFEu;

// The page's size in bytes, when it can be opened and is small enough for a plain entry.
std::expected<std::uint64_t, LocalError> readable(const fs::path& page) {
  const int fd = ::open(page.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(local_io_error_from_errno(errno));
  struct stat info {};
  const bool sized = ::fstat(fd, &info) == 0;
  const int saved = errno;
  ::close(fd);
  if (!sized) return std::unexpected(local_io_error_from_errno(saved));
  if (static_cast<std::uintmax_t>(info.st_size) > kLargestPlainEntry)
    return std::unexpected(LocalError{LocalError::Io{"a page is too large for a CBZ entry"}});
  return static_cast<std::uint64_t>(info.st_size);
}

// The whole file, or the system's error.
std::expected<std::string, LocalError> read_whole(const fs::path& page) {
  const int fd = ::open(page.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(local_io_error_from_errno(errno));
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int saved = errno;
      ::close(fd);
      return std::unexpected(local_io_error_from_errno(saved));
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// One page as the ZIP writer's source. The writer fills the entries when the archive is
// finished, one after the other: each page is read whole when its entry is opened and dropped
// when it is closed, so one page is held at a time. A page that cannot be read leaves its I/O
// error in `failed`, which the export gives rather than the writer's own text.
struct PageSource {
  PageSource(fs::path page, std::uint64_t page_size,
             std::shared_ptr<std::optional<LocalError>> first_failure)
      : path(std::move(page)), size(page_size), failed(std::move(first_failure)) {
    zip_error_init(&error);
  }
  PageSource(const PageSource&) = delete;
  PageSource& operator=(const PageSource&) = delete;
  ~PageSource() { zip_error_fini(&error); }

  fs::path path;
  std::uint64_t size = 0;
  std::shared_ptr<std::optional<LocalError>> failed;
  std::string bytes;
  std::size_t at = 0;
  zip_error_t error{};
};

zip_int64_t page_source(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* page = static_cast<PageSource*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN: {
      // No exception may cross the ZIP writer: a page too big for memory fails its entry.
      try {
        auto read = read_whole(page->path);
        if (!read) {
          if (!*page->failed) *page->failed = std::move(read.error());
          zip_error_set(&page->error, ZIP_ER_READ, EIO);
          return -1;
        }
        page->bytes = std::move(*read);
      } catch (const std::bad_alloc&) {
        zip_error_set(&page->error, ZIP_ER_MEMORY, ENOMEM);
        return -1;
      }
      page->at = 0;
      return 0;
    }
    case ZIP_SOURCE_READ: {
      const std::size_t n = std::min<std::size_t>(length, page->bytes.size() - page->at);
      std::memcpy(data, page->bytes.data() + page->at, n);
      page->at += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      std::string().swap(page->bytes);
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &page->error);
      if (stat == nullptr) return -1;
      zip_stat_init(stat);
      stat->size = page->size;
      stat->comp_size = page->size;
      stat->comp_method = ZIP_CM_STORE;
      stat->encryption_method = ZIP_EM_NONE;
      stat->valid |=
          ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&page->error, data, length);
    case ZIP_SOURCE_FREE:
      delete page;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&page->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// The partial file, held open for the whole export, as the archive the ZIP writer writes: it
// writes in place, so a failed finish leaves what it wrote. The file starts empty, so there is
// nothing to read.
struct PartialFile {
  explicit PartialFile(int descriptor) : fd(descriptor) { zip_error_init(&error); }
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  ~PartialFile() { zip_error_fini(&error); }
  int fd;
  zip_error_t error{};
};

zip_int64_t partial_file(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* file = static_cast<PartialFile*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_COMMIT_WRITE:
    // What was written stays: the partial file is kept after a failure.
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_TELL:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &file->error);
      if (stat == nullptr) return -1;
      zip_stat_init(stat);
      stat->size = 0;
      stat->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_WRITE:
      if (!write_all(file->fd, data, length)) {
        zip_error_set(&file->error, ZIP_ER_WRITE, errno);
        return -1;
      }
      return static_cast<zip_int64_t>(length);
    case ZIP_SOURCE_SEEK_WRITE: {
      auto* seek = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &file->error);
      if (seek == nullptr) return -1;
      if (::lseek(file->fd, seek->offset, seek->whence) < 0) {
        zip_error_set(&file->error, ZIP_ER_SEEK, errno);
        return -1;
      }
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: {
      const off_t at = ::lseek(file->fd, 0, SEEK_CUR);
      if (at < 0) {
        zip_error_set(&file->error, ZIP_ER_TELL, errno);
        return -1;
      }
      return at;
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&file->error, data, length);
    case ZIP_SOURCE_FREE:
      delete file;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_WRITABLE;
    default:
      zip_error_set(&file->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

struct Discard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

// A ZIP writer source over `state`, which it owns from then on and frees with itself; none, and
// the state freed, when it cannot be made.
template <typename State>
zip_source_t* source_owning(zip_source_callback callback, std::unique_ptr<State> state,
                            zip_error_t* error) {
  zip_source_t* source = zip_source_function_create(callback, state.get(), error);
  if (source) static_cast<void>(state.release());
  return source;
}

std::expected<void, LocalError> write_entries(std::span<const fs::path> pages, int partial) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* file = source_owning(partial_file, std::make_unique<PartialFile>(partial), &error);
  zip_t* opened = file ? zip_open_from_source(file, ZIP_CREATE | ZIP_TRUNCATE, &error) : nullptr;
  if (!opened) {
    if (file) zip_source_free(file);
    LocalError failure = zip_failure(&error);
    zip_error_fini(&error);
    return std::unexpected(std::move(failure));
  }
  zip_error_fini(&error);
  std::unique_ptr<zip_t, Discard> archive(opened);
  zip_t* za = archive.get();
  const std::time_t epoch = dos_epoch();
  const auto failed = std::make_shared<std::optional<LocalError>>();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // A page that cannot be opened fails here with the system's text, before it is added.
    auto size = readable(pages[i]);
    if (!size) return std::unexpected(std::move(size.error()));
    zip_source_t* source = source_owning(
        page_source, std::make_unique<PageSource>(pages[i], *size, failed), zip_get_error(za));
    if (!source) return std::unexpected(zip_failure(zip_get_error(za)));
    const std::string name = cbz_entry_name(i + 1, pages[i]);
    const zip_int64_t index = zip_file_add(za, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      return std::unexpected(zip_failure(zip_get_error(za)));
    }
    // From here the archive owns the source.
    const auto entry = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(za, entry, ZIP_CM_STORE, 0) != 0 ||
        zip_file_set_mtime(za, entry, epoch, 0) != 0 ||
        zip_file_set_external_attributes(za, entry, 0, ZIP_OPSYS_UNIX, kRegularFileRwRR << 16) !=
            0) {
      return std::unexpected(zip_failure(zip_get_error(za)));
    }
  }
  if (zip_close(za) != 0) {
    if (*failed) return std::unexpected(std::move(**failed));
    return std::unexpected(zip_failure(zip_get_error(za)));
  }
  static_cast<void>(archive.release());  // closed: nothing left to discard
  return {};
}

}  // namespace

std::string cbz_entry_name(std::size_t position, const fs::path& page) {
  const std::string extension =
      lowercase_extension(text::to_valid_utf8(page.filename().native())).value_or("jpg");
  return fmt::format("{:04}.{}", position, extension);
}

fs::path cbz_partial_path(const fs::path& destination) {
  fs::path partial = destination;
  return partial.replace_extension("cbz.partial");
}

std::expected<void, LocalError> write_cbz(std::span<const fs::path> pages,
                                          const fs::path& destination) {
  const fs::path partial = cbz_partial_path(destination);
  Descriptor file(::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (file.get() < 0) return std::unexpected(local_io_error_from_errno(errno));
  // A failed attempt's partial file stays with what was written; the next export truncates it.
  auto written = pages.empty() ? write_empty_archive(file.get()) : write_entries(pages, file.get());
  if (!written) return written;
  if (auto closed = file.close(); !closed) return closed;
  if (std::rename(partial.c_str(), destination.c_str()) != 0) {
    return std::unexpected(local_io_error_from_errno(errno));
  }
  return {};
}

}  // namespace velpra::archives
