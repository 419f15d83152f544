#include "ui-library/components/markdown/parse.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>

#include "ui-library/components/markdown/mdc.h"
#include "ui-library/components/markdown/url_finder.h"

namespace vorl::components {
namespace {

std::vector<Block> parse_full(std::string_view text) {
  MarkdownParse state;
  parse_markdown_source(state, text);
  return state.blocks.to_vector();
}

const RichText& para(const Block& b) {
  static const RichText none;
  const auto* p = b.node.as<ParagraphNode>();
  return p ? p->text : none;
}

std::string nbsp_as_underscore(std::string s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 2, "\u00a0") == 0) {
      out += '_';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Every offset on a character boundary, runs tiling the text, no equal neighbours.
void check_rich_invariants(const RichText& r, const std::string& where) {
  auto boundary = [&](std::size_t at) {
    return at == r.text.size() ||
           (at < r.text.size() && (static_cast<unsigned char>(r.text[at]) & 0xc0) != 0x80);
  };
  std::size_t at = 0;
  for (std::size_t i = 0; i < r.runs.size(); ++i) {
    const auto& run = r.runs[i];
    ASSERT_EQ(run.start, at) << where;
    ASSERT_LT(run.start, run.end) << where;
    ASSERT_TRUE(boundary(run.start) && boundary(run.end)) << where;
    if (i > 0) { ASSERT_FALSE(r.runs[i - 1].style == run.style) << where; }
    at = run.end;
  }
  ASSERT_EQ(at, r.text.size()) << where;
  auto inside = [&](const auto& spans) {
    for (const auto& s : spans) {
      ASSERT_TRUE(s.start <= s.end && boundary(s.start) && boundary(s.end)) << where;
    }
  };
  // Trimming a text's end leaves these as they were, so they may reach past it.
  auto clipped = [&](const auto& spans) {
    auto ok = [&](std::size_t at) { return at > r.text.size() || boundary(at); };
    for (const auto& s : spans) ASSERT_TRUE(s.start <= s.end && ok(s.start) && ok(s.end)) << where;
  };
  inside(r.spacers);
  clipped(r.code_spans);
  clipped(r.component_spans);
  clipped(r.links);
}

void check_node_invariants(const Node& n, const std::string& where);
void check_nodes(const std::vector<Node>& nodes, const std::string& where) {
  for (const auto& n : nodes) check_node_invariants(n, where);
}
void check_node_invariants(const Node& n, const std::string& where) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, ParagraphNode> || std::is_same_v<T, HeadingNode>) {
          check_rich_invariants(v.text, where);
        } else if constexpr (std::is_same_v<T, BlockQuoteNode> ||
                             std::is_same_v<T, AlertQuoteNode> ||
                             std::is_same_v<T, FootnoteNode>) {
          check_nodes(v.children, where);
        } else if constexpr (std::is_same_v<T, ListNode>) {
          for (const auto& e : v.items) check_nodes(e.children, where);
        } else if constexpr (std::is_same_v<T, TableNode>) {
          for (const auto& c : v.cells) check_rich_invariants(c, where);
        } else if constexpr (std::is_same_v<T, ComponentNode>) {
          for (const auto& s : v.slots) check_nodes(s.children, where);
        }
      },
      n.payload);
}

TEST(MarkdownComponentSyntax, BlockComponentsPropsAndSlots) {
  // Colon counts are not compared: ":::" closes b and leaves a open to the end.
  auto blocks = parse_full("::a\n::b\n:::\n");
  ASSERT_EQ(blocks.size(), 1u);
  const auto* a = blocks[0].node.as<ComponentNode>();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name, "a");
  EXPECT_EQ(blocks[0].source_end, 12u);
  ASSERT_EQ(a->slots.size(), 1u);
  ASSERT_EQ(a->slots[0].children.size(), 1u);
  EXPECT_EQ(a->slots[0].children[0].as<ComponentNode>()->name, "b");

  auto props_doc = parse_full(
      "::card{#intro .wide .dark open=true title='A b'}\n---\nlist: [a, 'b', , c]\nnone: []\n"
      "text: |\n  one\n    two\n\nfold: >\n  one\n\n  two\ntags:\n  - x\n  - 'y'\ntitle: Note: read\n"
      "---\nbody\n#footer\nfoot\n::\n");
  ASSERT_EQ(props_doc.size(), 1u);
  const auto* card = props_doc[0].node.as<ComponentNode>();
  ASSERT_TRUE(card);
  EXPECT_EQ(find_prop(card->props, "id"), "intro");
  EXPECT_EQ(find_prop(card->props, "class"), "dark");
  EXPECT_EQ(find_prop(card->props, "open"), "true");
  EXPECT_EQ(find_prop(card->props, "title"), "Note: read");
  EXPECT_EQ(find_prop_list(card->props, "list"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(find_prop(card->props, "none"), std::nullopt);
  EXPECT_EQ(find_prop(card->props, "text"), "one\n  two");
  EXPECT_EQ(find_prop(card->props, "fold"), "one two");
  EXPECT_EQ(find_prop_list(card->props, "tags"), (std::vector<std::string>{"x", "y"}));
  ASSERT_EQ(card->slots.size(), 2u);
  EXPECT_EQ(card->slots[0].name, "default");
  EXPECT_EQ(card->slots[0].source, "body\n");
  EXPECT_EQ(card->slots[1].name, "footer");
  EXPECT_EQ(card->slots[1].source, "foot\n");
}

// Components as name(slot#source-length=children;...), other nodes by kind number, top-level
// blocks with their ranges.
std::string outline(const std::vector<Node>& nodes) {
  std::string out;
  for (const auto& n : nodes) {
    if (!out.empty()) out += ',';
    const auto* c = n.as<ComponentNode>();
    if (!c) {
      out += std::to_string(static_cast<int>(n.kind()));
      continue;
    }
    out += c->name + '(';
    for (std::size_t i = 0; i < c->slots.size(); ++i) {
      const auto& slot = c->slots[i];
      if (i > 0) out += ';';
      out += slot.name + '#' + std::to_string(slot.source.size()) + '=' + outline(slot.children);
    }
    out += ')';
  }
  return out;
}

std::string outline(const std::vector<Block>& blocks) {
  std::string out;
  for (const auto& b : blocks) {
    out += '[' + std::to_string(b.source_start) + ',' + std::to_string(b.source_end) + ']' +
           outline(std::vector<Node>{b.node});
  }
  return out;
}

TEST(MarkdownComponentSyntax, NestingOfWellFormedAndBrokenComponents) {
  std::string deep;
  for (int i = 0; i < 34; ++i) deep += "::a\n";
  deep += "end\n";
  // Past the deepest nesting the rest is text: 32 components, then a paragraph.
  std::string deep_outline = "0";
  for (int i = 0; i < 32; ++i) {
    const int source = 12 + 4 * i;
    deep_outline = "a(default#" + std::to_string(source) + "=" + deep_outline + ")";
  }
  deep_outline = "[0,140]" + deep_outline;
  const struct {
    std::string text, expected;
  } cases[] = {
      {"::a\n::b\ntext\n::\n::\nafter\n", "[0,19]a(default#12=b(default#5=0))[19,25]0"},
      {"::a\n::b\ntext\n", "[0,13]a(default#9=b(default#5=0))"},
      {"::a\nx\n::\n::\n::\ny\n", "[0,9]a(default#2=0)[9,17]0"},
      {"::a\n::b\n::\n::c\n::\n::\n::d\n",
       "[0,21]a(default#14=b(default#0=),c(default#0=))[21,25]d(default#0=)"},
      {"::a\n```\n::\n```\n::b\n::\n::\n", "[0,25]a(default#18=5,b(default#0=))"},
      {"::a\n~~~\n::b\n::\n", "[0,15]a(default#11=5)"},
      {"::a\n#one\n::b\n#inner\n::\n#two\nz\n::\n",
       "[0,33]a(default#0=;one#14=b(default#0=;inner#0=);two#2=0)"},
      {"::a\n---\nk: v\n::b\n---\nbody\n::\n::\n", "[0,32]a(default#8=0)"},
      {"::a\n---\nk: |\n  ```\n---\n::b\n::\n```\n::\n", "[0,37]a(default#11=b(default#0=),5)"},
      {"::a\n---\nk: v\n---\n::b\n#s\nx\n::\n#t\n::c\n",
       "[0,36]a(default#12=b(default#0=;s#2=0);t#4=c(default#0=))"},
      {"::a\n    ::b\n    in\n    ::\n::\n", "[0,26]a(default#7=b(default#3=0))[26,29]0"},
      {"::a\n  ::b\n  in\n  ::\n  ::c\n::\n", "[0,29]a(default#25=b(default#3=0),c(default#0=))"},
      {"::a\n\n:kbd[x]\n\n::\n:badge[y]\n", "[0,17]a(default#10=kbd(default#1=0))[17,27]0"},
      {"text\n::a{p=1}\n::\n::b\n", "[0,5]0[5,17]a(default#0=)[17,21]b(default#0=)"},
      {deep, deep_outline},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outline(parse_full(c.text)), c.expected) << c.text;
  }
}

