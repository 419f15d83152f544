#pragma once
// The downloads page's rows: the state each row shows, read from its stored status and the
// download queue, and the rows of the chosen tab with the finished downloads behind the others.
// Rows are positions into the shared downloads list, never the records. UI thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/pages/memo_cell.h"
#include "app/services/download_queue_state.h"
#include "src/records/library_records.h"

namespace velpra::ui::pages::downloads {

using DownloadsList = std::vector<records::DownloadRecord>;
using DownloadsPtr = std::shared_ptr<const DownloadsList>;

enum class DownloadRowState : std::uint8_t {
  Downloading,  // the queue's current item, whatever its stored status
  Queued,       // waiting in the queue
  Paused,
  Interrupted,  // stored as queued or downloading, but the queue does not hold it
  Failed,
  Downloaded,
};

// "Downloading", "Queued", "Paused", "Interrupted", "Failed", "Downloaded".
std::string_view download_row_label(DownloadRowState state);

// The tabs, by index: 0 "All", 1 "In progress", 2 "Downloaded"; any higher index counts as 2.
inline constexpr std::uint32_t kDownloadsTabAll = 0;
inline constexpr std::uint32_t kDownloadsTabInProgress = 1;
inline constexpr std::uint32_t kDownloadsTabDownloaded = 2;

struct DownloadRows {
  std::vector<DownloadRowState> states;  // one per row of the list, in list order
  std::vector<std::size_t> shown;        // the tab's rows in display order
  friend bool operator==(const DownloadRows&, const DownloadRows&) = default;
};

// The states of every row and the positions `tab` shows: under "All" the finished downloads come
// after all others, each part in list order; the other tabs keep list order.
DownloadRows build_download_rows(const DownloadsList& downloads,
                                 const services::DownloadQueueState& queue,
                                 std::uint32_t downloads_tab);

// The page's kept rows, computed anew when the list is another object, the queue's current or
// waiting items differ, the (capped) tab differs, and at every call while the query has no data.
class DownloadRowsMemo {
 public:
  std::shared_ptr<const DownloadRows> get(const DownloadsPtr& downloads,
                                          const services::DownloadQueueState& queue,
                                          std::uint32_t downloads_tab);

 private:
  MemoCell<std::tuple<SameObject<DownloadsList>, services::DownloadQueueState, std::uint32_t>,
           DownloadRows>
      cell_;
};

}  // namespace velpra::ui::pages::downloads
