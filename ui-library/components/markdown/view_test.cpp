// The markdown view in the test window with the bundled fonts: selection gestures, copying, keys,
// links, the code block's copy button, block spacing and what the accessibility tree shows.

#include "ui-library/components/markdown/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "ui-library/components/image_loader.h"
#include "ui-library/components/markdown/parse.h"
#include "ui-library/components/markdown/testing/markdown_window.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using testing::MarkdownWindow;

const fw::accessibility::Node* mdv_node_with_role(fw::Window& w, fw::accessibility::Role role,
                                                  std::size_t nth = 0) {
  for (const auto& n : w.accessibility_tree().nodes) {
    if (n.properties.role == role && nth-- == 0) return &n;
  }
  return nullptr;
}

bool mdv_scene_has_text(fw::Window& w, std::string_view text) {
  for (const auto& p : w.scene().primitives) {
    if (const auto* t = std::get_if<fw::PaintText>(&p.kind); t && t->text == text) return true;
  }
  return false;
}

std::size_t mdv_svg_count(fw::Window& w, fw::App& app, std::string_view icon) {
  const SharedSvg svg = lookup_icon_svg(app, icon);
  std::size_t n = 0;
  for (const auto& p : w.scene().primitives) {
    if (const auto* s = std::get_if<fw::PaintSvg>(&p.kind); s && svg && s->document == *svg) ++n;
  }
  return n;
}

fw::Point mdv_start_of(const MarkdownWindow::Line& l) {
  return {l.origin.x + 1, l.origin.y + l.line_height / 2};
}
fw::Point mdv_end_of(const MarkdownWindow::Line& l) {
  return {l.origin.x + l.width - 1, l.origin.y + l.line_height / 2};
}

constexpr const char* kThreeParagraphs =
    "Alpha [link](https://example.org/a) end\n"
    "\n"
    "Beta `code` and :kbd{value=k} end\n"
    "\n"
    "Gamma";

TEST(MarkdownSelection, DragAcrossBlocksThenCopy) {
  MarkdownWindow m(kThreeParagraphs);
  const auto lines = m.lines();
  ASSERT_EQ(lines.size(), 3u);
  auto& w = *m.win;
  w.press(mdv_start_of(lines[0]));
  fw::HeldButtons held;
  held.set(fw::MouseButton::Left, true);
  w.move_to(lines[1].center(), held);
  w.move_to({lines[2].origin.x + lines[2].width + 40, lines[2].center().y}, held);
  w.release({lines[2].origin.x + lines[2].width + 40, lines[2].center().y});
  EXPECT_TRUE(w.keystroke("ctrl-c"));
  EXPECT_EQ(m.clipboard_text(), "Alpha link end\nBeta code and K end\nGamma");
  // Copy with ctrl-insert gives the same; nothing else was written in between.
  EXPECT_TRUE(w.keystroke("ctrl-insert"));
  EXPECT_EQ(m.clipboard_text(), "Alpha link end\nBeta code and K end\nGamma");
}

TEST(MarkdownSelection, ClickWithoutDragSelectsNothing) {
  MarkdownWindow m(kThreeParagraphs);
  auto& w = *m.win;
  const auto lines = m.lines();
  w.click(lines[2].center());
  w.keystroke("ctrl-c");
  EXPECT_FALSE(m.clipboard->text().has_value());
}

TEST(MarkdownSelection, DoublePressSelectsAWordAndTriplePressWholeBlocks) {
  MarkdownWindow m(kThreeParagraphs);
  auto& w = *m.win;
  const auto lines = m.lines();
  // "Gamma" is the whole last block: a press on it, twice, selects the word.
  w.click(lines[2].center());
  w.click(lines[2].center());
  w.keystroke("ctrl-c");
  EXPECT_EQ(m.clipboard_text(), "Gamma");

  // Three presses on the middle block, then a drag up: whole blocks, the first one kept.
  w.click(lines[1].center());
  w.click(lines[1].center());
  w.press(lines[1].center());
  fw::HeldButtons held;
  held.set(fw::MouseButton::Left, true);
  w.move_to(lines[0].center(), held);
  w.release(lines[0].center());
  w.keystroke("ctrl-c");
  EXPECT_EQ(m.clipboard_text(), "Alpha link end\nBeta code and K end");
}

TEST(MarkdownSelection, DoublePressOnSpacesSelectsTheRun) {
  MarkdownWindow m("a     b");
  auto& w = *m.win;
  const auto line = m.lines().at(0);
  w.click(line.center());
  w.click(line.center());
  w.keystroke("ctrl-c");
  EXPECT_EQ(m.clipboard_text(), "     ");
}

