#include "ui-library/components/markdown/parse.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/mman.h>

#include "base/text/case_mapping.h"
#include "ui-library/components/action/key_glyph.h"
#include "ui-library/components/markdown/mdc.h"
#include "ui-library/components/markdown/url_finder.h"

namespace vorl::components {
namespace {

std::atomic<std::uint64_t> md_tokenized_bytes{0};

// Tables wider or larger than this parse as text: the table extension slows down badly on them.
constexpr std::size_t kMaxTableColumns = 1000;
constexpr std::size_t kMaxTableCells = 100000;
// Inline elements nested deeper than this are collected as their plain text.
constexpr std::size_t kMaxInlineNesting = 64;

enum class MdKind : std::uint8_t {
  Document,
  Paragraph,
  Heading,
  BlockQuote,
  List,
  Item,
  CodeBlock,
  HtmlBlock,
  Rule,
  FootnoteDefinition,
  Table,
  TableHeader,
  TableRow,
  TableCell,
  Text,
  Code,
  HtmlInline,
  SoftBreak,
  LineBreak,
  Emph,
  Strong,
  Strike,
  Link,
  Image,
  FootnoteReference,
  Other
};

MdKind md_kind(cmark_node* n) {
  switch (cmark_node_get_type(n)) {
    case CMARK_NODE_DOCUMENT: return MdKind::Document;
    case CMARK_NODE_PARAGRAPH: return MdKind::Paragraph;
    case CMARK_NODE_HEADING: return MdKind::Heading;
    case CMARK_NODE_BLOCK_QUOTE: return MdKind::BlockQuote;
    case CMARK_NODE_LIST: return MdKind::List;
    case CMARK_NODE_ITEM: return MdKind::Item;
    case CMARK_NODE_CODE_BLOCK: return MdKind::CodeBlock;
    case CMARK_NODE_HTML_BLOCK: return MdKind::HtmlBlock;
    case CMARK_NODE_THEMATIC_BREAK: return MdKind::Rule;
    case CMARK_NODE_FOOTNOTE_DEFINITION: return MdKind::FootnoteDefinition;
    case CMARK_NODE_TEXT: return MdKind::Text;
    case CMARK_NODE_CODE: return MdKind::Code;
    case CMARK_NODE_HTML_INLINE: return MdKind::HtmlInline;
    case CMARK_NODE_SOFTBREAK: return MdKind::SoftBreak;
    case CMARK_NODE_LINEBREAK: return MdKind::LineBreak;
    case CMARK_NODE_EMPH: return MdKind::Emph;
    case CMARK_NODE_STRONG: return MdKind::Strong;
    case CMARK_NODE_LINK: return MdKind::Link;
    case CMARK_NODE_IMAGE: return MdKind::Image;
    case CMARK_NODE_FOOTNOTE_REFERENCE: return MdKind::FootnoteReference;
    default: break;
  }
  // The extensions' node types are numbered at registration: tell them by name.
  std::string_view name = cmark_node_get_type_string(n);
  if (name == "tasklist") return MdKind::Item;
  if (name == "table") return MdKind::Table;
  if (name == "table_header") return MdKind::TableHeader;
  if (name == "table_row") return MdKind::TableRow;
  if (name == "table_cell") return MdKind::TableCell;
  if (name == "strikethrough") return MdKind::Strike;
  return MdKind::Other;
}

std::string_view md_literal(cmark_node* n) {
  const char* s = cmark_node_get_literal(n);
  return s ? std::string_view(s) : std::string_view();
}

// `s` without any `mark` in it.
std::string md_without_marks(std::string_view s, std::string_view mark) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t at = s.find(mark); at != std::string_view::npos; at = s.find(mark, at)) {
    out.append(s.substr(copied, at - copied));
    at += mark.size();
    copied = at;
  }
  out.append(s.substr(copied));
  return out;
}

// The text being parsed with the byte offset of each line.
struct MdSource {
  std::string_view text;
  std::vector<std::size_t> line_starts;

  explicit MdSource(std::string_view t) : text(t) {
    line_starts.push_back(0);
    for (std::size_t nl = t.find('\n'); nl != std::string_view::npos; nl = t.find('\n', nl + 1)) {
      line_starts.push_back(nl + 1);
    }
  }
  std::size_t line_start(int line) const {
    if (line < 1) return 0;
    auto l = static_cast<std::size_t>(line - 1);
    return l < line_starts.size() ? line_starts[l] : text.size();
  }
  std::size_t offset(int line, int column) const {
    std::size_t at = line_start(line) + static_cast<std::size_t>(std::max(column, 1) - 1);
    return std::min(at, text.size());
  }
};

// Drops everything between "<" and ">" and "<!--" comments; an unclosed one takes the rest.
std::string md_strip_markup(std::string_view html) {
  std::string out;
  std::size_t i = 0;
  while (i < html.size()) {
    std::size_t lt = html.find('<', i);
    if (lt == std::string_view::npos) {
      out.append(html.substr(i));
      break;
    }
    out.append(html.substr(i, lt - i));
    std::size_t close;
    if (html.substr(lt).starts_with("<!--")) {
      close = html.find("-->", lt + 4);
      i = close == std::string_view::npos ? html.size() : close + 3;
    } else {
      close = html.find('>', lt + 1);
      i = close == std::string_view::npos ? html.size() : close + 1;
    }
  }
  return out;
}

// Superscript `^x^` and subscript `~x~` inside one text piece: a marker with no white space just
// inside it, not doubled; yields the piece's parts with their scripts.
struct ScriptPart {
  std::string_view text;
  TextStyle::Script script;
};

bool md_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether `text` holds any byte of `bytes`. One fast search for each byte: find_first_of looks
// up each byte of the text in the set, which took a tenth of a document's parse.
bool md_holds_any(std::string_view text, std::string_view bytes) {
  // A short text (a table cell, a word between two marks) is looked at byte by byte: a search
  // call for each byte sought cost more than the text's bytes.
  if (text.size() <= 16) {
    for (char c : text) {
      for (char b : bytes) {
        if (c == b) return true;
      }
    }
    return false;
  }
  return std::any_of(bytes.begin(), bytes.end(),
                     [&](char c) { return text.find(c) != std::string_view::npos; });
}

std::vector<ScriptPart> md_script_parts(std::string_view piece) {
  std::vector<ScriptPart> out;
  std::size_t plain = 0, i = 0;
  // Per marker, where a search found no closer up to the end: whether a closer counts does not
  // depend on its opener, so a later opener need not search again ("^a ^a ^a" stays linear).
  std::size_t no_closer_from[2] = {std::string_view::npos, std::string_view::npos};
  while (i < piece.size()) {
    char c = piece[i];
    if (c != '^' && c != '~') {
      ++i;
      continue;
    }
    bool doubled = (i + 1 < piece.size() && piece[i + 1] == c) || (i > 0 && piece[i - 1] == c);
    if (doubled || i + 1 >= piece.size() || md_space(piece[i + 1])) {
      ++i;
      continue;
    }
    std::size_t& none_from = no_closer_from[c == '^' ? 0 : 1];
    if (none_from != std::string_view::npos && i + 2 >= none_from) {
      ++i;
      continue;
    }
    std::size_t close = i + 1;
    bool found = false;
    while ((close = piece.find(c, close + 1)) != std::string_view::npos) {
      bool close_doubled = close + 1 < piece.size() && piece[close + 1] == c;
      if (!md_space(piece[close - 1]) && !close_doubled) {
        found = true;
        break;
      }
      if (close_doubled) ++close;
    }
    if (!found) {
      none_from = i + 2;
      ++i;
      continue;
    }
    if (i > plain) out.push_back({piece.substr(plain, i - plain), TextStyle::Script::None});
    out.push_back({piece.substr(i + 1, close - i - 1),
                   c == '^' ? TextStyle::Script::Superscript : TextStyle::Script::Subscript});
    i = plain = close + 1;
  }
  if (plain < piece.size()) out.push_back({piece.substr(plain), TextStyle::Script::None});
  return out;
}

std::string md_plain_text(cmark_node* root) {
  std::string out;
  cmark_iter* it = cmark_iter_new(root);
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    if (ev != CMARK_EVENT_ENTER) continue;
    cmark_node* n = cmark_iter_get_node(it);
    switch (md_kind(n)) {
      case MdKind::Text:
      case MdKind::Code:
      case MdKind::CodeBlock: out.append(md_literal(n)); break;
      case MdKind::SoftBreak:
      case MdKind::LineBreak: out.push_back(' '); break;
      case MdKind::Paragraph:
      case MdKind::Heading:
        if (!out.empty() && out.back() != ' ') out.push_back(' ');
        break;
      default: break;
    }
  }
  cmark_iter_free(it);
  return out;
}

class MdConverter {
 public:
  // `src` is the text as the tokenizer read it: labels are read at the columns it reports.
  // `mark`: what `md_mark_caret_brackets` put in, left out of labels read from `src`.
  MdConverter(const MdSource& src, std::string_view mark) : src_(src), mark_(mark) {}

