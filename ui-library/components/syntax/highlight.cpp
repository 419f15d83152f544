/*
 * Turns source text into coloured runs with a single left-to-right pass and no parser. A language
 * name selects a rule set, whose word lists and delimiters become lookup tables in a scanner that
 * is built once for each built-in set; the scan reads those tables to decide which token steps to
 * try at a byte. Markup has no rule set but a scan of its own, which hands the inside of `{{ }}`
 * to the JavaScript scanner. Tokens are byte ranges in text order that do not overlap, and text
 * that no step recognises gets none. Colours come in last, when a style is filled in for each
 * token kind and the runs look it up.
 */
#include "ui-library/components/syntax/highlight.h"

#include <algorithm>
#include <optional>
#include <string>

#include "framework/style/style.h"

namespace vorl::components {
namespace {

// Plain ASCII ranges do not depend on the locale and accept negative `char` values, which the
// <cctype> functions do not. Bytes from 0x80 up are neither letters nor word characters.
bool hl_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool hl_digit(char c) { return c >= '0' && c <= '9'; }
bool hl_word_char(char c) { return hl_ascii_letter(c) || hl_digit(c) || c == '_'; }

// Bytes of the UTF-8 character starting with `c` (a stray continuation byte counts alone).
std::size_t hl_char_length(std::string_view text, std::size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  std::size_t len = 1;
  if (c >= 0xF0) {
    len = 4;
  } else if (c >= 0xE0) {
    len = 3;
  } else if (c >= 0xC0) {
    len = 2;
  }
  // Counts only continuation bytes that are really there, so a cut-off character cannot run past
  // the end or swallow the next one: the bytes E2 82 at the end of the text give 2, E2 followed by
  // "a" gives 1. The result is at least 1, which the scan loops need to move on. `at` must lie
  // inside the text.
  std::size_t n = 1;
  while (n < len && at + n < text.size() &&
         (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) {
    ++n;
  }
  return n;
}

const LanguageRules& rust_rules() {
  // Filled by position, here and in the sets below, so the values must follow the member order of
  // the struct. The single quote is left out of the quotes: a lifetime such as 'a would otherwise
  // open a string that runs on to the next quote or the line end.
  static const LanguageRules r{
      std::pair{"/*", "*/"},
      {"as", "async", "await", "break", "const", "continue", "crate", "dyn", "else",
       "enum", "extern", "fn", "for", "if", "impl", "in", "let", "loop",
       "match", "mod", "move", "mut", "pub", "ref", "return", "self", "Self",
       "static", "struct", "super", "trait", "type", "unsafe", "use", "where", "while"},
      {"true", "false", "None", "Some", "Ok", "Err"},
      {"//"}, "\"", KeyStyle::None, true, false, true};
  return r;
}

const LanguageRules& js_rules() {
  // The back quote is a string delimiter here and in the Go set; the scan lets such strings run
  // over several lines.
  static const LanguageRules r{
      std::pair{"/*", "*/"},
      {"as", "async", "await", "break", "case", "catch", "class", "const",
       "continue", "default", "delete", "do", "else", "enum", "export", "extends",
       "finally", "for", "from", "function", "if", "implements", "import", "in",
       "instanceof", "interface", "let", "new", "of", "private", "protected", "public",
       "readonly", "return", "satisfies", "static", "super", "switch", "this", "throw",
       "try", "type", "typeof", "var", "void", "while", "yield"},
      {"true", "false", "null", "undefined", "NaN", "Infinity"},
      {"//"}, "\"'`", KeyStyle::None, false, false, true};
  return r;
}

const LanguageRules& python_rules() {
  static const LanguageRules r{
      std::nullopt,
      {"and", "as", "assert", "async", "await", "break", "class", "continue", "def",
       "del", "elif", "else", "except", "finally", "for", "from", "global", "if",
       "import", "in", "is", "lambda", "nonlocal", "not", "or", "pass", "raise",
       "return", "try", "while", "with", "yield", "self"},
      {"True", "False", "None"},
      {"#"}, "\"'", KeyStyle::None, false, false, true};
  return r;
}

const LanguageRules& go_rules() {
  static const LanguageRules r{
      std::pair{"/*", "*/"},
      {"break", "case", "chan", "const", "continue", "default", "defer", "else",
       "fallthrough", "for", "func", "go", "goto", "if", "import", "interface", "map",
       "package", "range", "return", "select", "struct", "switch", "type", "var"},
      {"true", "false", "nil", "iota"},
      {"//"}, "\"`", KeyStyle::None, false, false, true};
  return r;
}

const LanguageRules& c_rules() {
  // One list serves several related languages, so a word that is a keyword in one is painted in
  // the others too. "include" is listed without its "#", because "#" starts no token in this set
  // and the word after it is scanned by itself.
  static const LanguageRules r{
      std::pair{"/*", "*/"},
      {"auto", "break", "case", "catch", "class", "const", "continue", "default",
       "delete", "do", "else", "enum", "extern", "for", "goto", "if",
       "include", "inline", "namespace", "new", "private", "protected", "public", "return",
       "sizeof", "static", "struct", "switch", "template", "this", "throw", "try",
       "typedef", "typename", "union", "using", "virtual", "void", "volatile", "while",
       "int", "char", "float", "double", "long", "short", "unsigned", "signed", "bool"},
      {"true", "false", "NULL", "nullptr"},
      {"//"}, "\"'", KeyStyle::None, false, false, true};
  return r;
}

const LanguageRules& shell_rules() {
  static const LanguageRules r{
      std::nullopt,
      {"if", "then", "else", "elif", "fi", "for", "in", "do", "done", "while", "case", "esac",
       "function", "return", "export", "local", "sudo"},
      {"true", "false"},
      {"#"}, "\"'", KeyStyle::None, false, true, false};
  return r;
}

const LanguageRules& json_rules() {
  // Comments are accepted because "jsonc" and "json5" use this set as well. There are no keywords;
  // object keys are found by the colon after them.
  static const LanguageRules r{std::pair{"/*", "*/"}, {}, {"true", "false", "null"}, {"//"}, "\"",
                               KeyStyle::Colon, false, false, false};
  return r;
}

const LanguageRules& yaml_rules() {
  static const LanguageRules r{std::nullopt, {}, {"true", "false", "null", "yes", "no"}, {"#"}, "\"'",
                               KeyStyle::Colon, false, false, false};
  return r;
}

const LanguageRules& toml_rules() {
  static const LanguageRules r{std::nullopt, {}, {"true", "false"}, {"#"}, "\"'",
                               KeyStyle::Equals, false, false, false};
  return r;
}

const LanguageRules& css_rules() {
  // Words with a leading "@" or "!" can be found only because the Colon key style lets these two
  // bytes start a word.
  static const LanguageRules r{
      std::pair{"/*", "*/"},
      {"@media", "@import", "@apply", "@theme", "@layer", "!important"},
      {}, {}, "\"'", KeyStyle::Colon, false, false, false};
  return r;
}

enum class HlSet : std::uint8_t { Rust, Js, Python, Go, C, Shell, Json, Yaml, Toml, Css, Markup };

struct HlName {
  std::string_view name;
  HlSet set;
};

// Names must be written in lower case, since the lookup lowers its input and compares exactly.
// They are tried in order, so the first of two equal names would win.
constexpr HlName kHlNames[] = {
    {"rs", HlSet::Rust},          {"rust", HlSet::Rust},
    {"js", HlSet::Js},            {"ts", HlSet::Js},
    {"mjs", HlSet::Js},           {"cjs", HlSet::Js},
    {"mts", HlSet::Js},           {"jsx", HlSet::Js},
    {"tsx", HlSet::Js},           {"javascript", HlSet::Js},
    {"typescript", HlSet::Js},    {"py", HlSet::Python},
    {"python", HlSet::Python},    {"go", HlSet::Go},
    {"golang", HlSet::Go},        {"c", HlSet::C},
    {"h", HlSet::C},              {"cc", HlSet::C},
    {"cs", HlSet::C},             {"kt", HlSet::C},
    {"cpp", HlSet::C},            {"c++", HlSet::C},
    {"hpp", HlSet::C},            {"java", HlSet::C},
    {"dart", HlSet::C},           {"swift", HlSet::C},
    {"csharp", HlSet::C},         {"kotlin", HlSet::C},
    {"sh", HlSet::Shell},         {"zsh", HlSet::Shell},
    {"ps1", HlSet::Shell},        {"bash", HlSet::Shell},
    {"fish", HlSet::Shell},       {"shell", HlSet::Shell},
    {"console", HlSet::Shell},    {"powershell", HlSet::Shell},
    {"json", HlSet::Json},        {"jsonc", HlSet::Json},
    {"json5", HlSet::Json},       {"yml", HlSet::Yaml},
    {"yaml", HlSet::Yaml},        {"ini", HlSet::Toml},
    {"toml", HlSet::Toml},        {"css", HlSet::Css},
    {"scss", HlSet::Css},         {"less", HlSet::Css},
    {"postcss", HlSet::Css},      {"html", HlSet::Markup},
    {"xml", HlSet::Markup},       {"svg", HlSet::Markup},
    {"vue", HlSet::Markup},       {"svelte", HlSet::Markup},
    {"astro", HlSet::Markup},
};

std::optional<HlSet> hl_set_for(std::string_view language) {
  // The longest listed names, such as "javascript", have 10 bytes, so longer input is turned away
  // before it is copied. A new name of more than 16 bytes would need a higher limit.
  if (language.size() > 16) return std::nullopt;
  std::string lower(language);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& entry : kHlNames) {
    if (entry.name == lower) return entry.set;
  }
  return std::nullopt;
}

// Null for Markup, which has no rule set. The address returned for each other set is the same on
// every call, and `scan_tokens` relies on that to recognise built-in sets.
const LanguageRules* hl_rules(HlSet set) {
  switch (set) {
    case HlSet::Rust: return &rust_rules();
    case HlSet::Js: return &js_rules();
    case HlSet::Python: return &python_rules();
    case HlSet::Go: return &go_rules();
    case HlSet::C: return &c_rules();
    case HlSet::Shell: return &shell_rules();
    case HlSet::Json: return &json_rules();
    case HlSet::Yaml: return &yaml_rules();
    case HlSet::Toml: return &toml_rules();
    case HlSet::Css: return &css_rules();
    case HlSet::Markup: return nullptr;
  }
  return nullptr;
}

// A shell word is a command when it starts a command: only blanks before it on its line, or
// after "&", "(", ";", "|" or "$", or after "sudo".
bool hl_command_position(std::string_view text, std::size_t word_start) {
  // In "a | grep x", going back from "grep" over the blank meets "|", so it is a command; going
  // back from "x" meets the "p" of "grep", so it is not.
  std::size_t i = word_start;
  while (i > 0 && (text[i - 1] == ' ' || text[i - 1] == '\t')) --i;
  if (i == 0) return true;
  const char c = text[i - 1];
  if (c == '\n' || c == '&' || c == '(' || c == ';' || c == '|' || c == '$') return true;
  return i >= 4 && text.substr(i - 4, 4) == "sudo";
}

// What a byte may begin, for one rule set: the scan tries only the steps a byte can start, so
// most bytes cost one table read.
enum : std::uint8_t {
  // Separate bits, because one byte may begin several things: "/" in the JavaScript set carries 1
  // | 2 = 3, and the scan tries the line comment first, then the block comment.
  kHlLineComment = 1,
  kHlBlockComment = 2,
  kHlQuote = 4,
  kHlDigit = 8,
  kHlVariable = 16,
  kHlWord = 32,
};

// How a byte that starts no token leaves the key-position flag.
enum class HlKeyEffect : std::uint8_t { Hold, Set, Clear };

// A rule set made ready for scanning: byte tables and the keywords and literals in a small
// open-addressed table (a word lookup is one hash and at most a few compares).
class HlScanner {
 public:
  // Keeps a pointer to the rules and views of their words, so the rules must outlive the scanner.
  explicit HlScanner(const LanguageRules& rules) : rules_(&rules) {
    const bool colon = rules.key_style == KeyStyle::Colon;
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      std::uint8_t flags = 0;
      for (std::string_view prefix : rules.line_comments) {
        // Only the first byte is noted; the scan compares the whole prefix later. An empty prefix
        // is skipped, as it has no first byte.
        if (!prefix.empty() && prefix.front() == c) flags |= kHlLineComment;
      }
      if (rules.block_comment && !rules.block_comment->first.empty() &&
          rules.block_comment->first.front() == c) {
        flags |= kHlBlockComment;
      }
      if (rules.quotes.find(c) != std::string_view::npos) flags |= kHlQuote;
      if (hl_digit(c)) flags |= kHlDigit;
      if (rules.shell && c == '$') flags |= kHlVariable;
      if (hl_ascii_letter(c) || c == '_' || (colon && (c == '@' || c == '!'))) flags |= kHlWord;
      starts_[b] = flags;
      // With the Colon style "-" continues a word, so that "font-size" is a single key.
      word_rest_[b] = hl_word_char(c) || (colon && c == '-');
      // Blanks and "-" leave the flag alone, so "name" in the YAML line "  - name: x" is still at
      // a key position. A line end sets it, and with the Colon style so do "{" and ",", as in
      // {"a": 1, "b": 2}. Other bytes, ":" and "=" among them, clear it, so a value is not taken
      // for a key.
      if (c == '\t' || c == '\r' || c == ' ' || c == '-') {
        key_effect_[b] = HlKeyEffect::Hold;
      } else if (c == '\n' || (colon && (c == '{' || c == ','))) {
        key_effect_[b] = HlKeyEffect::Set;
      } else {
        key_effect_[b] = HlKeyEffect::Clear;
      }
    }
    // Keywords first: a word in both lists is a keyword.
    for (std::string_view word : rules.keywords) add(word, TokenKind::Keyword);
    for (std::string_view word : rules.literals) add(word, TokenKind::Constant);
  }

