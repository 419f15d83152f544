/*
 * Draws the page of one series and wires up its actions. The route handler creates a page entity
 * whose builder fixes the source and manga ids and sets up the state query, the read-marks write,
 * the chapter list, the head and the filter. A render takes the current series and state, gets the
 * visible rows and the toolbar counts through two memos, passes the data on to the head and the
 * list, and then picks a layout. The order button and filter edits only change page state and ask
 * for a new render. The toolbar can be drawn by the page or by the list's header view, so it works
 * from a copied set of inputs.
 */
#include "app/pages/series/take.h"
#include "app/pages/series/series.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "app/data/queries.h"
#include "app/routes/route_query.h"
#include "app/pages/series/series_texts.h"
#include "app/routes/route_table.h"
#include "app/services/download_queue.h"
#include "app/shell/page_navbar.h"
#include "app/widgets/dialog_input.h"
#include "app/widgets/write_failure.h"
#include "framework/element/div.h"
#include "framework/window/render_alone.h"
#include "framework/element/text.h"
#include "framework/window/window.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/confirm/confirm.h"
#include "ui-library/components/dashboard/navbar.h"
#include "ui-library/components/dashboard/panel.h"
#include "ui-library/components/feedback/empty_state.h"
#include "ui-library/components/feedback/toast.h"
#include "ui-library/components/input/input.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/router/router.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::pages::series {

namespace {

using fw::px;
using fw::layout::rems;
using vorl::components::Button;
using vorl::theme::ColorRole;
using vorl::theme::ColorVariant;

// Pixels taken by the head's column in the wide layout; the chapters column gets whatever is left.
constexpr float kDetailsWidth = 380;

// The leading slot holds exactly one button: the back button when the shell offers one, otherwise
// the button that collapses the sidebar navigation.
fw::AnyElement series_navbar(std::string title, fw::Window& window, fw::App& app) {
  vorl::components::DashboardNavbar navbar(fw::ElementId("series-navbar"));
  navbar.title = take(std::move(title));
  if (auto back = shell::navbar_back_button(window, app)) {
    navbar.leading.push_back(std::move(*back));
  } else {
    navbar.leading.push_back(shell::navbar_collapse_button(window, app));
  }
  navbar.toggle_element = shell::navbar_menu_button(window, app);
  return std::move(navbar).render(window, app);
}

fw::AnyElement series_panel(fw::AnyElement navbar, fw::AnyElement body, fw::Window& window,
                            fw::App& app) {
  vorl::components::DashboardPanel panel(fw::ElementId("series"));
  panel.children.push_back(std::move(navbar));
  // The zero minimum height lets the body shrink below the height of its content. Without it a
  // flex child grows with its content, and the scrolling areas inside would never get a bounded
  // height to scroll in.
  panel.children.push_back(fw::AnyElement(
      fw::div().flex().flex_col().flex_1().min_h(px(0)).w_full().child(std::move(body))));
  return std::move(panel).render(window, app);
}

// Asks first and writes later: the function returns at once, and a detached foreground task waits
// for the answer. The ids are therefore fixed when the dialog opens, and chapters that arrive
// while it is open are not part of the write. The callback must be set, since a yes calls it
// directly.
void confirm_mark_all(std::vector<records::ChapterId> ids, bool read, MarkChaptersRead mark,
                      fw::App& app) {
  vorl::components::ConfirmOptions options;
  options.title = read ? "Mark every chapter read?" : "Mark every chapter unread?";
  options.description = "This changes the read state of every chapter of this series.";
  options.confirm_label = read ? "Mark read" : "Mark unread";
  options.cancel_label = "Cancel";
  auto asked = vorl::components::await_confirmation(
      vorl::components::confirm(app, std::move(options)), app);
  // The coroutine lambda captures nothing and takes all it needs as by-value parameters, which are
  // kept in the coroutine frame. Captures would live in the closure, a temporary that is destroyed
  // while the task is still waiting for the answer.
  app.to_async()
      .foreground()
      .spawn([](fw::Task<bool> answer, fw::AsyncApp cx, std::vector<records::ChapterId> ids,
                bool read, MarkChaptersRead mark) -> fw::Task<void> {
        const bool yes = co_await std::move(answer);
        if (!yes) co_return;
        cx.update([&](fw::App& a) { (*mark)(std::move(ids), read, a); });
      }(std::move(asked), app.to_async(), std::move(ids), read, std::move(mark)))
      .detach();
}

// Each edit of the filter field draws the page again, undelayed: the render filters anew.
void notify_on_filter_edit(SeriesPage&, const fw::Entity<vorl::components::InputState>&,
                           fw::Context<SeriesPage>& cx) {
  cx.notify();
}

// Counts again only when the series or the state is a different object from last time, so typing
// in the filter or flipping the order reuses the result. The memo keeps both handles along with
// the counts, so the objects it compares against stay alive.
ToolbarCounts page_counts(SeriesPage& page, const SeriesData& series, const StateData& state) {
  if (page.chapter_counts && page.chapter_counts->series == series &&
      page.chapter_counts->state == state) {
    return page.chapter_counts->counts;
  }
  const ToolbarCounts counts = toolbar_counts(series->manifest.chapters, *state);
  page.chapter_counts = SeriesPage::CountsMemo{series, state, counts};
  return counts;
}

}  // namespace