  void blocks_of(cmark_node* parent, std::vector<Node>& out, std::size_t depth) {
    for (cmark_node* c = cmark_node_first_child(parent); c; c = cmark_node_next(c)) {
      block(c, out, depth, false);
    }
  }

  void block(cmark_node* n, std::vector<Node>& out, std::size_t depth, bool tight) {
    MdKind kind = md_kind(n);
    bool container = kind == MdKind::BlockQuote || kind == MdKind::List ||
                     kind == MdKind::FootnoteDefinition;
    if (container && depth >= kMaxBlockNesting) {
      RichText flat;
      push_styled_text(flat, md_plain_text(n), {});
      trim_rich_text_end(flat);
      if (!flat.text.empty()) out.push_back(Node{ParagraphNode{std::move(flat)}});
      return;
    }
    switch (kind) {
      case MdKind::Paragraph: {
        RichText rich;
        collect_inline(n, rich, {}, 0);
        finish_paragraph(std::move(rich), out);
        (void)tight;
        break;
      }
      case MdKind::Heading: {
        HeadingNode h;
        h.level = static_cast<std::uint8_t>(std::clamp(cmark_node_get_heading_level(n), 1, 6));
        std::optional<std::string> id = take_heading_attributes(n);
        collect_inline(n, h.text, {}, 0);
        trim_rich_text_end(h.text);
        h.id = id ? *id : heading_slug(h.text);
        out.push_back(Node{std::move(h)});
        break;
      }
      case MdKind::BlockQuote: {
        std::optional<AlertKind> alert = take_alert_marker(n);
        std::vector<Node> children;
        blocks_of(n, children, depth + 1);
        if (alert) {
          out.push_back(Node{AlertQuoteNode{std::move(children), *alert}});
        } else {
          out.push_back(Node{BlockQuoteNode{std::move(children)}});
        }
        break;
      }
      case MdKind::List: {
        ListNode list;
        if (cmark_node_get_list_type(n) == CMARK_ORDERED_LIST) {
          list.start = static_cast<std::uint64_t>(std::max(cmark_node_get_list_start(n), 0));
        }
        bool tight_list = cmark_node_get_list_tight(n) != 0;
        for (cmark_node* item = cmark_node_first_child(n); item; item = cmark_node_next(item)) {
          if (md_kind(item) != MdKind::Item) continue;
          ListEntry entry;
          if (std::string_view(cmark_node_get_type_string(item)) == "tasklist") {
            entry.task = cmark_gfm_extensions_get_tasklist_item_checked(item) ? TaskState::Checked
                                                                              : TaskState::Unchecked;
          }
          cmark_node* first = cmark_node_first_child(item);
          entry.loose = !tight_list && first && md_kind(first) == MdKind::Paragraph;
          for (cmark_node* c = first; c; c = cmark_node_next(c)) {
            block(c, entry.children, depth + 1, tight_list);
          }
          list.items.push_back(std::move(entry));
        }
        out.push_back(Node{std::move(list)});
        break;
      }
      case MdKind::CodeBlock: {
        CodeBlockNode code;
        code.code = std::string(md_literal(n));
        if (!code.code.empty() && code.code.back() == '\n') code.code.pop_back();
        int fence_length = 0, fence_offset = 0;
        char fence_char = 0;
        if (cmark_node_get_fenced(n, &fence_length, &fence_offset, &fence_char)) {
          const char* info = cmark_node_get_fence_info(n);
          auto parsed = parse_code_info(info ? info : "");
          code.language = std::move(parsed.language);
          code.filename = std::move(parsed.filename);
        }
        out.push_back(Node{std::move(code)});
        break;
      }
      case MdKind::HtmlBlock: {
        auto words = std::string(trim_white(md_strip_markup(md_literal(n))));
        if (!words.empty()) {
          RichText rich;
          push_styled_text(rich, words, {});
          out.push_back(Node{ParagraphNode{std::move(rich)}});
        }
        break;
      }
      case MdKind::Rule: out.push_back(Node{RuleNode{}}); break;
      case MdKind::FootnoteDefinition: {
        FootnoteNode note;
        note.label = definition_label(n);
        blocks_of(n, note.children, depth + 1);
        out.push_back(Node{std::move(note)});
        break;
      }
      case MdKind::Table: table(n, out); break;
      default: break;
    }
  }

  // The body rows of `n`, the rest of the table of `t` tokenized after its header and delimiter
  // rows, put after those of `t`; false when `n` is not read as the same table.
  bool continue_table(cmark_node* n, TableNode& t) {
    if (md_kind(n) != MdKind::Table || table_alignments(n) != t.alignments) return false;
    table_rows(n, t, true);
    return true;
  }

 private:
  void finish_paragraph(RichText rich, std::vector<Node>& out) {
    if (rich.component_spans.empty() && trim_white(rich.text).empty()) {
      for (auto& img : rich.images) out.push_back(Node{ImageNode{img.url, img.alt}});
      return;
    }
    trim_rich_text_end(rich);
    TextStyle link_only;
    link_only.link = true;
    for (auto& img : rich.images) {
      std::size_t from = rich.text.size();
      push_styled_text(rich, img.alt.empty() ? img.url : img.alt, link_only);
      rich.links.push_back({from, rich.text.size(), img.url});
    }
    rich.images.clear();
    out.push_back(Node{ParagraphNode{std::move(rich)}});
  }

  static std::vector<ColumnAlign> table_alignments(cmark_node* n) {
    std::vector<ColumnAlign> out;
    const std::size_t columns = cmark_gfm_extensions_get_table_columns(n);
    const std::uint8_t* align = cmark_gfm_extensions_get_table_alignments(n);
    for (std::size_t c = 0; c < columns; ++c) {
      std::uint8_t a = align ? align[c] : 0;
      out.push_back(a == 'c'   ? ColumnAlign::Center
                    : a == 'r' ? ColumnAlign::Right
                               : ColumnAlign::Left);
    }
    return out;
  }

  void table(cmark_node* n, std::vector<Node>& out) {
    TableNode t;
    t.alignments = table_alignments(n);
    table_rows(n, t, false);
    out.push_back(Node{std::move(t)});
  }

  // Puts the rows of `n` after the cells of `t`, the header first unless `header_seen`.
  void table_rows(cmark_node* n, TableNode& t, bool header_seen) {
    const std::size_t columns = t.columns();
    // A row a line, less the delimiter row: room for all cells at once, and twice what the
    // table holds at least when it grows by a run of rows.
    const int lines = cmark_node_get_end_line(n) - cmark_node_get_start_line(n);
    if (lines > 0) {
      const std::size_t need =
          t.cells.size() + std::min<std::size_t>(static_cast<std::size_t>(lines) * columns,
                                                 kMaxTableCells + columns);
      if (need > t.cells.capacity()) t.cells.reserve(std::max(need, 2 * t.cells.capacity()));
    }
    for (cmark_node* row = cmark_node_first_child(n); row; row = cmark_node_next(row)) {
      MdKind rk = md_kind(row);
      if (rk != MdKind::TableHeader && rk != MdKind::TableRow) continue;
      if (rk == MdKind::TableHeader) {
        if (header_seen) continue;
        header_seen = true;
      } else if (!header_seen) {
        t.cells.resize(columns);  // an empty header first
        header_seen = true;
      }
      // The tokenizer gives each row `columns` cells; a row shorter or longer is made to fit.
      const std::size_t row_start = t.cells.size();
      for (cmark_node* cell = cmark_node_first_child(row);
           cell && t.cells.size() - row_start < columns; cell = cmark_node_next(cell)) {
        collect_inline(cell, t.cells.emplace_back(), {}, 0);
      }
      t.cells.resize(row_start + columns);
    }
    if (!header_seen) t.cells.resize(columns);
  }

  // A heading's trailing "{…}" after white space: read as an attribute list and removed.
  std::optional<std::string> take_heading_attributes(cmark_node* heading) {
    cmark_node* last = cmark_node_last_child(heading);
    if (!last || md_kind(last) != MdKind::Text) return std::nullopt;
    std::string lit(md_literal(last));
    while (!lit.empty() && (lit.back() == ' ' || lit.back() == '\t')) lit.pop_back();
    if (lit.empty() || lit.back() != '}') return std::nullopt;
    std::size_t open = lit.rfind('{');
    if (open == std::string::npos) return std::nullopt;
    if (open > 0 && !md_space(lit[open - 1])) return std::nullopt;
    if (open == 0 && cmark_node_previous(last) == nullptr) return std::nullopt;
    Props props;
    parse_attribute_list(std::string_view(lit).substr(open + 1, lit.size() - open - 2), props);
    std::string kept = lit.substr(0, open);
    cmark_node_set_literal(last, kept.c_str());
    return find_prop(props, "id");
  }

