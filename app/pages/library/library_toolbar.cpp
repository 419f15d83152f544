// The library page's header: its navbar with the series count, the toolbar (tabs with counts, the
// chosen shelf's menu, New shelf, the filter, the sort, the view buttons, Select) and, in select
// mode, the bulk bar in the toolbar's place; then the covers notice when covers need attention.

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <utility>

#include "app/library_folders/folder_rows.h"
#include "app/pages/library/library.h"
#include "app/services/covers.h"
#include "app/services/covers_notice.h"
#include "app/shell/page_navbar.h"
#include "app/widgets/dialog_input.h"
#include "app/widgets/sectioned_page.h"
#include "app/widgets/shelves/shelf_menu.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/confirm/confirm.h"
#include "ui-library/components/dashboard/navbar.h"
#include "ui-library/components/data_display/badge.h"
#include "ui-library/components/forms/tabs.h"
#include "ui-library/components/input/input.h"
#include "ui-library/components/menu/root.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/scroll_fade.h"
#include "ui-library/components/scrolling.h"
#include "ui-library/components/select/select.h"
#include "ui-library/query/mutation.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::pages::library {

using velpra::settings::LibrarySort;
using velpra::settings::LibraryView;
using vorl::components::Button;
using vorl::theme::ColorRole;
using vorl::theme::ColorVariant;