// Needs nothing but its inputs, so the page and the list's header view can both call it. With the
// header flag set there is no chapter count, and the download and mark-all buttons lose their
// visible text but keep it as their accessible label.
fw::AnyElement render_chapter_toolbar(const ToolbarInputs& inputs, bool header,
                                      fw::Window& window, fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const auto& series = inputs.series;
  const auto& state = inputs.state;
  const auto& chapters = series->manifest.chapters;
  const ToolbarCounts counts = inputs.counts;
  auto bar = fw::div()
                 .id("series-chapter-toolbar")
                 .flex()
                 .items_center()
                 .gap(rems(0.5f))
                 .w_full()
                 .h(px(kChapterToolbarHeight))
                 .flex_none()
                 .on_key_down(widgets::clear_focus_on_touch_enter);
  // The empty growing div pushes the filter and buttons to the right edge. Under the head there is
  // no such spacer, because there the filter itself grows.
  if (!header) {
    bar = take(std::move(bar)
              .child(fw::AnyElement(fw::div()
                                        .id("series-chapter-count")
                                        .font_weight(600)
                                        .text_color(theme.text_strong)
                                        .child(fw::AnyElement(
                                            fw::text(chapter_count_text(chapters.size()))))))
              .child(fw::AnyElement(fw::div().flex_1())));
  }
  vorl::components::Input filter = vorl::components::new_input("series-filter", inputs.filter);
  filter = take(std::move(filter).with_leading_icon("i-lucide-search").with_placeholder("Filter chapters"));
  if (header) {
    filter.full_width = true;
    // The wrapper may shrink to zero width, so on a narrow window the filter gives way before the
    // buttons are pushed out of the row.
    bar = take(std::move(bar).child(fw::AnyElement(
        fw::div().flex_1().min_w(px(0)).child(std::move(filter).render(window, app)))));
  } else {
    filter.width = 220;
    bar = take(std::move(bar).child(std::move(filter).render(window, app)));
  }

  // Icon and tooltip name the order in force, while the accessible label also says what a click
  // will do: with newest first it reads "Newest first, show oldest first".
  const bool newest = inputs.newest_first;
  Button order = vorl::components::new_button("series-order-button", "");
  order.accessible_label = newest ? "Newest first, show oldest first"
                                  : "Oldest first, show newest first";
  order = take(std::move(order)
              .with_icon(newest ? "i-lucide-arrow-down-wide-narrow" : "i-lucide-arrow-up-narrow-wide")
              .with_tooltip(newest ? "Newest first" : "Oldest first")
              .with_variant(ColorVariant::Outline)
              .with_color(ColorRole::Neutral));
  // The handler holds the page weakly. The page owns the header view, which stores these inputs,
  // so a strong handle here would close a cycle and keep the page alive.
  order = vorl::components::button_on_click(
      std::move(order), [weak = inputs.page](const fw::ClickEvent&, fw::Window&,
                                                  fw::App& a) { toggle_chapter_order(weak, a); });
  bar = take(std::move(bar).child(std::move(order).render(window, app)));

  // A series whose source is "local" gets no download button at all, rather than a disabled one.
  if (inputs.source != "local") {
    // With 12 chapters to download the label reads "Download unread (12)". Under the head that
    // number is available only through the accessible label. At 0 the button stays visible but
    // disabled.
    const std::string label = fmt::format("Download unread ({})", counts.to_download);
    Button download = vorl::components::new_button("series-download-unread", header ? "" : label);
    download.accessible_label = label;
    download = take(std::move(download)
                   .with_icon("i-lucide-download")
                   .with_disabled(counts.to_download == 0)
                   .with_variant(ColorVariant::Outline)
                   .with_color(ColorRole::Neutral));
    // The click works on the series and state captured here, the same ones the count came from, so
    // the label and the action agree even if newer data has come in since this draw.
    download = vorl::components::button_on_click(
        std::move(download), [source = inputs.source, manga = inputs.manga, series, state](
                                 const fw::ClickEvent&, fw::Window&, fw::App& a) {
          services::download_unread_chapters(a, source, manga, series->manifest.chapters, *state);
        });
    bar = take(std::move(bar).child(std::move(download).render(window, app)));
  }

  // One button serves both directions, and a single unread chapter is enough to choose "read".
  // With 10 chapters of which 3 are unread it offers "Mark all read" and sends all 10 ids; only
  // with no unread chapter left does it offer "Mark all unread".
  const bool mark_read = counts.unread > 0;
  const std::string mark_label = mark_read ? "Mark all read" : "Mark all unread";
  Button mark = vorl::components::new_button("series-mark-all", header ? "" : mark_label);
  mark.accessible_label = mark_label;
  mark = take(std::move(mark)
             .with_icon(mark_read ? "i-lucide-check-check" : "i-lucide-circle-dashed")
             .with_disabled(chapters.empty())
             .with_variant(ColorVariant::Outline)
             .with_color(ColorRole::Neutral));
  mark = vorl::components::button_on_click(
      std::move(mark), [series, mark_read, marker = inputs.mark_read](
                           const fw::ClickEvent&, fw::Window&, fw::App& a) {
        // The ids come from the whole manifest, not from the visible rows, so a filter in the
        // field does not narrow the write. They are gathered on the click, which spares each draw
        // from building the vector.
        std::vector<records::ChapterId> ids;
        ids.reserve(series->manifest.chapters.size());
        for (const auto& chapter : series->manifest.chapters) ids.push_back(chapter.id);
        confirm_mark_all(std::move(ids), mark_read, marker, a);
      });
  bar = take(std::move(bar).child(std::move(mark).render(window, app)));
  return fw::AnyElement(std::move(bar));
}

