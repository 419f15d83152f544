#pragma once
// The downloads page: every stored chapter download with what the download queue does to it,
// unfinished ones first, narrowed by the tabs "All", "In progress" and "Downloaded". Rows pause,
// resume, retry, read or delete their chapter and the toolbar pauses or resumes everything, all
// through the queue's commands. Its observer of the downloads list refetches every 750 ms while
// the queue has work, so progress moves without any other signal. UI thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/data/queries.h"
#include "app/pages/downloads/download_rows.h"
#include "app/routes/route_handler.h"
#include "framework/app/app.h"
#include "framework/async/task.h"
#include "framework/window/view.h"
#include "src/records/library_records.h"
#include "ui-library/query/observer.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/signal.h"

namespace velpra::ui::pages::downloads {

using DownloadsResults =
    vorl::query::QueryObserver<data::DownloadsKey, std::vector<records::DownloadRecord>>;

// A row narrower than this takes its narrow layout; a grid column is 520 px at least.
inline constexpr float kDownloadsCell = 520;

struct Downloads {
  // Polls while `busy`; holds the watch that switches the polling.
  std::shared_ptr<DownloadsResults> downloads;
  vorl::use::Signal<bool> queue_busy;  // the download queue has work
  vorl::use::Signal<std::size_t> tab;  // 0 "All", 1 "In progress", 2 "Downloaded"
  DownloadRowsMemo rows_cache;
  std::optional<fw::Task<void>> deleting;  // the delete confirmation while it is open

  std::size_t part_count(std::optional<float> width, fw::Context<Downloads>& cx);
  fw::AnyElement render_part(std::size_t index, std::optional<float> width, fw::Window& window,
                             fw::Context<Downloads>& cx);
  fw::AnyElement render(fw::Window& window, fw::Context<Downloads>& cx);
};

// The rows for the records, the queue's state and the tab as they stand (tracked reads), kept in
// `rows_cache` until one of them changes.
std::shared_ptr<const DownloadRows> download_rows(Downloads& page, fw::App& app);
// Part `index`: its block of 12 rows in a grid of up to three columns, or the empty state.
fw::AnyElement render_downloads_part(Downloads& page, std::size_t index, std::optional<float> width,
                                     fw::Window& window, fw::Context<Downloads>& cx);
// The page in its frame "downloads": the navbar and toolbar as header, the parts as sections.
fw::AnyElement render_downloads_page(fw::Window& window, fw::Context<Downloads>& cx);

// The colour role of a state's badge and bar.
vorl::theme::ColorRole download_row_color(DownloadRowState state);

// "{done} of {count} pages" with the done pages held to the count, or "Waiting for the page list".
std::string download_page_text(const records::DownloadRecord& record);

// The bar's value out of 100; none (an indeterminate bar) for a queued row without pages.
std::optional<float> download_progress_value(const records::DownloadRecord& record,
                                             DownloadRowState state);

// How many records each tab shows, over all records: "All", "In progress", "Downloaded".
std::array<std::size_t, 3> download_tab_counts(const DownloadRows& rows);

// max(1, ⌈visible / 12⌉).
std::size_t downloads_part_count(const DownloadRows& rows);

// The page as the downloads route opens it.
fw::Entity<Downloads> new_downloads_page(const RouteContext& route, fw::App& app);
fw::AnyView downloads_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::pages::downloads
