/*
 * Draws the parts of a window that an app may have to supply itself: the frame with its border,
 * shadow and resize handles, the window buttons, and the title bar. WindowFrame pushes changed
 * settings to the platform window, wraps the content, and adds decoration when the window is
 * client-decorated. TitleBar decides which buttons go on which side and renders them through
 * WindowControls, which picks one of two button looks. Caption bars and buttons are marked as
 * control areas for the window's hit testing, while the other looks use mouse handlers that call
 * the platform window directly. Values that must outlast a frame, namely the applied settings and
 * the pending-move flag, live in element state.
 */
#include "ui-library/components/window.h"

#include <algorithm>
#include <array>
#include <utility>

#include "framework/accessibility/accessibility.h"
#include "framework/app/app.h"
#include "framework/element/canvas.h"
#include "framework/element/div.h"
#include "framework/element/media.h"
#include "framework/element/text.h"
#include "framework/window/window.h"
#include "framework/window/window_host.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/providers.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

// Margin left around a translucent client-decorated window. The platform is told the same number,
// so the two stay in step.
constexpr float kClientInset = 10;
constexpr float kHandleThickness = 10;
// Side of the square corner handles. Edge strips stop this far short of each end, so strips and
// corners do not overlap.
constexpr float kHandleCorner = 20;

// Applies a setter that exists only on a temporary div to a named one.
template <class F>
void amend(fw::Div& d, F&& f) {
  // The callable may return a reference to `d` itself. Moving into a local first avoids assigning
  // `d` from itself.
  fw::Div next = f(std::move(d));
  d = std::move(next);
}

// What shows behind the content: there is no blur or Mica here, and transparency only shows what
// is behind the window where a compositor draws that.
bool content_transparent(WindowBackground background, const fw::PlatformWindow* native) {
  // Without a platform window the answer is false, and the frame falls back to the theme's
  // opaque-by-choice surface colour.
  return background == WindowBackground::Transparent && native != nullptr &&
         native->supports_translucency();
}

// The union of the frame's hitboxes as the window's input region: transformed, clipped, empty
// ones left out, duplicates dropped.
std::vector<fw::Bounds> hitbox_region(const fw::Window& window) {
  std::vector<fw::Bounds> out;
  for (const auto& hitbox : window.hitboxes()) {
    const fw::Transform t = fw::hit_transform(hitbox);
    const fw::Bounds& b = hitbox.bounds;
    // All four corners are transformed because a rotation can make any of them the extreme one.
    // The result is their upright bounding box, so a 10 by 10 box turned by 45 degrees counts as
    // about 14.1 by 14.1.
    const std::array<fw::Point, 4> corners{
        fw::apply(t, b.origin), fw::apply(t, {b.origin.x + b.size.width, b.origin.y}),
        fw::apply(t, {b.origin.x, b.origin.y + b.size.height}),
        fw::apply(t, {b.origin.x + b.size.width, b.origin.y + b.size.height})};
    float left = corners[0].x, right = left, top = corners[0].y, bottom = top;
    for (const auto& p : corners) {
      left = std::min(left, p.x);
      right = std::max(right, p.x);
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
    }
    // The clip is applied after the transform, to the box as it lies in the window.
    const fw::Bounds rect =
        fw::intersect({{left, top}, {right - left, bottom - top}}, hitbox.clip);
    if (rect.size.width <= 0 || rect.size.height <= 0) continue;
    // Only exact repeats are dropped; overlapping rectangles both stay. The search is linear, so
    // the cost grows with the square of the number of distinct hitboxes.
    if (std::find(out.begin(), out.end(), rect) == out.end()) out.push_back(rect);
  }
  return out;
}

fw::WindowBackgroundAppearance platform_background(WindowBackground background) {
  // Converts by number, so both enums must keep their values in the same order.
  return static_cast<fw::WindowBackgroundAppearance>(static_cast<std::uint8_t>(background));
}

