/*
 * Lays out, paints and hit-tests blocks of text that share one selection. A SelectableText enters
 * its text and layout in the selection's `text_blocks` when built, measures in request_layout,
 * gets its bounds in prepaint and draws from them in paint. The mouse listeners search those
 * entries for the block, byte offset or link under the pointer, change the shared TextSelection
 * and ask for a redraw, and the next paint shows the result. A new element with the same text as
 * the entry it replaces takes over the earlier measurements and line layout where style and width
 * still match. Offsets are bytes into a block's text, and ranges are half-open.
 */
#include "ui-library/components/markdown/text.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "framework/app/app.h"
#include "framework/text/text_measurer.h"
#include "ui-library/use/system.h"

namespace vorl::components {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx: 0xA9 & 0xC0 is 0x80, while the lead byte 0xC3
// gives 0xC0.
bool sel_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// `offset` limited to the text and moved back to the start of the character it falls in.
std::size_t sel_clamp(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  // In "é" (C3 A9) offset 1 moves back to 0. An offset equal to the size is a valid end and stays.
  while (offset > 0 && offset < text.size() &&
         sel_continuation(static_cast<unsigned char>(text[offset]))) {
    --offset;
  }
  return offset;
}

// Begins with 0, so empty text still has one line. A trailing newline opens an empty last line:
// "a\n" gives {0, 2}.
std::vector<std::size_t> sel_line_starts(std::string_view text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', lf + 1)) {
    starts.push_back(lf + 1);
  }
  return starts;
}

std::size_t sel_line_end(const SelectableLayout& l, std::string_view text, std::size_t line) {
  return line + 1 < l.line_starts.size() ? l.line_starts[line + 1] - 1 : text.size();
}

// The hard line and the row within it at a window y (rows above and below clamp).
std::pair<std::size_t, std::size_t> sel_locate_row(const SelectableLayout& l, float y) {
  const auto& lines = l.block->lines;
  // A line height of zero would make the division below meaningless, so 1 stands in for it.
  const float lh = l.line_height > 0 ? l.line_height : 1;
  const float local = y - l.bounds.origin.y;
  long row = static_cast<long>(std::floor(local / lh));
  if (row < 0) row = 0;
  std::size_t acc = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A line without rows counts as one, as in line_top; the two must count alike or clicks would
    // land on the wrong line.
    const std::size_t rows = std::max<std::size_t>(1, lines[i].row_count());
    if (static_cast<std::size_t>(row) < acc + rows || i + 1 == lines.size()) {
      return {i, std::min<std::size_t>(static_cast<std::size_t>(row) - std::min<std::size_t>(acc, row), rows - 1)};
    }
    acc += rows;
  }
  return {0, 0};
}

// Word-break classes of the rule that keeps a colon between letters inside a word.
bool sel_ah_letter(UChar32 c) {
  const auto wb = u_getIntPropertyValue(c, UCHAR_WORD_BREAK);
  return wb == U_WB_ALETTER || wb == U_WB_HEBREW_LETTER;
}
// Characters that attach to the one before them, such as combining marks; the colon rule looks
// past them for the letter.
bool sel_ignorable(UChar32 c) {
  const auto wb = u_getIntPropertyValue(c, UCHAR_WORD_BREAK);
  return wb == U_WB_EXTEND || wb == U_WB_FORMAT || wb == U_WB_ZWJ;
}

UChar32 sel_decode(std::string_view text, std::size_t at, std::size_t* len) {
  const auto step = fw::decode_utf8(text, at);
  *len = step.length;
  return static_cast<UChar32>(step.code_point);
}

// The start of the character before `at` (at > 0).
std::size_t sel_prev_start(std::string_view text, std::size_t at) {
  std::size_t i = at - 1;
  while (i > 0 && sel_continuation(static_cast<unsigned char>(text[i]))) --i;
  return i;
}

}  // namespace

// ---- Layout ----

float SelectableLayout::line_top(std::size_t line) const {
  // Counts wrapped rows, so a hard line wrapped into three rows pushes the next one down by three
  // line heights. `block` is read unchecked and must be set before the call.
  std::size_t rows = 0;
  for (std::size_t i = 0; i < line && i < block->lines.size(); ++i) {
    rows += std::max<std::size_t>(1, block->lines[i].row_count());
  }
  return static_cast<float>(rows) * line_height;
}

float SelectableLayout::row_offset(std::size_t line, std::size_t row) const {
  if (!block || line >= block->lines.size()) return 0;
  return block->lines[line].row_offset(row, align, bounds.size.width);
}

