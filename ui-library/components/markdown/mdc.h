#pragma once
// The component syntax around CommonMark: block components between lines of colons with a props
// block and named slots, inline components (":name[label]{attrs}"), attribute lists, and the
// fenced-code tracking that keeps the syntax out of code. Malformed syntax stays markdown text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui-library/components/markdown/document.h"

namespace vorl::components {

// Deeper block components than this are left as text.
inline constexpr std::size_t kMaxComponentDepth = 32;

struct InlineComponent {
  std::string name;
  std::optional<std::string> label;
  Props props;
  std::size_t start = 0, end = 0;
  friend bool operator==(const InlineComponent&, const InlineComponent&) = default;
};

struct CodeInfo {
  std::optional<std::string> language, filename;
  friend bool operator==(const CodeInfo&, const CodeInfo&) = default;
};

class CodeFenceTracker {
 public:
  // Advances by one line; whether it belongs to fenced code, fence lines included.
  bool feed(std::string_view line);
  bool inside() const { return fence_ != 0; }

 private:
  char fence_ = 0;
  std::size_t length_ = 0;
};

struct BlockOpener {
  std::string name;
  Props props;
};

// Cuts `text` into markdown runs and component blocks; ranges are shifted by `base_offset`.
// `depth` counts the components around it; `previous_blank` tells whether the line before the
// text was blank (true at the start of a document or slot).
std::vector<Block> split_components(std::string_view text, std::size_t base_offset,
                                    std::size_t depth = 0, bool previous_blank = true);
std::optional<BlockOpener> parse_block_opener(std::string_view line);
// The first inline component whose colon lies at or after `from`. `no_close_from` remembers
// where no "]" or "}" follows, so repeated calls over one text stay linear.
struct InlineSearchMemo {
  std::size_t no_bracket_from = std::string_view::npos;
  std::size_t no_brace_from = std::string_view::npos;
};
std::optional<InlineComponent> find_inline_component(std::string_view text, std::size_t from,
                                                     InlineSearchMemo* memo = nullptr);
void parse_attribute_list(std::string_view text, Props& props);
void set_prop(Props& props, std::string_view name, PropValue value);
std::optional<std::string> find_prop(const Props& props, std::string_view name);
// The list form of a prop: a list as it is, a text as one item; empty when missing.
std::vector<std::string> find_prop_list(const Props& props, std::string_view name);
CodeInfo parse_code_info(std::string_view info);
std::string dedent(std::string_view text);
std::string unquote(std::string_view text);

// Unicode white space at either end removed.
std::string_view trim_white(std::string_view text);

}  // namespace vorl::components
