// The documentation components inside a `Markdown` document in the test window: what each shows,
// what its props change, and what a click does; and the rules they share, as tables.

#include "ui-library/components/markdown/prose_components.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numbers>

#include "ui-library/components/icon_collection.h"
#include "ui-library/components/markdown/parse.h"
#include "ui-library/components/markdown/prose.h"
#include "ui-library/components/markdown/testing/markdown_window.h"
#include "ui-library/testing/scratch.h"

namespace vorl::components {
namespace {

using testing::MarkdownWindow;

std::vector<const fw::accessibility::Node*> pc_nodes(fw::Window& w, fw::accessibility::Role role) {
  std::vector<const fw::accessibility::Node*> out;
  for (const auto& n : w.accessibility_tree().nodes) {
    if (n.properties.role == role) out.push_back(&n);
  }
  return out;
}

std::vector<std::string> pc_names(fw::Window& w, fw::accessibility::Role role) {
  std::vector<std::string> out;
  for (const auto* n : pc_nodes(w, role)) out.push_back(n->name);
  return out;
}

// Painted, within the window or past its edges.
bool pc_has_text(fw::Window& w, std::string_view text) {
  for (const auto& p : w.recorded_scene().primitives) {
    if (const auto* t = std::get_if<fw::PaintText>(&p.kind); t && t->text == text) return true;
  }
  return false;
}

// The painted texts in paint order (labels, badges, step numbers).
std::vector<std::string> pc_texts(fw::Window& w) {
  std::vector<std::string> out;
  for (const auto& p : w.scene().primitives) {
    if (const auto* t = std::get_if<fw::PaintText>(&p.kind)) out.push_back(t->text);
  }
  return out;
}

ComponentNode pc_component(std::string_view text) {
  MarkdownParse state;
  parse_markdown_source(state, text);
  const auto* c = state.blocks.at(0).node.as<ComponentNode>();
  return c ? *c : ComponentNode{};
}

TEST(ProseComponentRules, IndexPropsAndDefaultOpenLists) {
  struct Case {
    const char* text;
    std::optional<std::size_t> index;
  };
  for (const Case& c : std::initializer_list<Case>{{"2", 2},
                                                   {"+2", 2},
                                                   {"0", 0},
                                                   {"-1", std::nullopt},
                                                   {"x", std::nullopt},
                                                   {"", std::nullopt},
                                                   {"+", std::nullopt},
                                                   {" 1", std::nullopt},
                                                   {"99999999999999999999999", std::nullopt}}) {
    EXPECT_EQ(parse_prose_index(c.text), c.index) << c.text;
  }
  struct Open {
    const char* doc;
    std::vector<std::size_t> open;
  };
  for (const Open& c : std::initializer_list<Open>{
           {"::accordion{defaultValue=0 default-value=0}\n::", {0}},
           {"::accordion{defaultValue=+1}\n::", {1}},
           {"::accordion{defaultValue=x}\n::", {}},
           {"::accordion{defaultValue=5}\n::", {5}},  // kept: it opens nothing of two items
           {"::accordion\n---\ndefaultValue: [2, '0', -1]\ndefault-value: 1\n---\n::", {0, 1, 2}}}) {
    EXPECT_EQ(accordion_default_open(pc_component(c.doc)), c.open) << c.doc;
  }
}

TEST(ProseComponentRules, JoinedTextMovesEverySpanOfTheTail) {
  MarkdownParse state;
  parse_markdown_source(state, "a [b](https://x.org) `c` :kbd{value=k} ![i](https://x.org/i.png)");
  ASSERT_FALSE(state.blocks.empty());
  const auto* paragraph = state.blocks[0].node.as<ParagraphNode>();
  ASSERT_TRUE(paragraph);
  const RichText tail = paragraph->text;
  RichText head;
  append_inline_icon(head, "i-lucide-info", std::nullopt, 8);
  const std::size_t shift = head.text.size();
  const RichText joined = join_rich_text(head, tail);
  EXPECT_EQ(joined.text, head.text + tail.text);
  ASSERT_EQ(joined.links.size(), tail.links.size());
  for (std::size_t i = 0; i < tail.links.size(); ++i) {
    EXPECT_EQ(joined.links[i].start, tail.links[i].start + shift);
    EXPECT_EQ(joined.links[i].end, tail.links[i].end + shift);
  }
  EXPECT_EQ(joined.code_spans.at(0).start, tail.code_spans.at(0).start + shift);
  ASSERT_EQ(joined.spacers.size(), head.spacers.size() + tail.spacers.size());
  EXPECT_EQ(joined.spacers.back().end, tail.spacers.back().end + shift);
  ASSERT_EQ(joined.component_spans.size(), 2 + tail.component_spans.size());
  EXPECT_EQ(joined.component_spans.back().start, tail.component_spans.back().start + shift);
  EXPECT_EQ(joined.images, tail.images);
  // The runs still tile the text and no two neighbours share a style.
  std::size_t at = 0;
  for (std::size_t i = 0; i < joined.runs.size(); ++i) {
    EXPECT_EQ(joined.runs[i].start, at);
    at = joined.runs[i].end;
    if (i > 0) {
      EXPECT_FALSE(joined.runs[i].style == joined.runs[i - 1].style);
    }
  }
  EXPECT_EQ(at, joined.text.size());
}

TEST(ProseComponentRules, PromptLinksAndTreeHelpers) {
  EXPECT_EQ(std::string(prompt_targets()[0].prefix) + percent_encode_prompt("a b\n\xc3\xa9()*!'~"),
            "cursor://anysphere.cursor-deeplink/prompt?text=a%20b%0A%C3%A9()*!'~");
  EXPECT_EQ(percent_encode_prompt("-_.az09+/"), "-_.az09%2B%2F");

  std::vector<std::string> expanded{"x"};
  expand_ancestors(expanded, "a/b/c.ts");
  expand_ancestors(expanded, "a/b/d.ts");
  expand_ancestors(expanded, "plain");
  EXPECT_EQ(expanded, (std::vector<std::string>{"x", "a", "a/b"}));

  TreeState state{{"a", "b"}, std::nullopt};
  EXPECT_TRUE(click_tree_row(state, "a", true));
  EXPECT_EQ(state.expanded, (std::vector<std::string>{"b"}));
  EXPECT_TRUE(click_tree_row(state, "a", true));
  EXPECT_EQ(state.expanded, (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(click_tree_row(state, "a/x.ts", false));
  EXPECT_FALSE(click_tree_row(state, "a/x.ts", false));
  EXPECT_EQ(state.selected, "a/x.ts");

  CodeBlockNode named{"x", "rust", "src/main.rs"}, unnamed{"x", "json", std::nullopt};
  EXPECT_EQ(code_block_title(named, 4).title, "src/main.rs");
  EXPECT_EQ(code_block_title(unnamed, 12).title, "12");
  EXPECT_TRUE(code_block_title(unnamed, 12).icon.has_value());  // the language's icon
  EXPECT_FALSE(code_block_title(Node{ParagraphNode{}}, 0).has_value());
}

TEST(ProseAccordion, ItemsLabelsAndSingleMode) {
  MarkdownWindow m(
      "::accordion{type=single}\n::accordion-item\nFirst body\n::\nA stray paragraph\n\n"
      "::tip\nA tip\n::\n::accordion-item{label=Second}\nSecond body\n::\n::");
  auto& w = *m.win;
  EXPECT_EQ(pc_names(w.window(), fw::accessibility::Role::Button),
            (std::vector<std::string>{"Item 1", "Second"}));
  // Neither the stray paragraph nor the tip is drawn, and closed items build no content.
  EXPECT_EQ(m.lines().size(), 0u);
  const auto triggers = pc_nodes(w.window(), fw::accessibility::Role::Button);
  const fw::Point first = triggers[0]->bounds.center();
  w.click(first);
  w.advance_clock(std::chrono::seconds(1));
  w.draw();
  auto expanded = [&] {
    std::vector<bool> out;
    for (const auto* n : pc_nodes(w.window(), fw::accessibility::Role::Button)) {
      out.push_back(n->properties.expanded.value_or(false));
    }
    return out;
  };
  EXPECT_EQ(expanded(), (std::vector<bool>{true, false}));
  EXPECT_EQ(m.lines().size(), 1u);  // "First body"
  // The open item of a single accordion closes again.
  w.click(first);
  w.advance_clock(std::chrono::seconds(1));
  w.draw();
  EXPECT_EQ(expanded(), (std::vector<bool>{false, false}));

  MarkdownWindow several(
      "::accordion{type=Single defaultValue=0}\n::accordion-item\nA\n::\n::accordion-item\nB\n::\n::");
  auto& s = *several.win;
  s.click(pc_nodes(s.window(), fw::accessibility::Role::Button)[1]->bounds.center());
  s.advance_clock(std::chrono::seconds(1));
  s.draw();
  for (const auto* n : pc_nodes(s.window(), fw::accessibility::Role::Button)) {
    EXPECT_EQ(n->properties.expanded, true);
  }
}

TEST(ProseCollapsible, TriggerTextFollowsTheState) {
  MarkdownWindow m("::collapsible\nHidden body\n::\n\n::collapsible{openText=More closeText=Less name=details}\nx\n::");
  auto& w = *m.win;
  EXPECT_TRUE(pc_has_text(w.window(), "Show properties"));
  EXPECT_TRUE(pc_has_text(w.window(), "More details"));
  // The chevrons of both triggers, in paint order: upright while closed, upside down while open.
  const SharedSvg chevron = lookup_icon_svg(w.app(), "i-lucide-chevron-down");
  auto turns = [&] {
    std::vector<float> out;
    for (const auto& p : w.window().scene().primitives) {
      if (const auto* s = std::get_if<fw::PaintSvg>(&p.kind);
          s && chevron && s->document == *chevron) {
        out.push_back(s->rotation);
      }
    }
    return out;
  };
  EXPECT_EQ(turns(), (std::vector<float>{0, 0}));
  const auto triggers = pc_nodes(w.window(), fw::accessibility::Role::Button);
  ASSERT_EQ(triggers.size(), 2u);
  // The nodes go with the tree a click may build again: take both places first.
  const fw::Point first = triggers[0]->bounds.center(), second = triggers[1]->bounds.center();
  w.click(first);
  w.click(second);
  w.advance_clock(std::chrono::seconds(1));
  w.draw();
  EXPECT_TRUE(pc_has_text(w.window(), "Hide properties"));
  EXPECT_TRUE(pc_has_text(w.window(), "Less details"));
  const std::vector<float> open = turns();
  ASSERT_EQ(open.size(), 2u);
  for (float t : open) EXPECT_NEAR(t, std::numbers::pi_v<float>, 1e-4f);
}

// Blocks inside a panel stand apart by its spacing before a paragraph and, before any other
// block, by the smaller of that block's own top margin and the spacing (at least 10 px); bottom
// margins play no part.
TEST(ProseBlocksSpaced, GapsFollowTheSpacing) {
  MarkdownWindow m("::card\nA\n\nB\n\n# H\n\nC\n\n### D\n\n```\nc\n```\n::");
  const auto lines = m.lines();
  ASSERT_EQ(lines.size(), 6u);
  auto gap = [&](std::size_t i) {
    const auto& a = lines[i];
    return lines[i + 1].origin.y - (a.origin.y + a.line_height * static_cast<float>(a.rows));
  };
  const float code_inset = 1 + 12;  // the code body's top border and padding
  const float expected[] = {4, 0, 4, 10, 10 + code_inset};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(gap(i), expected[i]) << i;
}

TEST(ProseCard, PaddingTargetsAndHover) {
  const char* doc =
      "::card{title=Out to=\"https://example.org/x\"}\nBody\n::\n\n"
      "::card{title=In to=/guide color=neutral}\nBody\n::\n\n::card{title=Plain}\nBody\n::";
  for (const float width : {639.0f, 640.0f}) {
    MarkdownWindow m(doc, {width, 900});
    auto& w = *m.win;
    const fw::ElementId plain = fw::child_id("doc", "card-3");
    ASSERT_TRUE(w.style_of(plain));
    EXPECT_EQ(w.style_of(plain)->layout.padding.top, fw::px(width < 640 ? 16 : 24));
  }
  MarkdownWindow m(doc, {800, 900});
  std::vector<std::string> links;
  m.handler = [&](const std::string& url, fw::Window&, fw::App&) { links.push_back(url); };
  auto& w = *m.win;
  w.refresh();
  const fw::ElementId out = fw::child_id("doc", "card-1"), in = fw::child_id("doc", "card-2");
  EXPECT_EQ(pc_names(w.window(), fw::accessibility::Role::Link),
            (std::vector<std::string>{"Out", "In"}));
  // Only the external card has the arrow icon in its corner.
  const SharedSvg arrow = lookup_icon_svg(w.app(), "i-lucide-arrow-up-right");
  std::size_t arrows = 0;
  for (const auto& p : w.window().scene().primitives) {
    if (const auto* s = std::get_if<fw::PaintSvg>(&p.kind); s && arrow && s->document == *arrow) {
      ++arrows;
    }
  }
  EXPECT_EQ(arrows, 1u);
  w.move_to(w.center_of(in));
  const auto hovered = w.style_of(in);
  ASSERT_TRUE(hovered);
  const theme::ResolvedTheme th = theme::resolve_theme(theme::default_theme(), false);
  fw::Hsla tint = th.surface_raised;
  tint.a *= 0.5f;
  EXPECT_EQ(hovered->background, std::optional<fw::Fill>(tint));
  EXPECT_EQ(hovered->cursor, fw::Cursor::PointingHand);
  w.click(w.center_of(out));
  w.click(w.center_of(in));
  w.click(w.center_of(fw::child_id("doc", "card-3")));
  EXPECT_EQ(links, (std::vector<std::string>{"https://example.org/x", "/guide"}));
}

// An empty card or field shows its description; each panel sets its own text size for its body,
// and the text after it is back at the document's.
TEST(ProseCard, DescriptionFallbackAndPanelTextSizes) {
  struct Case {
    const char* doc;
    std::size_t body_len;  // bytes of the panel's one text line
    float body_size;
  };
  for (const Case& c :
       std::initializer_list<Case>{{"::card{title=T description=Described}\n::", 9, 15},
                                   {"::card{title=T description=Described}\nBody\n::", 4, 15},
                                   {"::field{name=n description=Described}\n::", 9, 14},
                                   {"::callout\nBody\n::", 4, 14},
                                   {"::steps\nBody\n::", 4, 16}}) {
    MarkdownWindow m(std::string(c.doc) + "\n\nAfter");
    std::vector<std::pair<std::size_t, float>> lines;
    for (const auto& p : m.win->window().scene().primitives) {
      if (const auto* line = std::get_if<fw::PaintLine>(&p.kind); line && line->layout) {
        lines.emplace_back(line->layout->len, line->layout->font_size);
      }
    }
    ASSERT_EQ(lines.size(), 2u) << c.doc;
    EXPECT_EQ(lines[0], std::pair(c.body_len, c.body_size)) << c.doc;
    EXPECT_EQ(lines[1], std::pair(std::size_t{5}, 16.0f)) << c.doc;
  }
}

TEST(ProseCallout, IconBorderAndLabel) {
  MarkdownWindow m(
      "::note{to=/x}\nRead `this` first\n::\n\n::callout{icon=i-lucide-info}\n- a list\n::\n\n"
      "::callout\nPlain\n::");
  auto& w = *m.win;
  const auto linked = w.style_of(fw::child_id("doc", "callout-1"));
  const auto list_first = w.style_of(fw::child_id("doc", "callout-2"));
  ASSERT_TRUE(linked && list_first);
  EXPECT_EQ(linked->border_style, fw::BorderStyle::Dashed);
  EXPECT_EQ(list_first->border_style, fw::BorderStyle::Solid);
  // The label leaves out the spacers around the inline code.
  EXPECT_EQ(pc_names(w.window(), fw::accessibility::Role::Link),
            (std::vector<std::string>{"Read this first"}));
  // A note's paragraph starts with the icon and its 8 px gap on its first line; a list gets the
  // icon on a line of its own above it.
  const auto lines = m.lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_GE(lines[2].origin.y, lines[1].origin.y + lines[1].line_height);  // icon line, then list
  const theme::ResolvedTheme th = theme::resolve_theme(theme::default_theme(), false);
  fw::Hsla text = th.info;
  text.l *= 0.8f;
  EXPECT_EQ(linked->text.color, text);
  // Dark: the lightness moves 45 % of the way to white.
  MarkdownWindow dark("::note\nx\n::", {800, 600}, true);
  const auto style = dark.win->style_of(fw::child_id("doc", "callout-1"));
  ASSERT_TRUE(style);
  fw::Hsla light = theme::resolve_theme(theme::default_theme(), true).info;
  light.l += (1 - light.l) * 0.45f;
  EXPECT_EQ(style->text.color, light);
}

// The four callout names pass their colour and their themed icon; an "icon" prop takes the
// icon's place.
TEST(ProseCallout, AliasesPassTheirColourAndIconUnlessAnIconPropIsGiven) {
  const theme::ResolvedTheme th = theme::resolve_theme(theme::default_theme(), false);
  struct Case {
    const char* md;
    const char* icon;
    fw::Hsla color;
  } cases[] = {
      {"::note\nx\n::", "i-lucide-info", th.info},
      {"::tip\nx\n::", "i-lucide-lightbulb", th.success},
      {"::tip{icon=i-lucide-star}\nx\n::", "i-lucide-star", th.success},
      {"::warning\nx\n::", "i-lucide-triangle-alert", th.warning},
      {"::caution\nx\n::", "i-lucide-circle-alert", th.error},
  };
  for (const Case& c : cases) {
    MarkdownWindow m(c.md);
    auto& w = *m.win;
    const auto style = w.style_of(fw::child_id("doc", "callout-1"));
    ASSERT_TRUE(style) << c.md;
    fw::Hsla text = c.color;
    text.l *= 0.8f;
    EXPECT_EQ(style->text.color, text) << c.md;
    const SharedSvg svg = lookup_icon_svg(w.app(), c.icon);
    ASSERT_TRUE(svg) << c.icon;
    std::size_t drawn = 0;
    for (const auto& p : w.window().scene().primitives) {
      if (const auto* d = std::get_if<fw::PaintSvg>(&p.kind); d && d->document == *svg) ++drawn;
    }
    EXPECT_EQ(drawn, 1u) << c.md;
  }
}

TEST(ProseField, RequiredBadgeAndTypes) {
  struct Case {
    const char* doc;
    std::vector<std::string> badges;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"::field{name=a required=false}\nBody\n::", {}},
           {"::field{name=a required=no}\nBody\n::", {"required"}},
           {"::field{name=a required}\nBody\n::", {"required"}},
           {"::field{name=a type=string required}\nBody\n::", {"string", "required"}}}) {
    MarkdownWindow m(c.doc);
    std::vector<std::string> badges;
    for (const std::string& t : pc_texts(m.win->window())) {
      if (t == "required" || t == "string") badges.push_back(t);
    }
    EXPECT_EQ(badges, c.badges) << c.doc;
    EXPECT_TRUE(pc_has_text(m.win->window(), "a"));
  }
}

TEST(ProseSteps, LevelsAndMarkers) {
  struct Case {
    const char* level;
    std::vector<std::string> numbers;
    float marker;
  };
  const std::string body = "## Two\n\n### First\n\ntext\n\n#### Four\n\n### Second\n::";
  for (const Case& c : std::initializer_list<Case>{{"", {"1", "2"}, 36},
                                                   {"{level=abc}", {"1", "2"}, 36},
                                                   {"{level=300}", {"1", "2"}, 36},
                                                   {"{level=2}", {"1"}, 40}}) {
    MarkdownWindow m(std::string("::steps") + c.level + "\n" + body);
    std::vector<std::string> numbers;
    for (const std::string& t : pc_texts(m.win->window())) {
      if (t == "1" || t == "2") numbers.push_back(t);
    }
    EXPECT_EQ(numbers, c.numbers) << c.level;
    // The outer marker is a square of the level's size, with tabular figures inside.
    bool found = false;
    for (const auto& p : m.win->window().scene().primitives) {
      if (const auto* q = std::get_if<fw::PaintQuad>(&p.kind)) {
        found = found || (q->bounds.size.width == c.marker && q->bounds.size.height == c.marker);
      }
      if (const auto* t = std::get_if<fw::PaintText>(&p.kind); t && t->text == "1") {
        EXPECT_EQ(t->style.font_features, std::vector<std::string>{"tnum"});
      }
    }
    EXPECT_TRUE(found) << c.level;
  }
}

TEST(ProsePrompt, ButtonsLinksAndCopy) {
  MarkdownWindow m("::prompt\n---\nactions: [claude, windsurf, CURSOR, cursor]\n---\n\n  a b\n::\n\n"
                   "::prompt{actions=CURSOR}\nx\n::");
  auto& w = *m.win;
  EXPECT_EQ(pc_names(w.window(), fw::accessibility::Role::Button),
            (std::vector<std::string>{"Copy prompt", "Open in Cursor", "Open in Windsurf",
                                      "Open in Claude", "Copy prompt"}));
  // Both places are taken before clicking: a click may build the accessibility tree again.
  const auto buttons = pc_nodes(w.window(), fw::accessibility::Role::Button);
  const fw::Point claude = buttons[3]->bounds.center(), copy = buttons[0]->bounds.center();
  w.click(claude);
  EXPECT_EQ(m.opened, (std::vector<std::string>{"claude://claude.ai/new?q=a%20b"}));
  EXPECT_EQ(m.clipboard->writes().size(), 0u);
  w.click(copy);
  EXPECT_EQ(m.clipboard_text(), "a b");  // trimmed
  EXPECT_EQ(m.opened.size(), 1u);
  // The copied look lasts two seconds, on the pressed prompt only.
  const SharedSvg check = lookup_icon_svg(w.app(), "i-lucide-copy-check");
  auto checks = [&] {
    std::size_t n = 0;
    for (const auto& p : w.window().scene().primitives) {
      if (const auto* s = std::get_if<fw::PaintSvg>(&p.kind); s && check && s->document == *check)
        ++n;
    }
    return n;
  };
  EXPECT_EQ(checks(), 1u);
  w.advance_clock(std::chrono::milliseconds(1900));
  EXPECT_EQ(checks(), 1u);
  w.advance_clock(std::chrono::milliseconds(200));
  EXPECT_EQ(checks(), 0u);

  // A link that nothing opens leaves the bar as it is, and a warning behind.
  router::set_url_opener([](std::string_view) { return false; }, w.app());
  vorl::testing::LogCapture log;
  w.click(claude);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"could not open the prompt in Claude"}));
}

