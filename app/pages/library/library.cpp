/*
 * Draws the library as numbered parts that a scrolling frame asks for, so a long list need not be
 * built whole. `part_count` and `render_part` both start from `selected_duplicates` and then
 * `sort_library_rows`, and must agree on the tab and the width for an index to mean the same part.
 * The order is a list of positions into the shared rows, kept in `memos`, and each part draws a
 * slice of it. `new_library_page` sets up the queries, writes, dialogs and signals that all of
 * this reads.
 */
#include "app/pages/library/library.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "app/settings/persisted.h"
#include "app/widgets/card_grid.h"
#include "app/widgets/dialog_input.h"
#include "app/widgets/sectioned_page.h"
#include "app/widgets/write_failure.h"
#include "base/text/case_mapping.h"
#include "framework/element/div.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/feedback/empty_state.h"
#include "ui-library/components/layout/breakpoints.h"

namespace velpra::ui::pages::library {

using velpra::settings::LibraryView;

namespace {

std::shared_ptr<const std::vector<LibraryTab>> tab_list(const Library& page, ShelvesPtr shelves,
                                                        RhythmsPtr rhythms,
                                                        DuplicatesPtr duplicates) {
  // Taken before the moves below, which leave the three parameters null. The lambda must therefore
  // read the snapshots through these raw pointers, while the memo's key holds them.
  const auto* s = shelves.get();
  const auto* r = rhythms.get();
  const auto* d = duplicates.get();
  return page.memos->tabs.get({std::move(shelves), std::move(rhythms), std::move(duplicates)}, true,
                              [&] { return library_filter_items(s, r, d); });
}

}  // namespace

std::pair<std::shared_ptr<const std::vector<LibraryTab>>, std::size_t> library_tabs(
    const Library& page, fw::App& app) {
  auto tabs =
      tab_list(page, page.shelves->data(app), page.rhythms->data(app), page.duplicates->data(app));
  // The stored position can lie past the end once the tab list gets shorter. It is clamped at each
  // reading and the signal itself is left alone.
  const std::size_t tab = clamp_tab(page.tab.get(app), tabs->size());
  return {std::move(tabs), tab};
}

// Null means either that another tab is selected or that the duplicates have no data yet. In both
// cases the callers go on to the path for rows.
DuplicatesPtr selected_duplicates(const Library& page, fw::App& app) {
  const auto [tabs, tab] = library_tabs(page, app);
  if ((*tabs)[tab].kind != LibraryTabKind::Duplicates) return nullptr;
  return page.duplicates->data(app);
}

LibraryShown sort_library_rows(Library& page, fw::App& app) {
  LibraryShown view;
  const auto rows = page.library->data(app);
  const auto shelves = page.shelves->data(app);
  const auto rhythms = page.rhythms->data(app);
  const auto duplicates = page.duplicates->data(app);
  view.tabs = tab_list(page, shelves, rhythms, duplicates);
  view.tab = clamp_tab(page.tab.get(app), view.tabs->size());
  view.shelves = shelves;
  view.loading = !rows;
  const auto sort = page.prefs.get(app).sort;
  // The lowered text is what goes into the memo's inputs, so a change of case alone is no new
  // filter: "Ab" and "AB" both give "ab" and the order is kept.
  std::string lowered = text::lowercase(page.filter.get(app));
  // One shared empty list stands in while there is no data, so callers can dereference `view.rows`
  // without a check. `view.loading` tells this case from a library that is really empty.
  static const auto no_rows = std::make_shared<const LibraryRows>();
  view.rows = rows ? RowsPtr(rows) : no_rows;
  // A reference into the list that `view.tabs` owns; it stays valid because `view` holds that list
  // until the function returns.
  const LibraryTab& tab = (*view.tabs)[view.tab];
  LibraryFilterInputs inputs{shelves, rhythms, duplicates, view.tab, lowered};
  view.shown =
      page.memos->order.sort_library_rows(rows, inputs, sort, [&](const LibraryRows& list) {
        const auto sets = page.memos->tab_sets.get({rhythms, duplicates}, true, [&] {
          return library_tab_sets(rhythms.get(), duplicates.get());
        });
        // Without filter text no title is compared: lower-casing every title waits for a keystroke.
        static const std::vector<std::string> no_keys;
        if (lowered.empty()) {
          return library_filtered_positions(list, tab, shelves.get(), *sets, lowered, no_keys);
        }
        // Kept by the rows alone, so further keystrokes, another tab or another sort reuse the
        // lowered titles.
        const auto keys =
            page.memos->title_keys.get(rows, true, [&] { return library_title_keys(list); });
        return library_filtered_positions(list, tab, shelves.get(), *sets, lowered, *keys);
      });
  return view;
}

// Counts over all rows of `view` and takes no filter text, so typing in the filter leaves the
// numbers on the tabs unchanged.
std::vector<std::size_t> library_counts(Library& page, const LibraryShown& view, fw::App& app) {
  const auto rhythms = page.rhythms->data(app);
  const auto duplicates = page.duplicates->data(app);
  // The same cell and key as in `sort_library_rows`: whichever runs first for a pair of snapshots
  // fills it for the other.
  const auto sets = page.memos->tab_sets.get({rhythms, duplicates}, true, [&] {
    return library_tab_sets(rhythms.get(), duplicates.get());
  });
  return library_tab_counts(*view.rows, *view.tabs, view.shelves.get(), *sets);
}

// Walks the rows and not the selection, which gives the library's order and passes over keys
// without a row. The entries are copied, so the result does not depend on the snapshot staying
// alive.
std::vector<records::LibraryEntry> selected_rows(const LibraryRows& rows,
                                                 const Selection& selection) {
  std::vector<records::LibraryEntry> out;
  if (selection.empty()) return out;
  for (const auto& row : rows) {
    if (selection.contains(selection_key(row.manga))) out.push_back(row);
  }
  return out;
}

// Must choose its case in the same order as `render_library_part`: duplicate groups first, then
// rows. Otherwise the frame would ask for indexes that belong to another layout.
std::size_t Library::part_count(std::optional<float> page_width, fw::Context<Library>& cx) {
  fw::App& app = cx.app();
  if (const auto groups = selected_duplicates(*this, app)) {
    return library_part_count(true, groups->groups.size(), 0, LibraryView::Grid, std::nullopt,
                              false);
  }
  const auto view = sort_library_rows(*this, app);
  return library_part_count(false, 0, view.shown->size(), prefs.get(app).view, page_width,
                            vorl::components::touch_layout(app));
}

namespace {

// The grid's columns and card width at a content `width`, and the cards [first, last) of the
// shown order that part `index` holds.
struct GridPart {
  widgets::CardGrid grid;
  std::size_t first = 0, last = 0;
};
GridPart grid_part(float width, bool responsive, std::size_t shown, std::size_t index) {
  GridPart part{widgets::card_grid_layout(width, kLibraryCardWidth, responsive)};
  // Both ends are clamped to `shown`, so a part past the end is empty and not out of range. With
  // 10 cards in 4 columns, part 2 is [8, 10) and part 3 is [10, 10).
  part.first = std::min(shown, part.grid.columns * index);
  part.last = std::min(shown, part.first + part.grid.columns);
  return part;
}

// The rows [first, last) of the shown order that list part `index` holds.
std::pair<std::size_t, std::size_t> list_part(std::size_t shown, std::size_t index) {
  // With eight rows to a part and 20 shown, part 2 is [16, 20) and part 3 is the empty [20, 20).
  const std::size_t first = std::min(shown, kRowsPerPart * index);
  return {first, std::min(shown, first + kRowsPerPart)};
}

fw::AnyElement library_empty(std::string_view title, std::string_view icon,
                             std::string_view description, bool explore, bool loading,
                             fw::Window& window, fw::App& app) {
  auto empty = vorl::components::new_empty_state(title);
  empty.icon = std::string(icon);
  // The view is copied into a string that the empty state shares, so the caller's text need not
  // outlive this call.
  empty.description = std::make_shared<const std::string>(description);
  empty.loading = loading;
  if (explore) {
    auto button = vorl::components::new_button("library-explore", "Explore");
    button.icon = "i-lucide-compass";
    // The button carries a link target and no click handler, so opening the page is left to the
    // link.
    button.link_target = vorl::router::LinkTarget(vorl::router::parse_path_location("/explore"));
    empty.actions.push_back(std::move(button));
  }
  return fw::AnyElement(fw::div().w_full().child(std::move(empty).render(window, app)));
}

}  // namespace

fw::AnyElement render_library_part(fw::Window& window, Library& library, std::size_t index,
                                   std::optional<float> page_width, fw::Context<Library>& cx) {
  fw::App& app = cx.app();
  if (const auto groups = selected_duplicates(library, app)) {
    // An index without a group falls through to the empty state, which is how part 0 is drawn when
    // there are no groups at all.
    if (index < groups->groups.size()) {
      // The pointer aims at one group but shares ownership of the whole snapshot, so the group is
      // neither copied nor freed while its panel uses it.
      return fw::AnyElement(fw::div().w_full().child(render_duplicate_group(
          library, index, DuplicateGroupPtr(groups, &groups->groups[index]), window, app)));
    }
    return library_empty("No duplicates", "i-lucide-copy",
                         "No two series in your library look like the same title.", false, false,
                         window, app);
  }
  const auto view = sort_library_rows(library, app);
  const auto& shown = *view.shown;
  const std::size_t n = shown.size();
  if (n == 0) {
    // The rows are also empty while the query has no data. The loading flag then goes to the empty
    // state and the Explore button is held back, so a new visitor's hint does not appear too
    // early.
    if (view.rows->empty()) {
      return library_empty("Your library is empty", "i-lucide-library-big",
                           "Add series from their page to keep track of them here.", !view.loading,
                           view.loading, window, app);
    }
    return library_empty("No series match", "i-lucide-library-big", "Try another shelf or filter.",
                         false, false, window, app);
  }
  const auto prefs_now = library.prefs.get(app);
  const std::optional<float> width = page_width;
  const bool responsive = vorl::components::touch_layout(app);
  // The handlers below capture a copy of `library.focus`. The count here, and the columns and
  // direction in each branch, must be set before `keys_of` and `pointer_of` are called, or the
  // handlers would work with the values of an earlier layout.
  library.focus.count = n;
  const auto keys_of = [](vorl::components::RovingFocus group) {
    return [group](const fw::KeyDownEvent& event, fw::Window& w, fw::App& a) {
      vorl::components::handle_roving_key(group, event, w, a);
    };
  };
  const auto pointer_of = [](vorl::components::RovingFocus group) {
    return [group](const fw::PlatformInput&, fw::DispatchPhase, fw::Window& w, fw::App& a) {
      vorl::components::handle_roving_pointer(group, w, a);
    };
  };
  if (prefs_now.view == LibraryView::List) {
    library.focus.columns.reset();
    library.focus.vertical = true;
    auto keys = keys_of(library.focus);
    const auto [s, e] = list_part(n, index);
    auto column = fw::div().flex().flex_col().gap(fw::layout::rems(0.25f)).w_full();
    for (std::size_t i = s; i < e; ++i) {
      // `i` is the position in the whole shown order, not within the part, so the focus group
      // numbers its items across parts. `shown[i]` turns it into a row: if `shown` is {5, 2}, item
      // 1 draws row 2. The entry pointer keeps the full list alive.
      column.child(render_library_row(library, i, n, EntryPtr(view.rows, &(*view.rows)[shown[i]]),
                                      window, app));
    }
    return fw::AnyElement(fw::div()
                              .w_full()
                              .on_key_down(std::move(keys))
                              .capture_pointer(pointer_of(library.focus))
                              .child(fw::AnyElement(std::move(column))));
  }
  if (!width) {
    // Until the page knows its width: every card in one wrapping part at the base width; the
    // measurement then splits it into lines.
    library.focus.columns.reset();
    // The cards wrap freely here, so the number in a line is unknown and the group gets no column
    // count.
    library.focus.vertical = false;
    auto keys = keys_of(library.focus);
    auto cards = fw::div()
                     .flex()
                     .flex_row()
                     .flex_wrap()
                     .gap_x(fw::layout::rems(1))
                     .gap_y(fw::layout::rems(1.5f))
                     .w_full();
    // Goes over all the cards whatever `index` is, so this layout must be asked for as a single
    // part.
    for (std::size_t i = 0; i < n; ++i) {
      cards.child(render_library_card(library, i, n, EntryPtr(view.rows, &(*view.rows)[shown[i]]),
                                      kLibraryCardWidth, window, app));
    }
    return fw::AnyElement(fw::div()
                              .w_full()
                              .on_key_down(std::move(keys))
                              .capture_pointer(pointer_of(library.focus))
                              .child(fw::AnyElement(std::move(cards))));
  }
  // The width is known from here on: each part is one line, the focus group learns the real column
  // count, and the cards take the computed width in place of the base one.
  const auto [grid, s, e] = grid_part(*width, responsive, n, index);
  library.focus.columns = grid.columns;
  library.focus.vertical = false;
  auto keys = keys_of(library.focus);
  auto line = fw::div().flex().flex_row().gap(fw::layout::rems(1)).w_full();
  for (std::size_t i = s; i < e; ++i) {
    line.child(render_library_card(library, i, n, EntryPtr(view.rows, &(*view.rows)[shown[i]]),
                                   grid.card_width, window, app));
  }
  return fw::AnyElement(fw::div()
                            .w_full()
                            .on_key_down(std::move(keys))
                            .capture_pointer(pointer_of(library.focus))
                            .child(fw::AnyElement(std::move(line))));
}

fw::AnyElement Library::render_part(std::size_t index, std::optional<float> page_width,
                                    fw::Window& window, fw::Context<Library>& cx) {
  return render_library_part(window, *this, index, page_width, cx);
}

fw::AnyElement Library::render(fw::Window& window, fw::Context<Library>& cx) {
  return render_library_page(*this, window, cx);
}

fw::AnyElement render_library_page(Library& page, fw::Window& window, fw::Context<Library>& cx) {
  fw::App& app = cx.app();
  const auto view = sort_library_rows(page, app);
  LibraryListKey list{view.tab, page.filter.get(app), page.prefs.get(app)};
  // Compared before the new key is stored, and ahead of drawing the frame, so the new list is
  // drawn from its top at once. On the first render there is no earlier key and the offset is left
  // alone.
  if (page.list_drawn && *page.list_drawn != list) page.scroll.scroll_handle().set_offset({0, 0});
  page.list_drawn = std::move(list);
  // The header works out its own view from the page it is given and does not capture the one
  // above, so it can be drawn later with current data. The memos keep the second call cheap.
  auto header = widgets::page_header<Library>(
      [](Library& shown, std::optional<float>, fw::Window& w, fw::Context<Library>& c) {
        auto column = fw::div().flex().flex_col().w_full();
        for (auto& e : render_library_header(shown, sort_library_rows(shown, c.app()), w, c)) {
          column.child(std::move(e));
        }
        return fw::AnyElement(std::move(column));
      });
  // Read from the stored key, since `list` has been moved from.
  const float gap = library_section_spacing(page.list_drawn->prefs.view);
  auto frame = widgets::render_page_frame("library", cx.entity(), std::move(header), window, app,
                                          gap, page.scroll);
  auto input = page.filter_input;
  return fw::AnyElement(
      fw::div()
          .size_full()
          .on_key_down([input](const fw::KeyDownEvent& event, fw::Window& w, fw::App& a) {
            widgets::focus_search_on_slash(input, event, w, a);
          })
          .child(std::move(frame))
          .child(fw::AnyView(page.shelf_dialog).into_element())
          .child(fw::AnyView(page.move_dialog).into_element()));
}

fw::Entity<Library> new_library_page(const RouteContext& route, fw::App& app) {
  using vorl::use::Signal;
  // The slot is reserved first and filled last, once all the parts of the page exist.
  auto slot = app.reserve_entity<Library>();
  // Built first, so that a duplicate can be moved to another source.
  auto move_dialog = series::new_move_dialog(route.router, app);
  auto library = data::observe_library_query(data::services_query_for_entry(app), app);
  auto shelves = data::observe_shelves_query(data::shelves_query(app), app);
  auto rhythms = data::observe_rhythms_query(data::rhythms_query(app), app);
  auto duplicates = data::observe_duplicates_query(data::duplicates_query(app), app);
  auto dismiss = data::new_dismiss_duplicates_mutation(
      app, widgets::write_failure_toast<data::SeriesList>("Couldn't save that they differ"));
  auto shelf_writes = data::shelf_change_mutation(
      app, widgets::write_failure_toast<data::ShelfChange>("Couldn't change the shelves"));
  auto shelf_dialog = widgets::new_shelf_dialog(app);
  auto entry_writes = data::new_library_actions(
      app, widgets::write_failure_toast<data::LibraryEntryChange>("Couldn't change the series"),
      widgets::write_failure_toast<data::SeriesPayload>("Couldn't remove the series"));
  // The dialog handle is copied into the closure because `move_dialog` itself is moved into the
  // page further down. The series menu and the page thus share one dialog.
  entry_writes.move = [dialog = move_dialog](const records::Manga& manga, fw::App& a) {
    series::open_move_dialog(dialog, manga, std::nullopt, a);
  };
  auto tab = Signal<std::size_t>(0, app);
  auto filter_input = vorl::components::new_input_state_with_str(app, kFilterPlaceholder);
  auto filter = Signal<std::string>(std::string(), app);
  auto select_mode = Signal<bool>(false, app);
  auto selection = Signal<Selection>(Selection{}, app);
  auto bulk = data::bulk_change_mutation(
      app, widgets::write_failure_toast<data::Bulk>("Couldn't change the selected series"));
  vorl::components::RovingFocus focus{std::nullopt, Signal<std::size_t>(0, app)};
  // The values follow the order in which `Library` declares its fields, so a field added or moved
  // there must be matched here. `memos` has to be given, as it is dereferenced without a check.
  // The fields after it keep their defaults, among them the empty `list_drawn`.
  Library page{std::move(library),
               std::move(shelves),
               std::move(rhythms),
               std::move(duplicates),
               std::move(entry_writes),
               std::move(shelf_writes),
               std::move(bulk),
               std::move(dismiss),
               std::move(tab),
               std::move(filter),
               std::move(filter_input),
               std::move(select_mode),
               std::move(selection),
               settings::library_prefs_setting(app),
               std::move(focus),
               std::move(shelf_dialog),
               std::move(move_dialog),
               route.router,
               std::make_shared<LibraryMemos>()};
  return app.insert_entity(std::move(slot), std::move(page));
}

// Builds a new page at each call, so the tab, filter, select mode and selection start afresh,
// while the sort and view come from the settings.
fw::AnyView library_route_handler(const RouteContext& route, fw::Window&, fw::App& app) {
  return fw::AnyView(new_library_page(route, app));
}

}  // namespace velpra::ui::pages::library
