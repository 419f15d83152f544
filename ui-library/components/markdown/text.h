#pragma once
// Selectable markdown text. Each run of inline content (and each code block's code) is one
// `SelectableText` element; all elements of a document share one `TextSelection`: the registry of
// the blocks painted last frame and the selection itself, addressed by (block index, byte offset),
// so a selection runs across blocks. The document registers the three pointer listeners once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "framework/element/element.h"
#include "framework/scene/scene.h"
#include "framework/text/text_system.h"
#include "framework/window/window.h"
#include "ui-library/components/byte_range.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/markdown/document.h"

namespace vorl::components {

struct TextPoint {
  std::size_t block = 0;
  std::size_t offset = 0;
  friend auto operator<=>(const TextPoint&, const TextPoint&) = default;
};

enum class SelectionUnit : std::uint8_t { Character = 0, Word = 1, Line = 2 };

// The laid-out text of one element: its hard lines, wrapped at the element's width, and where it
// was placed in the last prepaint.
struct SelectableLayout {
  std::shared_ptr<const fw::TextBlock> block;
  std::vector<std::size_t> line_starts;  // byte offset of each hard line
  fw::Bounds bounds;
  float font_size = 16;
  float line_height = 24;
  fw::RowAlign align = fw::RowAlign::Left;
  bool placed = false;
  // What the text was shaped with and the sizes it measured: the same text built again alike
  // takes them instead of being measured and shaped anew.
  fw::TextStyle style;
  std::shared_ptr<const std::vector<fw::HighlightRun>> runs;
  std::vector<std::pair<fw::TextWrap, fw::TextMetrics>> measured;
  // The window origin of the top-level block the text is drawn in, and its value when the text
  // was placed: a block replayed at a new place (scrolled) moves `bounds` along.
  std::shared_ptr<const fw::Point> anchor;
  fw::Point anchor_seen;

  // Moves `bounds` by how far the anchor moved since the text was placed.
  void follow_anchor();

  // The nearest caret offset to a window point, clamped to the text.
  std::size_t closest_index(fw::Point p) const;
  // The byte of the character under a window point; none past a row's end or outside.
  std::optional<std::size_t> exact_index(fw::Point p) const;
  // The x offset of a row of line `line` (alignment).
  float row_offset(std::size_t line, std::size_t row) const;
  float line_top(std::size_t line) const;
};

using SharedText = std::shared_ptr<const std::string>;

struct SelectableBlock {
  SharedText text;
  std::shared_ptr<SelectableLayout> layout;
  std::shared_ptr<const std::vector<ByteRange>> spacers;
  std::shared_ptr<const std::vector<LinkSpan>> links;
};

struct TextSelection {
  std::optional<TextPoint> anchor, head;
  std::optional<std::pair<TextPoint, TextPoint>> unit_origin;
  std::optional<std::pair<std::size_t, std::size_t>> hovered_link;  // (block, link index)
  std::vector<std::optional<SelectableBlock>> text_blocks;
  bool selecting = false;
  SelectionUnit unit = SelectionUnit::Character;

  bool has_selection() const { return anchor && head && *anchor != *head; }
  // The ordered points of a non-empty selection.
  std::optional<std::pair<TextPoint, TextPoint>> ordered() const;
};
using SharedSelection = std::shared_ptr<TextSelection>;

struct ChipBox {
  fw::Hsla background;
  float radius = 0;
  float height = 0;
  std::optional<fw::Hsla> border;
  friend bool operator==(const ChipBox&, const ChipBox&) = default;
};
struct InlineIconDecoration {
  std::string name;
  SharedSvg svg;
  float size = 16;
  fw::Hsla color;
  friend bool operator==(const InlineIconDecoration&, const InlineIconDecoration&) = default;
};
struct TextDecoration {
  std::size_t start = 0, end = 0;
  std::variant<ChipBox, InlineIconDecoration> kind;
  friend bool operator==(const TextDecoration&, const TextDecoration&) = default;
};

// Everything a text element draws; built by the prose text builder and the code block.
struct SelectableTextProps {
  std::string text;
  std::vector<fw::HighlightRun> runs;  // sorted, not overlapping
  std::shared_ptr<const std::vector<ByteRange>> code_spans;
  std::shared_ptr<const std::vector<ByteRange>> spacers;
  std::shared_ptr<const std::vector<TextDecoration>> decorations;
  std::shared_ptr<const std::vector<LinkSpan>> links;
  SharedSelection selection;
  std::size_t block_index = 0;
  fw::Hsla selection_color, code_background, code_border, link_underline_color;
  float code_box_height = 0;
  std::uint8_t text_align = 0;  // left 0, centre 1, right 2
  std::shared_ptr<const fw::Point> anchor;  // see `SelectableLayout::anchor`
};

// Takes its slot in the selection's registry when built; its prepaint places its layout.
class SelectableText final : public fw::Element {
 public:
  explicit SelectableText(SelectableTextProps props);