TEST(MarkdownComponentSyntax, LinesThatAreAndAreNotComponents) {
  struct Case {
    const char* text;
    std::vector<std::string> names;  // component blocks in order; "" for any other block
  };
  Case cases[] = {
      {"::note", {"note"}},
      {"::note[Title]", {""}},
      {"::note {type=warning}\nx\n::", {"note"}},
      {"text\n\n:kbd{value=meta}\n\nmore", {"", "kbd", ""}},
      {":badge[New]\nmore text", {""}},
      {":button[Go]", {""}},
      {"```\n::a\n```", {""}},
      {"::a\n```\n::\n```\n::\n", {"a"}},
      {"::outer\n    ::inner\n::\ntext", {"outer", ""}},
      // Colons earlier on a line and in the line before do not hide a component line.
      {"a: b, c: d\n\n  :kbd{value=meta}\n", {"", "kbd"}},
      {"10:30 and a:b\nx:y", {""}},
  };
  for (const auto& c : cases) {
    auto blocks = parse_full(c.text);
    std::vector<std::string> names;
    for (const auto& b : blocks) {
      const auto* comp = b.node.as<ComponentNode>();
      names.push_back(comp ? comp->name : "");
    }
    EXPECT_EQ(names, c.names) << c.text;
  }
  auto badge = parse_full("\n:badge[New]\n");
  ASSERT_EQ(badge.size(), 1u);
  const auto* b = badge[0].node.as<ComponentNode>();
  ASSERT_TRUE(b);
  ASSERT_EQ(b->slots.size(), 1u);
  EXPECT_EQ(para(Block{b->slots[0].children.at(0)}).text, "New");

  // The runs around a component are parsed apart: a definition before it resolves nothing after.
  auto joined = parse_full("[r]: https://e.org\n\n[r]\n");
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(para(joined[0]).links.size(), 1u);
  auto split = parse_full("[r]: https://e.org\n\n::note\nx\n::\n\n[r]\n");
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(para(split[1]).text, "[r]");
  EXPECT_TRUE(para(split[1]).links.empty());
}

// The lines that look like props or slot markers and are not, read from one component each.
TEST(MarkdownComponentSyntax, NearMissesOfPropsAndSlots) {
  const auto component = [](const std::string& text) {
    auto blocks = parse_full(text);
    const ComponentNode* c = blocks.empty() ? nullptr : blocks[0].node.as<ComponentNode>();
    return c ? *c : ComponentNode{};
  };
  using List = std::vector<std::string>;

  // The name is the text before the first colon, so a leading colon leaves it empty.
  auto c = component("::a\n---\n:items: [a]\n---\n::\n");
  ASSERT_EQ(c.props.size(), 1u);
  EXPECT_EQ(c.props[0].name, "");
  EXPECT_EQ(find_prop(c.props, ""), "items: [a]");

  // Quotes do not protect a comma.
  c = component("::a\n---\nl: ['a,b']\n---\n::\n");
  EXPECT_EQ(find_prop_list(c.props, "l"), (List{"'a", "b'"}));

  // An item without indentation ends the list before it starts, and is no prop line itself.
  c = component("::a\n---\ntags:\n- x\nk: v\n---\n::\n");
  EXPECT_EQ(find_prop_list(c.props, "tags"), List{});
  EXPECT_EQ(find_prop_list(c.props, "missing"), List{}) << "a missing prop lists nothing";
  EXPECT_EQ(find_prop_list(c.props, "k"), List{"v"});
  EXPECT_EQ(find_prop(c.props, "k"), "v");
  EXPECT_EQ(c.props.size(), 2u);

  // A blank line before the first "---": no props block, both lines are body text.
  c = component("::a\n\n---\nk: v\n---\n::\n");
  EXPECT_TRUE(c.props.empty());
  ASSERT_EQ(c.slots.size(), 1u);
  EXPECT_EQ(c.slots[0].source, "\n---\nk: v\n---\n");

  // A heading and a marker with more after it are slot text.
  c = component("::a\nx\n# Title\n#title {x}\n#t\ny\n::\n");
  ASSERT_EQ(c.slots.size(), 2u);
  EXPECT_EQ(c.slots[0].source, "x\n# Title\n#title {x}\n");
  EXPECT_EQ(c.slots[1].name, "t");
  EXPECT_EQ(c.slots[1].source, "y\n");
}

TEST(MarkdownComponentSyntax, InlineGrammarAndInfoStrings) {
  EXPECT_FALSE(find_inline_component("10:30", 0));
  EXPECT_FALSE(find_inline_component("a:b", 0));
  EXPECT_FALSE(find_inline_component("see :x here", 0));
  auto c = find_inline_component("See :badge[beta]{color=\u201cgreen\u201d} here", 0);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->start, 4u);
  EXPECT_EQ(c->label, "beta");
  EXPECT_EQ(find_prop(c->props, "color"), "green");
  Props props;
  parse_attribute_list(":size=sm", props);
  EXPECT_EQ(find_prop(props, "size"), "sm");

  struct Info {
    const char* info;
    std::optional<std::string> language, filename;
  };
  Info infos[] = {{"ts [src/app.ts] {2-3}", "ts", "src/app.ts"},
                  {"Python [main.py]", "python", "main.py"},
                  {"[notes.txt]", std::nullopt, "notes.txt"},
                  {"", std::nullopt, std::nullopt}};
  for (const auto& i : infos) {
    auto got = parse_code_info(i.info);
    EXPECT_EQ(got.language, i.language) << i.info;
    EXPECT_EQ(got.filename, i.filename) << i.info;
  }
  EXPECT_EQ(unquote("  \u201chi\u201d "), "hi");
  EXPECT_EQ(dedent("  a\n    b\n\n  c"), "a\n  b\n\nc");
}