TEST(ProseCodeTree, RowsOrderStateAndLayout) {
  const std::string fence = "```";
  auto tree = [&](const std::string& props, std::vector<std::string> names) {
    std::string doc = "::code-tree" + props + "\n";
    for (const auto& n : names) doc += fence + "ts [" + n + "]\nlet " + n + "\n" + fence + "\n";
    return doc + "::";
  };
  {
    MarkdownWindow m(tree("", {"src/main.rs", "README.md", "src/lib.rs"}), {1100, 800});
    auto& w = *m.win;
    EXPECT_EQ(pc_names(w.window(), fw::accessibility::Role::TreeItem),
              (std::vector<std::string>{"src", "README.md"}));
    const auto rows = pc_nodes(w.window(), fw::accessibility::Role::TreeItem);
    EXPECT_EQ(rows[0]->properties.expanded, false);
    w.click(rows[0]->bounds.center());
    EXPECT_EQ(pc_names(w.window(), fw::accessibility::Role::TreeItem),
              (std::vector<std::string>{"src", "lib.rs", "main.rs", "README.md"}));
    EXPECT_EQ(pc_nodes(w.window(), fw::accessibility::Role::TreeItem)[0]->properties.expanded, true);
    // A file click shows it under its file name and marks its row.
    EXPECT_FALSE(pc_has_text(w.window(), "src/main.rs"));
    w.click(pc_nodes(w.window(), fw::accessibility::Role::TreeItem)[2]->bounds.center());
    EXPECT_TRUE(pc_nodes(w.window(), fw::accessibility::Role::TreeItem)[2]->properties.selected);
    EXPECT_TRUE(pc_has_text(w.window(), "src/main.rs"));
    EXPECT_EQ(w.find("files")->size.height, 450 - 2);  // side by side inside the 450 px frame
  }
  {
    MarkdownWindow m(tree("", {"b.txt", "A.txt", "a.txt", "a", "a/b"}), {1100, 800});
    EXPECT_EQ(pc_names(m.win->window(), fw::accessibility::Role::TreeItem),
              (std::vector<std::string>{"a", "a", "A.txt", "a.txt", "b.txt"}));
  }
  {
    MarkdownWindow m(tree("{defaultValue=src/deep/app.ts}", {"src/deep/app.ts", "src/x.ts", "lib/y.ts"}),
                     {1100, 800});
    EXPECT_EQ(pc_names(m.win->window(), fw::accessibility::Role::TreeItem),
              (std::vector<std::string>{"lib", "src", "deep", "app.ts", "x.ts"}));
    EXPECT_TRUE(pc_nodes(m.win->window(), fw::accessibility::Role::TreeItem)[3]->properties.selected);
  }
  {
    MarkdownWindow m(tree("{expandAll=false expand-all=true}", {"/x", "a/b.ts"}), {1100, 800});
    EXPECT_EQ(pc_names(m.win->window(), fw::accessibility::Role::TreeItem),
              (std::vector<std::string>{"", "x", "a", "b.ts"}));
  }
  {
    // Unnamed blocks are titled by their place among all the slot's children; a repeated title
    // is one row, and it shows the first of its blocks.
    MarkdownWindow m(
        "::code-tree{expandAll}\nIntro\n\n```ts\nfirst\n```\n```ts\nsecond\n```\n"
        "```ts [d/x.ts]\none\n```\n```ts [d/x.ts]\ntwotwo\n```\n::",
        {1100, 800});
    auto& w = *m.win;
    EXPECT_EQ(pc_names(w.window(), fw::accessibility::Role::TreeItem),
              (std::vector<std::string>{"d", "x.ts", "1", "2"}));
    auto shown_len = [&]() -> std::size_t {
      for (const auto& p : w.window().scene().primitives) {
        if (const auto* line = std::get_if<fw::PaintLine>(&p.kind); line && line->layout) {
          return line->layout->len;
        }
      }
      return 0;
    };
    w.click(pc_nodes(w.window(), fw::accessibility::Role::TreeItem)[1]->bounds.center());
    EXPECT_EQ(shown_len(), 3u);  // "one"
    EXPECT_TRUE(pc_has_text(w.window(), "d/x.ts"));
    // An untitled file has no name to show above its code: "1" is its row's text only.
    w.click(pc_nodes(w.window(), fw::accessibility::Role::TreeItem)[2]->bounds.center());
    EXPECT_EQ(shown_len(), 5u);  // "first"
    const auto texts = pc_texts(w.window());
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "1"), 1);
  }
  {
    // A closed folder keeps the open state of the folders inside it.
    MarkdownWindow m(tree("{expandAll}", {"a/b/c.ts"}), {1100, 800});
    auto& w = *m.win;
    EXPECT_EQ(pc_names(w.window(), fw::accessibility::Role::TreeItem),
              (std::vector<std::string>{"a", "b", "c.ts"}));
    const fw::Point a = pc_nodes(w.window(), fw::accessibility::Role::TreeItem)[0]->bounds.center();
    w.click(a);
    EXPECT_EQ(pc_names(w.window(), fw::accessibility::Role::TreeItem),
              (std::vector<std::string>{"a"}));
    w.click(a);
    EXPECT_EQ(pc_names(w.window(), fw::accessibility::Role::TreeItem),
              (std::vector<std::string>{"a", "b", "c.ts"}));
  }
  {
    // A title of thousands of pieces nests 64 levels deep, its last name keeping the rest, so
    // that a text of slashes cannot nest the document's elements without end.
    std::string deep;
    for (int i = 0; i < 3000; ++i) deep += "d/";
    deep += "f.ts";
    MarkdownWindow m(tree("{expandAll}", {deep}), {1100, 800});
    const auto names = pc_names(m.win->window(), fw::accessibility::Role::TreeItem);
    ASSERT_EQ(names.size(), 64u);
    EXPECT_EQ(names.back(), deep.substr(63 * 2));
  }
  {
    // Side by side, a long file list and a long file each scroll in their own pane.
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("f" + std::to_string(100 + i) + ".ts");
    std::string doc = tree("{defaultValue=long.ts}", names);
    std::string code = "```ts [long.ts]\n";
    for (int i = 0; i < 60; ++i) code += "line " + std::to_string(i) + "\n";
    doc.insert(doc.size() - 2, code + "```\n");
    MarkdownWindow m(doc, {1100, 800});
    auto& w = *m.win;
    auto first_row = [&] { return pc_nodes(w.window(), fw::accessibility::Role::TreeItem)[0]->bounds.origin.y; };
    const float row_top = first_row();
    w.scroll(w.find("files")->center(), {fw::ScrollDelta::Kind::Pixels, {0, -100}});
    w.draw();
    EXPECT_FLOAT_EQ(first_row(), row_top - 100);
    auto code_top = [&] { return m.lines().front().origin.y; };
    const float code_at = code_top();
    w.scroll(w.find("file")->center(), {fw::ScrollDelta::Kind::Pixels, {0, -30}});
    w.draw();
    EXPECT_FLOAT_EQ(code_top(), code_at - 30);  // its first line still shows
  }
  {
    // A name too long for its row is cut with "…" inside the files pane, in either arrangement.
    const std::string name(120, 'n');
    for (const float width : {800.0f, 1100.0f}) {
      MarkdownWindow m(tree("", {"src/" + name + ".ts"}), {width, 800});
      auto& w = *m.win;
      w.click(pc_nodes(w.window(), fw::accessibility::Role::TreeItem)[0]->bounds.center());
      const auto files = w.find("files");
      ASSERT_TRUE(files);
      const fw::PaintText* shown = nullptr;
      for (const auto& p : w.window().scene().primitives) {
        if (const auto* t = std::get_if<fw::PaintText>(&p.kind); t && t->text == name + ".ts") shown = t;
      }
      ASSERT_TRUE(shown) << width;
      EXPECT_EQ(shown->style.truncation, std::optional<std::string>("\u2026"));
      EXPECT_LE(shown->bounds.origin.x + shown->bounds.size.width, files->origin.x + files->size.width);
    }
  }
  for (const float width : {1023.0f, 1024.0f}) {
    MarkdownWindow m(tree("", {"a.ts"}), {width, 800});
    const auto files = m.win->find("files"), frame = m.win->find(fw::child_id("doc", "code-tree-1"));
    ASSERT_TRUE(files && frame);
    if (width < 1024) {
      EXPECT_FLOAT_EQ(files->size.width, frame->size.width - 2);
    } else {
      EXPECT_FLOAT_EQ(frame->size.height, 450);
      EXPECT_LT(files->size.width, frame->size.width / 2);
    }
  }
}

