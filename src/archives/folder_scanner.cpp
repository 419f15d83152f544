#include "src/archives/folder_scanner.h"

#include <asio/post.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "base/log/events.h"
#include "base/text/utf8.h"
#include "src/archives/local_library.h"
#include "src/archives/local_series.h"
#include "src/storage/library.h"
#include "src/storage/local_sources.h"
#include "src/storage/manifests.h"

namespace velpra::archives {
namespace fs = std::filesystem;

namespace {

records::SeriesRef local_ref(const std::string& id) {
  return {records::SourceId{std::string(kLocalSourceId)}, records::MangaId{id}};
}

constexpr std::string_view kLogTarget = "velpra::archives";

std::int64_t system_now() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  return seconds < 0 ? 0 : seconds;
}

bool same_chapters(const records::ParsedManifest& manifest, const std::vector<std::string>& names) {
  if (manifest.chapters.size() != names.size()) return false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (manifest.chapters[i].id.text != names[i]) return false;
  }
  return true;
}

enum class Outcome { Unchanged, Added, Updated };

// Why a series could not be saved, and which series (or chapter of it) it was.
struct SaveFailure {
  std::string cause;
  std::string where;
};

// A series of the folder that could not be saved: logged, not counted, and the scan goes on.
void log_save_failure(std::string_view folder, const SaveFailure& failure) {
  log::warn(kLogTarget, "a library folder's series could not be saved",
            {{"folder", folder}, {"error", failure.cause}, {"series", failure.where}});
}

// The series as the user knows it in the folder: its file or folder name, or the group's series.
std::string candidate_name(const LocalCandidate& candidate) {
  if (const auto* group = std::get_if<LocalSource::Group>(&candidate.source.kind)) {
    return group->series;
  }
  return text::to_valid_utf8(
      std::get<LocalSource::Series>(candidate.source.kind).path.filename().native());
}

}  // namespace

std::expected<std::vector<std::string>, storage::StorageError> library_series_in_folder(
    storage::LibraryDatabase& db, const fs::path& folder) {
  auto sources = storage::list_local_sources(db);
  if (!sources) return std::unexpected(std::move(sources.error()));
  std::vector<std::string> ids;
  for (auto& [id, source] : *sources) {
    if (!source_in_folder(source, folder)) continue;
    auto entry = storage::get_library_entry(db, local_ref(id));
    if (!entry) return std::unexpected(std::move(entry.error()));
    if (*entry) ids.push_back(std::move(id));
  }
  return ids;
}

std::expected<std::size_t, storage::StorageError> remove_folder_series(
    storage::LibraryDatabase& db, std::span<const std::string> folders) {
  std::size_t total = 0;
  for (const std::string& folder : folders) {
    auto ids = library_series_in_folder(db, library_folder_path(folder));
    if (!ids) return std::unexpected(std::move(ids.error()));
    for (const std::string& id : *ids) {
      if (auto removed = storage::remove_from_library(db, local_ref(id)); !removed) {
        return std::unexpected(std::move(removed.error()));
      }
    }
    total += ids->size();
  }
  return total;
}

std::optional<std::string> library_folder_text(const fs::path& picked) {
  auto canonical = canonical_library_folder(picked);
  if (!canonical) return std::nullopt;
  return text::name_text(canonical->native());
}

fs::path library_folder_path(std::string_view text) { return fs::path(text::name_bytes(text)); }

FolderScanner::FolderScanner(storage::LibraryDatabase& db, fs::path covers_root,
                             ArchiveOpener open_archive)
    : db_(db), covers_root_(std::move(covers_root)), open_archive_(std::move(open_archive)) {}

