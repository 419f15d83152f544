/*
 * Builds the panel that hangs below a horizontal navigation bar, together with its arrow.
 * Rendering asks the shared presence whether anything is still mounted, picks the item to show,
 * collects its content, and nests panel, row and motion layer inside an absolutely placed wrapper.
 * Positions come from the root and trigger bounds in NavMenuState, so they rest on an earlier
 * layout measurement. The offset arithmetic is kept apart as a pure function of plain numbers.
 */
#include "ui-library/components/navigation/menu_viewport.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "framework/element/canvas.h"
#include "ui-library/components/caret_marks.h"
#include "ui-library/components/motion/animated.h"
#include "ui-library/components/navigation/menu_content_list.h"
#include "ui-library/components/navigation/menu_item_pieces.h"
#include "ui-library/components/navigation/menu_state.h"
#include "ui-library/components/overlay/presence.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;

// Used both in the offset arithmetic and as the panel's real width; if the two differed, Center
// and End would miss their alignment.
constexpr float kNavPanelWidth = 240;
constexpr float kNavWindowMargin = 10;
constexpr std::uint32_t kNavPresenceNs = 100'000'000;
constexpr fw::Duration kNavArrowGlide = 200ms;

// Placed absolutely, so an opening panel takes no room in the bar's layout. Vertical content is
// not centred, because its panel is positioned by a margin counted from the row's start edge.
fw::Div nav_viewport_wrapper(const NavMenuContext& ctx) {
  fw::Div wrapper = fw::div()
                        .id(nav_child_id(ctx, "viewport", "wrapper"))
                        .absolute()
                        .top(fw::percent(100))
                        .left(fw::px(0))
                        .w_full()
                        .flex();
  if (ctx.content_orientation != NavMenuOrientation::Vertical) wrapper.justify_center();
  return wrapper;
}

// The indicator: filled with the panel's background, its two slanted sides in the panel's border
// colour (the base stays open over the panel's own border).
fw::AnyElement nav_arrow(fw::Hsla fill, fw::Hsla line) {
  // The first callback has nothing to prepare and returns a dummy int that the painting callback
  // ignores. The mark is captured by value, since painting happens after this function has
  // returned.
  return fw::AnyElement(
      fw::canvas([](const fw::Bounds&, fw::Window&, fw::App&) { return 0; },
                 [mark = NavIndicatorCaret{fill, line}](const fw::Bounds& b, int, fw::Window& w,
                                                         fw::App&) {
                   WindowMarkCanvas canvas(w);
                   paint_nav_indicator_caret(mark, {b.origin.x, b.origin.y}, canvas);
                 })
          .size_full());
}

}  // namespace

float nav_viewport_offset(float trigger_x, float trigger_width, float root_x, float root_left,
                          float window_width, NavViewportAlign align) {
  // The trigger's position relative to the root. A trigger at 400, 100 wide, with the root at 0
  // gives 400 + 50 - 120 = 330 for Center.
  const float a = trigger_x - root_x;
  float offset = 0;
  switch (align) {
    case NavViewportAlign::Start:
      offset = a;
      break;
    case NavViewportAlign::Center:
      offset = a + trigger_width / 2 - kNavPanelWidth / 2;
      break;
    default:
      offset = a + trigger_width - kNavPanelWidth;
      break;
  }
  const float floor = kNavWindowMargin - root_left;
  if (root_left + offset < kNavWindowMargin) offset = floor;
  // Runs after the left clamp and is bounded by floor again, so the left margin wins. Window 200,
  // root 0, offset 50: the overshoot is 50 + 240 - 200 + 10 = 100, which gives -50, and floor
  // lifts that to 10.
  if (root_left + offset + kNavPanelWidth > window_width - kNavWindowMargin) {
    offset = std::max(
        offset - (root_left + offset + kNavPanelWidth - window_width + kNavWindowMargin), floor);
  }
  return std::round(offset);
}