// Draws only from the fields the page last copied in, so the list can call it without a page
// render. Until a head is set it shows the toolbar alone.
fw::AnyElement ChapterHeaderView::render(fw::Window& window, fw::Context<ChapterHeaderView>& cx) {
  auto column = fw::div().flex().flex_col().w_full();
  if (hero) column = take(std::move(column).child(fixed_height_header(fw::AnyView(*hero), head_height)));
  return fw::AnyElement(
      std::move(column).child(render_chapter_toolbar(toolbar, true, window, cx.app())));
}

namespace {

// The toolbar and the chapters (or their empty state); with a header, the head and the toolbar
// scroll with the rows as the list's header.
fw::AnyElement render_chapter_section(SeriesPage& page, fw::Context<SeriesPage>& cx,
                                      const SeriesData& series, const StateData& state,
                                      const VisibleRows& visible, std::optional<float> head_height,
                                      fw::Window& window) {
  fw::App& app = cx.app();
  // Positional initialisation: the values must follow the field order of ToolbarInputs, so a field
  // added or moved there has to be matched here.
  ToolbarInputs inputs{page.source,      page.manga, series, state, page_counts(page, series, state),
                       page.newest_first, page.filter, cx.weak_entity(), page.mark_chapters_read};
  std::optional<fw::AnyElement> empty;
  // The order of the two checks matters. A series without chapters also has no visible rows, so
  // testing the rows first would blame the filter for a source that lists nothing.
  if (series->manifest.chapters.empty()) {
    empty = vorl::components::set_empty_state_icon(
                vorl::components::new_empty_state("No chapters yet")
                    .with_description("The source lists no chapters for this series."),
                "i-lucide-book-dashed")
                .render(window, app);
  } else if (visible->empty()) {
    empty = vorl::components::set_empty_state_icon(
                vorl::components::new_empty_state("No chapter matches")
                    .with_description("Try another number or title."),
                "i-lucide-search-x")
                .render(window, app);
  }
  auto column =
      fw::div().id("series-chapter-section").flex().flex_col().w_full().h_full().min_h(px(0));
  if (empty) {
    // No list is drawn in this branch, so the head and toolbar are placed straight in the column
    // below. Clearing the header keeps the list from holding on to one set by an earlier render.
    page.chapter_list->update(app, [](ChapterList& list, fw::Context<ChapterList>&) {
      clear_chapter_list_header(list);
    });
    if (head_height) {
      column = take(std::move(column).child(fixed_height_header(fw::AnyView(*page.hero), *head_height)));
    }
    // The toolbar stays above the empty state, because the filter field in it is the way back from
    // a filter that matches nothing.
    return fw::AnyElement(std::move(column)
                              .child(render_chapter_toolbar(inputs, head_height.has_value(),
                                                            window, app))
                              .child(std::move(*empty)));
  }
  // The header view is created on the first render that needs it and then reused. This has to come
  // before the list update, which dereferences it.
  if (head_height) {
    if (!page.header_view) page.header_view = app.new_entity<ChapterHeaderView>(ChapterHeaderView{});
    // All inputs are copied in on every page render, since the view cannot see changes to the
    // order, counts or series by itself; the notify makes it draw them.
    page.header_view->update(app, [&](ChapterHeaderView& view, fw::Context<ChapterHeaderView>& vcx) {
      view.hero = page.hero;
      view.head_height = *head_height;
      view.toolbar = inputs;
      vcx.notify();
    });
  }
  page.chapter_list->update(app, [&](ChapterList& list, fw::Context<ChapterList>& list_cx) {
    update_chapter_list(list, list_cx, series, state, visible);
    // Read before the header is set or cleared, so that the comparison below can tell whether this
    // render added or removed it.
    const bool had = list.header.has_value();
    if (head_height) {
      set_chapter_list_header(list, *head_height, fw::AnyView(*page.header_view));
    } else {
      clear_chapter_list_header(list);
    }
    // A list that had no header and still has none needs no notice from here. One with a header
    // gets it on every render, because the height or the toolbar may have changed while the
    // header's presence did not.
    if (had != list.header.has_value() || head_height) list_cx.notify();
  });
  // Drawn cached in the box this column gives it and redrawn alone, so a wheel step over the
  // rows renders the list, not the page's head around it; a render of the page draws it anew.
  if (!fw::renders_alone(app, page.chapter_list->id())) {
    fw::render_alone(app, page.chapter_list->id());
  }
  // The list is embedded as a cached view, so it must be marked on each page render; otherwise the
  // cached drawing could be shown with old rows.
  window.mark_view_dirty(page.chapter_list->id());
  fw::StyleRefinement box;
  box.width = fw::layout::percent(100);
  box.height = fw::layout::percent(100);
  auto list = fw::AnyElement(fw::div().flex_1().min_h(px(0)).w_full().child(
      fw::AnyView(*page.chapter_list).cached(box).into_element()));
  // With a head height the toolbar is already inside the list's header, so adding it here would
  // show it twice.
  if (head_height) return fw::AnyElement(std::move(column).child(std::move(list)));
  return fw::AnyElement(std::move(column)
                            .child(render_chapter_toolbar(inputs, false, window, app))
                            .child(std::move(list)));
}

// Filters the chapters only when the normalised filter, the series or the order has changed. Since
// the key is trimmed and lower-cased, going from "Ab" to "ab " reuses the rows. The read state is
// not part of the key, because the filter does not take it as input: marking chapters read leaves
// the rows as they are.
VisibleRows page_visible_rows(SeriesPage& page, const SeriesData& series, fw::App& app) {
  const auto& typed = page.filter->read(app).text;
  const std::string filter =
      normalize_chapter_filter(typed ? std::string_view(*typed) : std::string_view());
  if (page.visible_rows && page.visible_rows->filter == filter &&
      page.visible_rows->series == series && page.visible_rows->newest_first == page.newest_first) {
    return page.visible_rows->rows;
  }
  auto rows = std::make_shared<const std::vector<std::size_t>>(
      filter_chapters(series->manifest.chapters, filter, page.newest_first));
  // Counts memo misses only; a render served from the memo returns before this line.
  ++page.rows_computed;
  page.visible_rows = SeriesPage::VisibleMemo{filter, series, page.newest_first, rows};
  return rows;
}

}  // namespace

