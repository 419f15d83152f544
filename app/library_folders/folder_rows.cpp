/*
 * Builds the settings section that lists the library folders and the library page's menu for
 * adding series from files. Each render reads the folder list and the scan state afresh and draws
 * from those values, keeping nothing of its own between renders. The buttons and menu items do no
 * work themselves: their handlers hand over to the folder scanner, or to the local import, with
 * the window and app passed in at the click. What those change comes back through the same tracked
 * reads, which redraw the rows.
 */
#include "app/library_folders/folder_rows.h"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/library_folders/local_import.h"
#include "base/text/utf8.h"
#include "app/settings/persisted.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/menu/items.h"
#include "ui-library/components/menu/root.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::library_folders {
namespace {

namespace vc = vorl::components;
using vorl::theme::ColorRole;
using vorl::theme::ColorVariant;

// One line of text that is cut off when it does not fit. The zero minimum width matters: a flex
// child otherwise refuses to shrink below its content, and a long path would widen the row instead
// of being truncated. `size` and `line` are in rem.
fw::Div folder_row_line(std::string text, float size, float line, std::uint16_t weight,
                        fw::Hsla colour) {
  return fw::div()
      .truncate()
      .min_w(fw::px(0))
      .text_size(fw::rems(size))
      .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, line})
      .font_weight(weight)
      .text_color(colour)
      .child(fw::AnyElement(fw::text(std::move(text))));
}

// Takes the value before the label, while `menu_item` wants the label first, so the two are
// swapped here. Mixing them up compiles, as both are strings, and would show the id to the user.
vc::MenuItem local_files_item(std::string value, std::string label, std::string icon,
                              vc::MenuSelectCallback on_select) {
  vc::MenuItem item = vc::menu_item(std::move(label), std::move(value));
  item.icon = std::move(icon);
  item.on_select = std::move(on_select);
  return item;
}

// An import item: picks folders of chapters, or archives, and imports them.
vc::MenuItem add_files_menu_item(std::weak_ptr<vorl::router::RouterState> router, std::string id,
                                 std::string label, std::string icon, bool folders) {
  // The handler holds the router weakly, so an open menu does not keep it alive.
  return local_files_item(
      std::move(id), std::move(label), std::move(icon),
      [router = std::move(router), folders](const std::string&, fw::Window& w, fw::App& a) {
        pick_local_files(folders, w, router, a);
      });
}

}  // namespace

// `index` serves the element ids alone; what the forget button acts on is the folder's text.
fw::AnyElement render_library_folder_row(const std::string& folder, std::size_t index,
                                         const FolderScanState& state, fw::Hsla muted,
                                         fw::Window& window, fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const std::string name = folder_display_name(folder);
  auto forget =
      vc::new_button(fw::ElementId("library-folder-forget", static_cast<std::int64_t>(index)), "")
          .with_icon("i-lucide-folder-x")
          .with_color(ColorRole::Neutral)
          .with_variant(ColorVariant::Ghost);
  // The button shows just an icon, so this label is what tells assistive technology which folder
  // it forgets.
  forget.accessible_label = fmt::format("Forget the library folder {}", name);
  // The folder is captured by value because the click comes after this render, when the reference
  // may no longer be valid.
  forget = vc::button_on_click(std::move(forget),
                               [folder](const fw::ClickEvent&, fw::Window&, fw::App& a) {
                                 // This only asks. The folder stays listed until the question is
                                 // answered with yes.
                                 confirm_forget_library_folder(folder, a);
                               });
  // The text column takes the free width and may shrink, while the button's box keeps its size, so
  // a long path is truncated rather than pushing the button out of the row. The path is turned
  // into valid UTF-8 first, since a file name may hold bytes that are not.
  return fw::AnyElement(
      fw::div()
          .id(fw::ElementId("library-folder-row", static_cast<std::int64_t>(index)))
          .flex()
          .items_center()
          .justify_between()
          .gap(fw::rems(0.75f))
          .child(fw::div()
                     .flex()
                     .flex_col()
                     .flex_1()
                     .min_w(fw::px(0))
                     .child(folder_row_line(name, 0.875f, 1.25f, 500, theme.text_strong))
                     .child(folder_row_line(
                         fmt::format("{} \u00b7 {}", text::to_valid_utf8(text::name_bytes(folder)),
                                     folder_status_text(folder, state)),
                         0.75f, 1.0f, 400, muted)))
          .child(fw::div().flex_none().child(std::move(forget).render(window, app))));
}

