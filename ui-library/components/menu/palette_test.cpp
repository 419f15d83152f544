/*
 * Drives a command palette in a test window with key, text, pointer and wheel events, then checks
 * what was drawn, highlighted and reported. `PaletteFixture` rebuilds the palette on each render
 * from its `groups`, then lets `adjust` change it, so a test edits those members and calls
 * `h.refresh()`. During the draw a leading slot fills `rows` and `lit`, while the palette's
 * callbacks append to `log` in the order they fire. Later tests turn that slot off to look at the
 * rows' own icons, text and colours through the drawn elements, the scene and the accessibility
 * tree.
 */
#include "ui-library/components/menu/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/element/text.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/input/view.h"
#include "ui-library/components/items_query/items_query.h"
#include "ui-library/components/menu/items.h"
#include "ui-library/components/navigation/testing/nav_window.h"
#include "ui-library/components/overlay/overlay_testing.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using fw::accessibility::Role;
using overlay_testing::abs_box;
using overlay_testing::full_root;
using overlay_testing::Harness;

const fw::ElementId kPalette("palette");

// Row numbers run on across groups: "item" 3 is the first row of the second group, not the fourth
// of the first.
fw::ElementId palette_child(std::string_view name, std::size_t n) {
  return format_element_id(kPalette, name, n);
}

CommandPaletteItem command(std::string label, std::string value) {
  CommandPaletteItem item;
  item.label = std::move(label);
  item.value = std::move(value);
  return item;
}

// Positions with the empty term: 0 new, 1 open (disabled), 2 theme (children) | 3 settings,
// 4 help (keeps the values), 5 quit.
std::vector<CommandPaletteGroup> command_groups() {
  CommandPaletteItem create = command("New file", "new");
  create.kbds = {"ctrl", "n"};
  create.description = "Create a file";
  CommandPaletteItem open = command("Open", "open");
  open.disabled = true;
  CommandPaletteItem dark = command("Dark", "dark");
  // Two nested levels: theme opens light and dark, and dark opens dim and midnight. The level
  // tests walk down and back through both.
  dark.children = {command("Dim", "dim"), command("Midnight", "midnight")};
  CommandPaletteItem theme = command("Theme", "theme");
  theme.children = {command("Light", "light"), dark};
  theme.placeholder = "Pick a theme…";
  CommandPaletteItem settings = command("Settings", "settings");
  settings.suffix = "prefs";
  CommandPaletteItem help = command("Help", "help");
  help.keep_value = true;

  CommandPaletteGroup actions;
  actions.id = "actions";
  actions.label = "Actions";
  actions.items = {create, open, theme};
  CommandPaletteGroup go;
  // This group is left without an id, which the group id test relies on to see the name made from
  // its position.
  go.label = "Go";
  go.items = {settings, help, command("Quit", "quit")};
  return {actions, go};
}

void log_selections(std::vector<CommandPaletteItem>& items, std::vector<std::string>& log) {
  for (CommandPaletteItem& item : items) {
    // The handler keeps a reference to `log`, which must outlive the items. Items put into the
    // groups later have no handler and log only their "values:" entries.
    item.on_select = [&log](const std::string& v, fw::Window&, fw::App&) {
      log.push_back("select:" + v);
    };
    // Sub-levels are copied from their parent item when opened, so the children need their
    // handlers before that happens.
    log_selections(item.children, log);
  }
}

std::string joined(const std::vector<std::string>& values) {
  std::string out;
  // {"quit", "new"} becomes "quit,new"; no values give an empty text, logged as a bare "values:".
  for (const std::string& v : values) out += (out.empty() ? "" : ",") + v;
  return out;
}

// A palette in a test window, with the real key bindings. A leading slot records each drawn
// row's value and highlighted flag, in position order.
struct PaletteFixture {
  Harness h;
  std::optional<fw::Entity<InputState>> input;
  // Both vectors are indexed by position and describe the latest render only.
  std::vector<std::string> rows;
  std::vector<bool> lit;
  std::vector<CommandPaletteGroup> groups = command_groups();
  std::vector<std::string> log;
  // Counts the keys that bubbled past the palette to the root, which is how `passes` tells a
  // consumed key from one let through.
  int keys_at_root = 0;
  fw::Size box{400, 420};
  bool record_rows = true;  // off: rows draw their own leading element
  // Called at the end of each build, so it overrides the fixture's own settings. What it does to
  // `groups` changes that frame's copy, not the fixture's member.
  std::function<void(CommandPalette&)> adjust = [](CommandPalette&) {};

  // `first` is in place before the first frame, as needed for options that act then, such as
  // `disabled`, `autofocus` and `default_value`. Assigning `adjust` afterwards shows from the next
  // render on.
  explicit PaletteFixture(std::function<void(CommandPalette&)> first = {},
                          fw::Size size = {1280, 800})
      : h(size) {
    if (first) adjust = std::move(first);
    h.t.update([](fw::App& app) {
      register_library_actions(app);
      register_focus_bindings(app);
      register_text_input_bindings(app);
    });
    h.window().set_recording_styles(true);
    for (CommandPaletteGroup& g : groups) log_selections(g.items, log);
    // The closure holds `this` for as long as the harness may render, so a fixture must stay where
    // it was constructed.
    h.set([this](fw::Window&, fw::App& a) -> fw::AnyElement {
      // Created in the first render and kept, so the text and focus last while the palette element
      // is rebuilt around it.
      if (!input) input = new_input_state_with_str(a);
      // Without clearing, a shorter result list would leave rows of the previous render behind it.
      rows.clear();
      lit.clear();
      CommandPalette palette(kPalette);
      if (record_rows) palette.item_slots.push_back(
          {std::nullopt, PalettePart::Leading,
           [this](const PaletteResultRow& row, const PaletteItemContext& c, fw::Window&,
                  fw::App&) {
             // Sized by position because a virtual list may draw only rows near the end: if 990 is
             // the first one drawn, the entries before it stay empty and unlit.
             if (rows.size() <= c.position) {
               rows.resize(c.position + 1);
               lit.resize(c.position + 1);
             }
             rows[c.position] = row.item.value;
             // `active` is true for the highlighted row and also for an item marked active or
             // linking to the page shown, so more than one row can be lit.
             lit[c.position] = c.active;
             // The empty element stands in for the row's own leading icon, avatar or chip, so
             // tests about those turn `record_rows` off.
             return fw::AnyElement(fw::div());
           }});
      palette.groups = groups;
      palette.input_state = *input;
      palette.on_values_change = [this](const std::vector<std::string>& v, fw::Window&,
                                        fw::App&) { log.push_back("values:" + joined(v)); };
      palette.on_search_term_change = [this](const std::string& t, fw::Window&, fw::App&) {
        log.push_back("term:" + t);
      };
      palette.on_back = [this](bool, fw::Window&, fw::App&) { log.push_back("back"); };
      adjust(palette);
      // The root lies outside the palette, so its bubble listener sees a key only when the palette
      // did not stop it.
      fw::Div root = full_root().on_key_down(
          [this](const fw::KeyDownEvent&, fw::Window&, fw::App&) { ++keys_at_root; });
      root.child(abs_box("place", 20, 20, box.width, box.height)
                     .flex()
                     .flex_col()
                     .child(fw::AnyElement(std::move(palette))));
      return root;
    });
    h.win->draw();  // the deferred first focus
  }

