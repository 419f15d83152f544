#include "ui-library/components/syntax/highlight.h"

#include <algorithm>
#include <optional>
#include <string>

#include "framework/style/style.h"

namespace vorl::components {
namespace {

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
  std::size_t n = 1;
  while (n < len && at + n < text.size() &&
         (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) {
    ++n;
  }
  return n;
}

bool hl_in(const std::vector<std::string_view>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

const LanguageRules& rust_rules() {
  static const LanguageRules r{
      "/*", "*/",
      {"as", "async", "await", "break", "const", "continue", "crate", "dyn", "else",
       "enum", "extern", "fn", "for", "if", "impl", "in", "let", "loop",
       "match", "mod", "move", "mut", "pub", "ref", "return", "self", "Self",
       "static", "struct", "super", "trait", "type", "unsafe", "use", "where", "while"},
      {"true", "false", "None", "Some", "Ok", "Err"},
      {"//"}, "\"", KeyStyle::None, true, false, true};
  return r;
}

const LanguageRules& js_rules() {
  static const LanguageRules r{
      "/*", "*/",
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
      "", "",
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
      "/*", "*/",
      {"break", "case", "chan", "const", "continue", "default", "defer", "else",
       "fallthrough", "for", "func", "go", "goto", "if", "import", "interface", "map",
       "package", "range", "return", "select", "struct", "switch", "type", "var"},
      {"true", "false", "nil", "iota"},
      {"//"}, "\"`", KeyStyle::None, false, false, true};
  return r;
}

const LanguageRules& c_rules() {
  static const LanguageRules r{
      "/*", "*/",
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
      "", "",
      {"if", "then", "else", "elif", "fi", "for", "in", "do", "done", "while", "case", "esac",
       "function", "return", "export", "local", "sudo"},
      {"true", "false"},
      {"#"}, "\"'", KeyStyle::None, false, true, false};
  return r;
}

const LanguageRules& json_rules() {
  static const LanguageRules r{"/*", "*/", {}, {"true", "false", "null"}, {"//"}, "\"",
                               KeyStyle::Colon, false, false, false};
  return r;
}

const LanguageRules& yaml_rules() {
  static const LanguageRules r{"", "", {}, {"true", "false", "null", "yes", "no"}, {"#"}, "\"'",
                               KeyStyle::Colon, false, false, false};
  return r;
}

const LanguageRules& toml_rules() {
  static const LanguageRules r{"", "", {}, {"true", "false"}, {"#"}, "\"'",
                               KeyStyle::Equals, false, false, false};
  return r;
}

const LanguageRules& css_rules() {
  static const LanguageRules r{
      "/*", "*/",
      {"@media", "@import", "@apply", "@theme", "@layer", "!important"},
      {}, {}, "\"'", KeyStyle::Colon, false, false, false};
  return r;
}

enum class HlSet : std::uint8_t { Rust, Js, Python, Go, C, Shell, Json, Yaml, Toml, Css, Markup };

struct HlName {
  std::string_view name;
  HlSet set;
};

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
  std::size_t i = word_start;
  while (i > 0 && (text[i - 1] == ' ' || text[i - 1] == '\t')) --i;
  if (i == 0) return true;
  const char c = text[i - 1];
  if (c == '\n' || c == '&' || c == '(' || c == ';' || c == '|' || c == '$') return true;
  return i >= 4 && text.substr(i - 4, 4) == "sudo";
}

void scan_markup(std::string_view text, std::vector<Token>& out) {
  const std::size_t n = text.size();
  std::size_t pos = 0;
  while (pos < n) {
    if (text.compare(pos, 4, "<!--") == 0) {
      const std::size_t close = text.find("-->", pos + 4);
      const std::size_t end = close == std::string_view::npos ? n : close + 3;
      out.push_back({pos, end, TokenKind::Comment});
      pos = end;
      continue;
    }
    if (text[pos] == '<') {
      std::size_t j = pos + 1;
      if (j < n && text[j] == '/') ++j;
      const std::size_t name_start = j;
      while (j < n && (hl_word_char(text[j]) || text[j] == '-' || text[j] == '.')) ++j;
      if (j > name_start) out.push_back({name_start, j, TokenKind::Tag});
      while (j < n && text[j] != '>') {
        const char c = text[j];
        if (c == '"' || c == '\'') {
          const std::size_t close = text.find(c, j + 1);
          const std::size_t end = close == std::string_view::npos ? n : close + 1;
          out.push_back({j, end, TokenKind::String});
          j = end;
        } else if (hl_ascii_letter(c) || c == '#' || c == ':' || c == '@' || c == '_') {
          const std::size_t s = j;
          while (j < n && (hl_word_char(text[j]) || text[j] == '#' || text[j] == '-' ||
                           text[j] == '.' || text[j] == ':' || text[j] == '@')) {
            ++j;
          }
          out.push_back({s, j, TokenKind::Function});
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
      auto inner = scan_tokens(js_rules(), text.substr(pos + 2, inner_end - pos - 2), pos + 2);
      out.insert(out.end(), inner.begin(), inner.end());
      pos = close == std::string_view::npos ? n : close + 2;
      continue;
    }
    pos += hl_char_length(text, pos);
  }
}

}  // namespace

SyntaxPalette syntax_palette(bool dark) {
  if (dark) {
    return {fw::rgb(0xf97583), fw::rgb(0x9ecbff), fw::rgb(0xb392f0), fw::rgb(0x79b8ff),
            fw::rgb(0x6a737d), fw::rgb(0xffab70), fw::rgb(0x85e89d)};
  }
  return {fw::rgb(0xd73a49), fw::rgb(0x032f62), fw::rgb(0x6f42c1), fw::rgb(0x005cc5),
          fw::rgb(0x6a737d), fw::rgb(0xe36209), fw::rgb(0x22863a)};
}

std::size_t palette_slot(TokenKind kind) {
  return kind == TokenKind::Key ? 3 : static_cast<std::size_t>(kind);
}

const LanguageRules* rules_for_language(std::string_view language) {
  const auto set = hl_set_for(language);
  return set ? hl_rules(*set) : nullptr;
}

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
  const std::size_t n = text.size();
  const bool colon = rules.key_style == KeyStyle::Colon;
  std::size_t pos = 0;
  bool key_pos = true;
  auto emit = [&](std::size_t s, std::size_t e, TokenKind kind) {
    out.push_back({s + base_offset, e + base_offset, kind});
    key_pos = false;
    pos = e;
  };
  while (pos < n) {
    const char c = text[pos];
    // 1. Line comments.
    bool done = false;
    for (std::string_view prefix : rules.line_comments) {
      if (text.compare(pos, prefix.size(), prefix) != 0) continue;
      if (prefix == "#" && pos > 0) {
        const char p = text[pos - 1];
        if (p != '\t' && p != '\n' && p != '\f' && p != '\r' && p != ' ') continue;
      }
      const std::size_t lf = text.find('\n', pos);
      emit(pos, lf == std::string_view::npos ? n : lf, TokenKind::Comment);
      done = true;
      break;
    }
    if (done) continue;
    // 2. Block comments.
    if (!rules.block_open.empty() && text.compare(pos, rules.block_open.size(), rules.block_open) == 0) {
      const std::size_t close = text.find(rules.block_close, pos + rules.block_open.size());
      emit(pos, close == std::string_view::npos ? n : close + rules.block_close.size(),
           TokenKind::Comment);
      continue;
    }
    // 3. Strings.
    if (rules.quotes.find(c) != std::string_view::npos) {
      const bool multi_line = rules.key_style == KeyStyle::Equals || c == '`';
      std::size_t j = pos + 1;
      while (j < n) {
        const char d = text[j];
        if (d == '\\') {
          j = std::min(n, j + 1 + (j + 1 < n ? hl_char_length(text, j + 1) : 0));
          continue;
        }
        ++j;
        if (d == c || (d == '\n' && !multi_line)) break;
      }
      const bool key = rules.key_style != KeyStyle::None && key_pos &&
                       key_follows(rules.key_style, text.substr(j));
      emit(pos, j, key ? TokenKind::Key : TokenKind::String);
      continue;
    }
    // 4. Numbers.
    if (hl_digit(c) && (pos == 0 || !hl_word_char(text[pos - 1]))) {
      std::size_t j = pos + 1;
      while (j < n && (hl_word_char(text[j]) ||
                       (text[j] == '.' && j + 1 < n && hl_digit(text[j + 1])))) {
        ++j;
      }
      emit(pos, j, TokenKind::Constant);
      continue;
    }
    // 5. Shell variables.
    if (rules.shell && c == '$') {
      if (pos + 1 < n && text[pos + 1] == '{') {
        const std::size_t close = text.find('}', pos + 2);
        emit(pos, close == std::string_view::npos ? n : close + 1, TokenKind::Constant);
        continue;
      }
      std::size_t j = pos + 1;
      while (j < n && hl_word_char(text[j])) ++j;
      if (j > pos + 1) {
        emit(pos, j, TokenKind::Constant);
        continue;
      }
    }
    // 6. Words.
    if (hl_ascii_letter(c) || c == '_' || (colon && (c == '@' || c == '!'))) {
      std::size_t j = pos + 1;
      while (j < n && (hl_word_char(text[j]) || (colon && text[j] == '-'))) ++j;
      const std::string_view word = text.substr(pos, j - pos);
      const std::string_view rest = text.substr(j);
      if (rules.key_style != KeyStyle::None && key_pos && key_follows(rules.key_style, rest)) {
        emit(pos, j, TokenKind::Key);
        continue;
      }
      if (hl_in(rules.keywords, word)) {
        emit(pos, j, TokenKind::Keyword);
        continue;
      }
      if (hl_in(rules.literals, word)) {
        emit(pos, j, TokenKind::Constant);
        continue;
      }
      if (rules.capitals && word.size() >= 2 &&
          std::all_of(word.begin(), word.end(), [](char ch) {
            return (ch >= 'A' && ch <= 'Z') || hl_digit(ch) || ch == '_';
          })) {
        emit(pos, j, TokenKind::Constant);
        continue;
      }
      if (!rest.empty() && rest.front() == '(') {
        emit(pos, j, TokenKind::Function);
        continue;
      }
      if (rules.bang_calls && !rest.empty() && rest.front() == '!') {
        emit(pos, j + 1, TokenKind::Function);
        continue;
      }
      if (rules.capitals && c >= 'A' && c <= 'Z') {
        emit(pos, j, TokenKind::Type);
        continue;
      }
      if (rules.shell && hl_command_position(text, pos)) {
        emit(pos, j, TokenKind::Function);
        continue;
      }
      // A word without a colour is passed over whole, so that its digits are not numbers.
      key_pos = false;
      pos = j;
      continue;
    }
    // 7. Anything else, one character at a time.
    if (c == '\t' || c == '\r' || c == ' ' || c == '-') {
      // the key position holds
    } else if (c == '\n' || (colon && (c == '{' || c == ','))) {
      key_pos = true;
    } else {
      key_pos = false;
    }
    pos += hl_char_length(text, pos);
  }
  return out;
}

std::vector<Token> tokenize_code(std::string_view language, std::string_view code) {
  const auto set = hl_set_for(language);
  if (!set) return {};
  if (*set == HlSet::Markup) {
    std::vector<Token> out;
    scan_markup(code, out);
    return out;
  }
  return scan_tokens(*hl_rules(*set), code, 0);
}

std::vector<fw::HighlightRun> highlight_code(std::string_view language, std::string_view code,
                                             const SyntaxPalette& palette) {
  const auto tokens = tokenize_code(language, code);
  std::vector<fw::HighlightRun> runs;
  runs.reserve(tokens.size());
  for (const Token& t : tokens) {
    fw::HighlightRun run;
    run.begin = t.start;
    run.end = t.end;
    run.color = palette[palette_slot(t.kind)];
    if (t.kind == TokenKind::Comment) run.font_style = fw::FontStyle::Italic;
    runs.push_back(std::move(run));
  }
  return runs;
}

}  // namespace vorl::components