  const LanguageRules& rules() const { return *rules_; }
  std::uint8_t starts(char c) const { return starts_[static_cast<unsigned char>(c)]; }
  bool word_rest(char c) const { return word_rest_[static_cast<unsigned char>(c)]; }
  HlKeyEffect key_effect(char c) const { return key_effect_[static_cast<unsigned char>(c)]; }

  // The kind a listed word is painted with; none for a word on neither list.
  std::optional<TokenKind> listed(std::string_view word) const {
    // The empty word must be turned away before hashing, which reads its first byte. The length
    // test spares most long identifiers the hash.
    if (word.empty() || word.size() > longest_) return std::nullopt;
    // The search stops only at a match or at a free slot, so the two lists together must leave at
    // least one of the 256 slots free.
    for (std::size_t i = slot_of(word);; i = (i + 1) % kSlots) {
      const Slot& slot = slots_[i];
      if (slot.word.empty()) return std::nullopt;
      if (slot.word == word) return slot.kind;
    }
  }

 private:
  static constexpr std::size_t kSlots = 256;  // well over twice the longest list
  // An empty word marks a free slot.
  struct Slot {
    std::string_view word;
    TokenKind kind = TokenKind::Keyword;
  };

  // Mixes the first, last and middle byte with the length, so the cost does not grow with the
  // word. For "if" the middle index is 2 / 2 = 1, the same byte as the last. Words that collide
  // cost only extra compares, because `listed` compares the whole word. The word must not be
  // empty.
  static std::size_t slot_of(std::string_view word) {
    const auto at = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(word[i])); };
    const std::uint32_t h = at(0) * 0x9E3779B1u ^ at(word.size() - 1) * 0x85EBCA77u ^
                            at(word.size() / 2) * 0x27D4EB2Fu ^
                            static_cast<std::uint32_t>(word.size()) * 0xC2B2AE3Du;
    // The modulus keeps only the low 8 bits, so higher bits are folded into them first.
    return (h ^ (h >> 15)) % kSlots;
  }

  void add(std::string_view word, TokenKind kind) {
    // A word already present keeps its first kind, which is what gives keywords precedence over
    // literals.
    if (word.empty() || listed(word)) return;
    std::size_t i = slot_of(word);
    while (!slots_[i].word.empty()) i = (i + 1) % kSlots;
    slots_[i] = {word, kind};
    // Must grow with each insertion: `listed` rejects anything longer, so a stale value would hide
    // the new word from lookups and from the duplicate test above.
    longest_ = std::max(longest_, word.size());
  }

  const LanguageRules* rules_;
  std::array<std::uint8_t, 256> starts_{};
  std::array<bool, 256> word_rest_{};
  std::array<HlKeyEffect, 256> key_effect_{};
  std::array<Slot, kSlots> slots_{};
  std::size_t longest_ = 0;
};

