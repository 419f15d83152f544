/*
 * Turns an input state into shaped lines, selection quads and a caret, paints them, and feeds the
 * result back into the state. A frame runs in a fixed order: the size request uses the heights
 * stored by the previous frame, prepaint computes the layout, and paint draws it and then moves it
 * into the state. The stored lines, display text and style key let the next frame reuse shaping,
 * and a textarea whose size changed asks for one more frame. While the field is focused, paint
 * also registers a handler that forwards platform text input to the state's editing functions.
 */
#include "ui-library/components/input/text_element.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "base/hash/fnv.h"
#include "framework/window/input_handler.h"
#include "framework/window/window.h"
#include "ui-library/components/input/edit.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

// The platform's text input, forwarded to the state while the field has the focus.
class InputStateHandler final : public fw::InputHandler {
 public:
  // Built anew by each focused paint, so `bounds_` is where that frame drew the text. The window
  // and app are held by reference and must outlive the handler, while the state is held weakly.
  InputStateHandler(fw::WeakEntity<InputState> state, fw::Bounds bounds, fw::Window& window,
                    fw::App& app)
      : state_(std::move(state)), bounds_(bounds), window_(window), app_(app) {}

  std::optional<fw::Utf16Selection> selected_text_range(bool) override {
    return with([](InputState& s, fw::Context<InputState>&) { return selected_utf16_range(s); });
  }
  std::optional<fw::Utf16Range> marked_text_range() override {
    auto r = with([](InputState& s, fw::Context<InputState>&) { return marked_utf16_range(s); });
    // `with` adds its own optional around the one from the query, so this flattens the two: a
    // released state and a state with no composition both give nullopt.
    return r ? *r : std::nullopt;
  }
  std::optional<std::string> text_for_range(fw::Utf16Range range,
                                            std::optional<fw::Utf16Range>& adjusted) override {
    auto r = with([&](InputState& s, fw::Context<InputState>&) {
      return text_for_utf16_range(s, range, adjusted);
    });
    return r ? *r : std::nullopt;
  }
  void replace_text_in_range(std::optional<fw::Utf16Range> range,
                             const std::string& text) override {
    with([&](InputState& s, fw::Context<InputState>& cx) {
      replace_text_in_utf16_range(s, window_, cx, range, text);
      // `with` wraps the callback's result in an optional, which can't hold void, so callbacks
      // with nothing to report return a dummy 0.
      return 0;
    });
  }
  void replace_and_mark_text_in_range(std::optional<fw::Utf16Range> range, const std::string& text,
                                      std::optional<fw::Utf16Range> selected) override {
    with([&](InputState& s, fw::Context<InputState>& cx) {
      replace_and_mark_text(s, window_, cx, range, text, selected);
      return 0;
    });
  }
  void unmark_text() override {
    with([](InputState& s, fw::Context<InputState>&) {
      unmark_input_text(s);
      return 0;
    });
  }
  std::optional<fw::Bounds> bounds_for_range(fw::Utf16Range range) override {
    auto r = with([&](InputState& s, fw::Context<InputState>&) {
      return bounds_for_utf16_range(s, range, bounds_);
    });
    return r ? *r : std::nullopt;
  }
  std::optional<std::size_t> character_index_for_point(fw::Point point) override {
    auto r = with([&](InputState& s, fw::Context<InputState>&) {
      // The qualification is needed: inside the class the member of the same name hides the free
      // function.
      return components::character_index_for_point(s, point);
    });
    return r ? *r : std::nullopt;
  }
  void insert_text(const std::string& text) override {
    with([&](InputState& s, fw::Context<InputState>& cx) {
      insert_input_text(s, window_, cx, text);
      return 0;
    });
  }
  bool is_secret() override {
    auto r = with([](InputState& s, fw::Context<InputState>&) { return s.masked_single_line(); });
    return r.value_or(false);
  }

 private:
  // A released state answers nothing.
  template <class F>
  auto with(F&& f)
      -> std::optional<std::invoke_result_t<F&, InputState&, fw::Context<InputState>&>> {
    auto r = state_.update(app_, f);
    if (!r) return std::nullopt;
    return std::move(*r);
  }

