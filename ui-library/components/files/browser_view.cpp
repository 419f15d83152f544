// How a `FileBrowser` draws itself: the places sidebar, the toolbar with the breadcrumb and the
// search field, the explorer (or the no-matches state) beside the preview pane, and the footer with
// the name or path field, the status line and the two buttons.

#include <fmt/format.h>

#include <utility>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/window/drag.h"
#include "ui-library/components/action/breadcrumb.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/feedback/empty_state.h"
#include "ui-library/components/files/browser.h"
#include "ui-library/components/files/file_preview.h"
#include "ui-library/components/files/filters.h"
#include "ui-library/components/files/fs/paths.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/input/input.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/navigation/navigation_menu.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

namespace {

using std::filesystem::path;

// The limit is exclusive: a reached width of 639 is narrow and 640 is not. Narrow drops the
// preview pane, cuts the search box from 176 to 120 pixels and lets the footer wrap.
constexpr float kNarrowBelow = 640;

// The browser's entity number is part of the id, so two browsers in one window do not share
// element ids. The tests build the same name and number pair to find elements, so a renamed
// element has to be renamed there too.
fw::ElementId browser_element(std::string_view name, fw::EntityId id) {
  return fw::ElementId(name, static_cast<std::int64_t>(fw::to_u64(id)));
}

using BrowserAction = std::function<void(FileBrowser&, BrowserCx&, fw::Window&)>;

// Runs `action` in an update of the browser, when it is still there.
auto on_browser(fw::WeakEntity<FileBrowser> weak, BrowserAction action) {
  // The listener holds the browser weakly, so an element left over from an earlier frame does not
  // keep it alive. The action gets its window from the click itself, not from the time the
  // listener was made.
  return [weak = std::move(weak), action = std::move(action)](const fw::ClickEvent&,
                                                              fw::Window& w, fw::App& a) {
    // The result only says whether the browser was still there; a click that comes too late is
    // dropped without a word.
    static_cast<void>(
        weak.update(a, [&](FileBrowser& b, BrowserCx& cx) { action(b, cx, w); }));
  };
}

// A key listener that hands the key to `handler` in an update of the browser and stops it when
// taken.
using BrowserKeyHandler = bool (*)(FileBrowser&, BrowserCx&, const fw::KeyDownEvent&);
auto on_browser_key(fw::WeakEntity<FileBrowser> weak, BrowserKeyHandler handler) {
  // The name and path fields sit inside the root element, which has a key listener of its own. A
  // key that a field takes is stopped here, so the root does not act on it a second time.
  return [weak = std::move(weak), handler](const fw::KeyDownEvent& e, fw::Window& w, fw::App& a) {
    auto taken = weak.update(a, [&](FileBrowser& b, BrowserCx& c) { return handler(b, c, e); });
    // `taken` is empty when the browser is gone and false when the handler did not want the key.
    // In both cases the key travels on to the listeners further out.
    if (taken && *taken) w.stop_propagation();
  };
}

}  // namespace

// Builds a square button that shows an icon and no text, so `label` goes into the accessible name,
// which is the only wording the button has. It sits outside the unnamed namespaces on either side
// of it and can be called from other sources.
Button toolbar_button(fw::ElementId id, std::string icon, std::string label, bool enabled) {
  Button button = new_button(std::move(id), {});
  button.icon = std::move(icon);
  button.accessible_label = std::move(label);
  button.size = ButtonSize::Sm;
  button.size_set = true;
  button.square = true;
  button.disabled = !enabled;
  return std::move(button)
      .with_color(theme::ColorRole::Neutral)
      .with_variant(theme::ColorVariant::Ghost);
}

