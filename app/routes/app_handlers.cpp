#include "app/routes/app_handlers.h"

#include <cstddef>
#include <utility>

#include "app/pages/bookmarks/bookmarks.h"
#include "app/pages/downloads/downloads.h"
#include "app/pages/explore/explore.h"
#include "app/pages/history/history.h"
#include "app/pages/home/home.h"
#include "app/pages/library/library.h"
#include "app/pages/not_found.h"
#include "app/pages/series/series.h"
#include "app/pages/settings/settings.h"
#include "app/pages/stats/stats.h"
#include "app/pages/updates/updates.h"
#include "app/reader/reader.h"
#include "app/routes/route_chain.h"
#include "app/routes/route_table.h"
#include "framework/element/div.h"

namespace velpra::ui {
namespace {

// Draws its outlet filling the window.
struct OutletOnlyShell {
  fw::AnyView outlet;
  fw::AnyElement render(fw::Window&, fw::Context<OutletOnlyShell>&) {
    return fw::AnyElement(fw::div().size_full().child(fw::AnyView(outlet).into_element()));
  }
};

}  // namespace

fw::AnyView not_found_route_handler(const RouteContext&, fw::Window&, fw::App& app) {
  return pages::new_not_found_page(app);
}

fw::AnyView shell_outlet_route_handler(const RouteContext&, fw::AnyView page_outlet, fw::Window&,
                                       fw::App& app) {
  return fw::AnyView(app.new_entity<OutletOnlyShell>(OutletOnlyShell{std::move(page_outlet)}));
}

RouteHandlers app_route_handlers() {
  RouteHandlers handlers;
  auto take = [&](PageKind kind, RouteHandler handler) {
    handlers.pages[static_cast<std::size_t>(kind)] = std::move(handler);
  };
  take(PageKind::Home, pages::home::home_route_handler);
  take(PageKind::Stats, pages::stats::stats_route_handler);
  take(PageKind::Library, pages::library::library_route_handler);
  take(PageKind::Explore, pages::explore::explore_route_handler);
  take(PageKind::Updates, pages::updates::updates_route_handler);
  take(PageKind::History, pages::history::history_route_handler);
  take(PageKind::Bookmarks, pages::bookmarks::bookmarks_route_handler);
  take(PageKind::Downloads, pages::downloads::downloads_route_handler);
  take(PageKind::Settings, pages::settings::settings_route_handler);
  take(PageKind::Series, pages::series::series_route_handler);
  handlers.reader = reader::reader_route_handler;
  handlers.shell = shell_outlet_route_handler;
  handlers.not_found = not_found_route_handler;
  return handlers;
}

}  // namespace velpra::ui
