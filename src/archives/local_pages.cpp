#include "src/archives/local_pages.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <system_error>
#include <variant>

#include "src/archives/folder_listing.h"
#include "src/archives/page_names.h"
#include "src/crypto/sha256.h"
#include "base/text/utf8.h"

namespace velpra::archives {
namespace fs = std::filesystem;

void PathTurns::enter(const std::string& key, std::function<void()> go) {
  {
    const std::lock_guard lock(mutex_);
    auto [it, fresh] = waiting_.try_emplace(key);
    if (!fresh) {
      it->second.push_back(std::move(go));
      return;
    }
  }
  go();
}

void PathTurns::leave(const std::string& key) {
  std::function<void()> next;
  {
    const std::lock_guard lock(mutex_);
    auto it = waiting_.find(key);
    if (it == waiting_.end()) return;
    if (it->second.empty()) {
      waiting_.erase(it);
      return;
    }
    next = std::move(it->second.front());
    it->second.pop_front();
  }
  next();
}

PathTurns& extraction_turns() {
  static PathTurns turns;
  return turns;
}

namespace {

constexpr std::string_view kCompleteMarker = ".complete";

// An archive chapter still to be extracted (or finished by a read before this one).
struct ArchiveChapter {
  fs::path archive;
  fs::path final;
};

LocalError no_pages() { return LocalError{LocalError::NoPages{}}; }

LocalPagesResult pages_of(const fs::path& folder) {
  auto pages = list_folder_pages(folder);
  if (pages && pages->empty()) return std::unexpected(no_pages());
  return pages;
}

bool is_complete(const fs::path& final) {
  std::error_code ec;
  return fs::exists(final / kCompleteMarker, ec);
}

// The chapter's entry: its pages when it is a folder or already extracted, else the archive.
std::variant<LocalPagesResult, ArchiveChapter> locate(const LocalSource& source,
                                                      std::string_view chapter_id,
                                                      const fs::path& root) {
  std::optional<LocalEntry> found;
  if (const auto* series = std::get_if<LocalSource::Series>(&source.kind)) {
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
      if (!e.is_folder && is_archive_name(e.name) && e.name == chapter_id) {
        found = LocalEntry{std::move(e.name), std::move(e.path), true};
        break;
      }
    }
  }
  if (!found) return std::unexpected(LocalError{LocalError::NoSuchChapter{}});
  if (!found->is_archive) return pages_of(found->path);
  auto final = extraction_folder(source, found->path, root);
  if (!final) return std::unexpected(std::move(final.error()));
  if (is_complete(*final)) return pages_of(*final);
  return ArchiveChapter{std::move(found->path), *std::move(final)};
}

std::expected<void, LocalError> io_failure(const std::error_code& ec) {
  return std::unexpected(local_io_error(ec));
}

std::expected<void, LocalError> create_empty_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::close(fd) != 0) return std::unexpected(local_io_error_from_errno(errno));
  return {};
}

// Writes every page into the staging folder, marks it complete and renames it to the final
// name. Runs while holding the final folder's turn.
std::expected<void, LocalError> extract_pages(const ArchiveChapter& chapter,
                                              const ArchiveOpener& open_archive) {
  fs::path partial = chapter.final;
  partial += ".partial";
  std::error_code ec;
  fs::remove_all(partial, ec);
  if (ec) return io_failure(ec);
  fs::create_directories(partial, ec);
  if (ec) return io_failure(ec);

  auto archive = open_archive(chapter.archive);
  if (!archive) return std::unexpected(std::move(archive.error()));
  auto pages = list_archive_pages(*archive);
  if (!pages) return std::unexpected(std::move(pages.error()));
  std::uint64_t total = 0;
  for (std::size_t k = 1; k <= pages->size(); ++k) {
    const ArchivePage& page = (*pages)[k - 1];
    auto stream = open_archive_entry(*archive, page.index);
    if (!stream) return std::unexpected(std::move(stream.error()));
    auto copied = copy_page_capped(*stream, partial / fmt::format("{:04}.{}", k, page.extension));
    if (!copied) return std::unexpected(std::move(copied.error()));
    total += *copied;
    if (total > kMaxArchivePageBytes) {
      fs::remove_all(partial, ec);
      return std::unexpected(LocalError{LocalError::TooLarge{TooLargeReason::TooManyBytes}});
    }
  }
  if (auto marked = create_empty_file(partial / kCompleteMarker); !marked) return marked;
  fs::remove_all(chapter.final, ec);
  if (ec) return io_failure(ec);
  fs::rename(partial, chapter.final, ec);
  if (ec) return io_failure(ec);
  return {};
}