TEST(MarkdownKeys, SelectAllAndCopyOnlyWithTheFocusInTheDocument) {
  MarkdownWindow m(kThreeParagraphs);
  auto& w = *m.win;
  const auto lines = m.lines();
  // Focus elsewhere: the bindings do not reach the document.
  w.click(w.center_of("elsewhere"));
  w.keystroke("ctrl-a");
  w.keystroke("ctrl-c");
  EXPECT_FALSE(m.clipboard->text().has_value());
  // A press in the document gives it the focus.
  w.click(lines[2].center());
  w.keystroke("ctrl-a");
  w.keystroke("ctrl-c");
  EXPECT_EQ(m.clipboard_text(), "Alpha link end\nBeta code and K end\nGamma");
}

TEST(MarkdownSelection, AnEmptyBlockInsideCopiesAsALineButShowsNoHighlight) {
  MarkdownWindow m("Alpha\n\n| a | b |\n|---|---|\n|   | c |\n\nOmega");
  auto& w = *m.win;
  const auto lines = m.lines();
  w.click(lines.front().center());
  w.keystroke("ctrl-a");
  w.keystroke("ctrl-c");
  EXPECT_EQ(m.clipboard_text(), "Alpha\na\nb\n\nc\nOmega");
  fw::Hsla selection = theme::current_resolved_theme(m.t.app()).primary;
  selection.a *= 0.28f;
  std::size_t highlighted = 0;
  for (const auto& p : w.window().scene().primitives) {
    const auto* q = std::get_if<fw::PaintQuad>(&p.kind);
    if (!q || q->background != std::optional<fw::Fill>(fw::Fill(selection))) continue;
    ++highlighted;
    EXPECT_GT(q->bounds.size.width, 4.0f) << "a marker where the empty cell is";
  }
  EXPECT_EQ(highlighted, 5u);  // Alpha, a, b, c, Omega
}

TEST(MarkdownLinks, SingleClickOpensOnReleaseAndClearsTheSelection) {
  MarkdownWindow m(kThreeParagraphs);
  auto& w = *m.win;
  const auto lines = m.lines();
  w.click(lines[2].center());
  w.keystroke("ctrl-a");
  // "Alpha " is about 45 px; the link text follows it.
  const fw::Point on_link{lines[0].origin.x + 60, lines[0].center().y};
  w.press(on_link);
  EXPECT_TRUE(m.opened.empty());
  w.release(on_link);
  ASSERT_EQ(m.opened, (std::vector<std::string>{"https://example.org/a"}));
  w.keystroke("ctrl-c");
  EXPECT_FALSE(m.clipboard->text().has_value());
  // The second press of a double click selects and opens nothing more.
  w.press(on_link);
  w.release(on_link);
  EXPECT_EQ(m.opened.size(), 1u);
  w.keystroke("ctrl-c");
  EXPECT_EQ(m.clipboard_text(), "link");
}

TEST(MarkdownLinks, DefaultHandlerOpensWebAndMailOnly) {
  struct Case {
    const char* url;
    bool opens;
  };
  const Case cases[] = {{"https://example.org/x", true}, {"http://example.org/", true},
                        {"mailto:a@b.org", true},        {"ftp://example.org/f", false},
                        {"file:///etc/passwd", false},   {"#fn-1", false}};
  for (const auto& c : cases) {
    MarkdownWindow m(std::string("[go](") + c.url + ")");
    const auto line = m.lines().at(0);
    m.win->click(line.center());
    EXPECT_EQ(m.opened.size(), c.opens ? 1u : 0u) << c.url;
  }
  // A handler of the caller's gets the URL unchanged, whatever its scheme.
  MarkdownWindow m("[go](ftp://example.org/f)");
  std::vector<std::string> got;
  m.handler = [&](const std::string& url, fw::Window&, fw::App&) { got.push_back(url); };
  m.win->refresh();
  m.win->click(m.lines().at(0).center());
  EXPECT_EQ(got, (std::vector<std::string>{"ftp://example.org/f"}));
  EXPECT_TRUE(m.opened.empty());
}

TEST(MarkdownLinks, HoverUnderlinesAndPointsOnlyOverLinkCharacters) {
  MarkdownWindow m("Some words [a long link text that wraps over two rows of this narrow page](https://example.org)");
  m.win->resize({260, 400});
  auto& w = *m.win;
  auto underline_count = [&] {
    std::size_t n = 0;
    for (const auto& p : w.window().scene().primitives) {
      const auto* q = std::get_if<fw::PaintQuad>(&p.kind);
      if (q && q->bounds.size.height == 1 && q->background) ++n;
    }
    return n;
  };
  auto cursor_at = [&](fw::Point at) {
    const auto& boxes = w.window().hitboxes();
    for (fw::HitboxId hit : w.window().hit_test(at)) {
      for (const auto& b : boxes) {
        if (b.id == hit && b.cursor) return *b.cursor;
      }
    }
    return fw::Cursor::Arrow;
  };
  const auto line = m.lines().at(0);
  ASSERT_GE(line.rows, 2u);
  const fw::Point on_words{line.origin.x + 5, line.origin.y + line.line_height / 2};
  const fw::Point on_link{line.origin.x + 20, line.origin.y + line.line_height * 1.5f};
  EXPECT_EQ(cursor_at(on_words), fw::Cursor::IBeam);
  EXPECT_EQ(cursor_at(on_link), fw::Cursor::PointingHand);
  EXPECT_EQ(underline_count(), 0u);
  w.move_to(on_link);
  EXPECT_GE(underline_count(), 2u);  // every wrapped part
  w.move_to(on_words);
  EXPECT_EQ(underline_count(), 0u);
}