TEST(ProseCodeGroup, LabelsDefaultsAndSync) {
  const std::string fence = "```";
  const std::string blocks = fence + "ts [a.ts]\nA\n" + fence + "\n\nbetween\n\n" + fence +
                             "json\nB\n" + fence + "\n" + fence + "sh [c.sh]\nC\n" + fence + "\n::";
  {
    MarkdownWindow m("::code-group\n" + blocks);
    EXPECT_EQ(pc_names(m.win->window(), fw::accessibility::Role::Tab),
              (std::vector<std::string>{"a.ts", "1", "c.sh"}));
    EXPECT_EQ(m.lines().size(), 1u);  // the shown code only: the paragraph is no tab
    // The unnamed tab shows its language's icon; the panel shows no header.
    // (An icon element's own id is its name.)
    EXPECT_TRUE(m.win->find(fw::ElementId("i-vscode-icons-file-type-json")));
  }
  struct Case {
    const char* value;
    std::size_t selected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"2", 2}, {"+2", 2}, {"-1", 0}, {"x", 0}, {"''", 0}, {"9", 2}}) {
    MarkdownWindow m(std::string("::code-group{defaultValue=") + c.value + "}\n" + blocks);
    const auto tabs = pc_nodes(m.win->window(), fw::accessibility::Role::Tab);
    ASSERT_EQ(tabs.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(tabs[i]->properties.selected, i == c.selected) << c.value;
  }
  // Two windows of one app: a press in one group moves every group with the same key.
  const std::string synced = "::code-group{sync=lang}\n" + blocks + "\n\n::code-group\n" + blocks;
  MarkdownWindow m(synced);
  fw::testing::TestWindow second(
      m.t, {800, 600},
      [&](fw::Window&, fw::App&) { return fw::AnyElement(Markdown("other", synced)); }, 1,
      fw::testing::bundled_text_system());
  second.draw();
  auto& w = *m.win;
  // Drawing synced groups makes no shared map; the first press of a synced tab does.
  EXPECT_EQ(m.t.app().try_global<CodeGroupSyncCell>(), nullptr);
  w.click(pc_nodes(w.window(), fw::accessibility::Role::Tab)[1]->bounds.center());
  EXPECT_NE(m.t.app().try_global<CodeGroupSyncCell>(), nullptr);
  second.draw();
  w.draw();
  const auto mine = pc_nodes(w.window(), fw::accessibility::Role::Tab);
  const auto theirs = pc_nodes(second.window(), fw::accessibility::Role::Tab);
  ASSERT_EQ(mine.size(), 6u);
  ASSERT_EQ(theirs.size(), 6u);
  EXPECT_TRUE(mine[1]->properties.selected);
  EXPECT_TRUE(theirs[1]->properties.selected);
  EXPECT_TRUE(mine[3]->properties.selected && theirs[3]->properties.selected);  // unsynced

  // A group of the same key with fewer blocks than the stored index shows its last one.
  w.click(mine[2]->bounds.center());
  fw::testing::TestWindow third(
      m.t, {800, 600},
      [&](fw::Window&, fw::App&) {
        return fw::AnyElement(Markdown("short",
                                       "::code-group{sync=lang}\n```ts [p.ts]\nP\n```\n"
                                       "```ts [q.ts]\nQ\n```\n::"));
      },
      1, fw::testing::bundled_text_system());
  third.draw();
  const auto two = pc_nodes(third.window(), fw::accessibility::Role::Tab);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_TRUE(two[1]->properties.selected);
}

