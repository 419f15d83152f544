#include "src/archives/local_pages.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <asio/thread_pool.hpp>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <variant>

#include "src/archives/folder_listing.h"
#include "src/archives/page_names.h"
#include "src/crypto/sha256.h"

namespace velpra::archives {
namespace fs = std::filesystem;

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
  if (is_complete(*final)) return pages_of(*final);
  return ArchiveChapter{std::move(found->path), *std::move(final)};
}

// The first 20 hexadecimal digits of SHA-256 of "path:size:seconds" of the archive as it is now.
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

std::expected<void, LocalError> io_failure(const std::error_code& ec) {
  return std::unexpected(local_io_error(ec));
}

std::expected<void, LocalError> create_empty_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::close(fd) != 0) return std::unexpected(local_io_error_from_errno(errno));
  return {};
}

// One extraction of an archive into its folder, shared by every read of that folder. The page
// list is fixed once `listed`; the archive is used by one step at a time, each step posted only
// when the one before has ended.
struct Extraction {
  enum class Page : std::uint8_t { Waiting, InPlace, Failed };

  fs::path folder;
  fs::path archive_path;
  ArchiveOpener open_archive;
  std::vector<fs::path> files;
  std::unordered_map<std::string, std::uint32_t> index_of;  // by the file's path
  std::optional<LocalArchive> archive;
  std::vector<ArchivePage> entries;

  std::mutex mutex;
  std::condition_variable changed;
  bool listed = false;
  std::optional<LocalError> listing_failure;
  std::vector<Page> pages;
  std::vector<LocalError> failures;  // meaningful where the page is Failed
  std::deque<std::uint32_t> preferred;
  std::uint32_t next = 0;     // no Waiting page before this one, preferred ones aside
  std::uint64_t written = 0;  // bytes of the pages written so far
  bool over = false;          // no step runs any more
};

// The extractions of the process by folder, until they end with every page in place (and
// afterwards when some page failed, so that its readers get its failure).
struct Extractions {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<Extraction>> by_folder;
};

Extractions& extractions() {
  static Extractions all;
  return all;
}

std::shared_ptr<Extraction> find_extraction(const fs::path& folder) {
  Extractions& all = extractions();
  const std::lock_guard lock(all.mutex);
  auto it = all.by_folder.find(folder.native());
  return it == all.by_folder.end() ? nullptr : it->second;
}

void forget(const std::shared_ptr<Extraction>& job) {
  Extractions& all = extractions();
  const std::lock_guard lock(all.mutex);
  auto it = all.by_folder.find(job->folder.native());
  if (it != all.by_folder.end() && it->second == job) all.by_folder.erase(it);
}

LocalError stopped_early() {
  return LocalError{LocalError::Io{"the extraction stopped before reaching this page"}};
}

// Every page still waiting fails with `why`. Under the job's lock.
void fail_waiting(Extraction& job, const LocalError& why) {
  for (std::size_t i = 0; i < job.pages.size(); ++i) {
    if (job.pages[i] != Extraction::Page::Waiting) continue;
    job.pages[i] = Extraction::Page::Failed;
    job.failures[i] = why;
  }
}

void post_step(const std::shared_ptr<Extraction>& job, const asio::any_io_executor& executor);

// Ends the job: ".complete" when every page is in place, written after the last rename. A page
// set waiting again since the last step found none gets another step instead.
void finish(const std::shared_ptr<Extraction>& job, const asio::any_io_executor& executor) {
  bool complete = true;
  {
    std::unique_lock lock(job->mutex);
    if (std::ranges::find(job->pages, Extraction::Page::Waiting) != job->pages.end()) {
      lock.unlock();
      return post_step(job, executor);
    }
    job->over = true;
    for (const Extraction::Page page : job->pages)
      complete = complete && page == Extraction::Page::InPlace;
    job->archive.reset();
  }
  job->changed.notify_all();
  if (complete && create_empty_file(job->folder / kCompleteMarker)) forget(job);
}

// A step that was posted but never ran (its executor stopped): the pages it would have written
// fail, and the next open starts again.
struct StepTicket {
  std::shared_ptr<Extraction> job;
  ~StepTicket() {
    if (!job) return;
    {
      const std::lock_guard lock(job->mutex);
      job->over = true;
      fail_waiting(*job, stopped_early());
    }
    job->changed.notify_all();
    forget(job);
  }
};

