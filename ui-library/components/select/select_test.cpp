#include "ui-library/components/select/select.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui-library/components/action/catalog.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/forms/shared.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/icon_names.h"
#include "ui-library/components/input/input.h"
#include "ui-library/components/input/state.h"
#include "ui-library/components/input/view.h"
#include "ui-library/components/overlay/overlay_testing.h"
#include "ui-library/use/back.h"

namespace vorl::components {
namespace {

using fw::accessibility::Role;
using overlay_testing::Harness;

const fw::ElementId kSelect("sel");

ListboxGroup select_test_group(std::initializer_list<std::pair<const char*, const char*>> rows) {
  ListboxGroup g;
  for (const auto& [v, l] : rows) g.emplace_back(v, l);
  return g;
}

// A select (or select menu) at the top left of a test window, above a text field "after" that
// follows it in the tab order. The test sets `configure` before drawing.
struct SelectFixture {
  Harness h{{400, 400}};
  std::vector<ListboxGroup> items{
      select_test_group({{"a", "Alpha"}, {"b", "Beta"}, {"c", "Gamma"}})};
  std::vector<SelectValues> changes;
  std::vector<bool> open_changes;
  std::vector<std::string> creates;
  std::function<void(SelectProps&)> configure;  // before the first draw: defaults count only then
  bool menu = false;
  float top = 0;
  std::optional<fw::Entity<InputState>> after;  // a text field
  std::optional<fw::FocusHandle> next_stop;     // the tab stop after the select
  int renders = 0;

  float left = 0;