// Each scanner is a local static, built on the first use of its language and kept from then on;
// the language initialises it once even when threads race. Markup gives null, so callers must deal
// with it before they dereference.
const HlScanner* hl_scanner(HlSet set) {
  switch (set) {
    case HlSet::Rust: { static const HlScanner s(rust_rules()); return &s; }
    case HlSet::Js: { static const HlScanner s(js_rules()); return &s; }
    case HlSet::Python: { static const HlScanner s(python_rules()); return &s; }
    case HlSet::Go: { static const HlScanner s(go_rules()); return &s; }
    case HlSet::C: { static const HlScanner s(c_rules()); return &s; }
    case HlSet::Shell: { static const HlScanner s(shell_rules()); return &s; }
    case HlSet::Json: { static const HlScanner s(json_rules()); return &s; }
    case HlSet::Yaml: { static const HlScanner s(yaml_rules()); return &s; }
    case HlSet::Toml: { static const HlScanner s(toml_rules()); return &s; }
    case HlSet::Css: { static const HlScanner s(css_rules()); return &s; }
    case HlSet::Markup: return nullptr;
  }
  return nullptr;
}

// The left-to-right scan of one rule set; `emit(start, end, kind)` takes each token in order.
template <typename Emit>
void hl_scan(const HlScanner& scanner, std::string_view text, std::size_t base_offset,
             Emit&& emit_token) {
  const LanguageRules& rules = scanner.rules();
  const std::size_t n = text.size();
  std::size_t pos = 0;
  // The start of the text counts as the start of a line, so a key may come first.
  bool key_pos = true;
  // Shifts the offsets by the base, ends the key position and moves the scan behind the token.
  // `pos` has changed after this, so every step that emits must leave the current round at once.
  auto emit = [&](std::size_t s, std::size_t e, TokenKind kind) {
    emit_token(s + base_offset, e + base_offset, kind);
    key_pos = false;
    pos = e;
  };
  while (pos < n) {
    const char c = text[pos];
    const std::uint8_t starts = scanner.starts(c);
    if (starts == 0) {
      // Nothing starts here: skipped one character at a time.
      switch (scanner.key_effect(c)) {
        case HlKeyEffect::Hold: break;
        case HlKeyEffect::Set: key_pos = true; break;
        case HlKeyEffect::Clear: key_pos = false; break;
      }
      // Passes over a non-ASCII character as a whole instead of looking at its continuation bytes
      // one by one.
      pos += static_cast<unsigned char>(c) < 0x80 ? 1 : hl_char_length(text, pos);
      continue;
    }
    // 1. Line comments.
    if (starts & kHlLineComment) {
      // A `continue` inside the inner loop only moves on to the next prefix, so a flag carries the
      // match out to the scan loop.
      bool done = false;
      for (std::string_view prefix : rules.line_comments) {
        if (text.compare(pos, prefix.size(), prefix) != 0) continue;
        // "#" opens a comment only at the start of the text or after white space, so "a#b" in YAML
        // and "$#" in a shell script do not start one.
        if (prefix == "#" && pos > 0) {
          const char p = text[pos - 1];
          if (p != '\t' && p != '\n' && p != '\f' && p != '\r' && p != ' ') continue;
        }
        // The line feed stays outside the comment, so the scan still meets it and opens a key
        // position for the next line.
        const std::size_t lf = text.find('\n', pos);
        emit(pos, lf == std::string_view::npos ? n : lf, TokenKind::Comment);
        done = true;
        break;
      }
      if (done) continue;
    }
    // 2. Block comments.
    if ((starts & kHlBlockComment) &&
        text.compare(pos, rules.block_comment->first.size(), rules.block_comment->first) == 0) {
      const auto& [open, close_text] = *rules.block_comment;
      const std::size_t close = text.find(close_text, pos + open.size());
      emit(pos, close == std::string_view::npos ? n : close + close_text.size(),
           TokenKind::Comment);
      continue;
    }
    // 3. Strings.
    if (starts & kHlQuote) {
      // Back-quoted strings and all strings of the Equals style may span lines. Elsewhere a line
      // feed ends the string and is its last byte, so a missing quote colours no more than the
      // rest of its line.
      const bool multi_line = rules.key_style == KeyStyle::Equals || c == '`';
      std::size_t j = pos + 1;
      while (j < n) {
        const char d = text[j];
        if (d == '\\') {
          // Skips the backslash and the whole character after it, so an escaped quote does not end
          // the string. A backslash at the very end adds nothing more, and j stays within n.
          j = std::min(n, j + 1 + (j + 1 < n ? hl_char_length(text, j + 1) : 0));
          continue;
        }
        ++j;
        if (d == c || (d == '\n' && !multi_line)) break;
      }
      // Worked out before `emit`, which clears `key_pos`. In {"a": "b"} the first string is at a
      // key position with ":" behind it and becomes a key; the second is at none and stays a
      // string.
      const bool key = rules.key_style != KeyStyle::None && key_pos &&
                       key_follows(rules.key_style, text.substr(j));
      emit(pos, j, key ? TokenKind::Key : TokenKind::String);
      continue;
    }
    // 4. Numbers.
    if ((starts & kHlDigit) && (pos == 0 || !hl_word_char(text[pos - 1]))) {
      // Takes in word characters, so suffixes and forms such as 0xFF or 1_000 stay whole. A dot
      // belongs to the number only with a digit after it: "1.5" is one token, "1..5" is two
      // numbers with the dots left plain.
      std::size_t j = pos + 1;
      while (j < n && (hl_word_char(text[j]) ||
                       (text[j] == '.' && j + 1 < n && hl_digit(text[j + 1])))) {
        ++j;
      }
      emit(pos, j, TokenKind::Constant);
      continue;
    }
    // 5. Shell variables.
    if (starts & kHlVariable) {
      // "${" runs to the next "}", or to the end of the text if there is none.
      if (pos + 1 < n && text[pos + 1] == '{') {
        const std::size_t close = text.find('}', pos + 2);
        emit(pos, close == std::string_view::npos ? n : close + 1, TokenKind::Constant);
        continue;
      }
      std::size_t j = pos + 1;
      while (j < n && hl_word_char(text[j])) ++j;
      // A "$" without a name, as in "$(ls)", emits nothing and falls through to the last step;
      // "ls" is then a command because of the "(" before it.
      if (j > pos + 1) {
        emit(pos, j, TokenKind::Constant);
        continue;
      }
    }
    // 6. Words.
    if (starts & kHlWord) {
      std::size_t j = pos + 1;
      while (j < n && scanner.word_rest(text[j])) ++j;
      const std::string_view word = text.substr(pos, j - pos);
      const char next = j < n ? text[j] : '\0';
      // Tested before the word lists, so "true" in the YAML line "true: 1" is a key and not a
      // constant.
      if (rules.key_style != KeyStyle::None && key_pos &&
          key_follows(rules.key_style, text.substr(j))) {
        emit(pos, j, TokenKind::Key);
        continue;
      }
      // Listed words go before the call test, so "if(" is painted as a keyword and not as a
      // function.
      if (const std::optional<TokenKind> kind = scanner.listed(word)) {
        emit(pos, j, *kind);
        continue;
      }
      // Two characters are the minimum, so a lone "T" can still become a type below while
      // "MAX_SIZE" is a constant. Coming before the call test, this also makes "MAX(" a constant.
      if (rules.capitals && word.size() >= 2 && ((c >= 'A' && c <= 'Z') || c == '_') &&
          std::all_of(word.begin(), word.end(), [](char ch) {
            return (ch >= 'A' && ch <= 'Z') || hl_digit(ch) || ch == '_';
          })) {
        emit(pos, j, TokenKind::Constant);
        continue;
      }
      // The bracket must follow directly. As this precedes the test for capitals, "Foo(" is a
      // function and "Foo" elsewhere a type.
      if (next == '(') {
        emit(pos, j, TokenKind::Function);
        continue;
      }
      if (rules.bang_calls && next == '!') {
        // The "!" is part of the token, so "println!" is painted as one piece of 8 bytes.
        emit(pos, j + 1, TokenKind::Function);
        continue;
      }
      if (rules.capitals && c >= 'A' && c <= 'Z') {
        emit(pos, j, TokenKind::Type);
        continue;
      }
      // In "git commit" only "git" is painted: the text before "commit" ends in a word, not in a
      // separator.
      if (rules.shell && hl_command_position(text, pos)) {
        emit(pos, j, TokenKind::Function);
        continue;
      }
      // A word without a colour is passed over whole, so that its digits are not numbers.
      key_pos = false;
      pos = j;
      continue;
    }
    // 7. A byte that may start something but did not.
    switch (scanner.key_effect(c)) {
      case HlKeyEffect::Hold: break;
      case HlKeyEffect::Set: key_pos = true; break;
      case HlKeyEffect::Clear: key_pos = false; break;
    }
    // A "/" used for division gets here, as it carried the comment bits but matched neither
    // opener.
    pos += hl_char_length(text, pos);
  }
}