std::expected<std::uint64_t, LocalError> write_page(Extraction& job, std::uint32_t index) {
  auto stream = open_archive_entry(*job.archive, job.entries[index].index);
  if (!stream) return std::unexpected(std::move(stream.error()));
  const fs::path& file = job.files[index];
  fs::path temporary = file;
  temporary += fmt::format(".{}.part", ::getpid());
  auto copied = copy_page_capped(*stream, temporary);
  std::error_code ec;
  if (copied) fs::rename(temporary, file, ec);
  if (!copied || ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    if (!copied) return copied;
    return std::unexpected(local_io_error(ec));
  }
  return copied;
}

// Writes the next page: the first preferred one still waiting, else the first in page order.
void step(const std::shared_ptr<Extraction>& job, const asio::any_io_executor& executor) {
  std::optional<std::uint32_t> index;
  {
    const std::lock_guard lock(job->mutex);
    while (!index && !job->preferred.empty()) {
      const std::uint32_t i = job->preferred.front();
      job->preferred.pop_front();
      if (job->pages[i] == Extraction::Page::Waiting) index = i;
    }
    while (!index && job->next < job->pages.size()) {
      if (job->pages[job->next] == Extraction::Page::Waiting)
        index = job->next;
      else
        ++job->next;
    }
  }
  if (!index) return finish(job, executor);
  auto written = write_page(*job, *index);
  bool too_much = false;
  {
    const std::lock_guard lock(job->mutex);
    if (written) {
      job->pages[*index] = Extraction::Page::InPlace;
      job->written += *written;
      too_much = job->written > kMaxArchivePageBytes;
    } else {
      job->pages[*index] = Extraction::Page::Failed;
      job->failures[*index] = std::move(written.error());
    }
    if (too_much)
      fail_waiting(*job, LocalError{LocalError::TooLarge{TooLargeReason::TooManyBytes}});
  }
  job->changed.notify_all();
  if (too_much) return finish(job, executor);
  post_step(job, executor);
}

// Sets a failed page waiting again, reopening the archive when the job has ended, so that the
// page is extracted anew rather than its failure (a full disk, say) kept for good. Under the
// job's lock; true when the job needs a step posted again.
std::expected<bool, LocalError> revive(Extraction& job, std::uint32_t index) {
  const bool ended = job.over;
  if (ended) {
    auto key = version_key(job.archive_path);
    if (!key) return std::unexpected(std::move(key.error()));
    if (*key != job.folder.filename().native()) {
      return std::unexpected(
          LocalError{LocalError::Io{"the archive has changed since its pages were listed"}});
    }
    auto opened = job.open_archive(job.archive_path);
    if (!opened) return std::unexpected(std::move(opened.error()));
    job.archive = *std::move(opened);
    job.over = false;
  }
  job.pages[index] = Extraction::Page::Waiting;
  return ended;
}

void post_step(const std::shared_ptr<Extraction>& job, const asio::any_io_executor& executor) {
  auto ticket = std::make_shared<StepTicket>();
  ticket->job = job;
  asio::post(executor, [ticket, executor] {
    const std::shared_ptr<Extraction> running = std::move(ticket->job);
    step(running, executor);
  });
}

bool in_place(const fs::path& file) {
  struct stat info {};
  return ::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Opens and lists the archive for a new job, marks the pages a stopped extraction left in place
// and starts on the rest. Runs on the reading thread, before the job's first step.
std::expected<void, LocalError> start_extraction(Extraction& job, const fs::path& archive,
                                                 const ArchiveOpener& open_archive) {
  auto opened = open_archive(archive);
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto pages = list_archive_pages(*opened);
  if (!pages) return std::unexpected(std::move(pages.error()));
  if (pages->empty()) return std::unexpected(no_pages());
  std::error_code ec;
  fs::create_directories(job.folder, ec);
  if (ec) return io_failure(ec);
  // A staging folder of the way extraction used to work is of no use any more.
  fs::path staging = job.folder;
  staging += ".partial";
  fs::remove_all(staging, ec);

  job.entries = *std::move(pages);
  job.files.reserve(job.entries.size());
  job.pages.assign(job.entries.size(), Extraction::Page::Waiting);
  job.failures.assign(job.entries.size(), no_pages());
  for (std::size_t k = 1; k <= job.entries.size(); ++k) {
    job.files.push_back(job.folder / fmt::format("{:04}.{}", k, job.entries[k - 1].extension));
    job.index_of.emplace(job.files.back().native(), static_cast<std::uint32_t>(k - 1));
    if (in_place(job.files.back())) job.pages[k - 1] = Extraction::Page::InPlace;
  }
  job.archive = *std::move(opened);
  return {};
}

// The page list of an archive chapter not complete on disk: from its running extraction, or from
// a new one this read starts.
LocalPagesResult extraction_pages(const ArchiveChapter& chapter, const ArchiveOpener& open_archive,
                                  const asio::any_io_executor& executor) {
  std::shared_ptr<Extraction> job;
  bool starts = false;
  {
    Extractions& all = extractions();
    const std::lock_guard lock(all.mutex);
    auto& slot = all.by_folder[chapter.final.native()];
    if (slot) {
      const std::lock_guard job_lock(slot->mutex);
      // One that ended with failed pages is tried again by this open.
      if (slot->over) slot.reset();
    }
    if (!slot) {
      slot = std::make_shared<Extraction>();
      slot->folder = chapter.final;
      slot->archive_path = chapter.archive;
      slot->open_archive = open_archive;
      starts = true;
    }
    job = slot;
  }
  if (!starts) {
    std::unique_lock lock(job->mutex);
    job->changed.wait(lock, [&] { return job->listed || job->listing_failure; });
    if (job->listing_failure) return std::unexpected(*job->listing_failure);
    return job->files;
  }
  auto started = start_extraction(*job, chapter.archive, open_archive);
  {
    const std::lock_guard lock(job->mutex);
    if (started)
      job->listed = true;
    else
      job->listing_failure = started.error();
  }
  job->changed.notify_all();
  if (!started) {
    forget(job);
    return std::unexpected(std::move(started.error()));
  }
  post_step(job, executor);
  return job->files;
}

}  // namespace