  // "[!NOTE]" and its kin opening a block quote's first paragraph, followed by a break or the
  // end: removed, with the break; a paragraph left empty goes too.
  std::optional<AlertKind> take_alert_marker(cmark_node* quote) {
    cmark_node* para = cmark_node_first_child(quote);
    if (!para || md_kind(para) != MdKind::Paragraph) return std::nullopt;
    cmark_node* first = cmark_node_first_child(para);
    if (!first || md_kind(first) != MdKind::Text) return std::nullopt;
    // The marker may come in several text nodes.
    std::string joined;
    cmark_node* after = first;
    while (after && md_kind(after) == MdKind::Text && joined.size() < 16) {
      joined.append(md_literal(after));
      after = cmark_node_next(after);
    }
    std::string trimmed(trim_white(joined));
    if (!after) {
    } else if (md_kind(after) != MdKind::SoftBreak && md_kind(after) != MdKind::LineBreak) {
      return std::nullopt;
    }
    static constexpr std::pair<std::string_view, AlertKind> kinds[] = {
        {"[!note]", AlertKind::Note},
        {"[!tip]", AlertKind::Tip},
        {"[!important]", AlertKind::Important},
        {"[!warning]", AlertKind::Warning},
        {"[!caution]", AlertKind::Caution}};
    std::string lower = velpra::text::ascii_lowercase(trimmed);
    for (auto [marker, kind] : kinds) {
      if (lower != marker) continue;
      cmark_node* n = first;
      while (n != after) {
        cmark_node* next = cmark_node_next(n);
        cmark_node_free(n);
        n = next;
      }
      if (after) cmark_node_free(after);
      if (!cmark_node_first_child(para)) cmark_node_free(para);
      return kind;
    }
    return std::nullopt;
  }

  // The label written in "[^label]:" on the definition's first line.
  std::string definition_label(cmark_node* n) {
    std::size_t at = src_.line_start(cmark_node_get_start_line(n));
    auto line = src_.text.substr(at, src_.text.find('\n', at) - at);
    std::size_t open = line.find("[^");
    std::size_t close = open == std::string_view::npos ? open : line.find("]:", open);
    if (close == std::string_view::npos) return std::string(md_literal(n));
    return label_text(line.substr(open + 2, close - open - 2));
  }

  std::string reference_label(cmark_node* n) {
    std::size_t at = src_.offset(cmark_node_get_start_line(n), cmark_node_get_start_column(n));
    auto rest = src_.text.substr(at);
    if (rest.starts_with("[^")) {
      std::size_t close = rest.find(']');
      if (close != std::string_view::npos && close > 2) return label_text(rest.substr(2, close - 2));
    }
    return std::string(md_literal(n));
  }

  void push_text_piece(RichText& rich, std::string_view piece, const TextStyle& style) {
    if (style.code) {
      push_styled_text(rich, piece, style);
      return;
    }
    // Link text takes superscript and subscript too, but no components and no second link.
    const auto push = [&](std::string_view text, const TextStyle& s) {
      if (s.link) {
        push_styled_text(rich, text, s);
      } else {
        push_component_text(rich, text, s);
      }
    };
    if (!md_holds_any(piece, "^~")) {
      push(piece, style);
      return;
    }
    for (const auto& part : md_script_parts(piece)) {
      TextStyle s = style;
      if (part.script != TextStyle::Script::None) s.script = part.script;
      push(part.text, s);
    }
  }

  void collect_inline(cmark_node* parent, RichText& rich, const TextStyle& style,
                       std::size_t depth) {
    bool after_code = false;
    cmark_node* c = cmark_node_first_child(parent);
    while (c) {
      MdKind kind = md_kind(c);
      if (kind == MdKind::Text) {
        // Neighbouring text nodes are one piece; a lone one is read in place.
        std::string joined;
        std::string_view view = md_literal(c);
        c = cmark_node_next(c);
        if (c && md_kind(c) == MdKind::Text) {
          joined.assign(view);
          while (c && md_kind(c) == MdKind::Text) {
            joined.append(md_literal(c));
            c = cmark_node_next(c);
          }
          view = joined;
        }
        if (after_code && view.starts_with('{')) {
          std::size_t close = view.find('}');
          if (close != std::string_view::npos) view.remove_prefix(close + 1);
        }
        push_text_piece(rich, view, style);
        after_code = false;
        continue;
      }
      after_code = kind == MdKind::Code;
      inline_node(c, kind, rich, style, depth);
      c = cmark_node_next(c);
    }
  }

  void inline_node(cmark_node* n, MdKind kind, RichText& rich, const TextStyle& style,
                   std::size_t depth) {
    bool nested = kind == MdKind::Emph || kind == MdKind::Strong || kind == MdKind::Strike ||
                  kind == MdKind::Link || kind == MdKind::Image;
    if (nested && depth >= kMaxInlineNesting) {
      push_styled_text(rich, md_plain_text(n), style);
      return;
    }
    TextStyle s = style;
    switch (kind) {
      case MdKind::Emph:
        s.italic = true;
        collect_inline(n, rich, s, depth + 1);
        break;
      case MdKind::Strong:
        s.bold = true;
        collect_inline(n, rich, s, depth + 1);
        break;
      case MdKind::Strike:
        s.strikethrough = true;
        collect_inline(n, rich, s, depth + 1);
        break;
      case MdKind::Link: {
        s.link = true;
        std::size_t from = rich.text.size();
        collect_inline(n, rich, s, depth + 1);
        const char* url = cmark_node_get_url(n);
        rich.links.push_back({from, rich.text.size(), url ? url : ""});
        break;
      }
      case MdKind::Image: {
        RichText alt;
        collect_inline(n, alt, {}, depth + 1);
        const char* url = cmark_node_get_url(n);
        rich.images.push_back({url ? url : "", std::move(alt.text)});
        break;
      }
      case MdKind::Code: {
        std::size_t from = rich.text.size();
        push_styled_text(rich, kSpacer, style);
        rich.spacers.push_back({from, rich.text.size()});
        TextStyle code = style;
        code.code = true;
        push_styled_text(rich, md_literal(n), code);
        std::size_t second = rich.text.size();
        push_styled_text(rich, kSpacer, style);
        rich.spacers.push_back({second, rich.text.size()});
        rich.code_spans.push_back({from, rich.text.size()});
        break;
      }
      case MdKind::SoftBreak: push_styled_text(rich, " ", style); break;
      case MdKind::LineBreak: push_styled_text(rich, "\n", style); break;
      case MdKind::HtmlInline: {
        auto html = velpra::text::ascii_lowercase(trim_white(md_literal(n)));
        if (html.starts_with("<br")) push_styled_text(rich, "\n", style);
        break;
      }
      case MdKind::FootnoteReference: {
        std::string label = reference_label(n);
        s.link = true;
        std::size_t from = rich.text.size();
        push_styled_text(rich, "[" + label + "]", s);
        rich.links.push_back({from, rich.text.size(), "#fn-" + label});
        break;
      }
      default: break;
    }
  }

  std::string label_text(std::string_view label) const {
    return mark_.empty() ? std::string(label) : md_without_marks(label, mark_);
  }

  const MdSource& src_;
  std::string_view mark_;
};

// The columns of `line` read as a table's delimiter row, or 0 when it could be none.
std::size_t md_delimiter_row_columns(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);  // a CRLF line ends as an LF one
  if (line.find('-') == std::string_view::npos) return 0;
  if (line.find_first_not_of("|-: \t") != std::string_view::npos) return 0;
  std::size_t pipes = static_cast<std::size_t>(std::count(line.begin(), line.end(), '|'));
  if (pipes == 0) return 0;
  // Outer pipes bound the row and start no column: "| - |" is one column, not three.
  const std::string_view row = trim_white(line);
  std::size_t columns = pipes + 1;
  if (row.front() == '|') --columns;
  if (row.size() > 1 && row.back() == '|') --columns;
  return columns;
}

// Whether the segment holds a table past the limits (by its delimiter rows and what follows).
bool md_tables_too_large(std::string_view text) {
  if (text.find('|') == std::string_view::npos) return false;  // no delimiter row
  std::size_t at = 0;
  std::size_t cells = 0;
  bool in_table = false;
  std::size_t columns = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    auto line = text.substr(at, end - at);
    at = end + 1;
    bool blank = trim_white(line).empty();
    if (in_table) {
      if (blank) {
        in_table = false;
      } else {
        cells += columns;
        if (cells > kMaxTableCells) return true;
      }
      continue;
    }
    columns = md_delimiter_row_columns(line);
    if (columns == 0) continue;
    if (columns > kMaxTableColumns) return true;
    cells += columns * 2;
    if (cells > kMaxTableCells) return true;
    in_table = true;
  }
  return false;
}