// Looks for three things in order: comments, tags and `{{ }}` expressions. Text between them gets
// no token, and anything left unclosed runs to the end of the text.
template <typename Emit>
void scan_markup(std::string_view text, Emit&& emit) {
  const std::size_t n = text.size();
  std::size_t pos = 0;
  while (pos < n) {
    if (text.compare(pos, 4, "<!--") == 0) {
      const std::size_t close = text.find("-->", pos + 4);
      const std::size_t end = close == std::string_view::npos ? n : close + 3;
      emit(pos, end, TokenKind::Comment);
      pos = end;
      continue;
    }
    if (text[pos] == '<') {
      std::size_t j = pos + 1;
      // Steps over the slash of a closing tag, so "</div>" paints "div" just as "<div>" does; the
      // brackets stay plain.
      if (j < n && text[j] == '/') ++j;
      const std::size_t name_start = j;
      while (j < n && (hl_word_char(text[j]) || text[j] == '-' || text[j] == '.')) ++j;
      if (j > name_start) emit(name_start, j, TokenKind::Tag);
      while (j < n && text[j] != '>') {
        const char c = text[j];
        if (c == '"' || c == '\'') {
          // Jumps to the matching quote, so a ">" inside a quoted value does not end the tag.
          const std::size_t close = text.find(c, j + 1);
          const std::size_t end = close == std::string_view::npos ? n : close + 1;
          emit(j, end, TokenKind::String);
          j = end;
        } else if (hl_ascii_letter(c) || c == '#' || c == ':' || c == '@' || c == '_') {
          const std::size_t s = j;
          // This set contains each character that can open a name in the test above, so at least
          // one byte is taken and the loop moves on. The extra signs keep names such as "@click"
          // or ":class" in one piece.
          while (j < n && (hl_word_char(text[j]) || text[j] == '#' || text[j] == '-' ||
                           text[j] == '.' || text[j] == ':' || text[j] == '@')) {
            ++j;
          }
          emit(s, j, TokenKind::Function);
        } else {
          j += hl_char_length(text, j);
        }
      }
      pos = j < n ? j + 1 : n;
      continue;
    }
    if (text.compare(pos, 2, "{{") == 0) {
      const std::size_t close = text.find("}}", pos + 2);
      const std::size_t inner_end = close == std::string_view::npos ? n : close;
      // The scan sees only the inner text and counts from zero, so the base puts its tokens back
      // in place: for "{{" at offset 10 the base is 12.
      hl_scan(*hl_scanner(HlSet::Js), text.substr(pos + 2, inner_end - pos - 2), pos + 2, emit);
      pos = close == std::string_view::npos ? n : close + 2;
      continue;
    }
    pos += hl_char_length(text, pos);
  }
}