TEST(MarkdownParse, AdapterBlocksAndRanges) {
  std::string text =
      "Para[^Note].\n"
      "\n"
      "[^Note]: Referenced.\n"
      "\n"
      "[^lonely]: Unreferenced.\n"
      "\n"
      "> [!tip]\n> Advice\n"
      "\n"
      "> [!CAUTION]\n"
      "\n"
      "# T {#custom .x}\n"
      "\n"
      "- [x] done\n- b\n"
      "\n"
      "1. one\n\n2. two\n"
      "\n"
      "|a|b|c|d|\n|:-|:-:|-:|-|\n|1|2|3|4|\n"
      "\n"
      "```ts [src/app.ts] {2-3}\nx\n\n```\n"
      "\n"
      "<!-- only a comment -->\n"
      "\n"
      "<p>words</p>\n"
      "\n"
      "a^sup^ b~sub~ ~~strike~~\n";
  auto blocks = parse_full(text);
  std::vector<NodeKind> kinds;
  for (const auto& b : blocks) kinds.push_back(b.node.kind());
  using K = NodeKind;
  ASSERT_EQ(kinds, (std::vector<K>{K::Paragraph, K::FootnoteDefinition, K::FootnoteDefinition,
                                   K::AlertQuote, K::AlertQuote, K::Heading, K::List, K::List,
                                   K::PipeTable, K::CodeBlock, K::Paragraph, K::Paragraph}));
  std::vector<std::size_t> starts;
  for (const auto& b : blocks) starts.push_back(b.source_start);
  EXPECT_EQ(starts, (std::vector<std::size_t>{0, 14, 36, 62, 81, 95, 113, 129, 145, 180, 238,
                                              252}));

  const auto& ref = para(blocks[0]);
  EXPECT_EQ(ref.text, "Para[Note].");
  ASSERT_EQ(ref.links.size(), 1u);
  EXPECT_EQ(ref.links[0].url, "#fn-Note");
  EXPECT_EQ(blocks[1].node.as<FootnoteNode>()->label, "Note");
  EXPECT_EQ(blocks[2].node.as<FootnoteNode>()->label, "lonely");
  EXPECT_EQ(para(Block{blocks[2].node.as<FootnoteNode>()->children.at(0)}).text, "Unreferenced.");

  const auto* tip = blocks[3].node.as<AlertQuoteNode>();
  EXPECT_EQ(tip->alert, AlertKind::Tip);
  ASSERT_EQ(tip->children.size(), 1u);
  EXPECT_EQ(para(Block{tip->children[0]}).text, "Advice");
  EXPECT_EQ(blocks[4].node.as<AlertQuoteNode>()->alert, AlertKind::Caution);
  EXPECT_TRUE(blocks[4].node.as<AlertQuoteNode>()->children.empty());

  const auto* h = blocks[5].node.as<HeadingNode>();
  EXPECT_EQ(h->id, "custom");
  EXPECT_EQ(h->text.text, "T");

  const auto* tasks = blocks[6].node.as<ListNode>();
  EXPECT_FALSE(tasks->start);
  ASSERT_EQ(tasks->items.size(), 2u);
  EXPECT_EQ(tasks->items[0].task, TaskState::Checked);
  EXPECT_FALSE(tasks->items[0].loose);
  ASSERT_EQ(tasks->items[0].children.size(), 1u);
  EXPECT_EQ(para(Block{tasks->items[0].children[0]}).text, "done");
  EXPECT_EQ(tasks->items[1].task, TaskState::NotTask);
  const auto* loose = blocks[7].node.as<ListNode>();
  EXPECT_EQ(loose->start, 1u);
  EXPECT_TRUE(loose->items.at(0).loose);

  const auto* table = blocks[8].node.as<TableNode>();
  using A = ColumnAlign;
  EXPECT_EQ(table->alignments, (std::vector<A>{A::Left, A::Center, A::Right, A::Left}));
  ASSERT_EQ(table->body_rows(), 1u);
  EXPECT_EQ(table->header()[3].text, "d");
  EXPECT_EQ(table->body_row(0)[2].text, "3");

  const auto* code = blocks[9].node.as<CodeBlockNode>();
  EXPECT_EQ(code->code, "x\n");
  EXPECT_EQ(code->language, "ts");
  EXPECT_EQ(code->filename, "src/app.ts");

  EXPECT_EQ(para(blocks[10]).text, "words");

  const auto& scripts = para(blocks[11]);
  EXPECT_EQ(scripts.text, "asup bsub strike");
  ASSERT_EQ(scripts.runs.size(), 6u);
  EXPECT_EQ(scripts.runs[1].style.script, TextStyle::Script::Superscript);
  EXPECT_EQ(scripts.runs[3].style.script, TextStyle::Script::Subscript);
  EXPECT_TRUE(scripts.runs[5].style.strikethrough);
}

// A block's range runs from the start of its first line to past the last line the tokenizer gives
// it: the blank lines after a paragraph, heading or code block belong to no block, while a list
// keeps the blank line it was closed after.
TEST(MarkdownParse, BlockRangesEndWithTheirLastLine) {
  const struct {
    std::string text, ranges;
  } cases[] = {
      {"one\n\ntwo\n", "[0,4][5,9]"},
      {"# T\n\n\npara", "[0,4][6,10]"},
      {"```\nx\n```\n\nafter\n", "[0,10][11,17]"},
      {"> quote\n\n---\n", "[0,8][9,13]"},
      {"- a\n- b\n\nnext\n", "[0,9][9,14]"},
      {"|a|\n|-|\n|1|\n\nend", "[0,12][13,16]"},
      {"![a](x.png) ![b](y.png)\n\nz\n", "[0,24][0,24][25,27]"},
  };
  for (const auto& c : cases) {
    std::string ranges;
    for (const Block& b : parse_full(c.text)) {
      ranges += '[' + std::to_string(b.source_start) + ',' + std::to_string(b.source_end) + ']';
    }
    EXPECT_EQ(ranges, c.ranges) << c.text;
  }
}

TEST(MarkdownParse, ModelEdgeCases) {
  EXPECT_EQ(heading_slug(para(parse_full("Foo++ and  bar_baz")[0])), "foo-and-bar-baz");
  EXPECT_EQ(parse_full("# Étape 2")[0].node.as<HeadingNode>()->id, "étape-2");
  EXPECT_EQ(parse_full("# a`b`c")[0].node.as<HeadingNode>()->id, "abc");
  EXPECT_EQ(parse_full("    indented\n")[0].node.as<CodeBlockNode>()->language, std::nullopt);
  auto quote = parse_full("> one\ntwo");
  EXPECT_EQ(para(Block{quote[0].node.as<BlockQuoteNode>()->children.at(0)}).text, "one two");

  auto images = parse_full("![a](x.png) ![b](y.png)");
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[1].node.as<ImageNode>()->url, "y.png");
  EXPECT_EQ(images[0].source_start, images[1].source_start);
  // Trimming the end leaves a link's range as it was, past the text.
  auto spaced = parse_full("a [b ](u)");
  EXPECT_EQ(para(spaced[0]).text, "a b");
  ASSERT_EQ(para(spaced[0]).links.size(), 1u);
  EXPECT_EQ(para(spaced[0]).links[0].end, 4u);
  auto trailing = parse_full("Look ![pic](p.png)");
  EXPECT_EQ(para(trailing[0]).text, "Lookpic");
  EXPECT_EQ(para(trailing[0]).links.at(0).url, "p.png");

  // Every table row is as wide as the header: a short row ends in empty cells, a long one is cut.
  auto ragged = parse_full("| a | b |\n|---|---|\n| 1 |\n| 1 | 2 | 3 |\n| `x` | *y* |\n");
  const auto* table = ragged.at(0).node.as<TableNode>();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->body_rows(), 3u);
  auto row_texts = [&](std::size_t r) {
    std::vector<std::string> out;
    for (const RichText& cell : table->row_at(r)) out.push_back(cell.text);
    return out;
  };
  using Texts = std::vector<std::string>;
  EXPECT_EQ(row_texts(0), (Texts{"a", "b"}));
  EXPECT_EQ(row_texts(1), (Texts{"1", ""}));
  EXPECT_EQ(row_texts(2), (Texts{"1", "2"}));
  EXPECT_EQ(table->body_row(2)[0].code_spans.size(), 1u);
  EXPECT_TRUE(table->body_row(2)[1].runs.at(0).style.italic);
  EXPECT_TRUE(table->row_at(4).empty());

  MarkdownParse state;
  parse_markdown_source(state, "");
  EXPECT_TRUE(state.blocks.empty());
  EXPECT_EQ(state.generation, 1u);
  parse_markdown_source(state, "");
  EXPECT_EQ(state.generation, 1u);
  parse_markdown_source(state, "x]");
  parse_markdown_source(state, "x]: y");
  EXPECT_TRUE(state.has_reference_definitions);
}