std::size_t SelectableLayout::closest_index(fw::Point p) const {
  if (!block || block->lines.empty()) return 0;
  const auto [line, row] = sel_locate_row(*this, p.y);
  // Takes off the block's origin, the row's alignment shift and the line's top, because the line's
  // own hit test works from its top-left corner.
  const fw::Point local{p.x - bounds.origin.x - row_offset(line, row),
                        p.y - bounds.origin.y - line_top(line)};
  const auto hit = block->lines[line].closest_index_for_position(local, line_height);
  // The hit counts bytes within the hard line; adding the line's start makes it an offset into the
  // whole text.
  return line_starts[std::min(line, line_starts.size() - 1)] + hit.index;
}

// Unlike closest_index, gives nothing for a point outside the bounds or where the line reports no
// character, so blank space beside a link does not count as the link.
std::optional<std::size_t> SelectableLayout::exact_index(fw::Point p) const {
  if (!block || block->lines.empty() || !bounds.contains(p)) return std::nullopt;
  const auto [line, row] = sel_locate_row(*this, p.y);
  const fw::Point local{p.x - bounds.origin.x - row_offset(line, row),
                        p.y - bounds.origin.y - line_top(line)};
  const auto hit = block->lines[line].index_for_position(local, line_height);
  if (!hit) return std::nullopt;
  return line_starts[std::min(line, line_starts.size() - 1)] + *hit;
}

// Shifts the bounds by the distance the shared anchor has moved since it was last read: seen at y
// 100 and now at 60, the block moves up by 40. Storing the new value keeps the same shift from
// being applied twice. Hit tests call this before they read the bounds.
void SelectableLayout::follow_anchor() {
  if (!anchor || *anchor == anchor_seen) return;
  bounds.origin = bounds.origin + (*anchor - anchor_seen);
  anchor_seen = *anchor;
}

// The anchor stays where the selection began and the head may lie before it, so code that walks
// the range takes the two sorted from here.
std::optional<std::pair<TextPoint, TextPoint>> TextSelection::ordered() const {
  if (!has_selection()) return std::nullopt;
  return std::pair{std::min(*anchor, *head), std::max(*anchor, *head)};
}

// ---- Registry operations ----

std::string copy_without_ranges(std::string_view text, const std::vector<ByteRange>& ranges,
                                std::size_t start, std::size_t end) {
  // `ranges` must be in ascending order, since the cursor moves forward alone. For "abcdef" from 1
  // to 6 without [2, 4) it copies "b", jumps to 4 and copies "ef".
  end = std::min(end, text.size());
  std::string out;
  if (start >= end) return out;
  std::size_t cursor = start;
  for (const ByteRange& r : ranges) {
    const std::size_t s = std::max(r.start, cursor), e = std::min(r.end, end);
    // True for a range that ends before the cursor or starts at or after `end`. One that overlaps
    // the cursor is cut to its remaining part.
    if (s >= e) continue;
    out.append(text.substr(cursor, s - cursor));
    cursor = e;
  }
  if (cursor < end) out.append(text.substr(cursor, end - cursor));
  return out;
}

std::vector<fw::Bounds> range_rects(const SelectableLayout& layout, std::string_view text,
                                    std::size_t start, std::size_t end) {
  std::vector<fw::Bounds> out;
  if (!layout.block) return out;
  const float lh = layout.line_height;
  const std::size_t lines = std::min(layout.block->lines.size(), layout.line_starts.size());
  for (std::size_t i = 0; i < lines; ++i) {
    const std::size_t ls = layout.line_starts[i], le = sel_line_end(layout, text, i);
    const std::size_t low = std::max(start, ls), high = std::min(end, le);
    // The line lies wholly outside the range. Equal values go on, because an empty line may still
    // need a box.
    if (low > high) continue;
    const float top = layout.bounds.origin.y + layout.line_top(i);
    if (low < high) {
      for (fw::Bounds box : layout.block->lines[i].bounds_for_range(low - ls, high - ls, lh)) {
        // The boxes are relative to the hard line, so their y tells the wrapped row, whose
        // alignment shift is then added. Rounding absorbs float error: y 39.99 at line height 20
        // is row 2.
        const auto row = static_cast<std::size_t>(std::max(0.0f, std::round(box.origin.y / lh)));
        box.origin.x += layout.row_offset(i, row) + layout.bounds.origin.x;
        box.origin.y += top;
        out.push_back(box);
      }
    } else if (ls == le && ls >= start && le < end) {
      // An empty line has no characters to box, so it gets a strip 4 wide, provided the range goes
      // on past it. In "a\n\nb" the range 0 to 4 marks the middle line, 0 to 2 does not.
      out.push_back(fw::Bounds{{layout.bounds.origin.x, top}, {4, lh}});
    }
  }
  return out;
}