// The tokens of `code` in `set`, each handed to `emit` in order.
template <typename Emit>
void hl_tokens(HlSet set, std::string_view code, Emit&& emit) {
  // Markup must branch off here, because it has no scanner to dereference.
  if (set == HlSet::Markup) {
    scan_markup(code, emit);
  } else {
    hl_scan(*hl_scanner(set), code, 0, emit);
  }
}

// A first guess at the token count, so the token list rarely grows while scanning.
std::size_t hl_token_guess(std::string_view code) { return code.size() / 4 + 16; }

}  // namespace

// The position of a colour is its meaning: `palette_slot` turns a token kind into an index into
// this list, so both variants must keep the same order.
SyntaxPalette syntax_palette(bool dark) {
  if (dark) {
    return {fw::rgb(0xf97583), fw::rgb(0x9ecbff), fw::rgb(0xb392f0), fw::rgb(0x79b8ff),
            fw::rgb(0x6a737d), fw::rgb(0xffab70), fw::rgb(0x85e89d)};
  }
  return {fw::rgb(0xd73a49), fw::rgb(0x032f62), fw::rgb(0x6f42c1), fw::rgb(0x005cc5),
          fw::rgb(0x6a737d), fw::rgb(0xe36209), fw::rgb(0x22863a)};
}