namespace {

// The sort choices in the toolbar's order: option id, label, value.
struct SortChoice {
  std::string_view id;
  std::string_view label;
  LibrarySort sort;
};
// The ids tie the select's string value to the enum in both directions: Unread is shown as
// "unread", and picking "unread" stores Unread. A sort without a row here couldn't be picked, and
// would leave the select with an empty value while it is current.
constexpr SortChoice kSortChoices[] = {
    {"last-read", "Last read", LibrarySort::LastRead},
    {"updated", "Updated lately", LibrarySort::Updated},
    {"unread", "Most unread", LibrarySort::Unread},
    {"added", "Date added", LibrarySort::Added},
    {"title", "Title", LibrarySort::Title},
};

constexpr records::LibraryStatus kBulkStatuses[] = {
    records::LibraryStatus::Reading, records::LibraryStatus::Planned,
    records::LibraryStatus::Completed, records::LibraryStatus::OnHold,
    records::LibraryStatus::Dropped};

// Starts a write and lets it run; the page follows it through its queries.
template <class V>
void start_library_write(const WriteHandle<V>& write, V payload, fw::App& app) {
  // The outcome isn't read here, so callers learn nothing of a failure from this function. A write
  // that has already finished, or never became a valid task, needs no detaching.
  auto run = vorl::query::mutate(write, std::move(payload), app);
  if (run.valid() && !run.is_finished()) run.detach();
}

// The variant and colour flags are set along with their values to mark them as chosen. view_button
// relies on this: it later swaps only the variant, since the flag is already up.
Button toolbar_button(fw::ElementId id, std::string label, std::string icon) {
  Button button = vorl::components::new_button(std::move(id), std::move(label));
  button.icon = std::move(icon);
  button.size = vorl::components::ButtonSize::Sm;
  button.variant = ColorVariant::Ghost;
  button.variant_set = true;
  button.color = ColorRole::Neutral;
  button.color_set = true;
  return button;
}

Button bulk_button(fw::ElementId id, std::string label, std::string icon, bool disabled) {
  Button button = vorl::components::new_button(std::move(id), std::move(label));
  // An empty name leaves the button's icon field untouched instead of storing an empty one.
  if (!icon.empty()) button.icon = std::move(icon);
  button.size = vorl::components::ButtonSize::Sm;
  button.variant = ColorVariant::Outline;
  button.variant_set = true;
  button.color = ColorRole::Neutral;
  button.color_set = true;
  button.disabled = disabled;
  return button;
}

// The shelf's id and name are taken by value because the confirm callback runs later, when the
// shelf list of the render that opened the dialog may be gone.
void confirm_delete_shelf(std::int64_t shelf_id, std::string name,
                          vorl::use::Signal<std::size_t> tab, WriteHandle<data::ShelfChange> write,
                          fw::App& app) {
  vorl::components::ConfirmOptions options;
  options.title = "Delete the shelf " + name + "?";
  options.description = "Its series stay in your library.";
  options.confirm_label = "Delete";
  options.cancel_label = "Cancel";
  options.colour = ColorRole::Error;
  vorl::components::confirm_then(
      std::move(options),
      [shelf_id, tab, write](fw::App& a) {
        // Goes back to the first tab before the delete starts, because tabs are chosen by
        // position: if the shelf at position 3 went while 3 stayed chosen, the page would show
        // whichever tab moved into its place. The check avoids setting a value that is already
        // there.
        if (tab.get_untracked(a) != 0) tab.set(0, a);
        start_library_write(write, data::ShelfChange{data::ShelfChange::Delete{shelf_id}}, a);
      },
      app);
}

// The handlers copy the id and name and don't keep the shelf reference, which points into the
// snapshot being drawn. The trigger has only an icon, so its accessible label has to name the
// shelf.
fw::AnyElement shelf_actions_menu(const Library& page, const records::Shelf& shelf,
                                  fw::Window& window, fw::App& app) {
  using namespace vorl::components;
  Button trigger = toolbar_button(fw::ElementId(fw::StaticText("library-shelf-menu-button")), "",
                                  "i-lucide-ellipsis");
  trigger.accessible_label = "Actions for the shelf " + shelf.name;
  auto content = new_menu_props_with_static_id("library-shelf-menu-content");
  MenuItem rename = menu_item("Rename\u2026", "library-shelf-rename");
  rename.icon = "i-lucide-pencil";
  rename.on_select = [dialog = page.shelf_dialog, id = shelf.id, name = shelf.name](
                         const std::string&, fw::Window&, fw::App& a) {
    widgets::open_shelf_rename(dialog, id, name, a);
  };
  MenuItem remove = menu_item("Delete shelf", "library-shelf-delete");
  remove.icon = "i-lucide-trash-2";
  remove.color = ColorRole::Error;
  remove.on_select = [tab = page.tab, write = page.shelf_writes, id = shelf.id, name = shelf.name](
                         const std::string&, fw::Window&, fw::App& a) {
    confirm_delete_shelf(id, name, tab, write, a);
  };
  content.groups = {MenuGroup{std::move(rename)}, MenuGroup{std::move(remove)}};
  DropdownMenu menu(fw::ElementId(fw::StaticText("library-shelf-menu")),
                    std::move(trigger).render(window, app), std::move(content));
  return std::move(menu).render(window, app);
}

fw::AnyElement sort_select(const Library& page, LibrarySort current, fw::Window& window,
                           fw::App& app) {
  using namespace vorl::components;
  auto props = select_props(fw::ElementId(fw::StaticText("library-sort")));
  std::vector<ListboxItem> items;
  std::string value;
  for (const auto& choice : kSortChoices) {
    items.emplace_back(std::string(choice.id), std::string(choice.label));
    // Finds the id for the current sort, so Title gives "title".
    if (choice.sort == current) value = std::string(choice.id);
  }
  props.items = {std::move(items)};
  props.value = SelectValues{value};
  props.label = "Sort by";
  props.leading_icon = "i-lucide-arrow-down-wide-narrow";
  props.size = ComponentSize::Sm;
  props.size_set = true;
  // The preferences are read when the choice is made, not when the select is drawn, and only the
  // sort is replaced in that copy, so a view switched in the meantime is kept. An empty selection
  // or an unknown id leaves them alone. view_button does the same for the view.
  props.on_change = std::make_shared<const SelectChange>(
      [prefs = page.prefs](const SelectValues& values, fw::Window&, fw::App& a) {
        if (values.empty()) return;
        for (const auto& choice : kSortChoices) {
          if (choice.id != values.front()) continue;
          // The order already shown changes nothing.
          auto next = prefs.get_untracked(a);
          next.sort = choice.sort;
          prefs.set(next, a);
        }
      });
  return render_select(std::move(props), window, app);
}

fw::AnyElement view_button(const Library& page, LibraryView view, bool current, fw::Window& window,
                           fw::App& app) {
  // Whatever isn't Grid is drawn as the list button, so a third view would need its own id, icon
  // and label here.
  const bool grid = view == LibraryView::Grid;
  Button button = toolbar_button(fw::ElementId(grid ? "view-grid" : "view-list"), "",
                                 grid ? "i-lucide-layout-grid" : "i-lucide-list");
  button.accessible_label = grid ? "Show as grid" : "Show as list";
  // The soft variant is what marks the active view; the other button stays ghost.
  if (current) button.variant = ColorVariant::Soft;
  button = vorl::components::button_on_click(
      std::move(button),
      [prefs = page.prefs, view](const fw::ClickEvent&, fw::Window&, fw::App& a) {
        auto next = prefs.get_untracked(a);
        next.view = view;
        prefs.set(next, a);
      });
  return std::move(button).render(window, app);
}

}  // namespace