TEST(MarkdownLinks, LinkHoldingInlineCodeGetsNoUnderline) {
  MarkdownWindow m("[`code` link](https://example.org)");
  auto& w = *m.win;
  const auto line = m.lines().at(0);
  w.move_to(line.center());
  for (const auto& p : w.window().scene().primitives) {
    const auto* q = std::get_if<fw::PaintQuad>(&p.kind);
    EXPECT_FALSE(q && q->bounds.size.height == 1 && q->background);
  }
}

TEST(MarkdownImages, OnlyHttpsPicturesAreLoadedOthersShowTheirAltText) {
  auto fetched = std::make_shared<std::vector<std::string>>();
  auto setup = [fetched](fw::App& app) {
    install_image_fetcher(app, [fetched](const std::string& url)
                                   -> std::expected<std::vector<std::uint8_t>, ImageFetchError> {
      fetched->push_back(url);
      return std::unexpected(ImageFetchError{});
    });
  };
  auto settle = [](MarkdownWindow& m) {
    m.t.run_until_parked();
    m.win->draw();
  };
  for (const char* url : {"file:///etc/passwd", "/etc/passwd", "http://192.168.1.1/x.png",
                          "data:image/png;base64,AAAA"}) {
    MarkdownWindow m(std::string("![the alt text](") + url + ")", {800, 600}, false, setup);
    settle(m);
    EXPECT_EQ(mdv_node_with_role(m.win->window(), fw::accessibility::Role::Image), nullptr) << url;
    EXPECT_EQ(m.lines().size(), 1u) << url;  // the alt text as a line
  }
  EXPECT_TRUE(fetched->empty());
  MarkdownWindow m("![the alt text](https://example.org/x.png)", {800, 600}, false, setup);
  settle(m);
  const auto* image = mdv_node_with_role(m.win->window(), fw::accessibility::Role::Image);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->properties.name, "the alt text");
  EXPECT_TRUE(m.lines().empty());
  EXPECT_EQ(*fetched, (std::vector<std::string>{"https://example.org/x.png"}));
}

TEST(MarkdownLayout, BlockSpacingCollapsesMargins) {
  MarkdownWindow m("p1\n\np2\n\n## Head\n\np3\n\n---\n\np4");
  const auto l = m.lines();
  ASSERT_EQ(l.size(), 5u);
  EXPECT_FLOAT_EQ(l[1].origin.y - (l[0].origin.y + 28), 20);   // not 40
  EXPECT_FLOAT_EQ(l[2].origin.y - (l[1].origin.y + 28), 48);   // before an h2
  EXPECT_FLOAT_EQ(l[3].origin.y - (l[2].origin.y + 32), 24);   // after it
  EXPECT_FLOAT_EQ(l[4].origin.y - (l[3].origin.y + 28), 97);   // 48, the 1 px rule, 48
}

TEST(MarkdownLayout, OuterSpacingPadsWithTheOuterMargins) {
  for (const bool outer : {false, true}) {
    MarkdownWindow m("# Title\n\nLast paragraph");
    m.outer_spacing = outer;
    m.win->refresh();
    const auto doc = m.win->find("doc");
    ASSERT_TRUE(doc);
    const auto l = m.lines();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_FLOAT_EQ(l[0].origin.y, doc->origin.y);
    EXPECT_FLOAT_EQ(doc->origin.y + doc->size.height - (l[1].origin.y + 28), outer ? 20 : 0);
  }
}

TEST(MarkdownLayout, ListsTasksAndTheirAccessibility) {
  MarkdownWindow m("7. seven\n8. eight\n\n- [x] done item\n- [ ] open `item`");
  auto& w = m.win->window();
  EXPECT_TRUE(mdv_scene_has_text(w, "7."));
  EXPECT_TRUE(mdv_scene_has_text(w, "8."));
  const auto* checked = mdv_node_with_role(w, fw::accessibility::Role::Checkbox, 0);
  const auto* open = mdv_node_with_role(w, fw::accessibility::Role::Checkbox, 1);
  ASSERT_TRUE(checked && open);
  EXPECT_EQ(checked->properties.checked, fw::accessibility::Toggle::True);
  EXPECT_EQ(checked->properties.name, "done item");
  EXPECT_EQ(open->properties.checked, fw::accessibility::Toggle::False);
  // The label is the paragraph's text as it stands, the spacers around inline code included.
  EXPECT_EQ(open->properties.name, "open \u00a0item\u00a0");
  ASSERT_NE(mdv_node_with_role(w, fw::accessibility::Role::List, 1), nullptr);
}

