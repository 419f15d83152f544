#include "app/pages/downloads/download_rows.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_set>

namespace velpra::ui::pages::downloads {

namespace {

using records::DownloadStatus;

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
  return DownloadRowState::Interrupted;
}

std::uint32_t capped_tab(std::uint32_t tab) { return std::min(tab, kDownloadsTabDownloaded); }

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

DownloadRows build_download_rows(const DownloadsList& downloads,
                                 const services::DownloadQueueState& queue, std::uint32_t tab) {
  // The waiting items in a set, so thousands of rows against thousands of queued chapters stay
  // linear.
  std::unordered_set<QueueTriple, QueueTripleHash> waiting;
  waiting.reserve(queue.queued.size());
  for (const auto& item : queue.queued) waiting.insert(triple_of(item));
  const std::optional<QueueTriple> current =
      queue.current ? std::optional(triple_of(*queue.current)) : std::nullopt;

  DownloadRows out;
  out.states.reserve(downloads.size());
  for (const auto& row : downloads) {
    const auto key = triple_of(row);
    if (current && key == *current) {
      out.states.push_back(DownloadRowState::Downloading);
    } else if (waiting.contains(key)) {
      out.states.push_back(DownloadRowState::Queued);
    } else {
      out.states.push_back(state_from_status(row.status));
    }
  }

  const auto which = capped_tab(tab);
  for (std::size_t i = 0; i < out.states.size(); ++i) {
    const bool done = out.states[i] == DownloadRowState::Downloaded;
    if (which == kDownloadsTabAll || (which == kDownloadsTabInProgress) != done) {
      out.shown.push_back(i);
    }
  }
  if (which == kDownloadsTabAll) {
    std::ranges::stable_partition(
        out.shown, [&](std::size_t p) { return out.states[p] != DownloadRowState::Downloaded; });
  }
  return out;
}

std::shared_ptr<const DownloadRows> DownloadRowsMemo::get(const DownloadsPtr& downloads,
                                                          const services::DownloadQueueState& queue,
                                                          std::uint32_t tab) {
  return cell_.get({downloads, queue, capped_tab(tab)}, downloads != nullptr, [&] {
    return build_download_rows(downloads ? *downloads : DownloadsList{}, queue, tab);
  });
}

}  // namespace velpra::ui::pages::downloads