TEST(MarkdownParse, InlineConversion) {
  struct Case {
    const char* md;
    const char* text;  // U+00A0 written as _
    std::vector<std::string> urls;
  };
  Case cases[] = {
      {"**a** b", "a b", {}},
      {"`x`", "_x_", {}},
      {"`x`{.lang} after", "_x_ after", {}},
      {"a<BR/>b <span>c</span>", "a\nb c", {}},
      {"see[^1]\n\n[^1]: n", "see[1]", {"#fn-1"}},
      {"go to www.example.com.", "go to www.example.com.", {"https://www.example.com"}},
      {"mail a@b.org", "mail a@b.org", {"mailto:a@b.org"}},
      {"[www.x.com](http://y) `www.z.com`", "www.x.com _www.z.com_", {"http://y"}},
      {"a :badge{y=https://q.io } b", "a :badge{y=https://q.io } b", {"https://q.io"}},
      {"k :kbd{value=meta} k", "k _CTRL_ k", {}},
      {"a :badge[B]{color=\"green\"} b", "a _B_ b", {}},
      {"file.txt v1.2 a.b", "file.txt v1.2 a.b", {}},
      {"`x`{y", "_x_{y", {}},
      {"a `x` {y} b", "a _x_ {y} b", {}},
      {"a :icon{name=i-lucide-x} b", "a _ b", {}},
      {"k :kbd{value=zork} k", "k _ZORK_ k", {}},
      {"a :badge{color=red} www.a.com", "a :badge{color=red} www.a.com", {"https://www.a.com"}},
      {"a :foo[x] http://b.io", "a :foo[x] http://b.io", {"http://b.io"}},
      // The label's trailing space goes with the paragraph's end; the link keeps its range.
      {"[link ][ref]\n\n[ref]: http://e.com", "link", {"http://e.com"}},
  };
  for (const auto& c : cases) {
    auto blocks = parse_full(c.md);
    ASSERT_FALSE(blocks.empty()) << c.md;
    const auto& r = para(blocks[0]);
    EXPECT_EQ(nbsp_as_underscore(r.text), c.text) << c.md;
    std::vector<std::string> urls;
    for (const auto& l : r.links) urls.push_back(l.url);
    EXPECT_EQ(urls, c.urls) << c.md;
    check_rich_invariants(r, c.md);
  }
  auto strong_blocks = parse_full("**a** b");
  const auto& strong = para(strong_blocks.at(0));
  ASSERT_EQ(strong.runs.size(), 2u);
  EXPECT_TRUE(strong.runs[0].style.bold);
  auto nested_blocks = parse_full("**a *b***");
  const auto& nested = para(nested_blocks.at(0));
  ASSERT_EQ(nested.runs.size(), 2u);
  EXPECT_TRUE(nested.runs[0].style.bold && !nested.runs[0].style.italic);
  EXPECT_TRUE(nested.runs[1].style.bold && nested.runs[1].style.italic);
  auto icon_blocks = parse_full("a :icon{name=i-lucide-x} b");
  const auto& icon = para(icon_blocks.at(0));
  ASSERT_EQ(icon.component_spans.size(), 1u);
  EXPECT_EQ(std::get<IconSpan>(icon.component_spans[0].kind).name, "i-lucide-x");
  EXPECT_EQ(icon.spacers, (std::vector<ByteRange>{{2, 4}}));
  auto code_blocks = parse_full("`x`");
  const auto& code = para(code_blocks.at(0));
  ASSERT_EQ(code.runs.size(), 3u);
  EXPECT_TRUE(code.runs[1].style.code);
  EXPECT_EQ(code.spacers, (std::vector<ByteRange>{{0, 2}, {3, 5}}));
  EXPECT_EQ(code.code_spans, (std::vector<ByteRange>{{0, 5}}));
  auto badge_blocks = parse_full("a :badge[B]{color=\"green\"} b");
  const auto& badge = para(badge_blocks.at(0));
  ASSERT_EQ(badge.component_spans.size(), 1u);
  EXPECT_EQ(std::get<BadgeSpan>(badge.component_spans[0].kind).color, "green");
}

TEST(MarkdownUrlFinder, ExtendedAutolinkEdges) {
  struct Case {
    const char* text;
    std::vector<std::string> found;
  };
  Case cases[] = {
      {"Visit www.commonmark.org/help for more.", {"www.commonmark.org/help"}},
      {"Visit www.commonmark.org.", {"www.commonmark.org"}},
      {"Visit www.commonmark.org/a.b.", {"www.commonmark.org/a.b"}},
      {"www.google.com/search?q=Markup+(business)", {"www.google.com/search?q=Markup+(business)"}},
      {"www.google.com/search?q=Markup+(business)))", {"www.google.com/search?q=Markup+(business)"}},
      {"(www.google.com/search?q=Markup+(business))", {"www.google.com/search?q=Markup+(business)"}},
      {"(www.google.com/search?q=Markup+(business)", {"www.google.com/search?q=Markup+(business)"}},
      {"http://commonmark.org", {"http://commonmark.org"}},
      {"(Visit https://encrypted.google.com/search?q=Markup+(business))",
       {"https://encrypted.google.com/search?q=Markup+(business)"}},
      {"foo@bar.baz", {"foo@bar.baz"}},
      {"hello@mail+xyz.example isn't valid", {}},
      {"www.example.com and example.org, then file.txt v1.2 a.b", {"www.example.com", "example.org"}},
      {"nothing here", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> found;
    std::string_view s = c.text;
    for (const auto& a : find_addresses(s)) found.emplace_back(s.substr(a.start, a.end - a.start));
    EXPECT_EQ(found, c.found) << c.text;
  }
  EXPECT_EQ(find_addresses("a@b.org").at(0).kind, AddressKind::Email);
}

// Parsing a prefix then the whole text must give what a fresh full parse gives.
void check_incremental(const std::string& text) {
  auto full = parse_full(text);
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    if (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) continue;
    MarkdownParse state;
    parse_markdown_source(state, std::string_view(text).substr(0, cut));
    auto gen = state.generation;
    parse_markdown_source(state, text);
    ASSERT_EQ(state.generation, gen + (cut == text.size() ? 0 : 1)) << text;
    ASSERT_EQ(state.blocks, full) << "cut at " << cut << " of:\n" << text;
  }
}

TEST(MarkdownParse, IncrementalEqualsFull) {
  const char* fixtures[] = {
      "one\n\ntwo\n\nthree\n\nfour\n\nfive\n",
      "# Head\n\npara with `code` and *em*\n\n- a\n- b\n\n> quote\n",
      "text\n\n![a](x.png) ![b](y.png) ![c](z.png)\n",
      "# Heading\n:badge[x]\n\nnext\n",
      "para\n\n::note\nbody\n::\n\nafter\n",
      "```js\nlet a = 1;\n```\n\n|a|b|\n|-|-|\n|1|2|\n",
      "é ünï 中文 😀\n\n> [!NOTE]\n> body\n",
      "1. a\n2. b\n\n---\n\nlast ~x~ ^y^",
  };
  for (const char* f : fixtures) check_incremental(f);
}

