#pragma once
// Parsing markdown into the document model: the parse entry that keeps a document up to date as
// its text grows, and the parse of one plain markdown segment. Parsing never fails: whatever
// matches no construct stays text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui-library/components/markdown/document.h"
#include "ui-library/components/markdown/shared_chunks.h"

namespace vorl::components {

// Block containers nested deeper than this are shown as plain text.
inline constexpr std::size_t kMaxBlockNesting = 64;

// The top-level blocks of a parse, shared in chunks between copies.
using SharedBlocks = SharedChunks<Block, 32>;

// The parse result a markdown view keeps between renders (the parse part of its `MarkdownState`).
// Copies share the text and blocks, so a copy that then takes an append costs about what the
// append does.
struct MarkdownParse {
  ChunkedText source;  // cleaned text last parsed
  SharedBlocks blocks;
  std::uint64_t generation = 0;  // one more for every change of `source`
  bool has_reference_definitions = false;
};

// Brings `state` up to date with `text`: nothing when unchanged, a re-parse of the last two
// blocks and the tail when text was appended, a full parse otherwise.
void parse_markdown_source(MarkdownParse& state, std::string_view text);

// Body rows of a long table tokenized at a time: the tokenizer's tree of a whole one outgrows
// the processor's cache, and its last passes over the tree then slow down faster than it grows.
inline constexpr std::size_t kTableRunRows = 2048;

// The blocks of a plain markdown segment; `base_offset` is added to every range. A table of more
// than `table_run_rows` body rows (0: none) is tokenized that many at a time, to the same blocks.
std::vector<Block> parse_commonmark_segment(std::string_view text, std::size_t base_offset,
                                            std::size_t table_run_rows = kTableRunRows);

// How many bytes of text this process has handed to the tokenizer so far (all threads).
std::uint64_t markdown_tokenized_bytes();

// The text with invalid UTF-8 and NUL bytes as U+FFFD (one per byte, so short sequences grow)
// and each carriage return not followed by a line feed as a line feed; none when already clean.
std::optional<std::string> clean_markdown_text(std::string_view text);

// Collects plain text under a style through the inline-component and address passes.
void push_component_text(RichText& rich_text, std::string_view piece, const TextStyle& style);
void push_autolinked_text(RichText& rich_text, std::string_view piece, const TextStyle& style);

}  // namespace vorl::components
