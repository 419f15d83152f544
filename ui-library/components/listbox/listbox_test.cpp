/*
 * Drives listboxes in a test window with clicks, keys, pointer moves and wheel scrolls, then
 * checks what the callbacks received and what the accessibility tree, element bounds, styles and
 * painted scene show. Tests share a fixture that rebuilds the box from its `items` and `configure`
 * on every draw; some replace its root to add providers or a narrow parent. After changing a field
 * a test must refresh before it reads, because bounds, options and paint describe the last frame.
 * Row ids count headings and separators, while highlight indexes skip them. Where a fade, a scroll
 * or a picture needs time, the test advances the harness first.
 */
#include "ui-library/components/listbox/listbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui-library/components/action/catalog.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/input/state.h"
#include "ui-library/components/input/view.h"
#include "ui-library/components/listbox/geometry.h"
#include "ui-library/components/overlay/overlay_testing.h"
#include "ui-library/components/providers.h"

namespace vorl::components {
namespace {

using fw::accessibility::Role;
using overlay_testing::Harness;

// Root id of the listbox under test; its rows and its "content", "filter" and "loading" parts are
// looked up as children of it.
const fw::ElementId kBox("box");

// Builds a group whose labels differ from the values: "v0" is labelled "L v0". A test can
// therefore tell a match on the label from one on the value.
ListboxGroup listbox_group_of(std::initializer_list<const char*> values) {
  ListboxGroup g;
  for (const char* v : values) g.emplace_back(v, std::string("L ") + v);
  return g;
}

// A listbox in a test window; the test sets its fields and `configure` before each draw.
struct ListboxFixture {
  // The root callback set in the constructor captures `this`, so a fixture must stay where it was
  // built and not be copied or moved.
  Harness h{{400, 400}};
  std::vector<ListboxGroup> items{listbox_group_of({"v0", "v1", "v2"})};
  // The whole new value of each change in call order, not the difference from the one before.
  std::vector<ListboxValues> changes;
  // Each reported highlight index in call order, repeats included.
  std::vector<std::size_t> highlights;
  // Runs last in each draw, so it can override what the fixture set, `items` included. Empty means
  // a plain listbox.
  std::function<void(Listbox&)> configure;