  fw::WeakEntity<InputState> state_;
  fw::Bounds bounds_;
  fw::Window& window_;
  fw::App& app_;
};

// A line that reports zero rows still counts as one, as it does when lines are placed and painted.
// Both the scroll step and `store_input_layout` compare this sum between the old and new lines, so
// they agree on what a row change is.
std::size_t input_total_rows(const std::vector<InputLine>& lines) {
  std::size_t rows = 0;
  for (const auto& line : lines) rows += std::max<std::size_t>(1, line.row_count());
  return rows;
}

struct InputLineSpan {
  std::size_t start = 0, end = 0;
};

// Splits at line feeds and leaves them out of the spans, so neighbouring spans are one offset
// apart. There is at least one span, even for empty text, and a trailing line feed adds an empty
// last one: "ab\n" gives {0, 2} and {3, 3}.
std::vector<InputLineSpan> split_input_lines(std::string_view text) {
  std::vector<InputLineSpan> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      out.push_back({start, text.size()});
      return out;
    }
    out.push_back({start, lf});
    start = lf + 1;
  }
}

// Hashes what, besides a line's own text, decides how it is shaped and coloured. `lay_out` reuses
// old lines when two keys are equal, so a new input to shaping must be mixed in here too or stale
// lines would stay on screen.
std::uint64_t input_style_key_for(const fw::Font& font, float font_size, fw::Hsla color,
                                  std::optional<float> wrap, bool placeholder,
                                  const std::optional<ByteRange>& marked) {
  std::uint64_t h = velpra::hash::fnv1a64(font.family);
  auto mix = [&](const void* p, std::size_t n) {
    h = velpra::hash::fnv1a64(std::string_view(static_cast<const char*>(p), n), h);
  };
  mix(&font.weight, sizeof font.weight);
  mix(&font.style, sizeof font.style);
  for (const auto& f : font.features) h = velpra::hash::fnv1a64(f, h);
  for (const auto& f : font.fallbacks) h = velpra::hash::fnv1a64(f, h);
  mix(&font_size, sizeof font_size);
  mix(&color, sizeof color);
  const float w = wrap.value_or(-1);
  mix(&w, sizeof w);
  mix(&placeholder, sizeof placeholder);
  // The shift by one keeps a range that starts at 0 apart from no range: {0, 3} is mixed as 1 and
  // 4, none as 0 and 0.
  const std::size_t m[2] = {marked ? marked->start + 1 : 0, marked ? marked->end + 1 : 0};
  mix(m, sizeof m);
  return h;
}

fw::PaintQuad input_filled_quad(fw::Bounds bounds, fw::Hsla color) {
  fw::PaintQuad q;
  q.bounds = bounds;
  q.background = fw::Fill(color);
  return q;
}

// The caret's line (searched from the last backwards; the last when none holds it), its local
// offset and position.
struct InputCaretPlace {
  const InputLine* line = nullptr;
  fw::Point position;
};
// The returned line points into `lines`, so it is valid until that vector changes, and it is null
// when the vector is empty. The position is relative to the line; callers add the line's own x and
// y.
InputCaretPlace input_caret_place(const std::vector<InputLine>& lines, std::size_t c,
                                  bool caret_at_row_start, float lh) {
  if (lines.empty()) return {};
  const InputLine* line = &lines.back();
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (it->start <= c && c <= it->end) {
      line = &*it;
      break;
    }
  }
  const std::size_t len = line->end - line->start;
  // Needed when no line holds `c` and the last one is used: an offset before the line would wrap
  // around as an unsigned value, and one past its end would lie outside the shaped text.
  const std::size_t local = std::min(c < line->start ? 0 : c - line->start, len);
  return {line, line->shaped.position_for_index(local, caret_at_row_start, lh)};
}

}  // namespace

