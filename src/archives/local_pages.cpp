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

std::string page_file_name(std::size_t k, const ArchivePage& page) {
  return fmt::format("{:04}.{}", k, page.extension);
}

std::expected<std::uint64_t, LocalError> copy_page(LocalArchive& archive, const ArchivePage& page,
                                                   const fs::path& file) {
  auto stream = open_archive_entry(archive, page.index);
  if (!stream) return std::unexpected(std::move(stream.error()));
  return copy_page_capped(*stream, file);
}

// Decompressing is most of a chapter's extraction, so helpers decompress the pages ahead into
// memory while this thread writes them one after the other in page order, each through
// copy_page_capped given back the reads a helper made. What is written, in which order, and
// which failure stops it are those of copying one page after the other: nothing is written past
// a failed page or past 2 GiB. Helpers open the very file this read opened (through its
// descriptor, never by its path again), each with a reader of its own.

// Pages a helper may be ahead of the writer, and the most a page read ahead may hold; a larger
// page is copied by the writer from the archive itself.
constexpr std::size_t kReadAheadPages = 16;
constexpr std::size_t kReadAheadBytes = std::size_t{8} << 20;
constexpr unsigned kMaxHelpers = 7;

// The reads a helper made of one page, in the sizes copy_page_capped asks for, and how its
// stream ended after them: at its end, with a read's failure, or with the entry's opening failing.
struct PageReadAhead {
  std::string bytes;
  std::vector<std::size_t> reads;
  std::optional<LocalError> read_failed;
  std::optional<LocalError> open_failed;
};

// Threads that help decompress archives' pages, kept for the life of the process and started the
// first time they are wanted, so that reading a chapter makes and ends no threads of its own.
class CopyHelpers {
 public:
  static CopyHelpers& shared() {
    // Never destroyed: a helper may still wait on it while the program ends.
    static CopyHelpers* const helpers = new CopyHelpers;
    return *helpers;
  }

  // Hands `work` to `count` helpers, starting helpers until there are that many.
  void lend(std::size_t count, const std::function<void()>& work) {
    const std::lock_guard lock(mutex_);
    while (threads_ < count) {
      try {
        std::thread([this] { serve(); }).detach();
      } catch (const std::system_error&) {
        break;
      }
      ++threads_;
    }
    for (std::size_t i = 0; i < std::min(count, threads_); ++i) queue_.push_back(work);
    wake_.notify_all();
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

// One archive's pages: which are taken and by whom, and the pages read ahead. A helper that
// comes after the writer is done leaves it alone.
struct ReadAheadJob {
  enum class Slot : std::uint8_t { Free, Helper, Ready, Large, Writer };
  fs::path file;  // the descriptor's name, for helpers to open the same file
  std::vector<ArchivePage> pages;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Slot> slots;
  std::vector<std::optional<PageReadAhead>> ready;
  std::size_t writing = 0;  // the page the writer is at
  std::size_t helping = 0;
  bool closed = false;
};

// Reads one page the way copy_page_capped does, into memory; none when it holds more than
// kReadAheadBytes.
std::optional<PageReadAhead> read_ahead(LocalArchive& archive, const ArchivePage& page) {
  PageReadAhead out;
  auto stream = open_archive_entry(archive, page.index);
  if (!stream) {
    out.open_failed = std::move(stream.error());
    return out;
  }
  constexpr std::uint64_t kCap = kMaxPageBytes + 1;
  std::uint64_t copied = 0;
  while (copied < kCap) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kPageCopyRead, kCap - copied));
    if (out.bytes.size() + want > kReadAheadBytes) return std::nullopt;
    const std::size_t at = out.bytes.size();
    out.bytes.resize(at + want);
    auto n = stream->read(std::span(out.bytes.data() + at, want));
    if (!n) {
      out.bytes.resize(at);
      out.read_failed = std::move(n.error());
      return out;
    }
    out.bytes.resize(at + *n);
    out.reads.push_back(*n);
    if (*n == 0) break;
    copied += *n;
  }
  return out;
}

