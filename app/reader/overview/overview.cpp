/*
 * Draws a fullscreen grid of the open chapter's pages and moves the reader to the page picked.
 * `render_page_overview` derives columns and rows from the viewport width and gives a uniform list
 * a builder, which asks `overview_cells` for the pages of the rows in view. Cells take their
 * pictures from the page list's slots, and their marks from the visible range and the series'
 * bookmarks. Keyboard focus is shared through `reader.overview_focus`, whose column and page
 * counts are refreshed on each render. Callbacks that run later hold the reader weakly.
 */
#include "app/reader/overview/overview.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <variant>

#include "app/reader/actions.h"
#include "app/reader/labels.h"
#include "app/reader/loads.h"
#include "app/reader/navigation.h"
#include "framework/element/div.h"
#include "framework/element/media.h"
#include "framework/element/text.h"
#include "framework/element/uniform_list.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/overlay/modal.h"
#include "ui-library/components/roving.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::reader {

namespace {

std::size_t overview_page_count(const Reader& reader) {
  // Zero while no chapter is open or its page list is still absent, which gives a grid of no rows.
  return reader.open && reader.open->page_list ? reader.open->page_list->pages.size() : 0;
}

fw::AnyElement overview_placeholder(const char* icon, std::optional<fw::ElementId> id,
                                    const vorl::theme::ResolvedTheme& theme, fw::Window& window,
                                    fw::App& app) {
  auto box = fw::div()
                 .size_full()
                 .bg(theme.surface_emphasis)
                 .flex()
                 .items_center()
                 .justify_center()
                 .child(vorl::components::Icon(icon).size(20).color(theme.text_muted).render(
                     window, app));
  // Added after the chain because it is optional: the loading placeholder passes an id made from
  // its page number, the failed one passes none.
  if (id) box.id(std::move(*id));
  return fw::AnyElement(std::move(box));
}

}  // namespace

fw::AnyElement overview_cell(fw::AnyElement content, fw::Hsla text_colour) {
  return fw::AnyElement(fw::div()
                            .size_full()
                            .flex()
                            .items_center()
                            .justify_center()
                            .text_color(text_colour)
                            .child(std::move(content)));
}