// A copied state that takes an append parses as the text would fresh, and the state it was
// copied from keeps its own text and blocks, though the two share their storage.
TEST(MarkdownParse, CopiedStateTakesAppendsAsAFreshParse) {
  std::string many;
  for (int i = 0; i < 90; ++i) many += "Para " + std::to_string(i) + " with *em*.\n\n";
  std::string big_code = "```js\n";
  while (big_code.size() < (std::size_t{70} << 10)) big_code += "let value = 1; // filler\n";
  big_code += "```\n\n";
  struct Case {
    std::string base, added;
  };
  const Case cases[] = {
      {many, "Another paragraph.\n"},
      {many, "\n[ref]: https://example.org\n\nSee [ref].\n"},
      {"see[^1]\n\n[^1]: note\n\n" + many, "More[^1] text.\n"},
      {many + "Tail with a footnote[^n].\n\n", "[^n]: defined late\n"},
      {many + "::note\nbody\n", "more body\n::\n\nafter\n"},
      {many + "para :badge[x", "]{color=red} done\n"},
      {many + "```ts\nlet a = 1;\n", "let b = 2;\n```\n"},
      {big_code + "after the long code\n\n" + many, "- a list\n- grows\n"},
      {"", "# First text\n"},
      {"one", "\xff two\r"},
  };
  for (const auto& c : cases) {
    MarkdownParse base;
    parse_markdown_source(base, c.base);
    const std::vector<Block> base_blocks = base.blocks.to_vector();
    const std::string base_source = base.source.str();
    MarkdownParse copy = base;
    const std::string grown = c.base + c.added;
    parse_markdown_source(copy, grown);
    MarkdownParse fresh;
    parse_markdown_source(fresh, grown);
    EXPECT_EQ(copy.source, fresh.source.str()) << c.added;
    EXPECT_EQ(copy.blocks, fresh.blocks.to_vector()) << c.added;
    EXPECT_EQ(copy.has_reference_definitions, fresh.has_reference_definitions) << c.added;
    EXPECT_EQ(copy.generation, base.generation + 1) << c.added;
    EXPECT_EQ(base.source, base_source) << c.added;
    EXPECT_EQ(base.blocks, base_blocks) << c.added;
    // And the original still takes its own append as a fresh parse does.
    parse_markdown_source(base, c.base + "\n\nOwn end.\n");
    MarkdownParse own;
    parse_markdown_source(own, c.base + "\n\nOwn end.\n");
    EXPECT_EQ(base.blocks, own.blocks.to_vector()) << c.added;
    EXPECT_EQ(copy.blocks, fresh.blocks.to_vector()) << c.added;
  }
}

// Superscript and subscript markers pair as they did, and openers without a closer stay text.
TEST(MarkdownParse, ScriptMarkersPair) {
  // Superscript parts shown as ^(..), subscript parts as ~(..).
  auto shown = [](std::string_view md) {
    std::string out;
    auto blocks = parse_full(md);
    if (blocks.empty()) return out;
    const RichText& r = para(blocks[0]);
    for (const auto& run : r.runs) {
      const std::string part = r.text.substr(run.start, run.end - run.start);
      switch (run.style.script) {
        case TextStyle::Script::Superscript: out += "^(" + part + ")"; break;
        case TextStyle::Script::Subscript: out += "~(" + part + ")"; break;
        default: out += part;
      }
    }
    return out;
  };
  const std::pair<std::string, std::string> cases[] = {
      {"a^b^c", "a^(b)c"},
      {"^ a^", "^ a^"},
      {"^a ^", "^a ^"},
      {"^^a^^", "^^a^^"},
      {"^a ^b^", "^(a ^b)"},
      {"^a ^a ^a^", "^(a ^a ^a)"},
      {"^a ^a ^a", "^a ^a ^a"},
      {"^a ~b ^c~", "^a ~(b ^c)"},
      {"^a ^^b^", "^(a ^^b)"},
      {"x~a~ y", "x~(a) y"},
      // Inside link text as well; inside code never.
      {"[E=mc^2^](https://x.example)", "E=mc^(2)"},
      {"`a^b^c`", "\u00A0a^b^c\u00A0"},
  };
  for (const auto& [md, want] : cases) EXPECT_EQ(shown(md), want) << md;
}

// A table shows as text only past 1,000 columns or 100,000 cells, rows completed to the header's
// width counted whole; outer pipes are no columns.
TEST(MarkdownParse, TablesPastTheLimitsShowAsText) {
  struct Case {
    int columns, rows;
    bool table;
  };
  const Case cases[] = {
      {1, 3, true},        {1000, 0, true}, {1001, 0, false},
      {1000, 98, true},  // 2,000 header cells and 98,000 completed ones
      {1000, 99, false},
  };
  for (const Case& c : cases) {
    for (std::string_view eol : {"\n", "\r\n"}) {
      std::string text = "|", rule = "|";
      for (int i = 0; i < c.columns; ++i) {
        text += " a |";
        rule += "-|";
      }
      text += std::string(eol) + rule + std::string(eol);
      for (int i = 0; i < c.rows; ++i) text += "| b |" + std::string(eol);
      const auto blocks = parse_full(text);
      ASSERT_FALSE(blocks.empty()) << c.columns << " x " << c.rows;
      EXPECT_EQ(blocks[0].node.kind() == NodeKind::PipeTable, c.table)
          << c.columns << " x " << c.rows << (eol.size() == 2 ? " (CRLF)" : "");
    }
  }
}

// A long table tokenized some rows at a time gives the blocks of the whole text tokenized at
// once, ranges included, wherever the cuts fall: after rows of any kind, before the table ends or
// the text goes on, and where the tokenizer reads no table after all.
TEST(MarkdownParse, TableInRunsOfRowsEqualsTheWholeTable) {
  auto rows = [](std::string_view row, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += std::string(row) + std::to_string(i) + " |\n";
    return out;
  };
  const std::string table = "| a | b |\n|:-|-:|\n" + rows("| x | ", 7);
  struct Case {
    std::string_view name;
    std::string text;
    bool whole;  // tokenized at once, never in pieces
  };
  const Case cases[] = {
      {"short rows", "| a | b |\n|:-|-:|\n| 1 |\n| 2 | 3 | 4 |\n|x|\n| |\n||\n| 5 | 6", false},
      {"long rows",
       "| a | b |\n| - | :-: |\n" +
           rows("| **bold** [link](/u) `code` *it ^sup^* ~~gone~~ https://e.com :kbd[K] | ", 9),
       false},
      {"escaped pipes",
       "| a | b |\n| - | - |\n" + rows("| x \\| y | `\\|` \\\\| ", 6) + "| z \\|\n", false},
      {"rows without pipes and lone pipes",
       "| a |\n| - |\n| b |\n| c |\n|\n| d |\n| e |\n| e2 |\nf\n| g |\n| h |\n  | i |\n| j |\n",
       false},
      {"header after a paragraph", "para\ngraph\n" + table + "after\n", false},
      {"a paragraph after", table + "\nafter\n| not a row |\n| - |\n", false},
      {"a heading after", table + "# Heading\n" + table, false},
      {"two tables", "intro\n\n" + table + "\n" + table + "\nend", false},
      {"in a quote and after", "> | q |\n> | - |\n> | r |\n| s |\n| - |\n" + rows("| t", 6), false},
      {"in a fence", "```\n" + table + "```\n" + table, false},
      {"in a list item", "- " + table + "| tail |\n", true},
      {"after a list item", "- item\n" + table, false},
      {"with a reference definition", table + "| [r] | [x][r] |\n\n[r]: /u\n", true},
      {"with a footnote definition", table + "| [^n] |\n\n[^n]: note\n", true},
  };
  auto nodes_of = [](const std::vector<Block>& blocks) {
    std::vector<Node> out;
    for (const Block& b : blocks) out.push_back(b.node);
    return out;
  };
  for (const Case& c : cases) {
    std::uint64_t before = markdown_tokenized_bytes();
    const auto whole = parse_commonmark_segment(c.text, 5, 0);
    const std::uint64_t whole_bytes = markdown_tokenized_bytes() - before;
    // The same text with CRLF line ends: the same nodes, tokenized in pieces alike.
    std::string crlf;
    for (char ch : c.text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    before = markdown_tokenized_bytes();
    const auto crlf_whole = parse_commonmark_segment(crlf, 5, 0);
    const std::uint64_t crlf_whole_bytes = markdown_tokenized_bytes() - before;
    EXPECT_EQ(nodes_of(crlf_whole), nodes_of(whole)) << c.name << " (CRLF)";
    for (std::size_t run : {1, 2, 3, 5}) {
      before = markdown_tokenized_bytes();
      EXPECT_EQ(parse_commonmark_segment(c.text, 5, run), whole) << c.name << ", run " << run;
      EXPECT_EQ(markdown_tokenized_bytes() - before == whole_bytes, c.whole)
          << c.name << ", run " << run;
      before = markdown_tokenized_bytes();
      EXPECT_EQ(parse_commonmark_segment(crlf, 5, run), crlf_whole)
          << c.name << ", run " << run << " (CRLF)";
      EXPECT_EQ(markdown_tokenized_bytes() - before == crlf_whole_bytes, c.whole)
          << c.name << ", run " << run << " (CRLF)";
    }
  }
  // Lines of tables and of what may start, end or hold one, in any order.
  const std::string_view lines[] = {"| a | b |", "|:-|-:|", "| - |", "|", "||", "| `a|b` |",
                                    "| \\| |", "a", "", "> | q |", "```", "- | i |", "  | s |",
                                    "# h", "<div>", "| [^1] |", "***", "| c"};
  std::mt19937 rng(46);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (std::size_t n = rng() % 40; n > 0; --n) {
      text += lines[rng() % std::size(lines)];
      text += '\n';
    }
    const auto whole = parse_commonmark_segment(text, 0, 0);
    for (std::size_t run : {1, 2, 3}) {
      ASSERT_EQ(parse_commonmark_segment(text, 0, run), whole) << text << "run " << run;
    }
  }
}