fw::AnyElement render_library_folders_section(fw::Window& window, fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const std::vector<std::string> folders = settings::persisted_library_folders(app).get(app);
  // Without an installed scanner there is no signal; the default state then makes each row say
  // "Not scanned yet" and leaves the spinner off.
  const auto signal = folder_scan_state(app);
  const FolderScanState state = signal ? signal->get(app) : FolderScanState{};

  auto add = vc::button_on_click(
      vc::new_button(fw::ElementId("library-folder-add"), "Add library folder")
          .with_icon("i-lucide-folder-plus"),
      [](const fw::ClickEvent&, fw::Window& w, fw::App& a) { pick_library_folder(w, a); });
  // Disabled with no folders, because such a scan starts nothing and shows no toast, so a click
  // would go unanswered. A running removal does not set `scanning`: the button stays usable then,
  // and the scan waits for the removal to end.
  auto rescan = vc::button_on_click(
      vc::new_button(fw::ElementId("library-folder-rescan"), "Rescan")
          .with_icon("i-lucide-refresh-cw")
          .with_color(ColorRole::Neutral)
          .with_variant(ColorVariant::Outline)
          .with_loading(state.scanning)
          .with_disabled(state.scanning || folders.empty()),
      [](const fw::ClickEvent&, fw::Window&, fw::App& a) { rescan_library_folders(a); });
  rescan.accessible_label = std::string("Rescan library folders");

  // The buttons, then each folder (or the empty line), 1 rem apart.
  auto column = fw::div()
                    .flex()
                    .flex_col()
                    .gap(fw::rems(1.0f))
                    .max_w(fw::px(640))
                    .w_full()
                    .child(fw::div()
                               .flex()
                               .flex_wrap()
                               .gap(fw::rems(0.5f))
                               .child(std::move(add).render(window, app))
                               .child(std::move(rescan).render(window, app)));
  if (folders.empty()) {
    column.child(folder_row_line("No library folders yet.", 0.75f, 1.0f, 400, theme.text_muted)
                     .id(fw::ElementId("library-folders-empty")));
  }
  // Row ids follow the position in the list, so forgetting the first of three folders gives the
  // other two the ids 0 and 1.
  for (std::size_t i = 0; i < folders.size(); ++i) {
    column.child(render_library_folder_row(folders[i], i, state, theme.text_muted, window, app));
  }
  return fw::AnyElement(std::move(column));
}

fw::AnyElement local_files_menu(std::weak_ptr<vorl::router::RouterState> router, fw::Window& window,
                                fw::App& app) {
  auto trigger = vc::new_button(fw::ElementId("library-add-files-button"), "Add files")
                     .with_icon("i-lucide-folder-plus")
                     .with_color(ColorRole::Neutral)
                     .with_variant(ColorVariant::Ghost);
  trigger.accessible_label = "Add series from your files";
  // Built in a lambda called on the spot, so that the groups can be filled step by step. `router`
  // is copied into both import items; the folder items need none.
  vc::MenuContentOptions content = [&] {
    vc::MenuGroup group;
    group.push_back(add_files_menu_item(router, "library-add-folder", "A folder of chapters\u2026",
                                        "i-lucide-folder", true));
    group.push_back(add_files_menu_item(router, "library-add-archives", "CBZ or ZIP files\u2026",
                                        "i-lucide-file-archive", false));
    // The series imported once, then the folders that are watched.
    vc::MenuGroup watched;
    watched.push_back(local_files_item(
        "library-add-library-folder", "A library folder\u2026", "i-lucide-library",
        [](const std::string&, fw::Window& w, fw::App& a) { pick_library_folder(w, a); }));
    // With no folder set the item is left out, not disabled. The read is tracked, so the item
    // appears once a first folder is added.
    if (!settings::persisted_library_folders(app).get(app).empty()) {
      watched.push_back(local_files_item(
          "library-rescan-folders", "Rescan library folders", "i-lucide-refresh-cw",
          [](const std::string&, fw::Window&, fw::App& a) { rescan_library_folders(a); }));
    }
    auto made = vc::new_menu_props_with_static_id("library-add-files-content");
    made.groups = {std::move(group), std::move(watched)};
    return made;
  }();
  vc::DropdownMenu menu(fw::ElementId("library-add-files"), std::move(trigger).render(window, app),
                        std::move(content));
  return std::move(menu).render(window, app);
}

}  // namespace velpra::ui::library_folders
