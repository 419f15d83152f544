/*
 * Exercises the input menu at two levels. The helpers for rows, icon slots, list height and popup
 * placement get plain values from case tables, while the control itself is drawn in a test window
 * and driven by clicks, keys and wheel turns. For the second kind, `InputMenuFixture` builds the
 * menu again at each draw from its own fields and lets the test's `configure` change it last.
 * Callbacks append to vectors in the fixture, and tests compare these with the accessibility tree,
 * element bounds and styles. After input that opens, closes or animates the popup a test calls
 * `settle()` before looking, and after changing a fixture field it needs a refresh.
 */
#include "ui-library/components/input_menu/input_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ui-library/components/action/catalog.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/forms/shared.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/input/input.h"
#include "ui-library/components/input/view.h"
#include "ui-library/components/overlay/overlay_testing.h"
#include "ui-library/use/back.h"
#include "ui-library/use/effect.h"

namespace vorl::components {
namespace {

using fw::accessibility::Role;
using overlay_testing::Harness;

// The parts of the control are looked up under child ids of this one, such as "input", "trigger",
// "content" or "option-1".
const fw::ElementId kInputMenuId("menu");

// Rows of one group: (value, label) pairs.
ListboxGroup menu_test_group(std::initializer_list<std::pair<const char*, const char*>> rows) {
  // The first string becomes the item's value and the second its label, a difference several tests
  // rest on: callbacks report values, while filtering and tags show labels.
  ListboxGroup g;
  for (const auto& [v, l] : rows) g.emplace_back(v, l);
  return g;
}

// Writes rows as short strings so that a whole list fits in a case table: "gap" or, with a
// divider, "gap-"; "#" before a heading; "--" for a separator; an item's label, with "(off)" when
// it has no navigable index; "create:" before the term.
std::vector<std::string> menu_test_row_kinds(const InputMenuRows& r) {
  std::vector<std::string> out;
  for (const InputMenuRow& row : r.rows) {
    if (const auto* gap = std::get_if<InputMenuRow::GapRow>(&row.row)) {
      out.push_back(gap->divider ? "gap-" : "gap");
    } else if (const auto* h = std::get_if<InputMenuRow::HeadingRow>(&row.row)) {
      out.push_back("#" + h->text);
    } else if (std::holds_alternative<InputMenuRow::SeparatorRow>(row.row)) {
      out.push_back("--");
    } else if (const auto* item = std::get_if<InputMenuRow::ItemRow>(&row.row)) {
      out.push_back(item->item->label + (item->navigable_index ? "" : "(off)"));
    } else {
      // The remaining alternative is the create row. `std::get` throws for another one, so a new
      // kind of row needs its own branch above.
      out.push_back("create:" + std::get<InputMenuRow::CreateRow>(row.row).term);
    }
  }
  return out;
}

// Row building takes groups that are already filtered: the term "z" matches nothing in the cases
// below, yet A, B and C keep their rows. The term decides only about the create row.
TEST(InputMenuRows, RowListsAndCreateOffers) {
  // The second group starts with a heading, which takes up a row without being navigable, so row
  // positions and navigable indices drift apart.
  const std::vector<ListboxGroup> two{menu_test_group({{"a", "A"}, {"b", "B"}}),
                                      {ListboxItem::heading("H"), ListboxItem("c", "C")}};
  struct Case {
    const char* name;
    std::vector<ListboxGroup> groups;
    const char* term;
    std::optional<CreateItem> create;
    bool virtual_list;
    std::vector<std::string> rows;
    // The row of each navigable entry, by navigable index; headings and gaps have no place in it.
    std::vector<std::size_t> positions;
  };
  // With NoExactValue the create row can stand next to existing entries, since no item here has
  // the value "z".
  const CreateItem top{CreateItemPosition::Top, CreateItemWhen::NoExactValue};
  const CreateItem bottom{CreateItemPosition::Bottom, CreateItemWhen::NoExactValue};
  // In "two groups" the gap is row 0, A 1, B 2, two gaps 3 and 4, the heading 5 and C 6, hence {1,
  // 2, 6}. A create row at the top becomes navigable index 0 and moves A from row 1 to row 4. In
  // the virtual list the gaps between groups go away, but the create row still brings its own:
  // create:z sits at row 5 between two of them.
  const Case cases[] = {
      {"two groups", two, "", std::nullopt, false,
       {"gap", "A", "B", "gap", "gap-", "#H", "C", "gap"}, {1, 2, 6}},
      {"virtual: only the entries", two, "", std::nullopt, true, {"A", "B", "#H", "C"}, {0, 1, 3}},
      {"create at the top", two, "z", top, false,
       {"gap", "create:z", "gap", "gap-", "A", "B", "gap", "gap-", "#H", "C", "gap"}, {1, 4, 5, 9}},
      {"create at the bottom", two, "z", bottom, true,
       {"A", "B", "#H", "C", "gap-", "create:z", "gap"}, {0, 1, 3, 5}},
      {"create alone at the bottom", {}, "kiwi", bottom, false, {"gap", "create:kiwi", "gap"}, {1}},
      {"an exact value suppresses", two, "c", bottom, false,
       {"gap", "A", "B", "gap", "gap-", "#H", "C", "gap"}, {1, 2, 6}},
  };
  for (const Case& c : cases) {
    // The rows point into the groups, so the groups are handed over as shared data instead of as a
    // reference to the case.
    const InputMenuRows r = build_input_menu_rows(
        std::make_shared<const std::vector<ListboxGroup>>(c.groups), c.term, c.create,
        c.virtual_list);
    EXPECT_EQ(menu_test_row_kinds(r), c.rows) << c.name;
    EXPECT_EQ(r.row_positions, c.positions) << c.name;
    // Entries and positions are parallel lists; a differing length would send the highlight to the
    // wrong row.
    EXPECT_EQ(r.navigable.size(), c.positions.size()) << c.name;
  }

  // A disabled item has a row but no index.
  std::vector<ListboxGroup> off{menu_test_group({{"a", "A"}, {"b", "B"}})};
  off[0][0].disabled = true;
  const InputMenuRows r = build_input_menu_rows(
      std::make_shared<const std::vector<ListboxGroup>>(off), "", std::nullopt, false);
  EXPECT_EQ(menu_test_row_kinds(r), (std::vector<std::string>{"gap", "A(off)", "B", "gap"}));
  // Row 0 is the gap and row 1 the disabled A, so navigable index 0 is B at row 2.
  EXPECT_EQ(r.row_positions, (std::vector<std::size_t>{2}));
  EXPECT_TRUE(r.has_items);

  // NoMatch: only while nothing matches; NoExactValue compares values byte for byte.
  const std::vector<ListboxGroup> fruit{menu_test_group({{"apple", "Apple"}})};
  const CreateItem no_match{CreateItemPosition::Bottom, CreateItemWhen::NoMatch};
  EXPECT_FALSE(input_menu_offers_create(fruit, "ap", no_match));
  EXPECT_TRUE(input_menu_offers_create({}, "kiwi", no_match));
  EXPECT_FALSE(input_menu_offers_create(fruit, "apple", bottom));
  // "Apple" is the item's label, not its value "apple", so creating it is still offered.
  EXPECT_TRUE(input_menu_offers_create(fruit, "Apple", bottom));
  // An empty term offers no row, even though no item has an empty value.
  EXPECT_FALSE(input_menu_offers_create(fruit, "", bottom));

  // Three rows give 3 × 32 + 2 × 4 = 104. Eight would give 264 and are cut to 240. With no rows
  // the two insets remain.
  EXPECT_EQ(input_menu_virtual_list_height(3, 32), 104);
  EXPECT_EQ(input_menu_virtual_list_height(8, 32), 240);
  EXPECT_EQ(input_menu_virtual_list_height(0, 32), 8);
}

// The avatar frame's line height: the theme's step for the rounded size, else 1.5 times the
// size up to 47 px, else the size itself.
TEST(InputMenuAvatar, LineHeightFollowsTheRoundedTextSize) {
  struct Case {
    float text_size, line;
  };
  // 14.4 rounds to 14, which has a step of 20. 13 has no step, so 1.5 × 13 = 19.5 is expected as
  // 20. 47.2 rounds to 47 and still gets the factor, ending at 71, while 50 is past the limit and
  // keeps its own size.
  const Case cases[] = {{12, 16}, {14.4f, 20}, {20, 28}, {24, 32}, {36, 40},
                        {13, 20},  {47.2f, 71}, {50, 50}};
  for (const Case& c : cases) {
    Harness h{{200, 100}};
    h.set([&c](fw::Window& w, fw::App& a) {
      AvatarSpec avatar;
      avatar.name = velpra::text::SharedString("Ada Lovelace");
      return fw::AnyElement(
          fw::div().child(render_input_menu_avatar(avatar, 40, c.text_size, w, a)));
    });
    // The line height is read from what was painted: the name "Ada Lovelace" is drawn as the
    // initials "AL", and the matching text primitive in the scene carries the value.
    const fw::PaintText* initials = nullptr;
    for (const auto& p : h.window().scene().primitives) {
      if (const auto* t = std::get_if<fw::PaintText>(&p.kind); t && t->text == "AL") initials = t;
    }
    // Stops the test here, because the next line reads through the pointer.
    ASSERT_NE(initials, nullptr) << c.text_size;
    EXPECT_EQ(initials->line_height, c.line) << c.text_size;
  }
}

// Each case changes a default menu, whose `trailing` is Auto and whose trailing icon is the
// chevron, and compares both slots and which of them spins.
TEST(InputMenuSlots, IconRules) {
  struct Case {
    const char* name;
    std::function<void(InputMenu&)> set;
    std::optional<std::string> leading, trailing;
    bool leading_spins, trailing_spins;
  };
  const std::string chevron = "i-lucide-chevron-down";
  const std::string spinner = "i-lucide-loader-circle";
  const std::string folder = "i-lucide-folder";
  // While loading, the spinner takes the leading slot under Auto. With the trigger On it takes the
  // trailing slot instead, unless a leading icon is set, in which case it replaces that icon and
  // the chevron stays.
  const Case cases[] = {
      {"nothing set", [](InputMenu&) {}, std::nullopt, chevron, false, false},
      {"loading", [](InputMenu& m) { m.loading = true; }, spinner, chevron, true, false},
      {"icon", [&](InputMenu& m) { m.icon = folder; }, folder, chevron, false, false},
      {"trailing on, loading",
       [](InputMenu& m) {
         m.trailing = TrailingMode::On;
         m.loading = true;
       },
       std::nullopt, spinner, false, true},
      {"trailing on, loading, a leading icon",
       [&](InputMenu& m) {
         m.trailing = TrailingMode::On;
         m.loading = true;
         m.leading_icon = folder;
       },
       spinner, chevron, true, false},
      {"trailing on, only icon",
       [&](InputMenu& m) {
         m.trailing = TrailingMode::On;
         // The default chevron has to be taken away here for the case to show `icon` standing in
         // for it in the trigger.
         m.trailing_icon.reset();
         m.icon = folder;
       },
       std::nullopt, folder, false, false},
      {"trailing on, icon and leading",
       [&](InputMenu& m) {
         m.trailing = TrailingMode::On;
         m.trailing_icon.reset();
         m.icon = folder;
         // Asking for a leading icon as well makes the same `icon` appear in both slots.
         m.leading = true;
       },
       folder, folder, false, false},
      {"trailing off", [&](InputMenu& m) {
         m.trailing = TrailingMode::Off;
         m.leading_icon = folder;
       },
       folder, std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    // Nothing is drawn, but an `InputMenu` cannot be built without an input state, and that one
    // has to be created inside an app.
    fw::TestApp t;
    std::optional<InputHandle> input;
    t.update([&](fw::App& a) { input = new_input_state_with_str(a); });
    InputMenu m(kInputMenuId, *input);
    c.set(m);
    const InputMenuSlots slots = input_menu_slots(m);
    EXPECT_EQ(slots.leading, c.leading) << c.name;
    EXPECT_EQ(slots.trailing, c.trailing) << c.name;
    EXPECT_EQ(slots.leading_spins, c.leading_spins) << c.name;
    EXPECT_EQ(slots.trailing_spins, c.trailing_spins) << c.name;
  }
}

// Placement is a pure function of the request, so window size, control and popup are given as
// numbers and no window is opened.
TEST(InputMenuPlacement, FlipsAlignsAndLeavesRoomForTheArrow) {
  struct Case {
    const char* name;
    float below, above;  // room around a 30 px control
    PopupSide side;
    PopupAlign align;
    bool arrow, rtl;
    PopupSide placed;
    // Where the popup's `corner` is pinned, not its top left: a popup above the control is pinned
    // by a bottom corner, so it grows upwards.
    fw::Point at;
    fw::AnchorCorner corner;
  };
  using C = fw::AnchorCorner;
  // The control: x 50, width 100, height 30; its top at `above`.
  const Case cases[] = {
      {"flips up", 100, 400, PopupSide::Bottom, PopupAlign::Start, false, false, PopupSide::Top,
       {50, 392}, C::BottomLeft},
      {"room below", 300, 400, PopupSide::Bottom, PopupAlign::Start, false, false,
       PopupSide::Bottom, {50, 438}, C::TopLeft},
      {"neither fits, more below", 150, 120, PopupSide::Bottom, PopupAlign::Start, false, false,
       PopupSide::Bottom, {50, 158}, C::TopLeft},
      {"the arrow takes 5 px of the offset", 300, 400, PopupSide::Bottom, PopupAlign::Center,
       true, false, PopupSide::Bottom, {100, 433}, C::TopCenter},
      {"start is the right edge in rtl", 300, 400, PopupSide::Bottom, PopupAlign::Start, false,
       true, PopupSide::Bottom, {150, 438}, C::TopRight},
      {"end on the left", 300, 400, PopupSide::Left, PopupAlign::End, false, false,
       PopupSide::Left, {42, 430}, C::BottomRight},
  };
  // With 100 px below, a 200 px popup cannot fit, and above it can: its bottom left goes to y 400
  // − 8 = 392. Below the control it starts at 400 + 30 + 8 = 438. If neither side fits, the
  // roomier one wins, here 150 px below against 120 above, giving 120 + 30 + 8 = 158. With the
  // arrow, 5 px come off the offset: 433, and the centre is x 50 + 50 = 100.
  for (const Case& c : cases) {
    PopupPlacementRequest r;
    r.anchor = {{50, c.above}, {100, 30}};
    r.content = fw::Size{100, 200};
    r.side = c.side;
    r.align = c.align;
    r.arrow = c.arrow;
    r.rtl = c.rtl;
    // The window is made exactly as high as the wanted room above, the 30 px control and the
    // wanted room below.
    r.viewport = {400, c.above + 30 + c.below};
    r.offset = 8;
    // Only 50 px lie to the left of the control, so a popup 100 px wide would not fit there; 20 px
    // keeps the asked side and leaves the test to the end alignment.
    if (c.side == PopupSide::Left) r.content = fw::Size{20, 200};
    const PopupPlacement p = place_input_menu_popup(r);
    EXPECT_EQ(p.side, c.placed) << c.name;
    EXPECT_EQ(p.position, c.at) << c.name;
    EXPECT_EQ(p.corner, c.corner) << c.name;
  }
  // The flip of every side, in a 400 × 400 window with a 40 × 40 control and a 100 × 100 popup
  // (needing 116 px), where the room on each side counts from the insets (a negative one as 0)
  // and the control as the recorded transform shows it.
  struct Flip {
    const char* name;
    PopupSide side;
    fw::Point at;  // the control's top left
    fw::Edges<float> insets;
    InputMenuAnchorTransform transform;
    PopupSide placed;
  };
  const InputMenuAnchorTransform plain{};
  // At y 100 the room above is 100 px, short of 116, and at y 120 it is enough. On the right, x
  // 260 leaves 400 − 260 − 40 = 100 px and x 240 leaves 120. An inset of 10 turns such 120 px into
  // 110 and forces the flip. Counting the inset of −50 as it is would give 150 px and no flip.
  // Unscaled, the last control would have 220 px below it, so its flip comes from the scale alone.
  const Flip flips[] = {
      {"top flips down", PopupSide::Top, {180, 100}, {}, plain, PopupSide::Bottom},
      {"top stays", PopupSide::Top, {180, 120}, {}, plain, PopupSide::Top},
      {"right flips left", PopupSide::Right, {260, 180}, {}, plain, PopupSide::Left},
      {"right stays", PopupSide::Right, {240, 180}, {}, plain, PopupSide::Right},
      {"left flips right", PopupSide::Left, {100, 180}, {}, plain, PopupSide::Right},
      {"left stays", PopupSide::Left, {120, 180}, {}, plain, PopupSide::Left},
      {"top inset", PopupSide::Top, {180, 120}, {10, 0, 0, 0}, plain, PopupSide::Bottom},
      {"right inset", PopupSide::Right, {240, 180}, {0, 10, 0, 0}, plain, PopupSide::Left},
      {"bottom inset", PopupSide::Bottom, {180, 240}, {0, 0, 10, 0}, plain, PopupSide::Top},
      {"negative inset as 0", PopupSide::Top, {180, 100}, {-50, 0, 0, 0}, plain, PopupSide::Bottom},
      {"scale 2", PopupSide::Bottom, {180, 140}, {}, {{0, 0}, 2}, PopupSide::Top},
  };
  for (const Flip& c : flips) {
    PopupPlacementRequest r;
    r.anchor = {c.at, {40, 40}};
    r.content = fw::Size{100, 100};
    r.side = c.side;
    r.align = PopupAlign::Start;
    r.viewport = {400, 400};
    r.insets = c.insets;
    r.transform = c.transform;
    r.offset = 8;
    EXPECT_EQ(place_input_menu_popup(r).side, c.placed) << c.name;
  }
  // Unmeasured (the first open render): the side as asked.
  PopupPlacementRequest r;
  // The control touches the window's bottom edge, so a measured popup would have to flip. Without
  // a content size there is nothing to test for fit.
  r.anchor = {{0, 380}, {100, 20}};
  r.viewport = {400, 400};
  EXPECT_EQ(place_input_menu_popup(r).side, PopupSide::Bottom);
  // The fit test sees the anchor through the recorded transform.
  r.content = fw::Size{100, 200};
  // The recorded shift moves the control from y 380 to y 80, which leaves 300 px below it for the
  // 200 px popup. Ignoring the shift would leave none.
  r.transform = {{0, -300}, 1};
  EXPECT_EQ(place_input_menu_popup(r).side, PopupSide::Bottom);
}

// An input menu over Apple, Apricot and Banana at the top left of a test window, a text field
// "after" further down and a tab stop after both.
struct InputMenuFixture {
  // Declared first and so destroyed last: the input states and the focus handle below come from
  // its app and are let go before it.
  Harness h{{400, 400}};
  std::optional<InputHandle> input;
  std::optional<InputHandle> after;
  std::optional<fw::FocusHandle> next_stop;
  // Copied into the menu at each draw. A test that changes the list afterwards has to refresh or
  // settle before the menu shows it.
  std::vector<ListboxGroup> items{
      menu_test_group({{"apple", "Apple"}, {"apricot", "Apricot"}, {"banana", "Banana"}})};
  // Runs at each draw after the fixture's own settings, so it can replace any of them, the items
  // included. What it captures by reference must outlive the fixture.
  std::function<void(InputMenu&)> configure;
  std::vector<InputMenuValues> changes;
  std::vector<bool> open_changes;
  // The space above the control in px; tests that need room for a popup on top raise it.
  float top = 10;
  int enters_after = 0;  // Enter actions that went past the menu
  std::vector<std::string> keys_after;  // key presses that went past the menu
  std::vector<std::string> highlights;  // values the menu reported as highlighted

  // Takes the configuration as an argument so that it is in place before the first draw. The draw
  // function and the callbacks hold `this`, so a fixture has to stay where it was constructed.
  explicit InputMenuFixture(std::function<void(InputMenu&)> first = nullptr)
      : configure(std::move(first)) {
    // Actions, key bindings and icons are registered per app, so a new fixture sets them up for
    // itself before anything is drawn or typed.
    h.t.update([&](fw::App& app) {
      register_library_actions(app);
      register_focus_bindings(app);
      register_text_input_bindings(app);
      install_builtin_icons(app);
      input = new_input_state_with_str(app);
      after = new_input_state_with_str(app);
    });
    h.set([this](fw::Window& w, fw::App& a) {
      InputMenu m(kInputMenuId, *input);
      m.items = items;
      m.placeholder = "Fruit";
      m.on_change = std::make_shared<const InputMenuValuesCallback>(
          [this](const InputMenuValues& v, fw::Window&, fw::App&) { changes.push_back(v); });
      m.on_open_change = std::make_shared<const InputMenuFlagCallback>(
          [this](bool o, fw::Window&, fw::App&) { open_changes.push_back(o); });
      m.on_highlight = std::make_shared<const InputMenuTextCallback>(
          [this](const std::string& v, fw::Window&, fw::App&) { highlights.push_back(v); });
      // Comes after the settings above, otherwise they would overwrite the test's choices, and
      // before rendering, which consumes the menu.
      if (configure) configure(m);
      next_stop = use_keyed_focus_handle(fw::ElementId("next-stop"), w, a);
      next_stop->tab_stop(true);
      fw::Div root = overlay_testing::full_root();
      // The root is an ancestor of the menu and hears an action or key only if nothing deeper
      // stopped it. That is how tests tell a key the menu kept for itself from one it passed on.
      root = fw::Div(std::move(root)
                         .on_action("vorl_text_input::Enter", [this](const fw::Action&, fw::Window&,
                                                                     fw::App&) { ++enters_after; })
                         .on_key_down([this](const fw::KeyDownEvent& e, fw::Window&, fw::App&) {
                           keys_after.push_back(e.keystroke.key);
                         }));
      root.child(fw::AnyElement(
          fw::div().mt(fw::px(top)).ml(fw::px(10)).w(fw::px(240)).child(std::move(m).render(w, a))));
      root.child(fw::AnyElement(fw::div().absolute().left(fw::px(250)).top(fw::px(300)).child(
          new_input(fw::ElementId("after"), *after).with_width(120).render(w, a))));
      root.child(fw::AnyElement(
          overlay_testing::abs_box(fw::ElementId("next-stop"), 250, 360, 40, 20)
              .track_focus(*next_stop)));
      return fw::AnyElement(std::move(root));
    });
  }
  // The first node with the role in tree order, or null. It points into the window's present tree,
  // so look it up again after a redraw instead of keeping it.
  const fw::accessibility::Node* node(Role role) {
    for (const auto& n : h.window().accessibility_tree().nodes) {
      if (n.role == role) return &n;
    }
    return nullptr;
  }
  // Names come in tree order, so one comparison checks which parts exist, how many there are and
  // their order.
  std::vector<std::string> names(Role role) {
    std::vector<std::string> out;
    for (const auto& n : h.window().accessibility_tree().nodes) {
      if (n.role == role) out.push_back(n.name);
    }
    return out;
  }
  // Goes by the expanded state the combo box reports, not by the popup's elements. No combo box or
  // no such state counts as closed.
  bool is_open() {
    const auto* box = node(Role::ComboBox);
    return box && box->properties.expanded.value_or(false);
  }
  // The text in the input state, which can differ from the chosen value: a single choice shows its
  // label here.
  std::string text() { return *input->read(h.app()).text; }
  fw::Point input_center() { return h.win->center_of(fw::child_id(kInputMenuId, "input")); }
  // `position` counts rows, not items. In the plain list row 0 is a gap, so the first item is
  // `option(1)`, and a disabled item or a heading takes a number too.
  fw::Point option(std::size_t position) {
    return h.win->center_of(fw::child_id(kInputMenuId, "option-" + std::to_string(position)));
  }
  // Lets the fade, the measurements and deferred steps run.
  void settle() {
    // The clock has to move before the refresh, so that the new drawing shows where the animations
    // ended.
    h.advance(std::chrono::milliseconds(200));
    h.refresh();
  }
};

TEST(InputMenu, TypingFiltersAndTheKeysWorkOnTheMenu) {
  InputMenuFixture f;
  EXPECT_EQ(f.node(Role::ComboBox)->name, "Fruit");
  EXPECT_FALSE(f.is_open());
  f.h.win->click(f.input_center());
  // The click only focuses the input, as `open_on_click` is off by default; the typing is what
  // opens the menu.
  f.h.win->type_text("ap");
  f.settle();
  ASSERT_TRUE(f.is_open());
  EXPECT_EQ(f.names(Role::Option), (std::vector<std::string>{"Apple", "Apricot"}));
  EXPECT_EQ(f.node(Role::ListBox)->name, "Fruit");
  const auto* first = f.node(Role::Option);
  // Positions count from 1, and the set is the filtered list, so Banana does not add to its size.
  EXPECT_EQ(first->properties.position_in_set, 1);
  EXPECT_EQ(first->properties.set_size, 2);

  // Up and Down move the highlight, never the caret.
  f.h.win->keystroke("down");
  f.h.win->keystroke("up");
  f.h.win->keystroke("down");
  EXPECT_EQ(f.input->read(f.h.app()).caret(), 2u);
  f.h.win->keystroke("enter");
  EXPECT_EQ(f.changes, (std::vector<InputMenuValues>{{"apricot"}}));
  EXPECT_EQ(f.enters_after, 0) << "the chosen entry's Enter went on past the menu";
  f.settle();
  EXPECT_FALSE(f.is_open());
  // The callback got the value "apricot", while the input shows the item's label.
  EXPECT_EQ(f.text(), "Apricot");
  EXPECT_EQ(f.node(Role::ComboBox)->properties.value, "Apricot");

  // Down on a closed menu only opens it, on the chosen entry; Escape closes.
  f.h.win->keystroke("down");
  f.settle();
  ASSERT_TRUE(f.is_open());
  // The input now holds "Apricot", yet the three items are listed: the text left by a choice does
  // not filter until something is typed.
  EXPECT_EQ(f.names(Role::Option).size(), 3u);
  f.h.win->keystroke("enter");  // the highlight is on Apricot: nothing changes
  EXPECT_EQ(f.changes.size(), 1u);
  f.h.win->keystroke("down");
  f.settle();
  // Earlier keys are dropped so that the counts below concern Escape alone.
  f.keys_after.clear();
  f.h.win->keystroke("escape");
  f.settle();
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(std::ranges::count(f.keys_after, "escape"), 0) << "the closing Escape went on";
  f.h.win->keystroke("escape");  // closed: not the menu's
  EXPECT_EQ(std::ranges::count(f.keys_after, "escape"), 1);

  // Tab closes and moves on.
  f.h.win->keystroke("down");
  f.settle();
  ASSERT_TRUE(f.is_open());
  f.keys_after.clear();
  f.h.win->keystroke("tab");
  f.settle();
  EXPECT_FALSE(f.is_open());
  // Unlike Escape, the closing Tab is passed on; without that the focus would stay in the input.
  EXPECT_EQ(f.keys_after, (std::vector<std::string>{"tab"}));
  EXPECT_FALSE(f.input->read(f.h.app()).focus_handle.is_focused(f.h.window()));
}

TEST(InputMenu, AnOpenMenuHoldsTheTopmostBackClaim) {
  InputMenuFixture f;
  // Stands for whatever was open before the menu. It should lose the top place only while the
  // popup is open.
  const use::BackClaim below = use::push_back_claim();
  f.h.win->click(f.input_center());
  f.h.win->keystroke("down");
  f.settle();
  ASSERT_TRUE(f.is_open());
  EXPECT_FALSE(use::back_claim_is_top(below));
  f.h.win->keystroke("escape");
  f.settle();
  ASSERT_FALSE(f.is_open());
  EXPECT_TRUE(use::back_claim_is_top(below));
  // The claim was not made through the fixture's app, so it is given back by hand and cannot
  // linger into later tests of the same process.
  use::release_back_claim(below);
}

TEST(InputMenu, ARowClickChoosesWithoutClosingFirst) {
  InputMenuFixture f;
  f.h.win->click(f.input_center());
  f.h.win->type_text("b");
  f.settle();
  ASSERT_EQ(f.names(Role::Option), (std::vector<std::string>{"Banana"}));
  // "b" leaves Banana alone in the list, at row 1 after the gap.
  f.h.win->click(f.option(1));
  EXPECT_EQ(f.changes, (std::vector<InputMenuValues>{{"banana"}}));
  // One opening and one closing: the press on the row did not count as a press outside, which
  // would have closed the popup before the click could choose.
  EXPECT_EQ(f.open_changes, (std::vector<bool>{true, false}));
  f.settle();
  EXPECT_EQ(f.text(), "Banana");
  EXPECT_TRUE(f.input->read(f.h.app()).focus_handle.is_focused(f.h.window()));

  // A press on the control keeps it open; one outside closes it.
  f.h.win->click(f.h.win->center_of(fw::child_id(kInputMenuId, "trigger")));
  f.settle();
  ASSERT_TRUE(f.is_open());
  const fw::Bounds frame = *f.h.win->find(kInputMenuId);
  // Three px inside the frame's corner is on the control but on neither the input nor the trigger.
  f.h.win->click({frame.left() + 3, frame.top() + 3});
  f.settle();
  EXPECT_TRUE(f.is_open());
  // A spot to the right of control and popup and above the "after" field, so no other element
  // takes the click.
  f.h.win->click({390, 250});
  f.settle();
  EXPECT_FALSE(f.is_open());

  // While it fades out, its rows answer nothing.
  f.h.win->click(f.h.win->center_of(fw::child_id(kInputMenuId, "trigger")));
  f.settle();
  // The place is taken while the popup is fully open, and there is no settling between Escape and
  // the click, so the click falls into the fade.
  const fw::Point row = f.option(1);
  f.h.win->keystroke("escape");
  f.h.win->click(row);
  EXPECT_EQ(f.changes.size(), 1u);
}

// A disabled item is drawn but answers nothing and is left out of the numbering; the chosen value
// is marked (never in free-text mode); the create row reads the translated text with the term.
TEST(InputMenu, RowsMarkTheirStatesAndOnlyNavigableOnesAnswer) {
  // Returns a copy, which stays valid across later redraws. A name that is not found is recorded
  // as a failure and yields an empty node, so the test can go on.
  auto option = [](InputMenuFixture& f, std::string_view name) {
    for (const auto& n : f.h.window().accessibility_tree().nodes)
      if (n.role == Role::Option && n.name == name) return n;
    ADD_FAILURE() << "no option " << name;
    return fw::accessibility::Node{};
  };
  for (const bool free_text : {false, true}) {
    InputMenuFixture f([free_text](InputMenu& m) {
      m.free_text = free_text;
      m.default_value = {"banana"};
      // Keeps the three rows listed whatever text the input holds.
      m.ignore_filter = true;
    });
    f.items[0][1].disabled = true;  // Apricot
    f.h.refresh();
    f.h.win->click(f.input_center());
    f.h.win->keystroke("down");
    f.settle();
    ASSERT_TRUE(f.is_open()) << free_text;
    EXPECT_EQ(f.names(Role::Option), (std::vector<std::string>{"Apple", "Apricot", "Banana"}));
    const auto apricot = option(f, "Apricot");
    EXPECT_TRUE(apricot.properties.disabled);
    EXPECT_FALSE(apricot.properties.position_in_set);
    // Banana is the third row but the second of two entries, because the disabled Apricot is not
    // counted.
    EXPECT_EQ(option(f, "Banana").properties.position_in_set, 2);
    EXPECT_EQ(option(f, "Banana").properties.set_size, 2);
    EXPECT_EQ(option(f, "Banana").properties.selected, !free_text);
    EXPECT_FALSE(option(f, "Apple").properties.selected);
    // Opening may already have reported a highlight; only those caused by the pointer matter from
    // here on.
    f.highlights.clear();
    f.h.win->move_to(f.option(2));
    EXPECT_TRUE(f.highlights.empty()) << "the pointer highlighted a disabled row";
    f.h.win->click(f.option(2));
    f.settle();
    EXPECT_TRUE(f.is_open()) << "a click on a disabled row chooses nothing";
    EXPECT_TRUE(f.changes.empty());
    // The counterpart to the check above: over an enabled row the pointer does highlight, so the
    // earlier silence was due to the disabled item.
    f.h.win->move_to(f.option(1));
    EXPECT_EQ(f.highlights, (std::vector<std::string>{"apple"}));
  }

  InputMenuFixture f([](InputMenu& m) {
    m.create_item = CreateItem{CreateItemPosition::Bottom, CreateItemWhen::NoMatch};
  });
  f.h.win->click(f.input_center());
  f.h.win->type_text("kiwi");
  f.settle();
  EXPECT_EQ(f.names(Role::Option), (std::vector<std::string>{"Create \"kiwi\""}));
  const auto create = option(f, "Create \"kiwi\"");
  // The create row is numbered like an item, and as the only entry it is the first.
  EXPECT_EQ(create.properties.position_in_set, 1);
  EXPECT_FALSE(create.properties.selected);
}

TEST(InputMenu, RowsAreInsetByAQuarterRem) {
  InputMenuFixture f;
  // A rem of 20 px makes the quarter 5 px, so an inset that did not follow the rem size would show
  // up.
  f.h.window().set_rem_size(20);
  f.h.refresh();
  f.h.win->click(f.input_center());
  f.h.win->keystroke("down");
  f.settle();
  ASSERT_TRUE(f.is_open());
  const auto panel = f.h.win->find(fw::child_id(kInputMenuId, "content"));
  std::optional<fw::Bounds> first;
  // Takes the lowest-numbered row that has bounds. Which one it is does not matter, since only its
  // left edge is compared.
  for (std::size_t i = 0; i < 3 && !first; ++i) {
    first = f.h.win->find(fw::child_id(kInputMenuId, "option-" + std::to_string(i)));
  }
  ASSERT_TRUE(panel && first);
  EXPECT_FLOAT_EQ(first->left() - panel->left(), 1 + 5);  // the border, then 0.25 rem
}

// A label or description too long for the panel stays on one cut line: a row is 2 × 6 + 20 px
// high (md), one more line of 20 px with a description, and no wider than the panel.
TEST(InputMenu, LongTextsKeepTheirRowsOneLineHigh) {
  // Two hundred characters, far more than fit into the width of the 240 px control.
  std::string long_text;
  for (int i = 0; i < 40; ++i) long_text += "word ";
  // The description is set in both rounds; switching it off must also take back the height of its
  // line, from 52 to 32.
  for (const bool descriptions : {true, false}) {
    InputMenuFixture f([descriptions](InputMenu& m) {
      m.ignore_filter = true;
      m.show_descriptions = descriptions;
    });
    f.items = {menu_test_group({{"long", ""}, {"described", "Short"}})};
    f.items[0][0].label = long_text;
    f.items[0][1].description = long_text;
    f.h.refresh();
    f.h.win->click(f.input_center());
    f.h.win->keystroke("down");
    f.settle();
    ASSERT_TRUE(f.is_open());
    const fw::Bounds panel = *f.h.win->find(fw::child_id(kInputMenuId, "content"));
    const std::optional<fw::Bounds> label_row =
        f.h.win->find(fw::child_id(kInputMenuId, "option-1"));
    const std::optional<fw::Bounds> described =
        f.h.win->find(fw::child_id(kInputMenuId, "option-2"));
    ASSERT_TRUE(label_row && described);
    EXPECT_FLOAT_EQ(label_row->size.height, 32) << descriptions;
    EXPECT_FLOAT_EQ(described->size.height, descriptions ? 52 : 32) << descriptions;
    EXPECT_LE(label_row->right(), panel.right()) << descriptions;
    EXPECT_LE(described->right(), panel.right()) << descriptions;
  }
}

TEST(InputMenu, TagsClearAndTheTrigger) {
  InputMenuFixture f([](InputMenu& m) {
    m.multiple = true;
    // "zz" belongs to no item, so its tag has no label to show and falls back to the value.
    m.default_value = {"apple", "zz"};
    m.clear = true;
  });
  EXPECT_EQ(f.names(Role::ListItem), (std::vector<std::string>{"Apple", "zz"}));
  // With something to clear, the clear control takes the trigger's place, so no "Show options" is
  // listed.
  EXPECT_EQ(f.names(Role::Button), (std::vector<std::string>{"Remove Apple", "Remove zz", "Clear"}));

  // Backspace in the empty input selects the last tag, the second removes it.
  f.h.win->click(f.input_center());
  f.h.win->keystroke("backspace");
  f.h.win->keystroke("backspace");
  f.settle();
  EXPECT_EQ(f.changes, (std::vector<InputMenuValues>{{"apple"}}));
  // Choosing keeps a multiple menu open and toggles.
  f.h.win->keystroke("down");
  f.settle();
  f.h.win->keystroke("down");  // Apricot
  f.h.win->keystroke("enter");
  // A newly chosen value goes to the end of the list, behind the ones already there.
  EXPECT_EQ(f.changes.back(), (InputMenuValues{"apple", "apricot"}));
  f.settle();
  EXPECT_TRUE(f.is_open());

  // A tag's delete control removes it; the clear control empties everything and the chevron
  // comes back.
  f.h.win->click(f.h.win->center_of(fw::child_id(kInputMenuId, "tag-delete-0")));
  EXPECT_EQ(f.changes.back(), (InputMenuValues{"apricot"}));
  f.settle();
  f.h.win->click(f.h.win->center_of(fw::child_id(kInputMenuId, "clear")));
  EXPECT_EQ(f.changes.back(), InputMenuValues{});
  f.settle();
  EXPECT_EQ(f.names(Role::Button), (std::vector<std::string>{"Show options"}));
}

TEST(InputMenu, PathInputConfiguration) {
  InputMenuFixture f([](InputMenu& m) {
    m.free_text = true;
    m.ignore_filter = true;
    m.virtual_list = true;
    m.trailing = TrailingMode::Off;
    m.leading_icon = "i-lucide-folder";
    // Replaces the fixture's fruit. None of these labels contains "/ho", so the rows stay only
    // because the filter is off.
    m.items = {menu_test_group({{"/home/ana/", "ana"}, {"/home/ben/", "ben"}, {"/tmp/", "tmp"}})};
  });
  f.h.win->click(f.input_center());
  f.h.win->type_text("/ho");
  f.settle();
  ASSERT_TRUE(f.is_open());
  // Every suggestion, unfiltered; no trigger.
  EXPECT_EQ(f.names(Role::Option), (std::vector<std::string>{"ana", "ben", "tmp"}));
  EXPECT_TRUE(f.names(Role::Button).empty());
  // In free-text mode the typed text itself is reported as the value, without a choice.
  EXPECT_EQ(f.changes.back(), (InputMenuValues{"/ho"}));
  f.h.win->keystroke("down");
  f.h.win->keystroke("enter");
  // The value goes into the input here, not the label "ben" as it would for a single choice.
  EXPECT_EQ(f.text(), "/home/ben/");
  EXPECT_EQ(f.changes.back(), (InputMenuValues{"/home/ben/"}));
}

// Opens the menu on 40 items "Item 0" to "Item 39" after the entries of `first`.
void open_on_items(InputMenuFixture& f, ListboxGroup first) {
  // Values and labels differ, so "Item" matches every label while being nobody's value.
  for (int i = 0; i < 40; ++i) first.emplace_back("n" + std::to_string(i), "Item " + std::to_string(i));
  f.items = {std::move(first)};
  f.h.refresh();
  f.h.win->click(f.input_center());
  f.h.win->type_text("Item");
  f.settle();
}

TEST(InputMenu, TheHighlightScrollsIntoView) {
  for (const bool virtual_list : {false, true}) {
    InputMenuFixture f([virtual_list](InputMenu& m) {
      m.virtual_list = virtual_list;
      // "Item" is not the value of any entry, so the create row is offered above the forty
      // matches.
      m.create_item = CreateItem{CreateItemPosition::Top, CreateItemWhen::NoExactValue};
    });
    open_on_items(f, ListboxGroup{ListboxItem::heading("Numbers")});
    ASSERT_TRUE(f.is_open());
    // Up from the first entry clamps; Up from none would wrap: go to the last by stepping.
    for (int i = 0; i < 40; ++i) f.h.win->keystroke("down");
    // The highlight started on the create row, entry 0, so forty steps lead to entry 40, which is
    // Item 39.
    f.settle();
    const fw::Bounds panel = *f.h.win->find(fw::child_id(kInputMenuId, "content"));
    // The create row and gaps come first (3 rows, 1 gap more in the plain list), then the heading.
    const std::size_t last_row = virtual_list ? 3 + 1 + 39 : 3 + 1 + 1 + 39;
    // That is row 43 in the virtual list and row 44 in the plain one.
    const std::optional<fw::Bounds> row =
        f.h.win->find(fw::child_id(kInputMenuId, "option-" + std::to_string(last_row)));
    ASSERT_TRUE(row) << virtual_list;
    EXPECT_GE(row->top(), panel.top()) << virtual_list;
    EXPECT_LE(row->bottom(), panel.bottom() + 0.5f) << virtual_list;
  }
}

// The virtual list scrolls with the spring: a wheel turn over it moves the rows over several
// frames to where the turn aims, and Tab still closes the menu and moves on past the list.
TEST(InputMenu, TheVirtualListScrollsWithTheSpring) {
  InputMenuFixture f([](InputMenu& m) { m.virtual_list = true; });
  open_on_items(f, {});
  ASSERT_TRUE(f.is_open());
  // At 32 px a row this one starts 6 × 32 = 192 px into a list at most 240 px high, so it is in
  // view before the wheel turns and can be followed as it moves up.
  const fw::ElementId row = fw::child_id(kInputMenuId, "option-6");
  const std::optional<fw::Bounds> list = f.h.win->find(fw::child_id(kInputMenuId, "virtual"));
  ASSERT_TRUE(list && f.h.win->find(row));
  const float start = f.h.win->find(row)->top();
  f.h.win->scroll(list->center(), {fw::ScrollDelta::Kind::Lines, {0, -3}});
  std::set<float> seen;
  // A hundred frames of 16 ms cover 1.6 s. The row may leave the drawn part on the way, so only
  // frames that have it count.
  for (int i = 0; i < 100; ++i) {
    f.h.win->advance_clock(std::chrono::milliseconds(16));
    if (auto b = f.h.win->find(row)) seen.insert(b->top());
  }
  ASSERT_FALSE(seen.empty());
  // The set is sorted, so its first element is the highest place the row reached.
  const float end = *seen.begin();
  EXPECT_LT(end, start - 1);
  std::size_t between = 0;
  // Counts the distinct places well clear of both ends. A jump would leave none, a movement over
  // several frames leaves a few.
  for (float y : seen) between += y > end + 0.5f && y < start - 0.5f ? 1 : 0;
  EXPECT_GE(between, 3u) << "the wheel jumped instead of moving over several frames";

  f.h.win->keystroke("tab");
  f.settle();
  EXPECT_FALSE(f.is_open());
  // Focus lands in the text field after the menu, so the scrollable list is no stop of its own.
  EXPECT_TRUE(f.after->read(f.h.app()).focus_handle.is_focused(f.h.window()));
}

// The arrow sits in the gap between the control and the panel: the panel keeps its place at the
// offset, the 5 px arrow filling the gap next to it, below or above.
TEST(InputMenu, TheArrowLiesBetweenTheControlAndThePanel) {
  for (const PopupSide side : {PopupSide::Bottom, PopupSide::Top}) {
    // Filled by the round without the arrow, which has to run first because the second round
    // compares with it.
    std::optional<fw::Bounds> plain;
    for (const bool arrow : {false, true}) {
      InputMenuFixture f([side, arrow](InputMenu& m) {
        m.arrow = arrow;
        m.content_side = side;
        m.content_offset = 8;
      });
      // Puts the control in the middle of the 400 px window, so neither side is short of room and
      // the popup stays where it was asked to be.
      f.top = 200;
      f.h.refresh();
      f.h.win->click(f.input_center());
      f.h.win->keystroke("down");
      f.settle();
      ASSERT_TRUE(f.is_open());
      const fw::Bounds frame = *f.h.win->find(kInputMenuId);
      const fw::Bounds panel = *f.h.win->find(fw::child_id(kInputMenuId, "content"));
      EXPECT_TRUE(side == PopupSide::Bottom ? panel.top() > frame.bottom()
                                            : panel.bottom() < frame.top());
      if (!arrow) {
        plain = panel;
      } else {
        EXPECT_EQ(panel.origin, plain->origin) << (side == PopupSide::Bottom ? "below" : "above");
      }
    }
  }
}

TEST(InputMenu, DisabledShowsStaticTextAndNoPopup) {
  InputMenuFixture f([](InputMenu& m) {
    m.disabled = true;
    // The caller's flag says open, and being disabled overrules it.
    m.open = true;
  });
  f.settle();
  EXPECT_FALSE(f.is_open());
  EXPECT_FALSE(f.h.win->find(fw::child_id(kInputMenuId, "content")));
  const auto* box = f.node(Role::ComboBox);
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->properties.disabled);
  f.h.win->click(f.input_center());
  EXPECT_FALSE(f.input->read(f.h.app()).focus_handle.is_focused(f.h.window()));
  EXPECT_TRUE(f.open_changes.empty());

  // With a tag and nothing typed: the placeholder is the static text, and neither the tag, its
  // delete control nor the trigger answers a click.
  InputMenuFixture tags([](InputMenu& m) {
    m.disabled = true;
    m.multiple = true;
    m.default_value = {"apple"};
  });
  tags.settle();
  const auto texts = tags.h.window().accessibility_tree().texts;
  // The placeholder is shown although a tag is present, because nothing has been typed.
  EXPECT_NE(std::ranges::find(texts, "Fruit"), texts.end());
  for (const char* part : {"tag-0", "tag-delete-0", "trigger"}) {
    tags.h.win->click(tags.h.win->center_of(fw::child_id(kInputMenuId, part)));
    tags.settle();
    EXPECT_FALSE(tags.input->read(tags.h.app()).focus_handle.is_focused(tags.h.window())) << part;
  }
  EXPECT_TRUE(tags.changes.empty());
  EXPECT_TRUE(tags.open_changes.empty());
}

TEST(InputMenu, InARightToLeftWindowLeftMovesForward) {
  for (const bool rtl : {false, true}) {
    InputMenuFixture f([](InputMenu& m) {
      m.multiple = true;
      m.default_value = {"apple", "banana"};
    });
    if (rtl) f.h.window().set_layout_direction(fw::layout::Direction::Rtl);
    f.h.refresh();
    f.h.win->click(f.input_center());
    // "right" twice: in a right-to-left window the last tag, then the first one; Delete removes
    // it. Left to right, "right" is Next: with no tag chosen the keys reach the empty input.
    f.h.win->keystroke("right");
    f.h.win->keystroke("right");
    f.h.win->keystroke("delete");
    // Right to left, the first "right" selects Banana, the second Apple, and Delete leaves
    // ["banana"]. Left to right no tag is ever selected, so Delete finds only an empty input.
    if (rtl) {
      EXPECT_EQ(f.changes, (std::vector<InputMenuValues>{{"banana"}}));
    } else {
      EXPECT_TRUE(f.changes.empty());
    }
  }
}

TEST(InputMenu, ControlLookBySizeGroupAndState) {
  struct Case {
    ComponentSize size;
    float basis;
  };
  for (const Case c : {Case{ComponentSize::Xs, 135}, Case{ComponentSize::Md, 158},
                       Case{ComponentSize::Xl, 180}}) {
    InputMenuFixture f([c](InputMenu& m) { m.with_size(c.size); });
    const auto area = f.h.win->style_of(fw::child_id(kInputMenuId, "input"));
    ASSERT_TRUE(area);
    EXPECT_EQ(area->layout.flex_basis.value, c.basis);
  }

  // The middle of a horizontal field group has four square corners, the first its right ones.
  InputMenuFixture middle([](InputMenu& m) {
    // 255 means that the group sets no size, so only the corners change.
    m.in_field_group(GroupOrientation::Horizontal, GroupPosition::Middle, 255);
  });
  const fw::Corners<float> square = middle.h.win->style_of(kInputMenuId)->corner_radii;
  // Radii are not negative, so the sum is zero only if the four of them are.
  EXPECT_EQ(square.top_left + square.top_right + square.bottom_left + square.bottom_right, 0);
  InputMenuFixture first([](InputMenu& m) {
    m.in_field_group(GroupOrientation::Horizontal, GroupPosition::First, 255);
  });
  const fw::Corners<float> left = first.h.win->style_of(kInputMenuId)->corner_radii;
  EXPECT_EQ(left.top_left, 6);
  EXPECT_EQ(left.top_right, 0);
  EXPECT_EQ(left.bottom_right, 0);
  // The corners facing the neighbours, by place and direction: top-left, top-right,
  // bottom-right, bottom-left.
  struct Group {
    GroupOrientation orientation;
    GroupPosition position;
    fw::Corners<float> corners;
  };
  for (const Group& g : {Group{GroupOrientation::Horizontal, GroupPosition::Last, {0, 6, 6, 0}},
                         Group{GroupOrientation::Vertical, GroupPosition::First, {6, 6, 0, 0}},
                         Group{GroupOrientation::Vertical, GroupPosition::Last, {0, 0, 6, 6}},
                         Group{GroupOrientation::Vertical, GroupPosition::Only, {6, 6, 6, 6}}}) {
    InputMenuFixture member(
        [g](InputMenu& m) { m.in_field_group(g.orientation, g.position, 255); });
    const fw::Corners<float> r = member.h.win->style_of(kInputMenuId)->corner_radii;
    // Comparing them as tuples shows the four radii together when a case fails.
    EXPECT_EQ(std::tuple(r.top_left, r.top_right, r.bottom_right, r.bottom_left),
              std::tuple(g.corners.top_left, g.corners.top_right, g.corners.bottom_right,
                         g.corners.bottom_left))
        << int(g.orientation) << " " << int(g.position);
  }

  // Soft: half-transparent until focused, then the full raised surface and the ring.
  InputMenuFixture soft([](InputMenu& m) { m.with_variant(InputVariant::soft); });
  // A copy, because it is still needed after the redraws for hovering and focusing.
  const fw::Style rest = *soft.h.win->style_of(kInputMenuId);
  const fw::Hsla raised = theme::current_resolved_theme(soft.h.app()).surface_raised;
  ASSERT_TRUE(rest.background);
  EXPECT_EQ(std::get<fw::Hsla>(*rest.background).a, raised.a * 0.5f);
  // Hovering alone already gives the full surface. The pointer then stays over the control, so it
  // is the ring below that tells focus from hover.
  soft.h.win->move_to(soft.input_center());
  soft.h.refresh();
  EXPECT_EQ(soft.h.win->style_of(kInputMenuId)->background, fw::Fill(raised)) << "hovered";
  soft.h.win->click(soft.input_center());
  soft.h.refresh();
  const fw::Style focused = *soft.h.win->style_of(kInputMenuId);
  ASSERT_TRUE(rest.background && focused.background);
  EXPECT_TRUE(rest.box_shadow.empty());
  ASSERT_EQ(focused.box_shadow.size(), 1u);
  // Spread without blur draws a hard 3 px ring around the frame.
  EXPECT_EQ(focused.box_shadow[0].spread, 3);
  EXPECT_EQ(focused.box_shadow[0].blur, 0);
  EXPECT_EQ(focused.background, fw::Fill(raised));

  // Disabled: 75 %, the not-allowed cursor, the placeholder as static text.
  InputMenuFixture off([](InputMenu& m) { m.disabled = true; });
  const fw::Style dim = *off.h.win->style_of(kInputMenuId);
  EXPECT_EQ(dim.opacity, 0.75f);
  EXPECT_EQ(dim.cursor, fw::Cursor::NotAllowed);
}

// Loads at once: one load per term the query hands in, the items named after the term.
class InputMenuQuerySource final : public ItemsSource<ListboxItem> {
 public:
  InputMenuQuerySource(ItemsTermSignal term, fw::App& app)
      : watch_(use::watch(
            term,
            [this](const std::optional<std::string>& t, fw::App&) {
              loads.push_back(t.value_or("<none>"));
              const std::string base = t.value_or("");
              loaded_ = std::make_shared<const std::vector<ListboxItem>>(std::vector<ListboxItem>{
                  ListboxItem(base + "-1", base + " one"), ListboxItem(base + "-2", base + " two")});
            },
            app)) {}
  // Null until the first term has been handed in.
  std::shared_ptr<const std::vector<ListboxItem>> items(fw::App&) override { return loaded_; }
  // The items are ready as soon as the watch callback returns, so the source has no loading phase
  // to report.
  bool is_loading(fw::App&) override { return false; }
  bool is_pending(fw::App&) override { return false; }
  std::vector<std::string> loads;

