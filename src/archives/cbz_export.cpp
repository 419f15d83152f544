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
#include <optional>
#include <string>
#include <system_error>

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

// Creates or truncates the file; its own error when it cannot.
std::expected<void, LocalError> create_empty(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(local_io_error_from_errno(errno));
  ::close(fd);
  return {};
}

// The ZIP writer removes an archive left without entries, so an empty one is written by hand:
// the end-of-central-directory record alone.
std::expected<void, LocalError> write_empty_archive(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(local_io_error_from_errno(errno));
  constexpr char kEnd[22] = {'P', 'K', 5, 6};
  const bool written = ::write(fd, kEnd, sizeof kEnd) == static_cast<ssize_t>(sizeof kEnd);
  const int saved = errno;
  if (::close(fd) != 0 || !written)
    return std::unexpected(local_io_error_from_errno(written ? errno : saved));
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
      auto read = read_whole(page->path);
      if (!read) {
        if (!*page->failed) *page->failed = std::move(read.error());
        zip_error_set(&page->error, ZIP_ER_READ, EIO);
        return -1;
      }
      page->bytes = std::move(*read);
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
      zip_error_fini(&page->error);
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

struct Discard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

std::expected<void, LocalError> write_entries(std::span<const fs::path> pages,
                                              const fs::path& partial) {
  int code = 0;
  std::unique_ptr<zip_t, Discard> archive(
      zip_open(partial.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    LocalError failure = zip_failure(&error);
    zip_error_fini(&error);
    return std::unexpected(std::move(failure));
  }
  zip_t* za = archive.get();
  const std::time_t epoch = dos_epoch();
  const auto failed = std::make_shared<std::optional<LocalError>>();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // A page that cannot be opened fails here with the system's text, before it is added.
    auto size = readable(pages[i]);
    if (!size) return std::unexpected(std::move(size.error()));
    auto* state = new PageSource{pages[i], *size, failed};
    zip_error_init(&state->error);
    zip_source_t* source = zip_source_function(za, page_source, state);
    if (!source) {
      zip_error_fini(&state->error);
      delete state;
      return std::unexpected(zip_failure(zip_get_error(za)));
    }
    const std::string name = cbz_entry_name(i + 1, pages[i]);
    const zip_int64_t index = zip_file_add(za, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      return std::unexpected(zip_failure(zip_get_error(za)));
    }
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
  archive.release();  // closed: nothing left to discard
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

std::expected<void, LocalError> write_cbz_export(std::span<const fs::path> pages,
                                                 const fs::path& destination) {
  const fs::path partial = cbz_partial_path(destination);
  if (auto created = create_empty(partial); !created) return created;
  auto written = pages.empty() ? write_empty_archive(partial) : write_entries(pages, partial);
  if (written && std::rename(partial.c_str(), destination.c_str()) != 0) {
    written = std::unexpected(local_io_error_from_errno(errno));
  }
  // A failed attempt's partial file stays; the next export to the same place truncates it.
  return written;
}

}  // namespace velpra::archives