TEST(MarkdownLayout, HeadingIdsAndTheScrollSpy) {
  MarkdownWindow m("para\n\n## Second part\n\n```\ncode\n```\n\n### Third");
  auto& w = m.win->window();
  const auto* heading = mdv_node_with_role(w, fw::accessibility::Role::Heading);
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->properties.level, 2);
  // The heading takes its index before its text (1, after the paragraph); the code block
  // advances the counter (2), so the next heading is 3.
  EXPECT_TRUE(m.win->find(fw::child_id("doc", "heading-1")));
  EXPECT_TRUE(m.win->find(fw::child_id("doc", "code-2")));
  EXPECT_TRUE(m.win->find(fw::child_id("doc", "heading-3")));

  m.spy = std::make_shared<ScrollspyPositions>();
  m.win->refresh();
  m.win->refresh();
  ASSERT_EQ(m.spy->sections.count("second-part"), 1u);
  EXPECT_EQ(m.spy->sections.at("second-part").height, 32);
  EXPECT_EQ(m.spy->sections.count("third"), 1u);
}

TEST(MarkdownLayout, ListIdsTakeTheCounterAfterTheirEntries) {
  MarkdownWindow m("- a\n- b\n\n> [!IMPORTANT]\n> careful");
  EXPECT_TRUE(m.win->find(fw::child_id("doc", "list-2")));
  EXPECT_TRUE(m.win->find(fw::child_id("doc", "alert-2")));
  EXPECT_EQ(mdv_svg_count(m.win->window(), m.win->app(), "i-lucide-message-square-warning"), 1u);
}

TEST(MarkdownLayout, AlertTextLightnessFollowsTheAppearance) {
  for (const bool dark : {false, true}) {
    MarkdownWindow m("> [!NOTE]\n> read this", {800, 600}, dark);
    const auto style = m.win->style_of(fw::child_id("doc", "alert-0"));
    ASSERT_TRUE(style && style->text.color);
    const fw::Hsla info =
        theme::resolve_theme(theme::default_theme(), dark).info;
    const float expected = dark ? info.l + (1 - info.l) * 0.45f : info.l * 0.8f;
    EXPECT_FLOAT_EQ(style->text.color->l, expected);
    EXPECT_FLOAT_EQ(style->border_color.a, info.a * 0.25f);
  }
}

TEST(MarkdownLayout, TableColumnsFollowTheHeader) {
  MarkdownWindow m("> | a | b |\n> |---|--:|\n> | 1 | 2 | 3 |\n> | 4 |\n");
  // Two header cells and two cells in each body row: the third cell is dropped, a missing one
  // is an empty cell.
  EXPECT_EQ(m.lines().size(), 6u);
  const auto* table = mdv_node_with_role(m.win->window(), fw::accessibility::Role::Table);
  ASSERT_NE(table, nullptr);
}

// A quote's text leans; a table inside it stands upright, in the face of the same table outside.
TEST(MarkdownLayout, ATableInAQuoteIsUpright) {
  MarkdownWindow m("Plain\n\n> Plain\n\n| h |\n|---|\n| Cell |\n\n> | h |\n> |---|\n> | Cell |\n");
  std::vector<fw::FontId> fonts;
  for (const auto& p : m.win->window().scene().primitives) {
    const auto* line = std::get_if<fw::PaintLine>(&p.kind);
    if (line && line->layout && !line->layout->rows.empty() &&
        !line->layout->rows.front().glyphs.empty()) {
      fonts.push_back(line->layout->rows.front().glyphs.front().font);
    }
  }
  // Plain, quoted Plain, h, Cell, h, Cell.
  ASSERT_EQ(fonts.size(), 6u);
  EXPECT_NE(fonts[0], fonts[1]);
  EXPECT_EQ(fonts[2], fonts[4]);
  EXPECT_EQ(fonts[3], fonts[5]);
}

TEST(MarkdownLayout, BadgeBlockLabelLosesItsStars) {
  MarkdownWindow m("::badge\n**New**\n::\n\n::kbd\nignored\n::");
  EXPECT_TRUE(mdv_scene_has_text(m.win->window(), "New"));
  EXPECT_FALSE(mdv_scene_has_text(m.win->window(), "**New**"));
  EXPECT_FALSE(mdv_scene_has_text(m.win->window(), "IGNORED"));
}