 private:
  use::EffectDisposer watch_;
  std::shared_ptr<const std::vector<ListboxItem>> loaded_;
};

TEST(InputMenu, AnItemsQueryGetsTheTermOnceOpenOrTyped) {
  // Declared before the fixture, whose configuration refers to it, so it outlives the last draw.
  std::shared_ptr<InputMenuQuerySource> source;
  InputMenuFixture f([&source](InputMenu& m) {
    ItemsQuery<ListboxItem> query;
    query.loader = [&source](ItemsTermSignal term, fw::App& app) {
      source = std::make_shared<InputMenuQuerySource>(std::move(term), app);
      return std::static_pointer_cast<ItemsSource<ListboxItem>>(source);
    };
    m.items_query = std::move(query);
    // The source answers the term itself, so the menu should show its items as they come.
    m.ignore_filter = true;
  });
  f.settle();
  ASSERT_TRUE(source);
  EXPECT_TRUE(source->loads.empty());  // closed, no term: nothing handed in
  f.h.win->click(f.input_center());
  f.h.win->keystroke("down");
  f.settle();
  f.settle();
  // Opening without typing hands in the empty term, and later draws do not load it again.
  EXPECT_EQ(source->loads, (std::vector<std::string>{""}));
  f.h.win->type_text("ki");
  f.settle();
  f.settle();
  // Only the last load is checked, so it stays open whether "k" was loaded on its own between the
  // two letters.
  EXPECT_EQ(source->loads.back(), "ki");
  EXPECT_EQ(f.names(Role::Option), (std::vector<std::string>{"ki one", "ki two"}));
}

TEST(InputMenu, EnterWithoutAHighlightAndTheFreeTextClear) {
  // Multiple with typed text: consumed. Single: passed on.
  for (const bool multiple : {true, false}) {
    InputMenuFixture f([multiple](InputMenu& m) { m.multiple = multiple; });
    f.h.win->click(f.input_center());
    // Matches no item, so the popup is open with nothing to highlight and Enter has no entry to
    // choose.
    f.h.win->type_text("zzz");
    f.settle();
    ASSERT_TRUE(f.is_open());
    f.h.win->keystroke("enter");
    EXPECT_EQ(f.enters_after, multiple ? 0 : 1) << multiple;
    // No create row was asked for, so in neither mode does the typed text become a value.
    EXPECT_TRUE(f.changes.empty());
  }

  // Free text: the clear control shows as soon as something is typed.
  InputMenuFixture f([](InputMenu& m) {
    m.free_text = true;
    m.clear = true;
  });
  // With an empty input there is nothing to clear, so the trigger is shown; after typing, the
  // clear control stands in its place.
  EXPECT_EQ(f.names(Role::Button), (std::vector<std::string>{"Show options"}));
  f.h.win->click(f.input_center());
  f.h.win->type_text("x");
  f.settle();
  EXPECT_EQ(f.names(Role::Button), (std::vector<std::string>{"Clear"}));
  f.h.win->click(f.h.win->center_of(fw::child_id(kInputMenuId, "clear")));
  f.settle();
  EXPECT_EQ(f.text(), "");
  // An emptied free text is reported as no values at all, not as one empty string.
  EXPECT_EQ(f.changes.back(), InputMenuValues{});
}

TEST(InputMenu, EndReachedIsToldForEveryWheelNearTheEnd) {
  int reached = 0;
  InputMenuFixture f([&reached](InputMenu& m) {
    m.default_open = true;
    m.end_reached = std::make_shared<const InputMenuCallback>(
        [&reached](fw::Window&, fw::App&) { ++reached; });
  });
  ListboxGroup many;
  for (int i = 0; i < 30; ++i) many.emplace_back("n" + std::to_string(i), "Item " + std::to_string(i));
  f.items = {many};
  f.settle();
  f.settle();
  const fw::Point list = f.h.win->center_of(fw::child_id(kInputMenuId, "viewport"));
  // Forty px is little in a list of thirty rows, so the end is still far off.
  f.h.win->scroll(list, fw::ScrollDelta{fw::ScrollDelta::Kind::Pixels, {0, -40}});
  f.settle();
  EXPECT_EQ(reached, 0);  // far from the end
  // Six turns of 400 px make 2400 px, well past the end of the list, so the exact row height does
  // not matter.
  for (int i = 0; i < 6; ++i) {
    f.h.win->scroll(list, fw::ScrollDelta{fw::ScrollDelta::Kind::Pixels, {0, -400}});
    f.settle();
  }
  const int at_end = reached;
  EXPECT_GE(at_end, 1);
  f.h.win->scroll(list, fw::ScrollDelta{fw::ScrollDelta::Kind::Pixels, {0, -400}});
  // The list can no longer move, and still the turn is reported, once and before any redraw.
  EXPECT_EQ(reached, at_end + 1);
}

// The popup says why it has no rows: "No data" without a term, "No matching data" with one,
// nothing while a create row is offered; headings alone are no items. The list box is named by
// `aria_label`, else the placeholder, else "Options".
TEST(InputMenu, TheEmptyPopupSaysWhyAndIsNamed) {
  struct Case {
    const char* name;
    bool items;
    bool headings_only;
    const char* term;
    bool create;
    std::optional<std::string> aria_label;
    std::optional<std::string> placeholder;
    // None means that the popup must not contain the "empty" element.
    std::optional<std::string> empty_text;
    std::string list_name;
  };
  const Case cases[] = {
      {"nothing at all", false, false, "", false, std::nullopt, "Fruit", "No data", "Fruit"},
      {"no match", true, false, "zzz", false, "Fruits", "Fruit", "No matching data", "Fruits"},
      {"create offered", true, false, "zzz", true, std::nullopt, std::nullopt, std::nullopt,
       "Options"},
      {"headings only", false, true, "", false, std::nullopt, std::nullopt, "No data", "Options"},
      {"a match", true, false, "ban", false, std::nullopt, "Fruit", std::nullopt, "Fruit"},
  };
  for (const Case& c : cases) {
    InputMenuFixture f([&c](InputMenu& m) {
      if (!c.items) m.items.clear();
      if (c.headings_only)
        m.items = {ListboxGroup{ListboxItem::heading("Fruit"), ListboxItem::separator()}};
      // Open flag and term are set by the caller, so the popup is in the wanted state without
      // clicks or typing.
      m.open = true;
      m.search_term = std::string(c.term);
      // The defaults are the bottom position and NoMatch, so the row is offered because "zzz"
      // matches nothing.
      if (c.create) m.create_item = CreateItem{};
      m.aria_label = c.aria_label;
      m.placeholder = c.placeholder;
    });
    f.settle();
    f.settle();
    const fw::ElementId empty = fw::child_id(kInputMenuId, "empty");
    if (c.empty_text) {
      const auto texts = f.h.window().accessibility_tree().texts;
      EXPECT_TRUE(f.h.win->find(empty)) << c.name;
      EXPECT_NE(std::ranges::find(texts, *c.empty_text), texts.end()) << c.name;
    } else {
      EXPECT_FALSE(f.h.win->find(empty)) << c.name;
    }
    // Comparing the whole list also checks that there is exactly one list box.
    EXPECT_EQ(f.names(Role::ListBox), std::vector<std::string>{c.list_name}) << c.name;
    if (c.headings_only) {
      const auto texts = f.h.window().accessibility_tree().texts;
      EXPECT_NE(std::ranges::find(texts, "Fruit"), texts.end()) << "the heading is still shown";
    }
  }
}

TEST(InputMenu, TheChevronTurnsWhileOpen) {
  InputMenuFixture f([](InputMenu& m) { m.trailing_icon_rotation = 0.5f; });
  const fw::ElementId turn = fw::child_id(kInputMenuId, "trailing-rotation");
  f.settle();
  // At rest there may be no layer at all, which counts as no rotation.
  EXPECT_NEAR(f.h.layer_of(turn).value_or(fw::LayerValues{}).rotate, 0, 1e-4);
  f.h.win->click(f.h.win->center_of(fw::child_id(kInputMenuId, "trigger")));
  f.settle();
  ASSERT_TRUE(f.is_open());
  ASSERT_TRUE(f.h.layer_of(turn));
  // The setting is in turns and the layer in radians: 0.5 × 2π ≈ 3.1416.
  EXPECT_NEAR(f.h.layer_of(turn)->rotate, 3.14159265f, 1e-4);
  f.h.win->keystroke("escape");
  f.settle();
  EXPECT_NEAR(f.h.layer_of(turn)->rotate, 0, 1e-4);
}

}  // namespace
}  // namespace vorl::components