// Pushes what changed since the last frame to the platform window.
void apply_window_style(const WindowFrame& frame, float inset, fw::PlatformWindow& native,
                        fw::Window& window, fw::App& app) {
  // The global is optional, and so is the image in it. With neither, the icon step below is
  // skipped and the window keeps the icon it has.
  const auto* icon = app.try_global<AppIcon>();
  const std::shared_ptr<const fw::RenderImage> image = icon ? icon->render : nullptr;
  const auto passthrough = static_cast<std::uint8_t>(frame.pointer_passthrough);
  const auto corners = static_cast<std::uint8_t>(frame.corners);
  const auto background = static_cast<std::uint8_t>(frame.background);
  window.with_element_state<AppliedStyle>(
      fw::ElementId("vorlui-window-frame"),
      [&](std::optional<AppliedStyle> kept, fw::Window& w) {
        // On the first frame nothing is kept, so the comparisons below run against AppliedStyle's
        // defaults. A setting equal to its default is therefore not sent to the platform.
        AppliedStyle applied = kept.value_or(AppliedStyle{});
        if (applied.client_inset != inset) {
          native.set_client_inset(inset);
          applied.client_inset = inset;
        }
        if (applied.background != background) {
          native.set_background_appearance(platform_background(frame.background));
          applied.background = background;
        }
        // The corner preference is a Win32 window attribute; here the radius is all there is.
        applied.corners = corners;
        // Off lifts the region with nullopt, while All sets an empty list so that no part takes
        // input. The two values are not interchangeable. Hitboxes sends nothing here, because its
        // region has to come from a finished frame.
        if (applied.pointer_passthrough != passthrough) {
          if (frame.pointer_passthrough == PointerPassthrough::Off) {
            native.set_input_region(std::nullopt);
          } else if (frame.pointer_passthrough == PointerPassthrough::All) {
            native.set_input_region(std::vector<fw::Bounds>{});
          }
          applied.pointer_passthrough = passthrough;
          // Asks for one more frame after a change. The new value is recorded just above, so the
          // next pass finds no difference and the requests stop.
          w.request_animation_frame();
        }
        // Runs on each render in this mode, not just on a change of mode, since the hitboxes move
        // with the layout.
        if (frame.pointer_passthrough == PointerPassthrough::Hitboxes) {
          // Taken from the frame just drawn, so the region matches what is on screen.
          w.defer_after_draw([](fw::Window& drawn, fw::App& a) {
            // Looks the platform window up again from the drawn window instead of holding on to
            // the `native` reference past this call.
            if (auto* n = fw::platform_window_of(a, drawn)) n->set_input_region(hitbox_region(drawn));
          });
        }
        // Compares pointers, not pixels: a new image object is sent even if it looks the same, and
        // editing an image in place would go unnoticed. Keeping the pointer in the state also
        // keeps the image alive, so its address cannot be reused by another one.
        if (image && applied.icon != image) {
          native.set_icon(*image);
          applied.icon = image;
          w.request_animation_frame();
        }
        // The second half is the state kept for the next frame; the 0 is an unused result.
        return std::pair{0, std::move(applied)};
      });
}

// Pairs a resize edge with the cursor shown over its handle.
struct HandleShape {
  fw::ResizeEdge edge;
  fw::Cursor cursor;
};

// Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight.
constexpr std::array<HandleShape, 8> kHandles{{
    {fw::ResizeEdge::Top, fw::Cursor::ResizeUpDown},
    {fw::ResizeEdge::Bottom, fw::Cursor::ResizeUpDown},
    {fw::ResizeEdge::Left, fw::Cursor::ResizeLeftRight},
    {fw::ResizeEdge::Right, fw::Cursor::ResizeLeftRight},
    {fw::ResizeEdge::TopLeft, fw::Cursor::ResizeNwse},
    {fw::ResizeEdge::TopRight, fw::Cursor::ResizeNesw},
    {fw::ResizeEdge::BottomLeft, fw::Cursor::ResizeNesw},
    {fw::ResizeEdge::BottomRight, fw::Cursor::ResizeNwse},
}};

// Tells whether an edge can be dragged: a tiled side is held in place, and a corner needs both of
// its sides free. With only the left side tiled, Left, TopLeft and BottomLeft go and the other
// five handles stay.
bool handle_enabled(fw::ResizeEdge edge, const fw::WindowTiling& tiled) {
  switch (edge) {
    case fw::ResizeEdge::Top:
      return !tiled.top;
    case fw::ResizeEdge::Bottom:
      return !tiled.bottom;
    case fw::ResizeEdge::Left:
      return !tiled.left;
    case fw::ResizeEdge::Right:
      return !tiled.right;
    case fw::ResizeEdge::TopLeft:
      return !tiled.top && !tiled.left;
    case fw::ResizeEdge::TopRight:
      return !tiled.top && !tiled.right;
    case fw::ResizeEdge::BottomLeft:
      return !tiled.bottom && !tiled.left;
    case fw::ResizeEdge::BottomRight:
      return !tiled.bottom && !tiled.right;
  }
  return false;
}