// Keys borrow the colour in slot 3. The other kinds use their enum value, so reordering the enum
// would recolour them.
std::size_t palette_slot(TokenKind kind) {
  return kind == TokenKind::Key ? 3 : static_cast<std::size_t>(kind);
}

// Null means an unknown language or a markup one. `tokenize_code` still handles markup, so null
// here does not mean that a language cannot be highlighted.
const LanguageRules* rules_for_language(std::string_view language) {
  const auto set = hl_set_for(language);
  return set ? hl_rules(*set) : nullptr;
}

// `after` is the text right behind the candidate. Blanks may come before the sign, a line feed may
// not, and a doubled colon does not count: "color : red" has a key, "li::before" has none.
bool key_follows(KeyStyle style, std::string_view after) {
  std::size_t i = 0;
  while (i < after.size() && (after[i] == ' ' || after[i] == '\t')) ++i;
  if (i >= after.size()) return false;
  switch (style) {
    case KeyStyle::Colon:
      return after[i] == ':' && !(i + 1 < after.size() && after[i + 1] == ':');
    case KeyStyle::Equals:
      return after[i] == '=';
    case KeyStyle::None:
      return false;
  }
  return false;
}

std::vector<Token> scan_tokens(const LanguageRules& rules, std::string_view text,
                               std::size_t base_offset) {
  std::vector<Token> out;
  out.reserve(hl_token_guess(text));
  auto push = [&](std::size_t s, std::size_t e, TokenKind kind) { out.push_back({s, e, kind}); };
  // A built-in rule set has its tables made once; any other is made ready for this scan.
  for (const HlSet set : {HlSet::Rust, HlSet::Js, HlSet::Python, HlSet::Go, HlSet::C,
                          HlSet::Shell, HlSet::Json, HlSet::Yaml, HlSet::Toml, HlSet::Css}) {
    // Compares addresses, not contents: an equal copy of a built-in set gives the same tokens but
    // has its tables built again on each call.
    if (hl_rules(set) == &rules) {
      hl_scan(*hl_scanner(set), text, base_offset, push);
      return out;
    }
  }
  // The temporary scanner lives until the end of this statement, which covers the whole scan.
  hl_scan(HlScanner(rules), text, base_offset, push);
  return out;
}

