#include "app/pages/downloads/downloads.h"

#include <utility>

#include "app/data/observed_queries.h"
#include "app/pages/placeholder.h"
#include "app/services/download_queue_state.h"
#include "ui-library/query/polling.h"

namespace velpra::ui::pages::downloads {

fw::AnyElement Downloads::render(fw::Window& window, fw::Context<Downloads>& cx) {
  return PlaceholderPage{"Downloads"}.render(window, cx.app());
}

fw::Entity<Downloads> new_downloads_page(const RouteContext&, fw::App& app) {
  auto slot = app.reserve_entity<Downloads>();
  auto query = data::downloads_query(app);
  auto busy = services::download_queue_busy_signal(app);
  auto downloads = DownloadsResults::create(app);
  vorl::query::bind_polling_observer(downloads, std::move(query), busy,
                                     data::kDownloadsPollInterval, app);
  return app.insert_entity(std::move(slot),
                           Downloads{std::move(downloads), std::move(busy),
                                     vorl::use::Signal<std::uint64_t>(0, app), std::nullopt});
}

fw::AnyView downloads_route_handler(const RouteContext& route, fw::Window&, fw::App& app) {
  return fw::AnyView(new_downloads_page(route, app));
}

}  // namespace velpra::ui::pages::downloads
