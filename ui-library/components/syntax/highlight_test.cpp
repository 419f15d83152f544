/*
 * Runs the scanner over short snippets and compares the tokens with tables of covered text and
 * kind. The tables pass through `hl_check_cases` and `hl_toks`, which also checks that the tokens
 * are in order, not empty and inside the text. Two sweeps read the word lists from
 * `rules_for_language` and feed the words, and near misses of them, back to `tokenize_code`, so
 * lists and scanner are held against each other. The remaining tests follow tokens into coloured
 * runs and push random bytes through the rule sets.
 */
#include "ui-library/components/syntax/highlight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace vorl::components {
namespace {

using HlK = TokenKind;

struct HlTok {
  std::string text;
  HlK kind;
  friend bool operator==(const HlTok&, const HlTok&) = default;
};

// GoogleTest finds this operator through the type's namespace and uses it in failure messages. The
// kind prints as its enum number, so a `let` taken for a keyword shows as (let 0).
std::ostream& operator<<(std::ostream& os, const HlTok& t) {
  return os << "(" << t.text << " " << static_cast<int>(t.kind) << ")";
}

// Tokens as (covered text, kind), which reads better in tables than offsets.
std::vector<HlTok> hl_toks(std::string_view language, std::string_view code) {
  std::vector<HlTok> out;
  std::size_t last = 0;
  // `last` is the end of the token before, so two tokens may touch but not overlap. The checks are
  // EXPECT and not ASSERT because a fatal GoogleTest assertion can only stand in a function
  // returning void.
  for (const Token& t : tokenize_code(language, code)) {
    EXPECT_LE(last, t.start) << "tokens overlap or go backwards in " << code;
    EXPECT_LT(t.start, t.end);
    EXPECT_LE(t.end, code.size());
    last = t.end;
    // Offsets count bytes, not characters, so text with several bytes per character is cut
    // correctly only if the scanner counts bytes too.
    out.push_back({std::string(code.substr(t.start, t.end - t.start)), t.kind});
  }
  return out;
}

struct HlCase {
  const char* language;
  const char* code;
  std::vector<HlTok> expected;
};

void hl_check_cases(const std::vector<HlCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(hl_toks(c.language, c.code), c.expected) << c.language << ": " << c.code;
  }
}

TEST(Highlight, RustRules) {
  // `println!` takes its bang along, and `RS` shows that the case of the language name does not
  // matter. `Some` is a Constant although it is capitalised like `Vec`, while `v` and `u8` give no
  // token at all. A block comment without its closer runs to the end of the text, and an escaped
  // quote does not end a string.
  hl_check_cases({
      {"rust", "println!(\"x\")", {{"println!", HlK::Function}, {"\"x\"", HlK::String}}},
      {"RS", "let v: Vec<u8> = Some(MAX_LEN);",
       {{"let", HlK::Keyword},
        {"Vec", HlK::Type},
        {"Some", HlK::Constant},
        {"MAX_LEN", HlK::Constant}}},
      {"rs", "fn f() {} // done", {{"fn", HlK::Keyword}, {"f", HlK::Function}, {"// done", HlK::Comment}}},
      {"rs", "/* open", {{"/* open", HlK::Comment}}},
      {"rs", "\"a\\\"b\" x", {{"\"a\\\"b\"", HlK::String}}},
  });
}

TEST(Highlight, PythonAndShellComments) {
  // `#` opens a comment in Python, but the one in `$#` does not, and `$#` itself stays uncoloured.
  // A shell word is a Function where a command is expected: at the start, after `|`, `;` or `&&`,
  // and after the keyword `sudo`. Arguments such as `install` and `a` get nothing. An unclosed
  // `${` runs to the end of the text.
  hl_check_cases({
      {"python", "# c\nx = 1  # why", {{"# c", HlK::Comment}, {"1", HlK::Constant}, {"# why", HlK::Comment}}},
      {"py", "def f(self): return None",
       {{"def", HlK::Keyword}, {"f", HlK::Function}, {"self", HlK::Keyword}, {"return", HlK::Keyword},
        {"None", HlK::Constant}}},
      {"sh", "echo $#", {{"echo", HlK::Function}}},
      {"bash", "sudo apt install x", {{"sudo", HlK::Keyword}, {"apt", HlK::Function}}},
      {"sh", "ls | grep a; cd ${HOME} && make $T",
       {{"ls", HlK::Function}, {"grep", HlK::Function}, {"cd", HlK::Function}, {"${HOME}", HlK::Constant},
        {"make", HlK::Function}, {"$T", HlK::Constant}}},
      {"sh", "echo ${open", {{"echo", HlK::Function}, {"${open", HlK::Constant}}},
  });
}