// Computes a frame's layout from the state and the state left by the previous frame. Although the
// state is const, the textarea step can move the shared scroll handle's offset, so a call is not
// free of side effects; the rest goes into the result until `store_input_layout` writes it back.
InputTextLayout InputTextElement::lay_out(const InputState& s, const fw::Bounds& bounds,
                                          fw::Window& window, fw::App& app) {
  InputTextLayout out;
  const auto& theme = theme::current_resolved_theme(app);
  const fw::TextStyle& style = window.text_style();
  const float W = bounds.size.width;
  const float x0 = bounds.origin.x;
  const float y0 = bounds.origin.y;
  const float L = window.line_height();
  const float font_size = window.font_size();
  const bool rtl = window.layout_direction() == fw::layout::Direction::Rtl;
  const bool focused = s.focus_handle.is_focused(window);
  const bool masked = s.masked_single_line();
  out.rtl = rtl;
  out.line_height = L;
  out.scroll_x = s.scroll_x;
  out.scroll_key = s.scroll_key;

  // 1. What is shaped, and the display offsets of the selection and caret.
  SharedText display = masked ? shared_text(display_text_for(s)) : s.text;
  // From here on offsets refer to the displayed text, which in a masked field differs from the
  // real text. Line spans, caret and selection must all use this one scale.
  const std::size_t sel_s = display_offset_for(s, s.selected_range.start);
  const std::size_t sel_e = display_offset_for(s, s.selected_range.end);
  const std::size_t c = display_offset_for(s, s.caret());
  const bool placeholder = display->empty();
  if (placeholder) display = s.placeholder ? s.placeholder : shared_text({});
  out.display_text = display;
  const std::string_view shaped_text = *display;

  // 2. Runs: one, or three around a composition (not underlined in a masked field).
  const fw::Font font = fw::font_of(style);
  const fw::Hsla color = placeholder ? theme.text_faint : style.color;
  out.text_color = style.color;
  std::optional<ByteRange> marked;
  if (s.marked_range && !masked && !placeholder) {
    marked = ByteRange{std::min(s.marked_range->start, shaped_text.size()),
                       std::min(s.marked_range->end, shaped_text.size())};
  }
  // A single-line field has no wrap width, so resizing it keeps its shaping. In a textarea the
  // width is part of the style key, and a new width reshapes every line.
  const std::optional<float> wrap =
      s.multi_line ? std::optional<float>(W) : std::optional<float>(std::nullopt);
  out.style_key = input_style_key_for(font, font_size, color, wrap, placeholder, marked);

  // 3. Shape each hard line, reusing last frame's shaping of unchanged lines.
  auto* text_system = dynamic_cast<fw::TextSystem*>(&window.text_measurer());
  const auto spans = split_input_lines(shaped_text);
  std::vector<fw::WrappedLine> shaped(spans.size());
  std::vector<bool> have(spans.size(), false);
  // The old lines' offsets index the display text stored with them, so the comparison reads that
  // text and not the current `s.text`.
  if (s.shaped_style_key == out.style_key && s.display_text && !s.lines.empty()) {
    const std::string_view old_text = *s.display_text;
    const auto& old = s.lines;
    auto old_line = [&](std::size_t i) {
      return old_text.substr(old[i].start, old[i].end - old[i].start);
    };
    auto new_line = [&](std::size_t i) {
      return shaped_text.substr(spans[i].start, spans[i].end - spans[i].start);
    };
    const std::size_t n = std::min(old.size(), spans.size());
    std::size_t p = 0;
    while (p < n && old_line(p) == new_line(p)) {
      shaped[p] = old[p].shaped;
      have[p] = true;
      ++p;
    }
    // Matches the tail after the common head; the bound `n - p` keeps head and tail from
    // overlapping. With old lines a, b, c and new lines a, x, b, c, the head takes a, the tail
    // takes c and b, and x alone is shaped.
    for (std::size_t q = 0; q < n - p; ++q) {
      const std::size_t oi = old.size() - 1 - q, ni = spans.size() - 1 - q;
      if (old_line(oi) != new_line(ni)) break;
      shaped[ni] = old[oi].shaped;
      have[ni] = true;
    }
  }
  if (text_system) {
    for (std::size_t i = 0; i < spans.size(); ++i) {
      if (have[i]) continue;
      const auto [ls, le] = spans[i];
      std::vector<fw::TextRun> runs;
      auto add_run = [&](std::size_t from, std::size_t to, bool underline) {
        if (to <= from) return;
        fw::TextRun run;
        run.len = to - from;
        run.font = font;
        run.color = color;
        if (underline) run.underline = fw::Underline{color, 1, false};
        runs.push_back(std::move(run));
      };
      // The composition is clipped to this hard line. For a line at 10 to 20 and a mark at 13 to
      // 16 the runs have lengths 3, 3 and 4, and the middle one is underlined; empty runs are
      // dropped.
      if (marked && marked->start < le && marked->end > ls) {
        const std::size_t ms = std::max(marked->start, ls), me = std::min(marked->end, le);
        add_run(ls, ms, false);
        add_run(ms, me, true);
        add_run(me, le, false);
      } else {
        add_run(ls, le, false);
      }
      if (runs.empty()) add_run(0, 1, false);  // an empty line still needs its font
      auto lines = text_system->shape_text(shaped_text.substr(ls, le - ls), font_size, runs, wrap);
      if (lines.empty()) continue;
      shaped[i] = std::move(lines.front());
      have[i] = true;
      ++out.shaped_lines;
    }
  }

  // 4. Place the lines; 5. keep the caret in view in a single-line field.
  float y = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    // A line that could not be shaped is left out, so indexes into `out.lines` need not match
    // those into `spans`.
    if (!have[i]) continue;
    InputLine line;
    line.shaped = shaped[i];
    line.start = spans[i].start;
    line.end = spans[i].end;
    line.width = W;
    line.align_right = s.multi_line && rtl;
    const std::size_t rows = std::max<std::size_t>(1, line.shaped.row_count());
    // A wrapped line counts as no wider than its wrap width; without one the limit is the largest
    // float and has no effect.
    const float lw = std::min(line.shaped.unwrapped_width(),
                              line.shaped.wrap_width().value_or(std::numeric_limits<float>::max()));
    if (!s.multi_line) {
      const float o = lw - W;
      if (o <= 0) {
        if (s.centered) {
          line.x = std::max(0.0f, (W - lw) * 0.5f);
        } else {
          line.x = rtl ? W - lw : 0;
        }
      } else {
        // The text is wider than the field by `o`. `v` is where the caret would appear with the
        // old scroll, and the scroll moves just far enough to bring it inside. Left to right with
        // W = 100, text 150 wide, scroll 0 and the caret at 120, `v` is 120, so the scroll becomes
        // 21 and the caret lands at 99. An unfocused field goes back to its start.
        const float sx0 = s.scroll_x;
        float target = 0;
        if (focused) {
          const std::size_t len = line.end - line.start;
          const std::size_t local = std::min(c < line.start ? 0 : c - line.start, len);
          const float cx = line.shaped.position_for_index(local, s.caret_at_row_start, L).x;
          const float v = rtl ? sx0 - o + cx : cx - sx0;
          if (v < 0) {
            target = rtl ? sx0 - v : sx0 + v;
          } else if (v > W - 1) {
            target = rtl ? sx0 - (v - (W - 1)) : sx0 + (v - (W - 1));
          } else {
            target = sx0;
          }
        }
        // The extra unit past `o` leaves room for the 1-wide caret behind the last character: with
        // W = 100 and text 150 wide, a caret at 150 needs a scroll of 51 to land at 99.
        const float sx = std::clamp(target, -1.0f, o + 1);
        out.scroll_x = sx;
        line.x = rtl ? sx - o : -sx;
      }
    }
    line.y = y;
    y += static_cast<float>(rows) * L;
    out.lines.push_back(std::move(line));
  }
  out.content_height = y;

  // 6. Keep the caret in view in a textarea.
  if (s.multi_line) {
    const fw::ScrollHandle& handle = s.scroll_handle;
    const fw::Bounds viewport = handle.bounds();
    const float h_v = viewport.size.height;
    out.visible_height = std::max(0.0f, h_v - 2 * s.padding_y);
    const std::size_t n = s.text->size();
    const bool rows_changed = input_total_rows(out.lines) != input_total_rows(s.lines);
    if (!focused) {
      // Forgetting the key makes the caret count as moved when the focus returns, so it is brought
      // into view again.
      out.scroll_key.reset();
    } else {
      // With the caret and text length unchanged there is no attempt, so a user's own scrolling
      // isn't undone. A changed row count also postpones it: the key stays as it was,
      // `store_input_layout` asks for another frame, and that frame can try with matching rows.
      const bool attempt = (s.scroll_key && s.scroll_key->first == c)
                               ? !(s.scroll_key->second == n || rows_changed)
                               : !rows_changed;
      if (attempt && h_v > 0) {
        const auto place = input_caret_place(out.lines, c, s.caret_at_row_start, L);
        if (place.line) {
          // The caret's top measured from the viewport's top. With a padding of 4, a line height
          // of 20, a viewport 100 high and `t` = 90, the caret's bottom at 110 passes 96, so
          // `delta` is 14.
          const float t = place.position.y + place.line->y + y0 - viewport.origin.y;
          float delta = 0;
          if (t < s.padding_y) {
            delta = t - s.padding_y;
          } else if (t + L > h_v - s.padding_y) {
            delta = t + L - (h_v - s.padding_y);
          }
          // The handle stores a downward scroll as a negative offset; `p` and `p2` are the
          // positive distances.
          const float p = -handle.offset().y;
          const float p2 = std::clamp(p + delta, 0.0f, handle.max_offset().height);
          if (p2 != p) {
            handle.state().offset = {handle.offset().x, -p2};
            // `bounds` was fixed under the old offset, so the lines are shifted by the same
            // distance to make this frame agree with the new one.
            for (auto& line : out.lines) line.y -= p2 - p;
          }
        }
        out.scroll_key = std::pair(c, n);
      }
    }
  }

  // 7. The caret.
  if (sel_s >= sel_e && !out.lines.empty()) {
    const auto place = input_caret_place(out.lines, c, s.caret_at_row_start, L);
    const auto row = static_cast<std::size_t>(std::max(0.0f, std::floor(place.position.y / L)));
    float cx = place.position.x + place.line->x + place.line->row_offset(row);
    // Keeps the 1-wide caret inside a textarea: at W = 100, a caret at 100 is drawn at 99.
    if (s.multi_line) cx = std::max(0.0f, std::min(cx, W - 1));
    out.caret =
        input_filled_quad({{x0 + cx, y0 + place.position.y + place.line->y}, {1, L}}, style.color);
  }

  // 8. The selection.
  if (sel_s < sel_e) {
    fw::Hsla fill = theme.primary;
    fill.a *= 0.28f;
    for (const auto& line : out.lines) {
      if (std::max(sel_s, line.start) > std::min(sel_e, line.end)) continue;
      const std::size_t len = line.end - line.start;
      const std::size_t a = std::min(std::max(sel_s, line.start) - line.start, len);
      const std::size_t b = std::min(std::min(sel_e, line.end) - line.start, len);
      auto rects = line.shaped.bounds_for_range(a, b, L);
      // An empty line inside the selection yields no rectangle, so it gets a 1-wide bar to show
      // that it is selected. The strict `line.start < sel_e` leaves out a line the selection
      // merely reaches.
      if (rects.empty() && sel_s <= line.start && line.start < sel_e) {
        const fw::Point p = line.shaped.position_for_index(0, true, L);
        rects.push_back({p, {1, L}});
      }
      for (const auto& r : rects) {
        const auto row = static_cast<std::size_t>(std::max(0.0f, std::floor(r.origin.y / L)));
        // Rectangles come back relative to the shaped line, so the offset of the row they lie on
        // is added, as for the caret.
        const float dx = line.x + line.row_offset(row);
        out.selection.push_back(
            input_filled_quad({{x0 + r.origin.x + dx, y0 + r.origin.y + line.y}, r.size}, fill));
      }
    }
  }
  return out;
}