// Builds one invisible handle, positioned absolutely against the frame's outer div. In a window
// 400 wide the top strip runs from x 20 to 380 and is 10 high, with a 20 by 20 square at either
// end.
fw::Div resize_handle(const HandleShape& handle) {
  using fw::ResizeEdge;
  auto d = fw::div().absolute().cursor(handle.cursor);
  const auto thick = fw::px(kHandleThickness), corner = fw::px(kHandleCorner), zero = fw::px(0);
  switch (handle.edge) {
    case ResizeEdge::Top:
      d.top(zero).left(corner).right(corner).h(thick);
      break;
    case ResizeEdge::Bottom:
      d.bottom(zero).left(corner).right(corner).h(thick);
      break;
    case ResizeEdge::Left:
      d.left(zero).top(corner).bottom(corner).w(thick);
      break;
    case ResizeEdge::Right:
      d.right(zero).top(corner).bottom(corner).w(thick);
      break;
    case ResizeEdge::TopLeft:
      d.top(zero).left(zero).size(corner);
      break;
    case ResizeEdge::TopRight:
      d.top(zero).right(zero).size(corner);
      break;
    case ResizeEdge::BottomLeft:
      d.bottom(zero).left(zero).size(corner);
      break;
    case ResizeEdge::BottomRight:
      d.bottom(zero).right(zero).size(corner);
      break;
  }
  return std::move(d).on_mouse_down(
      fw::MouseButton::Left,
      [edge = handle.edge](const fw::MouseDownEvent&, fw::Window& w, fw::App& a) {
        // Keeps the press from also reaching handlers further out, which could treat it as a press
        // of their own.
        w.stop_propagation();
        auto* native = fw::platform_window_of(a, w);
        // Asked again at the press, because the window may have stopped being resizable since this
        // handle was rendered.
        if (native && native->is_resizable()) native->start_resize(edge);
      });
}

// What a window button does, from the pointer or from assistive technology.
void act_on_window(WindowButton button, const CloseCallback& on_close, fw::Window& window,
                   fw::App& app) {
  // A close callback replaces the default close: it runs instead of the request below, and works
  // even without a platform window. Both the pointer and the function it holds are checked, so an
  // empty callback falls through to the default.
  if (button == WindowButton::Close && on_close && *on_close) {
    (*on_close)(window, app);
    return;
  }
  auto* native = fw::platform_window_of(app, window);
  if (native == nullptr) return;
  switch (button) {
    case WindowButton::Minimize:
      native->minimize();
      break;
    case WindowButton::Maximize:
      // Maximize and Restore are the same call, so the button's label does not affect what happens
      // here.
      native->zoom();
      break;
    case WindowButton::Close:
      // Goes through the app's close request by handle, and does nothing when the window has no
      // handle.
      if (auto handle = fw::window_handle_of(app, window)) fw::request_close(app, *handle);
      break;
  }
}

// Returns the text that window_button uses both as accessible name and as element id. The id of
// the maximize button therefore changes between "Maximize" and "Restore" with the window's mode.
const char* button_label(WindowButton button, bool maximized) {
  switch (button) {
    case WindowButton::Minimize:
      return "Minimize";
    case WindowButton::Maximize:
      return maximized ? "Restore" : "Maximize";
    case WindowButton::Close:
      return "Close";
  }
  return "";
}

fw::WindowControlArea control_area_of(WindowButton button) {
  switch (button) {
    case WindowButton::Minimize:
      return fw::WindowControlArea::Minimize;
    case WindowButton::Maximize:
      return fw::WindowControlArea::Maximize;
    case WindowButton::Close:
      // Close shares the return after the switch, which also covers a value outside the enum.
      break;
  }
  return fw::WindowControlArea::Close;
}

// A button of either look: its id and accessible name are its label; assistive technology
// presses it like the pointer.
fw::Div window_button(WindowButton button, const char* label, bool inert,
                      const CloseCallback& on_close, std::optional<fw::WindowHandle> handle) {
  // The press action is given just the app, so the window is reached through its handle. Handle,
  // callback and flags are captured by value because the action runs after this call has returned.
  fw::accessibility::Properties props;
  props.role = fw::accessibility::Role::Button;
  props.name = label;
  return fw::div()
      .id(label)
      .accessibility(std::move(props))
      .on_accessibility_action(
          {fw::accessibility::Action::Kind::Press},
          [button, inert, on_close, handle](const fw::accessibility::Action&, fw::App& a) {
            // An inert button stays visible to assistive technology under its name, but pressing
            // it has no effect.
            if (inert || !handle) return;
            static_cast<void>(fw::update_window(
                a, *handle, [&](fw::Window& w, fw::PlatformWindow&, fw::App& app) {
                  act_on_window(button, on_close, w, app);
                }));
          });
}

fw::AnyElement caption_glyph_element(char32_t glyph, fw::Hsla colour) {
  // Paints the glyph as a path on a 10 by 10 canvas. The first callback has nothing to prepare, so
  // it returns a dummy int that the paint callback ignores.
  return fw::AnyElement(
      fw::canvas([](const fw::Bounds&, fw::Window&, fw::App&) { return 0; },
                 [glyph, colour](const fw::Bounds& bounds, int, fw::Window& w, fw::App&) {
                   // The button's text colour carries its hover and pressed looks.
                   fw::Hsla c = w.text_style().color;
                   // Just the alpha of `colour` is used; hue and lightness come from the inherited
                   // text style. A disabled button passes 0.5 and gets its own colour at half
                   // strength.
                   c.a *= colour.a;
                   // An unknown glyph has no path and leaves the canvas blank.
                   if (auto path = caption_glyph_path(glyph, bounds)) {
                     w.paint_path(std::move(*path), fw::Fill(c));
                   }
                 })
          .w(fw::px(10))
          .h(fw::px(10))
          .flex_none());
}