// The steps depend on each other: the ids must be known before the queries, the list and the head
// are made from them, and the read-marks write must exist before the callback that wraps it, which
// in turn goes to the chapter list.
SeriesPage build_series_page_state(std::shared_ptr<vorl::router::RouterState> router,
                                   std::shared_ptr<LoadedSeries> series,
                                   fw::Context<SeriesPage>& cx) {
  fw::App& app = cx.app();
  SeriesPage page;
  page.router = router;
  // Without a router both ids stay empty strings. With one they are copied once, and nothing here
  // changes them afterwards, so a page belongs to one series for its whole life.
  if (router) {
    const SeriesQuery query = series_query_signal(*router, app).get_untracked(app);
    page.source = query.source;
    page.manga = query.manga;
  }
  page.state =
      data::observe_series_state_query(data::series_query(page.source, page.manga, app), app);
  page.read_marks = data::mark_chapters_read_mutation(
      app, records::SeriesRef{records::SourceId{page.source}, records::MangaId{page.manga}},
      widgets::write_failure_toast<data::ReadMarks>("Couldn't change the read marks"));
  // One shared callback serves both the chapter list and the toolbar. It captures the mutation and
  // not the page, so a confirmation answered after the page has closed can still start the write.
  // The result is dropped because failures are reported by the toast handler given to the
  // mutation.
  page.mark_chapters_read = std::make_shared<const std::function<void(
      std::vector<records::ChapterId>, bool, fw::App&)>>(
      [mutation = page.read_marks](std::vector<records::ChapterId> ids, bool read, fw::App& a) {
        static_cast<void>(vorl::query::mutate(mutation, data::ReadMarks{std::move(ids), read}, a));
      });
  page.chapter_list = new_chapter_list(page.source, page.manga, page.mark_chapters_read, app);
  page.hero = new_series_hero(page.source, page.manga, router, app);
  page.filter = vorl::components::new_input_state_with_str(app, "Filter chapters");
  // The filter must already be created, as it is dereferenced here. Typing changes the input's own
  // state, so without this watch the page would not filter its rows again.
  page.filter_watch = cx.observe(*page.filter, notify_on_filter_edit);
  page.series = take(std::move(series));
  return page;
}

