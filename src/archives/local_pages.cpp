#include "src/archives/local_pages.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <variant>

#include "base/threads/cores.h"
#include "src/archives/folder_listing.h"
#include "src/archives/page_names.h"
#include "src/crypto/sha256.h"

namespace velpra::archives {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCompleteMarker = ".complete";
// Threads copying one archive's pages into its staging folder, each with the archive opened on
// its own (an opened archive serves one thread at a time).
constexpr unsigned kMaxCopiers = 8;

// An archive chapter: its file and the folder of its current version.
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

// The first 20 hexadecimal digits of SHA-256 of "path:size:seconds" of the archive as it is now.
// The path's own bytes go in, so two names that read alike as text never share a folder.
std::expected<std::string, LocalError> version_key(const fs::path& archive) {
  struct stat info {};
  if (::stat(archive.c_str(), &info) != 0) {
    return std::unexpected(local_io_error_from_errno(errno));
  }
  const std::int64_t seconds = info.st_mtim.tv_sec < 0 ? 0 : info.st_mtim.tv_sec;
  const std::string version =
      fmt::format("{}:{}:{}", archive.native(), static_cast<std::uint64_t>(info.st_size), seconds);
  return crypto::sha256_hex(version).substr(0, 20);
}

// The chapter's entry: its pages when it is a folder, else the archive and its folder.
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
      if (!e.is_folder && is_archive_name(e.name) && local_chapter_id(e.path) == chapter_id) {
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
  if (fd < 0 || ::close(fd) != 0) return std::unexpected(local_io_error_from_errno(errno));
  return {};
}

// One lock per extraction folder, so that two reads of an archive never share its staging
// folder: the later one waits and then lists what the earlier one extracted.
std::shared_ptr<std::mutex> folder_lock(const fs::path& final) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::weak_ptr<std::mutex>> locks;
  const std::lock_guard guard(mutex);
  std::erase_if(locks, [](const auto& entry) { return entry.second.expired(); });
  std::weak_ptr<std::mutex>& slot = locks[final.native()];
  auto lock = slot.lock();
  if (!lock) {
    lock = std::make_shared<std::mutex>();
    slot = lock;
  }
  return lock;
}

using CopyResult = std::expected<std::uint64_t, LocalError>;

std::string page_file_name(std::size_t k, const ArchivePage& page) {
  return fmt::format("{:04}.{}", k, page.extension);
}

CopyResult copy_page(LocalArchive& archive, const ArchivePage& page, const fs::path& file) {
  auto stream = open_archive_entry(archive, page.index);
  if (!stream) return std::unexpected(std::move(stream.error()));
  return copy_page_capped(*stream, file);
}

// Threads that help copy archives' pages, kept for the life of the process and started the first
// time they are wanted, so that reading a chapter makes and ends no threads of its own: under the
// sanitizers, threads made per read grew the process's memory mappings with every read.
class CopyHelpers {
 public:
  static CopyHelpers& shared() {
    // Never destroyed: a helper may still wait on it while the program ends.
    static CopyHelpers* const helpers = new CopyHelpers;
    return *helpers;
  }

  // Hands `work` to `count` helpers, starting helpers until there are that many; how many it was
  // handed to (fewer when the system has no thread to spare).
  std::size_t lend(std::size_t count, const std::function<void()>& work) {
    const std::lock_guard lock(mutex_);
    while (threads_ < count) {
      try {
        std::thread([this] { serve(); }).detach();
      } catch (const std::system_error&) {
        break;
      }
      ++threads_;
    }
    const std::size_t lent = std::min(count, threads_);
    for (std::size_t i = 0; i < lent; ++i) queue_.push_back(work);
    wake_.notify_all();
    return lent;
  }

 private:
  [[noreturn]] void serve() {
    for (;;) {
      std::function<void()> work;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !queue_.empty(); });
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::size_t threads_ = 0;
};

// One archive's pages being copied by the reading thread and the helpers it was lent. A helper
// that comes to it after the reading thread is done leaves it alone.
struct CopyJob {
  fs::path path;
  ArchiveOpener open_archive;
  std::vector<ArchivePage> pages;
  fs::path staging;
  std::vector<std::optional<CopyResult>> copied;  // the pages not copied stay none
  std::atomic<std::size_t> next = 0;
  std::atomic<std::size_t> first_failed;
  std::atomic<std::uint64_t> total = 0;
  std::mutex mutex;
  std::condition_variable idle;
  std::size_t helping = 0;
  bool closed = false;
};

