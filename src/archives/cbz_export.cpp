#include "src/archives/cbz_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <fmt/format.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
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

std::expected<void, LocalError> readable(const fs::path& page) {
  const int fd = ::open(page.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(local_io_error_from_errno(errno));
  struct stat info {};
  const bool sized = ::fstat(fd, &info) == 0;
  const int saved = errno;
  ::close(fd);
  if (!sized) return std::unexpected(local_io_error_from_errno(saved));
  if (static_cast<std::uintmax_t>(info.st_size) > kLargestPlainEntry)
    return std::unexpected(LocalError{LocalError::Io{"a page is too large for a CBZ entry"}});
  return {};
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
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // A page that cannot be read fails here with the system's text, not later inside the writer.
    if (auto ok = readable(pages[i]); !ok) return ok;
    zip_source_t* source = zip_source_file(za, pages[i].c_str(), 0, -1);
    if (!source) return std::unexpected(zip_failure(zip_get_error(za)));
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
  if (zip_close(za) != 0) return std::unexpected(zip_failure(zip_get_error(za)));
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