  fw::App& app() { return h.app(); }
  // One group of `count` rows "Row n" (value "rn") in a box that shows about three.
  void make_long_list(int count) {
    // The search row takes part of the 160 px, leaving little room for rows. The new list is first
    // drawn at the next refresh, and callers raise the search limit to see all of it.
    box = {400, 160};
    groups.resize(1);
    groups[0].items.clear();
    for (int i = 0; i < count; ++i) {
      groups[0].items.push_back(command("Row " + std::to_string(i), "r" + std::to_string(i)));
    }
  }
  // The value of the highlighted row, "" when none.
  std::string highlight() {
    // The first lit row wins, so with items that are active by themselves the answer is the
    // highlight only when the highlight comes before them.
    for (std::size_t i = 0; i < lit.size(); ++i) {
      if (lit[i]) return rows[i];
    }
    return "";
  }
  std::vector<std::string> visible() { return rows; }
  // How far row `i` ends above the plain viewport's bottom edge.
  float gap_below(std::size_t i) {
    const auto viewport = h.win->find(format_element_id(kPalette, "viewport", 0));
    const auto row = h.win->find(format_element_id(kPalette, "item", i));
    // A missing element is recorded as a failure and gives -1, which no caller expects as a gap.
    EXPECT_TRUE(viewport && row);
    if (!viewport || !row) return -1;
    // A viewport ending at 180 and a row ending at 176 give 4; a row reaching below the edge gives
    // a negative number.
    return viewport->origin.y + viewport->size.height - (row->origin.y + row->size.height);
  }
  std::string text() { return *input->read(app()).text; }
  bool field_focused() { return input->read(app()).focus_handle.is_focused(h.window()); }
  // A press on the first group's label focuses the palette itself.
  void focus_container() {
    const auto group = h.win->find(format_element_id(kPalette, "group", 0));
    // A failed ASSERT in a helper ends only the helper; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(group);
    // The point lies just inside the group's top left corner, on its label, so the press runs no
    // row and adds nothing to the log.
    h.win->click({group->origin.x + 12, group->origin.y + 6});
    h.win->draw();
    ASSERT_FALSE(field_focused());
  }
  bool passes(std::string_view key) {
    // Compares with the count before the key, since earlier keys of the same test may already have
    // reached the root.
    const int before = keys_at_root;
    h.win->keystroke(key);
    return keys_at_root > before;
  }
  void keys(std::initializer_list<std::string_view> ks) {
    for (auto k : ks) h.win->keystroke(k);
  }
  bool drawn(const fw::ElementId& id) {
    for (const auto& [gid, b] : h.window().drawn_elements()) {
      // Compares the last part of the path only, so an icon is found whichever row or field it is
      // nested in.
      if (!gid.path.empty() && gid.path.back() == id) return true;
    }
    return false;
  }
  bool any_node_named(std::string_view name) {
    for (const auto& n : h.window().accessibility_tree().nodes) {
      if (n.name == name) return true;
    }
    return false;
  }
  // Where the loading icon is drawn: -1 before the field, 1 after it, 0 nowhere.
  int loading_side() {
    const auto icon = h.win->find(fw::ElementId("i-lucide-loader-circle"));
    const auto field = h.win->find(format_element_id(kPalette, "input", 0));
    // A palette without a field also gives 0, so this tells where the icon is only while the
    // search row is drawn.
    if (!icon || !field) return 0;
    return icon->origin.x < field->origin.x ? -1 : 1;
  }
  bool shows_text(std::string_view text) {
    for (const auto& t : h.window().accessibility_tree().texts) {
      if (t == text) return true;
    }
    return false;
  }
  const fw::accessibility::Node* node_named(std::string_view name, Role role) {
    for (const auto& n : h.window().accessibility_tree().nodes) {
      // The result points into the current accessibility tree; look the node up again after an
      // event that may redraw.
      if (n.name == name && n.role == role) return &n;
    }
    return nullptr;
  }
};

TEST(CommandPaletteKeys, ArrowsHomeAndEndSkipDisabledRowsAndLoopOnlyWhenAsked) {
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "loop" : "no loop");
    PaletteFixture f;
    f.adjust = [loop](CommandPalette& p) { p.loop = loop; };
    f.h.refresh();
    ASSERT_TRUE(f.field_focused()) << "the field takes the focus after the first frame";
    // The state's first sync clears the highlight, so an untouched palette has none although its
    // field is focused.
    EXPECT_EQ(f.highlight(), "");
    f.h.win->keystroke("down");
    EXPECT_EQ(f.highlight(), "new");
    f.h.win->keystroke("down");  // "open" is disabled
    EXPECT_EQ(f.highlight(), "theme");
    // From theme at 2 the three steps visit settings, help and quit, crossing the group border as
    // if it were one list.
    f.keys({"down", "down", "down"});
    EXPECT_EQ(f.highlight(), "quit");
    f.h.win->keystroke("down");
    // Down from the last row scans past the end: with `loop` it restarts at the first selectable
    // row, otherwise the highlight stays.
    EXPECT_EQ(f.highlight(), loop ? "new" : "quit");
    f.h.win->keystroke("up");
    // With `loop` the highlight had wrapped to the first row, so Up wraps back to quit; without it
    // Up merely steps from quit to help.
    EXPECT_EQ(f.highlight(), loop ? "quit" : "help");
  }

  // Up from nothing takes the last row; Home and End (container focused) skip disabled edges.
  PaletteFixture f;
  // Disabling both outer rows leaves theme (2) as the first selectable row and help (4) as the
  // last, so an edge key that ignored `disabled` would land elsewhere.
  f.groups[1].items.back().disabled = true;  // quit
  f.groups[0].items.front().disabled = true;  // new
  f.h.refresh();
  f.h.win->keystroke("up");
  EXPECT_EQ(f.highlight(), "help");
  // Home and End are handled by the container's key listener, which does nothing while the field
  // has the focus.
  f.focus_container();
  EXPECT_FALSE(f.passes("home"));
  EXPECT_EQ(f.highlight(), "theme");
  EXPECT_FALSE(f.passes("end"));
  EXPECT_EQ(f.highlight(), "help");
  // Every row disabled: the edges clear the highlight.
  for (auto& g : f.groups) {
    for (auto& item : g.items) item.disabled = true;
  }
  f.h.refresh();
  f.h.win->keystroke("home");
  // An edge key passes on the empty search result as the new highlight, whereas an arrow that
  // finds nothing keeps the current row.
  EXPECT_EQ(f.highlight(), "");
}