// Under the turn: a read that waited finds the folder the read before it finished.
LocalPagesResult extract_in_turn(const ArchiveChapter& chapter, const ArchiveOpener& open_archive) {
  if (!is_complete(chapter.final)) {
    if (auto done = extract_pages(chapter, open_archive); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  return pages_of(chapter.final);
}

// Leaves the turn however the extraction ends.
struct TurnGuard {
  std::string key;
  ~TurnGuard() { extraction_turns().leave(key); }
};

}  // namespace

std::expected<fs::path, LocalError> extraction_folder(const LocalSource& source,
                                                      const fs::path& archive,
                                                      const fs::path& root) {
  struct stat info {};
  if (::stat(archive.c_str(), &info) != 0) {
    return std::unexpected(local_io_error_from_errno(errno));
  }
  const std::int64_t seconds = info.st_mtim.tv_sec < 0 ? 0 : info.st_mtim.tv_sec;
  const std::string version = fmt::format("{}:{}:{}", text::to_valid_utf8(archive.native()),
                                          static_cast<std::uint64_t>(info.st_size), seconds);
  return root / local_series_id(source) / crypto::sha256_hex(version).substr(0, 20);
}

LocalPagesResult local_chapter_pages(const LocalSource& source, std::string_view chapter_id,
                                     const fs::path& root, const ArchiveOpener& open_archive) {
  auto located = locate(source, chapter_id, root);
  if (auto* result = std::get_if<LocalPagesResult>(&located)) return std::move(*result);
  const auto& chapter = std::get<ArchiveChapter>(located);
  std::promise<void> turn;
  extraction_turns().enter(chapter.final.native(), [&turn] { turn.set_value(); });
  turn.get_future().wait();
  const TurnGuard guard{chapter.final.native()};
  return extract_in_turn(chapter, open_archive);
}

namespace detail {

void start_local_chapter_pages(asio::any_io_executor blocking, LocalSource source,
                               std::string chapter_id, fs::path root, ArchiveOpener open_archive,
                               std::function<void(LocalPagesResult)> done) {
  auto work = [blocking, source = std::move(source), chapter_id = std::move(chapter_id),
               root = std::move(root), open_archive = std::move(open_archive),
               done = std::move(done)]() mutable {
    auto located = locate(source, chapter_id, root);
    if (auto* result = std::get_if<LocalPagesResult>(&located)) return done(std::move(*result));
    auto chapter = std::make_shared<ArchiveChapter>(std::get<ArchiveChapter>(std::move(located)));
    const std::string key = chapter->final.native();
    extraction_turns().enter(key, [blocking, chapter, open_archive = std::move(open_archive),
                                   done = std::move(done)]() mutable {
      asio::post(blocking, [chapter, open_archive = std::move(open_archive),
                            done = std::move(done)]() mutable {
        LocalPagesResult result;
        {
          const TurnGuard guard{chapter->final.native()};
          result = extract_in_turn(*chapter, open_archive);
        }
        done(std::move(result));
      });
    });
  };
  asio::post(blocking, std::move(work));
}

}  // namespace detail

}  // namespace velpra::archives