fw::AnyElement caption_button(WindowButton button, bool maximized, bool enabled, bool active,
                              bool inert, const CloseCallback& on_close,
                              std::optional<fw::WindowHandle> handle,
                              const theme::ResolvedTheme& theme) {
  const char* label = button_label(button, maximized);
  // The resting colour dims when the window is inactive. It is set as text colour on the button so
  // that the hover and pressed styles can override it for the glyph.
  const fw::Hsla glyph = active ? theme.text_body : theme.text_faint;
  auto d = window_button(button, label, inert, on_close, handle)
               .flex()
               .flex_none()
               .items_center()
               .justify_center()
               .w(fw::px(46))
               .h_full()
               .text_color(glyph);
  // A disabled button gets no hover or pressed look and no control area.
  if (enabled) {
    fw::StyleRefinement hover, pressed;
    // Close turns red with a white glyph. The pressed style sets the text colour too, so the glyph
    // stays white while the button is held.
    if (button == WindowButton::Close) {
      const fw::Hsla red{5.0f / 360.0f, 0.75f, 0.44f, 1};
      hover.background = fw::Fill(red);
      pressed.background = fw::Fill(fw::with_alpha(red, 0.9f));
      hover.text.color = pressed.text.color = fw::Hsla{0, 0, 1, 1};
    } else {
      // Scales the theme colour's own alpha instead of replacing it: an alpha of 0.8 gives a tint
      // of 0.048 on hover and 0.032 when pressed.
      hover.background = fw::Fill(fw::with_alpha(theme.text_body, theme.text_body.a * 0.06f));
      pressed.background = fw::Fill(fw::with_alpha(theme.text_body, theme.text_body.a * 0.04f));
      hover.text.color = theme.text_body;
    }
    amend(d, [&](fw::Div&& x) -> fw::Div&& {
      return std::move(x).hover(std::move(hover)).active(std::move(pressed));
    });
    // No click handler is attached to this look; the control area is what lets the window's hit
    // testing act on the button. Leaving it out makes an inert button deaf to the pointer while it
    // keeps its hover look.
    if (!inert) {
      amend(d, [&](fw::Div&& x) -> fw::Div&& {
        return std::move(x).window_control_area(control_area_of(button));
      });
    }
  }
  return fw::AnyElement(std::move(d).child(
      caption_glyph_element(caption_glyph(button, maximized), {0, 0, 0, enabled ? 1.0f : 0.5f})));
}

fw::AnyElement round_button(WindowButton button, bool maximized, bool active, bool inert,
                            const CloseCallback& on_close, std::optional<fw::WindowHandle> handle,
                            const theme::ResolvedTheme& theme, fw::Window& window, fw::App& app) {
  // The state matters just for the maximize button, which is the case left once Minimize and Close
  // are ruled out.
  const char* icon = button == WindowButton::Minimize ? "i-lucide-minus"
                     : button == WindowButton::Close  ? "i-lucide-x"
                     : maximized                      ? "i-lucide-copy"
                                                      : "i-lucide-square";
  fw::StyleRefinement hover, pressed;
  hover.background = fw::Fill(theme.surface_emphasis);
  pressed.background = fw::Fill(theme.line_strong);
  return fw::AnyElement(
      window_button(button, button_label(button, maximized), inert, on_close, handle)
          .flex()
          .flex_none()
          .items_center()
          .justify_center()
          .size(fw::px(24))
          .rounded(9999)
          .bg(fw::Fill(theme.surface_raised))
          .hover(std::move(hover))
          .active(std::move(pressed))
          .cursor(theme::pointer_cursor_enabled(app) ? fw::Cursor::PointingHand
                                                     : fw::Cursor::Arrow)
          .on_click([button, inert, on_close](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
            // Stops the click even when the button is inert, so it does not pass through to a
            // handler behind it.
            w.stop_propagation();
            if (!inert) act_on_window(button, on_close, w, a);
          })
          .child(Icon(icon)
                     .size(button == WindowButton::Close ? 14 : 12)
                     .color(active ? theme.text_body : theme.text_faint)
                     .render(window, app)));
}