// Copies the next page not taken until none is left, a page failed before it, or the pages
// copied come to more than 2 GiB.
void copy_from(CopyJob& job, LocalArchive& own) {
  for (;;) {
    const std::size_t i = job.next.fetch_add(1);
    if (i >= job.pages.size() || i > job.first_failed.load() ||
        job.total.load() > kMaxArchivePageBytes)
      return;
    CopyResult result =
        copy_page(own, job.pages[i], job.staging / page_file_name(i + 1, job.pages[i]));
    if (result) {
      job.total += *result;
    } else {
      std::size_t seen = job.first_failed.load();
      while (i < seen && !job.first_failed.compare_exchange_weak(seen, i)) {
      }
    }
    job.copied[i] = std::move(result);
  }
}

// Copies pages into `staging` on this thread and helpers, each with the archive opened on its
// own; the pages not copied stay none.
std::vector<std::optional<CopyResult>> copy_pages_at_once(LocalArchive& archive,
                                                          const fs::path& path,
                                                          const ArchiveOpener& open_archive,
                                                          const std::vector<ArchivePage>& pages,
                                                          const fs::path& staging) {
  auto job = std::make_shared<CopyJob>();
  job->path = path;
  job->open_archive = open_archive;
  job->pages = pages;
  job->staging = staging;
  job->copied.resize(pages.size());
  job->first_failed = pages.size();
  const std::size_t helpers =
      std::min<std::size_t>(std::min<std::size_t>(threads::usable_cores(), kMaxCopiers),
                            std::max<std::size_t>(pages.size(), 1)) -
      1;
  if (helpers > 0) {
    CopyHelpers::shared().lend(helpers, [job] {
      {
        const std::lock_guard lock(job->mutex);
        if (job->closed) return;
        ++job->helping;
      }
      // An archive that does not open again leaves its pages to the others.
      if (job->next.load() < job->pages.size()) {
        if (auto own = job->open_archive(job->path)) copy_from(*job, *own);
      }
      {
        const std::lock_guard lock(job->mutex);
        --job->helping;
      }
      job->idle.notify_all();
    });
  }
  copy_from(*job, archive);
  std::unique_lock lock(job->mutex);
  job->closed = true;
  job->idle.wait(lock, [&] { return job->helping == 0; });
  return std::move(job->copied);
}

// Steps 3 to 8 of an archive chapter's read, under its folder's lock.
LocalPagesResult extract_archive(const ArchiveChapter& chapter, const ArchiveOpener& open_archive) {
  if (std::error_code ec; fs::exists(chapter.final / kCompleteMarker, ec)) {
    return pages_of(chapter.final);
  }
  fs::path staging = chapter.final;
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

  // The outcome is that of copying the pages one after the other in page order: the first
  // failure in that order, or the page at which the total passes 2 GiB. Pages the threads left
  // are copied here, in order.
  std::vector<std::optional<CopyResult>> copied =
      copy_pages_at_once(*archive, chapter.archive, open_archive, *pages, staging);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < pages->size(); ++i) {
    if (!copied[i]) {
      copied[i] = copy_page(*archive, (*pages)[i], staging / page_file_name(i + 1, (*pages)[i]));
    }
    if (!*copied[i]) return std::unexpected(std::move(copied[i]->error()));
    total += **copied[i];
    if (total > kMaxArchivePageBytes) {
      std::error_code ignored;
      fs::remove_all(staging, ignored);
      return std::unexpected(LocalError{LocalError::TooLarge{TooLargeReason::TooManyBytes}});
    }
  }
  if (auto marked = create_empty_file(staging / kCompleteMarker); !marked) {
    return std::unexpected(std::move(marked.error()));
  }
  if (fs::symlink_status(chapter.final, ec).type() != fs::file_type::not_found) {
    fs::remove_all(chapter.final, ec);
    if (ec) return std::unexpected(local_io_error(ec));
  }
  fs::rename(staging, chapter.final, ec);
  if (ec) return std::unexpected(local_io_error(ec));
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
  if (auto* result = std::get_if<LocalPagesResult>(&located)) return std::move(*result);
  const auto& chapter = std::get<ArchiveChapter>(located);
  const std::shared_ptr<std::mutex> lock = folder_lock(chapter.final);
  const std::lock_guard guard(*lock);
  return extract_archive(chapter, open_archive);
}

namespace detail {

void start_local_chapter_pages(asio::any_io_executor blocking, LocalSource source,
                               std::string chapter_id, fs::path root, ArchiveOpener open_archive,
                               std::function<void(LocalPagesResult)> done) {
  asio::post(blocking, [source = std::move(source), chapter_id = std::move(chapter_id),
                        root = std::move(root), open_archive = std::move(open_archive),
                        done = std::move(done)] {
    done(local_chapter_pages(source, chapter_id, root, open_archive));
  });
}

}  // namespace detail

}  // namespace velpra::archives