// A point inside a block gives the nearest character there. Otherwise the block with the least
// vertical distance wins, the earlier one on a tie: with one block ending at y 40 and the next
// starting at 50, y 44 gives the end of the first. Empty when no block has been placed.
std::optional<TextPoint> position_at_point(const std::vector<std::optional<SelectableBlock>>& blocks,
                                           fw::Point point) {
  std::optional<TextPoint> best;
  float best_distance = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto& slot = blocks[i];
    if (!slot || !slot->layout || !slot->layout->placed) continue;
    slot->layout->follow_anchor();
    const auto& l = *slot->layout;
    const fw::Bounds& b = l.bounds;
    const std::size_t len = slot->text->size();
    const float left = b.origin.x, top = b.origin.y;
    const float right = left + b.size.width, bottom = top + b.size.height;
    if (point.x >= left && point.x < right && point.y >= top && point.y < bottom) {
      return TextPoint{i, sel_clamp(*slot->text, std::min(l.closest_index(point), len))};
    }
    TextPoint candidate{i, 0};
    float distance = 0;
    if (point.y < top) {
      distance = top - point.y;
    } else if (point.y >= bottom) {
      candidate.offset = len;
      distance = point.y - bottom;
    } else {
      // Beside the block, x is pulled to its nearest edge so that the row at this height is still
      // used. Blocks narrower than 1 take the left edge, because std::clamp needs its lower bound
      // not to exceed the upper.
      const float x = b.size.width < 1 ? left : std::clamp(point.x, left, right - 1);
      candidate.offset = sel_clamp(*slot->text, std::min(l.closest_index({x, point.y}), len));
    }
    if (!best || distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

std::optional<LinkHit> link_at_point(const std::vector<std::optional<SelectableBlock>>& blocks,
                                     fw::Point point) {
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto& slot = blocks[i];
    if (!slot || !slot->layout || !slot->layout->placed || !slot->links) continue;
    slot->layout->follow_anchor();
    if (!slot->layout->bounds.contains(point)) continue;
    const auto index = slot->layout->exact_index(point);
    if (!index) continue;
    const auto& links = *slot->links;
    for (std::size_t k = 0; k < links.size(); ++k) {
      // The end is exclusive, so of two links that touch, the second owns the shared offset.
      if (links[k].start <= *index && *index < links[k].end) return LinkHit{i, k, links[k].url};
    }
  }
  return std::nullopt;
}

// Returns ascending byte offsets from 0 to the text's size. Text that isn't empty yields at least
// two entries, which unit_range relies on when it reads the last but one; empty text yields just
// 0.
std::vector<std::size_t> word_boundaries(std::string_view text) {
  std::vector<std::size_t> out{0};
  if (text.empty()) return out;
  UErrorCode status = U_ZERO_ERROR;
  // The UText reads the caller's bytes in place, and its native indexes are byte offsets, so the
  // breaks need no conversion.
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  UBreakIterator* it = ubrk_open(UBRK_WORD, "", nullptr, 0, &status);
  if (U_SUCCESS(status)) ubrk_setUText(it, ut, &status);
  if (U_FAILURE(status)) {
    if (it) ubrk_close(it);
    if (ut) utext_close(ut);
    // If ICU can't be set up, the whole text counts as one word.
    out.push_back(text.size());
    return out;
  }
  for (int32_t b = ubrk_next(it); b != UBRK_DONE; b = ubrk_next(it)) {
    out.push_back(static_cast<std::size_t>(b));
  }
  ubrk_close(it);
  utext_close(ut);
  if (out.back() != text.size()) out.push_back(text.size());
  // The annex keeps a colon between letters inside a word ("a:b"); ICU's root rules break
  // around it. Drop the two breaks around such a colon.
  std::vector<std::size_t> kept;
  kept.reserve(out.size());
  for (std::size_t k = 0; k < out.size(); ++k) {
    const std::size_t b = out[k];
    if (b > 0 && b < text.size() && text[b] == ':' && k + 1 < out.size()) {
      // The letter before (past extenders) and after the colon (past extenders).
      std::size_t p = b;
      UChar32 before = 0;
      while (p > 0) {
        p = sel_prev_start(text, p);
        std::size_t len = 0;
        before = sel_decode(text, p, &len);
        // If nothing but extenders comes before the colon, `before` ends as one of them, which is
        // no letter, and the break is kept.
        if (!sel_ignorable(before)) break;
      }
      std::size_t q = b + 1;
      UChar32 after = 0;
      bool have_after = false;
      while (q < text.size()) {
        std::size_t len = 0;
        after = sel_decode(text, q, &len);
        if (!sel_ignorable(after)) {
          have_after = true;
          break;
        }
        q += len;
      }
      // "a:b" breaks at 0, 1, 2, 3. At the colon b is 1 and q is 2, which is also the next break,
      // so 1 and 2 are dropped and 0, 3 remain. In "a: b" a space follows, and the breaks stay.
      if (have_after && sel_ah_letter(before) && sel_ah_letter(after) && out[k + 1] == q) {
        ++k;  // skips the break after the colon too
        continue;
      }
    }
    kept.push_back(b);
  }
  return kept;
}

std::pair<TextPoint, TextPoint> unit_range(
    const std::vector<std::optional<SelectableBlock>>& blocks, TextPoint point,
    SelectionUnit unit) {
  if (point.block >= blocks.size() || !blocks[point.block] || unit == SelectionUnit::Character) {
    // An empty range at the point: characters need no widening, and a missing block has no text to
    // widen over.
    return {point, point};
  }
  const std::string& text = *blocks[point.block]->text;
  // The line unit takes the whole block, including any newlines inside it.
  if (unit == SelectionUnit::Line) return {{point.block, 0}, {point.block, text.size()}};
  if (text.empty()) return {point, point};
  const std::size_t offset = std::min(point.offset, text.size());
  const auto bounds = word_boundaries(text);
  if (offset == text.size()) {
    // No word starts at the end of the text, so a click there takes the last one.
    return {{point.block, bounds[bounds.size() - 2]}, {point.block, offset}};
  }
  for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
    // An offset on a boundary belongs to the unit after it: in "ab cd" offset 2 selects the space,
    // [2, 3).
    if (bounds[k] <= offset && offset < bounds[k + 1]) {
      return {{point.block, bounds[k]}, {point.block, bounds[k + 1]}};
    }
  }
  return {point, point};
}

