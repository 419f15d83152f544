/*
 * Turns a route and its query into the chain of matches a window draws, each with its view, title
 * and, where a series is needed, its loader. `from_path` wraps a `Route` in an opaque ref, which
 * the other methods cast back. `match_chain` asks `resolve_route_chain` for the nodes and fills in
 * one match per node. Views reach the router through a shared cell at draw time, and the titles of
 * the reader and series pages are computed from the query cache entry that their loader's key
 * names.
 */
#include "app/routes/route_table.h"

#include <fmt/format.h>

#include <array>
#include <utility>
#include <vector>

#include "app/data/chapter_label.h"
#include "app/pages/load_failed.h"
#include "app/pages/series_pending.h"
#include "app/routes/app_handlers.h"
#include "app/routes/route_query.h"
#include "app/settings/persisted.h"
#include "app/start/services.h"
#include "framework/diag/panic.h"
#include "framework/window/view.h"
#include "ui-library/query/client.h"
#include "ui-library/query/entry.h"
#include "ui-library/router/empty_view.h"

namespace velpra::ui {
namespace {

using vorl::router::RouteMatch;
using vorl::router::RouteViewContext;

// Indexed by the numeric value of `PageRoute`, so the order must follow the enumerators. An entry
// left out still compiles: the array's tail is then filled with empty titles.
constexpr std::array<std::string_view, 10> kRouteTitles = {
    "Home",      "Library", "Explore",   "Updates",  "History",
    "Bookmarks", "Stats",   "Downloads", "Settings", "Series",
};
// Same indexing as `kRouteTitles`; the two lists must be changed together.
constexpr std::array<std::string_view, 10> kRouteNames = {
    "home",      "library", "explore",   "updates",  "history",
    "bookmarks", "stats",   "downloads", "settings", "series",
};

using TableRouterCell = std::shared_ptr<vorl::router::RouterHandleCell>;

// A level's view, built only while the window's router exists.
vorl::router::ViewFactory router_checked_view(TableRouterCell cell, RouteHandler handler) {
  // The outlet parameter stays unnamed because these handlers draw no child view.
  return std::make_shared<const vorl::router::ViewFactory::element_type>(
      [cell = std::move(cell), handler = std::move(handler)](const RouteViewContext& match,
                                                             const fw::AnyView*, fw::Window& window,
                                                             fw::App& app) -> fw::AnyView {
        // Locked at each draw, not when the factory is made: the closure holds only the cell, so
        // it does not keep the router alive. The locked pointer moves into the context, which
        // holds the router for the handler's call.
        auto router = cell->router.lock();
        if (!router) return vorl::router::tree::new_empty_view(app);
        return handler(RouteContext{std::move(router), match}, window, app);
      });
}

// Like `router_checked_view`, but for a level that draws a child: the handler also receives the
// page to place inside the shell.
vorl::router::ViewFactory router_checked_shell_view(TableRouterCell cell, ShellHandler handler) {
  return std::make_shared<const vorl::router::ViewFactory::element_type>(
      [cell = std::move(cell), handler = std::move(handler)](
          const RouteViewContext& match, const fw::AnyView* page_outlet, fw::Window& window,
          fw::App& app) -> fw::AnyView {
        auto router = cell->router.lock();
        if (!router) return vorl::router::tree::new_empty_view(app);
        // A null outlet becomes an empty view, so the handler has a view to place either way.
        fw::AnyView outlet =
            page_outlet != nullptr ? *page_outlet : vorl::router::tree::new_empty_view(app);
        return handler(RouteContext{std::move(router), match}, std::move(outlet), window, app);
      });
}

// The series loaded for a match, read tracked so that a title follows it; none while nothing is.
// A load that ended in an error shows the load-failed page, which the title then names.
struct TitleSeries {
  // Null until the cache entry holds data.
  std::shared_ptr<const records::Series> series;
  // Set only when there is no series to show; see the last line of `series_for_title`.
  bool failed = false;
};
// Takes the key from the loader's own options, so the title looks at the entry the loader's query
// names. Without an entry the result is a null series that has not failed, which callers turn into
// no title yet.
TitleSeries series_for_title(SeriesRouteLoader& loader, fw::App& app) {
  auto key = loader.query_options(app).key;
  auto entry = vorl::query::find_entry<data::SeriesKey, records::Series, std::string>(
      *vorl::query::query_client(app), key);
  if (!entry) return {};
  const auto state = entry->state().get(app);
  // An error counts only without data: if an entry in error still holds a series, the title keeps
  // naming that series.
  return {state.data, !state.data && state.status == vorl::query::QueryStatus::Error};
}

// Immutable after construction: every method is const, and the factories made in the constructor
// are shared by all matches.
class AppRouteTable final : public vorl::router::RouteTable {
 public:
  AppRouteTable(RouteHandlers handlers, TableRouterCell router, SeriesQueryMaker series)
      : handlers_(std::move(handlers)), router_(std::move(router)) {
    // Adapts the two-text maker to the loader's signature, which also passes a context map that is
    // not needed here.
    make_series_ = std::make_shared<const SeriesRouteLoader::MakeQuery>(
        [series = std::move(series)](const std::string& source, const std::string& manga,
                                     const vorl::router::ContextMap&,
                                     fw::App& app) { return series(source, manga, app); });
    opening_ =
        std::make_shared<const vorl::router::PendingViewFactory::element_type>(opening_route_handler);
    series_pending_ = std::make_shared<const vorl::router::PendingViewFactory::element_type>(
        [](fw::Window&, fw::App& app) { return pages::series::new_series_pending_page(app); });
    load_failed_ = std::make_shared<const vorl::router::ErrorViewFactory::element_type>(
        load_failed_route_handler);
  }