fw::AnyElement render_nav_viewport(const NavMenuContext& ctx, fw::Window& window, fw::App& app) {
  const theme::ResolvedTheme& t = ctx.theme;
  const std::optional<std::string> open_value =
      ctx.open->empty() ? std::nullopt : std::optional(ctx.open->front());
  // The shared presence: 100 ms (none with reduced motion), a back claim while open, the settle
  // timer, and the back gesture's progress while it holds the topmost claim.
  const OverlayPresence presence =
      use_presence_state(nav_child_id(ctx, "viewport", "presence"), open_value.has_value(),
                         kNavPresenceNs, true, true, window, app);

  fw::Div wrapper = nav_viewport_wrapper(ctx);
  const bool keep_all = !ctx.unmount_on_hide && !ctx.content_entries.empty();
  if (!keep_all && !presence.mounted) return fw::AnyElement(std::move(wrapper));

  // Values needed further down are copied out, because next_nav_content receives the mutable app
  // later; s is not read again after the trigger lookup.
  const NavMenuState& s = ctx.handle.state.read(app);
  const std::optional<std::string> last_open = s.last_open_value;
  const std::optional<NavBounds> root_bounds = s.root_bounds;

  // The open item, or else the last one while the exit runs. When this stays empty nothing is
  // visible, and the render goes on just for kept contents.
  std::optional<std::string> shown;
  if (presence.mounted) shown = open_value ? open_value : last_open;
  std::string content_value;
  if (shown) {
    content_value = *shown;
  } else if (keep_all) {
    content_value = ctx.content_entries.front().value;
  } else {
    return fw::AnyElement(std::move(wrapper));
  }
  std::optional<NavBounds> trigger;
  if (auto it = s.trigger_bounds.find(content_value); it != s.trigger_bounds.end()) {
    trigger = it->second;
  }

  const float max_height = shown ? 0.7f * window.viewport_size().height : 0;
  std::vector<fw::AnyElement> contents;
  NavContentWalk walk{keep_all, content_value, max_height, shown};
  while (auto content = next_nav_content(walk, ctx, window, app)) {
    contents.push_back(std::move(*content));
  }
  if (contents.empty()) return fw::AnyElement(std::move(wrapper));

  const float root_x = root_bounds ? root_bounds->origin.x : 0;
  const float root_width = root_bounds ? root_bounds->size.width : 0;
  const bool vertical_content = ctx.content_orientation == NavMenuOrientation::Vertical;
  float offset = 0;
  if (vertical_content && shown && trigger) {
    const float root_left = root_x + window.element_offset().x;
    offset = nav_viewport_offset(trigger->origin.x, trigger->size.width, root_x, root_left,
                                 window.viewport_size().width, ctx.viewport_align);
  }

  // In kept mode one id serves all items, so the panel stays the same element across switches;
  // otherwise the id follows the shown item.
  fw::Div panel =
      fw::div()
          .id(nav_child_id(ctx, "viewport", keep_all ? "kept" : content_value))
          .relative()
          .flex_none()  // its own width, even where the bar is narrower than offset and panel
          .overflow_hidden()
          .bg(t.surface)
          .border(1)
          .border_color(t.line)
          .rounded(t.radius_px)
          .shadow(
              {fw::BoxShadow{
                   .offset = {0, 10}, .blur = 15, .spread = -3, .color = fw::Hsla{0, 0, 0, 0.1f}},
               fw::BoxShadow{
                   .offset = {0, 4}, .blur = 6, .spread = -4, .color = fw::Hsla{0, 0, 0, 0.1f}}});
  if (vertical_content) {
    panel.w(fw::px(kNavPanelWidth));
    if (ctx.right_to_left) {
      // Right to left the row starts at its right edge, so the offset becomes a right margin: a
      // root 600 wide with offset 100 leaves 600 - 100 - 240 = 260, and the panel's left edge is
      // at 100 again.
      panel.mr(fw::px(std::max(root_width - offset - kNavPanelWidth, 0.0f)));
    } else {
      panel.ml(fw::px(offset));
    }
  } else if (!ctx.layout.viewport_fit_content) {
    panel.w_full();
  }
  if (!shown) panel.hidden();
  if (shown) {
    panel = fw::Div(
        std::move(panel).on_hover([handle = ctx.handle, schedules = !ctx.keep_open_on_leave](
                                      bool on, fw::Window& w, fw::App& a) {
          on_viewport_hover(handle, schedules, on, w, a);
        }));
  }
  for (auto& c : contents) panel.child(std::move(c));

  fw::Div row = fw::div().relative().w_full().flex();
  if (!vertical_content) row.justify_center();
  row.child(fw::AnyElement(std::move(panel)));
  if (ctx.arrow && shown && trigger) {
    // The arrow is a sibling of the panel, since the panel clips its overflow. Its 14 px box
    // starts at -7, so its middle lies at x = 0 and the animated x can be the trigger's centre
    // itself. The id names no item, which lets a switch glide from the old position.
    motion::AnimatedElement x =
        motion::animated(nav_child_id(ctx, "indicator", "x"),
                         fw::AnyElement(fw::div()
                                            .absolute()
                                            .top(fw::px(-7))
                                            .left(fw::px(-7))
                                            .w(fw::px(14))
                                            .h(fw::px(7))
                                            .child(nav_arrow(t.surface, t.line))));
    x.animate.x = trigger->origin.x + trigger->size.width / 2 - root_x;
    x.transition = motion::Timed{kOverlayEasing, kNavArrowGlide};
    row.child(std::move(x).into_element());
  }

  // Wraps the whole row, so panel and arrow fade and scale together, under an id that stays the
  // same when the open item changes.
  motion::AnimatedElement panel_motion = overlay_motion(
      presence, fw::AnyElement(std::move(row)), nav_child_id(ctx, "viewport", "motion"),
      motion::MotionValues{0, 0, 0.95f, 0, 0, 0}, true, {0.5f, 0});
  wrapper.child(std::move(panel_motion).into_element());
  return fw::AnyElement(std::move(wrapper));
}

}  // namespace vorl::components