// Where, in one line, a list marker would open a container past `kMaxBlockNesting` (quote
// markers counted, only list markers cut): the place to escape, or npos. A thematic break made
// of markers is no list.
std::size_t md_list_nesting_cut(std::string_view line) {
  std::size_t i = 0, depth = 0;
  while (i < line.size()) {
    // Up to three spaces before the first marker, up to four after one; more make code.
    const std::size_t from = i, most = depth == 0 ? 3 : 4;
    while (i < line.size() && line[i] == ' ' && i - from < most) ++i;
    if (i >= line.size() || line[i] == ' ') return std::string_view::npos;
    const char c = line[i];
    std::size_t escape = i, marker_end = i + 1;
    bool list = true;
    if (c == '>') {
      list = false;
    } else if (c >= '0' && c <= '9') {
      std::size_t j = i;
      while (j < line.size() && j - i < 9 && line[j] >= '0' && line[j] <= '9') ++j;
      if (j >= line.size() || (line[j] != '.' && line[j] != ')')) return std::string_view::npos;
      escape = j;
      marker_end = j + 1;
    } else if (c != '-' && c != '+' && c != '*') {
      return std::string_view::npos;
    }
    if (list && marker_end < line.size() && line[marker_end] != ' ' && line[marker_end] != '\t') {
      return std::string_view::npos;
    }
    if (list && ++depth > kMaxBlockNesting) {
      const std::string_view t = trim_white(line);
      const bool rule = t.find_first_not_of(std::string(1, t.front()) + " \t") == std::string_view::npos &&
                        (t.front() == '-' || t.front() == '*' || t.front() == '_');
      return rule ? std::string_view::npos : escape;
    }
    if (!list) ++depth;
    i = marker_end;
  }
  return std::string_view::npos;
}

// `text` with a backslash before each list marker that would nest past `kMaxBlockNesting` on its
// line, outside fenced code; none when there is no such line. The tokenizer's time grows with
// the square of a line's nesting ("- - - … a"), and what lies past the cap is shown as plain
// text all the same. Lines keep their count, so block ranges still come from the text as written.
std::optional<std::string> md_capped_list_nesting(std::string_view text) {
  std::optional<std::string> out;
  CodeFenceTracker fence;
  std::size_t at = 0, copied = 0;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    const std::string_view line = text.substr(at, end - at);
    // Only a line of many markers can nest that deep; the fence is followed only then.
    if (line.size() > 2 * kMaxBlockNesting || fence.inside() || line.find("``") != line.npos ||
        line.find("~~") != line.npos) {
      const bool code = fence.feed(line);
      const std::size_t cut = code ? std::string_view::npos : md_list_nesting_cut(line);
      if (cut != std::string_view::npos) {
        if (!out) out.emplace().reserve(text.size() + 16);
        out->append(text.substr(copied, at + cut - copied));
        out->push_back('\\');
        copied = at + cut;
      }
    }
    at = end + 1;
  }
  if (out) out->append(text.substr(copied));
  return out;
}

// Whether the tokenizer could read a footnote in `text`: a "[" followed by a caret, or by an
// escape or entity, which it reads as a caret there too ("[&#94;a]" is a reference).
bool md_may_hold_footnotes(std::string_view text) {
  for (std::size_t at = text.find('['); at != std::string_view::npos; at = text.find('[', at + 1)) {
    const char next = at + 1 < text.size() ? text[at + 1] : '\0';
    if (next == '^' || next == '\\' || next == '&') return true;
  }
  return false;
}

// The labels of footnote definitions written at the start of a line, as views of `text`. A label
// defined twice comes twice: a second reference to a definition changes neither which
// definitions the tokenizer keeps nor their order, and telling labels apart took half of this
// scan.
std::vector<std::string_view> md_definition_labels(std::string_view text) {
  std::vector<std::string_view> out;
  if (text.find("[^") == std::string_view::npos) return out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    auto line = text.substr(at, end - at);
    at = end + 1;
    std::size_t lead = line.find_first_not_of(' ');
    if (lead == std::string_view::npos || lead > 3 || !line.substr(lead).starts_with("[^")) {
      continue;
    }
    std::size_t close = line.find("]:", lead + 2);
    if (close == std::string_view::npos || close == lead + 2) continue;
    auto label = line.substr(lead + 2, close - lead - 2);
    if (label.find_first_of(" \t[]") != std::string_view::npos) continue;
    out.push_back(label);
  }
  return out;
}

// The tokenizer allocates and frees every node and buffer one by one, which took a fifth of a
// parse. Its allocations for one parse come instead from slabs released together; past a budget
// (hostile input that churns memory) they go to the heap again. Each allocation carries a header
// telling where it came from, so freeing and growing need no look-up.
//
// The arena also keeps a list of what it took from the heap, so a tree of its parse is let go of
// with the arena, not node by node: freeing each node of a long document took a twentieth of
// its parse.
//
// The slabs of the last parse stay with the thread for its next one: a text is parsed again as
// it grows, and a hostile one needs tens of megabytes whose fresh pages took more than half of
// its parse. A parse that needs fewer slabs gives the rest back, and at most 8 MiB are kept.
// What a parse needs beyond those comes in 2 MiB regions the kernel may back with huge pages:
// "[a](<b" repeated keeps six tokenizer nodes a unit alive until the paragraph ends, 46 MB at
// 40k, and taking that 4 KiB page by page cost more than the parse itself.
class MdArena {
 public:
  MdArena() : previous_(current_) { current_ = this; }
  ~MdArena() {
    current_ = previous_;
    while (heap_.next != &heap_) {
      Link* l = heap_.next;
      unlink(l);
      std::free(l);
    }
    for (void* slab : reserve_.slabs) std::free(slab);
    for (void* region : regions_) unmap_region(region);
    // Kept up to a bound: every background thread parses, and one hostile text must not leave
    // each of them holding its whole budget.
    while (slabs_.size() > kKeptSlabs) {
      std::free(slabs_.back());
      slabs_.pop_back();
    }
    reserve_.slabs = std::move(slabs_);
  }
  MdArena(const MdArena&) = delete;
  MdArena& operator=(const MdArena&) = delete;

  // Whether allocations now come from an arena.
  static bool active() { return current_ != nullptr; }

  static cmark_mem* mem() {
    static cmark_mem m{&md_calloc, &md_realloc, &md_free};
    return &m;
  }

 private:
  // Eight bytes with eight-byte alignment, which is all the tokenizer's records need: a node
  // then takes 176 bytes instead of 192.
  struct Header {
    std::size_t size : 62;
    std::size_t heap : 1;     // from the heap, freed on its own
    std::size_t tracked : 1;  // in an arena's heap list, a `Link` before the header
  };
  struct Link {
    Link* prev;
    Link* next;
  };
  static constexpr std::size_t kAlign = 8;
  static constexpr std::size_t kSlab = std::size_t{256} << 10;
  static constexpr std::size_t kRegion = std::size_t{2} << 20;
  static constexpr std::size_t kBudget = std::size_t{64} << 20;
  static constexpr std::size_t kKeptSlabs = 32;  // 8 MiB

  static std::size_t rounded(std::size_t size) { return (size + kAlign - 1) & ~(kAlign - 1); }
  static Header* header_of(void* p) { return static_cast<Header*>(p) - 1; }

  static void* heap_allocate(std::size_t size) {
    auto* h = static_cast<Header*>(std::calloc(1, sizeof(Header) + size));
    if (!h) return nullptr;
    h->size = size;
    h->heap = 1;
    return h + 1;
  }
  static Link* link_of(Header* h) { return reinterpret_cast<Link*>(h) - 1; }
  static void unlink(Link* l) {
    l->prev->next = l->next;
    l->next->prev = l->prev;
  }
  void link_in(Link* l) {
    l->prev = &heap_;
    l->next = heap_.next;
    heap_.next->prev = l;
    heap_.next = l;
  }
  // From the heap, freed by the arena unless freed before.
  void* tracked_allocate(std::size_t size) {
    auto* l = static_cast<Link*>(std::calloc(1, sizeof(Link) + sizeof(Header) + size));
    if (!l) return nullptr;
    link_in(l);
    auto* h = reinterpret_cast<Header*>(l + 1);
    h->size = size;
    h->heap = 1;
    h->tracked = 1;
    return h + 1;
  }

  // A fresh zeroed region aligned to its size, so that the kernel can give it one huge page.
  static void* map_region() {
    void* p = mmap(nullptr, 2 * kRegion, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
    if (p == MAP_FAILED) return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (at + kRegion - 1) & ~(kRegion - 1);
    if (aligned > at) munmap(p, aligned - at);
    if (const std::uintptr_t tail = at + 2 * kRegion - (aligned + kRegion); tail > 0) {
      munmap(reinterpret_cast<void*>(aligned + kRegion), tail);
    }
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), kRegion, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
  }
  static void unmap_region(void* region) { munmap(region, kRegion); }

  // The next slab: a kept one, a new one while fewer than the kept number are in use, a region
  // past them. False when the budget is spent or memory is short.
  bool next_block() {
    void* block = nullptr;
    std::size_t size = kSlab;
    zeroed_ = false;
    if (slabs_.size() < kKeptSlabs) {
      if (used_ + kSlab > kBudget) return false;
      if (!reserve_.slabs.empty()) {
        block = reserve_.slabs.back();
        reserve_.slabs.pop_back();
      } else {
        block = std::malloc(kSlab);
        if (!block) return false;
      }
      slabs_.push_back(block);
    } else {
      if (used_ + kRegion > kBudget) return false;
      block = map_region();
      if (!block) return false;
      regions_.push_back(block);
      size = kRegion;
      zeroed_ = true;
    }
    used_ += size;
    top_ = static_cast<char*>(block);
    end_ = top_ + size;
    return true;
  }