TEST(MarkdownCodeBlock, CopyButtonPlaceHoverAndFeedback) {
  MarkdownWindow m("```rust [src/main.rs]\nfn main() {}\n```\n\n```\nplain\n```\n");
  auto& w = *m.win;
  const fw::ElementId first = fw::child_id("doc", "code-0"), second = fw::child_id("doc", "code-1");
  const fw::ElementId first_button = fw::child_id(first, "copy-button");
  const fw::ElementId second_button = fw::child_id(second, "copy-button");
  ASSERT_TRUE(w.find(first) && w.find(first_button) && w.find(second_button));
  EXPECT_FLOAT_EQ(w.find(first_button)->origin.y - w.find(first)->origin.y, 59);
  EXPECT_FLOAT_EQ(w.find(second_button)->origin.y - w.find(second)->origin.y, 11);
  EXPECT_FLOAT_EQ(w.find(first)->origin.x + w.find(first)->size.width -
                      (w.find(first_button)->origin.x + w.find(first_button)->size.width),
                  11);
  // The header's name.
  EXPECT_TRUE(mdv_scene_has_text(w.window(), "src/main.rs"));

  const fw::ElementId overlay = fw::child_id(first, "copy-overlay");
  w.move_to({5, 590});
  EXPECT_EQ(w.style_of(overlay)->opacity, 0);
  w.move_to(w.center_of(first));
  EXPECT_EQ(w.style_of(overlay)->opacity, 1);

  // Two clicks a second apart keep the check mark until two seconds after the second.
  w.click(w.center_of(first_button));
  EXPECT_EQ(m.clipboard_text(), "fn main() {}");
  EXPECT_EQ(mdv_svg_count(w.window(), w.app(), "i-lucide-copy-check"), 1u);
  w.advance_clock(1s);
  w.click(w.center_of(first_button));
  w.advance_clock(1500ms);
  EXPECT_EQ(mdv_svg_count(w.window(), w.app(), "i-lucide-copy-check"), 1u);
  w.advance_clock(600ms);
  EXPECT_EQ(mdv_svg_count(w.window(), w.app(), "i-lucide-copy-check"), 0u);
  EXPECT_EQ(mdv_svg_count(w.window(), w.app(), "i-lucide-copy"), 2u);
  // The button is announced by its label.
  bool labelled = false;
  for (const auto& n : w.window().accessibility_tree().nodes) {
    if (n.properties.role == fw::accessibility::Role::Button &&
        n.properties.name == "Copy code to clipboard") {
      labelled = true;
    }
  }
  EXPECT_TRUE(labelled);
}

// A fenced block is framed and rounds its top: on the header when it has one, else on the body.
TEST(MarkdownCodeBlock, FrameAndRoundedTopFollowTheHeader) {
  MarkdownWindow m("```rust [src/main.rs]\nfn main() {}\n```\n\n```\nplain\n```\n");
  const theme::ResolvedTheme th = theme::resolve_theme(theme::default_theme(), false);
  const auto quads = [&](fw::Hsla background) {
    std::vector<fw::PaintQuad> out;
    for (const auto& p : m.win->window().scene().primitives) {
      const auto* q = std::get_if<fw::PaintQuad>(&p.kind);
      if (q && q->background && std::get<fw::Hsla>(*q->background) == background) {
        out.push_back(*q);
      }
    }
    return out;
  };
  const auto headers = quads(th.surface);
  const auto bodies = quads(th.surface_subtle);
  ASSERT_EQ(headers.size(), 1u);
  ASSERT_EQ(bodies.size(), 2u);
  constexpr float r = 0.375f * 16;
  EXPECT_EQ(headers[0].corner_radii, (fw::Corners<float>{r, r, 0, 0}));
  EXPECT_EQ(headers[0].border_widths, (fw::Edges<float>{1, 1, 0, 1}));
  EXPECT_EQ(headers[0].border_color, th.line_subtle);
  struct Case {
    const char* name;
    fw::Corners<float> corners;
  };
  const Case cases[] = {{"under a header", {0, 0, r, r}}, {"without a header", {r, r, r, r}}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(bodies[i].corner_radii, cases[i].corners);
    EXPECT_EQ(bodies[i].border_widths, (fw::Edges<float>{1, 1, 1, 1}));
    EXPECT_EQ(bodies[i].border_color, th.line_subtle);
  }
  EXPECT_FLOAT_EQ(bodies[0].bounds.origin.y,
                  headers[0].bounds.origin.y + headers[0].bounds.size.height);
}