namespace {

// The range of block `index` inside the ordered selection (s, e).
std::pair<std::size_t, std::size_t> sel_block_range(std::size_t index, std::string_view text,
                                                   const TextPoint& s, const TextPoint& e) {
  // Blocks between the two ends are taken whole. The offsets are clamped since a block's text can
  // be replaced while the selection stands, and the max below keeps the range from turning
  // negative.
  const std::size_t from = index == s.block ? sel_clamp(text, s.offset) : 0;
  const std::size_t to = index == e.block ? sel_clamp(text, e.offset) : text.size();
  return {from, std::max(from, to)};
}

}  // namespace

std::optional<std::string> selected_text(const TextSelection& selection) {
  const auto ordered = selection.ordered();
  if (!ordered) return std::nullopt;
  const auto& [s, e] = *ordered;
  std::string out;
  bool first = true;
  for (std::size_t i = s.block; i <= e.block && i < selection.text_blocks.size(); ++i) {
    const auto& slot = selection.text_blocks[i];
    if (!slot) continue;
    const std::string& text = *slot->text;
    const auto [from, to] = sel_block_range(i, text, s, e);
    // An empty block counts as an empty line unless the selection ends in it. From offset 1 of
    // "ab" over an empty block to offset 1 of "cd" the result is "b\n\nc".
    const bool take = from < to || (text.empty() && i < e.block);
    if (!take) continue;
    if (i != s.block) out.push_back('\n');
    static const std::vector<ByteRange> kNone;
    out += copy_without_ranges(text, slot->spacers ? *slot->spacers : kNone, from, to);
    first = false;
  }
  (void)first;
  return out;
}

// ---- Listeners and actions ----

namespace {

// `first` and `last` are both included; a single block is passed as the same index twice.
void sel_redraw(const SelectionListenerContext& cx, fw::Window& window, std::size_t first,
                std::size_t last) {
  window.redraw_view(cx.view);
  if (cx.redraw_texts) cx.redraw_texts(window, first, last);
}

using SelRange = std::optional<std::pair<TextPoint, TextPoint>>;

// Draws again where the painted selection changed: between the old and new starts and between
// the old and new ends (blocks inside both stay fully selected).
void sel_redraw_change(const SelectionListenerContext& cx, fw::Window& window, const SelRange& was,
                       const SelRange& now) {
  if (was == now) return;
  // The selection appeared or vanished, so the blocks it covers all change.
  if (!was || !now) {
    const auto& r = was ? *was : *now;
    sel_redraw(cx, window, r.first.block, r.second.block);
    return;
  }
  auto span = [&](std::size_t a, std::size_t b) {
    sel_redraw(cx, window, std::min(a, b), std::max(a, b));
  };
  // If the end moves from block 5 to 7 while the start stays in 2, this redraws 2 and then 5 to 7,
  // leaving 3 and 4 alone.
  span(was->first.block, now->first.block);
  span(was->second.block, now->second.block);
}

void sel_redraw_link(const SelectionListenerContext& cx, fw::Window& window,
                     const std::optional<std::pair<std::size_t, std::size_t>>& link) {
  if (link) {
    sel_redraw(cx, window, link->first, link->first);
  } else {
    window.redraw_view(cx.view);
  }
}

}  // namespace