  // Zeroed memory. Each allocation is zeroed, not the slab: most parses are of a short segment
  // and use a few kilobytes of a slab, and zeroing whole slabs took a third of a document's parse.
  // A fresh region is zero already, and the top of a block never moves back, so what lies past
  // it was never handed out.
  void* allocate(std::size_t size) {
    if (void* reused = take_freed(size)) return reused;
    const std::size_t need = sizeof(Header) + rounded(size);
    if (need > kSlab / 4) return tracked_allocate(size);
    // Sizes, not pointers: before the first block both ends are null, and an offset from null
    // is undefined.
    if (need > static_cast<std::size_t>(end_ - top_) && !next_block()) {
      return tracked_allocate(size);
    }
    auto* h = reinterpret_cast<Header*>(top_);
    h->size = size;
    h->heap = 0;
    h->tracked = 0;
    last_ = h + 1;
    if (!zeroed_) std::memset(last_, 0, need - sizeof(Header));
    top_ += need;
    return last_;
  }

  // Small blocks freed during the parse are handed out again: the table extension makes and
  // frees a row's cell records for every line, which otherwise left a third of a long table's
  // arena as garbage and sent it to fresh pages.
  static constexpr std::size_t kReusedSizes = 8;  // up to 64 bytes
  static std::size_t reuse_class(std::size_t size) { return rounded(size) / kAlign; }

  void* take_freed(std::size_t size) {
    const std::size_t c = reuse_class(size);
    if (c == 0 || c > kReusedSizes || !freed_[c - 1]) return nullptr;
    void* p = freed_[c - 1];
    freed_[c - 1] = *static_cast<void**>(p);
    header_of(p)->size = size;
    std::memset(p, 0, rounded(size));
    return p;
  }

  void give_back(void* p) {
    // The newest block no longer grows in place: a later one may take its room.
    if (p == last_) last_ = nullptr;
    const std::size_t c = reuse_class(header_of(p)->size);
    if (c == 0 || c > kReusedSizes) return;
    *static_cast<void**>(p) = freed_[c - 1];
    freed_[c - 1] = p;
  }

  static void* md_calloc(std::size_t count, std::size_t size) {
    // Checked without a division: this runs for every node and buffer of a parse.
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes) || bytes > SIZE_MAX / 2) return nullptr;
    return current_ ? current_->allocate(bytes) : heap_allocate(bytes);
  }

  static void* md_realloc(void* p, std::size_t size) {
    if (!p) return md_calloc(1, size);
    if (size > SIZE_MAX / 2) return nullptr;
    Header* h = header_of(p);
    if (h->heap && h->tracked) {
      // Relinked where it moved to; the list's neighbours are not touched by realloc.
      Link* l = link_of(h);
      Link* prev = l->prev;
      unlink(l);
      auto* grown = static_cast<Link*>(std::realloc(l, sizeof(Link) + sizeof(Header) + size));
      if (!grown) {
        prev->next->prev = l;
        l->next = prev->next;
        prev->next = l;
        return nullptr;
      }
      grown->prev = prev;
      grown->next = prev->next;
      prev->next->prev = grown;
      prev->next = grown;
      auto* gh = reinterpret_cast<Header*>(grown + 1);
      gh->size = size;
      return gh + 1;
    }
    if (h->heap) {
      auto* grown = static_cast<Header*>(std::realloc(h, sizeof(Header) + size));
      if (!grown) return nullptr;
      grown->size = size;
      return grown + 1;
    }
    MdArena* a = current_;
    if (a && p == a->last_) {
      // The newest allocation grows in place while its block has room; it never gives back,
      // which keeps what lies past the top untouched.
      char* at = static_cast<char*>(p);
      if (rounded(size) <= static_cast<std::size_t>(a->end_ - at)) {
        h->size = size;
        a->top_ = std::max(a->top_, at + rounded(size));
        return p;
      }
    }
    void* moved = md_calloc(1, size);
    if (!moved) return nullptr;
    std::memcpy(moved, p, std::min<std::size_t>(size, h->size));
    md_free(p);
    return moved;
  }

  static void md_free(void* p) {
    if (!p) return;
    if (!header_of(p)->heap) {
      // A block of an outer arena may serve this one: the outer one outlives it.
      if (current_) current_->give_back(p);
      return;
    }
    if (header_of(p)->tracked) {
      Link* l = link_of(header_of(p));
      unlink(l);
      std::free(l);
      return;
    }
    std::free(header_of(p));
  }

  struct Reserve {
    std::vector<void*> slabs;
    Reserve() = default;
    Reserve(const Reserve&) = delete;
    Reserve& operator=(const Reserve&) = delete;
    ~Reserve() {
      for (void* slab : slabs) std::free(slab);
    }
  };

  static thread_local MdArena* current_;
  static thread_local Reserve reserve_;
  MdArena* previous_;
  Link heap_{&heap_, &heap_};
  std::vector<void*> slabs_;
  std::vector<void*> regions_;
  char* top_ = nullptr;
  char* end_ = nullptr;
  void* last_ = nullptr;
  void* freed_[kReusedSizes] = {};  // one list per size, linked through the blocks' first word
  std::size_t used_ = 0;
  bool zeroed_ = false;  // the current block is a fresh region
};

thread_local MdArena* MdArena::current_ = nullptr;
thread_local MdArena::Reserve MdArena::reserve_;

struct MdParserDeleter {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct MdNodeDeleter {
  bool in_arena = false;  // its arena lets go of it whole
  void operator()(cmark_node* n) const {
    if (!in_arena) cmark_node_free(n);
  }
};

using MdDocument = std::unique_ptr<cmark_node, MdNodeDeleter>;

// `text` tokenized with `options`, the table extension left off when `tables` is false. The tree
// must go before the arena that is current here, which frees it.
MdDocument md_tokenize(std::string_view text, int options, bool tables) {
  md_tokenized_bytes.fetch_add(text.size(), std::memory_order_relaxed);
  std::unique_ptr<cmark_parser, MdParserDeleter> parser(
      cmark_parser_new_with_mem(options, MdArena::mem()));
  std::vector<const char*> extensions = {"strikethrough", "tasklist"};
  if (tables) extensions.push_back("table");
  for (const char* name : extensions) {
    if (auto* ext = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser.get(), ext);
    }
  }
  cmark_parser_feed(parser.get(), text.data(), text.size());
  return MdDocument(cmark_parser_finish(parser.get()), MdNodeDeleter{MdArena::active()});
}

// A part of a text tokenized on its own: its lines `from`..`to`, after the header and delimiter
// rows at `head_from`..`head_to` when it goes on with a table of the part before.
struct MdPiece {
  std::size_t from = 0, to = 0;
  std::size_t head_from = 0, head_to = 0;
  std::size_t table_rows = 0;  // lines read as rows of the table cut at `to`, all pieces long
};

// Where a text would be cut to tokenize its tables `rows` body rows at a time: before every
// `rows`-th further line that starts with "|" and follows a delimiter row and such lines. None
// when no table is that long. Whether the tokenizer reads the text so is told by the pieces.
std::vector<MdPiece> md_table_pieces(std::string_view text, std::size_t rows) {
  std::vector<MdPiece> out;
  if (rows == 0 || text.size() < 2 * rows) return out;  // each row is at least "|\n"
  MdPiece piece;
  std::size_t table_head_from = 0, table_head_to = 0, run = 0, table_rows = 0, first_cut = 0;
  std::size_t previous = 0;
  bool in_table = false, previous_row = false;
  const auto end_table = [&] {
    for (std::size_t k = first_cut; k < out.size(); ++k) out[k].table_rows = table_rows;
    in_table = false;
  };
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    const std::size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
    const std::string_view line = text.substr(at, next - at);
    const bool row = line.starts_with('|');
    if (in_table && row) {
      ++table_rows;
      if (++run > rows) {
        piece.to = at;
        out.push_back(piece);
        piece = {at, 0, table_head_from, table_head_to};
        run = 1;
      }
    } else if (row && previous_row && nl != std::string_view::npos &&
               md_delimiter_row_columns(text.substr(at, nl - at)) != 0) {
      in_table = true;
      table_head_from = previous;
      table_head_to = next;
      run = table_rows = 0;
      first_cut = out.size();
    } else if (in_table) {
      end_table();
    }
    previous_row = row;
    previous = at;
    at = next;
  }
  if (in_table) end_table();
  if (out.empty()) return out;
  piece.to = text.size();
  out.push_back(piece);
  return out;
}