fw::AnyElement render_library_toolbar(Library& page, const LibraryShown& view, fw::Window& window,
                                      fw::Context<Library>& cx) {
  fw::App& app = cx.app();
  // In select mode the bulk bar replaces the whole toolbar, before any tab or count is worked out.
  // The mode is read with get while drawing, whereas the click handlers in this file use
  // get_untracked.
  if (page.select_mode.get(app)) return render_library_bulk_bar(page, view, window, app);
  using namespace vorl::components;
  // Counts run parallel to view.tabs: counts[i] belongs to tab_list[i], and the loop below indexes
  // them without a check, so there must be at least one count per tab.
  const auto counts = library_counts(page, view, app);
  std::vector<TabsItem> items;
  const auto& tab_list = *view.tabs;
  items.reserve(tab_list.size());
  for (std::size_t i = 0; i < tab_list.size(); ++i) {
    TabsItem item;
    item.label = tab_list[i].label;
    items.push_back(set_tab_badge(std::move(item), std::to_string(counts[i])));
  }
  // The bound signal holds a tab's position, not its identity, so the items must be pushed in
  // exactly the order of view.tabs.
  auto tabs = tabs_bind_value(
      new_tabs(fw::ElementId(fw::StaticText("library-shelves")), std::move(items)), page.tab);
  tabs.content = false;
  tabs.size = ComponentSize::Sm;
  tabs.size_set = true;
  DashboardToolbar bar(fw::ElementId(fw::StaticText("library-toolbar")));
  bar.left.push_back(std::move(tabs).render(window, app));
  // The list falls back to the last tab when the chosen one is gone; the shelf menu does not.
  const std::size_t position = page.tab.get(app);
  // The position can lie past the end once a tab has disappeared: with 4 tabs left, position 4
  // gets no menu. The bounds test must come first, because the next one indexes the list. The
  // shelves may also not have loaded yet.
  if (position < tab_list.size() && tab_list[position].kind == LibraryTabKind::Shelf &&
      view.shelves) {
    const auto& selected = tab_list[position];
    for (const auto& shelf : view.shelves->shelves) {
      // Matched by id, because a shelf's place among the tabs differs from its place in the shelf
      // list whenever other kinds of tab come before it.
      if (shelf.id == selected.shelf_id) {
        bar.left.push_back(shelf_actions_menu(page, shelf, window, app));
        break;
      }
    }
  }
  Button new_shelf =
      toolbar_button(fw::ElementId(fw::StaticText("library-new-shelf")), "", "i-lucide-plus");
  new_shelf.tooltip = "New shelf";
  new_shelf =
      button_on_click(std::move(new_shelf),
                      [dialog = page.shelf_dialog](const fw::ClickEvent&, fw::Window&, fw::App& a) {
                        widgets::open_new_shelf(dialog, a);
                      });
  bar.left.push_back(std::move(new_shelf).render(window, app));

  Input filter = new_input(fw::ElementId(fw::StaticText("library-filter")), page.filter_input);
  filter.icon = "i-lucide-search";
  filter.aria_label = "Filter the library";
  filter.size = InputSize::sm;
  filter.on_change = std::make_shared<const InputChangeCallback>(
      [signal = page.filter](const SharedText& text, fw::Window&, fw::App& a) {
        // Skips the signal when the text is unchanged, so an input event without a real edit
        // doesn't set off a new filtering pass.
        if (signal.get_untracked(a) != *text) signal.set(*text, a);
      });
  bar.right.push_back(std::move(filter).render(window, app));
  const auto prefs = page.prefs.get(app);
  bar.right.push_back(sort_select(page, prefs.sort, window, app));
  bar.right.push_back(fw::AnyElement(
      fw::div()
          .flex()
          .flex_row()
          .child(view_button(page, LibraryView::Grid, prefs.view == LibraryView::Grid, window, app))
          .child(
              view_button(page, LibraryView::List, prefs.view == LibraryView::List, window, app))));
  Button select = toolbar_button(fw::ElementId(fw::StaticText("library-select")), "Select",
                                 "i-lucide-square-check-big");
  select.accessible_label = "Select series";
  // Looks at the whole library, not at the shown rows: a filter that hides everything still leaves
  // Select usable.
  select.disabled = view.rows->empty();
  select.focus_handle = page.select_focus.tab_stop(true);
  select =
      button_on_click(std::move(select), [mode = page.select_mode, done = page.done_focus](
                                             const fw::ClickEvent&, fw::Window& w, fw::App& a) {
        // The Select button vanishes with the toolbar on the next draw, so focus is handed to the
        // handle that the bulk bar gives its Done button. Without this, keyboard users would lose
        // their place. Done makes the same move in reverse.
        mode.set(true, a);
        w.focus(done);
      });
  bar.right.push_back(std::move(select).render(window, app));
  // The tabs give way when the window narrows: they scroll sideways in the room the filter, sort,
  // view and select controls leave, so those stay whole and in reach. The wheel scrolls them.
  fw::ScrollHandle tabs_scroll;
  // The strip never shrinks, while the area around it may go down to zero width; that difference
  // is what creates something to scroll. A 700 px strip in 400 px of room leaves 300 px of travel.
  auto strip = fw::div().flex().flex_row().items_center().gap(fw::px(6)).flex_none();
  for (auto& element : bar.left) strip.child(std::move(element));
  auto tabs_area = make_scrollable(fw::div()
                                       .id("library-tabs-area")
                                       .sideways_wheel()
                                       .relative()
                                       // A row: a block gave the strip its own width, and the
                                       // tabs ran past it with nothing to scroll.
                                       .flex()
                                       .flex_1()
                                       .min_w(fw::px(0))
                                       .child(fw::AnyElement(std::move(strip))),
                                   1, window, &tabs_scroll);
  // The scrollbar and the edge fades below both read tabs_scroll, so they have to come after
  // make_scrollable, which is given its address.
  tabs_area.child(Scrollbar{tabs_scroll, fw::ElementId(fw::StaticText("library-tabs-scrollbar")),
                            std::nullopt, 1}
                      .into_element());
  // Beside the scroller, not in it, so they stay put while the tabs move: the tabs fade out at
  // an edge with more of them beyond it, or a cut tab would not say that the strip scrolls.
  auto tabs_room = fw::div().relative().flex().flex_1().min_w(fw::px(0)).child(
      fw::AnyElement(std::move(tabs_area)));
  const ScrollEdgeFade fade{.vertical = false,
                            .rtl = window.layout_direction() == fw::layout::Direction::Rtl,
                            .thickness = 24,
                            .color = vorl::theme::current_resolved_theme(app).surface};
  // The horizontal offset is passed as a distance without its sign, so an offset of -40 counts as
  // 40 px away from the start, to be compared with the largest possible offset.
  for (auto& strip :
       scroll_edge_fades(fade, std::abs(tabs_scroll.offset().x), tabs_scroll.max_offset().width)) {
    tabs_room.child(fw::AnyElement(std::move(strip)));
  }
  auto controls = fw::div().flex().flex_row().items_center().gap(fw::px(6)).flex_none();
  for (auto& element : bar.right) controls.child(std::move(element));
  controls = fw::Div(std::move(controls).on_key_down(widgets::clear_focus_on_touch_enter));
  // The elements in both lists were moved out above, so the lists are emptied before the bar is
  // rendered. Only the two rebuilt areas, added as children, are left to draw.
  bar.left.clear();
  bar.right.clear();
  bar.children.push_back(fw::AnyElement(std::move(tabs_room)));
  bar.children.push_back(fw::AnyElement(std::move(controls)));
  return std::move(bar).render(window, app);
}