// Tabs that do not fit keep their width and scroll sideways under the wheel; an upright wheel
// leaves the strip where it is.
TEST(ProseCodeGroup, StripScrollsSidewaysOnly) {
  std::string doc = "::code-group\n";
  for (int i = 0; i < 12; ++i) doc += "```ts [file-" + std::to_string(i) + ".ts]\nx\n```\n";
  MarkdownWindow m(doc + "::", {400, 600});
  auto& w = *m.win;
  const fw::ElementId group = fw::child_id("doc", "code-group-1");
  auto tab = [&](int i) { return w.find(fw::child_id(group, "tab-" + std::to_string(i))); };
  const auto strip = w.find(fw::child_id(group, "list"));
  ASSERT_TRUE(strip && tab(0) && tab(11));
  const float start = tab(0)->origin.x;
  const float narrow = tab(5)->size.width;
  EXPECT_GT(tab(11)->origin.x + tab(11)->size.width, strip->origin.x + strip->size.width);

  w.scroll(strip->center(), {fw::ScrollDelta::Kind::Pixels, {0, -120}});
  w.draw();
  EXPECT_FLOAT_EQ(tab(0)->origin.x, start);
  w.scroll(strip->center(), {fw::ScrollDelta::Kind::Pixels, {-120, 0}});
  w.draw();
  EXPECT_FLOAT_EQ(tab(0)->origin.x, start - 120);

  w.resize({2000, 600});
  w.draw();
  EXPECT_FLOAT_EQ(tab(5)->size.width, narrow);  // none was squeezed to fit
}