// The header's icon is the file name's, else the language's, else none; the name is shown anyway.
TEST(MarkdownCodeBlock, HeaderIconFallsBackOnTheLanguage) {
  struct Case {
    const char* source;
    const char* name;
    const char* icon;  // nullptr: no header icon at all
  };
  const Case cases[] = {
      {"```rust [src/main.rs]\nx\n```\n", "src/main.rs", "i-vscode-icons-file-type-rust"},
      {"```sh [Makefile]\nx\n```\n", "Makefile", "i-lucide-terminal"},
      {"```nolang [Makefile]\nx\n```\n", "Makefile", nullptr},
  };
  const char* all[] = {"i-vscode-icons-file-type-rust", "i-lucide-terminal"};
  for (const Case& c : cases) {
    MarkdownWindow m(c.source);
    auto& w = *m.win;
    EXPECT_TRUE(mdv_scene_has_text(w.window(), c.name)) << c.source;
    for (const char* icon : all) {
      const bool wanted = c.icon && std::string_view(icon) == c.icon;
      // An icon element's own id is its name; file-type icons are pictures, not glyphs.
      EXPECT_EQ(w.find(fw::ElementId(icon)).has_value(), wanted) << c.source << icon;
    }
  }
}

TEST(MarkdownCodeBlock, SelectionRunsFromAParagraphIntoTheCode) {
  MarkdownWindow m("para\n\n```\ncode-part rest\n```\n");
  auto& w = *m.win;
  const auto l = m.lines();
  ASSERT_EQ(l.size(), 2u);
  w.press(mdv_start_of(l[0]));
  fw::HeldButtons held;
  held.set(fw::MouseButton::Left, true);
  // Up to the space after "code-part" in the mono face.
  const auto rects = l[1];
  fw::Point into_code{rects.origin.x + rects.width * 9.0f / 14.0f, rects.center().y};
  w.move_to(into_code, held);
  w.release(into_code);
  w.keystroke("ctrl-c");
  EXPECT_EQ(m.clipboard_text(), "para\ncode-part");
}

// A block built again alike keeps its shape; a new width or a new look shapes it anew.
TEST(MarkdownView, ABlockBuiltAgainFollowsANewWidthAndANewLook) {
  // A link, so that its colour comes from the theme.
  std::string text = "[";
  for (int i = 0; i < 40; ++i) text += "word" + std::to_string(i) + " ";
  text += "end](https://example.org/x)";
  MarkdownWindow m(text, {800, 600});
  auto glyph_color_of = [](MarkdownWindow& w) {
    for (const auto& p : w.win->window().scene().primitives) {
      if (const auto* line = std::get_if<fw::PaintLine>(&p.kind)) {
        if (line->layout && !line->layout->rows.empty() &&
            !line->layout->rows.front().glyphs.empty()) {
          return line->layout->rows.front().glyphs.front().color;
        }
      }
    }
    return fw::Hsla{};
  };
  auto glyph_color = [&] { return glyph_color_of(m); };
  const std::size_t wide_rows = m.lines().at(0).rows;
  const fw::Hsla light = glyph_color();
  m.win->refresh();
  EXPECT_EQ(m.lines().at(0).rows, wide_rows);

  m.win->resize({300, 600});
  m.win->draw();
  EXPECT_GT(m.lines().at(0).rows, wide_rows);

  m.t.update([](fw::App& app) {
    theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), true));
  });
  m.win->refresh();
  const fw::Hsla dark = glyph_color();
  EXPECT_NE(dark, light);
  MarkdownWindow fresh(text, {300, 600}, true);
  EXPECT_EQ(dark, glyph_color_of(fresh));

  // Settings that resolve to another theme redraw the blocks, those kept in cached views too,
  // without a refresh.
  m.t.update([](fw::App& app) {
    theme::ThemeSettings settings = theme::default_theme();
    settings.appearance_mode = theme::AppearanceMode::Light;
    theme::install_theme_settings(app, settings);
    theme::apply_theme(app);
  });
  m.win->draw();
  EXPECT_EQ(glyph_color(), light);
}

TEST(MarkdownView, GrowingTextKeepsTheSelection) {
  MarkdownWindow m(kThreeParagraphs);
  auto& w = *m.win;
  w.click(m.lines()[2].center());
  w.keystroke("ctrl-a");
  m.set_source(std::string(kThreeParagraphs) + "!");
  m.set_source(std::string(kThreeParagraphs) + "!\n\nDelta");
  w.keystroke("ctrl-c");
  // The selection still covers the first three blocks as they were selected.
  EXPECT_EQ(m.clipboard_text(), "Alpha link end\nBeta code and K end\nGamma");
  EXPECT_EQ(m.lines().size(), 4u);
}