fw::AnyElement render_library_bulk_bar(Library& page, const LibraryShown& view, fw::Window& window,
                                       fw::App& app) {
  using namespace vorl::components;
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const Selection selection = page.selection.get(app);
  // Chosen rows are looked up in the whole library, not just among the shown rows, so a series
  // selected earlier and then hidden by a filter still counts and is still acted on. The label,
  // the disabled states and the payloads all derive from this one list, which keeps the number
  // shown in step with what a write covers.
  const auto chosen = selected_rows(*view.rows, selection);
  const std::size_t n = chosen.size();
  std::vector<std::string> shown_keys;
  shown_keys.reserve(view.shown->size());
  // The shown list holds positions in view.rows: {2, 0} means the third row, then the first.
  for (const auto p : *view.shown) shown_keys.push_back(selection_key((*view.rows)[p].manga));
  // The test for emptiness is needed because all_of is true for an empty range; without it, a
  // filter with no matches would offer "Select none".
  const bool all_shown =
      !shown_keys.empty() && std::ranges::all_of(shown_keys, [&](const std::string& key) {
        return selection.contains(key);
      });
  data::SeriesList pairs;
  pairs.reserve(n);
  // References are enough for the shelf, mark-read and remove writes; the status and favorite
  // payloads are built from the full rows instead.
  for (const auto& row : chosen) pairs.push_back(records::series_ref(row.manga));

  DashboardToolbar bar(fw::ElementId(fw::StaticText("library-toolbar")));
  bar.left.push_back(fw::AnyElement(fw::div()
                                        .text_size(fw::layout::rems(0.875f))
                                        .font_weight(500)
                                        .text_color(theme.text_strong)
                                        .child(fw::text(fmt::format("{} selected", n)))));
  Button toggle =
      vorl::components::new_button("library-select-all", all_shown ? "Select none" : "Select all");
  toggle.size = ButtonSize::Sm;
  toggle.variant = ColorVariant::Ghost;
  toggle.variant_set = true;
  toggle.color = ColorRole::Neutral;
  toggle.color_set = true;
  // Changes only the keys shown at the time of drawing and keeps the rest. With a and z selected
  // and a and b shown, the first click gives a, b and z; the button then reads "Select none", and
  // a second click leaves z. The selection itself is read at the click, so changes made since the
  // draw aren't lost.
  toggle = button_on_click(std::move(toggle),
                           [signal = page.selection, keys = std::move(shown_keys), all_shown](
                               const fw::ClickEvent&, fw::Window&, fw::App& a) {
                             Selection next = signal.get_untracked(a);
                             for (const auto& key : keys) {
                               if (all_shown) {
                                 next.erase(key);
                               } else {
                                 next.insert(key);
                               }
                             }
                             signal.set(std::move(next), a);
                           });
  bar.left.push_back(std::move(toggle).render(window, app));

  // Status.
  {
    Button trigger = bulk_button(fw::ElementId(fw::StaticText("library-bulk-status-trigger")),
                                 "Status", "i-lucide-list-checks", n == 0);
    trigger.trailing_icon = "i-lucide-chevron-down";
    auto content = new_menu_props_with_static_id("library-bulk-status-content");
    content.min_width = 180;
    MenuGroup items;
    for (const auto status : kBulkStatuses) {
      MenuItem item = menu_item(std::string(records::status_label(status)),
                                "library-bulk-" + std::string(records::stored_text(status)));
      // Each item carries its own ready payload, built from the rows chosen in this draw. The
      // handler passes a copy on, so the item can be used more than once.
      item.on_select = [bulk = page.bulk, payload = data::bulk_status(chosen, status)](
                           const std::string&, fw::Window&, fw::App& a) {
        start_library_write(bulk, payload, a);
      };
      items.push_back(std::move(item));
    }
    content.groups = {std::move(items)};
    DropdownMenu menu(fw::ElementId(fw::StaticText("library-bulk-status")),
                      std::move(trigger).render(window, app), std::move(content));
    // The trigger has already been rendered to an element by the time the menu receives it, so the
    // menu must be told separately that it is disabled.
    menu.disabled = n == 0;
    bar.right.push_back(std::move(menu).render(window, app));
  }
  // Shelves.
  {
    Button trigger = bulk_button(fw::ElementId(fw::StaticText("library-bulk-shelves-trigger")),
                                 "Shelves", "i-lucide-library-big", n == 0);
    trigger.trailing_icon = "i-lucide-chevron-down";
    // Stands in while the shelves haven't loaded, so the menu can be built without a special case.
    static const records::Shelves no_shelves;
    auto groups = widgets::shelf_check_items(
        "library-bulk", view.shelves ? *view.shelves : no_shelves, pairs,
        widgets::shelf_change_hook(page.shelf_writes), page.shelf_dialog);
    // With nothing chosen there are no series to put on a shelf, so the trigger gets an empty,
    // disabled menu and not the check items.
    if (n == 0) {
      DropdownMenu menu(fw::ElementId(fw::StaticText("library-bulk-shelves")),
                        std::move(trigger).render(window, app),
                        new_menu_props_with_static_id("library-bulk-shelves-content"));
      menu.disabled = true;
      bar.right.push_back(std::move(menu).render(window, app));
    } else {
      bar.right.push_back(widgets::shelf_menu(
          "library-bulk-shelves", std::move(trigger).render(window, app), std::move(groups)));
    }
  }
  // Favorite.
  {
    // The label, the icon and the payload all ask about the same chosen rows, so the button says
    // what the click will do. The n > 0 part keeps the plain heart when nothing is selected.
    const bool unfavorite = data::bulk_favorite_value(chosen) == false && n > 0;
    Button favorite = bulk_button(fw::ElementId(fw::StaticText("library-bulk-favorite")),
                                  std::string(data::bulk_favorite_label(chosen)),
                                  unfavorite ? "i-lucide-heart-off" : "i-lucide-heart", n == 0);
    favorite = button_on_click(std::move(favorite),
                               [bulk = page.bulk, payload = data::bulk_favorite(chosen)](
                                   const fw::ClickEvent&, fw::Window&, fw::App& a) {
                                 start_library_write(bulk, payload, a);
                               });
    bar.right.push_back(std::move(favorite).render(window, app));
  }
  // Mark read.
  {
    Button read = bulk_button(fw::ElementId(fw::StaticText("library-bulk-read")), "Mark read",
                              "i-lucide-check-check", n == 0);
    // Nothing is written until the dialog is confirmed. The count in the title and the list of
    // pairs come from the same draw, so the user confirms exactly the series that the write gets,
    // even if the selection changes while the dialog is open.
    read = button_on_click(std::move(read), [bulk = page.bulk, pairs, n](const fw::ClickEvent&,
                                                                         fw::Window&, fw::App& a) {
      ConfirmOptions options;
      options.title = fmt::format("Mark every chapter of {} series read?", n);
      options.description = "Series whose chapter list Velpra hasn't saved yet are skipped.";
      options.confirm_label = "Mark all read";
      options.cancel_label = "Cancel";
      // The inner callback copies pairs and doesn't move them, since the button can be clicked
      // again after a cancel and needs its own list intact.
      vorl::components::confirm_then(
          std::move(options),
          [bulk, pairs](fw::App& b) {
            start_library_write(bulk, data::Bulk{data::Bulk::MarkRead{pairs}}, b);
          },
          a);
    });
    bar.right.push_back(std::move(read).render(window, app));
  }
  // Remove.
  {
    Button remove = bulk_button(fw::ElementId(fw::StaticText("library-bulk-remove")), "Remove",
                                "i-lucide-trash-2", n == 0);
    // Replaces the neutral colour from bulk_button; the colour flag is already set there.
    remove.color = ColorRole::Error;
    remove =
        button_on_click(std::move(remove), [bulk = page.bulk, selection = page.selection, pairs, n](
                                               const fw::ClickEvent&, fw::Window&, fw::App& a) {
          ConfirmOptions options;
          options.title = fmt::format("Remove {} series from the library?", n);
          options.description = "Their reading progress and history stay.";
          options.confirm_label = "Remove from library";
          options.cancel_label = "Cancel";
          options.colour = ColorRole::Error;
          vorl::components::confirm_then(
              std::move(options),
              [bulk, selection, pairs](fw::App& b) {
                // The write has its own list of pairs, so clearing the selection straight
                // afterwards can't empty it. The clearing doesn't wait for the write to finish,
                // and it sits inside the confirm callback so that Cancel keeps the selection. The
                // other bulk actions leave the selection alone, so several can be applied to the
                // same series in turn. Select mode stays on here.
                start_library_write(bulk, data::Bulk{data::Bulk::Remove{pairs}}, b);
                selection.set(Selection{}, b);
              },
              a);
        });
    bar.right.push_back(std::move(remove).render(window, app));
  }
  Button done = vorl::components::new_button("library-select-done", "Done");
  done.size = ButtonSize::Sm;
  done.focus_handle = page.done_focus.tab_stop(true);
  done = button_on_click(std::move(done), [mode = page.select_mode, selection = page.selection,
                                           select = page.select_focus](const fw::ClickEvent&,
                                                                       fw::Window& w, fw::App& a) {
    // Leaving select mode also drops the selection, so the next visit to it starts empty. Focus
    // returns to the Select button, which takes this handle when the normal toolbar is drawn
    // again.
    mode.set(false, a);
    selection.set(Selection{}, a);
    w.focus(select);
  });
  bar.right.push_back(std::move(done).render(window, app));
  return std::move(bar).render(window, app);
}

