/*
 * Builds the shelf menu in two steps: shelf_check_items turns the shelves and a series list into
 * item groups, and shelf_menu hangs those groups on a trigger. Picking a shelf passes a ready-made
 * change to the hook, which shelf_change_hook can make from a mutation, while the last item opens
 * the shelf dialog with the same series.
 */
#include "app/widgets/shelves/shelf_menu.h"

#include <fmt/format.h>

#include <memory>
#include <utility>

#include "app/data/mutations.h"
#include "ui-library/components/menu/root.h"

namespace velpra::ui::widgets {

ShelfChangeHook shelf_change_hook(ShelfWrite write) {
  return [write = std::move(write)](data::ShelfChange change, fw::App& app) {
    // Callers follow the run through the mutation's state and the refetched shelves.
    auto run = vorl::query::mutate(write, std::move(change), app);
    // The handle is a local that ends with this call, so an unfinished run is detached to go on
    // without it.
    if (run.valid() && !run.is_finished()) run.detach();
  };
}

std::vector<vorl::components::MenuGroup> shelf_check_items(std::string_view item_prefix,
                                                           const records::Shelves& shelves,
                                                           const data::SeriesList& series,
                                                           ShelfChangeHook hook,
                                                           fw::Entity<ShelfDialog> dialog) {
  using vorl::components::MenuItem;
  // The callbacks outlive this call, so they share ownership of the hook and the list instead of
  // referring to the parameters.
  const auto shared_hook = std::make_shared<const ShelfChangeHook>(std::move(hook));
  const auto listed = std::make_shared<const data::SeriesList>(series);

  vorl::components::MenuGroup shelf_items;
  for (const auto& shelf : shelves.shelves) {
    const bool ticked = data::shelf_checked(*listed, shelves, shelf.id);
    MenuItem item = vorl::components::menu_item(
        shelf.name, fmt::format("{}-shelf-{}", item_prefix, shelf.id));
    item.icon = ticked ? "i-lucide-square-check" : "i-lucide-square";
    // The change is fixed together with the tick, so a pick does what the item showed. With a and
    // b on the shelf and a, b, c listed, the item is unticked and the change adds all three.
    data::ShelfChange change = data::toggle_shelf_membership(*listed, shelves, shelf.id);
    item.on_select = [shared_hook, change = std::move(change)](const std::string&, fw::Window&,
                                                               fw::App& app) {
      (*shared_hook)(change, app);
    };
    shelf_items.push_back(std::move(item));
  }

  MenuItem add = vorl::components::menu_item("New shelf…", fmt::format("{}-shelf-new", item_prefix));
  add.icon = "i-lucide-plus";
  add.on_select = [listed, dialog = std::move(dialog)](const std::string&, fw::Window&,
                                                       fw::App& app) {
    shelf_dialog_open_create(dialog, *listed, app);
  };

  std::vector<vorl::components::MenuGroup> groups;
  // An empty group is left out, so without shelves "New shelf…" is in the first group as well as
  // the last.
  if (!shelf_items.empty()) groups.push_back(std::move(shelf_items));
  groups.push_back({std::move(add)});
  return groups;
}

fw::AnyElement shelf_menu(std::string menu_prefix, fw::AnyElement trigger,
                          std::vector<vorl::components::MenuGroup> groups) {
  // The content's id is built before the prefix is moved into the trigger's call below.
  auto content = vorl::components::new_menu_props_with_string_id(menu_prefix + "-content");
  content.groups = std::move(groups);
  content.min_width = kShelfMenuWidth;
  auto menu = vorl::components::menu_with_trigger(std::move(menu_prefix), std::move(trigger),
                                                  std::move(content));
  menu.side_offset = 8;
  // Flush with the trigger's end: its buttons close their rows of controls.
  menu.align = vorl::components::FloatingAlign::End;
  return fw::AnyElement(std::move(menu));
}

}  // namespace velpra::ui::widgets
