#include "app/routes/app_handlers.h"

#include <cstddef>
#include <utility>

#include "app/pages/bookmarks/bookmarks.h"
#include "app/pages/home/home.h"
#include "app/pages/not_found.h"
#include "app/pages/placeholder.h"
#include "app/pages/stats/stats.h"
#include "app/reader/reader.h"
#include "app/routes/route_chain.h"
#include "app/routes/route_table.h"
#include "framework/element/div.h"

namespace velpra::ui {
namespace {

struct PlaceholderRouteView {
  std::string title;
  fw::AnyElement render(fw::Window& window, fw::Context<PlaceholderRouteView>& cx) {
    return pages::PlaceholderPage{title}.render(window, cx.app());
  }
};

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

RouteHandler placeholder_route_handler(std::string title) {
  return [title = std::move(title)](const RouteContext&, fw::Window&, fw::App& app) {
    return fw::AnyView(app.new_entity<PlaceholderRouteView>(PlaceholderRouteView{title}));
  };
}

RouteHandlers app_route_handlers() {
  RouteHandlers handlers;
  for (std::size_t i = 0; i < handlers.pages.size(); ++i) {
    handlers.pages[i] =
        placeholder_route_handler(std::string(page_title(static_cast<PageKind>(i))));
  }
  auto take = [&](PageKind kind, RouteHandler handler) {
    handlers.pages[static_cast<std::size_t>(kind)] = std::move(handler);
  };
  take(PageKind::Home, pages::home::home_route_handler);
  take(PageKind::Stats, pages::stats::stats_route_handler);
  take(PageKind::Bookmarks, pages::bookmarks::bookmarks_route_handler);
  handlers.reader = reader::reader_route_handler;
  handlers.shell = shell_outlet_route_handler;
  handlers.not_found = not_found_route_handler;
  return handlers;
}

}  // namespace velpra::ui