namespace {

// Both placeholders of the preview pane share one id, since only one of them is drawn in a frame.
// The list's "No matches" state builds its own under another id because it can be on screen
// together with this one.
fw::AnyElement browser_empty_state(fw::EntityId id, std::string icon, std::string title,
                                   std::string description, fw::Window& window, fw::App& app) {
  Empty empty(browser_element("file-browser-empty", id));
  empty.icon = std::move(icon);
  empty.title = std::make_shared<const std::string>(std::move(title));
  empty.variant = EmptyVariant::Plain;
  return std::move(empty).with_description(std::move(description)).render(window, app);
}

// The value alone may shrink: its zero minimum width and the truncation cut a long text off, while
// the label beside it is left unconstrained.
fw::AnyElement detail_row(std::string label, std::string value, fw::Hsla label_color,
                          fw::Hsla value_color) {
  return fw::AnyElement(fw::div()
                            .flex()
                            .items_center()
                            .justify(fw::layout::Justify::SpaceBetween)
                            .gap(fw::rems(0.75f))
                            .text_size(fw::rems(0.75f))
                            .line_height({fw::LineHeight::Unit::Rem, 1})
                            .child(fw::AnyElement(fw::div().text_color(label_color).child(
                                fw::AnyElement(fw::text(std::move(label))))))
                            .child(fw::AnyElement(fw::div()
                                                      .min_w(fw::px(0))
                                                      .text_color(value_color)
                                                      .truncate()
                                                      .child(fw::AnyElement(
                                                          fw::text(std::move(value)))))));
}

// The explorer's selection decides between three states: a prompt when nothing usable is selected,
// a count for several items, and the preview with its details for exactly one.
fw::AnyElement preview_pane(const FileBrowser& b, fw::EntityId id, fw::Window& window,
                            fw::App& app) {
  const auto& theme = theme::current_resolved_theme(app);
  const FileExplorer& e = b.explorer->read(app);
  fw::Div pane = fw::div()
                     .w(fw::px(256))
                     .flex_none()
                     .flex()
                     .flex_col()
                     .gap(fw::rems(1))
                     .p(fw::rems(1))
                     .border_l(1)
                     .border_color(theme.line);
  const std::size_t n = e.selection.size();
  std::optional<DirEntry> focus;
  // The last path in the selection stands for the whole of it. The lookup gives nothing when the
  // explorer has no entry for that path, so `focus` can be empty even though something is
  // selected.
  if (n > 0) focus = explorer_entry_for_path(e, e.selection.back());
  // This comes before the check for several items, so a last path without an entry wins over the
  // count: with `notes.txt` and a missing `gone.txt` selected, n is 2 and the pane still says "No
  // file selected". Past this point `focus` holds an entry and may be dereferenced.
  if (n == 0 || !focus) {
    return fw::AnyElement(std::move(pane).justify_center().child(browser_empty_state(
        id, "i-lucide-file-search", "No file selected",
        "Select a file to see its preview and details.", window, app)));
  }
  if (n >= 2) {
    return fw::AnyElement(std::move(pane).justify_center().child(browser_empty_state(
        id, "i-lucide-files", fmt::format("{} items selected", n),
        "Ctrl and Shift change the selection.", window, app)));
  }
  // From here on exactly one entry is selected. The preview reads through the file system held by
  // the browser's operations, so a browser given another file system, as the tests do, previews
  // from that one.
  FilePreview preview;
  preview.entry = *focus;
  preview.id = browser_element("file-browser-preview", id);
  preview.fs = b.operations->read(app).fs;
  preview.layout = FilePreviewLayout::Pane;
  preview.size = PreviewSize::Medium;
  // At 16 pixels per rem, 224 is the pane's 256 less its 1rem padding on both sides. The height
  // has to agree with the 168 pixel box that holds the preview just below.
  preview.preview_size = {224, 168};
  // The box has a fixed height and does not shrink, so the name and the details start at the same
  // place whatever the preview draws.
  pane.child(fw::AnyElement(
      fw::div().h(fw::px(168)).flex_none().child(std::move(preview).render(window, app))));
  pane.child(fw::AnyElement(fw::div()
                                .text_size(fw::rems(0.875f))
                                .line_height({fw::LineHeight::Unit::Rem, 1.25f})
                                .font_weight(600)
                                .text_color(theme.text_strong)
                                .child(fw::AnyElement(fw::text(display_text(focus->name))))));
  fw::Div details = fw::div()
                        .flex()
                        .flex_col()
                        .gap(fw::rems(0.5f))
                        .pt(fw::rems(0.75f))
                        .border_t(1)
                        .border_color(theme.line);
  details.child(detail_row("Kind", kind_text(*focus), theme.text_muted, theme.text_body));
  // An entry listed before it was examined has no size to show yet.
  if (focus->kind != EntryKind::Dir && focus->detailed)
    details.child(
        detail_row("Size", format_file_size(focus->size), theme.text_muted, theme.text_body));
  // An entry without a modification text gets no row at all, rather than a row with an empty
  // value.
  if (auto modified = modified_text(*focus))
    details.child(detail_row("Modified", std::move(*modified), theme.text_muted, theme.text_body));
  pane.child(fw::AnyElement(std::move(details)));
  return fw::AnyElement(std::move(pane));
}

// Turns the grouped places into one vertical menu. Items are shown by group, but each is
// identified by its index in `b.places`, and that index ties the highlight, the menu value and the
// click together.
fw::AnyElement places_sidebar(const FileBrowser& b, BrowserCx& cx, fw::Window& window) {
  fw::App& app = cx.app();
  const fw::EntityId id = cx.entity_id();
  const auto& theme = theme::current_resolved_theme(app);
  const auto active = active_place_index(b.places, b.current_dir);
  std::vector<std::vector<NavigationMenuItem>> groups;
  for (const PlaceGroup& group : place_groups(b.places)) {
    std::vector<NavigationMenuItem> items;
    // Each group opens with a label item that carries only the heading; it is given no value and
    // no icon.
    NavigationMenuItem heading;
    heading.kind = NavItemKind::Label;
    heading.label = group.heading;
    items.push_back(std::move(heading));
    for (const std::size_t i : group.places) {
      NavigationMenuItem item;
      item.kind = NavItemKind::Action;
      // The menu reports a choice as a string, so the index travels as decimal text. The third
      // entry of `b.places` has the value "2" in whichever group it is listed.
      item.value = std::to_string(i);
      item.label = display_text(b.places[i].label);
      item.icon = b.places[i].icon;
      item.active = active == i;
      item.active_fixed = true;
      items.push_back(std::move(item));
    }
    groups.push_back(std::move(items));
  }
  // These are the paths in the order of `b.places`, so that an item's value indexes them directly.
  // Skipping or sorting entries here would send a click to the wrong folder.
  std::vector<path> shown;
  for (const Place& place : b.places) shown.push_back(place.path);
  NavigationMenu menu(browser_element("file-browser-places", id), {});
  // The result of the chain is dropped and `menu` is used again below, so this relies on the
  // builder calls changing `menu` itself. The toolbar, list and footer builders in this file are
  // used the same way.
  std::move(menu).with_groups(std::move(groups)).with_orientation(NavMenuOrientation::Vertical);
  // The handler carries its own copy of the drawn paths. Should the places change between the
  // drawing and the click, the value is still resolved against the list the user saw.
  menu.on_select = std::make_shared<const NavSelectFn>(
      [weak = cx.weak_entity(), shown](const std::string& value, fw::Window&, fw::App& a) {
        static_cast<void>(weak.update(
            a, [&](FileBrowser& self, BrowserCx& scx) { on_place_chosen(self, scx, shown, value); }));
      });
  // The color is copied before its alpha is scaled, since the theme is shared and must stay as it
  // is. Multiplying keeps any transparency the theme color already has: an alpha of 1 becomes
  // 0.25.
  fw::Hsla tint = theme.surface_subtle;
  tint.a *= 0.25f;
  // The header is 56 pixels tall like the toolbar beside it, so that their bottom borders form one
  // line. It also holds the dialog's title, which therefore disappears together with the sidebar.
  return fw::AnyElement(
      fw::div()
          .w(fw::px(208))
          .flex_none()
          .flex()
          .flex_col()
          .min_h(fw::px(0))
          .border_r(1)
          .border_color(theme.line)
          .bg(tint)
          .child(fw::AnyElement(fw::div()
                                    .h(fw::px(56))
                                    .flex_none()
                                    .flex()
                                    .items_center()
                                    .px_(fw::rems(1))
                                    .border_b(1)
                                    .border_color(theme.line)
                                    .text_size(fw::rems(1))
                                    .line_height({fw::LineHeight::Unit::Rem, 1.5f})
                                    .font_weight(600)
                                    .text_color(theme.text_strong)
                                    .child(fw::AnyElement(fw::div().min_w(fw::px(0)).truncate().child(
                                        fw::AnyElement(fw::text(dialog_title(b.options))))))))
          .child(fw::AnyElement(fw::div()
                                    .flex_1()
                                    .min_h(fw::px(0))
                                    .p(fw::rems(0.5f))
                                    .child(std::move(menu).render(window, app)))));
}

// Builds the trail from the crumbs of the current folder. A crumb without a path marks the folders
// left out of a long trail; it is shown but cannot be chosen.
fw::AnyElement breadcrumb_box(const FileBrowser& b, BrowserCx& cx, fw::Window& window) {
  const auto crumbs = browser_crumbs(b.places, b.current_dir);
  std::vector<BreadcrumbItem> items;
  // One element per crumb, with an empty one for the gap mark, so that positions agree with the
  // breadcrumb's own. If crumb 1 is the gap, `shown[1]` is empty and crumb 2 still finds its path
  // at index 2.
  std::vector<std::optional<path>> shown;
  for (const Crumb& crumb : crumbs) {
    BreadcrumbItem item;
    item.label = crumb.label;
    item.icon = crumb.icon;
    item.disabled = !crumb.path;
    // The gap mark is drawn whole: squeezed like a name, "…" read as "..", the parent folder.
    if (!crumb.path) item.content = fw::AnyElement(fw::text(crumb.label));
    items.push_back(std::move(item));
    shown.push_back(crumb.path);
  }
  Breadcrumb breadcrumb(std::move(items));
  breadcrumb.id = browser_element("file-browser-breadcrumb", cx.entity_id());
  // As with the places, the paths are copied into the handler, so the index it receives belongs to
  // the trail that was drawn and not to one computed later.
  std::move(breadcrumb).with_on_select(
      [weak = cx.weak_entity(), shown](std::size_t index, fw::Window&, fw::App& a) {
        static_cast<void>(weak.update(
            a, [&](FileBrowser& self, BrowserCx& scx) { on_crumb_chosen(self, scx, shown, index); }));
      });
  // The trail takes the width the fixed toolbar items leave over. With a zero minimum width and
  // hidden overflow, a deep folder is cut inside this box and does not push the search field out
  // of the toolbar.
  return fw::AnyElement(fw::div()
                            .flex_1()
                            .min_w(fw::px(0))
                            .ml(fw::rems(0.25f))
                            .overflow_hidden()
                            .child(std::move(breadcrumb).render(window, cx.app())));
}

}  // namespace

