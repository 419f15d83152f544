#pragma once
// The small element builders the page grids share: the series card with its "Continue" shortcut,
// a card as one stop of a roving-focus group, a clickable card frame, the full-size page frame,
// the one-style wrapper and the picture of a given size. None keeps state of its own. UI thread.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/accessibility/accessibility.h"
#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/scene/scene.h"
#include "ui-library/components/image.h"
#include "ui-library/components/roving.h"
#include "ui-library/router/location.h"

namespace fw {
class App;
class Window;
}  // namespace fw

namespace velpra::ui::widgets {

// What a series card links to and shows.
struct SeriesLinkData {
  std::string source_id;
  std::string series_id;
  std::string title;
  std::optional<vorl::components::ImageOrigin> cover;  // none: the placeholder icon
  std::string resume_label;                            // shown after "Continue "
};

struct CardLayout {
  float card_width = 160;  // px; the cover is 2:3 below it
  std::optional<std::string> subtitle;
  bool show_progress = false;
  float progress = 0;  // clamped to 0..1
};

// Without a continue route: one link "series-card" to the series page. With one: the links
// "series-card-cover" and "series-card-open" to the series page and "series-card-resume"
// ("Continue " and the resume label) to the reader at the resume point.
fw::AnyElement render_series_card(const SeriesLinkData& series,
                                  const std::optional<vorl::router::Location>& continue_route,
                                  const CardLayout& layout, fw::Window& window, fw::App& app);

// `card` as item `index` of `count` in the group: the group's one tab stop when it is the active
// item (clamped to the last), arrow keys of the group move focus through it, a left press makes it
// active, and focus shows as a 2 px ring inside a fainter 3 px one. The focus sits on this frame,
// so the frame is the card's node for assistive technology: the link to `opens` named `label`
// (the card inside names nothing itself), and Enter on the focused card follows it.
fw::AnyElement roving_focus_card(const vorl::components::RovingFocus& group, std::size_t index,
                                 std::size_t count, fw::AnyElement card, std::string label,
                                 vorl::router::LinkTarget opens, fw::Window& window, fw::App& app);
// The same for a card that is a check box (a pick), whose node is `node`: Space or Enter on the
// focused card runs `toggle`, as a click on the card does.
fw::AnyElement roving_toggle_card(const vorl::components::RovingFocus& group, std::size_t index,
                                  std::size_t count, fw::AnyElement card,
                                  fw::accessibility::Properties node,
                                  std::function<void(fw::App&)> toggle, fw::Window& window,
                                  fw::App& app);

// A container with the pointing hand that follows `location` when clicked, through the window's
// navigator (an outside URL goes to the platform). `label` names it to assistive technology as a
// link; none: it names nothing (a frame around it does).
fw::AnyElement clickable_card_frame(fw::ElementId id, vorl::router::LinkTarget location,
                                    std::vector<fw::AnyElement> children,
                                    std::optional<std::string> label, fw::Window& window,
                                    fw::App& app);

// A full-size container holding `view` and then `content`.
fw::AnyElement page_frame_with_child(fw::AnyElement view, fw::AnyElement content);

// `element` in a full-width row that keeps it from shrinking below its content.
fw::AnyElement wrap_element(fw::AnyElement element);

// How big a sized picture is: given pixels, or the parent's whole box.
struct ImageSize {
  float width = 0;
  float height = 0;
  bool fill_parent = false;  // then width and height only choose the load size
  fw::ObjectFit fit = fw::ObjectFit::Contain;  // cover: fills the box, cut at its edges
};

// The library's picture of `source` at that size (under the size's fit, loaded through the
// library's books), with an optional colour matrix over its colours.
fw::AnyElement sized_image_element(vorl::components::ImageOrigin source, ImageSize size,
                                   std::optional<fw::ColorMatrix> matrix = std::nullopt);

}  // namespace velpra::ui::widgets