TEST(Highlight, KeysOfDataFormats) {
  // The same quoted text is a Key when a colon follows and a String otherwise: `"a"` before a line
  // break and a comma is a String. The unclosed JSON string ends just after the line break,
  // leaving `x` plain, while the TOML string that closes on the next line is one token. A YAML
  // name may hold a hyphen, and the double colon in `a::b` makes no key.
  hl_check_cases({
      {"json", "{\"a\": \"b\", \"c\": 12}",
       {{"\"a\"", HlK::Key}, {"\"b\"", HlK::String}, {"\"c\"", HlK::Key}, {"12", HlK::Constant}}},
      {"json", "[\"a\"\n, true]", {{"\"a\"", HlK::String}, {"true", HlK::Constant}}},
      {"json", "\"open\nx", {{"\"open\n", HlK::String}}},
      {"yaml", "- foo-bar: yes", {{"foo-bar", HlK::Key}, {"yes", HlK::Constant}}},
      {"yml", "a::b", {}},
      {"toml", "name = \"a\nb\" # c", {{"name", HlK::Key}, {"\"a\nb\"", HlK::String}, {"# c", HlK::Comment}}},
      {"ini", "[s]\nk=true", {{"k", HlK::Key}, {"true", HlK::Constant}}},
      {"css", "a { color: red !important; }\n@media x",
       {{"color", HlK::Key}, {"!important", HlK::Keyword}, {"@media", HlK::Keyword}}},
  });
}

TEST(Highlight, NumbersAndNonAscii) {
  // Hex digits, a decimal point and digit separators stay inside one number. The 1 in `a1` belongs
  // to a name and gives no token, and `2.x` yields just `2`. The Go and C++ rows put characters of
  // several bytes before later tokens, so a slip in byte offsets would cut the wrong text.
  // Markdown has no rules and gives an empty list.
  hl_check_cases({
      {"js", "0x1F + 3.14 + 1_000 + a1 + 2.x",
       {{"0x1F", HlK::Constant}, {"3.14", HlK::Constant}, {"1_000", HlK::Constant},
        {"2", HlK::Constant}}},
      {"go", "héllo := `a\nb` → 2", {{"`a\nb`", HlK::String}, {"2", HlK::Constant}}},
      {"cpp", "int ünï = 1; // ✓ 😀", {{"int", HlK::Keyword}, {"1", HlK::Constant}, {"// ✓ 😀", HlK::Comment}}},
      {"markdown", "let x = 1", {}},
      {"md", "fn main", {}},
  });
}

TEST(Highlight, Markup) {
  // Opening and closing tag names are both Tag. An unquoted attribute value such as `go` gets the
  // same kind as the attribute names, and text between tags gets none. Inside `{{ }}` the `1` is
  // coloured as code while `count` stays plain. An unclosed comment or string runs to the end of
  // the text.
  hl_check_cases({
      {"html", "<a href=\"/x\" :to='y' @click=go>text</a>",
       {{"a", HlK::Tag}, {"href", HlK::Function}, {"\"/x\"", HlK::String}, {":to", HlK::Function},
        {"'y'", HlK::String}, {"@click", HlK::Function}, {"go", HlK::Function}, {"a", HlK::Tag}}},
      {"vue", "<p>{{ count + 1 }}</p><!-- note -->",
       {{"p", HlK::Tag}, {"1", HlK::Constant}, {"p", HlK::Tag},
        {"<!-- note -->", HlK::Comment}}},
      {"xml", "<!-- open", {{"<!-- open", HlK::Comment}}},
      {"svelte", "{{ \"open", {{"\"open", HlK::String}}},
  });
}

// One name of each rule set with word lists.
constexpr const char* kHlListLanguages[] = {"rust", "js", "python", "go", "c",
                                            "sh", "json", "yaml", "toml", "css"};

// Every word of every list comes out with its kind (a shortened list fails).
TEST(Highlight, EveryListedWordHasItsKind) {
  for (const char* language : kHlListLanguages) {
    const LanguageRules* rules = rules_for_language(language);
    ASSERT_NE(rules, nullptr) << language;
    for (const auto* list : {&rules->keywords, &rules->literals}) {
      // `list` is the address of one of the two vectors, so comparing addresses tells which list
      // is being walked.
      const HlK expected = list == &rules->keywords ? HlK::Keyword : HlK::Constant;
      for (std::string_view word : *list) {
        // After a line of code, so that a shell word is not at a command position.
        const std::string code = std::string("x ") + std::string(word) + " y";
        const auto tokens = tokenize_code(language, code);
        // The prefix "x " takes two bytes, so the word starts at 2: `let` must give the token {2,
        // 5, Keyword}. The search looks for that exact token anywhere in the result, so what `x`
        // and `y` yield does not matter.
        const Token want{2, 2 + word.size(), expected};
        EXPECT_NE(std::find(tokens.begin(), tokens.end(), want), tokens.end())
            << language << " " << word;
      }
    }
  }
  // The loop above tests just the words still listed, so a deleted keyword would go unnoticed
  // without these counts. Adding or removing a keyword in one of these sets means changing its
  // number here.
  EXPECT_EQ(rules_for_language("rust")->keywords.size(), 36u);
  EXPECT_EQ(rules_for_language("js")->keywords.size(), 47u);
  EXPECT_EQ(rules_for_language("python")->keywords.size(), 33u);
  EXPECT_EQ(rules_for_language("go")->keywords.size(), 25u);
  EXPECT_EQ(rules_for_language("c")->keywords.size(), 49u);
  EXPECT_EQ(rules_for_language("sh")->keywords.size(), 17u);
  EXPECT_EQ(rules_for_language("css")->keywords.size(), 6u);
}