void start_text_selection(const fw::MouseDownEvent& event, fw::DispatchPhase phase,
                          const SelectionListenerContext& cx, fw::Window& window, fw::App& app) {
  if (phase != fw::DispatchPhase::Bubble || event.button != fw::MouseButton::Left) return;
  if (!window.is_hovered(cx.hitbox)) return;
  TextSelection& sel = *cx.selection;
  const SelRange was = sel.ordered();
  // A single press on a link clears the selection and leaves `selecting` unset, so that the
  // release reaches the link branch of end_text_selection. A double click selects the word even on
  // a link.
  if (link_at_point(sel.text_blocks, event.position) && event.click_count <= 1) {
    sel.anchor.reset();
    sel.head.reset();
    sel_redraw_change(cx, window, was, std::nullopt);
    return;
  }
  const auto hit = position_at_point(sel.text_blocks, event.position);
  if (!hit) return;
  sel.unit = event.click_count <= 1   ? SelectionUnit::Character
             : event.click_count == 2 ? SelectionUnit::Word
                                      : SelectionUnit::Line;
  // Shift keeps the anchor and moves the head. Without a unit origin, a drag that follows extends
  // by characters.
  if (event.modifiers.shift && sel.anchor) {
    sel.head = *hit;
    sel.unit_origin.reset();
  } else {
    // For a single click both ends are the clicked point; for more clicks they enclose the word or
    // block.
    const auto range = unit_range(sel.text_blocks, *hit, sel.unit);
    sel.anchor = range.first;
    sel.head = range.second;
    if (event.click_count >= 2) {
      sel.unit_origin = range;
    } else {
      sel.unit_origin.reset();
    }
  }
  sel.selecting = true;
  if (cx.focus) cx.focus(window, app);
  sel_redraw_change(cx, window, was, sel.ordered());
  // sel_redraw_change does nothing when the range is unchanged, so the view is asked to redraw
  // regardless.
  window.redraw_view(cx.view);
}

void extend_text_selection(const fw::MouseMoveEvent& event, fw::DispatchPhase phase,
                           const SelectionListenerContext& cx, fw::Window& window, fw::App&) {
  if (phase != fw::DispatchPhase::Bubble) return;
  TextSelection& sel = *cx.selection;
  // Needs the button still held: if `selecting` is set but the button is up, the move is handled
  // as hovering.
  if (sel.selecting && event.held.has(fw::MouseButton::Left)) {
    const auto hit = position_at_point(sel.text_blocks, event.position);
    if (!hit) return;
    const SelRange was = sel.ordered();
    // Dragging by words keeps the first word selected whichever way the pointer goes. With [4, 7)
    // as origin, moving left onto [0, 3) gives anchor 7 and head 0; moving right onto [8, 12)
    // gives anchor 4 and head 12.
    if (sel.unit != SelectionUnit::Character && sel.unit_origin) {
      const auto [origin_start, origin_end] = *sel.unit_origin;
      const auto under = unit_range(sel.text_blocks, *hit, sel.unit);
      if (*hit < origin_start) {
        sel.anchor = origin_end;
        sel.head = under.first;
      } else {
        sel.anchor = origin_start;
        sel.head = std::max(origin_end, under.second);
      }
    } else {
      sel.head = *hit;
    }
    sel_redraw_change(cx, window, was, sel.ordered());
    return;
  }
  std::optional<std::pair<std::size_t, std::size_t>> hovered;
  if (window.is_hovered(cx.hitbox)) {
    if (auto link = link_at_point(sel.text_blocks, event.position)) {
      hovered = std::pair{link->block, link->link};
    }
  }
  // Both the link left and the link entered are redrawn, since paint underlines whichever
  // `hovered_link` names. Moves within one link cost no redraw.
  if (hovered != sel.hovered_link) {
    sel_redraw_link(cx, window, sel.hovered_link);
    sel_redraw_link(cx, window, hovered);
    sel.hovered_link = hovered;
  }
}

