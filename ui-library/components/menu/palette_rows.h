#pragma once
// One result row of the command palette: the leading icon, loading icon, avatar or colour dot;
// the label line (prefix, label, suffix) with the matched characters marked; the description;
// the trailing chevron, key hints or group icon and the check mark; its highlighted, active,
// selected and disabled looks, accessibility data and pointer listeners. Rows keep nothing: the
// framework keeps their colour fade and loading icon under their ids. UI thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/window/window.h"
#include "ui-library/components/forms/size.h"
#include "ui-library/components/menu/palette_search.h"
#include "ui-library/components/menu/palette_state.h"

namespace vorl::components {

// Which part of a row a caller slot replaces.
enum class PalettePart : std::uint8_t { Item = 0, Leading = 1, Label = 2, Description = 3, Trailing = 4 };

// What a slot renderer is told about the row it draws.
struct PaletteItemContext {
  std::size_t position = 0;
  ComponentSize size = ComponentSize::Md;
  bool active = false;  // highlighted, or drawn active
};

using PaletteSlotRenderer = std::function<fw::AnyElement(
    const PaletteResultRow&, const PaletteItemContext&, fw::Window&, fw::App&)>;

// Applies to a row when the part matches and its name equals the row's slot name (the item's,
// else the group's), or neither has one; the first that applies wins.
struct PaletteSlot {
  std::optional<std::string> name;
  PalettePart part = PalettePart::Item;
  PaletteSlotRenderer render;
};

const PaletteSlot* find_palette_slot(std::span<const PaletteSlot> slots, PalettePart part,
                                     const CommandPaletteItem& item,
                                     const CommandPaletteGroup* group);

// What every row of one render shares.
struct PaletteRowShared {
  std::vector<PaletteSlot> item_slots;
  fw::ElementId palette_id;
  std::string selected_icon = "i-lucide-check";
  std::string children_icon = "i-lucide-chevron-right";
  std::string loading_icon = "i-lucide-loader-circle";
  ComponentSize size = ComponentSize::Md;
};

// The colour dot of a `chip`, in px, by size.
float palette_chip_dot_size(ComponentSize size);

// A chip's dot of `dot` px in `color`, centred in a square of the row's icon size.
fw::AnyElement chip_dot_element(float icon_size, float dot, fw::Hsla color);

fw::AnyElement render_palette_row(const PaletteResultRow& row, std::size_t position,
                                  const CommandPaletteGroup* group, const PaletteRowShared& props,
                                  const std::shared_ptr<const PaletteContext>& context,
                                  bool highlighted, bool selected, fw::Window& window,
                                  fw::App& app);

// The rows [start, end) of a flattened result list, for the virtual list: each entry is the
// position of its group among `groups` and the row.
struct PaletteRowRange {
  std::vector<std::string> selected;
  std::shared_ptr<const PaletteContext> context;
  std::shared_ptr<const std::vector<std::pair<std::size_t, PaletteResultRow>>> rows;
  std::shared_ptr<const std::vector<CommandPaletteGroup>> groups;
  std::shared_ptr<const PaletteRowShared> props;

  std::vector<fw::AnyElement> operator()(std::size_t start, std::size_t end, fw::Window& window,
                                         fw::App& app) const;
};

}  // namespace vorl::components