void help(ReadAheadJob& job) {
  auto archive = open_local_archive(job.file);
  if (!archive) return;  // the writer copies what no helper takes
  for (;;) {
    std::size_t i = 0;
    {
      std::unique_lock lock(job.mutex);
      for (;;) {
        if (job.closed) return;
        i = job.writing;
        while (i < job.slots.size() && job.slots[i] != ReadAheadJob::Slot::Free) ++i;
        if (i >= job.slots.size()) return;
        if (i < job.writing + kReadAheadPages) break;
        job.changed.wait(lock);
      }
      job.slots[i] = ReadAheadJob::Slot::Helper;
    }
    auto read = read_ahead(*archive, job.pages[i]);
    {
      const std::lock_guard lock(job.mutex);
      job.slots[i] = read ? ReadAheadJob::Slot::Ready : ReadAheadJob::Slot::Large;
      job.ready[i] = std::move(read);
    }
    job.changed.notify_all();
  }
}

// Gives back the reads made ahead, then how the stream ended.
PageReader replay(const PageReadAhead& read) {
  return [&read, next = std::size_t{0}, at = std::size_t{0}](
             std::span<char> buffer) mutable -> std::expected<std::size_t, LocalError> {
    if (next == read.reads.size()) {
      if (read.read_failed) return std::unexpected(*read.read_failed);
      return 0;
    }
    const std::size_t n = read.reads[next++];
    std::copy_n(read.bytes.data() + at, n, buffer.data());
    at += n;
    return n;
  };
}

// Copies the pages into `staging` one after the other, helpers reading ahead.
std::expected<void, LocalError> copy_pages(LocalArchive& archive,
                                           const std::vector<ArchivePage>& pages,
                                           const fs::path& staging) {
  auto job = std::make_shared<ReadAheadJob>();
  job->file = fmt::format("/proc/self/fd/{}", archive.fd());
  job->pages = pages;
  job->slots.assign(pages.size(), ReadAheadJob::Slot::Free);
  job->ready.resize(pages.size());
  const std::size_t helpers =
      std::min<std::size_t>({threads::usable_cores() > 1 ? threads::usable_cores() - 1 : 0,
                             kMaxHelpers, pages.size() > 1 ? pages.size() - 1 : 0});
  if (helpers > 0) {
    CopyHelpers::shared().lend(helpers, [job] {
      {
        const std::lock_guard lock(job->mutex);
        if (job->closed) return;
        ++job->helping;
      }
      help(*job);
      {
        const std::lock_guard lock(job->mutex);
        --job->helping;
      }
      job->changed.notify_all();
    });
  }
  // The writer's archive stays open until every helper has let go of the descriptor's file.
  auto finish = [&](std::expected<void, LocalError> result) {
    std::unique_lock lock(job->mutex);
    job->closed = true;
    job->changed.notify_all();
    job->changed.wait(lock, [&] { return job->helping == 0; });
    return result;
  };

  std::uint64_t total = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const fs::path file = staging / page_file_name(i + 1, pages[i]);
    std::optional<PageReadAhead> read;
    {
      std::unique_lock lock(job->mutex);
      job->writing = i;
      job->changed.notify_all();
      if (job->slots[i] == ReadAheadJob::Slot::Free) job->slots[i] = ReadAheadJob::Slot::Writer;
      job->changed.wait(lock, [&] { return job->slots[i] != ReadAheadJob::Slot::Helper; });
      read = std::move(job->ready[i]);
    }
    std::expected<std::uint64_t, LocalError> copied = !read ? copy_page(archive, pages[i], file)
                                                      : read->open_failed
                                                          ? std::unexpected(*read->open_failed)
                                                          : copy_page_capped(replay(*read), file);
    if (!copied) return finish(std::unexpected(std::move(copied.error())));
    total += *copied;
    if (total > kMaxArchivePageBytes) {
      std::error_code ignored;
      fs::remove_all(staging, ignored);
      return finish(
          std::unexpected(LocalError{LocalError::TooLarge{TooLargeReason::TooManyBytes}}));
    }
  }
  return finish({});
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

  if (auto copied = copy_pages(*archive, *pages, staging); !copied) {
    return std::unexpected(std::move(copied.error()));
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
