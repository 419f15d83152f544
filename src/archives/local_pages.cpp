/*
 * Finds a chapter's pages on disk in two stages. `locate` reads the source again and answers a
 * folder chapter at once, while an archive chapter comes back as its path and the folder its
 * current version belongs in. That archive then goes through `folder_lock` to `extract_archive`,
 * which lists a finished folder or fills a staging folder and renames it into place. Between calls
 * the state lies in the file system; in memory the reads share just the table of locks.
 */
#include "src/archives/local_pages.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <variant>

#include "base/text/utf8.h"
#include "src/archives/folder_listing.h"
#include "src/archives/page_names.h"
#include "src/crypto/sha256.h"

namespace velpra::archives {
namespace fs = std::filesystem;

namespace {

// Written after the last page, so a folder without it counts as unfinished and is extracted again.
constexpr std::string_view kCompleteMarker = ".complete";

// An archive chapter: its file and the folder of its current version.
struct ArchiveChapter {
  fs::path archive;
  fs::path final;
};

LocalError no_pages() { return LocalError{LocalError::NoPages{}}; }

// An empty listing becomes NoPages, so a successful result holds at least one path.
LocalPagesResult pages_of(const fs::path& folder) {
  auto pages = list_folder_pages(folder);
  if (pages && pages->empty()) return std::unexpected(no_pages());
  return pages;
}

// The first 20 hexadecimal digits of SHA-256 of "path:size:seconds" of the archive as it is now,
// the path as text (an ill-formed byte reads as U+FFFD).
std::expected<std::string, LocalError> version_key(const fs::path& archive) {
  struct stat info {};
  // `stat` follows symbolic links, so the size and time are those of the file a link leads to.
  if (::stat(archive.c_str(), &info) != 0) {
    return std::unexpected(local_io_error_from_errno(errno));
  }
  // A time before 1970 counts as 0, which keeps a minus sign out of the digest's text.
  const std::int64_t seconds = info.st_mtim.tv_sec < 0 ? 0 : info.st_mtim.tv_sec;
  // An archive /m/c1.cbz of 1234 bytes, modified at second 1700000000, gives
  // "/m/c1.cbz:1234:1700000000".
  const std::string version =
      fmt::format("{}:{}:{}", text::to_valid_utf8(archive.native()), static_cast<std::uint64_t>(info.st_size), seconds);
  return crypto::sha256_hex(version).substr(0, 20);
}

// The chapter's entry: its pages when it is a folder, else the archive and its folder.
std::variant<LocalPagesResult, ArchiveChapter> locate(const LocalSource& source,
                                                      std::string_view chapter_id,
                                                      const fs::path& root) {
  std::optional<LocalEntry> found;
  if (const auto* series = std::get_if<LocalSource::Series>(&source.kind)) {
    // Scanned on every read, so a chapter removed since the last one ends as NoSuchChapter.
    auto entries = scan_local_path(series->path);
    if (!entries) return std::unexpected(std::move(entries.error()));
    for (LocalEntry& e : *entries) {
      if (e.title == chapter_id) {
        found = std::move(e);
        break;
      }
    }
  } else {
    auto listing = list_local_folder(std::get<LocalSource::Group>(source.kind).folder);
    if (!listing) return std::unexpected(std::move(listing.error()));
    for (FolderEntry& e : *listing) {
      if (!e.is_folder && is_archive_name(e.name) && local_chapter_id(e.path) == chapter_id) {
        // Marked as an archive, so a group's chapter never takes the folder branch below.
        found = LocalEntry{std::string(chapter_id), std::move(e.path), true};
        break;
      }
    }
  }
  if (!found) return std::unexpected(LocalError{LocalError::NoSuchChapter{}});
  if (!found->is_archive) return pages_of(found->path);
  auto final = extraction_folder(source, found->path, root);
  if (!final) return std::unexpected(std::move(final.error()));
  return ArchiveChapter{std::move(found->path), *std::move(final)};
}

std::expected<void, LocalError> create_empty_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // A failed open skips the close, and a failed close counts too, since some file systems report a
  // write error only there.
  if (fd < 0 || ::close(fd) != 0) return std::unexpected(local_io_error_from_errno(errno));
  return {};
}

// One lock per extraction folder, so that two reads of an archive never share its staging
// folder: the later one waits and then lists what the earlier one extracted.
std::shared_ptr<std::mutex> folder_lock(const fs::path& final) {
  // Guards the table alone and is released on return, so different archives can be extracted at
  // the same time.
  static std::mutex mutex;
  static std::unordered_map<std::string, std::weak_ptr<std::mutex>> locks;
  const std::lock_guard guard(mutex);
  // Must come before the slot is taken: a new slot holds an empty weak pointer, which counts as
  // expired and would be erased under the reference.
  std::erase_if(locks, [](const auto& entry) { return entry.second.expired(); });
  std::weak_ptr<std::mutex>& slot = locks[final.native()];
  auto lock = slot.lock();
  if (!lock) {
    lock = std::make_shared<std::mutex>();
    slot = lock;
  }
  return lock;
}

// Page 7 with extension jpg becomes 0007.jpg. The entry's own name is left out, so equal names in
// different folders of the archive don't collide.
std::string page_file_name(std::size_t k, const ArchivePage& page) {
  return fmt::format("{:04}.{}", k, page.extension);
}

std::expected<std::uint64_t, LocalError> copy_page(LocalArchive& archive, const ArchivePage& page,
                                                   const fs::path& file) {
  auto stream = open_archive_entry(archive, page.index);
  if (!stream) return std::unexpected(std::move(stream.error()));
  return copy_page_capped(*stream, file);
}

// Steps 3 to 8 of an archive chapter's read, under its folder's lock.
LocalPagesResult extract_archive(const ArchiveChapter& chapter, const ArchiveOpener& open_archive) {
  // Checked under the lock, so a read that waited finds the marker and never opens the archive.
  if (std::error_code ec; fs::exists(chapter.final / kCompleteMarker, ec)) {
    return pages_of(chapter.final);
  }
  fs::path staging = chapter.final;
  // `+=` extends the last name where `/=` would go inside it: the staging folder is a sibling of
  // the final one, and the rename stays within one parent folder.
  staging += ".partial";
  std::error_code ec;
  // Left by a run that stopped half-way: nothing in it is trusted.
  if (fs::symlink_status(staging, ec).type() != fs::file_type::not_found) {
    fs::remove_all(staging, ec);
    if (ec) return std::unexpected(local_io_error(ec));
  }
  fs::create_directories(staging, ec);
  if (ec) return std::unexpected(local_io_error(ec));

  auto archive = open_archive(chapter.archive);
  if (!archive) return std::unexpected(std::move(archive.error()));
  auto pages = list_archive_pages(*archive);
  if (!pages) return std::unexpected(std::move(pages.error()));

  // One page after the other, each streamed to its file: nothing is written past a failed page
  // or past 2 GiB, and no page is held whole in memory.
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < pages->size(); ++i) {
    auto copied = copy_page(*archive, (*pages)[i], staging / page_file_name(i + 1, (*pages)[i]));
    // Returns with the staging folder left unmarked; the next read clears it.
    if (!copied) return std::unexpected(std::move(copied.error()));
    total += *copied;
    // A total equal to the limit still passes. Going over it removes the staging folder at once,
    // and a failure to remove it doesn't replace the TooLarge error.
    if (total > kMaxArchivePageBytes) {
      std::error_code ignored;
      fs::remove_all(staging, ignored);
      return std::unexpected(LocalError{LocalError::TooLarge{TooLargeReason::TooManyBytes}});
    }
  }
  if (auto marked = create_empty_file(staging / kCompleteMarker); !marked) {
    return std::unexpected(std::move(marked.error()));
  }
  // A folder found here had no marker at the check above. It has to go first, because a rename
  // onto a folder that isn't empty fails; `symlink_status` also notices a dangling link.
  if (fs::symlink_status(chapter.final, ec).type() != fs::file_type::not_found) {
    fs::remove_all(chapter.final, ec);
    if (ec) return std::unexpected(local_io_error(ec));
  }
  fs::rename(staging, chapter.final, ec);
  if (ec) return std::unexpected(local_io_error(ec));
  // Lists the final folder, as paths into the staging folder stopped being valid with the rename.
  return pages_of(chapter.final);
}

}  // namespace