  fw::layout::NodeId request_layout(fw::Window& window, fw::App& app) override;
  void prepaint(const fw::Bounds& bounds, fw::Window& window, fw::App& app) override;
  void paint(const fw::Bounds& bounds, fw::Window& window, fw::App& app) override;

  // What it was built with, but its text, which moved into the copy `text()` shares.
  const SelectableTextProps& props() const { return props_; }
  const std::string& text() const { return *shared_text_; }

 private:
  SelectableTextProps props_;
  SharedText shared_text_;
  std::shared_ptr<SelectableLayout> layout_;
  // The layout of the last build of this block, while it holds the same text; once the style
  // proves alike too (request_layout), its measures and shape serve again.
  std::shared_ptr<const SelectableLayout> prior_;
  fw::TextStyle style_;
  float font_size_ = 16, line_height_ = 24;
  fw::TextSystem* text_system_ = nullptr;
  std::optional<fw::HitboxId> hitbox_;
};

// The text from `start` to `end` with every range (sorted) left out.
std::string copy_without_ranges(std::string_view text, const std::vector<ByteRange>& ranges,
                                std::size_t start, std::size_t end);

// Rectangles (window px) covering bytes start..end of a placed layout; a selected empty line
// gives a 4 px marker.
std::vector<fw::Bounds> range_rects(const SelectableLayout& layout, std::string_view text,
                                    std::size_t start, std::size_t end);

std::optional<TextPoint> position_at_point(const std::vector<std::optional<SelectableBlock>>& blocks,
                                           fw::Point point);
struct LinkHit {
  std::size_t block = 0, link = 0;
  std::string url;
};
std::optional<LinkHit> link_at_point(const std::vector<std::optional<SelectableBlock>>& blocks,
                                     fw::Point point);
std::pair<TextPoint, TextPoint> unit_range(
    const std::vector<std::optional<SelectableBlock>>& blocks, TextPoint point,
    SelectionUnit unit);

// Word boundaries of Unicode Standard Annex #29 in byte offsets, 0 and the text's length
// included (an empty text gives {0}).
std::vector<std::size_t> word_boundaries(std::string_view text);

// The selected text, blocks joined by line feeds, spacers left out; none without a selection.
std::optional<std::string> selected_text(const TextSelection& selection);

using LinkHandler = std::function<void(const std::string& url, fw::Window&, fw::App&)>;

struct SelectionListenerContext {
  SharedSelection selection;
  std::optional<fw::EntityId> view;
  fw::HitboxId hitbox{};
  std::function<void(fw::Window&, fw::App&)> focus;
  LinkHandler on_link;
  // Draws again what shows text blocks first..last (their selection or hover changed); the
  // document's view renders again in any case.
  std::function<void(fw::Window&, std::size_t first, std::size_t last)> redraw_texts;
};

// The document's pointer listeners; each acts in the bubble phase only.
void start_text_selection(const fw::MouseDownEvent& event, fw::DispatchPhase phase,
                          const SelectionListenerContext& cx, fw::Window& window, fw::App& app);
void extend_text_selection(const fw::MouseMoveEvent& event, fw::DispatchPhase phase,
                           const SelectionListenerContext& cx, fw::Window& window, fw::App& app);
void end_text_selection(const fw::MouseUpEvent& event, fw::DispatchPhase phase,
                        const SelectionListenerContext& cx, fw::Window& window, fw::App& app);

// The two actions of the document.
void copy_selection(const TextSelection& selection, fw::App& app);
void select_all_text(TextSelection& selection, fw::Window& window);

}  // namespace vorl::components