void toggle_chapter_order(const fw::WeakEntity<SeriesPage>& page, fw::App& app) {
  static_cast<void>(page.update(app, [](SeriesPage& p, fw::Context<SeriesPage>& cx) {
    // The order is part of the visible-rows key, so the next render filters anew, while the
    // toolbar counts are reused.
    p.newest_first = !p.newest_first;
    cx.notify();
  }));
}

// Data comes first, layout last: without series data it returns the loading panel, and everything
// after that point may rely on the data being set. The rows are computed and the head updated
// before a layout is chosen, since all three layouts use them.
fw::AnyElement SeriesPage::render(fw::Window& window, fw::Context<SeriesPage>& cx) {
  fw::App& app = cx.app();
  SeriesData data = series ? series->observer->data(app) : nullptr;
  // Built ahead of the loading check so that the navigation buttons are there while the series
  // loads; the title is empty until then.
  fw::AnyElement navbar =
      series_navbar(data ? data->manifest.manga.title : std::string(), window, app);
  if (!data) {
    return series_panel(std::move(navbar),
                        vorl::components::new_empty_state("Loading the series")
                            .with_loading(true)
                            .render(window, app),
                        window, app);
  }
  StateData current = state->data(app);
  // Until the state query has data, the chapters are drawn against an empty state. It is one
  // object kept by the page, not a new one per render, so the counts memo still recognises it.
  if (!current) current = empty_state;
  const VisibleRows visible = page_visible_rows(*this, data, app);
  hero->update(app, [&](SeriesHero& head, fw::Context<SeriesHero>& head_cx) {
    update_series_head(head, head_cx, data, current);
  });
  // This is the height from an earlier layout, and it is 0 until the head has been measured once.
  const float hero_height = hero->read(app).size.get(app).second;

  // The head scrolls in its own column here, so its measured height is not needed and the chapter
  // section gets none, which puts the toolbar above the list.
  if (is_landscape_wide(window, app)) {
    auto details = fw::div()
                       .id("series-details")
                       .w(px(kDetailsWidth))
                       .h_full()
                       .flex_none()
                       .overflow_y_scroll()
                       .child(fw::AnyView(*hero).into_element());
    auto chapters = fw::div()
                        .flex_1()
                        .min_w(px(0))
                        .h_full()
                        .pt(rems(1.25f))
                        .px_(rems(1.5f))
                        .pb(rems(1.5f))
                        .child(render_chapter_section(*this, cx, data, current, visible,
                                                      std::nullopt, window));
    return series_panel(std::move(navbar),
                        fw::AnyElement(fw::div()
                                           .id("series-body")
                                           .flex()
                                           .w_full()
                                           .h_full()
                                           .child(fw::AnyElement(std::move(details)))
                                           .child(fw::AnyElement(std::move(chapters)))),
                        window, app);
  }
  const std::uint8_t width_class = vorl::components::viewport_width_class(window, app);
  // A narrow window needs a known height before the head can go into the list's header. On the
  // first render the height is 0, so the stacked layout below draws the head at its natural size;
  // once it has measured, say, 420, a later render takes this branch with 420 as the header
  // height.
  if (width_class == 0 && hero_height > 0) {
    return series_panel(std::move(navbar),
                        fw::AnyElement(fw::div().id("series-body").w_full().h_full().child(
                            render_chapter_section(*this, cx, data, current, visible, hero_height,
                                                   window))),
                        window, app);
  }
  // Unmeasured, the head is placed without a fixed height so that it can take its natural size;
  // fixing it at 0 would leave nothing to measure.
  fw::AnyElement head = hero_height > 0 ? fixed_height_header(fw::AnyView(*hero), hero_height)
                                        : fw::AnyView(*hero).into_element();
  // Width class 0 reaches this point only while the head is unmeasured, and then gets 16 pixels on
  // each side; wider classes get 32.
  const float side = width_class == 0 ? 16.0f : 32.0f;
  auto chapters = fw::div()
                      .id("series-chapters-box")
                      .flex_1()
                      .min_h(px(0))
                      .w_full()
                      .pt(rems(1.25f))
                      .pb(rems(1.5f))
                      .px_(px(side))
                      .child(render_chapter_section(*this, cx, data, current, visible,
                                                    std::nullopt, window));
  return series_panel(std::move(navbar),
                      fw::AnyElement(fw::div()
                                         .id("series-body")
                                         .flex()
                                         .flex_col()
                                         .w_full()
                                         .h_full()
                                         .child(std::move(head))
                                         .child(fw::AnyElement(std::move(chapters)))),
                      window, app);
}

// The loaded handle is taken from the route before the page entity exists, then moved into it by
// the builder, so the local is empty afterwards. The returned view holds the new page entity.
fw::AnyView series_route_handler(const RouteContext& route, fw::Window&, fw::App& app) {
  auto loaded = loaded_series_handle(route, "series");
  auto page = app.new_entity<SeriesPage>([&](fw::Context<SeriesPage>& cx) {
    return build_series_page_state(route.router, std::move(loaded), cx);
  });
  return fw::AnyView(std::move(page));
}

}  // namespace velpra::ui::pages::series
