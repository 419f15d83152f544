/*
 * Gathers the functions that build the window's views into one RouteHandlers table. Page handlers
 * go into an array slot found from their PageRoute number, while the reader, shell and not-found
 * handlers have fields of their own. The load-failed and opening handlers take other arguments
 * than a RouteHandler, so they stay outside the table and are called by name.
 */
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
#include "app/pages/opening.h"
#include "app/pages/series/series.h"
#include "app/pages/settings/settings.h"
#include "app/pages/stats/stats.h"
#include "app/pages/updates/updates.h"
#include "app/reader/reader.h"
#include "app/routes/route_chain.h"
#include "app/routes/route_table.h"
#include "app/shell/shell.h"

namespace velpra::ui {

fw::AnyView not_found_route_handler(const RouteContext&, fw::Window&, fw::App& app) {
  return pages::new_not_found_page(app);
}

fw::AnyView load_failed_route_handler(vorl::router::RouteError error, pages::LoadRetry retry,
                                      fw::Window&, fw::App& app) {
  // Both values arrive by copy or move and are passed on by move, so neither may be read after
  // this call.
  return pages::new_load_failed_page(std::move(error), std::move(retry), app);
}

fw::AnyView opening_route_handler(fw::Window&, fw::App& app) { return pages::new_opening_page(app); }

RouteHandlers app_route_handlers() {
  RouteHandlers handlers;
  // The slot comes from the kind, so the order of the calls below is free: Stats is number 6 and
  // lands in pages[6] though it is taken second. The array has ten slots and its index is
  // unchecked, so a new kind needs a larger array and a call here; a slot left empty throws
  // std::bad_function_call when called.
  auto take = [&](PageRoute kind, RouteHandler handler) {
    handlers.pages[static_cast<std::size_t>(kind)] = std::move(handler);
  };
  take(PageRoute::Home, pages::home::home_route_handler);
  take(PageRoute::Stats, pages::stats::stats_route_handler);
  take(PageRoute::Library, pages::library::library_route_handler);
  take(PageRoute::Explore, pages::explore::explore_route_handler);
  take(PageRoute::Updates, pages::updates::updates_route_handler);
  take(PageRoute::History, pages::history::history_route_handler);
  take(PageRoute::Bookmarks, pages::bookmarks::bookmarks_route_handler);
  take(PageRoute::Downloads, pages::downloads::downloads_route_handler);
  take(PageRoute::Settings, pages::settings::settings_route_handler);
  take(PageRoute::Series, pages::series::series_route_handler);
  handlers.reader = reader::reader_route_handler;
  handlers.shell = shell::shell_route_handler;
  handlers.not_found = not_found_route_handler;
  return handlers;
}

}  // namespace velpra::ui