// A line of list markers nests as deep as the conversion shows, and what lies past that is the
// text of the innermost item; rules, code and the offsets after the line stay as written.
TEST(MarkdownParse, ListMarkersPastTheDeepestNestingAreText) {
  auto repeat = [](std::string_view unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
  };
  // Lists down to the first node that is not one, and that node.
  auto descend = [](const Node& top, std::size_t* lists) {
    const Node* n = &top;
    *lists = 0;
    while (const auto* list = n->as<ListNode>()) {
      ++*lists;
      if (list->items.empty() || list->items[0].children.empty()) return n;
      n = &list->items[0].children[0];
    }
    return n;
  };
  struct Case {
    std::string line;
    std::size_t lists;
    std::string inner;  // the innermost paragraph's text
  };
  const Case cases[] = {
      {repeat("- ", 64) + "a", 64, "a"},
      {repeat("- ", 65) + "a", 64, "- a"},
      {repeat("- ", 100) + "a", 64, repeat("- ", 36) + "a"},
      {repeat("1. ", 70) + "a", 64, repeat("1. ", 6) + "a"},
      {repeat("> ", 10) + repeat("* ", 60) + "a", 54, repeat("* ", 6) + "a"},
  };
  for (const Case& c : cases) {
    const std::string text = c.line + "\n\nnext\n";
    const auto blocks = parse_full(text);
    ASSERT_EQ(blocks.size(), 2u) << c.line;
    const Node* top = &blocks[0].node;
    while (const auto* quote = top->as<BlockQuoteNode>()) top = &quote->children.at(0);
    std::size_t lists = 0;
    const Node* inner = descend(*top, &lists);
    EXPECT_EQ(lists, c.lists) << c.line;
    ASSERT_NE(inner->as<ParagraphNode>(), nullptr) << c.line;
    EXPECT_EQ(inner->as<ParagraphNode>()->text.text, c.inner) << c.line;
    EXPECT_EQ(blocks[1].source_start, c.line.size() + 2) << c.line;
  }
  const std::string rule = repeat("- ", 100) + "\n";
  EXPECT_EQ(parse_full(rule).at(0).node.kind(), NodeKind::Rule);
  const std::string code = "```\n" + repeat("- ", 100) + "a\n```\n";
  const auto code_blocks = parse_full(code);
  ASSERT_EQ(code_blocks.size(), 1u);
  EXPECT_EQ(code_blocks[0].node.as<CodeBlockNode>()->code, repeat("- ", 100) + "a");
}

// The escape put before a marker past the deepest nesting moves the rest of its line one column
// on for the tokenizer; a footnote reference there still reads its label where it is written.
TEST(MarkdownParse, FootnoteReferencePastANestingCutKeepsItsLabel) {
  auto repeat = [](std::string_view unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
  };
  const std::string lines[] = {repeat("- ", 70), repeat("> ", 10) + repeat("* ", 60)};
  for (const std::string& line : lines) {
    const std::string text = line + "see[^a] and[^bc]\n\n[^a]: first\n\n[^bc]: second\n";
    const auto blocks = parse_full(text);
    ASSERT_EQ(blocks.size(), 3u) << line;
    const Node* n = &blocks[0].node;
    while (true) {
      if (const auto* quote = n->as<BlockQuoteNode>()) {
        n = &quote->children.at(0);
      } else if (const auto* list = n->as<ListNode>()) {
        n = &list->items.at(0).children.at(0);
      } else {
        break;
      }
    }
    const auto* inner = n->as<ParagraphNode>();
    ASSERT_NE(inner, nullptr) << line;
    EXPECT_TRUE(inner->text.text.ends_with("see[a] and[bc]")) << inner->text.text;
    std::vector<std::string> urls;
    for (const auto& link : inner->text.links) urls.push_back(link.url);
    EXPECT_EQ(urls, (std::vector<std::string>{"#fn-a", "#fn-bc"})) << line;
    ASSERT_NE(blocks[1].node.as<FootnoteNode>(), nullptr);
    EXPECT_EQ(blocks[1].node.as<FootnoteNode>()->label, "a");
    EXPECT_EQ(blocks[2].node.as<FootnoteNode>()->label, "bc");
  }
}

TEST(MarkdownParse, HostileInputsStayBounded) {
  auto timed = [](const std::string& text) {
    auto t0 = std::chrono::steady_clock::now();
    auto blocks = parse_full(text);
    check_nodes([&] {
      std::vector<Node> nodes;
      for (auto& b : blocks) nodes.push_back(b.node);
      return nodes;
    }(), "hostile");
    return std::chrono::steady_clock::now() - t0;
  };
  using namespace std::chrono_literals;
  std::string quotes(100000, '>');
  quotes += " deep";
  EXPECT_LT(timed(quotes), 10s);
  std::string unclosed;
  for (int i = 0; i < 100000; ++i) unclosed += "::a\n";
  EXPECT_LT(timed(unclosed), 10s);
  // A paragraph of inline-component starts that never close stays linear.
  std::string open_labels;
  for (int i = 0; i < 40000; ++i) open_labels += " :a[";
  std::string open_braces;
  for (int i = 0; i < 40000; ++i) open_braces += " :a{x=\"y ";
  EXPECT_LT(timed(open_labels), 10s);
  EXPECT_LT(timed(open_braces), 10s);
  // Brackets before carets written as escapes or references, never closed or inside code spans,
  // and literal ones whose label runs into white space, nested or not, are told apart in one pass.
  for (std::string_view unit : {"[\\^a", "`[&#94;a` ", "[\\^a] ", "[^a ", "[^a", "[^a\n]"}) {
    std::string carets;
    for (int i = 0; i < 40000; ++i) carets += unit;
    EXPECT_LT(timed(carets), 10s) << unit;
  }
  std::string wide = "|";
  for (int i = 0; i < 40000; ++i) wide += "a|";
  wide += "\n|";
  for (int i = 0; i < 40000; ++i) wide += "-|";
  wide += "\n";
  EXPECT_LT(timed(wide), 10s);

  std::mt19937 rng(46);
  for (int round = 0; round < 300; ++round) {
    std::string bytes(rng() % 200, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng() % 256);
    MarkdownParse state;
    parse_markdown_source(state, bytes);
    for (const auto& b : state.blocks) check_node_invariants(b.node, "random");
  }
}