// The buttons a bar shows on one side: the style's, less those not allowed.
std::vector<WindowButton> side_buttons(ControlsStyle style, bool left,
                                       const fw::PlatformWindow* native,
                                       const std::vector<WindowButton>& allowed) {
  // Order comes from the style or the platform layout; `allowed` only filters. An `allowed` of
  // {Close, Minimize} on a caption bar still shows Minimize before Close.
  std::vector<WindowButton> chosen;
  auto caption = [&] {
    // The fixed set sits on the right, so the left side stays empty.
    if (!left) chosen = {WindowButton::Minimize, WindowButton::Maximize, WindowButton::Close};
  };
  // Native matches neither branch and yields no buttons.
  if (style == ControlsStyle::Caption) {
    caption();
  } else if (style == ControlsStyle::Round) {
    // Round follows the platform's own layout for the side asked for. Without a window or a
    // reported layout it falls back to the fixed set.
    const auto layout = native ? native->button_layout() : std::nullopt;
    if (layout) {
      for (const auto& b : left ? layout->left : layout->right) {
        // Slots in the layout may be empty, and those are skipped.
        if (b) chosen.push_back(*b);
      }
    } else {
      caption();
    }
  }
  std::erase_if(chosen, [&](WindowButton b) {
    return std::find(allowed.begin(), allowed.end(), b) == allowed.end();
  });
  return chosen;
}

fw::Div title_text(std::string text, fw::Hsla colour) {
  // Not allowed to shrink, so a narrow bar takes the space from its flexible parts and not from
  // the title.
  return fw::div()
      .id("title")
      .flex_none()
      .text_size(fw::rems(0.875f))
      .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1.25f})
      .font_weight(500)
      .text_color(colour)
      .child(fw::AnyElement(fw::text(std::move(text))));
}

// A centre item's box blocks the bar beneath it: a press on a tool there neither hits the bar's
// drag area nor starts a move.
fw::Div centred_wrapper() { return fw::div().flex().flex_none().items_center().block_mouse(); }

}  // namespace

// Default and Round share 8, which also serves a value outside the enum. The frame uses the result
// just when the window is translucent and squares its corners otherwise.
float window_corner_radius(WindowCorners corners) {
  switch (corners) {
    case WindowCorners::Default:
    case WindowCorners::Round:
      return 8;
    case WindowCorners::RoundSmall:
      return 4;
    case WindowCorners::Square:
      return 0;
  }
  return 8;
}

// The values are keys that caption_glyph_path switches on, so the two functions must change
// together. The 0 at the end matches no case there and draws nothing.
char32_t caption_glyph(WindowButton button, bool maximized) {
  switch (button) {
    case WindowButton::Minimize:
      return 0xE921;
    case WindowButton::Maximize:
      return maximized ? 0xE923 : 0xE922;
    case WindowButton::Close:
      return 0xE8BB;
  }
  return 0;
}

// Builds the outline as a stroke 1 wide in a 10 by 10 square centred in `box`, or returns nothing
// for an unknown glyph. In a 46 by 32 box at the origin the square starts at (18, 11).
std::optional<fw::Path> caption_glyph_path(char32_t glyph, const fw::Bounds& box) {
  const float x = box.origin.x + (box.size.width - 10) / 2;
  const float y = box.origin.y + (box.size.height - 10) / 2;
  auto at = [&](float dx, float dy) { return fw::Point{x + dx, y + dy}; };
  fw::PathBuilder b;
  switch (glyph) {
    case 0xE921:  // a bar
      b.move_to(at(0, 5)).line_to(at(10, 5));
      break;
    case 0xE922:  // a square outline
      // Half steps put the middle of a 1-wide stroke between whole units: a line at 0.5 covers 0
      // to 1, so it stays inside the square and can look crisp.
      b.move_to(at(0.5f, 0.5f)).line_to(at(9.5f, 0.5f)).line_to(at(9.5f, 9.5f));
      b.line_to(at(0.5f, 9.5f)).close();
      break;
    case 0xE923:  // two offset squares, the back one showing above and to the right
      b.move_to(at(0.5f, 2.5f)).line_to(at(7.5f, 2.5f)).line_to(at(7.5f, 9.5f));
      b.line_to(at(0.5f, 9.5f)).close();
      // The back square is left open. It starts on the front square's top edge at (2.5, 2.5) and
      // ends on its right edge at (7.5, 7.5), so the hidden corner is not drawn.
      b.move_to(at(2.5f, 2.5f)).line_to(at(2.5f, 0.5f)).line_to(at(9.5f, 0.5f));
      b.line_to(at(9.5f, 7.5f)).line_to(at(7.5f, 7.5f));
      break;
    case 0xE8BB:  // an X
      b.move_to(at(0, 0)).line_to(at(10, 10)).move_to(at(10, 0)).line_to(at(0, 10));
      break;
    default:
      return std::nullopt;
  }
  return b.stroke(1);
}

