#pragma once
// The shelf menu: every shelf as a tick item over a list of series (the series a page shows, or a
// selection) and "New shelf…" at the end. A shelf shows ticked when every listed series is on it;
// picking it takes them all off, picking an unticked (or partly filled) shelf puts them all on.
// The series page's head and the library page's selection bar build theirs with their own
// prefixes. UI thread only.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/writes.h"
#include "app/widgets/dialog_input.h"
#include "app/widgets/shelves/shelf_dialog.h"
#include "framework/element/element.h"
#include "src/records/payloads.h"
#include "ui-library/components/menu/items.h"

namespace velpra::ui::widgets {

inline constexpr float kShelfMenuWidth = 220;

// Runs a page's shelf write with one change.
using ShelfChangeHook = std::function<void(data::ShelfChange, fw::App&)>;

// The hook that runs `write`, not waiting for it.
ShelfChangeHook shelf_change_hook(ShelfWrite write);

// The menu's item groups: [the shelves] and ["New shelf…"], or only ["New shelf…"] when there is
// no shelf. Items are named "{prefix}-shelf-{id}" and "{prefix}-shelf-new" (their values); the
// tick state and the series are those of this call.
std::vector<vorl::components::MenuGroup> shelf_check_items(std::string_view item_prefix,
                                                           const records::Shelves& shelves,
                                                           const data::SeriesList& series,
                                                           ShelfChangeHook hook,
                                                           fw::Entity<ShelfDialog> dialog);

// The dropdown over `trigger`: its id is `menu_prefix`, its content "{menu_prefix}-content",
// 220 px wide, 8 px from the trigger.
fw::AnyElement shelf_menu(std::string menu_prefix, fw::AnyElement trigger,
                          std::vector<vorl::components::MenuGroup> groups);

}  // namespace velpra::ui::widgets