// What a parse shows of short link-like inputs: each block's text and its links. The tokenizer's
// memory is reused from parse to parse, so each input is parsed again after a long paragraph has
// left its slabs full of other nodes.
// A "[" before a caret written as an escape or an entity, or before a literal one whose "]" comes
// after white space, is no footnote reference: the tokenizer took it for one, read its label from
// freed memory or cut it at the line end, and lost text. It shows as written, the caret decoded;
// where escapes do not apply (code, HTML, autolinks) the text stays exactly as written, and a
// link or reference definition stays one.
TEST(MarkdownParse, BracketBeforeACaretThatMakesNoReferenceKeepsItsText) {
  std::function<void(const std::vector<Node>&, std::string&)> shown_nodes;
  auto shown_rich = [](const RichText& r, std::string& out) {
    out += r.text;
    for (const auto& l : r.links) {
      out += " {" + std::to_string(l.start) + "," + std::to_string(l.end) + "}" + l.url;
    }
  };
  shown_nodes = [&](const std::vector<Node>& nodes, std::string& out) {
    for (const Node& n : nodes) {
      if (const auto* p = n.as<ParagraphNode>()) {
        shown_rich(p->text, out);
      } else if (const auto* h = n.as<HeadingNode>()) {
        shown_rich(h->text, out);
      } else if (const auto* c = n.as<CodeBlockNode>()) {
        out += c->code;
      } else if (const auto* q = n.as<BlockQuoteNode>()) {
        shown_nodes(q->children, out);
      } else if (const auto* l = n.as<ListNode>()) {
        for (const auto& e : l->items) shown_nodes(e.children, out);
      } else if (const auto* f = n.as<FootnoteNode>()) {
        out += f->label + ": ";
        shown_nodes(f->children, out);
      } else if (const auto* t = n.as<TableNode>()) {
        for (const auto row : {t->header(), t->body_row(0)}) {
          for (const auto& cell : row) {
            shown_rich(cell, out);
            out += " | ";
          }
        }
      }
      out += "\n";
    }
  };
  auto shown = [&](std::string_view text) {
    std::vector<Node> nodes;
    for (Block& b : parse_full(text)) nodes.push_back(std::move(b.node));
    std::string out;
    shown_nodes(nodes, out);
    return nbsp_as_underscore(out);
  };
  struct Case {
    std::string text, want;
  };
  const Case cases[] = {
      {"x [&#94;ab] y", "x [^ab] y\n"},
      {"x [&#0094;ab] y", "x [^ab] y\n"},
      {"x [&#00000094;ab] y", "x [^ab] y\n"},
      {"x [&#x5E;ab] y", "x [^ab] y\n"},
      {"x [&#X5e;ab] y", "x [^ab] y\n"},
      {"x [&Hat;ab] y", "x [^ab] y\n"},
      {"x [\\^ab] y", "x [^ab] y\n"},
      {"x [\\^ab] y [&#94;cd] z", "x [^ab] y [^cd] z\n"},
      {"![\\^ab] c", "![^ab] c\n"},
      {"# x [&#94;ab] y", "x [^ab] y\n"},
      {"- x [&#94;ab] y\n- [\\^c]", "x [^ab] y\n[^c]\n\n"},
      {"> x [\\^ab] y", "x [^ab] y\n\n"},
      {"a\nb [\\^ab]\nc", "a b [^ab] c\n"},
      {"| a | b |\n| - | - |\n| x [\\^ab] y | [&#94;c] |", "a | b | x [^ab] y | [^c] | \n"},
      {"| a | b |\n| - | - |\n| `[\\^ab]` | [&#94;c] |", "a | b | _[\\^ab]_ | [^c] | \n"},
      // Where the escape is not read, the text is as written.
      {"`[\\^ab]` and [\\^ab]", "_[\\^ab]_ and [^ab]\n"},
      {"`a\n[&#94;ab]` [&#94;ab]", "_a [&#94;ab]_ [^ab]\n"},
      {"```\n[\\^ab] y\n```", "[\\^ab] y\n"},
      {"    [&#94;ab] y", "[&#94;ab] y\n"},
      {"<http://a/[\\^b]> z", "http://a/[\\^b] z {0,14}http://a/[\\^b]\n"},
      // One autolink does not leave the same label elsewhere as written (which showed "[^b]]").
      {"<http://a/[\\^b]> z [\\^b] y", "http://a/[\\^b] z [^b] y {0,14}http://a/[\\^b]\n"},
      {"<span title=\"[\\^a]\">[\\^b]</span>", "[^b]\n"},
      {"<div>\n[\\^a]\n</div>", "[\\^a]\n"},
      // A link or a reference definition whose text starts with the caret stays one.
      {"x [\\^a](/u) y", "x ^a y {2,4}/u\n"},
      {"x [&#94;a](/u[\\^b]) y", "x ^a y {2,4}/u[^b]\n"},
      {"[\\^a]: /u\n\n[\\^a] z", "^a z {0,2}/u\n"},
      {"[\\^Ä]: /u\n\n[\\^ä] z", "^ä z {0,3}/u\n"},
      {"[t [\\^a]](/u)", "t [^a] {0,6}/u\n"},
      // Footnotes written plainly still are, reading their labels past an escape put in.
      {"x [\\^ab] y[^c]\n\n[^c]: n", "x [^ab] y[c] {9,12}#fn-c\nc: n\n\n"},
      {"x [&#94;ab] y\n\n[^ab]: n", "x [^ab] y\nab: n\n\n"},
      {"x[^1]\n\n[^1]: see [\\^y] z", "x[1] {1,4}#fn-1\n1: see [^y] z\n\n"},
      // A literal caret whose "]" lies past white space: on the same line, on a later one (where
      // the label was cut at the line end and the text between lost), or none at all.
      {"x [^ab cd] y", "x [^ab cd] y\n"},
      {"x [^ab\ncd] y", "x [^ab cd] y\n"},
      {"x [^ab\\\ncd] y", "x [^ab\ncd] y\n"},
      {"> x [^ab\n> cdefgh] y", "x [^ab cdefgh] y\n\n"},
      {"- x [^a\n  b] y", "x [^a b] y\n\n"},
      {"x [^a\nb]\n===", "x [^a b]\n"},
      {"x [^a [^b] c\nd] y\n\n[^b]: n", "x [^a [b] c d] y {6,9}#fn-b\nb: n\n\n"},
      {"x [^a *b*\nc] y", "x [^a b c] y\n"},
      {"x [^ab\ncd", "x [^ab cd\n"},
      {"| a |\n| - |\n| [^ab c] |", "a | [^ab c] | \n"},
      {"[^a b]: /u\n\n[^a b] z", "^a b z {0,4}/u\n"},
      {"\\[^a\nb] [^c] z\n\n[^c]: n", "[^a b] [c] z {7,10}#fn-c\nc: n\n\n"},
      // A "]" inside a code span or an autolink closes no bracket: the real closer is on a
      // later line.
      {"x [^a`]`\nb] y", "x [^a_]_ b] y\n"},
      {"x [^a<http://u/]>\nb] y", "x [^ahttp://u/] b] y {5,15}http://u/]\n"},
      {"x [^a`]`b] y[^c]\n\n[^c]: n", "x [^a`]`b] y[c] {12,15}#fn-c\nc: n\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(c.text), c.want) << c.text;
}

TEST(MarkdownParse, LinkLikeInputsParseAsBefore) {
  auto shown = [](std::string_view text) {
    std::string out;
    for (const Block& b : parse_full(text)) {
      out += para(b).text;
      for (const auto& l : para(b).links) {
        out += " {" + std::to_string(l.start) + "," + std::to_string(l.end) + "}" + l.url;
      }
      out += "\n";
    }
    return out;
  };
  auto repeat = [](std::string_view unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
  };
  struct Case {
    std::string text, want;
  };
  const Case cases[] = {
      {repeat("[a](<b ", 1), "[a](<b\n"},
      {repeat("[a](<b ", 2), "[a](<b [a](<b\n"},
      {repeat("[a](<b ", 3), "[a](<b [a](<b [a](<b\n"},
      {repeat("[a](<b ", 4), "[a](<b [a](<b [a](<b [a](<b\n"},
      {repeat("[a](<b ", 5), "[a](<b [a](<b [a](<b [a](<b [a](<b\n"},
      {repeat("[a](<b ", 3) + ">", "[a](<b [a](<b [a](\n"},
      {repeat("[a](<b ", 3) + ")", "[a](<b [a](<b [a](<b )\n"},
      {repeat("[a](<b ", 3) + ">)", "[a](<b [a](<b a {14,15}b\n"},
      {"[a](<b>)", "a {0,1}b\n"},
      {"[a](<b c>)", "a {0,1}b c\n"},
      {"[a](<b <c>)", "[a](<b )\n"},
      {"[[a](<b>)](c)", "[a](c) {1,2}b\n"},
      {"[a [b](<c)](d)", "a [b](<c) {0,9}d\n"},
      {"[a](<b\\>c>)", "a {0,1}b>c\n"},
      {"[a](<b\\<c>)", "a {0,1}b<c\n"},
      {"\\[a](<b>)", "[a]()\n"},
      {"[a]\\(<b>)", "[a]()\n"},
      {repeat("[a](b ", 3) + ")", "[a](b [a](b a {12,13}b\n"},
  };
  // Past the slabs a thread keeps: its nodes come from fresh regions, not zeroed again.
  EXPECT_EQ(shown(repeat("[a](<b ", 40000) + ">)"),
            repeat("[a](<b ", 39999) + "a {279993,279994}b\n");
  std::string long_paragraph;
  for (int i = 0; i < 5000; ++i) long_paragraph += "[a](<b *c* ";
  for (const Case& c : cases) {
    EXPECT_EQ(shown(c.text), c.want) << c.text;
    parse_full(long_paragraph);
    EXPECT_EQ(shown(c.text), c.want) << c.text << " (after a long paragraph)";
  }
}

TEST(MarkdownParse, InputIsCleanedBeforeParsing) {
  EXPECT_EQ(clean_markdown_text("plain\r\ntext"), std::nullopt);
  EXPECT_EQ(clean_markdown_text("a\rb"), "a\nb");
  EXPECT_EQ(clean_markdown_text(std::string("a\0b", 3)), "a\uFFFDb");
  EXPECT_EQ(clean_markdown_text("x\xff"), "x\uFFFD");
  // Long plain runs are checked many bytes at a time: a byte to mend is found at any place in
  // such a run, and mended text around it is kept as it is.
  struct Mend {
    std::string_view bad, good;
  };
  for (const Mend& m : {Mend{"\r", "\n"}, Mend{std::string_view("\0", 1), "\uFFFD"},
                        Mend{"\xff", "\uFFFD"}, Mend{"\xe2\x82", "\uFFFD\uFFFD"}}) {
    for (std::size_t at = 0; at < 20; ++at) {
      const std::string plain = "The quick brown fox jumps over it.";
      std::string raw = plain, want = plain;
      raw.insert(at, m.bad);
      want.insert(at, m.good);
      EXPECT_EQ(clean_markdown_text(raw), want) << "at " << at;
      raw.insert(at, "\xc3\xa9\r\n");  // valid, and left alone
      want.insert(at, "\xc3\xa9\r\n");
      EXPECT_EQ(clean_markdown_text(raw), want) << "at " << at;
    }
  }
  EXPECT_EQ(clean_markdown_text("The quick brown fox jumps over it.\r\n\xc3\xa9"), std::nullopt);
  MarkdownParse state;
  parse_markdown_source(state, "one\rtwo");
  EXPECT_EQ(state.source, "one\ntwo");

  // Text growing a byte at a time, cut between a carriage return and its line feed and inside
  // multi-byte characters: every step ends as a fresh parse of the cleaned text would.
  const std::string grown = std::string("a\r\nb\rc \xe2\x82\xac d\xf0\x9f\x98\x80\n\n") +
                            std::string("x\0y\xff\r\r\n\xc3\xa9\n", 10);
  MarkdownParse growing;
  for (std::size_t end = 1; end <= grown.size(); ++end) {
    const std::string_view raw = std::string_view(grown).substr(0, end);
    parse_markdown_source(growing, raw);
    const auto clean = clean_markdown_text(raw);
    const std::string_view expected = clean ? std::string_view(*clean) : raw;
    ASSERT_EQ(growing.source, expected) << "after " << end << " bytes";
    ASSERT_EQ(growing.blocks, parse_full(raw)) << "after " << end << " bytes";
  }
}

// Each lead byte followed by the continuation bytes of the longest sequence: a byte that starts
// no character (80-BF alone, C0, C1, F5-FF) is U+FFFD, as is each continuation byte left over.
TEST(MarkdownParse, CleaningReadsEveryLeadByte) {
  struct Lead {
    int from, to;
    std::size_t length;           // of the sequence it starts; 0: none
    std::string_view second = "\x80";  // the least continuation allowed after it
  };
  const Lead leads[] = {
      {0x00, 0x7f, 1},         {0x80, 0xc1, 0},         {0xc2, 0xdf, 2},
      {0xe0, 0xe0, 3, "\xa0"}, {0xe1, 0xef, 3},         {0xf0, 0xf0, 4, "\x90"},
      {0xf1, 0xf4, 4},         {0xf5, 0xff, 0},
  };
  int seen = 0;
  for (const Lead& lead : leads) {
    for (int b = lead.from; b <= lead.to; ++b, ++seen) {
      const std::string byte(1, static_cast<char>(b));
      const std::string raw = "x" + byte + std::string(lead.second) + "\x80\x80y";
      std::string want = "x";
      if (lead.length == 1) {
        want += b == 0 ? "\uFFFD" : b == '\r' ? "\n" : byte;
      } else if (lead.length > 1) {
        want += raw.substr(1, lead.length);
      }
      for (std::size_t k = std::max<std::size_t>(lead.length, 1); k < 4; ++k) want += "\uFFFD";
      if (lead.length == 0) want += "\uFFFD";
      want += "y";
      EXPECT_EQ(clean_markdown_text(raw).value_or(raw), want) << "lead " << std::hex << b;
    }
  }
  EXPECT_EQ(seen, 256);
  // Cut, overlong and out-of-range sequences and surrogates: a replacement for each byte.
  struct Case {
    std::string_view raw, want;
  };
  const Case cases[] = {
      {"\xe2\x82", "\uFFFD\uFFFD"},
      {"\xe2\x82x", "\uFFFD\uFFFDx"},
      {"\xf0\x9f\x98", "\uFFFD\uFFFD\uFFFD"},
      {"\xf0\x9f\x98\xe2\x82\xac", "\uFFFD\uFFFD\uFFFD\u20ac"},
      {"\xc0\xaf", "\uFFFD\uFFFD"},
      {"\xe0\x9f\xbf", "\uFFFD\uFFFD\uFFFD"},
      {"\xf0\x8f\xbf\xbf", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"\xed\xbf\xbf", "\uFFFD\uFFFD\uFFFD"},
      {"\xed\x9f\xbf", "\ud7ff"},
      {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xf4\x8f\xbf\xbf", "\U0010ffff"},
      {"\xff\x98\x98\x98", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xef\xbf\xbd", "\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clean_markdown_text(c.raw).value_or(std::string(c.raw)), c.want) << c.raw;
  }
}

}  // namespace
}  // namespace vorl::components