TEST(CommandPaletteKeys, EnterRunsTheHighlightedItemAndPassesOnWithoutOne) {
  PaletteFixture f;
  f.focus_container();
  EXPECT_TRUE(f.passes("enter")) << "nothing highlighted: the container lets Enter go on";
  EXPECT_FALSE(f.passes("down"));
  EXPECT_FALSE(f.passes("enter"));
  // One Enter reports the item's own handler first and the new values after it.
  EXPECT_EQ(f.log, (std::vector<std::string>{"select:new", "values:new"}));
  EXPECT_TRUE(f.passes("escape")) << "Escape belongs to the host";

  // In the field Enter is consumed all the same; typed text is the field's.
  PaletteFixture g;
  // Each typed character is a term of its own. The new rows under a focused field highlight their
  // first row, so Enter needs no arrow key before it.
  g.h.win->type_text("quit");
  g.h.win->keystroke("enter");
  EXPECT_EQ(g.log, (std::vector<std::string>{"term:q", "term:qu", "term:qui", "term:quit",
                                             "select:quit", "values:quit"}));
}

TEST(CommandPaletteKeys, ADisabledPaletteHighlightsAndRunsNothing) {
  PaletteFixture f([](CommandPalette& p) { p.disabled = true; });
  EXPECT_FALSE(f.field_focused()) << "no first focus while disabled";
  f.focus_container();
  // The container has the focus here, so these keys do reach the palette's listener; it finds no
  // selectable row, and Enter finds no highlight.
  f.keys({"down", "end", "enter"});
  f.h.win->move_to(f.h.win->center_of(palette_child("item", 0)));
  f.h.win->click(f.h.win->center_of(palette_child("item", 0)));
  EXPECT_EQ(f.highlight(), "");
  EXPECT_TRUE(f.log.empty());
}

TEST(CommandPaletteLevels, ChildrenOpenASubLevelAndBackspaceLeavesIt) {
  PaletteFixture f;
  f.h.win->type_text("th");
  // Entering the level also empties the field, so "th" does not go on to filter the children.
  f.h.win->keystroke("enter");  // theme, the first match
  ASSERT_EQ(f.visible(), (std::vector<std::string>{"light", "dark"}));
  EXPECT_EQ(f.text(), "");
  EXPECT_TRUE(f.h.win->find(palette_child("group", 0)));
  const fw::accessibility::Node* level = f.node_named("Theme", Role::Group);
  ASSERT_NE(level, nullptr) << "the sub-level's one group is labelled with the item";
  EXPECT_TRUE(f.any_node_named("Pick a theme…")) << "the level's placeholder names the field";
  EXPECT_TRUE(f.h.win->find(palette_child("back", 0)));

  // A grandchild level.
  f.keys({"down", "down", "enter"});
  // A new level opens with no highlight, so two Downs were needed: the first took light, the
  // second dark.
  EXPECT_EQ(f.visible(), (std::vector<std::string>{"dim", "midnight"}));
  EXPECT_NE(f.node_named("Dark", Role::Group), nullptr);

  // Backspace deletes while there is text, then goes back one level at a time.
  f.h.win->type_text("m");
  // The log is emptied after typing "m", leaving just the effect of the two Backspace presses to
  // compare.
  f.log.clear();
  f.h.win->keystroke("backspace");
  EXPECT_EQ(f.visible(), (std::vector<std::string>{"dim", "midnight"}));
  f.h.win->keystroke("backspace");
  EXPECT_EQ(f.visible(), (std::vector<std::string>{"light", "dark"}));
  // The first "term:" comes from deleting the "m". The second comes with the step back, which
  // reports an empty term although the field was empty already, and then "back".
  EXPECT_EQ(f.log, (std::vector<std::string>{"term:", "term:", "back"}));
  f.h.win->click(f.h.win->center_of(palette_child("back", 0)));
  // Six rows are the whole top level, the disabled one included.
  EXPECT_EQ(f.visible().size(), 6u);
  EXPECT_FALSE(f.h.win->find(palette_child("back", 0)));
  EXPECT_FALSE(f.field_focused()) << "the first focus runs once per state, not per level";

  // At the top an empty field's Backspace does nothing.
  f.input->read(f.app()).focus_handle.focus(f.h.window());
  f.h.win->draw();
  f.log.clear();
  f.h.win->keystroke("backspace");
  EXPECT_EQ(f.visible().size(), 6u);
  // With no level to leave, the step back stops before touching the field, so not even an empty
  // term is reported.
  EXPECT_TRUE(f.log.empty());
}

TEST(CommandPaletteLevels, GroupIdsNameTheSubLevelDepthAndEmptyIdsTheirPosition) {
  std::vector<std::string> ids;
  PaletteFixture f([&ids](CommandPalette& p) {
    ids.clear();  // the ids of the latest render
    p.label_slots.push_back({std::nullopt, [&ids](const CommandPaletteGroup& g, fw::Window&,
                                                  fw::App&) {
                               ids.push_back(g.id);
                               return fw::AnyElement(fw::text(g.label));
                             }});
  });
  // The first group keeps its own id; the second has none and is named after its index, 1.
  EXPECT_EQ(ids, (std::vector<std::string>{"actions", "group-1"}));
  f.h.win->click(f.h.win->center_of(palette_child("item", 2)));
  // The number is the depth of the level counted from 0: theme opens history-0, and dark inside it
  // opens history-1.
  EXPECT_EQ(ids, std::vector<std::string>{"history-0"});
  f.h.win->click(f.h.win->center_of(palette_child("item", 1)));
  EXPECT_EQ(ids, std::vector<std::string>{"history-1"});
  EXPECT_EQ(f.visible(), (std::vector<std::string>{"dim", "midnight"}));
}

