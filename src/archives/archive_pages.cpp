/*
 * Reads ZIP files through libzip, and beside it reads the central directory and local headers
 * straight from the file, because libzip does not give out where those headers lie.
 * open_local_archive refuses oversized directories before libzip loads them and returns a
 * LocalArchive holding both the libzip handle and a descriptor of its own. list_archive_entries
 * pairs libzip's entries with the raw directory records, and list_archive_pages checks, filters
 * and sorts the result. A page's index then goes to open_archive_entry, whose stream
 * copy_page_capped or read_entry_bytes drains under a size limit. Failures come back as LocalError
 * values.
 */
#include "src/archives/archive_pages.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "base/text/case_mapping.h"
#include "base/text/utf8.h"
#include "src/archives/page_names.h"

namespace velpra::archives {
namespace {

constexpr std::size_t kCopyBuffer = 8192;

LocalError archive_error(std::string message) {
  return LocalError{LocalError::Archive{std::move(message)}};
}

LocalError too_large(TooLargeReason reason) { return LocalError{LocalError::TooLarge{reason}}; }

// Builds the value from the last byte down, so the bytes 34 12 (hex) give 0x12 and then 0x1234.
// The caller must have made sure that `bytes` bytes, at most 8, can be read at `p`.
std::uint64_t read_le(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Closes the descriptor on whichever path a function returns by. Setting `fd` to -1 gives up
// ownership, for when something else has taken the descriptor over or closed it.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Fills `out` whole or fails. pread neither uses nor moves the file position, which matters
// because libzip's duplicate of the descriptor shares that position.
bool read_at(int fd, std::span<unsigned char> out, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n =
        ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended early. It has to fail here, as the loop would otherwise ask for
    // the same bytes forever.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads a file through a buffer of `size` bytes, so that records lying close together cost one
// read between them.
class FileWindow {
 public:
  FileWindow(int fd, std::uint64_t file_size, std::size_t size)
      : fd_(fd), file_size_(file_size), buffer_(size) {}
  // `length` bytes at `offset`, valid until the next call; null past the end or on a read error.
  const unsigned char* at(std::uint64_t offset, std::size_t length) {
    // Compares by subtraction so that a huge offset or length taken from the file cannot wrap
    // around. In a file of 100 bytes, 20 bytes at offset 90 fail because only 10 are left.
    if (offset > file_size_ || length > file_size_ - offset) return nullptr;
    // The buffer holds the file's bytes from start_ to start_ + filled_. With 4096 bytes held from
    // offset 1000, a request for 30 bytes at 1500 needs no read.
    if (offset >= start_ && offset - start_ + length <= filled_) {
      return buffer_.data() + (offset - start_);
    }
    // A name with its extra field can reach 131070 bytes, more than the window's usual size.
    // Growing may move the buffer, one reason why earlier pointers end with each call.
    if (length > buffer_.size()) buffer_.resize(length);
    // Near the end of the file the window is cut to what is left, since read_at fails on a short
    // read. It still covers `length`, which was checked against the same remainder above.
    filled_ =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), file_size_ - offset));
    start_ = offset;
    if (!read_at(fd_, std::span(buffer_.data(), filled_), offset)) {
      // The failed read may have overwritten part of the buffer, so nothing in it may be served
      // again.
      filled_ = 0;
      return nullptr;
    }
    return buffer_.data();
  }