// The heights come from the last painted frame, since the text is shaped after this step. Before a
// textarea has any, it asks for the full height; later it is at least as tall as its visible area,
// even with little text.
fw::layout::NodeId InputTextElement::request_layout(fw::Window& window, fw::App& app) {
  const InputState& s = state_.read(app);
  fw::Style style;
  style.layout.width = fw::layout::percent(100);
  if (!s.multi_line) {
    style.layout.height = fw::layout::px(window.line_height());
  } else if (s.content_height <= 0) {
    style.layout.height = fw::layout::percent(100);
  } else {
    style.layout.height = fw::layout::px(std::max(s.content_height, s.visible_height));
  }
  return window.request_layout(style, {});
}

void InputTextElement::prepaint(const fw::Bounds& bounds, fw::Window& window, fw::App& app) {
  layout_ = lay_out(state_.read(app), bounds, window, app);
}

// Consumes the layout made by `prepaint`, so painting again without a new prepaint draws nothing.
// Selection is painted first, then text, then the caret, so that each lies over the one before.
void InputTextElement::paint(const fw::Bounds& bounds, fw::Window& window, fw::App& app) {
  if (!layout_) return;
  const InputState& s = state_.read(app);
  const bool focused = s.focus_handle.is_focused(window);
  if (focused) {
    window.handle_input(s.focus_handle, std::make_shared<InputStateHandler>(state_.downgrade(),
                                                                            bounds, window, app));
  }
  // The extra unit on each side keeps an edge caret visible: when the text is exactly as wide as
  // the field, a caret at its end starts at the field's right edge.
  const fw::Bounds grown{{bounds.origin.x - 1, bounds.origin.y - 1},
                         {bounds.size.width + 2, bounds.size.height + 2}};
  const float L = layout_->line_height;
  window.with_content_mask(grown, [&] {
    const fw::Bounds clip = window.content_mask();
    for (const auto& quad : layout_->selection) window.paint_quad(quad);
    for (const auto& line : layout_->lines) {
      const float top = bounds.origin.y + line.y;
      const float bottom = top + L * static_cast<float>(std::max<std::size_t>(1, line.row_count()));
      // Lines wholly above or below the visible part are skipped, so a long textarea paints few of
      // its lines.
      if (bottom < clip.origin.y || top > clip.origin.y + clip.size.height) continue;
      if (line.align_right) {
        line.shaped.paint(window, {bounds.origin.x + line.x, top}, L, fw::RowAlign::Right,
                          line.width);
      } else {
        line.shaped.paint(window, {bounds.origin.x + line.x, top}, L);
      }
    }
    if (focused && layout_->caret) window.paint_quad(*layout_->caret);
  });
  state_.update(app, [&](InputState& st, fw::Context<InputState>& cx) {
    store_input_layout(st, cx, std::move(*layout_), bounds);
  });
  layout_.reset();
}

// The comparison must come before the assignments, which overwrite the previous frame's values.
// Storing an equal layout asks for nothing, so repeated frames settle. `lines`, `display_text` and
// `shaped_style_key` belong together: `lay_out` reads all three to decide what to reuse.
bool store_input_layout(InputState& s, fw::Context<InputState>& cx, InputTextLayout layout,
                        const fw::Bounds& bounds) {
  bool asked = false;
  if (s.multi_line) {
    if (input_total_rows(layout.lines) != input_total_rows(s.lines)) {
      asked = true;
    } else if (s.content_height != layout.content_height ||
               s.visible_height != layout.visible_height) {
      asked = true;
    }
    if (asked) cx.notify();
  }
  s.scroll_key = layout.scroll_key;
  s.display_text = std::move(layout.display_text);
  s.lines = std::move(layout.lines);
  s.line_height = layout.line_height;
  s.scroll_x = layout.scroll_x;
  s.last_bounds = bounds;
  s.rtl = layout.rtl;
  s.content_height = layout.content_height;
  s.visible_height = layout.visible_height;
  s.shaped_style_key = layout.style_key;
  return asked;
}

}  // namespace vorl::components