std::expected<fs::path, LocalError> extraction_folder(const LocalSource& source,
                                                      const fs::path& archive,
                                                      const fs::path& root) {
  auto key = version_key(archive);
  if (!key) return std::unexpected(std::move(key.error()));
  return root / local_series_id(source) / *key;
}

LocalPagesResult local_chapter_pages(const LocalSource& source, std::string_view chapter_id,
                                     const fs::path& root, const ArchiveOpener& open_archive) {
  auto located = locate(source, chapter_id, root);
  // A folder chapter's pages and any failure to locate end here, without a lock.
  if (auto* result = std::get_if<LocalPagesResult>(&located)) return std::move(*result);
  const auto& chapter = std::get<ArchiveChapter>(located);
  // Declared before the guard, so the mutex outlives its unlocking; the table's weak pointer
  // wouldn't keep it alive.
  const std::shared_ptr<std::mutex> lock = folder_lock(chapter.final);
  const std::lock_guard guard(*lock);
  return extract_archive(chapter, open_archive);
}

namespace detail {

void start_local_chapter_pages(asio::any_io_executor blocking, LocalSource source,
                               std::string chapter_id, fs::path root, ArchiveOpener open_archive,
                               std::function<void(LocalPagesResult)> done) {
  // The task owns its arguments, so the caller's may be gone by the time it runs.
  asio::post(blocking, [source = std::move(source), chapter_id = std::move(chapter_id),
                        root = std::move(root), open_archive = std::move(open_archive),
                        done = std::move(done)] {
    done(local_chapter_pages(source, chapter_id, root, open_archive));
  });
}

}  // namespace detail

}  // namespace velpra::archives
