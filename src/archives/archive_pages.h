#pragma once
// CBZ and ZIP archives from the user's disk: which entries are pages, in which order, and the
// limits that keep a hostile or broken archive from exhausting memory or disk.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "src/archives/local_error.h"

struct zip;
struct zip_file;

namespace velpra::archives {

inline constexpr std::size_t kMaxArchivePages = 3000;
inline constexpr std::uint64_t kMaxPageBytes = 67'108'864;            // 64 MiB, allowed exactly
inline constexpr std::uint64_t kMaxArchivePageBytes = 2'147'483'648;  // 2 GiB, allowed exactly
// Archives with more entries in their central directory are refused before they are read.
inline constexpr std::uint64_t kMaxArchiveEntries = 100'000;

// An archive opened for reading with its central directory read. One thread at a time.
class LocalArchive {
 public:
  struct Close {
    void operator()(zip* archive) const;
  };
  explicit LocalArchive(std::unique_ptr<zip, Close> handle) : handle_(std::move(handle)) {}
  zip* handle() const { return handle_.get(); }

 private:
  std::unique_ptr<zip, Close> handle_;
};

// One entry of the central directory as the page and metadata rules see it.
struct ArchiveEntry {
  std::uint64_t index = 0;
  std::string name;        // UTF-8 when stored so, else decoded from code page 437; "\" read as "/"
  bool is_folder = false;  // the stored name ends in "/" or "\"
  bool is_link = false;
  bool is_encrypted = false;
  std::uint64_t declared_size = 0;
};

// A page: where it is in the central directory and its lowercase extension.
struct ArchivePage {
  std::uint64_t index = 0;
  std::string extension;
};

// Opens the file read-only and reads its central directory. A file that cannot be opened is Io;
// one the ZIP reader rejects (or with over 100000 entries) is Archive with the reader's text.
std::expected<LocalArchive, LocalError> open_local_archive(const std::filesystem::path& path);

// Opens an archive the way open_local_archive does; tests count opens with their own.
using ArchiveOpener =
    std::function<std::expected<LocalArchive, LocalError>(const std::filesystem::path&)>;

// Every entry of the central directory in stored order.
std::expected<std::vector<ArchiveEntry>, LocalError> list_archive_entries(LocalArchive& archive);

// The page images in natural order of their paths (ties in stored order), without folders,
// links, encrypted entries, hidden names and "__MACOSX". TooLarge beyond 3000 pages, a page
// declaring over 64 MiB or over 2 GiB in all. No pages gives an empty list.
std::expected<std::vector<ArchivePage>, LocalError> list_archive_pages(LocalArchive& archive);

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

// Opens an entry for reading; a local header that cannot be read is Archive, entries stored
// other than plainly or with Deflate are Io.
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