TEST(MarkdownView, StreamingHandsTheTokenizerOnlyTheLastTwoBlocksAndTheTail) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "Block " + std::to_string(i) + " text\n\n";
  text += "Last";
  MarkdownWindow m(text, {800, 600});
  auto& w = *m.win;
  w.click(m.lines()[0].center());
  w.keystroke("ctrl-a");
  // What the last two blocks cover once the text has grown by `extra` bytes.
  const std::string second_last = "Block 4999 text\n\n";
  for (int frame = 0; frame < 12; ++frame) {
    const std::uint64_t before = markdown_tokenized_bytes();
    text += static_cast<char>('a' + frame % 26);
    m.set_source(text);
    const std::uint64_t handed = markdown_tokenized_bytes() - before;
    EXPECT_EQ(handed, second_last.size() + std::string_view("Last").size() + frame + 1)
        << "frame " << frame;
  }
  w.keystroke("ctrl-c");
  // The selection made before the text grew still covers every block it covered.
  const std::string copied = m.clipboard_text();
  EXPECT_EQ(copied.substr(0, 13), "Block 0 text\n");
  EXPECT_NE(copied.find("Block 4999 text\nLast"), std::string::npos);
}

// A long document lays out every block; what is painted is what the scroll container shows.
TEST(MarkdownView, LongDocumentsLayOutEveryBlock) {
  std::string text;
  for (int i = 0; i < 1500; ++i) text += "Paragraph " + std::to_string(i) + " with a few words.\n\n";
  MarkdownWindow m(text, {800, 600}, false, {}, true);
  auto& w = *m.win;
  auto painted = [&] {
    const auto lines = m.lines();
    for (const auto& l : lines) {
      EXPECT_GT(l.origin.y, -700);
      EXPECT_LT(l.origin.y, 1300);
    }
    return lines.size();
  };
  const std::size_t at_top = painted();
  EXPECT_GT(at_top, 10u);
  EXPECT_LT(at_top, 100u);
  // Every block takes its own height: the document scrolls as far as all of them reach.
  const float full = m.scroll.max_offset().height;
  EXPECT_GT(full, 1500 * 40);
  // Deep down, the blocks there are in place at once.
  w.scroll({400, 300}, fw::ScrollDelta{fw::ScrollDelta::Kind::Pixels, {0, -30000}});
  EXPECT_FLOAT_EQ(m.scroll.offset().y, -30000);
  EXPECT_GT(painted(), 10u);
  // Selecting and copying cover every block.
  const auto lines = m.lines();
  const auto shown = std::find_if(lines.begin(), lines.end(), [](const MarkdownWindow::Line& l) {
    return l.origin.y > 100 && l.origin.y < 500;
  });
  ASSERT_NE(shown, lines.end());
  w.click(shown->center());
  w.keystroke("ctrl-a");
  w.keystroke("ctrl-c");
  const std::string copied = m.clipboard_text();
  EXPECT_EQ(copied.substr(0, 31), "Paragraph 0 with a few words.\nP");
  EXPECT_NE(copied.find("Paragraph 1499 with a few words."), std::string::npos);
}

// Every kind of block copies the same, in the same order, whether it lies in view or far from it.
TEST(MarkdownView, FarBlocksCopyAsTheyDoLaidOut) {
  const std::string blocks =
      "# Title `code`\n\n"
      "Text with [a link](https://example.org), `code` and :kbd{value=k}.\n\n"
      "> Quoted\n>\n> - nested item\n\n"
      "> [!NOTE]\n> Noted\n\n"
      "3. three\n4. four\n\n"
      "- [x] done\n- [ ] open **task**\n\n"
      "| a | b | c |\n|:-|:-:|-:|\n| 1 | 2 |\n| x | y | z |\n\n"
      "```ts [a.ts]\nlet a = 1;\n```\n\n"
      "    indented code\n\n"
      "![local alt](/etc/passwd)\n\n"
      "![remote alt](https://example.org/x.png)\n\n"
      "---\n\n"
      "Footnote[^n].\n\n[^n]: The note.\n\n"
      "::callout\nIn a callout.\n::\n\n"
      "::code-group\n```sh [b.sh]\necho b\n```\n::\n\n"
      "Last words.";
  auto copied_all = [](const std::string& text, float height) {
    MarkdownWindow m(text, {800, height});
    auto& w = *m.win;
    w.click(m.lines()[0].center());
    w.keystroke("ctrl-a");
    w.keystroke("ctrl-c");
    return m.clipboard_text();
  };
  const std::string near = copied_all(blocks, 3000);
  ASSERT_NE(near.find("Last words."), std::string::npos);
  std::string filler;
  for (int i = 0; i < 400; ++i) filler += "Filler " + std::to_string(i) + "\n\n";
  const std::string far = copied_all(filler + blocks, 600);
  ASSERT_GE(far.size(), near.size());
  EXPECT_EQ(far.substr(far.size() - near.size()), near);
  EXPECT_EQ(far.substr(0, far.size() - near.size()).rfind("Filler 399\n"),
            far.size() - near.size() - 11);
}

