#pragma once
// The downloads page's state: its observer of the downloads list, which refetches every 750 ms
// while the download queue has work, so progress moves without any other signal. The page draws
// its placeholder until its own view lands. UI thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/data/queries.h"
#include "app/routes/route_handler.h"
#include "framework/app/app.h"
#include "framework/async/task.h"
#include "framework/window/view.h"
#include "src/records/library_records.h"
#include "ui-library/query/observer.h"
#include "ui-library/use/signal.h"

namespace velpra::ui::pages::downloads {

using DownloadsResults =
    vorl::query::QueryObserver<data::DownloadsKey, std::vector<records::DownloadRecord>>;

struct Downloads {
  // Polls while `busy`; holds the watch that switches the polling.
  std::shared_ptr<DownloadsResults> downloads;
  vorl::use::Signal<bool> busy;  // the download queue has work
  vorl::use::Signal<std::uint64_t> counter;
  std::optional<fw::Task<void>> pending;

  fw::AnyElement render(fw::Window& window, fw::Context<Downloads>& cx);
};

// The page as the downloads route opens it.
fw::Entity<Downloads> new_downloads_page(const RouteContext& route, fw::App& app);
fw::AnyView downloads_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::pages::downloads
