/*
 * Checks the menu filter, id and slot lookups on plain values, and the row content by drawing it
 * in a test window. The filter tests flatten the kept groups into a list of labels, so order,
 * dropped entries and group ends are compared at once. The drawing tests put the parts of a row
 * under a full-size root in a harness, then look at the elements, accessibility texts or painted
 * primitives that result. Most are driven by case tables, with a trace naming the failing case.
 */
#include "ui-library/components/menu/items.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "framework/element/div.h"
#include "ui-library/components/action/key_glyph.h"
#include "ui-library/components/overlay/overlay_testing.h"

namespace vorl::components {
namespace {

// A separator becomes "--" and each group ends with "|", so two groups holding one entry each
// cannot be mistaken for one group of two. An empty result means no group was kept, not even an
// empty one.
std::vector<std::string> labels_of(const std::vector<MenuGroup>& groups) {
  std::vector<std::string> out;
  for (const MenuGroup& g : groups) {
    for (const MenuItem& item : g) {
      out.push_back(item.kind == MenuItemKind::Separator ? "--" : item.label);
    }
    out.push_back("|");
  }
  return out;
}

const std::vector<std::string> kLabelField = {"label"};

TEST(MenuElementIds, ChildIdsDifferFromPlainIdsAndAcrossParents) {
  const fw::ElementId p("P");
  EXPECT_EQ(format_element_id(p, "item", 3), fw::child_id(p, "item-3"));
  // A child id must not compare equal to a plain id with the same text, or a row could be taken
  // for an unrelated element.
  EXPECT_NE(format_element_id(p, "item", 3), fw::ElementId("item-3"));
  EXPECT_NE(format_element_id(p, "item", 3), format_element_id(fw::ElementId("Q"), "item", 3));
  EXPECT_EQ(format_element_id(p, "loading", 12), fw::child_id(p, "loading-12"));
  EXPECT_EQ(format_element_id(p, "loading", 0), fw::child_id(p, "loading-0"));
}

TEST(MenuFilter, RanksExactThenPrefixThenInsideInAnyCase) {
  // The input is in reverse order of rank, scoring 2, 1 and 0 with no match for "xyz", so an
  // unsorted result would fail.
  const std::vector<MenuGroup> groups = {{menu_item("cab"), menu_item("abc"), menu_item("ab"),
                                          menu_item("xyz")}};
  for (const char* term : {"ab", "AB"}) {
    EXPECT_EQ(labels_of(filter_menu_groups(groups, term, kLabelField)),
              (std::vector<std::string>{"ab", "abc", "cab", "|"}))
        << term;
  }
  // Full Unicode case mapping on both sides.
  EXPECT_EQ(match_menu_text("ÉCOLE", "une école"), 2);
  // The sharp s has to survive lower-casing on both sides for the texts to be equal and score 0.
  EXPECT_EQ(match_menu_text("Straße", "straße"), 0);
  EXPECT_EQ(match_menu_text("x", "abc"), std::nullopt);
}

// The first group has two runs around its separator, the second keeps no entry, and the third
// shows that filtering goes on after a dropped group.
TEST(MenuFilter, FieldsRunsAndGroups) {
  // Matches through its description only, so it is kept or dropped depending on the fields
  // searched.
  MenuItem described = menu_item("zeta");
  described.description = "ab";
  // Its label scores 2 and its description 0, so its place shows whether the better field counts.
  MenuItem both = menu_item("cab");
  both.description = "ab";
  std::vector<MenuGroup> groups = {
      {menu_label("L1"), menu_item("xab"), described, menu_separator(), menu_item("abx"),
       menu_item("ab"), both},
      {menu_label("gone"), menu_item("nothing"), menu_separator()},
      {menu_item("last ab")}};
  const std::vector<std::string> fields = {"label", "description"};
  // In the first run "zeta" scores 0 through its description and passes "xab", which scores 2. In
  // the second, "ab" and "cab" tie at 0 and keep their input order, ahead of "abx" with 1. Nothing
  // crosses the separator.
  EXPECT_EQ(labels_of(filter_menu_groups(groups, "ab", fields)),
            (std::vector<std::string>{"L1", "zeta", "xab", "--", "ab", "cab", "abx", "|",
                                      "last ab", "|"}));
  // Only labels: the description match is gone, the label stays in its place.
  EXPECT_EQ(labels_of(filter_menu_groups(groups, "ab", kLabelField)),
            (std::vector<std::string>{"L1", "xab", "--", "ab", "abx", "cab", "|", "last ab",
                                      "|"}));
  // No fields: every item dropped, every group skipped.
  EXPECT_TRUE(filter_menu_groups(groups, "ab", {}).empty());

  // The iterator step moves past skipped groups.
  std::size_t cursor = 0;
  // The first group matches, so the cursor stops at 1, just before the group that will be skipped.
  ASSERT_TRUE(next_filtered_menu_group(groups, cursor, "ab", kLabelField));
  EXPECT_EQ(cursor, 1u);
  // This single step tries group 1, rejects it and returns group 2, leaving the cursor at 3, the
  // number of groups. The next call therefore finds nothing.
  auto second = next_filtered_menu_group(groups, cursor, "ab", kLabelField);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->front().label, "last ab");
  EXPECT_FALSE(next_filtered_menu_group(groups, cursor, "ab", kLabelField));
}

TEST(MenuFilter, ItemTextsOfTheFieldNames) {
  MenuItem item = menu_item("Open", "open-value");
  item.to = router::link_target_from_text("/library");
  EXPECT_EQ(menu_item_text(item, "label"), "Open");
  EXPECT_EQ(menu_item_text(item, "value"), "open-value");
  EXPECT_EQ(menu_item_text(item, "id"), "open-value");
  EXPECT_EQ(menu_item_text(item, "to"), "/library");
  // A known field that was not set and an unknown field name both give none, so the filter ignores
  // either.
  EXPECT_EQ(menu_item_text(item, "description"), std::nullopt);
  EXPECT_EQ(menu_item_text(item, "colour"), std::nullopt);
}

TEST(MenuKeyLabels, KnownNamesTakeTheirLabelOthersUpperCase) {
  EXPECT_EQ(kbd_key_label("ctrl"), "Ctrl");
  EXPECT_EQ(kbd_key_label("shift"), "⇧");
  EXPECT_EQ(kbd_key_label("k"), "K");
  EXPECT_EQ(kbd_key_label("f5"), "F5");
  // The shortcut is built from the same labels as the single keys above, "Ctrl" and "K", with the
  // plus sign only between them.
  EXPECT_EQ(menu_key_shortcut(std::vector<std::string>{"ctrl", "k"}), "Ctrl+K");
}

// The trailing group: the check mark of checked checkbox and radio items, and the chevron of a
// sub-menu trigger in place of its key hints.
TEST(MenuItemContent, TrailingCheckMarkAndChevronOverKeyHints) {
  struct Case {
    const char* name;
    MenuItem item;
    // What must be drawn: the check mark, the sub-menu chevron and the key hints.
    bool check, chevron, hints;
  };
  MenuItem radio = menu_radio_item("Radio", true, "r");
  MenuItem unchecked = menu_radio_item("Radio", false, "r");
  MenuItem checkbox = menu_checkbox_item("Box", true, "b");
  MenuItem action = menu_item("Plain", "p");
  action.checked = true;  // only checkbox and radio items show it
  action.kbds = {"ctrl", "k"};
  // Has both keys and children, so both trailing forms compete and only the chevron may appear.
  MenuItem parent = menu_item("Parent", "p");
  parent.kbds = {"ctrl", "k"};
  parent.children = {{menu_item("Child", "c")}};
  const Case cases[] = {
      {"checked radio", radio, true, false, false},
      {"unchecked radio", unchecked, false, false, false},
      {"checked checkbox", checkbox, true, false, false},
      {"action with keys", action, false, false, true},
      {"children and keys", parent, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    overlay_testing::Harness h;
    h.set([&](fw::Window& w, fw::App& a) -> fw::AnyElement {
      fw::Div row = overlay_testing::full_root().flex();
      // The null transition record leaves icons at their resting colour, which does not matter
      // here. Key hints are switched on, so a missing hint comes from the item and not from the
      // flag.
      for (auto& part : render_menu_item_content(c.item, MenuItemContext{}, MenuRowLook{},
                                                 theme::current_resolved_theme(a), nullptr, true,
                                                 fw::ElementId("level"), w, a)) {
        row.child(std::move(part));
      }
      return row;
    });
    // Icons are looked up by an element id equal to their icon name. The names expected below are
    // the defaults of `MenuRowLook` and the chevron of a left-to-right window.
    const auto drawn = [&](const char* id) { return h.win->find(fw::ElementId(id)).has_value(); };
    EXPECT_EQ(drawn("i-lucide-check"), c.check);
    EXPECT_EQ(drawn("i-lucide-chevron-right"), c.chevron);
    bool hint = false;
    // The hints are recognised by the label of their first key, "Ctrl", among the accessibility
    // texts.
    for (const auto& t : h.window().accessibility_tree().texts) hint = hint || t == "Ctrl";
    EXPECT_EQ(hint, c.hints);
  }
}

// The leading icon's colour: dimmed text, or the item's colour at 0.75 alpha, easing toward text
// or the full colour; an active highlighted item takes the target at once, and a label (no
// record) stays at the resting colour.
TEST(MenuItemContent, TheIconColourEasesUnlessActiveAndHighlighted) {
  struct Case {
    const char* name;
    std::optional<theme::ColorRole> color;
    bool highlighted, active, record;
    bool at_target;            // painted at the target, else at the resting colour
    std::size_t transitions;   // pairs recorded
  };
  // The rows cover the flags one at a time: highlighted alone and active alone both still ease,
  // and only the two together reach the target without recording a pair. The last row passes no
  // record, so it rests and records nothing.
  const Case cases[] = {
      {"plain, eased", std::nullopt, false, false, true, false, 1},
      {"coloured, eased", theme::ColorRole::Error, true, false, true, false, 1},
      {"coloured, active and highlighted", theme::ColorRole::Error, true, true, true, true, 0},
      {"plain, active and highlighted", std::nullopt, true, true, true, true, 0},
      {"active, not highlighted", theme::ColorRole::Error, false, true, true, false, 1},
      {"a label's row, no record", theme::ColorRole::Error, false, false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuItem item = menu_item("Folder", "f");
    item.icon = "i-lucide-folder";
    item.color = c.color;
    item.active = c.active;
    // Declared outside the drawing callback so that the pairs can be counted after the frame.
    ColorTransitions transitions{"row"};
    overlay_testing::Harness h;
    h.set([&](fw::Window& w, fw::App& a) -> fw::AnyElement {
      // Starts afresh whenever the row is built, so the count describes one drawing even if the
      // callback runs more than once.
      transitions = ColorTransitions{"row"};
      fw::Div row = overlay_testing::full_root().flex();
      for (auto& part : render_menu_item_content(
               item, MenuItemContext{0, ComponentSize::Md, c.highlighted}, MenuRowLook{},
               theme::current_resolved_theme(a), c.record ? &transitions : nullptr, true,
               fw::ElementId("level"), w, a)) {
        row.child(std::move(part));
      }
      return row;
    });
    const theme::ResolvedTheme& theme = theme::current_resolved_theme(h.app());
    // The dereference relies on the theme having a colour for the role used in the table; the row
    // code itself would fall back to strong text.
    fw::Hsla target = c.color ? *theme::role_color(theme, *c.color) : theme.text_body;
    fw::Hsla rest = theme.text_faint;
    if (c.color) {
      rest = target;
      // Repeats the factor of the row code; the two must change together.
      rest.a *= 0.75f;
    }
    std::optional<fw::Hsla> painted;
    for (const auto& p : h.window().scene().primitives) {
      const auto* svg = std::get_if<fw::PaintSvg>(&p.kind);
      // Keeps the first vector image painted. The item has no children, check mark or external
      // flag, so its leading icon is the only one the row content adds.
      if (svg && !painted) painted = svg->color;
    }
    // Stops the case here when no icon was painted, since the checks below dereference the colour.
    ASSERT_TRUE(painted);
    // An eased colour is painted a hair off its start, the marker the tint layer looks for.
    const fw::Hsla want = c.at_target ? target : rest;
    EXPECT_NEAR(painted->h, want.h, 1e-3f);
    EXPECT_NEAR(painted->s, want.s, 1e-3f);
    EXPECT_NEAR(painted->l, want.l, 1e-3f);
    // Alpha has a wider tolerance than the other channels, yet it still separates rest from target
    // for a coloured item: with an opaque role they are 0.75 and 1.0.
    EXPECT_NEAR(painted->a, want.a, 0.01f);
    EXPECT_EQ(transitions.pairs.size(), c.transitions);
  }
}

// The external-link icon follows the label only when the item is external and the menu has one.
TEST(MenuItemContent, TheExternalIconNeedsTheFlagAndTheMenusIcon) {
  // Both conditions hold in the first case, and each of the other two takes one away.
  for (const auto& [external, icon, shown] :
       {std::tuple{true, true, true}, std::tuple{false, true, false},
        std::tuple{true, false, false}}) {
    SCOPED_TRACE(::testing::Message() << "external " << external << ", menu icon " << icon);
    MenuItem item = menu_item("Site", "s");
    item.external = external;
    MenuRowLook look;
    // The look has an external icon by default, so a menu without one has to clear it.
    if (!icon) look.external_icon.reset();
    overlay_testing::Harness h;
    h.set([&](fw::Window& w, fw::App& a) -> fw::AnyElement {
      fw::Div row = overlay_testing::full_root().flex();
      for (auto& part : render_menu_item_content(item, MenuItemContext{}, look,
                                                 theme::current_resolved_theme(a), nullptr, true,
                                                 fw::ElementId("level"), w, a)) {
        row.child(std::move(part));
      }
      return row;
    });
    const auto drawn = h.win->find(fw::ElementId("i-lucide-arrow-up-right"));
    // A fatal check, because the width below is read through the found element.
    ASSERT_EQ(drawn.has_value(), shown);
    if (shown) {
      // The icon is a fixed 12 px and does not follow the menu size's icon size.
      EXPECT_FLOAT_EQ(drawn->size.width, 12);
    }
  }
}

TEST(MenuSlots, FirstApplyingSlotByKeyAndPart) {
  // The renderer is never called, but it must be set: the lookup passes over slots with an empty
  // one.
  auto r = [](const MenuItem&, const MenuItemContext&, fw::Window&, fw::App&) {
    return fw::AnyElement(std::string("x"));
  };
  const std::vector<MenuSlot> slots = {{std::string("a"), MenuItemPart::Label, r},
                                       {std::nullopt, MenuItemPart::Label, r},
                                       {std::string("a"), MenuItemPart::Label, r}};
  MenuItem plain = menu_item("p");
  MenuItem keyed = menu_item("k");
  keyed.slot = "a";
  MenuItem other = menu_item("o");
  other.slot = "b";
  // Comparing addresses tells the first and third slots apart, though their key and part are the
  // same. The item without a name skips the keyed slot before it, the one named "a" takes the
  // earlier of its two matches, and "b" finds nothing, as the keyless slot does not stand in for
  // it.
  EXPECT_EQ(find_menu_slot(slots, MenuItemPart::Label, plain), &slots[1]);
  EXPECT_EQ(find_menu_slot(slots, MenuItemPart::Label, keyed), &slots[0]);
  EXPECT_EQ(find_menu_slot(slots, MenuItemPart::Label, other), nullptr);
  EXPECT_EQ(find_menu_slot(slots, MenuItemPart::Leading, plain), nullptr);
}

}  // namespace
}  // namespace vorl::components
