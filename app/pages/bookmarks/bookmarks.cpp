/*
 * Draws the bookmarks page from one query observer: a navbar with the count, then parts that are
 * rows of cards. The frame asks part_count how many parts there are and render_part for each of
 * them; both depend on the measured width and on the touch layout, and must work out the same
 * number of columns. While there are no cards to draw, a single part stands in, either blank or as
 * the empty state. Nothing is cached here, so list, clock and layout are read again on each draw.
 */
#include "app/pages/bookmarks/bookmarks.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/data/queries.h"
#include "app/routes/route_query.h"
#include "app/widgets/card_grid.h"
#include "app/widgets/cards.h"
#include "app/widgets/sectioned_page.h"
#include "app/widgets/series_link.h"
#include "framework/element/div.h"
#include "ui-library/components/action/link.h"
#include "ui-library/components/data_display/badge.h"
#include "ui-library/components/feedback/empty_state.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/use/relative_time.h"

namespace velpra::ui::pages::bookmarks {
namespace {

// Pages are stored from 0 and shown from 1: page 11 reads "p. 12". Widening to 64 bits before
// adding keeps the largest 32-bit page from wrapping to 0.
std::string bookmark_place(const records::BookmarkItem& item) {
  return item.chapter + " \xC2\xB7 p. " + std::to_string(static_cast<std::uint64_t>(item.page) + 1);
}

// The app's wall clock in whole seconds, which a test can set; a time before 1970 becomes 0.
std::int64_t bookmarks_now(fw::App& app) {
  const auto since = std::chrono::duration_cast<std::chrono::seconds>(
                         app.wall_now().time_since_epoch())
                         .count();
  return std::max<std::int64_t>(0, since);
}

}  // namespace

std::size_t bookmark_part_count(const std::vector<records::BookmarkItem>* list,
                                std::optional<float> width, bool responsive) {
  // The single part is needed even without cards, since the empty state and the blank placeholder
  // are drawn as part 0.
  if (!list || list->empty() || !width) return 1;
  const std::size_t columns = widgets::card_grid_columns(*width, kBookmarkCardWidth, responsive);
  // Rounds up so that a last, partly filled row counts: 9 bookmarks in 4 columns give (9 + 3) / 4
  // = 3 rows. The column count must be at least 1.
  return (list->size() + columns - 1) / columns;
}

std::string bookmark_count_label(std::size_t count) {
  return count == 1 ? std::string("1 page") : std::to_string(count) + " pages";
}

std::string bookmark_line(const records::BookmarkItem& item, std::int64_t now_unix) {
  return bookmark_place(item) + " \xC2\xB7 " +
         vorl::use::format_relative_time(std::max<std::int64_t>(0, now_unix) - item.created_at)
             .str();
}

std::string_view bookmarks_empty_description(bool responsive) {
  return responsive ? "Bookmark a page with the reader's bookmark button to find it again here, "
                      "across all your series."
                    : "Bookmark a page in the reader (B) to find it again here, across all your "
                      "series.";
}

std::size_t Bookmarks::part_count(std::optional<float> width, fw::Context<Bookmarks>& cx) {
  // Holding the shared pointer in a local keeps the list alive while its raw pointer is in use.
  const auto list = bookmarks->data(cx.app());
  return bookmark_part_count(list.get(), width,
                             vorl::components::touch_layout(cx.app()));
}

fw::AnyElement render_bookmark_card(const records::BookmarkItem& item, std::size_t i,
                                    float card_width, std::int64_t now_unix, fw::Window& window,
                                    fw::App& app) {
  auto card = widgets::series_card_frame(widgets::series_link_of(item.manga, app),
                                         bookmark_line(item, now_unix), card_width, window, app);
  // The position in the whole list, not in the row, makes the id, so cards of different rows never
  // share one.
  return vorl::components::LinkBase(fw::ElementId("bookmark-card", static_cast<std::int64_t>(i)),
                                    std::move(card))
      .with_target(reader_route_path(item.manga.attribution.source.text, item.manga.id.text,
                                     item.chapter_id.text, item.page + 1))
      .with_label(item.manga.title + ", " + bookmark_place(item))
      .render(window, app);
}

fw::AnyElement render_bookmarks_part(const Bookmarks& page, std::size_t index,
                                     std::optional<float> width, fw::Window& window,
                                     fw::App& app) {
  const auto list = page.bookmarks->data(app);
  const bool responsive = vorl::components::touch_layout(app);
  // A null list means no data has arrived and shows the empty state as loading; a list without
  // items shows it as final.
  if (!list || list->empty()) {
    auto empty = vorl::components::new_empty_state("No bookmarks yet");
    empty.icon = "i-lucide-bookmark";
    empty.description =
        std::make_shared<const std::string>(bookmarks_empty_description(responsive));
    empty.loading = !list;
    return std::move(empty).render(window, app);
  }
  if (!width) return fw::AnyElement(fw::div());
  // Takes the same width, card width and layout flag as bookmark_part_count; with other values the
  // parts would skip or repeat bookmarks.
  const auto grid = widgets::card_grid_layout(*width, kBookmarkCardWidth, responsive);
  const std::size_t first = index * grid.columns;
  // The last row may be short: 7 bookmarks in 4 columns give part 1 the items 4 to 6. An index
  // past the list leaves an empty row, as the loop then never runs.
  const std::size_t end = std::min(list->size(), first + grid.columns);
  // Read once per row, so all cards of a row are aged against the same moment.
  const std::int64_t now = bookmarks_now(app);
  auto row = fw::div().flex().flex_row().gap(fw::px(widgets::kCardGridGap));
  for (std::size_t i = first; i < end; ++i)
    row.child(render_bookmark_card((*list)[i], i, grid.card_width, now, window, app));
  return fw::AnyElement(std::move(row));
}

fw::AnyElement bookmarks_navbar(const Bookmarks& page, fw::Window& window, fw::App& app) {
  const auto list = page.bookmarks->data(app);
  // The badge reads "0 pages" both before the data arrives and for an empty list.
  auto badge = vorl::components::Badge{}
                   .with_label(bookmark_count_label(list ? list->size() : 0))
                   .with_variant(vorl::theme::ColorVariant::Soft)
                   .with_color(vorl::theme::ColorRole::Neutral)
                   .render(window, app);
  std::vector<fw::AnyElement> actions;
  actions.push_back(std::move(badge));
  return widgets::browsing_navbar("bookmarks", "Bookmarks", std::move(actions), window, app);
}

fw::AnyElement Bookmarks::render_part(std::size_t index, std::optional<float> width,
                                      fw::Window& window, fw::Context<Bookmarks>& cx) {
  return render_bookmarks_part(*this, index, width, window, cx.app());
}

fw::AnyElement Bookmarks::render(fw::Window& window, fw::Context<Bookmarks>& cx) {
  // The navbar does not depend on the width, so the header ignores that argument.
  auto header = widgets::page_header<Bookmarks>(
      [](Bookmarks& page, std::optional<float>, fw::Window& w, fw::Context<Bookmarks>& c) {
        return bookmarks_navbar(page, w, c.app());
      });
  return widgets::render_page_frame("bookmarks", cx.entity(), std::move(header), window,
                                    cx.app());
}

fw::AnyView bookmarks_route_handler(const RouteContext&, fw::Window&, fw::App& app) {
  // The entity is reserved first and filled last, so the page already holds its observer when it
  // is inserted.
  auto reservation = app.reserve_entity<Bookmarks>();
  Bookmarks page{data::observe_bookmarks_query(data::bookmarks_query(app), app)};
  return fw::AnyView(app.insert_entity(std::move(reservation), std::move(page)));
}

}  // namespace velpra::ui::pages::bookmarks