std::vector<fw::AnyElement> overview_cells(const Reader& reader, const ReaderSettings& settings,
                                           const fw::WeakEntity<Reader>& weak, std::size_t begin,
                                           std::size_t end, fw::Window& window, fw::App& app) {
  std::vector<fw::AnyElement> cells;
  if (!reader.open || !reader.open->page_list) return cells;
  const PageList& list = *reader.open->page_list;
  // The slots are indexed below, so the range is cut to their number: asked for 20 to 25 with 23
  // slots, it builds 20, 21 and 22. A `begin` at or past the end builds nothing.
  end = std::min(end, list.slots.size());
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const auto [first_shown, end_shown] = visible_page_range(reader, settings);
  // Null when there is no query or it has no data yet; pages then simply show no bookmark.
  const auto state =
      reader.series_state_query ? reader.series_state_query->peek_data(app) : nullptr;
  const auto matrix = filter_color_matrix(settings.filter);

  for (std::size_t i = begin; i < end; ++i) {
    // The visible range is half open: {0, 2} marks pages 0 and 1.
    const bool on_screen = first_shown <= i && i < end_shown;
    // The series' bookmarks cover its chapters together, so the chapter id must match as well as
    // the page. Bookmarked pages count from 0, like `i`, whereas `number` is what the user sees.
    const bool bookmarked =
        state && std::ranges::any_of(state->bookmarks, [&](const records::PageBookmark& b) {
          return b.chapter_id == reader.open->chapter.id && b.page == i;
        });
    const std::size_t number = i + 1;

    fw::AnyElement content;
    const auto& slot_state = list.slots[i].state;
    if (const auto* ready = std::get_if<PageSlot::Ready>(&slot_state)) {
      // A cut page shows its first tile: the top of the page, not the whole strip squeezed.
      const auto& file = ready->page.tiles.empty() ? ready->page.file : ready->page.tiles.front();
      auto base = fw::img(fw::ImageSource{fw::ImageSource::Kind::File, file.string()})
                      .object_fit(fw::ObjectFit::Cover)
                      .size_full();  // within the box's border, which it must not cover
      // Thumbnails get the same colour filter as the reader's settings ask for; with no matrix the
      // image is passed on unchanged.
      fw::Img picture = matrix ? std::move(base).color_matrix(*matrix) : std::move(base);
      content = fw::AnyElement(std::move(picture));
    } else if (std::holds_alternative<PageSlot::Failed>(slot_state)) {
      content = overview_placeholder("i-lucide-image-off", std::nullopt, theme, window, app);
    } else {
      content = overview_placeholder(
          "i-lucide-loader-circle",
          fw::ElementId("overview-loading", static_cast<std::int64_t>(number)), theme, window,
          app);
    }

    const auto page = static_cast<std::uint32_t>(i);
    const fw::FocusHandle focus =
        vorl::components::roving_item_handle(reader.overview_focus, i, list.slots.size(), app);
    // The border is 2 wide in both cases and merely transparent for pages not on screen, so
    // marking a page does not shift its picture.
    auto thumb = fw::div()
                     .relative()
                     .w(fw::px(kOverviewCellWidth))
                     .h(fw::px(kOverviewThumbHeight))
                     .rounded(0.375f * window.rem_size())
                     .border(2)
                     .border_color(on_screen ? theme.primary : fw::Hsla{0, 0, 0, 0})
                     .overflow_hidden()
                     .child(overview_cell(std::move(content), theme.text_muted));
    // On-screen pages already have a border in the primary colour, so focus is shown by a separate
    // half-transparent ring outside the box.
    if (focus.is_focused(window)) {
      auto ring = theme.primary;
      ring.a *= 0.5f;
      thumb.shadow({fw::BoxShadow{.spread = 3, .color = ring}});
    }
    if (bookmarked) {
      thumb.child(fw::AnyElement(
          fw::div()
              .id(fw::ElementId("overview-bookmark", static_cast<std::int64_t>(number)))
              .absolute()
              .top(fw::rems(0.25f))
              .right(fw::rems(0.25f))
              .size(fw::px(22))
              .rounded(9999)
              .bg(theme.primary)
              .flex()
              .items_center()
              .justify_center()
              .child(vorl::components::Icon("i-lucide-bookmark")
                         .size(12)
                         .color(theme.text_inverse)
                         .render(window, app))));
    }
    const std::string name =
        bookmarked ? fmt::format("Page {}, bookmarked", number) : fmt::format("Page {}", number);
    // Shared by click and keyboard. It captures the page by value and the reader weakly, since it
    // runs long after this function's arguments are gone. The overview closes first, then the page
    // changes, and focus goes to the reader's root last.
    const auto pick = [weak, page](fw::Window& window, fw::App& app) {
      static_cast<void>(weak.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
        r.overview_open.set(false, cx);
        go_to_page(r, page, window, cx);
        focus_reader_root(r, window);
      }));
    };
    cells.push_back(fw::AnyElement(
        fw::div()
            .id(fw::ElementId("reader-overview-page", static_cast<std::int64_t>(i)))
            .role(fw::accessibility::Role::Link)
            .accessible_name(name)
            .track_focus(focus)
            .on_key_down([pick](const fw::KeyDownEvent& event, fw::Window& window, fw::App& app) {
              // Other keys, and Enter or Space with a modifier, return without being stopped, so
              // arrow keys still reach the grid's handler. A held Enter picks once: its repeats
              // are stopped here too, but `is_held` keeps them from picking again.
              const std::string& key = event.keystroke.key;
              if ((key != "enter" && key != "space") ||
                  event.keystroke.modifiers != fw::Modifiers{}) {
                return;
              }
              window.stop_propagation();
              if (!event.is_held) pick(window, app);
            })
            .w(fw::px(kOverviewCellWidth))
            .flex()
            .flex_col()
            .gap(fw::rems(0.375f))
            .child(fw::AnyElement(std::move(thumb)))
            .child(fw::AnyElement(fw::div()
                                      .text_size(fw::rems(0.75f))
                                      .line_height({fw::LineHeight::Unit::Rem, 1})
                                      .text_align(fw::TextAlign::Center)
                                      .text_color(on_screen ? theme.primary : theme.text_muted)
                                      .child(fw::AnyElement(fw::text(std::to_string(number))))))
            .on_click([pick](const fw::ClickEvent&, fw::Window& window, fw::App& app) {
              pick(window, app);
            })));
  }
  return cells;
}