std::optional<fw::AnyElement> app_icon_element(float size, fw::App& app) {
  const auto* icon = app.try_global<AppIcon>();
  // Returns nothing when there is no icon, so the caller adds no child and leaves no empty gap in
  // the bar.
  if (icon == nullptr || !icon->render) return std::nullopt;
  return fw::AnyElement(
      fw::LoadedImg(fw::ElementId("app-icon"),
                    [picture = icon->render](fw::Window&, fw::App&)
                        -> std::optional<
                            std::expected<std::shared_ptr<const fw::RenderImage>, std::string>> {
                      // The image is already in memory, so the loader hands it back at once. The
                      // captured pointer keeps it alive as long as the element.
                      return picture;
                    })
          .w(fw::px(size))
          .h(fw::px(size))
          .flex_none());
}

// Consumes the frame, since the children are moved out of it, so a frame object can be rendered
// once.
fw::AnyElement WindowFrame::render(fw::Window& window, fw::App& app) && {
  fw::PlatformWindow* native = fw::platform_window_of(app, window);
  const bool client = native && native->decorations() == fw::WindowDecorations::Client;
  const bool translucent = client && native->supports_translucency();
  // The margin needs translucency: without it the strip around the window could not show what lies
  // behind.
  const float inset = translucent ? kClientInset : 0;
  // Done before the layout is built, and skipped when there is no platform window.
  if (native) apply_window_style(*this, inset, *native, window, app);

  const auto& theme = theme::current_resolved_theme(app);
  const fw::Hsla background =
      content_transparent(this->background, native) ? fw::Hsla{0, 0, 0, 0} : theme.surface;
  const fw::Edges<float> insets = window_insets_for_frame(window, app);
  // One nonzero side is enough. With none, the content's padding is left untouched.
  const bool padded = insets.top != 0 || insets.right != 0 || insets.bottom != 0 || insets.left != 0;
  if (padded) use_safe_area_bottom(insets.bottom, window, app);

  auto content = fw::div()
                     .flex()
                     .flex_col()
                     .overflow_hidden()
                     .size_full()
                     .bg(fw::Fill(background))
                     .text_color(theme.text_body)
                     .font_family(theme.sans_font);
  if (padded) {
    content.pt(fw::px(insets.top))
                  .pr(fw::px(insets.right))
                  .pb(fw::px(insets.bottom))
                  .pl(fw::px(insets.left));
  }
  // Applied after the padding and colours above, so the caller's style can override them. The
  // border and corner radii of a client-decorated window are set later and win over it.
  content.refine_style(style);
  auto applied = std::make_shared<ProviderEntry>();
  // The padding above has dealt with the insets, and the scope around each child records that. The
  // children share one entry.
  applied->insets_applied = true;
  for (auto& c : children) content.child(with_provider_scope(applied, nullptr, std::move(c)));

  // System-decorated windows, and windows without a platform side, need no frame of their own and
  // end here.
  if (!client) {
    return fw::AnyElement(fw::div().size_full().child(fw::AnyElement(std::move(content))));
  }

  // `client` implies a platform window, so `native` is not null from here on.
  const fw::WindowTiling tiled = native->tiling();
  // Square unless translucent, because the area cut off by a round corner has to show what is
  // behind the window.
  const float r = translucent ? window_corner_radius(corners) : 0;
  const fw::WindowMode mode = native->mode();
  const bool handles = mode == fw::WindowMode::Windowed && native->is_resizable();
  // Maximised and full-screen windows fill the screen: no edge, corner or shadow of their own.
  const bool framed = mode == fw::WindowMode::Windowed;
  const bool no_tiles = !tiled.top && !tiled.left && !tiled.right && !tiled.bottom;

  content.border_color(theme.line);
  // A side that is tiled against something loses its border, and a corner is rounded when both of
  // its sides are free. With only the left side tiled and r at 8, the radii are {0, 8, 8, 0}.
  if (framed) {
    if (!tiled.top) content.border_t(1);
    if (!tiled.right) content.border_r(1);
    if (!tiled.bottom) content.border_b(1);
    if (!tiled.left) content.border_l(1);
    content.style().corner_radii = {(!tiled.top && !tiled.left) ? r : 0.0f,
                                    (!tiled.top && !tiled.right) ? r : 0.0f,
                                    (!tiled.bottom && !tiled.right) ? r : 0.0f,
                                    (!tiled.bottom && !tiled.left) ? r : 0.0f};
    // Just a window that floats free on all sides gets a shadow, which falls in the margin that
    // `outer` leaves around the content.
    if (no_tiles && translucent) {
      content.shadow(
          {fw::BoxShadow{{0, 1}, 5, 0, fw::Hsla{0, 0, 0, 0.35f}, false}});
    }
  }

  // The margin goes away when maximised or full screen, and below it is also left out on tiled
  // sides, so the content meets the screen edge or its neighbour without a gap.
  const float pad = framed ? inset : 0;
  auto outer = fw::div().id("vorlui-window-frame").relative().size_full();
  if (!tiled.top) outer.pt(fw::px(pad));
  if (!tiled.right) outer.pr(fw::px(pad));
  if (!tiled.bottom) outer.pb(fw::px(pad));
  if (!tiled.left) outer.pl(fw::px(pad));
  // Content goes in before the handles, so the handles lie on top and get the press. In a
  // translucent window the 10-thick strips fill the margin exactly; without a margin they cover
  // the outermost 10 of the content.
  outer.child(fw::AnyElement(std::move(content)));
  if (handles) {
    for (const auto& handle : kHandles) {
      if (handle_enabled(handle.edge, tiled)) {
        outer.child(fw::AnyElement(resize_handle(handle)));
      }
    }
  }
  return fw::AnyElement(std::move(outer));
}

