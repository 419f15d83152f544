#pragma once
// CBZ and ZIP archives from the user's disk: which entries are pages, in which order, and the
// limits that keep a hostile or broken archive from exhausting memory or disk.

#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/archives/local_error.h"

struct zip;
struct zip_file;

namespace velpra::archives {

inline constexpr std::size_t kMaxArchivePages = 3000;
inline constexpr std::uint64_t kMaxPageBytes = 67'108'864;            // 64 MiB, allowed exactly
inline constexpr std::uint64_t kMaxArchivePageBytes = 2'147'483'648;  // 2 GiB, allowed exactly
// Not a limit on pages (those count pages only) but on the central directory, which the ZIP
// reader holds whole in memory and reads entry by entry: some 360 bytes and 3 microseconds an
// entry (bench/archives_bench), so at most about 180 MB and 1.6 s for one hostile file, five
// times more entries than any real chapter of pages and notes. Refused before it is read.
inline constexpr std::uint64_t kMaxArchiveEntries = 500'000;

// An archive opened for reading with its central directory read. One thread at a time.
class LocalArchive {
 public:
  struct Close {
    void operator()(zip* archive) const;
  };
  // The ZIP reader's handle, and a descriptor of the same file of our own for the local headers.
  LocalArchive(std::unique_ptr<zip, Close> handle, int fd, std::uint64_t file_size);
  LocalArchive(LocalArchive&& other) noexcept;
  LocalArchive& operator=(LocalArchive&& other) noexcept;
  ~LocalArchive();
  zip* handle() const { return handle_.get(); }
  int fd() const { return fd_; }
  std::uint64_t file_size() const { return file_size_; }

 private:
  std::unique_ptr<zip, Close> handle_;
  int fd_ = -1;
  std::uint64_t file_size_ = 0;
};

// One entry of the central directory as the page and metadata rules see it.
struct ArchiveEntry {
  std::uint64_t index = 0;
  std::string name;        // UTF-8 when stored so, else decoded from code page 437; "\" read as "/"
  bool is_folder = false;  // the stored name ends in "/" or "\"
  bool is_link = false;
  bool is_encrypted = false;
  std::uint64_t declared_size = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t header_offset = 0;  // of its local header
};

// A page: where it is in the central directory and its lowercase extension.
struct ArchivePage {
  std::uint64_t index = 0;
  std::string extension;
};

// Opens the file read-only and reads its central directory. A file that cannot be opened is Io;
// one the ZIP reader rejects (or with over 500000 entries) is Archive with the reader's text.
std::expected<LocalArchive, LocalError> open_local_archive(const std::filesystem::path& path);

// Opens an archive the way open_local_archive does; tests count opens with their own.
using ArchiveOpener =
    std::function<std::expected<LocalArchive, LocalError>(const std::filesystem::path&)>;

// Every entry of the central directory in stored order.
std::expected<std::vector<ArchiveEntry>, LocalError> list_archive_entries(LocalArchive& archive);

// Reads the entry's local header: Archive when it cannot be read or its data would run past the
// end of the file.
std::expected<void, LocalError> locate_entry_data(LocalArchive& archive, const ArchiveEntry& entry);

// The page images in natural order of their paths (ties in stored order), without folders,
// links, encrypted entries, hidden names and "__MACOSX". Archive when any entry's local header
// cannot be read; TooLarge beyond 3000 pages, a page declaring over 64 MiB or over 2 GiB in all.
// Entries that are no pages count towards no limit. No pages gives an empty list.
std::expected<std::vector<ArchivePage>, LocalError> list_archive_pages(LocalArchive& archive);

// The page order of an archive: natural order of the whole paths and nothing more, so paths it
// finds equal ("page01.jpg", "Page1.jpg") compare equal.
std::weak_ordering compare_archive_pages(std::string_view a, std::string_view b);

// The decompressed bytes of one entry; a checksum mismatch shows up as an Io failure of `read`.
// Lives no longer than its archive.
class ArchiveEntryStream {
 public:
  struct Close {
    void operator()(zip_file* file) const;
  };
  explicit ArchiveEntryStream(std::unique_ptr<zip_file, Close> file) : file_(std::move(file)) {}
  // Up to `buffer.size()` bytes; 0 at the end.
  std::expected<std::size_t, LocalError> read(std::span<char> buffer);

 private:
  std::unique_ptr<zip_file, Close> file_;
};

// Opens an entry for reading; an entry the reader cannot open (a local header that cannot be
// read, a compression other than none or Deflate) is Archive with the reader's text.
std::expected<ArchiveEntryStream, LocalError> open_archive_entry(LocalArchive& archive,
                                                                 std::uint64_t index);

// Writes the stream into a new file at `destination` and gives the byte count. A stream that
// goes past 64 MiB is stopped there, its file removed, and TooLarge; read or write failures are
// Io and leave the partial file.
std::expected<std::uint64_t, LocalError> copy_page_capped(ArchiveEntryStream& stream,
                                                          const std::filesystem::path& destination);

// At most `limit` bytes of the stream.
std::expected<std::string, LocalError> read_entry_bytes(ArchiveEntryStream& stream,
                                                        std::size_t limit);

}  // namespace velpra::archives
