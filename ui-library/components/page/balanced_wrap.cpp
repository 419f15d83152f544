/*
 * Balances a text by bisection: it counts the lines at the full width, then narrows the width for
 * as long as that count holds. Rendering draws with the split kept so far and registers a bounds
 * callback; the callback measures again and stores a changed split, which is used at the next
 * drawing. Measuring uses the outer, full-width element, so the narrowed text inside does not feed
 * back into the result.
 */
#include "ui-library/components/page/balanced_wrap.h"

#include <cmath>
#include <memory>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/text/text_measurer.h"

namespace vorl::components {

std::size_t greedy_wrap_lines(std::string_view text, float font_px, const fw::TextStyle& style,
                              float wrap_width, fw::Window& window) {
  // Lines are counted from the height, so no clamp may cut them.
  fw::TextStyle unclamped = style;
  unclamped.line_clamp.reset();
  unclamped.truncation.reset();
  const float line_height = fw::line_height_px(unclamped, window.rem_size());
  // Written this way round so that a NaN height also returns here, before the division.
  if (!(line_height > 0)) return 0;
  fw::ResolvedTextStyle resolved{&unclamped, font_px, line_height, nullptr};
  const fw::Size size = window.text_measurer().measure(
      text, resolved, fw::TextWrap{fw::TextWrap::Kind::Width, wrap_width});
  return static_cast<std::size_t>(std::lround(size.height / line_height));
}

std::optional<WrapSplit> compute_wrap_split(std::string_view text, float font_px,
                                            const fw::TextStyle& style, float available,
                                            fw::Window& window) {
  if (!(available > 0)) return std::nullopt;
  const std::size_t lines = greedy_wrap_lines(text, font_px, style, available, window);
  if (lines <= 1) return std::nullopt;
  float lo = available / static_cast<float>(lines + 1);
  float hi = available;
  // Each wrap at `hi` keeps the line count. For 300 px and two lines the search starts at 100 to
  // 300, and 14 halvings leave a gap of about 0.01 px.
  for (int i = 0; i < 14; ++i) {
    const float mid = (lo + hi) / 2;
    if (greedy_wrap_lines(text, font_px, style, mid, window) > lines) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return WrapSplit{std::ceil(hi) + 1};
}

void store_wrap_split(const fw::Entity<WrapSplitState>& state, std::optional<WrapSplit> split,
                      fw::App& app) {
  state.update(app, [&](WrapSplitState& s, fw::Context<WrapSplitState>& cx) {
    s.split = split;
    cx.notify();
  });
}

void measure_wrap_split(std::string_view text, const fw::Entity<WrapSplitState>& state,
                        const fw::Bounds& bounds, fw::Window& window, fw::App& app) {
  const fw::TextStyle& style = window.text_style();
  const float font_px = fw::font_size_px(style, window.rem_size());
  std::optional<WrapSplit> next =
      compute_wrap_split(text, font_px, style, bounds.size.width, window);
  // Ends the cycle of drawing and measuring: without it, each frame would store the same split and
  // ask for another.
  if (state.read(app).split == next) return;
  // Holds the state weakly, because it may be gone before the deferred call runs.
  app.defer([weak = state.downgrade(), next](fw::App& a) {
    if (auto entity = weak.upgrade()) store_wrap_split(*entity, next, a);
  });
}

fw::AnyElement BalancedText::render(fw::Window& window, fw::App& app) && {
  auto state = window.with_keyed_state<WrapSplitState>(id, app, WrapSplitState{});
  {
    const std::optional<WrapSplit> split = state.read(app).split;
    auto inner = fw::div().mx(fw::auto_length()).child(fw::text(text));
    if (split) inner.max_w(fw::px(split->width));
    return fw::AnyElement(
        fw::div()
            .id(id)
            .w_full()
            .flex()
            .flex_col()
            .on_bounds([text = text, state](const fw::Bounds& bounds, fw::Window& w, fw::App& a) {
              measure_wrap_split(text, state, bounds, w, a);
            })
            .child(std::move(inner)));
  }
}

}  // namespace vorl::components