fw::AnyElement WindowControls::render(fw::Window& window, fw::App& app) && {
  const fw::PlatformWindow* native = fw::platform_window_of(app, window);
  const bool maximized = native && native->mode() == fw::WindowMode::Maximized;
  const fw::WindowControlSupport support = native ? native->control_support()
                                                  : fw::WindowControlSupport{};
  // Without a platform window the controls are drawn as if active, resizable and minimizable, so
  // nothing looks dimmed.
  const bool active = native == nullptr || native->is_active();
  const bool resizable = native == nullptr || native->is_resizable();
  const bool minimizable = native == nullptr || native->is_minimizable();
  const auto& theme = theme::current_resolved_theme(app);
  const auto handle = fw::window_handle_of(app, window);

  auto row = fw::div().id(id).flex().items_center().h_full().flex_shrink(0);
  // Under Native this is an empty row with the id, since the platform draws the buttons itself.
  if (style == ControlsStyle::Native) return fw::AnyElement(std::move(row));
  if (style == ControlsStyle::Round) {
    row.gap(fw::rems(0.5f)).px_(fw::rems(0.5f));
  }
  for (WindowButton button : buttons) {
    // A button that the platform cannot support is left out altogether, whatever the caller
    // listed.
    if (button == WindowButton::Minimize && !support.minimize) continue;
    if (button == WindowButton::Maximize && !support.maximize) continue;
    if (style == ControlsStyle::Caption) {
      // Supported but not possible for this window is a different case: the caption button stays
      // in place and is dimmed. A window of fixed size, for example, shows Maximize at half
      // strength.
      const bool enabled = (button != WindowButton::Minimize || minimizable) &&
                           (button != WindowButton::Maximize || resizable);
      row.child(
          caption_button(button, maximized, enabled, active, inert, on_close, handle, theme));
    } else {
      row.child(
          round_button(button, maximized, active, inert, on_close, handle, theme, window, app));
    }
  }
  return fw::AnyElement(std::move(row));
}