// The blocks of `text` tokenized in `pieces`, the same as tokenized whole, or none where a cut
// does not fall between two rows of a table open at the top level. There the tokenizer is in the
// same state for the whole text as for the next piece after the table's header and delimiter
// rows, so both read what follows the same. Each piece's tree goes before the next one is made:
// the tree of a whole long table outgrew the processor's cache, and the tokenizer's last passes
// over it then slowed down faster than the table grew.
std::optional<std::vector<Block>> md_parse_pieces(std::string_view text,
                                                  const std::vector<MdPiece>& pieces, int options,
                                                  std::size_t base_offset) {
  struct TopLevel {
    std::size_t first;  // its first block in `out`
    std::size_t start;
    std::size_t end;  // past the line the tokenizer ends it on
  };
  std::vector<Block> out;
  std::vector<TopLevel> tops;
  std::string joined;
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    const MdPiece& piece = pieces[p];
    std::string_view fed = text.substr(piece.from, piece.to - piece.from);
    const std::size_t head = piece.head_to - piece.head_from;
    if (p > 0) {
      joined.assign(text.substr(piece.head_from, head));
      joined.append(fed);
      fed = joined;
    }
    MdArena arena;  // outlives the tree below
    MdDocument doc = md_tokenize(fed, options, true);
    if (!doc) return std::nullopt;
    const MdSource src(fed);
    // An offset in `fed`, at or past the head, as an offset in the document.
    const auto piece_offset = [&](std::size_t at) {
      return base_offset + std::min(piece.from + std::max(at, head) - head, text.size());
    };
    MdConverter convert(src, {});
    cmark_node* node = cmark_node_first_child(doc.get());
    if (p > 0) {
      // The header row, the delimiter row and at least the first row of the piece.
      TableNode* table = out.empty() ? nullptr : out.back().node.as<TableNode>();
      if (!table || !node || cmark_node_get_start_line(node) != 1 ||
          cmark_node_get_end_line(node) < 3 || !convert.continue_table(node, *table)) {
        return std::nullopt;
      }
      tops.back().end = piece_offset(src.line_start(cmark_node_get_end_line(node) + 1));
      node = cmark_node_next(node);
    }
    for (; node; node = cmark_node_next(node)) {
      const std::size_t start = src.line_start(cmark_node_get_start_line(node));
      if (start < head) return std::nullopt;
      tops.push_back({out.size(), piece_offset(start),
                      piece_offset(src.line_start(cmark_node_get_end_line(node) + 1))});
      std::vector<Node> nodes;
      convert.block(node, nodes, 0, false);
      for (auto& n : nodes) out.push_back(Block{std::move(n), tops.back().start, 0});
    }
    if (p + 1 == pieces.size()) break;
    // The piece ends in a table that its last line is a row of.
    cmark_node* last = cmark_node_last_child(doc.get());
    const auto lines = static_cast<int>(src.line_starts.size()) - 1;  // `fed` ends in a newline
    TableNode* table = out.empty() ? nullptr : out.back().node.as<TableNode>();
    if (!last || md_kind(last) != MdKind::Table || cmark_node_get_end_line(last) != lines ||
        !table) {
      return std::nullopt;
    }
    // Room for the whole table at once: growing it piece by piece made a table of 10,000 rows
    // take a third longer.
    table->cells.reserve(
        std::min((piece.table_rows + 1) * table->columns(), kMaxTableCells + table->columns()));
  }
  for (std::size_t t = 0; t < tops.size(); ++t) {
    const bool next = t + 1 < tops.size();
    const std::size_t end = std::min(std::max(tops[t].end, tops[t].start),
                                     next ? tops[t + 1].start : base_offset + text.size());
    for (std::size_t b = tops[t].first; b < (next ? tops[t + 1].first : out.size()); ++b) {
      out[b].source_end = end;
    }
  }
  return out;
}

// The length of a caret written as an escape or a character reference at the start of `rest`
// ("\^", "&#94;", "&#x5E;", "&Hat;"), or 0. Numbers of any length count: one the tokenizer does
// not decode is text, where the "[" shows the same with what is put after it.
std::size_t md_spelled_caret(std::string_view rest) {
  if (rest.starts_with("\\^")) return 2;
  if (rest.starts_with("&Hat;")) return 5;
  if (!rest.starts_with("&#")) return 0;
  const bool hex = rest.size() > 2 && (rest[2] == 'x' || rest[2] == 'X');
  const std::size_t digits = hex ? 3 : 2;
  std::size_t i = digits;
  std::uint32_t value = 0;
  for (; i < rest.size(); ++i) {
    const char c = rest[i], lower = static_cast<char>(c | 0x20);
    std::uint32_t d;
    if (c >= '0' && c <= '9') {
      d = static_cast<std::uint32_t>(c - '0');
    } else if (hex && lower >= 'a' && lower <= 'f') {
      d = static_cast<std::uint32_t>(lower - 'a' + 10);
    } else {
      break;
    }
    value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + d, 0x110000);
  }
  return i > digits && i < rest.size() && rest[i] == ';' && value == '^' ? i + 1 : 0;
}

// The tokenizer's footnote references (cmark-gfm 0.29): at a "]" that makes no link, a "[" whose
// next node is text starting with a caret is taken for a reference. Its label is cut from that
// node's text, as long as the columns of "[" and "]" tell, and the node is then freed. That holds
// only where the node is the source itself, from a caret written right after the "[" up to a "]"
// on the same line:
// - a caret written as an escape or reference ("[\^a]", "[&#94;a]") is a node of its own, after
//   an entity a decoded copy: the label is read past its end from freed memory (what the address
//   sanitizer reported), after an escape one byte late, and the rest of the paragraph was lost;
// - a "]" on a later line: columns start again on each line, so the label is cut short and the
//   text between goes.
// Neither can be a footnote: a reference is a caret written as such, and a definition's label
// holds no white space. So a mark goes between such a "[" and its caret, and no reference is
// read there: the "[" is text, as it would be without the option.

// Where the code span or autolink starting at `i` ends (the index past it), or 0 where none
// starts there. A code span ends at the next run of as many backticks within its paragraph.
std::size_t md_span_end(std::string_view text, std::size_t i) {
  if (text[i] == '`') {
    std::size_t run = i;
    while (run < text.size() && text[run] == '`') ++run;
    const std::size_t width = run - i;
    for (std::size_t j = run; j < text.size();) {
      if (text[j] == '\n') {
        std::size_t k = j + 1;
        while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
        if (k >= text.size() || text[k] == '\n' || text[k] == '\r') return 0;
      }
      if (text[j] != '`') {
        ++j;
        continue;
      }
      std::size_t close = j;
      while (close < text.size() && text[close] == '`') ++close;
      if (close - j == width) return close;
      j = close;
    }
    return 0;
  }
  if (text[i] != '<') return 0;
  // <scheme:…> with a scheme of 2 to 32 characters, or <local@domain>, with no white space or
  // angle bracket inside.
  std::size_t j = i + 1;
  bool scheme = j < text.size() && std::isalpha(static_cast<unsigned char>(text[j]));
  std::size_t letters = 0;
  while (scheme && j < text.size() &&
         (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '+' || text[j] == '.' ||
          text[j] == '-')) {
    ++j;
    ++letters;
  }
  scheme = scheme && letters >= 2 && letters <= 32 && j < text.size() && text[j] == ':';
  bool at = false;
  for (j = i + 1; j < text.size(); ++j) {
    const unsigned char c = static_cast<unsigned char>(text[j]);
    if (c == '>') return (scheme || at) && j > i + 1 ? j + 1 : 0;
    if (c <= ' ' || c == '<') return 0;
    if (c == '@') at = true;
  }
  return 0;
}

// The "[" of each caret bracket that can be no footnote reference, in order: a caret spelled as an
// escape or reference, or a literal one whose "]" comes after white space or never. Brackets are
// paired as the tokenizer pairs them outside code, both with a "]" inside a code span or autolink
// taken as written and passed over (where the tokenizer pairs depends on where those spans end,
// which the block structure decides), so that a bracket either pairing finds unsafe is marked.
std::vector<std::size_t> md_unsafe_caret_brackets(std::string_view text) {
  struct Open {
    std::size_t at;
    std::size_t white;  // white space seen before it
    bool literal;       // a caret written as such follows it
  };
  std::vector<std::size_t> out;
  const auto pair = [&](bool pass_spans) {
    std::vector<Open> open;
    std::size_t white = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '\\') {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (next == '\\' || next == '[' || next == ']' || (pass_spans && next == '`')) ++i;
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++white;
      } else if (pass_spans && (c == '`' || c == '<')) {
        const std::size_t end = md_span_end(text, i);
        if (end == 0) {
          while (c == '`' && i + 1 < text.size() && text[i + 1] == '`') ++i;
          continue;
        }
        for (std::size_t j = i; j < end; ++j) {
          if (text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r') ++white;
        }
        i = end - 1;
      } else if (c == '[') {
        const bool literal = i + 1 < text.size() && text[i + 1] == '^';
        if (!pass_spans && !literal && md_spelled_caret(text.substr(i + 1)) != 0) out.push_back(i);
        open.push_back({i, white, literal});
      } else if (c == ']' && !open.empty()) {
        if (open.back().literal && white > open.back().white) out.push_back(open.back().at);
        open.pop_back();
      }
    }
    for (const Open& o : open) {
      if (o.literal && white > o.white) out.push_back(o.at);
    }
  };
  pair(false);
  pair(true);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// A text with a mark put between each "[" and a caret that makes no footnote reference (above),
