#pragma once
// The series page as its route opens it: one series of one source, its head and its chapters.
// The page keeps the route's observer of the series and builds the rest itself: the series
// state's query, the read-marks write, the chapter list, the head and the chapter filter. Its
// render chooses one of three layouts (wide: the head in a side column; narrow: the measured head
// scrolls with the chapters as the list's header; stacked otherwise) and keeps two memos keyed by
// the identity of what they were computed from: the visible chapters and the toolbar's counts.
// UI thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/data/mutations.h"
#include "app/data/query_keys.h"
#include "app/pages/series/chapter_list.h"
#include "app/pages/series/hero.h"
#include "app/routes/route_handler.h"
#include "framework/app/app.h"
#include "framework/app/subscription.h"
#include "framework/window/view.h"
#include "src/records/payloads.h"
#include "ui-library/components/input/state.h"
#include "ui-library/query/observer.h"
#include "ui-library/router/query_loader.h"

namespace vorl::router {
class RouterState;
}

namespace velpra::ui::pages::series {

using LoadedSeries = vorl::router::QueryDataHandle<data::SeriesKey, records::Series, std::string>;
using StateObserver =
    vorl::query::QueryObserver<data::SeriesStateKey, records::SeriesState, std::string>;

struct SeriesPage;

// What the chapter toolbar draws from.
struct ToolbarInputs {
  std::string source;
  std::string manga;
  SeriesData series;
  StateData state;
  ToolbarCounts counts;
  bool newest_first = true;
  std::optional<fw::Entity<vorl::components::InputState>> filter;
  fw::WeakEntity<SeriesPage> page;
  MarkChaptersRead mark_read;
};

// The toolbar: count, filter, order, "Download unread" and the mark-all action. Under the head
// (`in_header`) its buttons show no labels and the filter takes the free width.
fw::AnyElement render_chapter_toolbar(const ToolbarInputs& inputs, bool in_header,
                                      fw::Window& window, fw::App& app);

// The list's header in the narrow layout: the head, exactly as tall as measured, and the
// toolbar. A view, so the list can draw it again whenever it scrolls back into view.
struct ChapterHeaderView {
  std::optional<fw::Entity<SeriesHero>> hero;
  float head_height = 0;
  ToolbarInputs toolbar;

  fw::AnyElement render(fw::Window& window, fw::Context<ChapterHeaderView>& cx);
};

struct SeriesPage {
  std::weak_ptr<vorl::router::RouterState> router;
  std::shared_ptr<LoadedSeries> series;
  std::string source;
  std::string manga;
  std::shared_ptr<StateObserver> state;
  data::WriteMutation<data::ReadMarks> read_marks;
  MarkChaptersRead mark_chapters_read;
  std::optional<fw::Entity<ChapterList>> chapter_list;
  std::optional<fw::Entity<SeriesHero>> hero;
  std::optional<fw::Entity<vorl::components::InputState>> filter;
  std::optional<fw::Entity<ChapterHeaderView>> header_view;
  fw::Subscription filter_watch;
  StateData empty_state = std::make_shared<const records::SeriesState>();
  bool newest_first = true;

  struct VisibleMemo {
    std::string filter;  // trimmed and lower-cased
    SeriesData series;
    bool newest_first = true;
    VisibleRows rows;
  };
  std::optional<VisibleMemo> visible_rows;
  struct CountsMemo {
    SeriesData series;
    StateData state;
    ToolbarCounts counts;
  };
  std::optional<CountsMemo> chapter_counts;
  std::uint64_t rows_computed = 0;  // how many times the visible rows were walked, for tests

  fw::AnyElement render(fw::Window& window, fw::Context<SeriesPage>& cx);
};

// Builds the page for the route's series: reads (source, manga) from the window's location, then
// the state query, the read-marks write, the chapter list, the head and the filter field.
SeriesPage build_series_page_state(std::shared_ptr<vorl::router::RouterState> router,
                                   std::shared_ptr<LoadedSeries> series,
                                   fw::Context<SeriesPage>& cx);

// Flips the chapter order of the page and draws it again; nothing once the page is gone.
void toggle_chapter_order(const fw::WeakEntity<SeriesPage>& page, fw::App& app);

// Stops the program when the route's match carries no loaded series: a broken invariant of the
// route table.
fw::AnyView series_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::pages::series
