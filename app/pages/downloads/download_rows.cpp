/*
 * Works out what the downloads page shows by laying the live queue over the stored download
 * records. Each record first gets a state from its stored status; then the queue's current and
 * waiting chapters override it, and the tab picks which rows are listed and in what order. The
 * result holds indices into the downloads list, not copies, so it is valid only together with the
 * list it was built from. DownloadRowsMemo wraps the build and keys it on the inputs.
 */
#include "app/pages/downloads/download_rows.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_set>

namespace velpra::ui::pages::downloads {

namespace {

using records::DownloadStatus;

// Identifies a chapter by all three ids, since a chapter id alone may occur under another source
// or series. The views own nothing: the queue and the records must outlive each triple.
struct QueueTriple {
  std::string_view source;
  std::string_view manga;
  std::string_view chapter;
  friend bool operator==(const QueueTriple&, const QueueTriple&) = default;
};

struct QueueTripleHash {
  std::size_t operator()(const QueueTriple& t) const noexcept {
    std::size_t h = std::hash<std::string_view>{}(t.source);
    for (auto part : {t.manga, t.chapter}) {
      // Mixing in the running hash makes the order of the parts count, so swapping the series and
      // chapter ids generally gives another hash.
      h ^= std::hash<std::string_view>{}(part) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    }
    return h;
  }
};

QueueTriple triple_of(const services::ChapterKey& key) {
  return {key.source_id, key.manga_id, key.chapter_id};
}

QueueTriple triple_of(const records::DownloadRecord& row) {
  return {row.source_id.text, row.manga_id.text, row.chapter_id.text};
}

// The state of a record the queue knows nothing about. Stored as queued or downloading but absent
// from the live queue, it counts as interrupted; build_download_rows replaces the state when the
// queue does hold the chapter.
DownloadRowState state_from_status(DownloadStatus status) {
  switch (status) {
    case DownloadStatus::Paused:
      return DownloadRowState::Paused;
    case DownloadStatus::Queued:
    case DownloadStatus::Downloading:
      return DownloadRowState::Interrupted;
    case DownloadStatus::Failed:
      return DownloadRowState::Failed;
    case DownloadStatus::Complete:
      return DownloadRowState::Downloaded;
  }
  // Reached only by a value outside the enumerators, which is then treated as unfinished.
  return DownloadRowState::Interrupted;
}

// A tab number beyond the last tab is read as the Downloaded tab.
std::uint32_t capped_tab(std::uint32_t downloads_tab) {
  return std::min(downloads_tab, kDownloadsTabDownloaded);
}

}  // namespace

std::string_view download_row_label(DownloadRowState state) {
  switch (state) {
    case DownloadRowState::Downloading:
      return "Downloading";
    case DownloadRowState::Queued:
      return "Queued";
    case DownloadRowState::Paused:
      return "Paused";
    case DownloadRowState::Interrupted:
      return "Interrupted";
    case DownloadRowState::Failed:
      return "Failed";
    case DownloadRowState::Downloaded:
      return "Downloaded";
  }
  return "";
}

// g++ 12 takes the current download compared here for uninitialised where it
// inlines std::variant or std::optional (a false alarm of its -O2 flow analysis).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
DownloadRows build_download_rows(const DownloadsList& downloads,
                                 const services::DownloadQueueState& queue,
                                 std::uint32_t downloads_tab) {
  // The waiting items by chapter id alone, so most rows cost one hash and a miss; the full key is
  // compared only on a hit. Thousands of rows against thousands of queued chapters stay linear.
  std::unordered_set<std::string_view> waiting_chapters;
  // Both sets hold views into the queue's strings, which is enough because they do not outlive
  // this call.
  std::unordered_set<QueueTriple, QueueTripleHash> waiting;
  waiting_chapters.reserve(queue.queued.size());
  waiting.reserve(queue.queued.size());
  for (const auto& item : queue.queued) {
    waiting_chapters.insert(item.chapter_id);
    waiting.insert(triple_of(item));
  }
  const std::optional<QueueTriple> current =
      queue.current ? std::optional(triple_of(*queue.current)) : std::nullopt;

  DownloadRows out;
  out.states.resize(downloads.size());
  std::size_t done = 0;
  for (std::size_t i = 0; i < downloads.size(); ++i) {
    const auto& row = downloads[i];
    DownloadRowState state = state_from_status(row.status);
    // The current download is tested before the waiting ones, so a chapter found in both shows as
    // downloading. The queue also wins over the stored status: a record marked complete but queued
    // again is listed as unfinished.
    if (current && row.chapter_id.text == current->chapter && triple_of(row) == *current) {
      state = DownloadRowState::Downloading;
    } else if (!waiting_chapters.empty() && waiting_chapters.contains(row.chapter_id.text) &&
               waiting.contains(triple_of(row))) {
      state = DownloadRowState::Queued;
    }
    out.states[i] = state;
    // Counted after the override, so that the reserved sizes below match the states the rows
    // really got.
    done += state == DownloadRowState::Downloaded ? 1 : 0;
  }

  // "All" lists the unfinished rows and then the finished ones, each in list order.
  const auto which = capped_tab(downloads_tab);
  const std::size_t unfinished = out.states.size() - done;
  out.shown.reserve(which == kDownloadsTabAll          ? out.states.size()
                    : which == kDownloadsTabInProgress ? unfinished
                                                       : done);
  // With the states Downloaded, Failed, Downloaded, Queued the All tab lists 1, 3, 0, 2; the In
  // Progress tab stops after 1, 3, and the Downloaded tab has only 0, 2.
  if (which != kDownloadsTabDownloaded) {
    for (std::size_t i = 0; i < out.states.size(); ++i) {
      if (out.states[i] != DownloadRowState::Downloaded) out.shown.push_back(i);
    }
  }
  if (which != kDownloadsTabInProgress) {
    for (std::size_t i = 0; i < out.states.size(); ++i) {
      if (out.states[i] == DownloadRowState::Downloaded) out.shown.push_back(i);
    }
  }
  return out;
}
#pragma GCC diagnostic pop

std::shared_ptr<const DownloadRows> DownloadRowsMemo::get(const DownloadsPtr& downloads,
                                                          const services::DownloadQueueState& queue,
                                                          std::uint32_t downloads_tab) {
  // The tab is capped in the key as well, so different numbers past the last tab give the same
  // key, just as they give the same rows.
  return cell_.get({downloads, queue, capped_tab(downloads_tab)}, downloads != nullptr, [&] {
    // Bound by reference: a conditional with a temporary would copy the whole list.
    static const DownloadsList kNone;
    // A list that has not loaded is built as an empty one, giving no states and no rows.
    const DownloadsList& list = downloads ? *downloads : kNone;
    return build_download_rows(list, queue, downloads_tab);
  });
}

}  // namespace velpra::ui::pages::downloads