std::expected<fs::path, LocalError> extraction_folder(const LocalSource& source,
                                                      const fs::path& archive,
                                                      const fs::path& root) {
  auto key = version_key(archive);
  if (!key) return std::unexpected(std::move(key.error()));
  return root / local_series_id(source) / *key;
}

asio::any_io_executor extraction_executor() {
  extractions();  // made first, so that it outlives the pool's last steps at exit
  static asio::thread_pool pool(2);
  return pool.get_executor();
}

LocalPagesResult local_chapter_pages(const LocalSource& source, std::string_view chapter_id,
                                     const fs::path& root, const ArchiveOpener& open_archive,
                                     asio::any_io_executor extraction) {
  auto located = locate(source, chapter_id, root);
  if (auto* result = std::get_if<LocalPagesResult>(&located)) return std::move(*result);
  return extraction_pages(std::get<ArchiveChapter>(located), open_archive, extraction);
}

void prefer_local_pages(std::span<const fs::path> pages) {
  for (auto page = pages.rbegin(); page != pages.rend(); ++page) {
    const std::shared_ptr<Extraction> job = find_extraction(page->parent_path());
    if (!job) continue;
    const std::lock_guard lock(job->mutex);
    if (!job->listed || job->over) continue;
    auto found = job->index_of.find(page->native());
    if (found == job->index_of.end()) continue;
    const std::uint32_t index = found->second;
    if (job->pages[index] != Extraction::Page::Waiting) continue;
    std::erase(job->preferred, index);
    job->preferred.push_front(index);
  }
}

std::expected<void, LocalError> await_local_page(const fs::path& page,
                                                 const asio::any_io_executor& extraction) {
  const std::shared_ptr<Extraction> job = find_extraction(page.parent_path());
  if (!job) return {};
  std::unique_lock lock(job->mutex);
  job->changed.wait(lock, [&] { return job->listed || job->listing_failure; });
  if (!job->listed) return {};
  auto found = job->index_of.find(page.native());
  if (found == job->index_of.end()) return {};
  const std::uint32_t index = found->second;
  if (job->pages[index] == Extraction::Page::Failed) {
    auto revived = revive(*job, index);
    if (!revived) return std::unexpected(std::move(revived.error()));
    if (*revived) {
      lock.unlock();
      post_step(job, extraction);
      lock.lock();
    }
  }
  if (job->pages[index] == Extraction::Page::Waiting &&
      std::find(job->preferred.begin(), job->preferred.end(), index) == job->preferred.end()) {
    job->preferred.push_back(index);
  }
  job->changed.wait(lock, [&] { return job->pages[index] != Extraction::Page::Waiting; });
  if (job->pages[index] == Extraction::Page::Failed) return std::unexpected(job->failures[index]);
  return {};
}

namespace detail {

void start_local_chapter_pages(asio::any_io_executor blocking, LocalSource source,
                               std::string chapter_id, fs::path root, ArchiveOpener open_archive,
                               std::function<void(LocalPagesResult)> done) {
  asio::post(blocking, [blocking, source = std::move(source), chapter_id = std::move(chapter_id),
                        root = std::move(root), open_archive = std::move(open_archive),
                        done = std::move(done)] {
    done(local_chapter_pages(source, chapter_id, root, open_archive, blocking));
  });
}

}  // namespace detail

}  // namespace velpra::archives