void end_text_selection(const fw::MouseUpEvent& event, fw::DispatchPhase phase,
                        const SelectionListenerContext& cx, fw::Window& window, fw::App& app) {
  if (phase != fw::DispatchPhase::Bubble || event.button != fw::MouseButton::Left) return;
  TextSelection& sel = *cx.selection;
  const bool was_selecting = sel.selecting;
  sel.selecting = false;
  // A release that ends a selecting press returns here, so a drag that finishes over a link
  // doesn't open it.
  if (was_selecting) {
    // Drops the points of a press that selected nothing, so a later shift-click has no leftover
    // anchor to extend from.
    if (!sel.has_selection()) {
      sel.anchor.reset();
      sel.head.reset();
      window.redraw_view(cx.view);
    }
    return;
  }
  if (!window.is_hovered(cx.hitbox)) return;
  if (auto link = link_at_point(sel.text_blocks, event.position)) {
    if (cx.on_link) cx.on_link(link->url, window, app);
  }
}

void copy_selection(const TextSelection& selection, fw::App& app) {
  const auto text = selected_text(selection);
  // Without a selection the clipboard keeps what it holds.
  if (!text) return;
  if (auto* clipboard = use::installed_clipboard(app)) clipboard->write_text(*text);
}

void select_all_text(TextSelection& selection, fw::Window& window) {
  std::optional<std::size_t> last;
  for (std::size_t i = selection.text_blocks.size(); i > 0; --i) {
    if (selection.text_blocks[i - 1]) {
      last = i - 1;
      break;
    }
  }
  if (!last) return;
  // Block 0 may have no entry; selected_text skips such slots. The head goes to the end of the
  // last block that has one.
  selection.anchor = TextPoint{0, 0};
  selection.head = TextPoint{*last, selection.text_blocks[*last]->text->size()};
  selection.unit_origin.reset();
  window.refresh();
}

// ---- The element ----

SelectableText::SelectableText(SelectableTextProps props)
    : props_(std::move(props)), layout_(std::make_shared<SelectableLayout>()) {
  // Looks at the entry the previous element left under this index. With equal text its string is
  // shared and its layout becomes `prior_`, the source of reusable measurements.
  if (props_.selection && props_.block_index < props_.selection->text_blocks.size()) {
    const auto& was = props_.selection->text_blocks[props_.block_index];
    if (was && was->text && was->layout && *was->text == props_.text) {
      shared_text_ = was->text;
      prior_ = was->layout;
    }
  }
  // The text is read from the shared copy from here on.
  if (!shared_text_) shared_text_ = std::make_shared<const std::string>(std::move(props_.text));
  // Line starts depend on the text alone, so they carry over even if the style has changed.
  layout_->line_starts = prior_ ? prior_->line_starts : sel_line_starts(*shared_text_);
  layout_->runs = std::make_shared<const std::vector<fw::HighlightRun>>(props_.runs);
  layout_->align = props_.text_align == 1   ? fw::RowAlign::Center
                   : props_.text_align == 2 ? fw::RowAlign::Right
                                            : fw::RowAlign::Left;
  // The block joins the registry when it is built, so copying and select-all need no layout;
  // hit tests wait for its prepaint to place it.
  if (props_.selection) {
    auto& blocks = props_.selection->text_blocks;
    if (blocks.size() <= props_.block_index) blocks.resize(props_.block_index + 1);
    // Overwrites the earlier entry, so from here `prior_` is what this element reaches the old
    // layout through.
    blocks[props_.block_index] =
        SelectableBlock{shared_text_, layout_, props_.spacers, props_.links};
  }
}