  // Registers actions and key bindings before the root is set, so that keystrokes sent by a test
  // reach the listbox and the text field.
  ListboxFixture() {
    h.t.update([](fw::App& app) {
      register_library_actions(app);
      register_focus_bindings(app);
      register_text_input_bindings(app);
    });
    // Turned on before the root is set, so that `style_of` can read opacity and border colour.
    h.window().set_recording_styles(true);
    h.set([this](fw::Window& w, fw::App& a) {
      Listbox box(kBox);
      box.items = items;
      box.on_change = std::make_shared<const ListboxChange>(
          [this](const ListboxValues& v, fw::Window&, fw::App&) { changes.push_back(v); });
      box.on_highlight = std::make_shared<const ListboxHighlightCallback>(
          [this](std::size_t i, fw::Window&, fw::App&) { highlights.push_back(i); });
      if (configure) configure(box);
      return fw::AnyElement(overlay_testing::full_root().child(std::move(box).render(w, a)));
    });
  }
  // Collects the option nodes in tree order. The pointers lead into the window's accessibility
  // tree, so use them before the next draw and call again after it.
  std::vector<const fw::accessibility::Node*> options() {
    std::vector<const fw::accessibility::Node*> out;
    for (const auto& n : h.window().accessibility_tree().nodes) {
      if (n.role == Role::Option) out.push_back(&n);
    }
    return out;
  }
  // Compares whole texts, not parts: "No matching data" does not count as "No data".
  bool shows_text(std::string_view text) {
    for (const auto& t : h.window().accessibility_tree().texts) {
      if (t == text) return true;
    }
    return false;
  }
};

// Takes "group-entry", both from zero, with headings and separators counted: under a leading
// heading, the first item is "0-1".
fw::ElementId listbox_row(std::string_view id) { return fw::child_id(kBox, id); }

TEST(Listbox, KeyboardOnTheFocusedListbox) {
  ListboxFixture f;
  // One click focuses the listbox, chooses v1 and, through the hover, puts the cursor on row 1.
  f.h.win->click(f.h.win->center_of(listbox_row("0-1")));
  ASSERT_EQ(f.changes, (std::vector<ListboxValues>{{"v1"}}));
  f.changes.clear();
  f.highlights.clear();

  // The click focused the listbox; keys move the cursor from the clicked row's hover.
  f.h.win->keystroke("home");
  f.h.win->keystroke("home");  // unchanged, still reported
  f.h.win->keystroke("down");
  f.h.win->keystroke("shift-down");
  f.h.win->keystroke("a");  // letters never move
  // Home gives 0 twice, down gives 1, shift-down gives 2, and the letter adds nothing.
  EXPECT_EQ(f.highlights, (std::vector<std::size_t>{0, 0, 1, 2}));
  f.h.win->keystroke("enter");
  f.h.win->keystroke("up");
  f.h.win->keystroke("space");
  // Enter takes v2 at cursor 2; up moves to 1, where space takes v1. In single mode each choice
  // replaces the last one.
  EXPECT_EQ(f.changes, (std::vector<ListboxValues>{{"v2"}, {"v1"}}));

  // Choosing the selected item again in single mode reports nothing.
  f.h.win->keystroke("enter");
  EXPECT_EQ(f.changes.size(), 2u);

  // The shown selection follows the owned value.
  const auto opts = f.options();
  // Must hold before the options are indexed below.
  ASSERT_EQ(opts.size(), 3u);
  EXPECT_FALSE(opts[0]->properties.selected);
  EXPECT_TRUE(opts[1]->properties.selected);
  EXPECT_EQ(opts[1]->name, "L v1");
}

// With `value` set by the caller, a click reports a proposed value and changes nothing on screen
// until the caller passes a new one.
TEST(Listbox, ControlledValueAndMultiple) {
  ListboxFixture f;
  f.configure = [](Listbox& b) {
    b.value = ListboxValues{"v0"};
    b.multiple = true;
  };
  f.h.refresh();
  // Adds v2 to the passed {v0}. The next click removes v0 from that same {v0}, which gives an
  // empty list and not {v2}.
  f.h.win->click(f.h.win->center_of(listbox_row("0-2")));
  f.h.win->click(f.h.win->center_of(listbox_row("0-0")));
  // The caller keeps "v0": each change starts from the value it passed.
  EXPECT_EQ(f.changes, (std::vector<ListboxValues>{{"v0", "v2"}, {}}));
  EXPECT_TRUE(f.options()[0]->properties.selected);
  EXPECT_FALSE(f.options()[2]->properties.selected);
}

TEST(Listbox, HoverHighlightsOnlyOnChange) {
  ListboxFixture f;
  const fw::Point p = f.h.win->center_of(listbox_row("0-1"));
  f.h.win->move_to(p);
  // Three pixels to the right is still row 1, so this move must report nothing.
  f.h.win->move_to({p.x + 3, p.y});
  f.h.win->move_to(f.h.win->center_of(listbox_row("0-2")));
  EXPECT_EQ(f.highlights, (std::vector<std::size_t>{1, 2}));
}

TEST(Listbox, SearchFieldRoutesArrowsAndEnterToTheList) {
  ListboxFixture f;
  std::optional<fw::Entity<InputState>> input;
  f.configure = [&](Listbox& b) {
    // Made once, since the fixture draws many times and a new state per draw would lose the typed
    // text and the focus.
    if (!input) input = new_input_state_with_str(f.h.app());
    b.search_input = input;
    // Read again on each draw, so the list is filtered by what the field holds at that moment.
    b.search_term = *input->read(f.h.app()).text;
    b.on_search_change = nullptr;
  };
  f.h.refresh();
  // The first refresh created the input state, so its focus handle exists now.
  f.h.window().focus(input->read(f.h.app()).focus_handle);
  f.h.refresh();
  // Matches all three labels. The first down lands on row 0 and the second on row 1, so enter
  // chooses v1.
  f.h.win->type_text("L v");
  f.h.win->keystroke("down");
  f.h.win->keystroke("down");
  f.h.win->keystroke("enter");
  EXPECT_EQ(f.changes, (std::vector<ListboxValues>{{"v1"}}));
  const auto caret = input->read(f.h.app()).selected_range;
  f.h.win->keystroke("up");
  EXPECT_EQ(input->read(f.h.app()).selected_range, caret) << "the caret stays";
  // Home edits the text field, not the list.
  f.highlights.clear();
  // The caret stands after "L v", so home has somewhere to go and the changed range proves the
  // field took the key.
  f.h.win->keystroke("home");
  EXPECT_TRUE(f.highlights.empty());
  EXPECT_NE(input->read(f.h.app()).selected_range, caret);

  // An empty result still swallows the keys, and the text names the term.
  f.h.win->keystroke("end");
  // End put the caret behind the text again, so the term becomes "L vzz", which no label contains.
  f.h.win->type_text("zz");
  EXPECT_TRUE(f.shows_text("No matching data"));
  const auto before = input->read(f.h.app()).selected_range;
  f.h.win->keystroke("up");
  f.h.win->keystroke("enter");
  EXPECT_EQ(input->read(f.h.app()).selected_range, before);
  // Still the one change from before: enter had no row to choose.
  EXPECT_EQ(f.changes.size(), 1u);
}

TEST(Listbox, EmptyAndLoadingStates) {
  ListboxFixture f;
  // The group is not empty, yet a heading and a separator are nothing to choose, so the empty text
  // shows.
  f.items = {ListboxGroup{ListboxItem::heading("H"), ListboxItem::separator()}};
  f.h.refresh();
  EXPECT_TRUE(f.shows_text("No data"));

  f.items = {listbox_group_of({"a"})};
  f.items[0][0].disabled = true;
  f.h.refresh();
  EXPECT_FALSE(f.shows_text("No data")) << "only disabled items are still a list";
  EXPECT_EQ(f.options().size(), 1u);

  f.configure = [](Listbox& b) {
    b.search_term = "x";
    // The list does no filtering of its own here and gets no items, so the term alone decides
    // between "No matching data" and "No data".
    b.ignore_filter = true;
    b.items = {ListboxGroup{}};
  };
  f.h.refresh();
  EXPECT_TRUE(f.shows_text("No matching data"));

  // Replaces the earlier `configure`, so the box is back on `f.items` with its one disabled row.
  // Loading must hide that row too.
  f.configure = [](Listbox& b) { b.loading = true; };
  f.h.refresh();
  EXPECT_TRUE(f.h.win->find(fw::child_id(kBox, "loading")));
  EXPECT_TRUE(f.options().empty());
}

TEST(Listbox, DisabledAndEmbedded) {
  ListboxFixture f;
  f.configure = [](Listbox& b) {
    b.disabled = true;
    b.autofocus = true;
  };
  f.h.refresh();
  // Gives autofocus time to act, so that the missing focus is not merely early.
  f.h.advance(std::chrono::milliseconds(50));
  EXPECT_FALSE(f.h.window().focused_handle()) << "no autofocus";
  // Neither the click, the hover it brings nor the key may reach a callback.
  f.h.win->click(f.h.win->center_of(listbox_row("0-0")));
  f.h.win->keystroke("down");
  EXPECT_TRUE(f.changes.empty());
  EXPECT_TRUE(f.highlights.empty());
  EXPECT_EQ(f.h.win->style_of(kBox)->opacity, 0.75f);
  // Clears any focus so that the tab search starts afresh.
  f.h.window().blur();
  f.h.window().focus_next();
  EXPECT_FALSE(f.h.window().focused_handle()) << "not a tab stop";

  f.configure = [](Listbox& b) { b.embedded = true; };
  f.h.refresh();
  f.h.window().focus_next();
  EXPECT_FALSE(f.h.window().focused_handle());
  // Counter-check: with neither flag set the same step does reach the listbox, so the failures
  // above come from `disabled` and `embedded`.
  f.configure = nullptr;
  f.h.refresh();
  f.h.window().focus_next();
  EXPECT_TRUE(f.h.window().focused_handle());
}

TEST(Listbox, ProvidedSizeAndColourComeFromTheInnermostFrameThatSetsThem) {
  // Outer frame: size and colour; inner frame: size only.
  auto outer = std::make_shared<ProviderEntry>();
  // Size and colour are resolved separately: the inner frame's missing colour does not hide the
  // one set here.
  outer->defaults.set(ListboxDefaults{ComponentSize::Xs, theme::ColorRole::Error});
  auto inner = std::make_shared<ProviderEntry>();
  inner->defaults.set(ListboxDefaults{ComponentSize::Xl, std::nullopt});
  // One row per way of resolving: which values the caller marks as its own, whether the field is
  // invalid, and the row height and border that follow. Height 40 belongs to the inner xl, 32 to
  // the caller's md.
  struct Case {
    bool size_set, color_set, invalid;
    float row_height;
    bool error_border;
  } cases[] = {
      {false, false, false, 40, true},  // the inner size, the outer colour
      {true, true, false, 32, false},   // the caller's md and primary
      {false, false, true, 40, false},  // no provided colour while the field is invalid
  };
  for (const Case& c : cases) {
    ListboxFixture f;
    // Replaces the fixture's root, so `configure` and the recording callbacks play no part here.
    f.h.set([&](fw::Window& w, fw::App& a) {
      // Scopes nest in the order they are declared, and both must still be alive while `render`
      // looks up the defaults.
      ProviderScope o(a, outer);
      ProviderScope i(a, inner);
      Listbox box(kBox);
      box.items = f.items;
      box.highlight = true;  // the border shows the accent at rest
      // The box holds md and primary either way; these flags tell a value the caller chose from an
      // untouched default.
      box.size_set = c.size_set;
      box.color_set = c.color_set;
      if (c.invalid) box.field = FormFieldContext{.invalid = true};
      return fw::AnyElement(overlay_testing::full_root().child(std::move(box).render(w, a)));
    });
    const theme::ResolvedTheme& th = theme::current_resolved_theme(f.h.app());
    EXPECT_EQ(f.h.win->find(listbox_row("0-0"))->size.height, c.row_height) << c.size_set;
    const fw::Hsla border = f.h.win->style_of(kBox)->border_color;
    EXPECT_EQ(border == th.error, c.error_border) << c.size_set << c.invalid;
    // Checked along with the error colour, so that a border in some third colour fails too.
    EXPECT_EQ(border == th.primary, !c.error_border) << c.size_set << c.invalid;
  }
}

// The alpha of the focus ring as the last frame painted it (the listbox's is the only shadow).
float painted_ring_alpha(const fw::Window& w) {
  // Stays -1 if no shadow was painted at all, so a result near 0 means a ring that is there but
  // transparent.
  float alpha = -1;
  for (const auto& p : w.scene().primitives) {
    if (const auto* s = std::get_if<fw::PaintShadow>(&p.kind)) {
      // Keeps the strongest shadow if the scene holds several.
      alpha = std::max(alpha, fw::to_rgba(s->shadow.color).a);
    }
  }
  return alpha;
}

TEST(Listbox, FrameTurnsActiveOnKeysOrTheSearchField) {
  using namespace std::chrono_literals;
  ListboxFixture f;
  // At full strength the ring has a quarter of the primary colour's alpha.
  const float full = fw::to_rgba(theme::current_resolved_theme(f.h.app()).primary).a * 0.25f;
  const auto ring = [&] { return painted_ring_alpha(f.h.window()); };
  // Allows half a step of an 8-bit colour channel.
  EXPECT_NEAR(ring(), 0.0f, 0.5f / 255);
  f.h.win->click(f.h.win->center_of(listbox_row("0-0")));
  f.h.advance(200ms);
  EXPECT_NEAR(ring(), 0.0f, 0.5f / 255) << "a pointer focus leaves the frame at rest";
  // The first key after a pointer focus turns the frame active. Read at once, the fade has barely
  // begun; 200 ms later it is complete.
  f.h.win->keystroke("down");
  // The ring fades in with the border instead of standing there at once.
  EXPECT_LT(ring(), full / 2);
  f.h.advance(200ms);
  EXPECT_NEAR(ring(), full, 1.0f / 255);

  std::optional<fw::Entity<InputState>> input;
  // A second fixture starts without focus or a half-run fade. `full` still applies, as both use
  // the same theme.
  ListboxFixture g;
  g.configure = [&](Listbox& b) {
    if (!input) input = new_input_state_with_str(g.h.app());
    b.search_input = input;
  };
  g.h.refresh();
  const auto field_ring = [&] { return painted_ring_alpha(g.h.window()); };
  EXPECT_NEAR(field_ring(), 0.0f, 0.5f / 255);
  // Unlike a click on a row, a pointer focus on the search field does light the frame.
  g.h.win->click(g.h.win->center_of(fw::child_id(kBox, "filter")));
  g.h.advance(200ms);
  EXPECT_NEAR(field_ring(), full, 1.0f / 255) << "a click into the search field";
}

TEST(Listbox, AvatarShowsInitialsWithoutOrAfterAFailedPicture) {
  ListboxFixture f;
  ListboxGroup g;
  g.emplace_back("a", "Ann");
  // Names no picture, so the initials of "blue river", BR, are shown without waiting for a load.
  g.back().leading = ItemLeading{ItemLeading::Avatar{AvatarSpec{std::nullopt, std::nullopt, "blue river", {}, {}}}};
  g.emplace_back("b", "Bob");
  // The picture cannot be loaded, so the initials appear after the failure. The name starts with a
  // non-ASCII letter to check that it is upper-cased as well: ÉZ.
  g.back().leading = ItemLeading{ItemLeading::Avatar{AvatarSpec{"no-such-picture", std::nullopt, "émile zola", {}, {}}}};
  f.items = {g};
  f.h.refresh();
  // The failure may arrive some frames later, so this waits in steps of 50 ms, ten at most, and
  // stops once the initials show.
  for (int i = 0; i < 10 && !f.shows_text("ÉZ"); ++i) {
    f.h.advance(std::chrono::milliseconds(50));
    f.h.refresh();
  }
  EXPECT_TRUE(f.shows_text("BR"));
  EXPECT_TRUE(f.shows_text("ÉZ"));
}

// Virtual mode and scrolling place rows by computed heights instead of measured ones, so the model
// must match the real layout exactly, for each size and both paddings, or rows would land off
// their place.
TEST(Listbox, LayoutAgreesWithTheHeightModel) {
  // Casts 0 to 4 to the size enum, so a size added to the enum needs a higher bound here.
  for (int s = 0; s < 5; ++s) {
    for (bool embedded : {false, true}) {
      ListboxFixture f;
      const auto size = static_cast<ComponentSize>(s);
      ListboxGroup g;
      g.push_back(ListboxItem::heading("A heading long enough to be cut on one line, surely, yes"));
      g.emplace_back("plain", "plain");
      g.emplace_back("described", "described");
      g.back().description = "a description";
      g.push_back(ListboxItem::separator());
      g.emplace_back("text", "text");
      g.back().leading = ItemLeading{ItemLeading::Text{"Ab"}};
      g.emplace_back("icon", "icon");
      g.back().leading = ItemLeading{ItemLeading::Icon{"i-lucide-check"}};
      g.emplace_back("chip", "chip");
      g.back().leading = ItemLeading{ItemLeading::Chip{3}};
      f.items = {g, listbox_group_of({"z"})};
      f.configure = [&](Listbox& b) {
        b.size = size;
        b.size_set = true;
        b.embedded = embedded;
        // High enough that the list does not scroll, which leaves each row at its unscrolled
        // offset from the content's top.
        b.max_height = 2000;
      };
      f.h.refresh();
      const auto spans = listbox_navigable_spans(f.items, size, embedded);
      const fw::Bounds content = *f.h.win->find(fw::child_id(kBox, "content"));
      // Ids of the choosable rows in span order; "0-0" is the heading and "0-3" the separator,
      // which have no span. The loop runs over the spans, so an item added above needs its id
      // here, or the index runs past the end.
      const char* rows[] = {"0-1", "0-2", "0-4", "0-5", "0-6", "1-0"};
      for (std::size_t i = 0; i < spans.size(); ++i) {
        const fw::Bounds b = *f.h.win->find(listbox_row(rows[i]));
        EXPECT_EQ(b.origin.y - content.origin.y, spans[i].top) << s << " " << rows[i];
        EXPECT_EQ(b.size.height, spans[i].bottom - spans[i].top) << s << " " << rows[i];
      }
    }
  }
}

// Returns the first painted text equal to `text`, or null if there is none. The pointer leads into
// the window's scene, so it is for use before the next draw.
const fw::PaintText* painted(const fw::Window& w, std::string_view text) {
  for (const fw::Primitive& p : w.scene().primitives) {
    if (const auto* t = std::get_if<fw::PaintText>(&p.kind); t && t->text == text) return t;
  }
  return nullptr;
}

// A heading too long for a narrow list runs on in one line with nothing cut off; a text leading
// is a 1.25 rem box with 1.125 rem text on a 1.75 rem line, as tall as the row's line in the two
// smallest sizes.
TEST(Listbox, HeadingsAreNeverCutAndTextLeadingsAreGlyphBoxes) {
  const std::string heading = "A heading far too long for a list this narrow to hold";
  for (const ComponentSize size :
       {ComponentSize::Xs, ComponentSize::Sm, ComponentSize::Md, ComponentSize::Xl}) {
    ListboxFixture f;
    ListboxGroup g{ListboxItem::heading(heading)};
    g.emplace_back("flag", "flag");
    g.back().leading = ItemLeading{ItemLeading::Text{"Ab"}};
    f.items = {g};
    f.configure = [&](Listbox& b) {
      b.size = size;
      b.size_set = true;
    };
    // Puts the list in a 120 px wide parent so that the heading cannot fit. This replaces the
    // fixture's root, so it has to call `configure` itself.
    f.h.set([&f](fw::Window& w, fw::App& a) {
      Listbox box(kBox);
      box.items = f.items;
      f.configure(box);
      return fw::AnyElement(overlay_testing::full_root().child(
          fw::div().w(fw::px(120)).child(std::move(box).render(w, a))));
    });
    const auto at = static_cast<int>(size);
    const fw::PaintText* title = painted(f.h.window(), heading);
    ASSERT_NE(title, nullptr) << at;
    EXPECT_FALSE(title->style.truncation.has_value()) << at;
    EXPECT_EQ(title->style.white_space, fw::WhiteSpace::NoWrap) << at;

    const fw::PaintText* glyph = painted(f.h.window(), "Ab");
    ASSERT_NE(glyph, nullptr) << at;
    // With 16 px to the rem, 1.125 rem is 18 and the 1.75 rem line is 28.
    EXPECT_EQ(glyph->font_size, 18) << at;
    EXPECT_EQ(glyph->line_height, 28) << at;
    const fw::Bounds row = *f.h.win->find(listbox_row("0-1"));
    const fw::PaintText* label = painted(f.h.window(), "flag");
    ASSERT_NE(label, nullptr) << at;
    const ListboxRowMetrics& m = listbox_row_metrics(size);
    // The label starts after the row's inset, which equals `padding_y`, the 20 px glyph box (1.25
    // rem) and the gap.
    EXPECT_EQ(label->bounds.origin.x - row.origin.x, m.padding_y + 20 + m.gap) << at;
    // The glyph must not make the row taller than its padding and one text line.
    EXPECT_EQ(row.size.height, 2 * m.padding_y + m.line_height) << at;
  }
}

TEST(Listbox, KeepsTheHighlightInViewOnlyWhenItMoves) {
  ListboxFixture f;
  f.items = {listbox_group_of({"a", "b"}), listbox_group_of({"c", "d"})};
  // Four rows in two groups are 141 px high down to the last row's bottom, so a 100 px box has to
  // scroll.
  f.configure = [](Listbox& b) { b.max_height = 100; };
  f.h.refresh();
  // Row top measured from the visible box, so it falls below zero once the row has scrolled out at
  // the top.
  const auto top_of = [&](const char* row) {
    return f.h.win->find(listbox_row(row))->origin.y -
           f.h.win->find(fw::child_id(kBox, "content"))->origin.y;
  };
  f.h.win->click(f.h.win->center_of(listbox_row("0-0")));
  // Three steps reach the last row from row 0. The fourth stays there, since `loop` is off.
  for (int i = 0; i < 4; ++i) f.h.win->keystroke("down");
  // The row spans 109 to 141. To bring its bottom to the edge of the 100 px view the list scrolls
  // by 141 - 100 = 41, just as far as needed.
  EXPECT_EQ(top_of("1-1"), 109 - 41) << "scrolled to 41";
  f.h.win->keystroke("home");
  EXPECT_EQ(top_of("0-0"), 0) << "scrolled to 4, the row's top";
  // The wheel moves the list; drawing again with the same highlight leaves it there.
  f.h.win->scroll(f.h.win->center_of(listbox_row("0-1")),
                  fw::ScrollDelta{fw::ScrollDelta::Kind::Pixels, {0, -30}});
  // Lets the wheel scroll come to rest before its position is taken as the baseline.
  f.h.advance(std::chrono::seconds(1));
  f.h.refresh();
  const float scrolled = top_of("0-0");
  EXPECT_LT(scrolled, 0);
  // Another draw with an unchanged highlight must not pull the list back to the highlighted row.
  f.h.refresh();
  EXPECT_EQ(top_of("0-0"), scrolled);
}

TEST(Listbox, VirtualWindowAndOptionPositions) {
  ListboxFixture f;
  // Within a group, headings and separators count in both numbers: "b" is 3 of 5.
  f.items = {{ListboxItem::heading("H"), ListboxItem("a", "a"), ListboxItem("b", "b"),
              ListboxItem::separator(), ListboxItem("c", "c")},
             {ListboxItem("d", "d")}};
  f.h.refresh();
  using Position = std::pair<std::optional<int>, std::optional<int>>;
  std::map<std::string, Position> positions;
  for (const auto* o : f.options()) {
    // Position and size are counted per group, so "d", alone in the second group, is 1 of 1.
    positions[o->name] = {o->properties.position_in_set, o->properties.set_size};
  }
  EXPECT_EQ(positions, (std::map<std::string, Position>{
                           {"a", {2, 5}}, {"b", {3, 5}}, {"c", {5, 5}}, {"d", {1, 1}}}));

  ListboxGroup many{ListboxItem::heading("Head")};
  for (int i = 0; i < 1000; ++i) many.emplace_back("v" + std::to_string(i), "row " + std::to_string(i));
  f.items = {many};
  f.configure = [](Listbox& b) { b.virtualize = true; };
  f.h.refresh();
  auto opts = f.options();
  // At most 32 of the 1000 rows may be built.
  EXPECT_LE(opts.size(), 20u + 12u);
  ASSERT_FALSE(opts.empty());
  EXPECT_EQ(opts[0]->name, "row 0");
  // Positions count every entry of the flat list, the heading too.
  EXPECT_EQ(opts[0]->properties.position_in_set, 2);
  // The size still covers the whole group, 1000 rows and the heading, though few of them exist as
  // elements.
  EXPECT_EQ(opts[0]->properties.set_size, 1001);

  // Moving the cursor to row 500 scrolls to where the model puts it.
  f.configure = [](Listbox& b) {
    b.virtualize = true;
    b.highlighted = 500;
  };
  // Drawn twice, since the scroll moves while a frame is being drawn and the rows built must fit
  // where it ended.
  f.h.refresh();
  f.h.refresh();
  bool found = false;
  for (const auto* o : f.options()) {
    if (o->name == "row 500") {
      found = true;
      // "row 500" follows 500 rows and the heading, so it is entry 502 counted from one, and
      // "0-501" as an id counted from zero.
      EXPECT_EQ(o->properties.position_in_set, 502);
    }
  }
  EXPECT_TRUE(found);
  EXPECT_LE(f.options().size(), 8u + 24u);
  // The model put the row's bottom at the view's bottom; the drawn row lies exactly there.
  const fw::Bounds view = *f.h.win->find(fw::child_id(kBox, "content"));
  const fw::Bounds row = *f.h.win->find(listbox_row("0-501"));
  EXPECT_EQ(row.origin.y + row.size.height, view.origin.y + view.size.height);
}

TEST(Listbox, EndReachedOncePerCount) {
  ListboxFixture f;
  int ends = 0;
  // Captured by reference, so flipping it takes effect at the next draw.
  bool loading = false;
  f.configure = [&](Listbox& b) {
    b.loading = loading;
    b.on_end_reached =
        std::make_shared<const ListboxEndReached>([&](fw::Window&, fw::App&) { ++ends; });
  };
  // A list that does not overflow is never at its end.
  f.h.refresh();
  f.h.refresh();
  // Three rows fit into the default height of 240, so there is no end to scroll to.
  EXPECT_EQ(ends, 0);

  ListboxGroup many;
  for (int i = 0; i < 30; ++i) many.emplace_back("v" + std::to_string(i), "r");
  f.items = {many};
  f.h.refresh();
  EXPECT_EQ(ends, 0);
  // A point in the window, not tied to the row. It stays over the box after the rows have moved,
  // so the later scrolls can use it again.
  const fw::Point p = f.h.win->center_of(listbox_row("0-0"));
  // 20 times 200 px is 4000, far more than 30 rows of 32 px, so the list surely ends up at its
  // bottom.
  for (int i = 0; i < 20; ++i) f.h.win->scroll(p, fw::ScrollDelta{fw::ScrollDelta::Kind::Pixels, {0, -200}});
  f.h.advance(std::chrono::seconds(2));
  f.h.refresh();
  EXPECT_EQ(ends, 1);
  f.h.refresh();
  // Still at the end, but 30 entries have been reported already, so drawing again adds nothing.
  EXPECT_EQ(ends, 1);
  // While loading, a grown list still at the end of its last layout does not ask again.
  many.emplace_back("more", "r");
  f.items = {many};
  loading = true;
  f.h.refresh();
  EXPECT_EQ(ends, 1);
  loading = false;
  f.h.refresh();
  // The list has grown to 31 entries, so it is scrolled to its new end. That count has not been
  // reported yet, hence the second call.
  for (int i = 0; i < 20; ++i) f.h.win->scroll(p, fw::ScrollDelta{fw::ScrollDelta::Kind::Pixels, {0, -200}});
  f.h.advance(std::chrono::seconds(2));
  f.h.refresh();
  EXPECT_EQ(ends, 2);
}

}  // namespace
}  // namespace vorl::components
