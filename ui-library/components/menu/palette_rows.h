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

// `laid_out`, when given, is told the row's bounds after each layout.
fw::AnyElement render_palette_row(
    const PaletteResultRow& row, std::size_t position, const CommandPaletteGroup* group,
    const PaletteRowShared& props, const std::shared_ptr<const PaletteContext>& context,
    bool highlighted, bool selected, fw::Window& window, fw::App& app,
    std::move_only_function<void(const fw::Bounds&, fw::Window&, fw::App&)> laid_out = {});

// A result row drawn as a view of its own, cached in a box of the height it laid out last time,
// so that a highlight moved by the pointer draws the two rows it concerns and nothing else. The
// row reads its highlight from the palette's state when it renders.
struct PaletteRowView {
  PaletteResultRow row;
  std::size_t position = 0;
  const CommandPaletteGroup* group = nullptr;  // in `context->groups`
  std::shared_ptr<const PaletteRowShared> props;
  std::shared_ptr<const PaletteContext> context;
  bool selected = false;
  std::uint64_t signature = 0;  // of everything that sizes the row
  std::optional<float> height;  // as laid out while `signature` held

  fw::AnyElement render(fw::Window& window, fw::Context<PaletteRowView>& cx);
};

// The signature of what sizes a row; none when its height may follow anything else (a caller
// slot, or a trailing icon shown only while highlighted).
std::optional<std::uint64_t> palette_row_signature(const PaletteResultRow& row,
                                                   const CommandPaletteGroup* group,
                                                   const PaletteRowShared& props, bool selected,
                                                   fw::Window& window);

// The views of one palette's rows by position, kept while the palette is drawn. The palette never
// notifies the holder, so the rows' own changes do not draw it.
struct PaletteRowViews {
  std::vector<std::optional<fw::Entity<PaletteRowView>>> by_position;
};

// A row of the palette: drawn in its view, cached in a box of the height it laid out while it
// looked as it does now (its id then in `view_id`); otherwise drawn in place, its view told the
// height for next time.
fw::AnyElement palette_row_element(PaletteRowViews& views, const PaletteResultRow& row,
                                   std::size_t position, const CommandPaletteGroup* group,
                                   const std::shared_ptr<const PaletteRowShared>& props,
                                   const std::shared_ptr<const PaletteContext>& context,
                                   bool highlighted, bool selected,
                                   std::optional<fw::EntityId>& view_id, fw::Window& window,
                                   fw::App& app);

// The rows [start, end) of a flattened result list, for the virtual list: each entry is the
// position of its group among `groups` and the row. With `views`, rows stand in views of their
// own as the palette's do.
struct PaletteRowRange {
  std::vector<std::string> selected;
  std::shared_ptr<const PaletteContext> context;
  std::shared_ptr<const std::vector<std::pair<std::size_t, PaletteResultRow>>> rows;
  std::shared_ptr<const std::vector<CommandPaletteGroup>> groups;
  std::shared_ptr<const PaletteRowShared> props;
  std::optional<fw::Entity<PaletteRowViews>> views;

  std::vector<fw::AnyElement> operator()(std::size_t start, std::size_t end, fw::Window& window,
                                         fw::App& app) const;
};

}  // namespace vorl::components