fw::layout::NodeId SelectableText::request_layout(fw::Window& window, fw::App&) {
  style_ = window.text_style();
  font_size_ = window.font_size();
  line_height_ = window.line_height();
  // Null when the measurer is no fw::TextSystem. Then no block is laid out, `placed` stays unset
  // and paint falls back to plain text.
  text_system_ = dynamic_cast<fw::TextSystem*>(&window.text_measurer());
  layout_->style = style_;
  layout_->font_size = font_size_;
  layout_->line_height = line_height_;
  // Earlier measurements hold only for the same style, sizes and runs. This must come before the
  // lambda below captures `prior_`.
  if (prior_ && !(prior_->style == style_ && prior_->font_size == font_size_ &&
                  prior_->line_height == line_height_ && prior_->runs &&
                  *prior_->runs == *layout_->runs)) {
    prior_.reset();
  }
  fw::TextMeasurer* measurer = &window.text_measurer();
  return window.request_measured_layout(
      fw::Style{}, [text = shared_text_, layout = layout_, prior = prior_,
                    measurer](fw::layout::KnownSize known, fw::layout::AvailableSize avail) {
        // A known width wins over an available one. Without a definite width or a min-content
        // request, the default wrap is used.
        fw::TextWrap wrap;
        if (known.width) {
          wrap = {fw::TextWrap::Kind::Width, *known.width};
        } else if (avail.width.is_definite()) {
          wrap = {fw::TextWrap::Kind::Width, avail.width.value};
        } else if (avail.width.kind == fw::layout::AvailableSpace::Kind::MinContent) {
          wrap = {fw::TextWrap::Kind::MinContent, 0};
        }
        auto same_wrap = [&](const auto& m) {
          return m.first.kind == wrap.kind && m.first.width == wrap.width;
        };
        std::optional<fw::TextMetrics> metrics;
        if (prior) {
          auto it = std::find_if(prior->measured.begin(), prior->measured.end(), same_wrap);
          if (it != prior->measured.end()) metrics = it->second;
        }
        if (!metrics) {
          const auto* runs = layout->runs->empty() ? nullptr : layout->runs.get();
          fw::ResolvedTextStyle r{&layout->style, layout->font_size, layout->line_height, runs};
          metrics = measurer->measure_text(*text, r, wrap);
        }
        // Recorded even when the value came from `prior`, so that the next element finds it in
        // this layout. One entry is kept for each wrap.
        if (std::none_of(layout->measured.begin(), layout->measured.end(), same_wrap)) {
          layout->measured.emplace_back(wrap, *metrics);
        }
        return fw::layout::Measured{metrics->size, metrics->first_baseline};
      });
}

void SelectableText::prepaint(const fw::Bounds& bounds, fw::Window& window, fw::App&) {
  layout_->bounds = bounds;
  layout_->anchor = props_.anchor;
  // Stored together with the bounds, as follow_anchor counts movement from this point.
  layout_->anchor_seen = props_.anchor ? *props_.anchor : fw::Point{};
  layout_->font_size = font_size_;
  layout_->line_height = line_height_;
  if (text_system_) {
    // `prior_` surviving to this point means text and style match, so the width alone decides
    // whether the rows still break in the same places. Position doesn't matter, since the origin
    // is added later.
    if (prior_ && prior_->block && prior_->bounds.size.width == bounds.size.width) {
      layout_->block = prior_->block;
    } else {
      fw::ResolvedTextStyle r{&style_, font_size_, line_height_,
                              props_.runs.empty() ? nullptr : &props_.runs};
      layout_->block = text_system_->layout_block(
          *shared_text_, r, props_.runs,
          fw::TextWrap{fw::TextWrap::Kind::Width, bounds.size.width});
    }
    layout_->placed = layout_->block != nullptr;
  }
  prior_.reset();
  if (props_.selection && props_.block_index < props_.selection->text_blocks.size()) {
    props_.selection->text_blocks[props_.block_index] =
        SelectableBlock{shared_text_, layout_, props_.spacers, props_.links};
  }
  static const std::vector<ByteRange> kNoRanges;
  // Screen readers get the text without its spacers, the same as copying gives.
  window.add_accessibility_text(copy_without_ranges(
      *shared_text_, props_.spacers ? *props_.spacers : kNoRanges, 0, shared_text_->size()));
  hitbox_ = window.insert_hitbox(bounds, fw::HitboxBehavior::Normal, false, fw::Cursor::IBeam);
  // Link characters show the pointing hand: hitboxes of their own over the text's.
  if (props_.links && layout_->placed) {
    for (const LinkSpan& link : *props_.links) {
      for (const fw::Bounds& r : range_rects(*layout_, *shared_text_, link.start, link.end)) {
        window.insert_hitbox(r, fw::HitboxBehavior::Normal, false, fw::Cursor::PointingHand);
      }
    }
  }
}