  // The optional is always filled; a path that names no page is still a route, `Route::Unmatched`.
  std::optional<vorl::router::RouteRef> from_path(
      std::span<const std::string> segments) const override {
    return std::make_shared<const Route>(route_from_segments(segments));
  }

  vorl::router::SearchParams search_filter(const vorl::router::RouteRef& route,
                                           vorl::router::SearchParams params) const override {
    normalize_route_query(as_route(route), params);
    return params;
  }

  // Builds the matches in the order of the resolved nodes. What a match holds is copied or shared,
  // never a pointer to this table or to the locals here, since its closures run after this call
  // has returned.
  std::vector<RouteMatch> match_chain(const vorl::router::RouteRef& ref,
                                      const vorl::router::Location&,
                                      const vorl::router::SearchParams& params) const override {
    const Route& route = as_route(ref);
    // Only the reader route parses these; for other routes the record stays empty, so a library
    // location with a stray "source" opens no series.
    const ReaderQuery reader =
        std::holds_alternative<Route::Reader>(route) ? parse_reader_query(params) : ReaderQuery{};
    // The series handed to the chain: "source=md&manga=m1" gives {md, m1} on the reader route and,
    // through the branch below, on the series route. Other pages pass two empty texts.
    ReaderSeries opened{reader.source, reader.manga};
    if (const auto* page = std::get_if<Route::Page>(&route);
        page && page->kind == PageRoute::Series) {
      const SeriesQuery series = parse_series_query(params);
      opened = ReaderSeries{series.source, series.manga};
    }
    std::vector<RouteMatch> chain;
    for (const RouteNode& node : resolve_route_chain(route, opened)) {
      RouteMatch match;
      match.key = node.identity_key;
      match.param = node.loader_key;
      // Replaced below for pages with a title of their own; the shell and not-found matches keep
      // it.
      match.title = node.fixed_title;
      switch (node.role) {
        case RouteNodeRole::Reader: {
          match.view_factory = router_checked_view(router_, handlers_.reader);
          auto loader = series_loader(reader.source, reader.manga);
          // The chapter id is captured by value because `reader` ends with this call.
          match.compute_title =
              [loader, chapter = reader.chapter](fw::App& app) -> std::optional<std::string> {
            const auto [series, failed] = series_for_title(*loader, app);
            if (failed) return std::string(pages::kLoadFailedTitle);
            if (!series) return std::nullopt;
            std::optional<std::string> label;
            // The first chapter with the id gives the label. An id that is not listed leaves the
            // label empty, and the title is made without one.
            for (const auto& listed : series->manifest.chapters) {
              if (listed.id.text != chapter) continue;
              label = data::format_chapter_number(listed);
              break;
            }
            return reader_title(series->manifest.manga.title, label);
          };
          // Moved only after the title closure has copied the pointer; moving it earlier would
          // leave the closure with null.
          match.loader = std::move(loader);
          match.pending_view = opening_;
          match.error_view = load_failed_;
          match.pending_delay = kSeriesPendingDelay;
          break;
        }
        case RouteNodeRole::Shell:
          match.kind = vorl::router::OutletKind::Nested;
          match.view_factory = router_checked_shell_view(router_, handlers_.shell);
          break;
        case RouteNodeRole::Page: {
          // A page node that carries no page falls back to the home page.
          const PageRoute kind = node.page.value_or(PageRoute::Home);
          match.view_factory =
              router_checked_view(router_, handlers_.pages[static_cast<std::size_t>(kind)]);
          // The break leaves the switch, not the loop: the match is still added, without a loader
          // or pending view.
          if (kind != PageRoute::Series) {
            match.title = std::string(page_title(kind));
            break;
          }
          // Read from the same `params` as `opened` above, so the node's keys and the loader speak
          // of the same series.
          const SeriesQuery series = parse_series_query(params);
          auto loader = series_loader(series.source, series.manga);
          match.compute_title = [loader](fw::App& app) -> std::optional<std::string> {
            const auto [loaded, failed] = series_for_title(*loader, app);
            // Else the window would keep the title of the page before it.
            if (failed) return std::string(pages::kLoadFailedTitle);
            if (!loaded) return std::nullopt;
            return loaded->manifest.manga.title;
          };
          match.loader = std::move(loader);
          match.pending_view = series_pending_;
          match.error_view = load_failed_;
          match.pending_delay = kSeriesPendingDelay;
          break;
        }
        case RouteNodeRole::NotFound:
          match.view_factory = router_checked_view(router_, handlers_.not_found);
          break;
      }
      chain.push_back(std::move(match));
    }
    return chain;
  }

