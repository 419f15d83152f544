#include "src/archives/archive_pages.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "src/archives/page_names.h"
#include "base/text/case_mapping.h"

namespace velpra::archives {
namespace {

constexpr std::size_t kCopyBuffer = 8192;

LocalError archive_error(std::string message) {
  return LocalError{LocalError::Archive{std::move(message)}};
}

LocalError too_large(TooLargeReason reason) { return LocalError{LocalError::TooLarge{reason}}; }

std::uint64_t read_le(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool read_at(int fd, std::span<unsigned char> out, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n =
        ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The largest entry count that any end-of-central-directory record near the end of the file
// claims (a Zip64 record's count where one is pointed to). Reading it costs two small reads, so
// an archive listing millions of entries is refused before its directory is loaded.
std::uint64_t claimed_entry_count(int fd, std::uint64_t file_size) {
  constexpr std::uint64_t kRecord = 22;
  constexpr std::uint64_t kTail = 65535 + kRecord;
  if (file_size < kRecord) return 0;
  const std::uint64_t tail_size = std::min(file_size, kTail);
  std::vector<unsigned char> tail(tail_size);
  if (!read_at(fd, tail, file_size - tail_size)) return 0;
  std::uint64_t most = 0;
  for (std::uint64_t pos = tail_size - kRecord + 1; pos-- > 0;) {
    const unsigned char* p = tail.data() + pos;
    if (std::memcmp(p, "PK\5\6", 4) != 0) continue;
    most = std::max(most, read_le(p + 10, 2));
    if (pos < 20 || std::memcmp(p - 20, "PK\6\7", 4) != 0) continue;
    std::array<unsigned char, 56> zip64{};
    if (read_at(fd, zip64, read_le(p - 20 + 8, 8)) && std::memcmp(zip64.data(), "PK\6\6", 4) == 0) {
      most = std::max(most, read_le(zip64.data() + 32, 8));
    }
  }
  return most;
}

std::string too_many_entries_text() {
  return fmt::format("it has over {} entries", kMaxArchiveEntries);
}

// The Unix mode of an entry, derived from DOS attributes for entries made on DOS or Windows.
bool is_link_entry(std::uint8_t opsys, std::uint32_t attributes) {
  if (attributes == 0) return false;
  std::uint32_t mode = 0;
  if (opsys == ZIP_OPSYS_DOS || opsys == ZIP_OPSYS_WINDOWS_NTFS || opsys == ZIP_OPSYS_VFAT) {
    mode = (attributes & 0x10) ? 040775 : 0100664;
    if (attributes & 0x01) mode &= 0140555;
  } else {
    mode = attributes >> 16;
  }
  return (mode & 0120000) == 0120000;
}

std::expected<void, LocalError> write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(local_io_error_from_errno(errno));
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

void LocalArchive::Close::operator()(zip* archive) const { zip_discard(archive); }
void ArchiveEntryStream::Close::operator()(zip_file* file) const { zip_fclose(file); }

std::expected<LocalArchive, LocalError> open_local_archive(const std::filesystem::path& path) {
  {
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return std::unexpected(local_io_error_from_errno(errno));
    const off_t size = ::lseek(file.fd, 0, SEEK_END);
    if (size < 0) return std::unexpected(local_io_error_from_errno(errno));
    if (claimed_entry_count(file.fd, static_cast<std::uint64_t>(size)) > kMaxArchiveEntries) {
      return std::unexpected(archive_error(too_many_entries_text()));
    }
  }
  // Local headers are checked when an entry is opened, not here: libzip's consistency check at
  // open refuses ordinary archives written with data descriptors (Info-ZIP to a pipe).
  int code = 0;
  zip* handle = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!handle) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(archive_error(std::move(text)));
  }
  LocalArchive archive{std::unique_ptr<zip, LocalArchive::Close>(handle)};
  const zip_int64_t count = zip_get_num_entries(handle, 0);
  if (count < 0 || static_cast<std::uint64_t>(count) > kMaxArchiveEntries) {
    return std::unexpected(archive_error(too_many_entries_text()));
  }
  return archive;
}

std::expected<std::vector<ArchiveEntry>, LocalError> list_archive_entries(LocalArchive& archive) {
  zip* za = archive.handle();
  const zip_int64_t count = zip_get_num_entries(za, 0);
  std::vector<ArchiveEntry> entries;
  entries.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(za, index, ZIP_FL_ENC_RAW);
    const char* decoded = zip_get_name(za, index, ZIP_FL_ENC_GUESS);
    zip_stat_t st;
    zip_stat_init(&st);
    if (!raw || !decoded || zip_stat_index(za, index, 0, &st) != 0) {
      return std::unexpected(archive_error(zip_strerror(za)));
    }
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0) {
      return std::unexpected(archive_error(zip_strerror(za)));
    }
    ArchiveEntry entry;
    entry.index = index;
    entry.name = decoded;
    std::ranges::replace(entry.name, '\\', '/');
    const std::string_view raw_name = raw;
    entry.is_folder = raw_name.ends_with('/') || raw_name.ends_with('\\');
    entry.is_link = is_link_entry(opsys, attributes);
    entry.is_encrypted =
        (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE;
    entry.declared_size = (st.valid & ZIP_STAT_SIZE) != 0 ? st.size : 0;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::expected<std::vector<ArchivePage>, LocalError> list_archive_pages(LocalArchive& archive) {
  auto entries = list_archive_entries(archive);
  if (!entries) return std::unexpected(std::move(entries.error()));

  struct Candidate {
    std::string key;
    ArchivePage page;
  };
  std::vector<Candidate> pages;
  std::uint64_t total = 0;
  for (ArchiveEntry& e : *entries) {
    if (e.is_folder || e.is_link || e.is_encrypted) continue;
    const std::size_t slash = e.name.rfind('/');
    const std::string_view last = slash == std::string::npos
                                      ? std::string_view(e.name)
                                      : std::string_view(e.name).substr(slash + 1);
    if (last.starts_with('.')) continue;
    if (e.name.find("__MACOSX") != std::string::npos) continue;
    if (!is_page_image(last)) continue;
    if (e.declared_size > kMaxPageBytes) {
      return std::unexpected(too_large(TooLargeReason::PageTooLarge));
    }
    total += e.declared_size;
    if (total > kMaxArchivePageBytes) {
      return std::unexpected(too_large(TooLargeReason::TooManyBytes));
    }
    if (pages.size() == kMaxArchivePages) {
      return std::unexpected(too_large(TooLargeReason::TooManyPages));
    }
    pages.push_back({natural_sort_key(e.name), {e.index, *lowercase_extension(last)}});
  }
  std::ranges::stable_sort(pages, [](const Candidate& a, const Candidate& b) {
    return a.key < b.key;
  });
  std::vector<ArchivePage> out;
  out.reserve(pages.size());
  for (Candidate& c : pages) out.push_back(std::move(c.page));
  return out;
}

std::expected<std::size_t, LocalError> ArchiveEntryStream::read(std::span<char> buffer) {
  const zip_int64_t n = zip_fread(file_.get(), buffer.data(), buffer.size());
  if (n < 0) {
    return std::unexpected(LocalError{LocalError::Io{zip_file_strerror(file_.get())}});
  }
  return static_cast<std::size_t>(n);
}

std::expected<ArchiveEntryStream, LocalError> open_archive_entry(LocalArchive& archive,
                                                                 std::uint64_t index) {
  zip* za = archive.handle();
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za, index, 0, &st) != 0) {
    return std::unexpected(LocalError{LocalError::Io{zip_strerror(za)}});
  }
  if ((st.valid & ZIP_STAT_COMP_METHOD) != 0 && st.comp_method != ZIP_CM_STORE &&
      st.comp_method != ZIP_CM_DEFLATE) {
    return std::unexpected(LocalError{LocalError::Io{
        fmt::format("the entry is compressed with an unsupported method ({})", st.comp_method)}});
  }
  zip_file* file = zip_fopen_index(za, index, 0);
  if (!file) return std::unexpected(archive_error(zip_strerror(za)));
  return ArchiveEntryStream{std::unique_ptr<zip_file, ArchiveEntryStream::Close>(file)};
}

std::expected<std::uint64_t, LocalError> copy_page_capped(
    ArchiveEntryStream& stream, const std::filesystem::path& destination) {
  Fd out{::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
  if (out.fd < 0) return std::unexpected(local_io_error_from_errno(errno));
  constexpr std::uint64_t kCap = kMaxPageBytes + 1;
  std::array<char, kCopyBuffer> buffer{};
  std::uint64_t copied = 0;
  while (copied < kCap) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), kCap - copied));
    auto n = stream.read(std::span(buffer.data(), want));
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n == 0) break;
    if (auto w = write_all(out.fd, buffer.data(), *n); !w) return std::unexpected(w.error());
    copied += *n;
  }
  if (copied < kCap) return copied;
  ::close(out.fd);
  out.fd = -1;
  std::error_code ignored;
  std::filesystem::remove(destination, ignored);
  return std::unexpected(too_large(TooLargeReason::PageTooLarge));
}

std::expected<std::string, LocalError> read_entry_bytes(ArchiveEntryStream& stream,
                                                        std::size_t limit) {
  std::string out;
  std::array<char, kCopyBuffer> buffer{};
  while (out.size() < limit) {
    const std::size_t want = std::min(buffer.size(), limit - out.size());
    auto n = stream.read(std::span(buffer.data(), want));
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n == 0) break;
    out.append(buffer.data(), *n);
  }
  return out;
}

}  // namespace velpra::archives