std::vector<fw::AnyElement> render_library_header(Library& page, const LibraryShown& view,
                                                  fw::Window& window, fw::Context<Library>& cx) {
  fw::App& app = cx.app();
  std::vector<fw::AnyElement> header;
  std::vector<fw::AnyElement> actions;
  // Counts every row in the library, so neither the filter nor the chosen tab changes this number.
  actions.push_back(vorl::components::Badge{}
                        .with_label(fmt::format("{} series", view.rows->size()))
                        .with_variant(ColorVariant::Soft)
                        .with_color(ColorRole::Neutral)
                        .render(window, app));
  actions.push_back(library_folders::local_files_menu(page.router, window, app));
  header.push_back(widgets::browsing_navbar("library", "Library", std::move(actions), window, app));
  header.push_back(render_library_toolbar(page, view, window, cx));
  // Without the covers service (a window drawn on its own) there is nothing to report.
  if (app.has_global<services::Covers>()) {
    // The collecting is passed as a function so that the memo can skip the walk over all rows when
    // it already holds the list for this snapshot.
    const auto covers = page.memos->cover_urls.get(view.rows, !view.loading, [&] {
      std::vector<std::string> urls;
      for (const auto& row : *view.rows) {
        // Rows without a cover are left out, so positions in this list don't match positions in
        // view.rows.
        if (row.manga.cover) urls.emplace_back(row.manga.cover->href());
      }
      return urls;
    });
    // An empty result means there is no notice to show; no row is added then, so the header gains
    // no blank space.
    if (auto notice = services::render_covers_panel("library", *covers, window, app)) {
      header.push_back(shell::padded_toolbar_row(std::move(*notice)));
    }
  }
  return header;
}

}  // namespace velpra::ui::pages::library
