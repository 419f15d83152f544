#pragma once
// Colours code by a small table-driven scanner: the language name picks one of eleven rule sets
// (or none: the code stays uncoloured), and one left-to-right pass cuts the code into tokens.
// There is no grammar and no state across lines beyond what that pass keeps.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/scene/scene.h"

namespace vorl::components {

enum class TokenKind : std::uint8_t {
  Keyword = 0,
  String = 1,
  Function = 2,
  Constant = 3,  // numbers, literals, upper-case constants, shell variables
  Comment = 4,
  Type = 5,      // capitalised names
  Tag = 6,       // markup tag names
  Key = 7,       // property names in JSON, YAML, CSS, TOML and INI
};
inline constexpr std::size_t kTokenKinds = 8;

struct Token {
  std::size_t start = 0, end = 0;
  TokenKind kind = TokenKind::Keyword;
  friend bool operator==(const Token&, const Token&) = default;
};

enum class KeyStyle : std::uint8_t { None = 0, Colon = 1, Equals = 2 };

struct LanguageRules {
  std::optional<std::pair<std::string_view, std::string_view>> block_comment;  // opener, closer
  std::vector<std::string_view> keywords;
  std::vector<std::string_view> literals;
  std::vector<std::string_view> line_comments;
  std::string_view quotes;
  KeyStyle key_style = KeyStyle::None;
  bool bang_calls = false;
  bool shell = false;
  bool capitals = false;
};

// Keyword, string, function, constant, comment, variable (types) and tag colours.
using SyntaxPalette = std::array<fw::Hsla, 7>;
SyntaxPalette syntax_palette(bool dark);

// The palette slot a token kind is painted with.
std::size_t palette_slot(TokenKind kind);

// The rule set of a language name (ASCII letters lower-cased, matched exactly); none for
// markup, which has a scanner of its own, and for unknown names.
const LanguageRules* rules_for_language(std::string_view language);

// Tokens in text order, never overlapping; an unknown language gives none.
std::vector<Token> tokenize_code(std::string_view language, std::string_view code);
std::vector<Token> scan_tokens(const LanguageRules& rules, std::string_view text,
                               std::size_t base_offset);
bool key_follows(KeyStyle style, std::string_view after);

// Highlighted code: one run per token, naming its style by its kind in the call's style table
// (the colour of the kind's palette slot, italic for comments). A text style in every run would
// make the runs of a long text hundreds of megabytes.
struct HighlightedCode {
  std::array<fw::HighlightRun, kTokenKinds> styles{};  // by token kind; ranges unused
  std::vector<Token> runs;
  // The runs as a text element takes them, each with its whole style.
  std::vector<fw::HighlightRun> text_runs() const;
};

HighlightedCode highlight_code(std::string_view language, std::string_view code,
                               const SyntaxPalette& palette);

}  // namespace vorl::components
