#pragma once
// The markdown document: blocks of nodes, rich text with style runs and the spans laid over it.
// Every position is a byte offset into UTF-8 text on a character boundary.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/style/style.h"
#include "ui-library/components/byte_range.h"

namespace vorl::components {

enum class ComponentPart : std::uint8_t {
  KbdLabel = 0,
  KbdSpacer = 1,
  BadgeLabel = 2,
  BadgeSpacer = 3,
  Placeholder = 4
};

// Size and shift of `Sized` are hundredths of a pixel; the parser never makes `Sized`.
struct TextStyle {
  enum class Script : std::int32_t { None = -1, Superscript = 0, Subscript = 1, Sized = 2 };
  Script script = Script::None;
  std::uint32_t sized_size = 0;
  std::int32_t sized_shift = 0;
  bool bold = false, italic = false, strikethrough = false, code = false, link = false;
  std::optional<ComponentPart> component_part;

  friend bool operator==(const TextStyle& a, const TextStyle& b) {
    if (a.script != b.script || a.bold != b.bold || a.italic != b.italic ||
        a.strikethrough != b.strikethrough || a.code != b.code || a.link != b.link ||
        a.component_part != b.component_part) {
      return false;
    }
    return a.script != Script::Sized ||
           (a.sized_size == b.sized_size && a.sized_shift == b.sized_shift);
  }
};

struct StyledRun {
  std::size_t start = 0, end = 0;
  TextStyle style;
  friend bool operator==(const StyledRun&, const StyledRun&) = default;
};

struct LinkSpan {
  std::size_t start = 0, end = 0;
  std::string url;
  friend bool operator==(const LinkSpan&, const LinkSpan&) = default;
};

struct InlineImage {
  std::string url, alt;
  friend bool operator==(const InlineImage&, const InlineImage&) = default;
};

struct KbdSpan {
  friend bool operator==(const KbdSpan&, const KbdSpan&) = default;
};
struct BadgeSpan {
  std::optional<std::string> color, variant;
  friend bool operator==(const BadgeSpan&, const BadgeSpan&) = default;
};
struct IconSpan {
  std::string name;
  std::optional<fw::Hsla> color;
  friend bool operator==(const IconSpan&, const IconSpan&) = default;
};
struct GapSpan {
  float width = 0;  // px
  friend bool operator==(const GapSpan&, const GapSpan&) = default;
};
using ComponentSpanKind = std::variant<KbdSpan, BadgeSpan, IconSpan, GapSpan>;

struct ComponentSpan {
  std::size_t start = 0, end = 0;
  ComponentSpanKind kind;
  friend bool operator==(const ComponentSpan&, const ComponentSpan&) = default;
};

// The inline content of a paragraph, heading or table cell. The runs tile the text and no two
// neighbours share a style; images take no place in the text.
struct RichText {
  std::string text;
  std::vector<StyledRun> runs;
  std::vector<LinkSpan> links;
  std::vector<ByteRange> code_spans;
  std::vector<InlineImage> images;
  std::vector<ComponentSpan> component_spans;
  std::vector<ByteRange> spacers;  // one U+00A0 each, put in for layout
  friend bool operator==(const RichText&, const RichText&) = default;
};

// The no-break space the parser puts around inline code and inline components.
inline constexpr std::string_view kSpacer = "\u00a0";

// Appends `piece` under `style`, extending the last run when its style is equal.
void push_styled_text(RichText& rich, std::string_view piece, const TextStyle& style);
// Removes trailing spaces and line feeds (not U+00A0); cuts runs and drops spacers past the end.
void trim_rich_text_end(RichText& rich);
// The id a heading gets without an explicit one: letters and digits lower-cased, runs of white
// space, "-" and "_" as one "-", everything else dropped; spacers are ignored.
std::string heading_slug(const RichText& text);

struct Node;

// Component syntax records.
struct PropValue {
  using Text = std::string;
  using TextList = std::vector<std::string>;
  std::variant<Text, TextList> value;
  friend bool operator==(const PropValue&, const PropValue&) = default;
};
struct Prop {
  std::string name;
  PropValue value;
  friend bool operator==(const Prop&, const Prop&) = default;
};
using Props = std::vector<Prop>;

struct Slot {
  std::string name;
  std::vector<Node> children;
  std::string source;
  friend bool operator==(const Slot&, const Slot&);
};

struct ComponentNode {
  std::string name;
  Props props;
  std::vector<Slot> slots;
  friend bool operator==(const ComponentNode&, const ComponentNode&);
};

enum class AlertKind : std::uint8_t { Note, Tip, Important, Warning, Caution };
enum class ColumnAlign : std::uint8_t { Left, Center, Right };
enum class TaskState : std::uint8_t { Unchecked, Checked, NotTask };

struct ParagraphNode {
  RichText text;
  friend bool operator==(const ParagraphNode&, const ParagraphNode&) = default;
};
struct HeadingNode {
  std::uint8_t level = 1;
  RichText text;
  std::string id;
  friend bool operator==(const HeadingNode&, const HeadingNode&) = default;
};
struct BlockQuoteNode {
  std::vector<Node> children;
  friend bool operator==(const BlockQuoteNode&, const BlockQuoteNode&);
};
struct AlertQuoteNode {
  std::vector<Node> children;
  AlertKind alert = AlertKind::Note;
  friend bool operator==(const AlertQuoteNode&, const AlertQuoteNode&);
};
struct ListEntry {
  std::vector<Node> children;
  bool loose = false;
  TaskState task = TaskState::NotTask;
  friend bool operator==(const ListEntry&, const ListEntry&);
};
struct ListNode {
  std::optional<std::uint64_t> start;
  std::vector<ListEntry> items;
  friend bool operator==(const ListNode&, const ListNode&) = default;
};
struct CodeBlockNode {
  std::string code;
  std::optional<std::string> language, filename;
  friend bool operator==(const CodeBlockNode&, const CodeBlockNode&) = default;
};
// The cells row by row, the header first, each row as wide as `alignments`: a long table then
// costs no list per row.
struct TableNode {
  std::vector<ColumnAlign> alignments;
  std::vector<RichText> cells;
  std::size_t columns() const { return alignments.size(); }
  // Rows below the header.
  std::size_t body_rows() const {
    return columns() == 0 || cells.size() < columns() ? 0 : cells.size() / columns() - 1;
  }
  std::span<const RichText> header() const { return row_at(0); }
  std::span<const RichText> body_row(std::size_t i) const { return row_at(i + 1); }
  // Row `r` counting the header as 0.
  std::span<const RichText> row_at(std::size_t r) const {
    const std::size_t from = r * columns();
    if (from >= cells.size()) return {};
    return std::span<const RichText>(cells).subspan(from, columns());
  }
  friend bool operator==(const TableNode&, const TableNode&) = default;
};
struct ImageNode {
  std::string url, alt;
  friend bool operator==(const ImageNode&, const ImageNode&) = default;
};
struct RuleNode {
  friend bool operator==(const RuleNode&, const RuleNode&) = default;
};
struct FootnoteNode {
  std::string label;
  std::vector<Node> children;
  friend bool operator==(const FootnoteNode&, const FootnoteNode&);
};

// In the order of `NodeKind`.
using NodePayload = std::variant<ParagraphNode, HeadingNode, BlockQuoteNode, AlertQuoteNode,
                                 ListNode, CodeBlockNode, TableNode, ImageNode, RuleNode,
                                 FootnoteNode, ComponentNode>;

enum class NodeKind : std::uint8_t {
  Paragraph,
  Heading,
  BlockQuote,
  AlertQuote,
  List,
  CodeBlock,
  PipeTable,
  ImageBlock,
  Rule,
  FootnoteDefinition,
  Component
};

struct Node {
  NodePayload payload;
  NodeKind kind() const { return static_cast<NodeKind>(payload.index()); }
  template <class T>
  const T* as() const {
    return std::get_if<T>(&payload);
  }
  template <class T>
  T* as() {
    return std::get_if<T>(&payload);
  }
  friend bool operator==(const Node&, const Node&) = default;
};

// A top-level node with its byte range in the whole text.
struct Block {
  Node node;
  std::size_t source_start = 0, source_end = 0;
  friend bool operator==(const Block&, const Block&) = default;
};

}  // namespace vorl::components
