#pragma once
// The element that shapes, scrolls and paints one `InputState`: its text (or placeholder), the
// selection, the caret and an input method's composition, and that serves the platform's text
// input while the field has the focus. After painting it writes back what hit tests and the next
// frame need. A line whose text, style and wrap width are unchanged keeps last frame's shaping.

#include <cstdint>
#include <optional>
#include <vector>

#include "framework/element/element.h"
#include "framework/scene/scene.h"
#include "ui-library/components/input/state.h"

namespace vorl::components {

// What the layout step hands the paint step.
struct InputTextLayout {
  std::optional<std::pair<std::size_t, std::size_t>> scroll_key;
  std::vector<InputLine> lines;
  std::vector<fw::PaintQuad> selection;
  std::optional<fw::PaintQuad> caret;
  float line_height = 0;
  float scroll_x = 0;
  float content_height = 0;
  float visible_height = 0;
  bool rtl = false;
  SharedText display_text;
  std::uint64_t style_key = 0;
  fw::Hsla text_color;
  std::size_t shaped_lines = 0;  // lines shaped this frame (the others were reused)
};

class InputTextElement final : public fw::Element {
 public:
  explicit InputTextElement(fw::Entity<InputState> state) : state_(std::move(state)) {}

  fw::layout::NodeId request_layout(fw::Window& window, fw::App& app) override;
  void prepaint(const fw::Bounds& bounds, fw::Window& window, fw::App& app) override;
  void paint(const fw::Bounds& bounds, fw::Window& window, fw::App& app) override;

  // The layout step alone (for benchmarks and tests).
  static InputTextLayout lay_out(const InputState& state, const fw::Bounds& bounds,
                                 fw::Window& window, fw::App& app);

 private:
  fw::Entity<InputState> state_;
  std::optional<InputTextLayout> layout_;
};

// Stores a painted frame's layout in the state: asks for one more frame (notifies) when a
// textarea's row count, content height or visible height changed. Returns whether it asked.
bool store_input_layout(InputState& state, fw::Context<InputState>& cx, InputTextLayout layout,
                        const fw::Bounds& bounds);

}  // namespace vorl::components