// and the mark. The mark is letters only, so it changes no construct around it: code, HTML,
// destinations, autolinks, reference definitions and links read as written, and
// `md_settle_caret_marks` takes it out of the tree.
struct MdCaretMarks {
  std::string text;
  std::string mark;
};

std::optional<MdCaretMarks> md_mark_caret_brackets(std::string_view text) {
  const std::vector<std::size_t> brackets = md_unsafe_caret_brackets(text);
  if (brackets.empty()) return std::nullopt;
  // Longer than any like it in the text, so every mark found is one put in here.
  MdCaretMarks out;
  out.mark = "qVcaretq";
  std::size_t longest = 0;
  for (std::size_t at = text.find(out.mark); at != std::string_view::npos;
       at = text.find(out.mark, at + 1)) {
    std::size_t end = at + out.mark.size();
    while (end < text.size() && text[end] == 'x') ++end;
    longest = std::max(longest, end - at - out.mark.size() + 1);
  }
  out.mark.append(longest, 'x');
  out.text.reserve(text.size() + brackets.size() * out.mark.size());
  std::size_t copied = 0;
  for (std::size_t at : brackets) {
    out.text.append(text.substr(copied, at + 1 - copied));
    out.text += out.mark;
    copied = at + 1;
  }
  out.text.append(text.substr(copied));
  return out;
}

// Takes the marks of `md_mark_caret_brackets` out of the tree of the marked text. Where a "["
// stays text, the text after it becomes a node of its own behind an empty comment, so the caret
// starts the text that follows as it would in "[<!---->\^a]"; inside a link (also an autolink,
// whose text is its destination as written) and where the "[" opened a link or image the mark
// just goes.
void md_settle_caret_marks(cmark_node* root, std::string_view mark) {
  const auto strip = [&](const char* s, auto set) {
    if (s && std::string_view(s).find(mark) != std::string_view::npos) {
      set(md_without_marks(s, mark).c_str());
    }
  };
  struct Split {
    cmark_node* node;
    bool plain;  // inside a link: no comment
  };
  std::vector<Split> splits;
  std::size_t links = 0;
  {
    std::unique_ptr<cmark_iter, decltype(&cmark_iter_free)> it(cmark_iter_new(root),
                                                               &cmark_iter_free);
    for (cmark_event_type ev; (ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE;) {
      cmark_node* n = cmark_iter_get_node(it.get());
      switch (md_kind(n)) {
        case MdKind::Link:
        case MdKind::Image:
          if (md_kind(n) == MdKind::Link) links += ev == CMARK_EVENT_ENTER ? 1 : -1;
          if (ev == CMARK_EVENT_EXIT) {
            strip(cmark_node_get_url(n), [&](const char* v) { cmark_node_set_url(n, v); });
            strip(cmark_node_get_title(n), [&](const char* v) { cmark_node_set_title(n, v); });
          }
          break;
        case MdKind::Text:
          if (md_literal(n).find(mark) != std::string_view::npos) splits.push_back({n, links > 0});
          break;
        case MdKind::CodeBlock:
          strip(cmark_node_get_fence_info(n),
                [&](const char* v) { cmark_node_set_fence_info(n, v); });
          [[fallthrough]];
        case MdKind::Code:
        case MdKind::HtmlBlock:
        case MdKind::HtmlInline:
          strip(cmark_node_get_literal(n), [&](const char* v) { cmark_node_set_literal(n, v); });
          break;
        default: break;
      }
    }
  }
  for (const Split& s : splits) {
    const std::string literal(md_literal(s.node));
    std::size_t at = literal.find(mark);
    if (s.plain || at == 0) {
      std::string kept = md_without_marks(literal, mark);
      cmark_node_set_literal(s.node, kept.c_str());
      continue;
    }
    cmark_node_set_literal(s.node, literal.substr(0, at).c_str());
    cmark_node* last = s.node;
    while (at != std::string::npos) {
      const std::size_t from = at + mark.size();
      at = literal.find(mark, from);
      const std::size_t to = at == std::string::npos ? literal.size() : at;
      cmark_node* comment = cmark_node_new_with_mem(CMARK_NODE_HTML_INLINE, MdArena::mem());
      cmark_node* text = cmark_node_new_with_mem(CMARK_NODE_TEXT, MdArena::mem());
      if (!comment || !text) {
        // Out of memory: the rest stays in the last part, without its marks.
        const std::string rest =
            std::string(md_literal(last)) + md_without_marks(literal.substr(from), mark);
        cmark_node_set_literal(last, rest.c_str());
        return;
      }
      cmark_node_set_literal(comment, "<!---->");
      cmark_node_set_literal(text, literal.substr(from, to - from).c_str());
      cmark_node_insert_after(last, comment);
      cmark_node_insert_after(comment, text);
      last = text;
    }
  }
}

}  // namespace