fw::AnyElement render_page_overview(Reader& reader, const ReaderSettings& settings,
                                    fw::Window& window, fw::Context<Reader>& cx) {
  const std::size_t count = overview_page_count(reader);
  const std::size_t columns = overview_columns(reader.viewport.viewport_size.width);
  // Rounds up so that a partly filled last row counts: 23 pages in 5 columns give 27 / 5 = 5 rows,
  // and 0 pages give 0. `columns` must be at least 1.
  const std::size_t rows = (count + columns - 1) / columns;
  vorl::components::Modal modal(fw::ElementId("reader-overview"));
  modal.title = "All pages";
  modal.description = fmt::format("{} pages. Pick one to read from there.", count);
  modal.fullscreen = true;
  modal.open_model = vorl::components::signal_value_callbacks(reader.overview_open);
  // Set before the grid is built, so that key moves and the scrolling below use the column count
  // of the layout being drawn, also after a resize.
  reader.overview_focus.columns = columns;
  reader.overview_focus.count = count;
  // The modal is rendered whether open or not; the list and its handlers are made just while it is
  // open.
  if (reader.overview_open.get(cx)) {
    // Bookmarks redraw the grid when they change.
    if (reader.series_state_query) static_cast<void>(reader.series_state_query->data(cx));
    const fw::WeakEntity<Reader> weak = cx.weak_entity();
    auto list = fw::uniform_list(
                    fw::ElementId("reader-overview-rows"), rows, kOverviewRowHeight,
                    [weak, settings, columns, count](std::size_t begin, std::size_t end,
                                                     fw::Window& window, fw::App& app) {
                      std::vector<fw::AnyElement> built;
                      // The builder may run after the reader is gone and then yields no rows. The
                      // strong handle keeps the reader alive while `r` is in use.
                      const auto strong = weak.upgrade();
                      if (!strong) return built;
                      const Reader& r = strong->read(app);
                      for (std::size_t row = begin; row < end; ++row) {
                        // With 23 pages in 5 columns, row 4 takes pages 20 up to min(25, 23), that
                        // is three cells.
                        auto cells = overview_cells(r, settings, weak, row * columns,
                                                    std::min((row + 1) * columns, count), window,
                                                    app);
                        // The height must equal the row height given to the list, which places
                        // rows by it. A short last row is centred, not lined up with the columns
                        // above.
                        auto line = fw::div()
                                        .id(fw::ElementId("reader-overview-row",
                                                          static_cast<std::int64_t>(row)))
                                        .flex()
                                        .flex_row()
                                        .justify_center()
                                        .gap(fw::px(16))
                                        .pt(fw::px(4))  // room for the focus ring
                                        .h(fw::px(kOverviewRowHeight));
                        for (auto& cell : cells) line.child(std::move(cell));
                        built.push_back(fw::AnyElement(std::move(line)));
                      }
                      return built;
                    })
                    .track_scroll(reader.overview_scroll)
                    .w_full()
                    .h_full();
    // Rows out of view are not built: the list scrolls to the row the focus moves to.
    auto keys = [weak](const fw::KeyDownEvent& event, fw::Window& window, fw::App& app) {
      static_cast<void>(weak.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
        // Comparing the active item before and after the key leaves the scroll position alone when
        // focus did not move. Item 13 in 5 columns scrolls to row 13 / 5 = 2.
        const std::size_t before = r.overview_focus.active.get_untracked(cx);
        vorl::components::handle_roving_key(r.overview_focus, event, window, cx);
        const std::size_t now = r.overview_focus.active.get_untracked(cx);
        if (now != before && r.overview_focus.columns && *r.overview_focus.columns > 0) {
          r.overview_scroll.scroll_to_item(now / *r.overview_focus.columns);
        }
      }));
    };
    modal.body.push_back(fw::AnyElement(
        fw::div().size_full().on_key_down(std::move(keys)).child(fw::AnyElement(std::move(list)))));
  }
  return std::move(modal).render(window, cx);
}

}  // namespace velpra::ui::reader