  explicit SelectFixture(bool select_menu = false,
                         std::function<void(SelectProps&)> first_configure = nullptr)
      : configure(std::move(first_configure)), menu(select_menu) {
    h.t.update([](fw::App& app) {
      register_library_actions(app);
      register_focus_bindings(app);
      register_text_input_bindings(app);
      install_builtin_icons(app);
    });
    h.set([this](fw::Window& w, fw::App& a) {
      ++renders;
      SelectProps p = menu ? select_menu_props(kSelect) : select_props(kSelect);
      p.items = items;
      p.placeholder = "Pick one";
      p.width = 200;
      p.on_change = std::make_shared<const SelectChange>(
          [this](const SelectValues& v, fw::Window&, fw::App&) { changes.push_back(v); });
      p.on_open_change = std::make_shared<const SelectOpenChange>(
          [this](bool o, fw::Window&, fw::App&) { open_changes.push_back(o); });
      p.on_create = std::make_shared<const SelectTextCallback>(
          [this](const std::string& t, fw::Window&, fw::App&) { creates.push_back(t); });
      if (configure) configure(p);
      if (!after) after = new_input_state_with_str(a);
      next_stop = use_keyed_focus_handle(fw::ElementId("next-stop"), w, a);
      next_stop->tab_stop(true);
      fw::Div root = overlay_testing::full_root();
      root.child(fw::AnyElement(
          fw::div().mt(fw::px(top)).ml(fw::px(left)).child(render_select(std::move(p), w, a))));
      // Away from where the popup opens.
      root.child(fw::AnyElement(fw::div().absolute().left(fw::px(250)).top(fw::px(300)).child(
          new_input(fw::ElementId("after"), after).with_width(120).render(w, a))));
      root.child(fw::AnyElement(overlay_testing::abs_box(fw::ElementId("next-stop"), 250, 360, 40, 20)
                                    .track_focus(*next_stop)));
      return fw::AnyElement(std::move(root));
    });
  }
  void redraw() { h.refresh(); }
  const fw::accessibility::Node* node(Role role) {
    for (const auto& n : h.window().accessibility_tree().nodes) {
      if (n.role == role) return &n;
    }
    return nullptr;
  }
  std::vector<std::string> option_names() {
    std::vector<std::string> out;
    for (const auto& n : h.window().accessibility_tree().nodes) {
      if (n.role == Role::Option) out.push_back(n.name);
    }
    return out;
  }
  bool is_open() {
    const auto* trigger = node(Role::ComboBox);
    return trigger && trigger->properties.expanded.value_or(false);
  }
  fw::Point trigger_center() { return h.win->center_of(fw::child_id(kSelect, "trigger")); }
  fw::Bounds trigger_bounds() { return *h.win->find(fw::child_id(kSelect, "trigger")); }
  std::optional<fw::Bounds> content_bounds() {
    return h.win->find(fw::child_id(kSelect, "content"));
  }
  // Lets deferred focus moves and the fade run.
  void settle() {
    h.advance(std::chrono::milliseconds(200));
    h.refresh();
  }
};

TEST(SelectLogic, TriggerTextAndShownGroups) {
  const std::vector<ListboxGroup> groups{
      select_test_group({{"a", "Alpha"}, {"b", "Beta"}}),
      {ListboxItem::heading("H"), ListboxItem("e", "")}};
  EXPECT_EQ(select_trigger_text(groups, {"b", "a"}), "Beta, Alpha");
  EXPECT_EQ(select_trigger_text(groups, {"zz", "e", "a"}), "Alpha");
  EXPECT_EQ(select_trigger_text(groups, {"H"}), "");

  struct Case {
    const char* term;
    SelectCreateMode mode;
    bool create_at_end;
    int create_group;  // -1: no create entry
  };
  const std::vector<ListboxGroup> items{
      select_test_group({{"x", "X-ray"}, {"y", "x"}, {"abc", "Abc"}})};
  const Case cases[] = {
      {"x", SelectCreateMode::WhenNoMatch, true, -1},   // "x" matches labels
      {"zz", SelectCreateMode::WhenNoMatch, true, 0},   // nothing left: the entry alone
      {"x", SelectCreateMode::UnlessExact, true, -1},   // value "x" suppresses
      {"ab", SelectCreateMode::UnlessExact, true, 1},   // after the groups
      {"ab", SelectCreateMode::UnlessExact, false, 0},  // before them
      {"ab", SelectCreateMode::Off, true, -1},
      {"", SelectCreateMode::UnlessExact, true, -1},
  };
  for (const Case& c : cases) {
    const auto shown = select_shown_groups(items, c.term, false, c.mode, c.create_at_end, "C");
    int found = -1;
    for (std::size_t g = 0; g < shown.size(); ++g) {
      for (const ListboxItem& e : shown[g]) {
        if (e.value == listbox_create_value()) found = static_cast<int>(g);
      }
    }
    EXPECT_EQ(found, c.create_group) << c.term << " mode " << static_cast<int>(c.mode);
  }
  // A label equal to the term but another value does not suppress it.
  const std::vector<ListboxGroup> label_only{select_test_group({{"v", "x"}})};
  EXPECT_EQ(select_shown_groups(label_only, "x", false, SelectCreateMode::UnlessExact, true, "C")
                .size(),
            2u);
  // Without filtering every row stays.
  EXPECT_EQ(select_shown_groups(items, "zzz", true, SelectCreateMode::Off, true, "C")[0].size(),
            3u);

  EXPECT_EQ(select_estimated_height(32, 3, false), 104);
  EXPECT_EQ(select_estimated_height(32, 3, true), 136);
  EXPECT_EQ(select_estimated_height(32, 100, true), 240);
}

TEST(Select, KeyboardOpensHighlightsTheSelectedAndChooses) {
  SelectFixture f(false, [](SelectProps& p) { p.default_value = {"b"}; });
  // Named by the placeholder; the chosen label is its value.
  EXPECT_EQ(f.node(Role::ComboBox)->name, "Pick one");
  EXPECT_EQ(f.node(Role::ComboBox)->properties.value, "Beta");
  {
    // Inside a form field it takes the field's label, as the other controls do.
    SelectFixture in_field(false, [](SelectProps& p) {
      p.field = FormFieldContext{.label = "Notify about new chapters"};
    });
    EXPECT_EQ(in_field.node(Role::ComboBox)->name, "Notify about new chapters");
  }
  f.h.win->click(f.trigger_center());  // focuses and opens
  f.h.win->click(f.trigger_center());  // closes
  ASSERT_FALSE(f.is_open());
  EXPECT_EQ(f.open_changes, (std::vector<bool>{true, false}));
  f.open_changes.clear();

  // Up opens without moving; the next render highlights the selected "b", Down moves to "c".
  f.h.win->keystroke("up");
  f.settle();
  EXPECT_TRUE(f.is_open());
  EXPECT_EQ(f.option_names(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  f.h.win->keystroke("down");
  f.h.win->keystroke("enter");
  EXPECT_EQ(f.changes, (std::vector<SelectValues>{{"c"}}));
  f.settle();
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(f.node(Role::ComboBox)->properties.value, "Gamma");
  EXPECT_EQ(f.open_changes, (std::vector<bool>{true, false}));

  // With no selected value among the items the first row is highlighted.
  f.changes.clear();
  f.configure = [](SelectProps& p) { p.value = SelectValues{"zz"}; };
  f.redraw();
  f.h.win->keystroke("enter");
  f.settle();
  f.h.win->keystroke("enter");
  EXPECT_EQ(f.changes, (std::vector<SelectValues>{{"a"}}));
}

TEST(Select, PressesOnTheTriggerAndOutside) {
  SelectFixture f;
  f.h.win->click(f.trigger_center());
  f.settle();
  ASSERT_TRUE(f.is_open());
  ASSERT_TRUE(f.content_bounds());
  // A press on the trigger while open: closed, reported once.
  f.h.win->click(f.trigger_center());
  f.settle();
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(f.open_changes, (std::vector<bool>{true, false}));

  // The same with a controlled flag: one report, the caller's flag unchanged.
  f.open_changes.clear();
  f.configure = [](SelectProps& p) { p.open = true; };
  f.settle();
  f.h.win->click(f.trigger_center());
  EXPECT_EQ(f.open_changes, (std::vector<bool>{false}));

  // A press outside closes.
  f.open_changes.clear();
  f.configure = nullptr;
  f.redraw();
  f.h.win->click(f.trigger_center());
  f.settle();
  ASSERT_TRUE(f.is_open());
  f.h.win->click({390, 390});
  f.settle();
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(f.open_changes, (std::vector<bool>{true, false}));
}

TEST(Select, AnOpenPopupHoldsTheTopmostBackClaim) {
  SelectFixture f;
  const use::BackClaim below = use::push_back_claim();
  f.redraw();
  f.h.win->click(f.trigger_center());
  f.settle();
  ASSERT_TRUE(f.is_open());
  EXPECT_FALSE(use::back_claim_is_top(below));
  f.h.win->click(f.trigger_center());
  f.settle();
  ASSERT_FALSE(f.is_open());
  EXPECT_TRUE(use::back_claim_is_top(below));
  use::release_back_claim(below);
}

TEST(Select, HoverMovesTheHighlightAndAnIdlePopupDrawsNothing) {
  SelectFixture f;
  f.h.win->click(f.trigger_center());
  f.settle();
  ASSERT_TRUE(f.is_open());
  // Nothing changes while it rests open: no render, measurements included.
  const int before = f.renders;
  f.h.advance(std::chrono::milliseconds(500));
  f.h.win->draw();
  EXPECT_EQ(f.renders, before);

  // The pointer over a row moves the popup's highlight; Enter on the trigger chooses it.
  f.h.win->move_to(f.h.win->center_of(fw::child_id(fw::child_id(kSelect, "listbox"), "0-2")));
  f.h.win->keystroke("enter");
  EXPECT_EQ(f.changes, (std::vector<SelectValues>{{"c"}}));
}

TEST(SelectMenu, ACallersSearchFieldIsEmptiedAndToldOnClose) {
  std::optional<fw::Entity<InputState>> field;
  std::vector<std::string> told;
  SelectFixture f(true);
  f.h.t.update([&](fw::App& a) { field = new_input_state_with_str(a); });
  f.configure = [&](SelectProps& p) {
    p.search = SelectSearchField{*field, *field->read(f.h.app()).text};
    p.on_search_change = std::make_shared<const SelectTextCallback>(
        [&](const std::string& t, fw::Window&, fw::App&) { told.push_back(t); });
  };
  f.redraw();
  f.h.win->click(f.trigger_center());
  f.settle();
  f.h.win->type_text("al");
  f.redraw();
  EXPECT_EQ(f.option_names(), (std::vector<std::string>{"Alpha"}));
  f.h.win->keystroke("escape");
  f.settle();
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(*field->read(f.h.app()).text, "");
  EXPECT_EQ(told, (std::vector<std::string>{"a", "al", ""}));

  // Closed again with the field already empty: nobody is told.
  f.h.win->keystroke("down");
  f.settle();
  f.h.win->keystroke("escape");
  f.settle();
  EXPECT_EQ(told.size(), 3u);
}

TEST(Select, TabOnTheTriggerClosesAndMovesOn) {
  SelectFixture f;
  f.h.win->click(f.trigger_center());
  f.settle();
  ASSERT_TRUE(f.is_open());
  f.h.win->keystroke("tab");
  f.settle();
  EXPECT_FALSE(f.is_open());
  // The text field after the select is the next stop.
  EXPECT_TRUE(f.after->read(f.h.app()).focus_handle.is_focused(f.h.window()));
}

TEST(SelectMenu, SearchFieldTakesTheFocusFiltersAndEmptiesOnClose) {
  SelectFixture f(true);
  f.h.win->keystroke("tab");  // the trigger is the first tab stop
  const fw::FocusHandle trigger = f.h.window().focused_handle().value();
  f.h.win->keystroke("down");
  f.settle();
  ASSERT_TRUE(f.is_open());
  const auto field = f.h.window().focused_handle();
  ASSERT_TRUE(field);
  EXPECT_FALSE(*field == trigger);

  f.h.win->type_text("gam");
  f.redraw();
  EXPECT_EQ(f.option_names(), (std::vector<std::string>{"Gamma"}));
  // Enter in the field chooses the highlighted row; the focus goes back to the trigger.
  f.h.win->keystroke("enter");
  EXPECT_EQ(f.changes, (std::vector<SelectValues>{{"c"}}));
  f.settle();
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(f.node(Role::ComboBox)->properties.value, "Gamma");
  EXPECT_TRUE(trigger.is_focused(f.h.window()));
  EXPECT_EQ(f.node(Role::ComboBox)->name, "Pick one");

  // Reopened: the whole list, an empty field without history.
  f.h.win->keystroke("down");
  f.settle();
  ASSERT_TRUE(f.is_open());
  EXPECT_EQ(f.option_names().size(), 3u);
  f.h.win->keystroke("ctrl-z");  // nothing to undo: the close emptied the history too
  f.redraw();
  EXPECT_EQ(f.option_names().size(), 3u);

  // Escape from the field closes and gives the focus back to the trigger.
  f.h.win->keystroke("escape");
  f.settle();
  EXPECT_FALSE(f.is_open());
  EXPECT_TRUE(trigger.is_focused(f.h.window()));

  // Text typed and erased leaves an empty field that still has a history: a close empties that
  // too.
  f.h.win->keystroke("down");
  f.settle();
  ASSERT_TRUE(f.is_open());
  f.h.win->type_text("g");
  f.h.win->keystroke("backspace");
  f.h.win->keystroke("escape");
  f.settle();
  f.h.win->keystroke("down");
  f.settle();
  ASSERT_TRUE(f.is_open());
  f.h.win->keystroke("ctrl-z");
  f.redraw();
  EXPECT_EQ(f.option_names().size(), 3u);
}

TEST(SelectMenu, FocusKeeperLetsTabAndOtherFieldsTakeTheFocus) {
  SelectFixture f(true);
  f.configure = [](SelectProps& p) { p.multiple = true; };
  f.redraw();
  f.h.win->click(f.trigger_center());
  f.settle();
  ASSERT_TRUE(f.is_open());
  const fw::FocusHandle field = f.h.window().focused_handle().value();

  // A press on a row chooses and leaves the focus in the field.
  f.h.win->click(f.h.win->center_of(fw::child_id(fw::child_id(kSelect, "listbox"), "0-1")));
  f.settle();
  EXPECT_EQ(f.changes, (std::vector<SelectValues>{{"b"}}));
  EXPECT_TRUE(f.is_open());
  EXPECT_TRUE(field.is_focused(f.h.window()));

  // Tab in the field closes and the focus stays where Tab took it.
  f.h.win->keystroke("tab");
  f.settle();
  f.settle();
  EXPECT_FALSE(f.is_open());
  EXPECT_TRUE(f.after->read(f.h.app()).focus_handle.is_focused(f.h.window()));

  // A click into another text field while open keeps the focus there.
  f.h.win->click(f.trigger_center());
  f.settle();
  ASSERT_TRUE(f.is_open());
  f.h.win->click(f.h.win->center_of(fw::ElementId("after")));
  f.settle();
  f.settle();
  EXPECT_FALSE(f.is_open());
  EXPECT_TRUE(f.after->read(f.h.app()).focus_handle.is_focused(f.h.window()));
}

// Gives one item named after the term it follows, and counts the terms it was handed.
class SelectTermSource : public ItemsSource<ListboxItem> {
 public:
  explicit SelectTermSource(ItemsTermSignal term) : term_(std::move(term)) {}
  std::shared_ptr<const std::vector<ListboxItem>> items(fw::App& app) override {
    const std::optional<std::string> t = term_.get(app);
    if (!t) return nullptr;
    return std::make_shared<const std::vector<ListboxItem>>(
        std::vector<ListboxItem>{ListboxItem("v-" + *t, "for " + *t)});
  }
  bool is_loading(fw::App&) override { return false; }
  bool is_pending(fw::App&) override { return false; }

 private:
  ItemsTermSignal term_;
};

TEST(SelectMenu, AnItemsQueryFollowsTheSearchTextWhileOpen) {
  SelectFixture f(true, [](SelectProps& p) {
    p.items_query = ItemsQuery<ListboxItem>{
        [](ItemsTermSignal term, fw::App&) { return std::make_shared<SelectTermSource>(term); },
        {}};
    p.no_filter = true;
  });
  // Opened: the empty search text reaches the source on the next turn.
  f.h.win->click(f.trigger_center());
  f.settle();
  f.h.t.run_until_parked();
  f.redraw();
  EXPECT_EQ(f.option_names(), (std::vector<std::string>{"for "}));
  f.h.win->type_text("ab");
  f.h.t.run_until_parked();
  f.redraw();
  EXPECT_EQ(f.option_names(), (std::vector<std::string>{"for ab"}));
  f.h.win->keystroke("down");
  f.h.win->keystroke("enter");
  EXPECT_EQ(f.changes, (std::vector<SelectValues>{{"v-ab"}}));
}

TEST(SelectMenu, CreateEntryCallsOnlyTheCreateCallback) {
  SelectFixture f(true);
  f.configure = [](SelectProps& p) { p.create_mode = SelectCreateMode::WhenNoMatch; };
  f.redraw();
  f.h.win->click(f.trigger_center());
  f.settle();
  f.h.win->type_text("new one");
  f.redraw();
  EXPECT_EQ(f.option_names(), (std::vector<std::string>{"Create \"new one\""}));
  f.h.win->keystroke("down");
  f.h.win->keystroke("enter");
  f.settle();
  EXPECT_EQ(f.creates, (std::vector<std::string>{"new one"}));
  EXPECT_TRUE(f.changes.empty());
  EXPECT_TRUE(f.is_open());
}

TEST(SelectMenu, SharedItemsAreSearchedAndFollowTheCallersList) {
  // The caller keeps its items and shares them: the popup picks what it shows by address, and a
  // new list or a new term shows at once.
  auto shared = std::make_shared<const std::vector<ListboxGroup>>(
      std::vector<ListboxGroup>{select_test_group({{"a", "Alpha"}, {"b", "Beta"}, {"c", "Gamma"}})});
  SelectFixture f(true);
  f.configure = [&](SelectProps& p) {
    p.items.clear();
    p.shared_items = shared;
    p.create_mode = SelectCreateMode::WhenNoMatch;
  };
  f.redraw();
  f.h.win->click(f.trigger_center());
  f.settle();
  EXPECT_EQ(f.option_names(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  f.h.win->type_text("ta");
  f.redraw();
  EXPECT_EQ(f.option_names(), (std::vector<std::string>{"Beta"}));
  shared = std::make_shared<const std::vector<ListboxGroup>>(std::vector<ListboxGroup>{
      select_test_group({{"a", "Alpha"}, {"b", "Beta"}, {"c", "Gamma"}, {"d", "Delta"}})});
  f.redraw();
  EXPECT_EQ(f.option_names(), (std::vector<std::string>{"Beta", "Delta"}));
  f.h.win->type_text("x");
  f.redraw();
  EXPECT_EQ(f.option_names(), (std::vector<std::string>{"Create \"tax\""}));
  f.h.win->keystroke("backspace");
  f.redraw();
  EXPECT_EQ(f.option_names(), (std::vector<std::string>{"Beta", "Delta"}));
  f.h.win->keystroke("down");
  f.h.win->keystroke("enter");
  f.settle();
  EXPECT_EQ(f.changes, (std::vector<SelectValues>{{"d"}}));
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(f.node(Role::ComboBox)->properties.value, "Delta");
}

TEST(Select, PlainSelectNeverFiltersNorCreates) {
  SelectFixture f;
  std::optional<fw::Entity<InputState>> field;
  f.h.t.update([&](fw::App& a) { field = new_input_state_with_str(a); });
  f.configure = [&](SelectProps& p) {
    p.create_mode = SelectCreateMode::UnlessExact;
    p.search = SelectSearchField{*field, "zz"};
  };
  f.redraw();
  f.h.win->click(f.trigger_center());
  f.settle();
  EXPECT_EQ(f.option_names(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
}

TEST(Select, ClearButtonEmptiesWithoutOpening) {
  SelectFixture f(false, [](SelectProps& p) {
    p.clear = true;
    p.default_value = {"a"};
  });
  const fw::ElementId clear = fw::child_id(kSelect, "clear");
  ASSERT_TRUE(f.h.win->find(clear));
  f.h.win->click(f.h.win->center_of(clear));
  f.settle();
  EXPECT_EQ(f.changes, (std::vector<SelectValues>{{}}));
  EXPECT_FALSE(f.is_open());
  EXPECT_TRUE(f.open_changes.empty());
  EXPECT_FALSE(f.h.win->find(clear));  // nothing left to clear

  f.configure = [](SelectProps& p) {
    p.clear = true;
    p.disabled = true;
    p.value = SelectValues{"a"};
  };
  f.redraw();
  EXPECT_FALSE(f.h.win->find(clear));
}

TEST(Select, MultipleKeepsOpenAndToggles) {
  SelectFixture f(false, [](SelectProps& p) {
    p.multiple = true;
    p.default_value = {"a"};
  });
  f.h.win->click(f.trigger_center());
  f.settle();
  f.h.win->keystroke("enter");  // the highlighted "a" goes
  f.settle();
  f.h.win->keystroke("down");
  f.h.win->keystroke("enter");
  f.settle();
  EXPECT_EQ(f.changes, (std::vector<SelectValues>{{}, {"b"}}));
  EXPECT_TRUE(f.is_open());
}

TEST(Select, DisabledWithOpenTrueDrawsNoPopup) {
  SelectFixture f;
  f.configure = [](SelectProps& p) {
    p.disabled = true;
    p.open = true;
  };
  f.settle();
  EXPECT_FALSE(f.content_bounds());
  EXPECT_FALSE(f.is_open());
  f.h.win->click(f.trigger_center());
  f.h.win->keystroke("down");
  EXPECT_TRUE(f.open_changes.empty());
}

TEST(Select, SizesAndTheLargeControlsFloor) {
  SelectFixture f;
  f.configure = [](SelectProps& p) {
    p.size = ComponentSize::Xs;
    p.size_set = true;
  };
  f.redraw();
  EXPECT_EQ(f.trigger_bounds().size.height, 24);
  f.h.t.update([](fw::App& a) { a.set_global(LargeControls{}); });
  f.redraw();
  EXPECT_EQ(f.trigger_bounds().size.height, 36);
}

TEST(Select, IconAloneLeadsAndTheChevronTrails) {
  // Unset `trailing` is automatic: `icon` takes the leading slot, the chevron keeps the trailing.
  const ComponentIcons resolved = resolve_component_icons(
      ComponentIconsInput{"i-lucide-book", std::nullopt, "i-lucide-chevron-down", std::nullopt,
                          false, false, std::nullopt});
  EXPECT_EQ(resolved.leading_name, "i-lucide-book");
  EXPECT_EQ(resolved.trailing_name, "i-lucide-chevron-down");

}

TEST(Select, PopupFlipsAboveNearTheBottomAndAlignsTheSelectedItem) {
  SelectFixture f;
  f.top = 330;
  f.redraw();
  f.h.win->click(f.trigger_center());
  f.settle();
  const fw::Bounds t = f.trigger_bounds();
  auto c = f.content_bounds();
  ASSERT_TRUE(c);
  EXPECT_LE(c->origin.y + c->size.height, t.origin.y);

  f.h.win->click(f.trigger_center());
  f.settle();
  f.top = 150;
  f.left = 30;
  f.configure = [](SelectProps& p) {
    p.item_aligned = true;
    p.value = SelectValues{"c"};
  };
  f.redraw();
  f.h.win->click(f.trigger_center());
  f.settle();
  c = f.content_bounds();
  ASSERT_TRUE(c);
  const fw::Bounds t2 = f.trigger_bounds();
  EXPECT_FLOAT_EQ(c->origin.y, t2.origin.y - (2 * t2.size.height + 4));
  EXPECT_FLOAT_EQ(c->origin.x, t2.origin.x);
}

// A popup that may grow past its trigger, beside a trigger with 130 px to its right and 170 px to
// its left: by the trigger's 100 px it fits on the right, by its own measured width it does not.
// Each opening asks for its side by the trigger's width first; the width measured at an earlier
// opening counts only once this opening has drawn.
TEST(Select, EachOpeningPlacesItsFirstFrameByTheTriggersWidth) {
  SelectFixture f;
  f.items = {select_test_group({{"a", "A label that is much wider than its trigger"}})};
  f.left = 170;
  bool open = true;
  f.configure = [&open](SelectProps& p) {
    p.width = 100;
    p.side = FloatingSide::Right;
    p.content_min_trigger_width = true;
    p.open = open;
  };
  f.redraw();
  f.settle();
  const fw::Bounds t = f.trigger_bounds();
  const auto centre_x = [](const fw::Bounds& b) { return b.origin.x + b.size.width / 2; };
  auto c = f.content_bounds();
  ASSERT_TRUE(c);
  ASSERT_GT(c->size.width, 130 - 16);
  EXPECT_LT(centre_x(*c), centre_x(t)) << "measured, it goes to the left";

  open = false;
  f.redraw();
  f.settle();
  open = true;
  f.h.window().refresh();
  f.h.t.update([&](fw::App& a) { f.h.window().draw(a); });
  c = f.content_bounds();
  ASSERT_TRUE(c);
  EXPECT_GT(centre_x(*c), centre_x(t)) << "the side asked, by the trigger's width";
  f.settle();
  c = f.content_bounds();
  ASSERT_TRUE(c);
  EXPECT_LT(centre_x(*c), centre_x(t));
}

}  // namespace
}  // namespace vorl::components