TEST(CommandPaletteRun, SelectedValuesByMode) {
  // `clicks` are made in order on one fixture, so a later click starts from the values the earlier
  // ones left.
  struct Case {
    const char* name;
    bool multiple;
    std::vector<std::string> start;
    std::vector<std::size_t> clicks;  // row positions
    std::vector<std::string> expected;
    bool controlled = false;  // `start` passed as the controlled value
  };
  const Case cases[] = {
      {"single replaces", false, {"new"}, {5}, {"select:quit", "values:quit"}},
      // The row already selected is no change: nothing is stored or told.
      {"single on the selected row", false, {"quit"}, {5, 5}, {"select:quit", "select:quit"}},
      {"single on the controlled selected row", false, {"quit"}, {5}, {"select:quit"}, true},
      {"single controlled", false, {"new"}, {5}, {"select:quit", "values:quit"}, true},
      {"single on the current value tells nobody", false, {"new"}, {0}, {"select:new"}},
      {"multiple removes then appends at the end",
       true,
       {"new", "quit"},
       {0, 0},
       {"select:new", "values:quit", "select:new", "values:quit,new"}},
      {"keep_value runs the handler only", true, {"new"}, {4}, {"select:help"}},
      {"disabled rows ignore clicks", false, {}, {1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaletteFixture f([&c](CommandPalette& p) {
      p.multiple = c.multiple;
      // A controlled value is passed again on each render and changes only if the owner changes
      // it; a default is the start of a selection the palette keeps itself.
      if (c.controlled) {
        p.value = c.start;
      } else {
        p.default_value = c.start;
      }
    });
    // Each click looks its row up anew, since the click before may have caused a redraw.
    for (std::size_t row : c.clicks) f.h.win->click(f.h.win->center_of(palette_child("item", row)));
    EXPECT_EQ(f.log, c.expected);
  }
}

TEST(CommandPaletteHighlight, NewRowsPickTheFirstRowWhileFocusedAndASelectedOneOtherwise) {
  PaletteFixture f([](CommandPalette& p) { p.default_value = {"quit"}; });
  // The first sync picks nothing, so the term has to change the rows before a highlight is chosen
  // at all.
  f.h.win->type_text("i");
  const std::vector<std::string> rows = f.visible();
  ASSERT_NE(std::find(rows.begin(), rows.end(), "quit"), rows.end());
  // These two checks keep the test meaningful: if quit came first, picking the first row and
  // picking the selected one would look the same.
  ASSERT_NE(rows.front(), "quit");
  EXPECT_EQ(f.highlight(), rows.front()) << "focused: the first selectable row";

  // Focus elsewhere: the same new rows prefer the selected value.
  std::string term;
  // `term` is captured by reference and read on each render. It is empty for the first sync, so
  // changing it afterwards gives the palette new rows without typing or focusing the field.
  PaletteFixture g([&term](CommandPalette& p) {
    p.default_value = {"quit"};
    p.autofocus = false;
    p.search_term = term;
  });
  term = "i";
  g.h.refresh();
  EXPECT_EQ(g.text(), "i") << "a controlled term replaces the field's text";
  EXPECT_EQ(g.highlight(), "quit");
}

TEST(CommandPaletteHighlight, ThePointerHighlightsRowsAndLeavingThePaletteClearsIt) {
  PaletteFixture f;
  f.h.win->move_to(f.h.win->center_of(palette_child("item", 3)));
  EXPECT_EQ(f.highlight(), "settings");
  f.h.win->move_to(f.h.win->center_of(palette_child("item", 1)));  // disabled
  // Leaving row 3 does nothing and row 1 cannot be highlighted, so settings stays lit.
  EXPECT_EQ(f.highlight(), "settings");
  // The palette's box spans 20 to 420 across and 20 to 440 down, so this point is outside it.
  f.h.win->move_to({900, 700});
  EXPECT_EQ(f.highlight(), "");
  f.h.win->keystroke("up");
  // With the highlight cleared, Up starts from the end of the list, not from where the pointer
  // last was.
  EXPECT_EQ(f.highlight(), "quit");
}

// In the groups and in the virtual list alike, the row the pointer last entered is the highlight
// that Enter runs, after the keyboard moved it elsewhere.
TEST(CommandPaletteHighlight, ThePointerMovingBetweenRowsLeavesTheHighlightWhereItEntered) {
  for (const bool virtualize : {false, true}) {
    SCOPED_TRACE(virtualize ? "virtual list" : "groups");
    PaletteFixture f;
    f.adjust = [virtualize](CommandPalette& p) { p.virtualize = virtualize; };
    f.h.refresh();
    const auto hover = [&](std::size_t row) {
      f.h.win->move_to(f.h.win->center_of(palette_child("item", row)));
    };
    // The jumps go down and then up the list, so leave and enter events of different rows meet in
    // both directions.
    hover(0);
    hover(5);
    hover(3);
    EXPECT_EQ(f.highlight(), "settings");
    f.h.win->keystroke("up");
    // Up from settings at 3 leads to theme at 2, which makes the next hover a real change.
    EXPECT_NE(f.highlight(), "settings");
    hover(5);
    hover(3);
    f.h.win->keystroke("enter");
    // The pointer only highlights; the field still has the focus, and its Enter runs the row last
    // entered.
    EXPECT_EQ(f.log, (std::vector<std::string>{"select:settings", "values:settings"}));
  }
}

// Rows whose links share one path, their pages told apart by the query (one series of many), are
// lit as the current page only when their query names the page shown.
TEST(CommandPaletteHighlight, OnlyTheRowOfThePageShownIsLitAsCurrent) {
  PaletteFixture f([](CommandPalette& p) {
    // Without focus or new rows nothing is highlighted, so a lit row can only come from its link.
    p.autofocus = false;
    p.groups.resize(1);
    p.groups[0].items.clear();
    for (const char* id : {"a", "b", "c"}) {
      CommandPaletteItem item = command(std::string("Series ") + id, id);
      item.to = router::Location{"/series", std::string("source=local&manga=") + id, ""};
      p.groups[0].items.push_back(std::move(item));
    }
  });
  f.h.t.update([](fw::App& app) {
    auto nav = std::make_shared<testing::PathNavigator>("/series");
    // Path and "source" match all three links; "manga" alone tells them apart, so comparing just
    // the path would light every row.
    nav->current.query = "source=local&manga=b";
    const router::WindowId id{0};
    router::register_link_navigator(id, nav, std::vector<router::WindowId>{id}, app);
  });
  // The navigator was registered after the first frames, so the rows must be built again to see
  // the current page.
  f.h.refresh();
  ASSERT_EQ(f.rows, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(f.lit, (std::vector<bool>{false, true, false}));
}

TEST(CommandPaletteHighlight, TheHighlightedRowIsScrolledFourPixelsInsideTheViewport) {
  PaletteFixture f;
  f.make_long_list(30);
  f.adjust = [](CommandPalette& p) { p.search_options.limit = 100; };
  f.h.refresh();
  // The constructor already drew the default commands, so the long list counts as changed rows and
  // its first one is picked.
  ASSERT_EQ(f.highlight(), "r0") << "new rows while focused: the first";
  for (int i = 0; i < 7; ++i) f.h.win->keystroke("down");
  ASSERT_EQ(f.highlight(), "r7");
  // r7 lay below the viewport, so the reveal moves the list just far enough to leave the 4 px
  // inset under it, not to centre it.
  EXPECT_FLOAT_EQ(f.gap_below(7), 4);
  const auto viewport = f.h.win->find(palette_child("viewport", 0));
  ASSERT_TRUE(viewport);
  for (int i = 0; i < 7; ++i) f.h.win->keystroke("up");
  ASSERT_EQ(f.highlight(), "r0");
  const auto top = f.h.win->find(palette_child("item", 0));
  ASSERT_TRUE(top);
  // The viewport itself does not move, so its earlier bounds still serve. Going up, the row is
  // aligned with the top edge at the same inset.
  EXPECT_FLOAT_EQ(top->origin.y, viewport->origin.y + 4);
}

// Without the virtual list every result row is built on every render, near the viewport or not,
// and the far end is reached exactly.
TEST(CommandPaletteHighlight, EveryResultRowIsBuiltAndTheFarEndIsReachedExactly) {
  PaletteFixture f;
  f.make_long_list(200);
  f.adjust = [](CommandPalette& p) {
    p.search_options.limit = 1000;
    p.loop = true;
  };
  f.h.refresh();
  // The reveal reads bounds recorded by a layout, and the sync drops them when the rows change, so
  // the new rows must be laid out before Up can scroll to the last one.
  f.h.win->draw();
  EXPECT_TRUE(f.h.win->find(palette_child("item", 0)));
  // Row 150 lies far below a box showing about three rows, so finding it proves that rows outside
  // the viewport are built.
  EXPECT_TRUE(f.h.win->find(palette_child("item", 150)));
  ASSERT_EQ(f.highlight(), "r0");
  f.h.win->keystroke("up");  // wraps to the last row, far below
  f.h.win->draw();
  EXPECT_EQ(f.highlight(), "r199");
  // The position comes from the row's own recorded bounds, so two hundred rows add no estimating
  // error and the gap can be compared exactly.
  EXPECT_FLOAT_EQ(f.gap_below(199), 4);
  EXPECT_TRUE(f.h.win->find(palette_child("item", 0)));
}

TEST(CommandPaletteHighlight, KeyboardScrollingUnderARestingPointerKeepsTheKeyboardHighlight) {
  PaletteFixture f;
  f.make_long_list(30);
  f.adjust = [](CommandPalette& p) { p.search_options.limit = 100; };
  f.h.refresh();
  f.h.win->move_to(f.h.win->center_of(palette_child("item", 1)));
  ASSERT_EQ(f.highlight(), "r1");
  for (int i = 0; i < 6; ++i) {
    f.h.win->keystroke("down");
    f.h.win->draw();
  }
  // Six Downs from r1 end at r7 only if no row sliding under the pointer takes the highlight in
  // between; one that did would restart the count.
  EXPECT_EQ(f.highlight(), "r7") << "rows moving under the resting pointer are not hovered";
  f.h.win->move_to(f.h.win->center_of(palette_child("item", 5)));
  EXPECT_EQ(f.highlight(), "r5") << "moving the pointer hovers again";
}

TEST(CommandPaletteRender, EmptyStatesSearchRowAndGroups) {
  PaletteFixture f;
  f.groups.clear();
  f.h.refresh();
  // Without any groups the palette speaks of no data; when groups exist but the term matches none
  // of their rows, the other text is shown.
  EXPECT_TRUE(f.shows_text("No data"));
  f.groups = command_groups();
  f.h.win->type_text("zzz");
  EXPECT_TRUE(f.shows_text("No matching data"));
  EXPECT_FALSE(f.shows_text("No data"));

  // Groups swap ids with the result order; the second has the top border.
  PaletteFixture g;
  g.h.win->type_text("quit");
  ASSERT_EQ(g.visible(), std::vector<std::string>{"quit"});
  EXPECT_NE(g.node_named("Go", Role::Group), nullptr);
  EXPECT_TRUE(g.h.win->find(palette_child("group", 0)));
  // Only the second group has a match, and it is drawn as group 0: the ids count the groups shown,
  // not those given.
  EXPECT_FALSE(g.h.win->find(palette_child("group", 1)));
  g.h.win->keystroke("backspace");
  g.h.win->keystroke("backspace");
  g.h.win->keystroke("backspace");
  // Four presses delete "quit" one letter at a time and bring both groups back; a fifth would try
  // to leave a level.
  g.h.win->keystroke("backspace");
  auto second = g.h.win->style_of(palette_child("group", 1));
  auto first = g.h.win->style_of(palette_child("group", 0));
  ASSERT_TRUE(first && second);
  // The border separates a group from the one above it, so the first has none.
  EXPECT_FALSE(first->layout.border.top > 0);
  EXPECT_FLOAT_EQ(second->layout.border.top, 1);
}

TEST(CommandPaletteRender, SizesInputOffAndTheLoadingIcon) {
  PaletteFixture f;
  f.adjust = [](CommandPalette& p) {
    p.size = ComponentSize::Xl;
    p.loading = true;
  };
  f.h.refresh();
  const auto field = f.h.win->find(palette_child("input", 0));
  ASSERT_TRUE(field);
  // Checks that the icon lies left of the field, in the search icon's place.
  EXPECT_EQ(f.loading_side(), -1) << "the loading icon replaces the search icon";

  // Without a leading icon the loading icon takes the trailing slot.
  f.adjust = [](CommandPalette& p) {
    p.loading = true;
    // With the leading icon removed the loading icon has to go to the other side, where it takes
    // the place of the trailing one.
    p.icon.reset();
    p.trailing_icon = "i-lucide-x";
  };
  f.h.refresh();
  EXPECT_EQ(f.loading_side(), 1);
  EXPECT_FALSE(f.h.win->find(fw::ElementId("i-lucide-x"))) << "it replaces the trailing icon";

  // No search row: the palette's own handle takes the first focus.
  PaletteFixture g([](CommandPalette& p) { p.input = false; });
  EXPECT_FALSE(g.h.win->find(palette_child("input", 0)));
  EXPECT_FALSE(g.field_focused());
  // The key never reaches the root, which shows that the palette took both the focus and the key
  // without anything being clicked.
  EXPECT_FALSE(g.passes("down")) << "the palette itself has the focus and takes the key";
  EXPECT_EQ(g.highlight(), "new");
  const auto place = g.h.win->find(fw::ElementId("place"));
  const auto viewport = g.h.win->find(palette_child("viewport", 0));
  ASSERT_TRUE(place && viewport);
  EXPECT_FLOAT_EQ(viewport->origin.y, place->origin.y) << "no search row, no top border";
}

TEST(CommandPaletteRender, SearchRowHeightFollowsTheSize) {
  for (const auto& [size, height] : {std::pair{ComponentSize::Xs, 40.0f},
                                     std::pair{ComponentSize::Md, 48.0f},
                                     std::pair{ComponentSize::Xl, 56.0f}}) {
    PaletteFixture f;
    f.adjust = [size](CommandPalette& p) { p.size = size; };
    f.h.refresh();
    const auto area = f.h.win->find(palette_child("viewport", 0));
    const auto place = f.h.win->find(fw::ElementId("place"));
    ASSERT_TRUE(area && place);
    // The viewport starts below the search row and its 1 px border: 41, 49 and 57 px under the top
    // for the three sizes.
    EXPECT_FLOAT_EQ(area->origin.y - place->origin.y, height + 1) << "the row and the border";
  }
}

// The virtual list: no group containers, the wheel moves it with the library's spring (part of
// the way in the first frame, all of it once settled), and the highlight reveals its row.
TEST(CommandPaletteRender, VirtualizedRowsHaveNoGroupsScrollWithTheSpringAndFollowTheHighlight) {
  PaletteFixture f;
  f.make_long_list(1000);
  f.adjust = [](CommandPalette& p) {
    p.virtualize = true;
    p.loop = true;
    p.search_options.limit = 1000;
  };
  f.h.refresh();
  EXPECT_FALSE(f.h.win->find(palette_child("group", 0)));
  EXPECT_TRUE(f.h.win->find(palette_child("item", 0)));
  // Far rows are not drawn here, unlike in the plain viewport, so tests can look up only rows near
  // the visible part.
  EXPECT_FALSE(f.h.win->find(palette_child("item", 500)));
  ASSERT_EQ(f.highlight(), "r0");
  // Row 999 has not been drawn yet; its place is worked out from the position and the common row
  // height, not from recorded bounds.
  f.h.win->keystroke("up");  // wraps to the last row, 4 px above the bottom edge
  f.h.win->draw();
  EXPECT_EQ(f.highlight(), "r999");
  const auto last = f.h.win->find(palette_child("item", 999));
  const auto list = f.h.win->find(palette_child("virtual-list", 0));
  ASSERT_TRUE(last && list);
  // Compared with half a pixel of tolerance, unlike the plain viewport's exact check.
  EXPECT_NEAR(last->origin.y + last->size.height, list->origin.y + list->size.height - 4, 0.5f);

  // Dereferences the lookup unchecked, so each use after scrolling follows an assertion that the
  // row is still drawn.
  auto top_of = [&](std::size_t i) { return f.h.win->find(palette_child("item", i))->origin.y; };
  const float start = top_of(998);
  // A positive line delta scrolls towards the start, so the rows move down and their tops grow.
  // The list is at its far end, which leaves room in that direction.
  f.h.win->scroll(f.h.win->center_of(palette_child("item", 998)), fw::line_delta(0, 1));
  f.h.advance(16ms);
  ASSERT_TRUE(f.h.win->find(palette_child("item", 998)));
  const float early = top_of(998);
  // Sixty more frames of 16 ms, close to a second, give the spring time to come to rest.
  for (int i = 0; i < 60; ++i) f.h.advance(16ms);
  ASSERT_TRUE(f.h.win->find(palette_child("item", 998)));
  const float settled = top_of(998);
  EXPECT_GT(early, start);
  EXPECT_GT(settled, early);
  // `early` lying strictly between the start and the end shows that the move is spread over
  // frames, and the total shows that none of the distance is lost.
  EXPECT_FLOAT_EQ(settled - start, f.h.window().line_height()) << "one line, all of it";
}

TEST(CommandPaletteRender, AsynchronousGroupsShowWhatTheirQueryHolds) {
  struct CommandSource final : ItemsSource<CommandPaletteItem> {
    CommandSource(ItemsTermSignal t, std::shared_ptr<bool> l)
        : term(std::move(t)), loading(std::move(l)) {}
    std::shared_ptr<const std::vector<CommandPaletteItem>> items(fw::App& app) override {
      const auto t = term.get(app);
      // Before the term signal holds a value there is nothing to search for, and null stands for
      // no items yet.
      if (!t) return nullptr;
      return std::make_shared<const std::vector<CommandPaletteItem>>(
          std::vector<CommandPaletteItem>{command("Found " + *t, "found")});
    }
    bool is_loading(fw::App&) override { return *loading; }
    bool is_pending(fw::App&) override { return false; }
    ItemsTermSignal term;
    // Shared with the test, which switches loading off later without replacing the source.
    std::shared_ptr<bool> loading;
  };
  PaletteFixture f;
  CommandPaletteGroup remote;
  remote.id = "remote";
  remote.label = "Remote";
  // The source answers the term itself, so its rows are shown as they come instead of being
  // filtered again.
  remote.ignore_filter = true;
  auto query = std::make_shared<ItemsQuery<CommandPaletteItem>>();
  auto loading = std::make_shared<bool>(true);
  int loads = 0;
  query->loader = [loading, &loads](ItemsTermSignal term, fw::App&) {
    // The loader runs to make the source; new terms reach that source through the signal, so
    // typing must not raise this count.
    ++loads;
    return std::make_shared<CommandSource>(std::move(term), loading);
  };
  remote.items_query = query;
  f.groups = {remote};
  f.h.refresh();
  // Lets pending work finish, and the refresh after it draws the rows the source then returns.
  f.h.t.run_until_parked();
  f.h.refresh();
  EXPECT_EQ(f.loading_side(), -1) << "a loading query shows the palette loading";
  EXPECT_EQ(f.visible(), std::vector<std::string>{"found"});
  // The term is still empty, so the label ends in the space after "Found".
  EXPECT_NE(f.node_named("Found ", Role::Option), nullptr);
  *loading = false;
  f.h.win->type_text("x");
  f.h.t.run_until_parked();
  f.h.refresh();
  EXPECT_EQ(f.loading_side(), 0);
  // The label carries the new term although the loader did not run again: the same source read it
  // from the signal.
  EXPECT_NE(f.node_named("Found x", Role::Option), nullptr);
  EXPECT_EQ(loads, 1) << "one query state per group, kept across renders";
}

TEST(CommandPaletteRows, LeadingTrailingAndWholeRowSlots) {
  struct Case {
    const char* name;
    std::function<void(CommandPaletteItem&)> set;
    std::vector<const char*> drawn;      // icon ids drawn
    std::vector<const char*> not_drawn;  // icon ids not drawn
  };
  const Case cases[] = {
      {"loading beats the icon",
       [](CommandPaletteItem& i) {
         i.loading = true;
         i.icon = "i-lucide-folder";
       },
       {"i-lucide-loader-circle"},
       {"i-lucide-folder"}},
      {"the icon beats avatar and chip",
       [](CommandPaletteItem& i) {
         i.icon = "i-lucide-folder";
         i.avatar = "AB";
         i.chip = theme::ColorRole::Success;
       },
       {"i-lucide-folder"},
       {"i-lucide-loader-circle"}},
      {"children: the chevron and never the check",
       [](CommandPaletteItem& i) { i.children = {command("Child", "child")}; },
       {"i-lucide-chevron-right"},
       {"i-lucide-check"}},
      {"selected without children: the check", [](CommandPaletteItem&) {}, {"i-lucide-check"},
       {"i-lucide-chevron-right"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row is selected in all the cases, so the check mark would be due and only having
    // children can keep it away.
    PaletteFixture f([](CommandPalette& p) { p.default_value = {"only"}; });
    // The recording slot would replace the leading part with an empty element and hide the icons
    // under test.
    f.record_rows = false;
    CommandPaletteItem item = command("Only", "only");
    c.set(item);
    f.groups = {CommandPaletteGroup{"g", "G", {item}}};
    f.h.refresh();
    for (const char* id : c.drawn) EXPECT_TRUE(f.drawn(fw::ElementId(id))) << id;
    for (const char* id : c.not_drawn) EXPECT_FALSE(f.drawn(fw::ElementId(id))) << id;
  }

  // An avatar shows its text; a whole-row slot keeps the row's id, data and click.
  PaletteFixture f;
  f.record_rows = false;
  f.groups[0].items[0].avatar = "NF";
  f.groups[1].items[0].slot = "whole";
  f.adjust = [](CommandPalette& p) {
    // The name matches the `slot` of the settings item alone, so the other rows keep their normal
    // drawing.
    p.item_slots.push_back({"whole", PalettePart::Item,
                            [](const PaletteResultRow&, const PaletteItemContext&, fw::Window&,
                               fw::App&) { return fw::AnyElement(fw::text("custom row")); }});
  };
  f.h.refresh();
  EXPECT_TRUE(f.shows_text("NF"));
  EXPECT_TRUE(f.shows_text("custom row"));
  EXPECT_FALSE(f.shows_text("Settings"));
  // The custom content replaces the visible label only; the option keeps the item's label as its
  // accessible name.
  EXPECT_NE(f.node_named("Settings", Role::Option), nullptr);
  f.h.win->click(f.h.win->center_of(palette_child("item", 3)));
  EXPECT_EQ(f.log, (std::vector<std::string>{"select:settings", "values:settings"}));
}

// An active row takes the fixed highlighted colours at once, highlighted or not; a resting row
// starts from the plain text colour.
TEST(CommandPaletteRows, AnActiveRowTakesTheFixedColoursWithoutEasing) {
  // Without focus no later step moves the highlight, so it stays on the first row, away from the
  // active one.
  PaletteFixture f([](CommandPalette& p) { p.autofocus = false; });
  f.groups.resize(1);
  CommandPaletteItem active = command("Active", "a");
  active.active = true;
  f.groups[0].items = {command("First", "f"), active, command("Resting", "r")};
  f.h.refresh();
  const theme::ResolvedTheme& theme = theme::current_resolved_theme(f.app());
  // The rows are new, unfocused and unselected, so the first selectable one is picked.
  // `highlight()` can tell, because that row comes before the active one.
  ASSERT_EQ(f.highlight(), "f");  // the highlight is elsewhere
  const auto lit = f.h.win->style_of(palette_child("item", 1));
  const auto resting = f.h.win->style_of(palette_child("item", 2));
  ASSERT_TRUE(resting && lit);
  EXPECT_EQ(lit->text.color, theme.text_strong);
  // The resting row paints the start of its fade: the plain text colour.
  ASSERT_TRUE(resting->text.color);
  EXPECT_NEAR(resting->text.color->l, theme.text_body.l, 0.01f);
  EXPECT_NEAR(resting->text.color->a, theme.text_body.a, 0.01f);
  // The first row is lit as the highlight, the second because its item is marked active, and the
  // third is neither.
  EXPECT_EQ(f.lit, (std::vector<bool>{true, true, false}));  // the slot context counts it active
}

// The label line is one text: prefix, label and suffix one space apart, each in its own colour,
// the spaces in none.
TEST(CommandPaletteRows, TheLabelLineJoinsPrefixLabelAndSuffixInTheirColours) {
  PaletteFixture f;
  f.record_rows = false;
  CommandPaletteItem item = command("Library", "library");
  item.prefix = "Go";
  item.suffix = "shelves";
  // A prefix set to an empty text is still the first segment: the label follows one space.
  CommandPaletteItem bare = command("Home", "home");
  bare.prefix = "";
  f.groups = {CommandPaletteGroup{"g", "G", {item, bare}}};
  f.h.refresh();
  const theme::ResolvedTheme& theme = theme::current_resolved_theme(f.app());
  std::optional<fw::PaintText> line, bare_line;
  // Reads the painted primitives, since the colour runs belong to the text as painted. Both lines
  // are found by their whole text, so a missing or doubled space fails the test.
  for (const auto& p : f.h.window().scene().primitives) {
    const auto* text = std::get_if<fw::PaintText>(&p.kind);
    if (text && text->text == "Go Library shelves") line = *text;
    if (text && text->text == " Home") bare_line = *text;
  }
  ASSERT_TRUE(bare_line);
  ASSERT_EQ(bare_line->runs.size(), 1u);
  // The one run covers bytes 1 to 5, "Home"; the leading space at 0 is left out, and the empty
  // prefix makes no run of its own.
  EXPECT_EQ(bare_line->runs[0].begin, 1u);
  EXPECT_EQ(bare_line->runs[0].end, 5u);
  ASSERT_TRUE(line);
  ASSERT_EQ(line->runs.size(), 3u);
  // Ranges are half open: "Go" is 0 to 2, "Library" 3 to 10 and "shelves" 11 to 18, so the spaces
  // at 2 and 10 belong to no run.
  const std::pair<std::size_t, std::size_t> spans[] = {{0, 2}, {3, 10}, {11, 18}};
  const fw::Hsla colors[] = {theme.text_body, theme.text_strong, theme.text_faint};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(line->runs[i].begin, spans[i].first);
    EXPECT_EQ(line->runs[i].end, spans[i].second);
    EXPECT_EQ(line->runs[i].color, colors[i]);
    EXPECT_FALSE(line->runs[i].background);
  }
}

// A chip's dot: the role's colour (text highlighted for neutral), its diameter by size, centred
// in a box of the icon size.
TEST(CommandPaletteRows, AChipDrawsItsDotByRoleAndSize) {
  struct Case {
    ComponentSize size;
    theme::ColorRole role;
    float dot, box;
  };
  // Two neutral cases and two coloured ones cover both sources of the colour, over each of the
  // three dot diameters.
  for (const Case& c : {Case{ComponentSize::Xs, theme::ColorRole::Neutral, 7, 16},
                        Case{ComponentSize::Sm, theme::ColorRole::Success, 7, 16},
                        Case{ComponentSize::Md, theme::ColorRole::Neutral, 8, 20},
                        Case{ComponentSize::Xl, theme::ColorRole::Error, 9, 24}}) {
    SCOPED_TRACE(static_cast<int>(c.size));
    PaletteFixture f([size = c.size](CommandPalette& p) { p.size = size; });
    f.record_rows = false;
    CommandPaletteItem item = command("Shelf", "shelf");
    item.chip = c.role;
    f.groups = {CommandPaletteGroup{"g", "G", {item}}};
    f.h.refresh();
    const theme::ResolvedTheme& theme = theme::current_resolved_theme(f.app());
    const fw::Hsla want = c.role == theme::ColorRole::Neutral
                              ? theme.text_strong
                              : *theme::role_color(theme, c.role);
    std::optional<fw::Bounds> dot;
    for (const auto& p : f.h.window().scene().primitives) {
      const auto* quad = std::get_if<fw::PaintQuad>(&p.kind);
      // A filled square of the dot's size counts as the dot only when its corner radius reaches
      // half its width, which makes it a circle.
      if (quad && quad->background && quad->corner_radii.top_left >= c.dot / 2 &&
          quad->bounds.size.width == c.dot && quad->bounds.size.height == c.dot) {
        EXPECT_EQ(std::get<fw::Hsla>(*quad->background), want);
        dot = quad->bounds;
      }
    }
    ASSERT_TRUE(dot);
    const auto row = f.h.win->find(palette_child("item", 0));
    ASSERT_TRUE(row);
    const float padding = menu_size_metrics(c.size).row_padding;
    // The distance from the row's padding to the dot is half the spare width of the box: (16 - 7)
    // / 2 = 4.5, (20 - 8) / 2 = 6 and (24 - 9) / 2 = 7.5.
    EXPECT_FLOAT_EQ(dot->origin.x - row->origin.x - padding, (c.box - c.dot) / 2);
  }
}

TEST(CommandPaletteAccessibility, TheListBoxAndItsOptions) {
  // The second width is one pixel below the 1024 limit, so the two runs take different sides of
  // it.
  for (const float width : {1280.0f, 1023.0f}) {
    SCOPED_TRACE(width);
    PaletteFixture f([](CommandPalette& p) { p.default_value = {"settings"}; }, {width, 800});
    f.groups[0].highlighted_icon = "i-lucide-corner-down-left";
    f.h.refresh();
    ASSERT_NE(f.node_named("Results", Role::ListBox), nullptr);
    const auto* create = f.node_named("New file", Role::Option);
    const auto* open = f.node_named("Open", Role::Option);
    const auto* settings = f.node_named("Settings", Role::Option);
    ASSERT_TRUE(create && open && settings);
    EXPECT_EQ(create->properties.description, "Create a file");
    // The shortcut is exposed to assistive tools at both widths, even where its visible hint is
    // not drawn.
    EXPECT_EQ(create->properties.key_shortcuts, "Ctrl+N");
    EXPECT_TRUE(open->properties.disabled);
    // The settings item has a suffix but no description, so the suffix is all there is.
    EXPECT_EQ(settings->properties.description, "prefs") << "the suffix before the description";
    EXPECT_TRUE(settings->properties.selected);
    EXPECT_FALSE(create->properties.selected);

    // Key hints only from 1024 px; below, the highlighted row shows its group's icon instead.
    f.h.win->keystroke("down");
    const auto& tree = f.h.window().accessibility_tree();
    // Looked up again because the key press changed the highlight and the earlier pointer belongs
    // to the tree before it.
    create = f.node_named("New file", Role::Option);
    ASSERT_NE(create, nullptr);
    bool hint = false;
    // The node's own texts are a half-open range in the tree's list, so a "Ctrl" in another row
    // cannot count as this row's hint.
    for (auto i = create->text_begin; i < create->text_end; ++i) {
      hint = hint || tree.texts[i] == "Ctrl";
    }
    EXPECT_EQ(hint, width >= 1024);
    // The icon belongs to the first group, whose first row Down has just highlighted; hint and
    // icon thus exclude each other at either width.
    EXPECT_EQ(f.drawn(fw::ElementId("i-lucide-corner-down-left")), width < 1024);
    auto disabled = f.h.win->style_of(palette_child("item", 1));
    ASSERT_TRUE(disabled);
    // Row 1 is the disabled "Open", which stays in the list, dimmed and with its own cursor,
    // rather than being left out.
    EXPECT_FLOAT_EQ(disabled->opacity, 0.75f);
    EXPECT_EQ(disabled->cursor, fw::Cursor::NotAllowed);
  }
}

}  // namespace
}  // namespace vorl::components