TEST(ProseTabsCollapsePreview, LabelsCutAndCorners) {
  {
    MarkdownWindow m("::tabs\n::tabs-item\nOne\n::\n::note\nskipped\n::\n::tabs-item\nTwo\n::\n::");
    EXPECT_EQ(pc_names(m.win->window(), fw::accessibility::Role::Tab),
              (std::vector<std::string>{"Item 1", "Item 2"}));
  }
  {
    // Each tab shares the strip's width, however short its label.
    MarkdownWindow m("::tabs\n::tabs-item{label=A}\nOne\n::\n::tabs-item\nTwo\n::\n::");
    const auto list = pc_nodes(m.win->window(), fw::accessibility::Role::TabList);
    const auto tabs = pc_nodes(m.win->window(), fw::accessibility::Role::Tab);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(tabs.size(), 2u);
    for (const auto* tab : tabs) EXPECT_GT(tab->bounds.size.width, list[0]->bounds.size.width / 3);
  }
  struct Collapse {
    const char* props;
    const char* closed;
    const char* open;
  };
  for (const Collapse& c : std::initializer_list<Collapse>{
           {"", "Expand code", "Collapse code"},
           {"{openText=Show closeText=Hide name=lines}", "Show lines", "Hide lines"}}) {
    std::string code = "```ts\n";
    for (int i = 0; i < 30; ++i) code += "line " + std::to_string(i) + "\n";
    MarkdownWindow m(std::string("::code-collapse") + c.props + "\n" + code + "```\n::");
    auto& w = *m.win;
    const fw::ElementId root = fw::child_id("doc", "code-collapse-1");
    EXPECT_FLOAT_EQ(w.find(root)->size.height, 200);
    EXPECT_TRUE(pc_has_text(w.window(), c.closed)) << c.closed;
    const fw::ElementId toggle = fw::child_id(root, "toggle");
    w.click(w.center_of(toggle));
    EXPECT_GT(w.find(root)->size.height, 600);
    EXPECT_TRUE(pc_has_text(w.window(), c.open)) << c.open;
  }
  for (const bool with_code : {false, true}) {
    std::string doc = "::code-preview\nShown\n";
    if (with_code) doc += "#code\n```ts\nx\n```\n";
    MarkdownWindow m(doc + "::");
    const fw::Corners<float>* box = nullptr;
    for (const auto& p : m.win->window().scene().primitives) {
      if (const auto* q = std::get_if<fw::PaintQuad>(&p.kind); q && q->border_widths.left == 1 &&
                                                             !box && q->corner_radii.top_left > 0) {
        box = &q->corner_radii;
      }
    }
    ASSERT_TRUE(box);
    EXPECT_EQ(box->bottom_left, with_code ? 0 : 6);
    EXPECT_EQ(box->top_right, 6);
  }
}

}  // namespace
}  // namespace vorl::components