void SelectableText::paint(const fw::Bounds& bounds, fw::Window& window, fw::App& app) {
  const std::string& text = *shared_text_;
  if (!layout_->placed) {
    window.paint_text(fw::PaintText{bounds, text, style_, font_size_, line_height_, props_.runs,
                                    false});
    return;
  }
  const SelectableLayout& l = *layout_;
  const float lh = l.line_height;
  auto centred_quad = [&](fw::Bounds r, float height, float radius, fw::Hsla background,
                          std::optional<fw::Hsla> border) {
    const float h = std::min(lh, height);
    fw::PaintQuad q;
    // Centres the box in its row: at line height 24 a box 20 high starts 2 below the row's top.
    // Taller boxes are cut to the line height.
    q.bounds = {{r.origin.x, r.origin.y + (lh - h) / 2}, {r.size.width, h}};
    q.corner_radii = {radius, radius, radius, radius};
    q.background = fw::Fill(background);
    if (border) {
      q.border_widths = {1, 1, 1, 1};
      q.border_color = *border;
    }
    window.paint_quad(std::move(q));
  };
  // 1. Inline-code boxes, 2. chips.
  if (props_.code_spans) {
    for (const ByteRange& span : *props_.code_spans) {
      for (const auto& r : range_rects(l, text, span.start, span.end)) {
        centred_quad(r, props_.code_box_height, 6, props_.code_background, props_.code_border);
      }
    }
  }
  if (props_.decorations) {
    for (const TextDecoration& d : *props_.decorations) {
      if (const auto* chip = std::get_if<ChipBox>(&d.kind)) {
        for (const auto& r : range_rects(l, text, d.start, d.end)) {
          centred_quad(r, chip->height, chip->radius, chip->background, chip->border);
        }
      }
    }
  }
  // 3. Selection.
  if (props_.selection) {
    if (const auto ordered = props_.selection->ordered()) {
      const auto& [s, e] = *ordered;
      const std::size_t i = props_.block_index;
      if (s.block <= i && i <= e.block) {
        // An empty block inside the selection copies as an empty line but shows nothing.
        const auto [from, to] = sel_block_range(i, text, s, e);
        if (from < to) {
          for (const auto& r : range_rects(l, text, from, to)) {
            fw::PaintQuad q;
            q.bounds = r;
            q.background = fw::Fill(props_.selection_color);
            window.paint_quad(std::move(q));
          }
        }
      }
    }
    // 4. Hovered link.
    const auto& hovered = props_.selection->hovered_link;
    // The stored link index is checked against the current list, which may be shorter than when
    // the pointer was last tested.
    if (hovered && hovered->first == props_.block_index && props_.links &&
        hovered->second < props_.links->size()) {
      const LinkSpan& link = (*props_.links)[hovered->second];
      bool over_code = false;
      if (props_.code_spans) {
        for (const ByteRange& c : *props_.code_spans) {
          // Half-open ranges overlap when each starts before the other ends, so code at [0, 5)
          // doesn't affect a link at [5, 9). A link that overlaps inline code gets no underline.
          if (c.start < link.end && link.start < c.end) over_code = true;
        }
      }
      if (!over_code) {
        for (const auto& r : range_rects(l, text, link.start, link.end)) {
          fw::PaintQuad q;
          // Sits 0.6 font sizes below the row's middle: for line height 24 and size 16 that is 12
          // + 9.6 = 21.6 from the top.
          q.bounds = {{r.origin.x, r.origin.y + (lh + 1.2f * l.font_size) / 2}, {r.size.width, 1}};
          q.background = fw::Fill(props_.link_underline_color);
          window.paint_quad(std::move(q));
        }
      }
    }
  }
  // 5. The text.
  for (std::size_t i = 0; i < l.block->lines.size(); ++i) {
    // Uses the same line tops and alignment as the hit tests, so a click finds the character drawn
    // under it.
    l.block->lines[i].paint(window, {bounds.origin.x, bounds.origin.y + l.line_top(i)}, lh,
                            l.align, bounds.size.width);
  }
  // 6. Inline icons, monochrome in their colour.
  if (props_.decorations) {
    for (const TextDecoration& d : *props_.decorations) {
      const auto* icon = std::get_if<InlineIconDecoration>(&d.kind);
      if (!icon) continue;
      const auto rects = range_rects(l, text, d.start, d.end);
      if (rects.empty()) continue;
      // An SVG carried by the decoration wins over the lookup by name; if neither gives one,
      // nothing is drawn.
      SharedSvg svg = icon->svg ? icon->svg : lookup_icon_svg(app, icon->name);
      if (!svg) continue;
      const fw::Bounds& r = rects.front();
      fw::PaintSvg p;
      // Centres the icon in the first box of its range, then lowers it by 1: size 16 in a box 20
      // wide at line height 24 lands 2 in and 5 down.
      p.bounds = {{r.origin.x + (r.size.width - icon->size) / 2,
                   r.origin.y + (lh - icon->size) / 2 + 1},
                  {icon->size, icon->size}};
      p.document = *svg;
      p.color = icon->color;
      window.paint_svg(std::move(p));
    }
  }
}

}  // namespace vorl::components