// Draws one frame from the browser's state and does the upkeep tied to drawing: it refreshes the
// path field's focus flag, asks for the first focus, and rebuilds the explorer's rows during a
// search before deciding what the list shows.
fw::AnyElement FileBrowser::render(fw::Window& window, BrowserCx& cx) {
  fw::App& app = cx.app();
  const fw::EntityId id = cx.entity_id();
  const auto& theme = theme::current_resolved_theme(app);
  const auto weak = cx.weak_entity();
  const bool narrow = reached_breakpoint_width(window) < kNarrowBelow;
  const bool save = is_save_mode(options);
  const bool folder_mode = is_folder_mode(options);
  // Worked out once per frame and used for both the status text and the confirm button, so the two
  // agree about what is chosen.
  const auto chosen = chosen_paths(*this, app);
  // The path field wraps a text input entity, hence the two reads to reach its focus handle. The
  // flag is set from the window on every draw, and the listeners below keep it right between
  // draws.
  const fw::FocusHandle& path_field = path_input->read(app).input->read(app).focus_handle;
  *path_field_focused = path_field.is_focused(window);
  // The list is empty only until the first render, so the pair of listeners is added once; without
  // the check each frame would add another pair. They carry the flag's pointer and not the
  // browser.
  if (path_field_watch.empty()) {
    path_field_watch.push_back(window.on_focus_in(
        path_field, [seen = path_field_focused](fw::Window&, fw::App&) { *seen = true; }));
    path_field_watch.push_back(window.on_focus_out(
        path_field, [seen = path_field_focused](fw::Window&, fw::App&) { *seen = false; }));
  }

  // The generation is part of the autofocus id. Redraws with the same number reuse the id, while a
  // raised number makes a new one and so a new request for the focus.
  if (focus_on_open) {
    // In save mode the name field gets the focus, ready for typing; a browser without a name field
    // gives it to the explorer, so that keys act on the list.
    const fw::FocusHandle target =
        file_name_input ? file_name_input->read(app).focus_handle : explorer->read(app).focus_handle;
    use_autofocus(fw::child_id(browser_element("file-browser", id),
                               "focus-" + std::to_string(focus_generation)),
                  target, fw::Duration{}, window, app);
  }

  // ---- Toolbar ----
  fw::Div toolbar = fw::div()
                        .h(fw::px(56))
                        .flex_none()
                        .flex()
                        .items_center()
                        .gap(fw::rems(0.25f))
                        .px_(fw::rems(0.75f))
                        .border_b(1)
                        .border_color(theme.line);
  // Back and Forward are enabled from the history stacks as they are at this draw, so a change to
  // a stack shows on the buttons only after the browser is redrawn.
  toolbar.child(
      button_on_click(toolbar_button(browser_element("file-browser-back", id),
                                     "i-lucide-chevron-left", "Back", !back_stack.empty()),
                      on_browser(weak, [](FileBrowser& b, BrowserCx& c, fw::Window&) { go_back(b, c); }))
          .render(window, app));
  toolbar.child(
      button_on_click(toolbar_button(browser_element("file-browser-forward", id),
                                     "i-lucide-chevron-right", "Forward", !forward_stack.empty()),
                      on_browser(weak, [](FileBrowser& b, BrowserCx& c, fw::Window&) { go_forward(b, c); }))
          .render(window, app));
  // Where the current folder has nothing above it, the button stays in the toolbar but is
  // disabled, and the items after it keep their place.
  const bool has_parent = folder_above(current_dir).has_value();
  toolbar.child(
      button_on_click(toolbar_button(browser_element("file-browser-up", id), "i-lucide-arrow-up",
                                     "Parent folder", has_parent),
                      on_browser(weak, [](FileBrowser& b, BrowserCx& c, fw::Window&) { go_to_parent(b, c); }))
          .render(window, app));
  toolbar.child(breadcrumb_box(*this, cx, window));
  if (save || options.directories) {
    toolbar.child(
        button_on_click(toolbar_button(browser_element("file-browser-new-folder", id),
                                       "i-lucide-folder-plus", "New folder", true),
                        on_browser(weak, [](FileBrowser& b, BrowserCx& c, fw::Window& w) {
                          // The new folder's name is edited in the explorer, a separate entity,
                          // hence the nested update. No parent is passed, which means the folder
                          // being shown: with `/w` open, the edit's parent is `/w`.
                          b.explorer->update(c.app(), [&](FileExplorer& e, ExplorerCx& ecx) {
                            start_new_folder_in(e, ecx, std::nullopt, w);
                          });
                        }))
            .render(window, app));
  }
  // The element is built anew for each frame, while the typed text lives in the `search_input`
  // entity and survives redraws.
  Input search = new_input(browser_element("file-browser-search", id), *search_input);
  search.leading_icon = "i-lucide-search";
  search.placeholder = "Search";
  search.aria_label = "Search";
  search.size = InputSize::sm;
  search.size_set = true;
  search.full_width = true;
  // The input fills a box of fixed width that does not shrink, so the breadcrumb is what gives way
  // when the toolbar gets tight.
  toolbar.child(fw::AnyElement(fw::div()
                                   .w(fw::px(narrow ? 120 : 176))
                                   .flex_none()
                                   .child(std::move(search).render(window, app))));
  // Closing runs the same function as the footer's Cancel button, so both end the dialog in the
  // same way.
  if (closable) {
    toolbar.child(
        button_on_click(toolbar_button(browser_element("file-browser-close", id), "i-lucide-x",
                                       "Close", true),
                        on_browser(weak, [](FileBrowser& b, BrowserCx& c, fw::Window&) {
                          cancel_file_browser(b, c);
                        }))
            .render(window, app));
  }

  // ---- Content row ----
  fw::Div list = fw::div()
                     .id(browser_element("file-browser-list", id))
                     .flex_1()
                     .min_w(fw::px(0))
                     .min_h(fw::px(0))
                     .p(fw::rems(0.5f));
  // This is only the highlight while files from outside are dragged over the list. The drop itself
  // is handled by the root element, so paths released on the sidebar or the footer are taken as
  // well.
  fw::StyleRefinement hovering;
  fw::Hsla drop_tint = theme.primary;
  drop_tint.a *= 0.08f;
  hovering.background = fw::Fill(drop_tint);
  std::move(list).drag_over<fw::ExternalPaths>(std::move(hovering));
  // The rows are brought up to date first: a search may have emptied them since they were drawn.
  if (!search_text.empty()) {
    explorer->update(app, [](FileExplorer& e, ExplorerCx& ecx) { rebuild_rows(e, ecx); });
  }
  // Read after the rebuild above, so that the check below sees rows that match the current search.
  const FileExplorer& shown_explorer = explorer->read(app);
  // An empty folder without a search is left to the explorer to show. Rows still marked dirty may
  // be out of date, so they are not taken as proof that nothing matches.
  if (!search_text.empty() && shown_explorer.rows.empty() && !shown_explorer.rows_dirty) {
    Empty empty(browser_element("file-browser-no-matches", id));
    empty.icon = "i-lucide-search-x";
    empty.title = std::make_shared<const std::string>("No matches");
    empty.variant = EmptyVariant::Plain;
    std::move(list).flex().items_center().justify_center().child(
        std::move(empty)
            .with_description(fmt::format("Nothing here is called \u201c{}\u201d.", search_text))
            .render(window, app));
  } else {
    // Cached in the box it fills: a frame that redraws the dialog around it (a typed path, a
    // changed status) reuses the rows as they were drawn.
    fw::StyleRefinement fill;
    fill.width = fw::layout::percent(100);
    fill.height = fw::layout::percent(100);
    std::move(list).child(fw::AnyView(*explorer).cached(fill).into_element());
  }
  // The zero minimum height lets this row be smaller than its content, so a long list stays inside
  // the fixed body and does not stretch it.
  fw::Div content = fw::div().flex_1().min_h(fw::px(0)).flex().child(fw::AnyElement(std::move(list)));
  // The pane needs a wide window, the option, and a dialog that does not pick folders; its 256
  // pixels are otherwise left to the list.
  if (!narrow && options.preview && !folder_mode) content.child(preview_pane(*this, id, window, app));

  fw::Div main = fw::div()
                     .flex_1()
                     .min_w(fw::px(0))
                     .flex()
                     .flex_col()
                     .child(fw::AnyElement(std::move(toolbar)))
                     .child(fw::AnyElement(std::move(content)));
  // The height is fixed, so the dialog keeps its size from one folder to the next. Of the 400
  // pixels the toolbar takes 56, which leaves 344 for the list and the preview.
  fw::Div body = fw::div().h(fw::px(400)).flex();
  if (!places.empty()) body.child(places_sidebar(*this, cx, window));
  body.child(fw::AnyElement(std::move(main)));

  // ---- Footer ----
  fw::Div field = fw::div();
  // In the narrow layout the field claims the full width, and together with the footer's wrapping
  // this moves the status and the buttons to the lines below it.
  if (narrow) {
    std::move(field).w_full();
  } else {
    std::move(field).w(fw::px(304)).flex_none();
  }
  // Save mode requires `file_name_input` to be set, since it is dereferenced here. Either field
  // gets its own key handler, which sees a key before the root's does.
  if (save) {
    Input name = new_input(browser_element("file-browser-name", id), *file_name_input);
    name.leading_icon = "i-lucide-file-pen";
    name.placeholder = "File name";
    name.aria_label = "File name";
    name.full_width = true;
    // An error colors the name field as well as the status line. With the path field, the status
    // line is the only place in this function that shows it.
    if (error) {
      name.color = theme::ColorRole::Error;
      name.highlight = true;
    }
    std::move(field)
        .on_key_down(on_browser_key(weak, &on_file_name_key_down))
        .child(std::move(name).render(window, app));
  } else {
    // The path field is a view of its own and not an element built here, so it can redraw for a
    // typed letter without the explorer's rows being drawn again.
    std::move(field)
        .on_key_down(on_browser_key(weak, &on_path_key_down))
        .child(fw::AnyElement(fw::AnyView(*path_input)));
  }
  // The status takes the space between the field and the buttons, and a long text is truncated
  // there so that the buttons keep their room.
  fw::Div status = fw::div()
                       .flex_1()
                       .min_w(fw::px(0))
                       .truncate()
                       .text_size(fw::rems(0.875f))
                       .line_height({fw::LineHeight::Unit::Rem, 1.25f})
                       .text_color(error ? theme.error : theme.text_muted)
                       .child(fw::AnyElement(fw::text(browser_status_text(*this, chosen))));
  Button cancel = button_on_click(new_button(browser_element("file-browser-cancel", id), "Cancel"),
                                  on_browser(weak, [](FileBrowser& b, BrowserCx& c, fw::Window&) {
                                    cancel_file_browser(b, c);
                                  }));
  std::move(cancel)
               .with_color(theme::ColorRole::Neutral)
               .with_variant(theme::ColorVariant::Outline);
  // The same submit function serves opening and saving; only the label differs with the options.
  Button confirm =
      button_on_click(new_button(browser_element("file-browser-confirm", id),
                                 confirm_button_label(options)),
                      on_browser(weak, [](FileBrowser& b, BrowserCx& c, fw::Window&) {
                        submit_file_browser_path(b, c);
                      }));
  // Uses the choice computed at the start of the render, so the button is disabled in every frame
  // that has nothing chosen.
  confirm.disabled = chosen.empty();
  fw::Div footer = fw::div()
                       .flex_none()
                       .flex()
                       .items_center()
                       .gap(fw::rems(0.75f))
                       .px_(fw::rems(1))
                       .py(fw::rems(0.75f))
                       .border_t(1)
                       .border_color(theme.line)
                       .child(fw::AnyElement(std::move(field)))
                       .child(fw::AnyElement(std::move(status)))
                       .child(std::move(cancel).render(window, app))
                       .child(std::move(confirm).render(window, app));
  // Wrapping is enabled only here: in the wide layout the field, the status and the buttons share
  // one line.
  if (narrow) std::move(footer).flex_wrap();

  // The root's key listener gets the keys that the fields inside it did not take, and its drop
  // listener covers the whole dialog.
  return fw::AnyElement(fw::div()
                            .id(browser_element("file-browser", id))
                            .key_context("FileBrowser")
                            .w_full()
                            .flex()
                            .flex_col()
                            .on_key_down(on_browser_key(weak, &on_root_key_down))
                            .on_drop<fw::ExternalPaths>([weak](const fw::ExternalPaths& dropped,
                                                               fw::Window&, fw::App& a) {
                              // The dropped paths are only lent to the listener, so they are
                              // copied into a vector of their own before the browser is updated.
                              std::vector<path> paths(dropped.paths.begin(), dropped.paths.end());
                              static_cast<void>(weak.update(a, [&](FileBrowser& b, BrowserCx& c) {
                                on_external_drop(b, c, paths);
                              }));
                            })
                            .child(fw::AnyElement(std::move(body)))
                            .child(fw::AnyElement(std::move(footer))));
}

}  // namespace vorl::components