 private:
  int fd_;
  std::uint64_t file_size_;
  std::vector<unsigned char> buffer_;
  std::uint64_t start_ = 0;
  std::size_t filled_ = 0;
};

// Where an end-of-central-directory record near the end of the file puts the directory (a Zip64
// record's values where one is pointed to).
struct DirectoryPlace {
  std::uint64_t entries = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// Every end-of-central-directory record in the file's last 64 KiB, the last one first. Reading
// them costs two small reads, so an archive listing millions of entries is refused before its
// directory is loaded.
std::vector<DirectoryPlace> directory_places(int fd, std::uint64_t file_size) {
  // The record's fixed part is 22 bytes, and a comment of up to 65535 bytes may follow, so the
  // record starts at most 65557 bytes before the end of the file.
  constexpr std::uint64_t kRecord = 22;
  constexpr std::uint64_t kTail = 65535 + kRecord;
  std::vector<DirectoryPlace> places;
  if (file_size < kRecord) return places;
  const std::uint64_t tail_size = std::min(file_size, kTail);
  std::vector<unsigned char> tail(tail_size);
  if (!read_at(fd, tail, file_size - tail_size)) return places;
  // The decrement sits in the condition so that the unsigned position reaches 0 without wrapping.
  // A file of just 22 bytes starts at 1 and runs the body once, with pos at 0.
  for (std::uint64_t pos = tail_size - kRecord + 1; pos-- > 0;) {
    const unsigned char* p = tail.data() + pos;
    // The signature may also turn up inside a comment, so each match is kept as a candidate and
    // header_places later decides which one is real.
    if (std::memcmp(p, "PK\5\6", 4) != 0) continue;
    DirectoryPlace place{read_le(p + 10, 2), read_le(p + 16, 4), read_le(p + 12, 4)};
    // A Zip64 locator takes the 20 bytes right before the record and gives, at its byte 8, the
    // offset of the Zip64 record. If nothing valid can be read there, the plain record's values
    // stay.
    if (pos >= 20 && std::memcmp(p - 20, "PK\6\7", 4) == 0) {
      std::array<unsigned char, 56> zip64{};
      if (read_at(fd, zip64, read_le(p - 20 + 8, 8)) &&
          std::memcmp(zip64.data(), "PK\6\6", 4) == 0) {
        place = {read_le(zip64.data() + 32, 8), read_le(zip64.data() + 48, 8),
                 read_le(zip64.data() + 40, 8)};
      }
    }
    places.push_back(place);
  }
  return places;
}

// Where each entry's local header lies and how much data follows it, read from the central
// directory at `place`, or none when that directory does not hold `names` (the ZIP reader's raw
// names, in order), so that the directory the reader chose is the one read.
std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>> header_places(
    const LocalArchive& archive, const DirectoryPlace& place,
    const std::vector<std::string_view>& names) {
  if (place.entries != names.size()) return std::nullopt;
  FileWindow window(archive.fd(), archive.file_size(), 65536);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  out.reserve(names.size());
  std::uint64_t at = place.offset;
  for (const std::string_view name : names) {
    const unsigned char* r = window.at(at, 46);
    if (!r || std::memcmp(r, "PK\1\2", 4) != 0) return std::nullopt;
    // The three lengths are copied out now because `r` ends with the next call to window.at.
    const std::size_t name_size = read_le(r + 28, 2);
    const std::size_t extra_size = read_le(r + 30, 2);
    const std::size_t comment_size = read_le(r + 32, 2);
    // The uncompressed size is not returned, but it must be read: when it is marked, it takes the
    // first 8 bytes of the Zip64 field and shifts the values after it.
    std::uint64_t uncompressed = read_le(r + 24, 4);
    std::uint64_t compressed = read_le(r + 20, 4);
    std::uint64_t offset = read_le(r + 42, 4);
    const unsigned char* rest = window.at(at + 46, name_size + extra_size);
    if (!rest || name != std::string_view(reinterpret_cast<const char*>(rest), name_size)) {
      return std::nullopt;
    }
    // The Zip64 field holds, in this order, the values the record marks with all bits set.
    for (std::size_t e = name_size; e + 4 <= name_size + extra_size;) {
      const std::size_t id = read_le(rest + e, 2);
      const std::size_t size = read_le(rest + e + 2, 2);
      const unsigned char* field = rest + e + 4;
      // A field may claim more bytes than the extra area holds, so its end is clipped to what the
      // window returned.
      const unsigned char* end = field + std::min(size, name_size + extra_size - e - 4);
      if (id == 0x0001) {
        for (std::uint64_t* value : {&uncompressed, &compressed, &offset}) {
          // An unmarked value takes no room in the field. If only the offset is 0xFFFFFFFF, the
          // field's first 8 bytes are the offset.
          if (*value != 0xFFFFFFFF || field + 8 > end) continue;
          *value = read_le(field, 8);
          field += 8;
        }
      }
      // Moves on by at least the 4 bytes of the field's head, so the loop ends even when the size
      // is zero.
      e += 4 + size;
    }
    out.emplace_back(offset, compressed);
    // The next record follows directly: one with a name of 9 bytes, no extra field and no comment
    // takes 55.
    at += 46 + name_size + extra_size + comment_size;
  }
  return out;
}

// The local header of one entry, read through `window`.
std::expected<void, LocalError> check_local_header(FileWindow& window, std::uint64_t file_size,
                                                   const ArchiveEntry& entry) {
  const unsigned char* h = window.at(entry.header_offset, 30);
  if (!h || std::memcmp(h, "PK\3\4", 4) != 0) {
    return std::unexpected(
        archive_error(fmt::format("the local header of {} cannot be read", entry.name)));
  }
  // The name and extra lengths come from the local header itself, since its extra field may differ
  // in length from the directory's. A header at 0 with a name of 5 bytes and no extra field puts
  // the data at 35.
  const std::uint64_t data = entry.header_offset + 30 + read_le(h + 26, 2) + read_le(h + 28, 2);
  if (data > file_size || entry.compressed_size > file_size - data) {
    return std::unexpected(
        archive_error(fmt::format("the data of {} runs past the end of the file", entry.name)));
  }
  return {};
}

std::string too_many_entries_text() {
  return fmt::format("it has over {} entries", kMaxArchiveEntries);
}

// The Unix mode of an entry, derived from DOS attributes for entries made on DOS or Windows.
bool is_link_entry(std::uint8_t opsys, std::uint32_t attributes) {
  // No attributes say nothing about the type, so the entry counts as an ordinary one.
  if (attributes == 0) return false;
  std::uint32_t mode = 0;
  if (opsys == ZIP_OPSYS_DOS || opsys == ZIP_OPSYS_WINDOWS_NTFS || opsys == ZIP_OPSYS_VFAT) {
    // Neither of these modes has both link bits, so entries from these three systems never count
    // as links. The read-only flag below turns 0100664 into 0100444.
    mode = (attributes & 0x10) ? 040775 : 0100664;
    if (attributes & 0x01) mode &= 0140555;
  } else {
    mode = attributes >> 16;
  }
  // Both bits of the link type must be set: 0120777 passes, while a regular file's 0100644 leaves
  // only 0100000.
  return (mode & 0120000) == 0120000;
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped.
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

// Discarding frees the handle without writing anything back to the file.
void LocalArchive::Close::operator()(zip* archive) const { zip_discard(archive); }
void ArchiveEntryStream::Close::operator()(zip_file* file) const { zip_fclose(file); }

LocalArchive::LocalArchive(std::unique_ptr<zip, Close> handle, int fd, std::uint64_t file_size)
    : handle_(std::move(handle)), fd_(fd), file_size_(file_size) {}

// The source is left with -1, so that its destructor does not close the descriptor that now
// belongs here.
LocalArchive::LocalArchive(LocalArchive&& other) noexcept
    : handle_(std::move(other.handle_)),
      fd_(std::exchange(other.fd_, -1)),
      file_size_(other.file_size_) {}

LocalArchive& LocalArchive::operator=(LocalArchive&& other) noexcept {
  // Without this check, assigning an archive to itself would close its own descriptor.
  if (this == &other) return *this;
  if (fd_ >= 0) ::close(fd_);
  handle_ = std::move(other.handle_);
  fd_ = std::exchange(other.fd_, -1);
  file_size_ = other.file_size_;
  return *this;
}

LocalArchive::~LocalArchive() {
  // handle_ is destroyed after this body and has its own duplicate, so closing fd_ first takes
  // nothing from it.
  if (fd_ >= 0) ::close(fd_);
}

std::expected<LocalArchive, LocalError> open_local_archive(const std::filesystem::path& path) {
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return std::unexpected(local_io_error_from_errno(errno));
  const off_t size = ::lseek(file.fd, 0, SEEK_END);
  if (size < 0) return std::unexpected(local_io_error_from_errno(errno));
  // Runs before zip_fdopen, which loads the directory. One candidate over the limit refuses the
  // file, whichever record libzip would choose; a file without any record passes on to libzip,
  // which reports it.
  for (const DirectoryPlace& place : directory_places(file.fd, static_cast<std::uint64_t>(size))) {
    if (place.entries > kMaxArchiveEntries) {
      return std::unexpected(archive_error(too_many_entries_text()));
    }
  }
  // The reader gets a copy of the descriptor, so that it reads the very file opened here.
  Fd reader{::fcntl(file.fd, F_DUPFD_CLOEXEC, 0)};
  if (reader.fd < 0) return std::unexpected(local_io_error_from_errno(errno));
  // Local headers are read by list_archive_pages, not here: libzip's consistency check at open
  // refuses ordinary archives written with data descriptors (Info-ZIP to a pipe).
  int code = 0;
  zip* handle = zip_fdopen(reader.fd, 0, &code);
  if (!handle) {
    // The file is open, so "no such file" is the reader missing the Zip64 field that an entry's
    // size or offset of all bits set points to.
    if (code == ZIP_ER_NOENT) {
      return std::unexpected(archive_error("it is damaged (an entry's size or offset is invalid)"));
    }
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(archive_error(std::move(text)));
  }
  reader.fd = -1;  // the reader's now
  // From here the archive owns both the handle and the descriptor, so the early return below
  // releases them too.
  LocalArchive archive{std::unique_ptr<zip, LocalArchive::Close>(handle),
                       std::exchange(file.fd, -1), static_cast<std::uint64_t>(size)};
  // Checks the count libzip itself settled on, which need not come from a record that the scan
  // above found.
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
  // Views into names that libzip keeps, so they hold while the archive stays open and unchanged.
  std::vector<std::string_view> raw_names;
  raw_names.reserve(entries.capacity());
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
    // The reader's guess takes a UTF-8 name holding a control character for code page 437.
    entry.name = text::is_valid_utf8(raw) ? raw : decoded;
    // Later steps split paths at '/' alone, so "ch1\01.jpg" becomes "ch1/01.jpg".
    std::ranges::replace(entry.name, '\\', '/');
    const std::string_view raw_name = raw;
    entry.is_folder = raw_name.ends_with('/') || raw_name.ends_with('\\');
    entry.is_link = is_link_entry(opsys, attributes);
    entry.is_encrypted =
        (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE;
    // An unknown size counts as 0 towards the limits in list_archive_pages; copy_page_capped
    // counts the bytes that really arrive.
    entry.declared_size = (st.valid & ZIP_STAT_SIZE) != 0 ? st.size : 0;
    entries.push_back(std::move(entry));
    raw_names.push_back(raw_name);
  }
  // libzip keeps where the local headers lie to itself: they are read from the same directory.
  for (const DirectoryPlace& place : directory_places(archive.fd(), archive.file_size())) {
    auto places = header_places(archive, place, raw_names);
    if (!places) continue;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // Position i means the same entry in both lists, because header_places matched the count and
      // every name in order.
      entries[i].header_offset = (*places)[i].first;
      entries[i].compressed_size = (*places)[i].second;
    }
    return entries;
  }
  return std::unexpected(archive_error("its central directory cannot be read"));
}

// Takes an entry from list_archive_entries, which fills in the offset and size used here. The
// window is just one header long, as nothing else is read.
std::expected<void, LocalError> locate_entry_data(LocalArchive& archive,
                                                  const ArchiveEntry& entry) {
  FileWindow window(archive.fd(), archive.file_size(), 30);
  return check_local_header(window, archive.file_size(), entry);
}

std::weak_ordering compare_archive_pages(std::string_view a, std::string_view b) {
  return natural_compare(a, b);
}

std::expected<std::vector<ArchivePage>, LocalError> list_archive_pages(LocalArchive& archive) {
  auto entries = list_archive_entries(archive);
  if (!entries) return std::unexpected(std::move(entries.error()));

  // `path` is a view into a name in `entries`, which must therefore stay alive and unmoved until
  // the sort is done.
  struct Candidate {
    std::string_view path;
    ArchivePage page;
  };
  std::vector<Candidate> pages;
  std::uint64_t total = 0;
  // Local headers mostly follow one another in directory order, many to a read.
  FileWindow headers(archive.fd(), archive.file_size(), 4096);
  for (ArchiveEntry& e : *entries) {
    // Comes before the filters, so a bad header on a folder or any other skipped entry also
    // refuses the whole archive.
    if (auto located = check_local_header(headers, archive.file_size(), e); !located) {
      return std::unexpected(std::move(located.error()));
    }
    if (e.is_folder || e.is_link || e.is_encrypted) continue;
    const std::size_t slash = e.name.rfind('/');
    const std::string_view last = slash == std::string::npos
                                      ? std::string_view(e.name)
                                      : std::string_view(e.name).substr(slash + 1);
    // Tests the last part of the path only: "ch1/.01.jpg" is skipped, while "01.jpg" in a folder
    // named ".ch1" is not.
    if (last.starts_with('.')) continue;
    if (e.name.find("__MACOSX") != std::string::npos) continue;
    if (!is_page_image(last)) continue;
    // The declared sizes let an oversized archive be refused before anything is decompressed.
    if (e.declared_size > kMaxPageBytes) {
      return std::unexpected(too_large(TooLargeReason::PageTooLarge));
    }
    total += e.declared_size;
    if (total > kMaxArchivePageBytes) {
      return std::unexpected(too_large(TooLargeReason::TooManyBytes));
    }
    // Exactly kMaxArchivePages pages are accepted; the next one that passes the filters refuses
    // the archive.
    if (pages.size() == kMaxArchivePages) {
      return std::unexpected(too_large(TooLargeReason::TooManyPages));
    }
    pages.push_back({e.name, {e.index, *lowercase_extension(last)}});
  }
  // Stable, so pages whose paths compare equal keep their directory order.
  std::ranges::stable_sort(pages, [](const Candidate& a, const Candidate& b) {
    return std::is_lt(compare_archive_pages(a.path, b.path));
  });
  std::vector<ArchivePage> out;
  out.reserve(pages.size());
  for (Candidate& c : pages) out.push_back(std::move(c.page));
  return out;
}

// Gives 0 at the end of the entry, which the loops of both callers below take as their signal to
// stop.
std::expected<std::size_t, LocalError> ArchiveEntryStream::read(std::span<char> buffer) {
  const zip_int64_t n = zip_fread(file_.get(), buffer.data(), buffer.size());
  if (n < 0) {
    return std::unexpected(LocalError{LocalError::Io{zip_file_strerror(file_.get())}});
  }
  return static_cast<std::size_t>(n);
}

// `index` is the entry's position in libzip's directory, not its place in the sorted page list.
// The stream reads through the archive's handle, so the archive must outlive it.
std::expected<ArchiveEntryStream, LocalError> open_archive_entry(LocalArchive& archive,
                                                                 std::uint64_t index) {
  zip* za = archive.handle();
  zip_stat_t st;
  zip_stat_init(&st);
  // An entry that cannot be opened is the reader refusing the archive, not a file-system fault.
  if (zip_stat_index(za, index, 0, &st) != 0) {
    return std::unexpected(archive_error(zip_strerror(za)));
  }
  if ((st.valid & ZIP_STAT_COMP_METHOD) != 0 && st.comp_method != ZIP_CM_STORE &&
      st.comp_method != ZIP_CM_DEFLATE) {
    return std::unexpected(archive_error(
        fmt::format("the entry is compressed with an unsupported method ({})", st.comp_method)));
  }
  zip_file* file = zip_fopen_index(za, index, 0);
  if (!file) return std::unexpected(archive_error(zip_strerror(za)));
  return ArchiveEntryStream{std::unique_ptr<zip_file, ArchiveEntryStream::Close>(file)};
}

std::expected<std::uint64_t, LocalError> copy_page_capped(
    ArchiveEntryStream& stream, const std::filesystem::path& destination) {
  Fd out{::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
  if (out.fd < 0) return std::unexpected(local_io_error_from_errno(errno));
  // One byte over the limit tells a page that just fits from one that is too long. Were the limit
  // 10, a page of 10 bytes would end with copied at 10 and pass, while a longer one would reach 11
  // and be refused.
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
  // Keeps the destructor from closing the same descriptor number a second time.
  out.fd = -1;
  // A failed removal is not reported, so the caller still learns that the page was too large.
  std::error_code ignored;
  std::filesystem::remove(destination, ignored);
  return std::unexpected(too_large(TooLargeReason::PageTooLarge));
}

// Stops at `limit` without an error, so a result of exactly that length may be the whole entry or
// only its start. A limit of 0 gives an empty string without reading.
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