std::vector<Token> tokenize_code(std::string_view language, std::string_view code) {
  const auto set = hl_set_for(language);
  // An unknown language gives an empty list, so its text is shown without colours.
  if (!set) return {};
  std::vector<Token> out;
  out.reserve(hl_token_guess(code));
  hl_tokens(*set, code, [&](std::size_t s, std::size_t e, TokenKind kind) {
    out.push_back({s, e, kind});
  });
  return out;
}

HighlightedCode highlight_code(std::string_view language, std::string_view code,
                               const SyntaxPalette& palette) {
  HighlightedCode out;
  // Styles are filled in for every kind even if no token is found, because the runs refer to them
  // by kind.
  for (std::size_t i = 0; i < kTokenKinds; ++i) {
    const auto kind = static_cast<TokenKind>(i);
    out.styles[i].color = palette[palette_slot(kind)];
    if (kind == TokenKind::Comment) out.styles[i].font_style = fw::FontStyle::Italic;
  }
  out.runs = tokenize_code(language, code);
  return out;
}

std::vector<fw::HighlightRun> HighlightedCode::text_runs() const {
  std::vector<fw::HighlightRun> out;
  out.reserve(runs.size());
  for (const Token& t : runs) {
    // Indexed by the kind itself and not by its palette slot: the slot was already applied when
    // the styles were filled in. The style is copied into the run, then the byte range is set.
    fw::HighlightRun& run = out.emplace_back(styles[static_cast<std::size_t>(t.kind)]);
    run.begin = t.start;
    run.end = t.end;
  }
  return out;
}

}  // namespace vorl::components
