// Markdown as documents, notes and descriptions show it: the full parse, and the parse that
// follows text as it grows. Every block range and every offset in rich text must fall on a
// character boundary of its text, and each rich text's runs must tile it with no two neighbours
// of one style; the target aborts when they do not.

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/targets.h"
#include "ui-library/components/markdown/parse.h"

namespace velpra::fuzz {
namespace {

using namespace vorl::components;

bool boundary(std::string_view text, std::size_t at) {
  if (at > text.size()) return false;
  return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xc0) != 0x80;
}

void check_range(std::string_view text, std::size_t start, std::size_t end) {
  if (start > end || !boundary(text, start) || !boundary(text, end)) std::abort();
}

// A span may reach past the end where trailing spaces were trimmed; inside, it cuts no character.
void check_clipped_range(std::string_view text, std::size_t start, std::size_t end) {
  auto ok = [&](std::size_t at) { return at > text.size() || boundary(text, at); };
  if (start > end || !ok(start) || !ok(end)) std::abort();
}

void check_rich(const RichText& rich) {
  const std::string_view text = rich.text;
  std::size_t at = 0;
  for (std::size_t i = 0; i < rich.runs.size(); ++i) {
    const StyledRun& run = rich.runs[i];
    if (run.start != at || run.end <= run.start) std::abort();
    if (i > 0 && rich.runs[i - 1].style == run.style) std::abort();
    check_range(text, run.start, run.end);
    at = run.end;
  }
  if (at != text.size()) std::abort();
  for (const auto& link : rich.links) check_clipped_range(text, link.start, link.end);
  for (const auto& span : rich.code_spans) check_clipped_range(text, span.start, span.end);
  for (const auto& span : rich.component_spans) check_clipped_range(text, span.start, span.end);
  for (const auto& span : rich.spacers) check_range(text, span.start, span.end);
}

void check_nodes(const std::vector<Node>& nodes);

void check_node(const Node& node) {
  if (const auto* p = node.as<ParagraphNode>()) check_rich(p->text);
  if (const auto* h = node.as<HeadingNode>()) check_rich(h->text);
  if (const auto* q = node.as<BlockQuoteNode>()) check_nodes(q->children);
  if (const auto* a = node.as<AlertQuoteNode>()) check_nodes(a->children);
  if (const auto* l = node.as<ListNode>()) {
    for (const auto& item : l->items) check_nodes(item.children);
  }
  if (const auto* t = node.as<TableNode>()) {
    // Whole rows, the header among them.
    if (t->cells.size() != (t->body_rows() + 1) * t->columns()) std::abort();
    for (const auto& cell : t->cells) check_rich(cell);
  }
  if (const auto* f = node.as<FootnoteNode>()) check_nodes(f->children);
  if (const auto* c = node.as<ComponentNode>()) {
    for (const auto& slot : c->slots) check_nodes(slot.children);
  }
}

void check_nodes(const std::vector<Node>& nodes) {
  for (const Node& node : nodes) check_node(node);
}

// Blocks follow each other without overlap, except that every node one construct yields (the
// images of a paragraph holding only images) carries that construct's range: the parse of an
// appended text restarts from the first block of such a run.
void check_state(const MarkdownParse& state) {
  std::size_t previous_start = 0, previous_end = 0;
  const std::string source = state.source.str();
  for (std::size_t i = 0; i < state.blocks.size(); ++i) {
    const Block& block = state.blocks[i];
    check_range(source, block.source_start, block.source_end);
    const bool shared =
        i > 0 && block.source_start == previous_start && block.source_end == previous_end;
    if (!shared && block.source_start < previous_end) std::abort();
    previous_start = block.source_start;
    previous_end = block.source_end;
    check_node(block.node);
  }
}

}  // namespace

void markdown(Bytes data) {
  const std::string_view text = text_of(data);
  MarkdownParse whole;
  parse_markdown_source(whole, text);
  check_state(whole);

  // The same text arriving in two parts, as a streamed answer does.
  MarkdownParse grown;
  parse_markdown_source(grown, text.substr(0, text.size() / 2));
  check_state(grown);
  parse_markdown_source(grown, text);
  check_state(grown);
}

}  // namespace velpra::fuzz