  std::string name(const vorl::router::RouteRef& route) const override {
    return std::string(route_name(as_route(route)));
  }

 private:
  // Unchecked cast: the ref must be non-null and must point to a `Route`, as those made by
  // `from_path` do.
  static const Route& as_route(const vorl::router::RouteRef& ref) {
    return *static_cast<const Route*>(ref.get());
  }

  // A new loader on each call, but all of them share one `make_series_`.
  std::shared_ptr<SeriesRouteLoader> series_loader(const std::string& source,
                                                   const std::string& manga) const {
    return std::make_shared<SeriesRouteLoader>(source, manga, make_series_);
  }

  RouteHandlers handlers_;
  // Shared with the window and with every view factory, so a router put into the cell later is
  // seen by views made before.
  TableRouterCell router_;
  std::shared_ptr<const SeriesRouteLoader::MakeQuery> make_series_;
  vorl::router::PendingViewFactory opening_;
  vorl::router::PendingViewFactory series_pending_;
  vorl::router::ErrorViewFactory load_failed_;
};

}  // namespace

SeriesDetailsQuery series_details(const std::string& source, const std::string& series,
                                  fw::App& app) {
  // The value is taken at the call; a changed setting shows in the next query made, not in one
  // already returned.
  const bool adult = settings::persisted_adult_content(app).get_untracked(app);
  return data::series_details_query(source, series, start::app_services(app), adult, app);
}

SeriesQueryMaker data_service_series_query() { return series_details; }

std::shared_ptr<SeriesDataHandle> loaded_series_handle(const RouteContext& route,
                                                       std::string_view route_name) {
  // The cast gives null both for a match without data and for data of another type, so one check
  // covers both.
  auto handle = std::dynamic_pointer_cast<SeriesDataHandle>(route.match.data);
  if (!handle) {
    fw::diag::panic(fmt::format(
        "route {} has no query of key velpra::ui::data::SeriesKey giving velpra::ui::data::Series",
        route_name));
  }
  return handle;
}

// No range check: `kind` must be one of the ten values the table lists.
std::string_view page_title(PageRoute kind) { return kRouteTitles[static_cast<std::size_t>(kind)]; }

// Pages take their name from the table; whatever is neither the reader nor a page is "not_found".
std::string_view route_name(const Route& route) {
  if (std::holds_alternative<Route::Reader>(route)) return "read";
  if (const auto* page = std::get_if<Route::Page>(&route)) {
    return kRouteNames[static_cast<std::size_t>(page->kind)];
  }
  return "not_found";
}

std::shared_ptr<const vorl::router::RouteTable> new_app_route_table(
    RouteHandlers handlers, std::shared_ptr<vorl::router::RouterHandleCell> router,
    SeriesQueryMaker series) {
  return std::make_shared<const AppRouteTable>(std::move(handlers), std::move(router),
                                               std::move(series));
}

}  // namespace velpra::ui
