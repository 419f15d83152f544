#pragma once
// The accordion: a column of items, each a trigger row (icon, label, chevron) above a body that
// opens and closes with an animated height. The open items are a list of indices the accordion
// keeps itself, takes from its caller or reads and writes through a model; only a change reaches
// `on_change`. Triggers are buttons with an expanded state, tab stops while enabled, walked with
// Up, Down, Home and End and toggled by a click or by Enter/Space (the framework's activation of
// a focused clickable). With `on_reorder`, items drag onto one another and the accordion reports
// (from, to); it moves nothing itself.
//
// Listeners use the values of the render that built them: two presses in one frame compute the
// same list, and the second finds it already held. Keyed state (open list, focus handles, tweens,
// measured heights) stays with item indices, not items, across a reorder. UI thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/style/style.h"
#include "framework/window/focus.h"
#include "framework/window/input.h"
#include "framework/window/view.h"
#include "ui-library/components/forms/shared.h"

namespace vorl::components {

// Open items by index, in the order the accordion keeps them.
using AccordionIndices = std::vector<std::size_t>;

struct AccordionItem {
  std::string label;    // empty: no text
  std::string content;  // plain body text, when no renderer applies
  std::optional<std::string> icon;
  std::optional<std::string> trailing_icon;  // this item's chevron, over the accordion's
  std::optional<std::string> slot;           // a name looked up in `Accordion::slots`
  bool disabled = false;
};

// Draws an item's body or whole content section: (index, item, app).
using AccordionRenderer =
    std::shared_ptr<const std::function<fw::AnyElement(std::size_t, const AccordionItem&, fw::App&)>>;
using AccordionOnChange = Controllable<AccordionIndices>::OnChange;
using AccordionOnReorder =
    std::function<void(std::pair<std::size_t, std::size_t>, fw::Window&, fw::App&)>;

// A two-way binding of the open list whose getter may have no list (then the accordion keeps its
// own and still writes every change through the setter).
struct AccordionModel {
  std::shared_ptr<const std::function<std::optional<AccordionIndices>(fw::App&)>> read;
  std::shared_ptr<const std::function<void(AccordionIndices, fw::App&)>> write;
};

struct Accordion {
  std::vector<AccordionItem> items;
  AccordionIndices default_value;  // seeds the own list once
  // Whole-content renderers chosen by an item's `slot` (first exact name match).
  std::vector<std::pair<std::string, AccordionRenderer>> slots;
  std::optional<AccordionIndices> value;  // the caller's list
  std::optional<float> label_size;        // px; 14 when none
  std::optional<float> body_size;         // px; 14 when none
  fw::ElementId id = "accordion";
  std::string trailing_icon = "i-lucide-chevron-down";
  AccordionRenderer body;     // an item's body inside the padded body box
  AccordionRenderer content;  // an item's whole content section, unwrapped
  std::shared_ptr<const AccordionOnChange> on_change;
  std::shared_ptr<const AccordionOnReorder> on_reorder;  // present: items can be dragged
  std::optional<AccordionModel> model;
  std::optional<fw::Hsla> content_color;  // the theme's body text colour when none
  bool multiple = false;                  // several items open at once
  bool collapsible = true;                // single mode: a press on the open item closes it
  bool disabled = false;                  // every item
  bool unmount_on_hide = true;            // a closed item's content is dropped, not kept hidden

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// The open list after a press on item `index`, computed from `open` as rendered; none when the
// press changes nothing (the open item in single mode that is not collapsible). Multiple mode
// adds in ascending order and removes every copy.
std::optional<AccordionIndices> toggle_open_index(const AccordionIndices& open, std::size_t index,
                                                  bool multiple, bool collapsible);

// Applies a new open list through what one render captured: nothing when it equals the current
// one (the own list's value, else the list as rendered); else stores it when owned, then tells.
void commit_accordion_value(const ControllableSetter<AccordionIndices>& setter,
                            AccordionIndices value, fw::Window& window, fw::App& app);

// What the render hands the body builder for one item.
struct AccordionBodyRequest {
  std::size_t index = 0;
  const AccordionItem& item;
  std::string_view content;
  float text_size = 14;
  AccordionRenderer content_slot;  // its element is the whole body, unwrapped
  AccordionRenderer body_slot;     // its element goes in the padded body box
};

// An item's body: the content slot's element as it is, else the body slot's element (or the
// content text) in a box with 14 px bottom padding at `text_size` and its line height.
fw::AnyElement accordion_item_element(const AccordionBodyRequest& request, fw::App& app);

// The root's key-down listener: Up/Down move the focus among enabled triggers (wrapping), Home
// and End to the first and last enabled one, and stop the key; with no trigger focused, or no
// enabled target, the key goes on.
void accordion_key_down(std::span<const fw::FocusHandle> triggers,
                        const std::vector<bool>& disabled, const fw::KeyDownEvent& event,
                        fw::Window& window);

// ---- Drag reordering ----

// What a dragged item carries: its accordion (as a whole global id), label and index.
struct AccordionDragPayload {
  fw::GlobalElementId accordion;
  std::string label;
  std::size_t index = 0;
};

// The card under the pointer while an item is dragged; it keeps what it was made with.
struct AccordionDragPreview {
  std::string label;
  std::optional<std::string> icon;
  fw::AnyElement render(fw::Window& window, fw::Context<AccordionDragPreview>& cx);
};

// The preview card: icon then label on the panel background with a large shadow.
fw::AnyElement accordion_drag_preview(const AccordionDragPreview& preview, fw::App& app);

// A new preview view for `payload`, with the dragged item's icon.
fw::AnyView new_accordion_drag_preview(const AccordionDragPayload& payload,
                                       std::optional<std::string> icon, fw::App& app);

}  // namespace vorl::components