std::optional<std::string> clean_markdown_text(std::string_view text) {
  auto valid_at = [&](std::size_t i) -> std::size_t {
    auto b = static_cast<unsigned char>(text[i]);
    if (b == 0) return 0;
    if (b < 0x80) return 1;
    // 80-BF continue a sequence, C0 and C1 could only start overlong ones, F5-FF none at all.
    std::size_t n = b >= 0xf0 ? (b <= 0xf4 ? 4 : 0) : b >= 0xe0 ? 3 : b >= 0xc2 ? 2 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    auto c1 = static_cast<unsigned char>(text[i + 1]);
    if ((c1 & 0xc0) != 0x80) return 0;
    if (b == 0xe0 && c1 < 0xa0) return 0;
    if (b == 0xed && c1 > 0x9f) return 0;
    if (b == 0xf0 && c1 < 0x90) return 0;
    if (b == 0xf4 && c1 > 0x8f) return 0;
    for (std::size_t k = 2; k < n; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return 0;
    }
    return n;
  };
  auto lone_cr = [&](std::size_t i) {
    return text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n');
  };
  // Eight bytes at a time while they are plain ASCII other than NUL and carriage return, which
  // is most text: the byte-wise check below took a tenth of a document's first parse.
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  auto has_zero = [&](std::uint64_t w) { return ((w - kOnes) & ~w & kHighs) != 0; };
  std::size_t i = 0;
  while (i < text.size()) {
    if (i + 8 <= text.size()) {
      std::uint64_t w;
      std::memcpy(&w, text.data() + i, 8);
      if ((w & kHighs) == 0 && !has_zero(w) && !has_zero(w ^ (kOnes * '\r'))) {
        i += 8;
        continue;
      }
    }
    std::size_t n = valid_at(i);
    if (n == 0 || lone_cr(i)) break;
    i += n;
  }
  if (i == text.size()) return std::nullopt;
  std::string out(text.substr(0, i));
  out.reserve(text.size() + 16);
  while (i < text.size()) {
    std::size_t n = valid_at(i);
    if (n == 0) {
      out += "\uFFFD";
      ++i;
    } else if (lone_cr(i)) {
      out += '\n';
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

void push_autolinked_text(RichText& rich_text, std::string_view piece, const TextStyle& style) {
  if (!md_holds_any(piece, ".:@")) {
    push_styled_text(rich_text, piece, style);
    return;
  }
  std::size_t at = 0;
  TextStyle link = style;
  link.link = true;
  for (const auto& found : find_addresses(piece)) {
    push_styled_text(rich_text, piece.substr(at, found.start - at), style);
    auto address = piece.substr(found.start, found.end - found.start);
    std::size_t from = rich_text.text.size();
    push_styled_text(rich_text, address, link);
    std::string url;
    if (found.kind == AddressKind::Email) {
      url = "mailto:" + std::string(address);
    } else if (address.find("://") != std::string_view::npos) {
      url = std::string(address);
    } else {
      url = "https://" + std::string(address);
    }
    rich_text.links.push_back({from, rich_text.text.size(), std::move(url)});
    at = found.end;
  }
  push_styled_text(rich_text, piece.substr(at), style);
}

void push_component_text(RichText& rich_text, std::string_view piece, const TextStyle& style) {
  std::size_t at = 0;
  InlineSearchMemo memo;
  while (at < piece.size()) {
    auto c = find_inline_component(piece, at, &memo);
    if (!c) break;
    std::optional<std::string> label = c->label ? c->label : find_prop(c->props, "label");
    bool valid = false;
    ComponentSpanKind kind;
    if (c->name == "kbd") {
      if (auto value = find_prop(c->props, "value")) {
        label = velpra::text::uppercase(key_name_glyph(*value));
      }
      valid = label.has_value();
      kind = KbdSpan{};
    } else if (c->name == "badge") {
      valid = label.has_value();
      kind = BadgeSpan{find_prop(c->props, "color"), find_prop(c->props, "variant")};
    } else if (c->name == "icon") {
      auto name = find_prop(c->props, "name");
      valid = name.has_value();
      if (valid) kind = IconSpan{*name, std::nullopt};
    }
    if (!valid) {
      push_autolinked_text(rich_text, piece.substr(at, c->end - at), style);
      at = c->end;
      continue;
    }
    push_autolinked_text(rich_text, piece.substr(at, c->start - at), style);
    std::size_t from = rich_text.text.size();
    auto spacer = [&](ComponentPart part) {
      TextStyle s = style;
      s.component_part = part;
      std::size_t start = rich_text.text.size();
      push_styled_text(rich_text, kSpacer, s);
      rich_text.spacers.push_back({start, rich_text.text.size()});
    };
    if (c->name == "icon") {
      spacer(ComponentPart::Placeholder);
    } else {
      bool kbd = c->name == "kbd";
      spacer(kbd ? ComponentPart::KbdSpacer : ComponentPart::BadgeSpacer);
      TextStyle s = style;
      s.component_part = kbd ? ComponentPart::KbdLabel : ComponentPart::BadgeLabel;
      push_styled_text(rich_text, *label, s);
      spacer(kbd ? ComponentPart::KbdSpacer : ComponentPart::BadgeSpacer);
    }
    rich_text.component_spans.push_back({from, rich_text.text.size(), std::move(kind)});
    at = c->end;
  }
  if (at < piece.size()) push_autolinked_text(rich_text, piece.substr(at), style);
}

std::uint64_t markdown_tokenized_bytes() { return md_tokenized_bytes.load(std::memory_order_relaxed); }

std::vector<Block> parse_commonmark_segment(std::string_view text, std::size_t base_offset,
                                            std::size_t table_run_rows) {
  static const bool registered = [] {
    cmark_gfm_core_extensions_ensure_registered();
    return true;
  }();
  (void)registered;

  // Unreferenced footnote definitions are dropped by the tokenizer: a hidden paragraph after
  // the text references every label, and whatever it yields is left out below.
  std::string_view fed = text;
  std::string with_hidden;  // the text and the hidden paragraph, when one is needed
  std::size_t hidden_from = std::string::npos;
  auto labels = md_definition_labels(text);
  if (!labels.empty()) {
    CodeFenceTracker fence;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t nl = text.find('\n', at);
      std::size_t end = nl == std::string_view::npos ? text.size() : nl;
      fence.feed(text.substr(at, end - at));
      at = end + 1;
    }
    if (!fence.inside()) {
      hidden_from = text.size();
      with_hidden.assign(text);
      with_hidden += "\n\n";
      for (std::string_view l : labels) {
        with_hidden += "[^";
        with_hidden += l;
        with_hidden += "] ";
      }
      with_hidden += '\n';
      fed = with_hidden;
    }
  }

  const std::optional<std::string> capped = md_capped_list_nesting(fed);
  std::string_view tokenized = capped ? std::string_view(*capped) : fed;
  // Without a possible footnote the option changes nothing but costs two walks over the whole
  // tree at the end of the parse.
  int options = CMARK_OPT_SMART | CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE | CMARK_OPT_SOURCEPOS;
  const bool tables = !md_tables_too_large(text);
  std::optional<MdCaretMarks> marked;
  if (md_may_hold_footnotes(tokenized)) {
    options |= CMARK_OPT_FOOTNOTES;
    marked = md_mark_caret_brackets(tokenized);
    if (marked) tokenized = marked->text;
  }
  // Without definitions nothing in a table's cells depends on text outside its own line.
  if (tables && !capped && !marked && hidden_from == std::string::npos &&
      text.find("]:") == std::string_view::npos) {
    const std::vector<MdPiece> pieces = md_table_pieces(text, table_run_rows);
    if (!pieces.empty()) {
      if (auto blocks = md_parse_pieces(text, pieces, options, base_offset)) {
        return std::move(*blocks);
      }
    }
  }
  MdArena arena;  // outlives the tree below
  MdDocument doc = md_tokenize(tokenized, options, tables);
  if (!doc) return {};
  if (marked) md_settle_caret_marks(doc.get(), marked->mark);

  MdSource src(fed);
  struct TopLevel {
    cmark_node* node;
    std::size_t start;
    std::size_t end;  // past the line the tokenizer ends it on
  };
  std::vector<TopLevel> tops;
  for (cmark_node* c = cmark_node_first_child(doc.get()); c; c = cmark_node_next(c)) {
    std::size_t start = src.line_start(cmark_node_get_start_line(c));
    if (hidden_from != std::string::npos && start >= hidden_from) continue;
    tops.push_back({c, std::min(start, text.size()),
                    std::min(src.line_start(cmark_node_get_end_line(c) + 1), text.size())});
  }
  // Definitions come back to where they were written.
  const auto by_start = [](const TopLevel& a, const TopLevel& b) { return a.start < b.start; };
  if (!std::is_sorted(tops.begin(), tops.end(), by_start)) {
    std::stable_sort(tops.begin(), tops.end(), by_start);
  }

  // Columns the tokenizer reports count what was put in before it; lines do not.
  std::optional<MdSource> tokenized_src;
  if (capped || marked) tokenized_src.emplace(tokenized);
  MdConverter convert(tokenized_src ? *tokenized_src : src,
                      marked ? std::string_view(marked->mark) : std::string_view());
  std::vector<Block> out;
  out.reserve(tops.size());
  for (std::size_t i = 0; i < tops.size(); ++i) {
    // A block ends with its last line, never past the next block's start.
    const std::size_t end = std::min(std::max(tops[i].end, tops[i].start),
                                     i + 1 < tops.size() ? tops[i + 1].start : text.size());
    // A list of its own for each block: one kept for all made the heap take fresh pages on each
    // parse of a text of many blocks (three times the page faults), which cost more than it saved.
    std::vector<Node> nodes;
    convert.block(tops[i].node, nodes, 0, false);
    for (auto& n : nodes) {
      out.push_back(Block{std::move(n), base_offset + tops[i].start, base_offset + end});
    }
  }
  return out;
}

namespace {

// `added` (clean text) appended to the parsed text: the last two blocks and the tail are parsed
// again, or everything once the text holds a reference definition.
void parse_appended(MarkdownParse& state, std::string_view added) {
  ++state.generation;
  const std::size_t old_end = state.source.size();
  state.source.append(added);
  std::size_t search = old_end >= 3 ? old_end - 2 : 0;
  while (search > 0 && (static_cast<unsigned char>(state.source[search]) & 0xc0) == 0x80) --search;
  if (state.source.str(search).find("]:") != std::string::npos) {
    state.has_reference_definitions = true;
  }
  if (state.has_reference_definitions) {
    state.blocks.assign(split_components(state.source.str(), 0));
    return;
  }
  std::size_t count = state.blocks.size();
  std::size_t keep = count >= 2 ? count - 2 : 0;
  std::size_t restart = 0;
  if (count > 0) {
    // Blocks of one construct share a range: start at the first of them.
    std::size_t start = state.blocks[keep].source_start;
    while (keep > 0 && state.blocks[keep - 1].source_start == start) --keep;
    std::size_t nl = state.source.rfind('\n', start);
    restart = nl == std::string::npos ? 0 : nl + 1;
  }
  // Whether the line before the restart is blank, as a full parse would have seen it.
  bool previous_blank = true;
  if (restart > 0) {
    std::size_t line_end = restart - 1;
    std::size_t nl = state.source.rfind('\n', line_end);
    std::size_t line_start = nl == std::string::npos ? 0 : nl + 1;
    previous_blank = trim_white(state.source.str(line_start, line_end)).empty();
  }
  state.blocks.truncate(keep);
  const std::string tail = state.source.str(restart);
  state.blocks.append_moved(split_components(tail, restart, 0, previous_blank));
}

}  // namespace

void parse_markdown_source(MarkdownParse& state, std::string_view raw) {
  const ChunkedText& old = state.source;
  // Text that starts with what was parsed needs only its new part cleaned: the parsed text is
  // clean, holds no lone carriage return or cut sequence at its end, and cleaning leaves it as
  // it is. So the unchanged text of every render is compared, not scanned.
  if (state.generation != 0 && old.is_prefix_of(raw)) {
    if (raw.size() == old.size()) return;
    const std::string_view added = raw.substr(old.size());
    auto cleaned = clean_markdown_text(added);
    parse_appended(state, cleaned ? std::string_view(*cleaned) : added);
    return;
  }
  auto cleaned = clean_markdown_text(raw);
  std::string_view text = cleaned ? std::string_view(*cleaned) : raw;
  if (state.generation != 0 && old == text) return;
  if (state.generation != 0 && text.size() > old.size() && old.is_prefix_of(text)) {
    parse_appended(state, text.substr(old.size()));
    return;
  }
  ++state.generation;
  state.source.assign(text);
  state.has_reference_definitions = text.find("]:") != std::string_view::npos;
  state.blocks.assign(split_components(text, 0));
}

}  // namespace vorl::components