// A word one letter longer or shorter than a listed one is not taken for it.
TEST(Highlight, WordsNextToListedOnesAreNotListed) {
  for (const char* language : kHlListLanguages) {
    const LanguageRules* rules = rules_for_language(language);
    ASSERT_NE(rules, nullptr) << language;
    // Cutting or adding a letter can produce another listed word, which rightly keeps its kind, so
    // both lists are searched before a near word is judged.
    auto listed = [&](std::string_view w) {
      return std::find(rules->keywords.begin(), rules->keywords.end(), w) != rules->keywords.end() ||
             std::find(rules->literals.begin(), rules->literals.end(), w) != rules->literals.end();
    };
    // Where the rules colour capitals, an upper-case near word is a Constant without being listed.
    // `AB_1` qualifies, while a single `A` is too short.
    auto capitals = [&](std::string_view w) {
      return rules->capitals && w.size() >= 2 && std::all_of(w.begin(), w.end(), [](char ch) {
               return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
             });
    };
    for (const auto* list : {&rules->keywords, &rules->literals}) {
      for (std::string_view word : *list) {
        // For `let` the three near words are `letx`, `letX` and `le`.
        for (const std::string& near : {std::string(word) + "x", std::string(word) + "X",
                                       std::string(word.substr(0, word.size() - 1))}) {
          if (near.size() < 2 || listed(near)) continue;
          const std::string code = "x " + near + " y";
          for (const Token& t : tokenize_code(language, code)) {
            // Only a token starting at 2 can be the near word. Finding none there is fine, and so
            // is a kind such as Function or Type.
            if (t.start != 2) continue;
            EXPECT_NE(t.kind, HlK::Keyword) << language << " " << near;
            if (!capitals(near)) { EXPECT_NE(t.kind, HlK::Constant) << language << " " << near; }
          }
        }
      }
    }
  }
}

TEST(Highlight, RunsCarryPaletteColoursAndItalicComments) {
  const auto palette = syntax_palette(false);
  const std::string code = "const s = 'x' // c";
  const HighlightedCode highlighted = highlight_code("ts", code, palette);
  EXPECT_EQ(highlighted.runs, tokenize_code("ts", code));
  const auto runs = highlighted.text_runs();
  // `s` and `=` get no run, which leaves `const` at 0 to 5, the string at 10 to 13 and the comment
  // at 14 to 18.
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].color, fw::rgb(0xd73a49));
  EXPECT_EQ(runs[1].color, fw::rgb(0x032f62));
  EXPECT_EQ(runs[2].color, fw::rgb(0x6a737d));
  EXPECT_EQ(runs[2].font_style, fw::FontStyle::Italic);
  EXPECT_FALSE(runs[0].font_style.has_value());
  const std::pair<std::size_t, std::size_t> ranges[] = {{0, 5}, {10, 13}, {14, 18}};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(std::pair(runs[i].begin, runs[i].end), ranges[i]);
    // A run holds its colour and slant and nothing else.
    fw::HighlightRun bare = runs[i];
    // With the two expected fields cleared, one comparison against a run holding only its range
    // covers the other fields.
    bare.color.reset();
    bare.font_style.reset();
    EXPECT_EQ(bare, (fw::HighlightRun{.begin = ranges[i].first, .end = ranges[i].second}));
  }
  // Every kind takes its palette slot; keys share the constants' colour.
  for (std::size_t kind = 0; kind < kTokenKinds; ++kind) {
    // The snippet uses three kinds, so the style table is checked directly to reach all eight.
    EXPECT_EQ(highlighted.styles[kind].color, palette[palette_slot(static_cast<HlK>(kind))]);
  }
  EXPECT_EQ(syntax_palette(true)[5], fw::rgb(0xffab70));
  EXPECT_EQ(palette_slot(HlK::Key), 3u);
}

TEST(Highlight, RandomBytesNeverFail) {
  // The fixed seed gives the same byte strings on each run, so a failure can be repeated.
  std::mt19937 rng(46);
  const std::vector<std::string> languages = {"rust", "js", "py", "go", "c", "sh", "json",
                                              "yaml", "toml", "css", "html"};
  for (int i = 0; i < 400; ++i) {
    // Lengths run from 0 to 199 and bytes over all 256 values, so zero bytes and broken UTF-8
    // reach the scanner.
    std::string code(static_cast<std::size_t>(rng() % 200), '\0');
    for (char& c : code) c = static_cast<char>(rng() % 256);
    for (const auto& language : languages) {
      for (const Token& t : tokenize_code(language, code)) {
        // A fatal check ends the test at the first bad token instead of reporting thousands.
        ASSERT_LE(t.end, code.size());
        ASSERT_LT(t.start, t.end);
      }
    }
  }
}

}  // namespace
}  // namespace vorl::components