TEST(MarkdownView, BlocksKeptAcrossScrollStepsAreHitWhereTheyAreNow) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "Paragraph " + std::to_string(i) + " with a few words.\n\n";
  MarkdownWindow m(text, {800, 600}, false, {}, true);
  auto& w = *m.win;
  // Steps after the first draw: the texts of the blocks that stay in view are hit where they
  // moved to.
  for (int step = 0; step < 4; ++step) {
    w.scroll({400, 300}, fw::ScrollDelta{fw::ScrollDelta::Kind::Pixels, {0, -30}});
  }
  const auto lines = m.lines();
  const auto line = std::find_if(lines.begin(), lines.end(), [](const MarkdownWindow::Line& l) {
    return l.origin.y > 200 && l.origin.y < 400;
  });
  ASSERT_NE(line, lines.end());
  // Boxes painted under the middle of the line: the selection's.
  const fw::Point middle = line->center();
  auto boxes_under_line = [&] {
    std::size_t n = 0;
    for (const auto& p : w.window().scene().primitives) {
      const auto* q = std::get_if<fw::PaintQuad>(&p.kind);
      if (q && q->background && q->bounds.contains(middle)) ++n;
    }
    return n;
  };
  EXPECT_EQ(boxes_under_line(), 0u);
  // A drag along one painted line selects exactly its paragraph's text and draws the selection.
  fw::HeldButtons held;
  held.set(fw::MouseButton::Left, true);
  w.press(mdv_start_of(*line));
  w.move_to(mdv_end_of(*line), held);
  w.release(mdv_end_of(*line));
  EXPECT_GE(boxes_under_line(), 1u);
  w.keystroke("ctrl-c");
  const std::string copied = m.clipboard_text();
  EXPECT_EQ(copied.rfind("Paragraph ", 0), 0u) << copied;
  EXPECT_EQ(copied.find('\n'), std::string::npos) << copied;
  EXPECT_NE(copied.find("with a few word"), std::string::npos) << copied;
}

// Scrolling up through blocks of many heights: the lines in view move by the scroll step and
// nothing else.
TEST(MarkdownView, LinesInViewMoveByTheScrollStepWhenBlocksAboveAreMeasured) {
  std::string text;
  for (int i = 0; i < 400; ++i) {
    text += i % 3 == 0 ? "## Heading " + std::to_string(i) + "\n\n"
                       : "Paragraph " + std::to_string(i) + std::string(40 + (i * 37) % 300, 'w') +
                             " words\n\n";
  }
  MarkdownWindow m(text, {800, 600}, false, {}, true);
  auto& w = *m.win;
  w.scroll({400, 300}, fw::ScrollDelta{fw::ScrollDelta::Kind::Pixels, {0, -20000}});
  for (int step = 0; step < 30; ++step) {
    const auto before = m.lines();
    w.scroll({400, 300}, fw::ScrollDelta{fw::ScrollDelta::Kind::Pixels, {0, 60}});
    const auto after = m.lines();
    for (const auto& l : before) {
      if (l.origin.y < 100 || l.origin.y > 450) continue;
      const bool moved_by_step = std::any_of(after.begin(), after.end(), [&](const auto& a) {
        return std::abs(a.origin.y - (l.origin.y + 60)) < 0.5f && a.width == l.width &&
               a.rows == l.rows;
      });
      EXPECT_TRUE(moved_by_step) << "step " << step << " line at " << l.origin.y;
    }
  }
}

TEST(MarkdownLayout, CardGroupColumnsFollowTheBreakpoint) {
  const char* doc = ":::card-group\nFirst card\n\nSecond card\n:::";
  for (const float width : {639.0f, 640.0f}) {
    MarkdownWindow m(doc, {width, 400});
    const auto l = m.lines();
    ASSERT_EQ(l.size(), 2u);
    if (width < 640) {
      EXPECT_GT(l[1].origin.y, l[0].origin.y);
    } else {
      EXPECT_EQ(l[1].origin.y, l[0].origin.y);
      EXPECT_GT(l[1].origin.x, l[0].origin.x);
    }
  }
}

TEST(MarkdownView, SameSourceKeepsTheSelectionAnotherIdStartsAfresh) {
  MarkdownWindow m(kThreeParagraphs);
  auto& w = *m.win;
  w.click(m.lines()[0].center());
  w.keystroke("ctrl-a");
  w.refresh();
  w.keystroke("ctrl-c");
  EXPECT_EQ(m.clipboard_text(), "Alpha link end\nBeta code and K end\nGamma");
  m.doc_id = "other";
  w.refresh();
  w.keystroke("ctrl-c");  // the new document has no focus and no selection
  EXPECT_EQ(m.clipboard->writes().size(), 1u);
}

}  // namespace
}  // namespace vorl::components
