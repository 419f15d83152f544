#pragma once
// A window for tests: drawn off-screen at a set size and scale on the deterministic test app,
// with pointer, key and input-method events injected as a person would make them. Each injection
// draws first if anything changed (as the display would), dispatches, then draws again, so a test
// sees the result. Time moves only with `advance_clock`.

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app/test_app.h"
#include "framework/window/ime.h"
#include "framework/window/view.h"
#include "framework/window/window.h"

namespace fw::testing {

class TestWindow {
 public:
  using Build = std::function<AnyElement(Window&, App&)>;

  // `text` measures and shapes text (none: the fixed-advance measurer).
  TestWindow(TestApp& app, Size size, Build build, float scale = 1,
             std::shared_ptr<TextMeasurer> text = nullptr);

  Window& window() { return window_; }
  App& app() { return t_.app(); }
  // Draws if anything changed.
  void draw();
  // Renders the root view again in the next frame (after the test changed what `build` reads).
  void refresh() {
    window_.refresh();
    draw();
  }
  void resize(Size size);
  void advance_clock(Duration d) {
    t_.advance_clock(d);
    draw();
  }

  // ---- Pointer ----
  bool move_to(Point at, HeldButtons held = {}, Modifiers modifiers = {});
  bool press(Point at, MouseButton button = MouseButton::Left, Modifiers modifiers = {});
  // A press as the platform window reports it (with its own time, say).
  bool press(const MouseDownEvent& event) { return send(event); }
  bool release(Point at, MouseButton button = MouseButton::Left, Modifiers modifiers = {});
  // Moves there, presses and releases.
  void click(Point at, MouseButton button = MouseButton::Left, Modifiers modifiers = {});
  bool scroll(Point at, ScrollDelta delta, Modifiers modifiers = {});
  void leave();
  // The platform's pointer gesture (a touch press-and-hold), as the platform window reports it.
  bool gesture(PointerGestureEvent event) { return send(event); }

  // ---- Keys ----
  // A keystroke text as bindings write it ("ctrl-k", "shift-tab", "a"); a printable key without
  // ctrl, alt or platform produces its character (shifted for letters and common symbols).
  bool key_down(std::string_view keystroke, bool held = false);
  bool key_up(std::string_view keystroke);
  // Down and up; the result is the key-down's.
  bool keystroke(std::string_view keystroke);
  // Types each character of `text` as a key press (ASCII keys; others as their own key name).
  void type_text(std::string_view text);

  // ---- Input method ----
  // Sends one input-method event to the focused field; false when no field is focused.
  bool ime(const ImeUpdate& update);
  std::optional<ImeState> ime_state();

  // ---- Looking elements up (last drawn frame) ----
  std::optional<Bounds> bounds_of(std::initializer_list<ElementId> path) const;
  // The element whose own id is `id` (the first drawn, when several are).
  std::optional<Bounds> find(const ElementId& id) const;
  // The style the element whose own id is `id` was painted with (hover, focus, drag-over applied).
  std::optional<Style> style_of(const ElementId& id) const;
  // The centre of `find(id)`; stops the test program when there is none.
  Point center_of(const ElementId& id) const;

 private:
  struct Root {
    Build build;
    AnyElement render(Window& window, Context<Root>& cx) { return build(window, cx.app()); }
  };
  bool send(const PlatformInput& input);

  TestApp& t_;
  Window window_;
};

}  // namespace fw::testing