FolderScanResult FolderScanner::save_library_folder_series(const fs::path& folder, bool requested,
                                                           std::int64_t now) {
  const std::lock_guard lock(mutex_);
  FolderScanResult status;
  auto scanned = scan_library_folder(folder, open_archive_);
  if (!scanned) {
    status.error = display(scanned.error());
    if (auto ids = library_series_in_folder(db_, folder)) status.missing = ids->size();
    return status;
  }
  const std::vector<LocalCandidate>& candidates = scanned->candidates;
  const std::string folder_text = text::to_valid_utf8(folder.native());
  status.found = candidates.size();
  status.unread = scanned->unread;
  if (status.unread > 0) {
    const std::string read = std::to_string(status.found);
    const std::string found = std::to_string(status.found + status.unread);
    const std::string message =
        fmt::format("a library folder is read up to {} series", kMaxLibraryCandidates);
    log::warn(kLogTarget, message, {{"folder", folder_text}, {"read", read}, {"found", found}});
  }

  // Without the stored sources every series would look new, and ones the user removed from the
  // library would come back.
  auto sources = storage::list_local_sources(db_);
  if (!sources) return FolderScanResult{.error = storage::display(sources.error())};
  std::unordered_set<std::string> recorded;
  for (auto& [id, source] : *sources) recorded.insert(std::move(id));

  // Why a series of the walk has no chapter that can be read; none when one can. A group's
  // archives were opened for their ComicInfo already.
  const auto unreadable_chapters =
      [&](const LocalCandidate& candidate) -> std::optional<SaveFailure> {
    const auto* series = std::get_if<LocalSource::Series>(&candidate.source.kind);
    if (series == nullptr) return std::nullopt;
    auto entries = scan_local_path(series->path);
    if (!entries) return SaveFailure{display(entries.error()), candidate_name(candidate)};
    auto bad = unreadable_series(*entries, open_archive_);
    if (!bad) return std::nullopt;
    SaveFailure failure{display(bad->error), candidate_name(candidate)};
    if (bad->entry.path != series->path) {
      failure.where += "/" + text::to_valid_utf8(bad->entry.path.filename().native());
    }
    return failure;
  };

  // One candidate into the library; what was done, or why it could not be.
  const auto store = [&](const LocalCandidate& candidate,
                         const std::string& id) -> std::expected<Outcome, SaveFailure> {
    const auto failed = [&](auto error) {
      return std::unexpected(
          SaveFailure{display(LocalLibraryError{std::move(error)}), candidate_name(candidate)});
    };
    const records::SeriesRef ref = local_ref(id);
    bool add = !recorded.contains(id);
    if (!add) {
      // A lookup that fails counts as absent: the series is then left alone, or added again
      // when the folder is requested.
      auto entry = storage::get_library_entry(db_, ref);
      if (!entry || !*entry) {
        if (!requested) return Outcome::Unchanged;
        add = true;
      } else {
        // A stored manifest that cannot be read counts as changed, and reading the series
        // again replaces it.
        auto manifest = storage::get_series_manifest(db_, ref);
        if (manifest && *manifest && same_chapters(**manifest, candidate.names)) {
          return Outcome::Unchanged;
        }
      }
    }
    // The walk lists archives by name; a series none of whose chapters opens is no series.
    if (auto bad = unreadable_chapters(candidate)) return std::unexpected(*std::move(bad));
    auto built =
        build_local_group_series(candidate.source, candidate.names, candidate.metas, covers_root_);
    if (!built) return failed(std::move(built.error()));
    // A new series' source row and library row go in together: a source without its library
    // row would read, on every later scan, as a series the user removed.
    auto saved = add ? save_local_series(db_, candidate.source, *built, now, save_step_)
                     : store_local_series(db_, candidate.source, *built, now);
    if (!saved) return failed(std::move(saved.error()));
    return add ? Outcome::Added : Outcome::Updated;
  };

  std::unordered_set<std::string> found_ids;
  for (const LocalCandidate& candidate : candidates) {
    std::string id = local_series_id(candidate.source);
    auto outcome = store(candidate, id);
    found_ids.insert(std::move(id));
    if (!outcome) {
      log_save_failure(folder_text, outcome.error());
    } else if (*outcome == Outcome::Added) {
      ++status.added;
    } else if (*outcome == Outcome::Updated) {
      ++status.updated;
    }
  }
  if (auto ids = library_series_in_folder(db_, folder)) {
    for (const std::string& id : *ids) status.missing += found_ids.contains(id) ? 0 : 1;
  }
  return status;
}

FolderScanResultList FolderScanner::scan_folders(const std::vector<std::string>& folders,
                                                 const std::set<std::string>& requested,
                                                 const std::function<std::int64_t()>& now) {
  FolderScanResultList out;
  out.reserve(folders.size());
  for (const std::string& folder : folders) {
    out.emplace_back(folder, save_library_folder_series(library_folder_path(folder),
                                                        requested.contains(folder), now()));
  }
  return out;
}

namespace {

struct ScanRun {
  FolderScanner* scanner;
  asio::any_io_executor blocking;
  std::vector<std::string> folders;
  std::set<std::string> requested;
  std::function<void(FolderScanResultList)> done;
  FolderScanResultList results;
};

// One folder per turn of the executor, so other blocking work is not held up for long.
void scan_next(const std::shared_ptr<ScanRun>& run) {
  if (run->results.size() == run->folders.size()) return run->done(std::move(run->results));
  const std::string& folder = run->folders[run->results.size()];
  FolderScanResult status = run->scanner->save_library_folder_series(
      library_folder_path(folder), run->requested.contains(folder), system_now());
  run->results.emplace_back(folder, std::move(status));
  asio::post(run->blocking, [run] { scan_next(run); });
}

}  // namespace

void FolderScanner::start_scan(asio::any_io_executor blocking, std::vector<std::string> folders,
                               std::set<std::string> requested,
                               std::function<void(FolderScanResultList)> done) {
  auto run = std::make_shared<ScanRun>(
      ScanRun{this, blocking, std::move(folders), std::move(requested), std::move(done), {}});
  asio::post(blocking, [run] { scan_next(run); });
}

}  // namespace velpra::archives