fw::AnyElement TitleBar::render(fw::Window& window, fw::App& app) && {
  const auto& theme = theme::current_resolved_theme(app);
  fw::PlatformWindow* native = fw::platform_window_of(app, window);
  const bool client = native && native->decorations() == fw::WindowDecorations::Client;
  const bool active = native == nullptr || native->is_active();
  const fw::Hsla title_colour = active ? theme.text_strong : theme.text_faint;
  const fw::Hsla icon_colour = active ? theme.text_body : theme.text_faint;

  // Worked out before the bar is built, because its padding depends on which sides are empty.
  const auto left = side_buttons(controls_style, true, native, allowed_buttons);
  const auto right = side_buttons(controls_style, false, native, allowed_buttons);

  // A shared flag kept in element state under the bar's id. Handlers are rebuilt on each render,
  // so the press may be seen by one frame's handler and the move by a later one's; both must hold
  // the same bool.
  auto should_move = window.with_id(id, [&] {
    return window.with_element_state<std::shared_ptr<bool>>(
        fw::ElementId("should-move"), [](std::optional<std::shared_ptr<bool>> kept, fw::Window&) {
          auto flag = kept ? *kept : std::make_shared<bool>(false);
          return std::pair{flag, flag};
        });
  });

  auto bar = fw::div()
                 .id(id)
                 .flex()
                 .flex_row()
                 .items_center()
                 .gap(fw::rems(0.5f))
                 .w_full()
                 .h(fw::px(height))
                 .flex_none()
                 .border_b(1)
                 .border_color(theme.line);
  // Native keeps room on the left for the buttons the platform draws there itself, and only that.
  const bool full_screen = native && native->mode() == fw::WindowMode::Fullscreen;
  // In full screen Native takes the other branch. Both of its sides have no buttons, so it gets
  // the plain padding left and right.
  if (controls_style == ControlsStyle::Native && !full_screen) {
    bar.pl(fw::px(72));
  } else {
    // A side with buttons gets no padding, so that they can reach the edge of the bar.
    if (left.empty()) bar.pl(fw::rems(0.75f));
    if (right.empty()) bar.pr(fw::rems(0.75f));
  }
  // Comes after the padding and height, so the caller's style can replace either.
  bar.refine_style(style);

  if (controls_style == ControlsStyle::Caption) {
    // No system caption here: the bar is the drag area the window's own hit testing moves by.
    if (!inert) {
      amend(bar, [](fw::Div&& x) -> fw::Div&& {
        return std::move(x).window_control_area(fw::WindowControlArea::Drag);
      });
    }
  } else if (!inert) {
    const ControlsStyle look = controls_style;
    // A press arms the flag, the first pointer move after it starts the window move, and a release
    // disarms it. A plain click therefore does not start a move.
    amend(bar, [&](fw::Div&& x) -> fw::Div&& {
      return std::move(x)
              .on_mouse_down(fw::MouseButton::Left,
                             [should_move, look](const fw::MouseDownEvent& e, fw::Window& w,
                                                 fw::App& a) {
                               auto* n = fw::platform_window_of(a, w);
                               // The second press of a double click disarms the flag before
                               // acting, so a small slip of the pointer does not also start a
                               // move.
                               if (e.click_count < 2) {
                                 *should_move = true;
                                 return;
                               }
                               *should_move = false;
                               if (n == nullptr) return;
                               // Native leaves the meaning of a double click to the platform. The
                               // other look zooms, and just when the window can be resized.
                               if (look == ControlsStyle::Native) {
                                 n->titlebar_double_click();
                               } else if (n->is_resizable()) {
                                 n->zoom();
                               }
                             })
              .on_mouse_up(fw::MouseButton::Left,
                           [should_move](const fw::MouseUpEvent&, fw::Window&, fw::App&) {
                             *should_move = false;
                           })
              .on_mouse_move([should_move](const fw::MouseMoveEvent&, fw::Window& w, fw::App& a) {
                // The flag is cleared before the move starts, so further move events do not start
                // it again.
                if (!*should_move) return;
                *should_move = false;
                if (auto* n = fw::platform_window_of(a, w)) n->start_move();
              });
    });
    // `client` is tested first and implies a platform window, which makes the call through
    // `native` valid.
    if (client && native->control_support().window_menu) {
      amend(bar, [](fw::Div&& x) -> fw::Div&& {
        return std::move(x).on_mouse_down(
            fw::MouseButton::Right, [](const fw::MouseDownEvent& e, fw::Window& w, fw::App& a) {
              if (auto* n = fw::platform_window_of(a, w)) n->show_window_menu(e.position);
            });
      });
    }
  }

  auto controls = [&](const char* side_id, std::vector<WindowButton> buttons) {
    // Gives each side its own id, and passes on the bar's style, inert flag and close callback so
    // both sides behave alike.
    return WindowControls{fw::ElementId(side_id), std::move(buttons), controls_style, inert,
                          on_close}
        .render(window, app);
  };
  // Children are laid out in the order they are added: app icon, left buttons, icon, title,
  // leading items, clipped part, centre, right buttons.
  if (show_icon && controls_style != ControlsStyle::Native) {
    if (auto logo = app_icon_element(16, app)) bar.child(std::move(*logo));
  }
  if (!left.empty()) bar.child(controls("window-controls-left", left));
  if (icon) bar.child(Icon(*icon).size(16).color(icon_colour).render(window, app));
  if (title) bar.child(fw::AnyElement(title_text(*title, title_colour)));
  if (leading) bar.child(std::move(*leading));
  for (auto& c : leading_children) bar.child(std::move(c));
  // This part hides its overflow, so long content is cut off at its box instead of running over
  // its neighbours.
  if (clipped) {
    bar.child(fw::AnyElement(
        fw::div().flex().items_center().overflow_hidden().child(std::move(*clipped))));
  }
  // Grows from a basis of zero to fill the free space, and is added even when empty, which is what
  // pushes the right buttons to the far end. Its items are centred in that space, not in the bar:
  // with 200 used on the left and 138 on the right of an 800-wide bar, the middle is at 431, not
  // 400, ignoring gaps.
  auto centre = fw::div()
                    .flex()
                    .flex_grow()
                    .flex_shrink()
                    .flex_basis(fw::px(0))
                    .h_full()
                    .items_center()
                    .justify_center()
                    .gap(fw::rems(0.5f));
  for (auto& c : centre_children) {
    // Just the items block the mouse, not the stretch around them, so the empty part of the centre
    // still drags the window.
    centre.child(fw::AnyElement(centred_wrapper().child(std::move(c))));
  }
  bar.child(fw::AnyElement(std::move(centre)));
  if (!right.empty()) bar.child(controls("window-controls-right", right));
  return fw::AnyElement(std::move(bar));
}

}  // namespace vorl::components
