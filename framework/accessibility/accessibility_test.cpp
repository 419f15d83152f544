/*
 * Tests the accessibility tree along two paths. The fixture-based tests draw real elements in a
 * window and read back the tree the window built from that frame, so layout, transforms, focus,
 * cached views and deferred layers all take part. The others write the frame's records by hand and
 * pass them straight to the tree builder and the diff, which lets them use record sequences and
 * pairs of frames that are awkward to draw. Both compare whole values where they can (lists of
 * changes, the printed tree, entire trees), so an extra or misplaced item fails as surely as a
 * missing one.
 */
#include "framework/accessibility/accessibility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/element/layers.h"
#include "framework/element/media.h"
#include "framework/element/text.h"
#include "framework/window/focus.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/view.h"
#include "framework/window/window.h"

namespace fw::accessibility {
namespace {

// A root view that draws what the test gives it, counting its renders.
struct Drawn {
  // Called again each time the view renders, not once: a test that captures locals by reference
  // must keep them alive until its last draw.
  std::function<AnyElement()> build;
  // Null when the test does not count. Otherwise it points to the test's own counter, which tells
  // a real render from a reuse of the cached view.
  int* renders = nullptr;
  AnyElement render(Window&, Context<Drawn>&) {
    if (renders) ++*renders;
    return build();
  }
};

// Holds an app and a 400 by 300 window for a test. A test calls `draw` first, then looks nodes up
// by the path of ids that leads to them.
class TreeTest : public ::testing::Test {
 protected:
  TreeTest() : window(t.app(), WindowOptions{{400, 300}}) {}

  // Makes a new root view around `build`, gives it to the window and draws one frame at once, so
  // the tree can be read as soon as this returns. The id returned lets a test notify the root
  // later and so have it rendered again.
  EntityId draw(std::function<AnyElement()> build) {
    auto root = t.app().new_entity<Drawn>(Drawn{std::move(build)});
    window.set_root(AnyView(root));
    window.draw(t.app());
    return root.id();
  }
  // A reference into the window's current tree, not a snapshot. Copy it to compare one frame with
  // a later one.
  const Tree& tree() const { return window.accessibility_tree(); }
  // Looks up by the full path of ids from the outermost element, e.g. {"toolbar", "save"};
  // ancestors without an id add nothing to the path. Look the node up again after a draw or a
  // focus change rather than keeping the reference.
  const Node& node(std::initializer_list<ElementId> ids) const {
    const Node* n = find_node(tree(), GlobalElementId{std::vector<ElementId>(ids)});
    // EXPECT_NE records the failure but does not stop the test, hence the fallback to an empty
    // node below instead of dereferencing null. That node is static because the function returns a
    // reference to it.
    EXPECT_NE(n, nullptr);
    static const Node kNone;
    return n ? *n : kNone;
  }
  // Direct children only, in order. Children are stored as indices into the tree's node list, so
  // they are resolved through the tree and not through the node itself.
  std::vector<std::string> roles_under(const Node& n) const {
    std::vector<std::string> out;
    for (auto c : n.children) out.emplace_back(role_name(tree().nodes[c].role));
    return out;
  }

  // Must stay declared before `window`: members are constructed in this order and the window's
  // constructor takes the app. Destruction runs the other way, so the window goes before its app.
  TestApp t;
  Window window;
};

TEST_F(TreeTest, ElementsWithPropertiesBecomeNodesUnderTheNearestNodeAncestor) {
  draw([]() -> AnyElement {
    return div()
        .size_full()
        .child(div()
                   .id("toolbar")
                   .role(Role::Toolbar)
                   .accessible_name("Reader tools")
                   .flex()
                   .child(div().child(
                       div().id("save").role(Role::Button).w(px(60)).h(px(20)).child("Save")))
                   .child(div()
                              .id("open")
                              .w(px(60))
                              .h(px(20))
                              .accessibility({.role = Role::Button, .name = "Open a file"})
                              .child("Open")))
        .child(div().id("quiet").h(px(10)).child("no node"))
        .child(div().id("hidden").hidden().child(div().id("gone").role(Role::Alert).child("x")));
  });
  const Node& root = tree().nodes[0];
  EXPECT_EQ(root.role, Role::Window);
  EXPECT_EQ(root.bounds, (Bounds{{0, 0}, {400, 300}}));
  // The outer div declares no properties, so the toolbar hangs directly under the window. "quiet"
  // has an id and text but still gives no node: an id alone is not enough.
  EXPECT_EQ(roles_under(root), std::vector<std::string>{"toolbar"});
  const Node& bar = node({"toolbar"});
  EXPECT_EQ(bar.name, "Reader tools");
  EXPECT_EQ(roles_under(bar), (std::vector<std::string>{"button", "button"}));
  // Named by its text, unless a name is given; a toolbar is not named by its content.
  EXPECT_EQ(node({"toolbar", "save"}).name, "Save");
  EXPECT_EQ(node({"toolbar", "open"}).name, "Open a file");
  // The toolbar is a flex row, so this button starts where the 60 pixel wide "save" ends. Bounds
  // are in window coordinates, not relative to the toolbar.
  EXPECT_EQ(node({"toolbar", "open"}).bounds, (Bounds{{60, 0}, {60, 20}}));
  // The window, the toolbar and its two buttons.
  EXPECT_EQ(tree().nodes.size(), 4u);
  // A display-none subtree is not in the tree.
  EXPECT_EQ(find_node(tree(), GlobalElementId{{"hidden", "gone"}}), nullptr);
}

TEST_F(TreeTest, PropertiesTransformedBoundsAndFocusReachTheNode) {
  // Compared as a whole further down, so each field set here has to reach the node unchanged, and
  // each field left out has to stay at its default.
  Properties slider{.role = Role::Slider,
                    .name = "Zoom",
                    .value_text = "150%",
                    .value_now = 1.5,
                    .min = 0.5,
                    .max = 4,
                    .step = 0.25,
                    .orientation = Orientation::Horizontal,
                    .disabled = true,
                    .invalid = true,
                    .focusable = true};
  draw([&]() -> AnyElement {
    StyleTransform grow;
    grow.scale = {2, 2};
    return div().child(
        div().id("zoom").ml(px(100)).w(px(50)).h(px(50)).transform(grow).accessibility(slider));
  });
  const Node& zoom = node({"zoom"});
  EXPECT_EQ(zoom.properties, slider);
  // Laid out at (100, 0) with size 50 by 50, the centre is (125, 25). Doubling the size about that
  // point gives 100 by 100 from (75, -25), so a node's bounds can start outside the window.
  EXPECT_EQ(zoom.bounds, (Bounds{{75, -25}, {100, 100}}));  // scaled about its centre
  EXPECT_FALSE(zoom.focused);
  window.set_focus_visible_element(GlobalElementId{{"zoom"}});
  // No draw is asked for between moving the focus and this check: the tree the window returns has
  // to show the new focus by itself.
  EXPECT_TRUE(node({"zoom"}).focused);
}

TEST(FocusedNode, FollowsTheFocusFromTheKeyboardAndThePointer) {
  TestApp t;
  // Declared before the test window because its build function captures them by reference and uses
  // them again on later frames.
  FocusHandle first, second;
  first.tab_stop(true);
  second.tab_stop(true);
  testing::TestWindow w(t, {400, 300}, [&](Window&, App&) -> AnyElement {
    // The id doubles as the button's text and a button is named by its content, so the helper
    // below can report the focused node by name.
    const auto button = [](const char* id, const FocusHandle& focus) {
      return div().id(id).w(px(80)).h(px(20)).role(Role::Button).track_focus(focus).child(id);
    };
    return div().flex().child(button("first", first)).child(button("second", second));
  });
  // Scans the whole tree instead of asking for one known node, so it also shows when no node at
  // all is focused.
  const auto focused = [&]() -> std::string {
    for (const Node& n : w.window().accessibility_tree().nodes) {
      if (n.focused) return n.name;
    }
    return "none";
  };
  EXPECT_EQ(focused(), "none");
  w.keystroke("tab");
  EXPECT_EQ(focused(), "first");
  // A press focuses too; assistive technology follows it though the focus is not drawn.
  w.click(w.center_of("second"));
  EXPECT_EQ(focused(), "second");
  // This goes to the window directly, not through the test window as the key and the click do, so
  // the test draws the next frame itself before reading the tree.
  w.window().blur();
  w.draw();
  EXPECT_EQ(focused(), "none");
}

TEST_F(TreeTest, AReusedCachedViewKeepsItsNodes) {
  int renders = 0;
  auto inner = t.app().new_entity<Drawn>(
      Drawn{[]() -> AnyElement { return div().id("inner").role(Role::Status).child("Saved"); },
            &renders});
  // The fixed size handed to the cached view, which is drawn again below without its render
  // function being run.
  StyleRefinement box;
  box.width = px(80);
  box.height = px(30);
  int count = 0;
  EntityId root = draw([&]() -> AnyElement {
    // Changes the outer view's text at every render: 1 for the first draw, then 2 and 3 for the
    // two notified ones. The final text thus proves that the outer view was rendered anew while
    // the inner one was not.
    ++count;
    return div()
        .id("outer")
        .role(Role::Region)
        .child(AnyView(inner).cached(box))
        .child(std::to_string(count));
  });
  // A copy, since the draws below change the window's tree.
  Tree first = tree();
  // Twice, so that the second redraw has to reuse the inner view's records from a frame in which
  // they were already reused.
  for (int i = 0; i < 2; ++i) {
    t.update([&](App& app) { app.notify(root); });
    window.draw(t.app());
  }
  // One render over three frames: the inner node found below comes from kept records, not from a
  // fresh render.
  EXPECT_EQ(renders, 1);
  const Tree& now = tree();
  ASSERT_EQ(now.nodes.size(), first.nodes.size());
  EXPECT_EQ(node({"outer", "inner"}).name, "Saved");
  // "Saved" is the reused inner text and "3" the outer count. The subtree's text runs in document
  // order, joined by a single space.
  EXPECT_EQ(joined_text(tree(), node({"outer"})), "Saved 3");
}

TEST_F(TreeTest, DeferredLayersHangUnderTheNodeThatOpenedThem) {
  auto item = [](const char* id, const char* label) {
    return div().id(id).role(Role::MenuItem).h(px(20)).child(label);
  };
  // Builds the menus anew on each call, because each element is moved into its deferred layer and
  // cannot serve a second frame.
  auto frame = [&]() -> AnyElement {
    // A submenu deferred from inside a deferred menu; a tip deferred outside every node.
    auto submenu = div().id("recent").role(Role::Menu).child(item("last", "Chapter 3"));
    auto menu = div()
                    .id("menu")
                    .role(Role::Menu)
                    .child(item("open", "Open"))
                    .child(item("more", "Recent").child(deferred(std::move(submenu), 2)));
    return div()
        .size_full()
        .child(div()
                   .id("tools")
                   .role(Role::Toolbar)
                   .child(div()
                              .id("file")
                              .role(Role::Button)
                              .h(px(20))
                              .child("File")
                              .child(div().child(deferred(std::move(menu), 1))))
                   .child(div().id("zoom").role(Role::Button).h(px(20)).child("Zoom")))
        .child(deferred(div().id("tip").role(Role::Status).child("Saved"), 1));
  };
  draw(frame);
  // The same tree frame after frame.
  for (int i = 0; i < 2; ++i) {
    // The menus are missing from the window's children although their layers are drawn apart. Only
    // the tip lands here, since no node was open where it was deferred.
    EXPECT_EQ(roles_under(tree().nodes[0]), (std::vector<std::string>{"toolbar", "status"}));
    EXPECT_EQ(roles_under(node({"tools"})), (std::vector<std::string>{"button", "button"}));
    // The menu was deferred inside a plain div within the button. That div has no node, so the
    // button is the nearest one and becomes the parent.
    EXPECT_EQ(roles_under(node({"tools", "file"})), (std::vector<std::string>{"menu"}));
    EXPECT_EQ(roles_under(node({"tools", "file", "menu", "more"})),
              (std::vector<std::string>{"menu"}));
    EXPECT_EQ(node({"tools", "file", "menu", "more", "recent", "last"}).name, "Chapter 3");
    // A button is named by its own text, not by its menu's.
    EXPECT_EQ(node({"tools", "file"}).name, "File");
    EXPECT_EQ(node({"tools", "file", "menu", "more"}).name, "Recent");
    // The menu's own two items. "Chapter 3" is left out because the submenu is a layer of its own,
    // though its node does hang below this menu.
    EXPECT_EQ(joined_text(tree(), node({"tools", "file", "menu"})), "Open Recent");
    EXPECT_EQ(node({"tip"}).name, "Saved");
    window.refresh();
    window.draw(t.app());
  }
}

TEST_F(TreeTest, ActionsReachTheElementsHandlerWhenOfferedAndValid) {
  // Filled by the handler and compared with the expected list at the end. This catches a handler
  // that runs for a refused action or runs twice, which the returned flag alone would not show.
  std::vector<Action> done;
  auto handler = [&](const Action& a, App&) { done.push_back(a); };
  draw([&]() -> AnyElement {
    return div().child(
        div()
            .id("zoom")
            .accessibility({.role = Role::Slider, .value_now = 1, .min = 0.5, .max = 4})
            .on_accessibility_action({Action::Kind::Increment, Action::Kind::SetValue}, handler));
  });
  // Occurrence 0 is the first node under that id, and here the only one.
  NodeKey zoom{GlobalElementId{{"zoom"}}, 0};
  NodeKey none{GlobalElementId{{"none"}}, 0};
  NodeKey off{GlobalElementId{{"off"}}, 0};
  // The slider offers Increment and SetValue, with values from 0.5 to 4. Setting 4 passes because
  // the limits are inclusive, 4.5 is above the maximum, and NaN is refused as it is not finite.
  // Press is refused because it was not offered.
  struct Case {
    const char* what;
    NodeKey key;
    Action action;
    bool performed;
  } cases[] = {
      {"offered", zoom, {Action::Kind::Increment}, true},
      {"not offered", zoom, {Action::Kind::Press}, false},
      {"a value in range", zoom, {Action::Kind::SetValue, 4}, true},
      {"above the maximum", zoom, {Action::Kind::SetValue, 4.5}, false},
      {"not a number", zoom, {Action::Kind::SetValue, std::nan("")}, false},
      {"no such node", none, {Action::Kind::Increment}, false},
      {"a disabled control", off, {Action::Kind::Press}, false},
  };
  std::vector<Action> expected;
  for (const auto& c : cases) {
    EXPECT_EQ(window.perform_accessibility_action(c.key, c.action, t.app()), c.performed) << c.what;
    if (c.performed) expected.push_back(c.action);
  }
  EXPECT_EQ(done, expected);
}

TEST_F(TreeTest, TheTreeReadsAsText) {
  draw([]() -> AnyElement {
    return div()
        .child(div()
                   .role(Role::Navigation)
                   .accessible_name("Chapters")
                   .child(div()
                              .accessibility({.role = Role::Link,
                                              .value = "velpra://read/3",
                                              .position_in_set = 3,
                                              .set_size = 12,
                                              .current = true})
                              .child("Chapter 3")))
        .child(div().accessibility({.role = Role::Slider,
                                    .name = "Zoom",
                                    .value_text = "150%",
                                    .value_now = 1.5,
                                    .min = 0.5,
                                    .max = 4,
                                    .key_shortcuts = "Ctrl+=",
                                    .orientation = Orientation::Horizontal}))
        .child(div()
                   .accessibility({.role = Role::Checkbox, .checked = Toggle::Mixed})
                   .accessible_description("Some chapters are read")
                   .child("Read"))
        .child(div().accessibility({.role = Role::Status, .live = Live::Assertive, .atomic = true}))
        .child(img(ImageSource{ImageSource::Kind::Asset, "cover"}).alt("Cover of volume 2"))
        .child(img(ImageSource{ImageSource::Kind::Asset, "flourish"}));
  });
  // What is absent matters too. The status has no text, so it shows no quoted name, and its
  // declared assertive liveness replaces the polite default. The second image has no alternative
  // text and leaves no line. The divs without properties add no level of indentation.
  EXPECT_EQ(describe(tree()),
            "window\n"
            "  navigation \"Chapters\"\n"
            "    link \"Chapter 3\" value=\"velpra://read/3\" position=3 of=12 current\n"
            "  slider \"Zoom\" value-text=\"150%\" value=1.5 min=0.5 max=4 shortcuts=\"Ctrl+=\" "
            "horizontal\n"
            "  checkbox \"Read\" description=\"Some chapters are read\" checked=mixed\n"
            "  status atomic live=assertive\n"
            "  image \"Cover of volume 2\"\n");
}

TEST_F(TreeTest, ATableReadsItsCountsAndPlaces) {
  draw([]() -> AnyElement {
    Properties table{.role = Role::Table, .name = "Series"};
    // Declared by the table, not counted from its nodes: three rows are announced while only two
    // are drawn, as when a long table shows just a part of itself.
    table.row_count = 3;
    table.column_count = 2;
    auto row = [](int i) { return Properties{.role = Role::Row, .row_index = i}; };
    auto cell = [](Role role, int c) { return Properties{.role = role, .column_index = c}; };
    return div().accessibility(table).child(
        div()
            .child(div()
                       .accessibility(row(1))
                       .child(div().accessibility(cell(Role::ColumnHeader, 1)).child("Name"))
                       .child(div()
                                  .accessibility(cell(Role::ColumnHeader, 2))
                                  .child(div().accessibility({.role = Role::Splitter,
                                                              .name = "Resize column 2",
                                                              .value_now = 120,
                                                              .min = 32,
                                                              .focusable = true}))))
            .child(div()
                       .accessibility(row(2))
                       .child(div().accessibility(cell(Role::RowHeader, 1)).child("Berserk"))
                       .child(div().accessibility(cell(Role::Cell, 2)).child("41"))));
  });
  // Rows stay unnamed although their cells hold text, while cells and headers take their name from
  // content. The second header has no text of its own, and the splitter's given name is not text,
  // so it does not name the header.
  EXPECT_EQ(describe(tree()),
            "window\n"
            "  table \"Series\" rows=3 columns=2\n"
            "    row row=1\n"
            "      column header \"Name\" column=1\n"
            "      column header column=2\n"
            "        splitter \"Resize column 2\" value=120 min=32 focusable\n"
            "    row row=2\n"
            "      row header \"Berserk\" column=1\n"
            "      cell \"41\" column=2\n");
}

// The same size and an empty title for each tree, so that the window node itself never adds a
// bounds or name change to a diff.
Tree make_tree(std::vector<Entry> entries) { return build_tree(entries, {100, 100}); }

// An opening record whose id path has just one step, even when the node is nested, so opening the
// same id twice in a frame gives two nodes that differ by occurrence. The fields are given by
// position and must follow the order in `Entry`.
Entry open(std::string id, Properties p, Bounds b = {}) {
  return Entry{
      Entry::Kind::Open,
      std::make_shared<const GlobalElementId>(GlobalElementId{{ElementId(std::move(id))}}),
      true,
      std::make_shared<const Properties>(std::move(p)),
      b,
      {}};
}
Entry text(std::string t) { return Entry{Entry::Kind::Text, {}, false, {}, {}, std::move(t)}; }
Entry close() { return Entry{Entry::Kind::Close, {}, false, {}, {}, {}}; }
// The key of the first node that `open` makes under this id. A repeat in the same frame would need
// occurrence 1.
NodeKey key(std::string id) { return {GlobalElementId{{ElementId(std::move(id))}}, 0}; }

// Each case diffs two small frames and expects the exact list of changes, in order.
TEST(DiffTrees, ChangesBecomeEventsAndLiveRegionsAnnounce) {
  using K = Change::Kind;
  Properties button{.role = Role::Button};
  Properties status{.role = Role::Status};
  Properties atomic{.role = Role::Status, .atomic = true};
  Properties alert{.role = Role::Alert};
  struct Case {
    const char* what;
    std::vector<Entry> before, after;
    std::vector<Change> expected;
  };
  // Differs from `button` in the checked state alone, so the diff may report a state change and
  // nothing else. `valued2` does the same for the numeric value, from 10 to 20.
  Properties checked = button;
  checked.checked = Toggle::True;
  Properties valued{.role = Role::ProgressBar, .value_now = 10};
  Properties valued2 = valued;
  valued2.value_now = 20;
  // The order within each list is part of the check: destroyed, created, then changed nodes, and a
  // region's name change before its announcement. A swap keeps both keys, so only the window's
  // children change and nothing is created or destroyed. With "saved" added to "3 pages", a plain
  // region announces "saved" and an atomic one "3 pages saved". A region that appears is created
  // and announced but has no name change, as there is no earlier name to compare.
  const std::vector<Case> cases = {
      {"nothing changed",
       {open("b", button), text("Go"), close()},
       {open("b", button), text("Go"), close()},
       {}},
      {"a name from content",
       {open("b", button), text("Go"), close()},
       {open("b", button), text("Stop"), close()},
       {{K::NameChanged, key("b")}}},
      {"a state and a value",
       {open("b", button), close(), open("p", valued), close()},
       {open("b", checked), close(), open("p", valued2), close()},
       {{K::StateChanged, key("b")}, {K::ValueChanged, key("p")}}},
      {"moved",
       {open("b", button, {{0, 0}, {5, 5}}), close()},
       {open("b", button, {{1, 0}, {5, 5}}), close()},
       {{K::BoundsChanged, key("b")}}},
      {"two nodes swap places",
       {open("a", button), close(), open("b", checked), close()},
       {open("b", checked), close(), open("a", button), close()},
       {{K::ChildrenChanged, kRootKey}}},
      {"a node goes, another comes",
       {open("a", button), close()},
       {open("b", button), close()},
       {{K::Destroyed, key("a")}, {K::Created, key("b")}, {K::ChildrenChanged, kRootKey}}},
      {"a polite region announces what was added",
       {open("s", status), text("3 pages"), close()},
       {open("s", status), text("3 pages"), text("saved"), close()},
       {{K::NameChanged, key("s")}, {K::Announcement, key("s"), "saved", Live::Polite}}},
      {"an atomic region announces all of it",
       {open("s", atomic), text("3 pages"), close()},
       {open("s", atomic), text("3 pages"), text("saved"), close()},
       {{K::NameChanged, key("s")}, {K::Announcement, key("s"), "3 pages saved", Live::Polite}}},
      {"an alert that appears is read at once",
       {},
       {open("e", alert), text("Could not save"), close()},
       {{K::Created, key("e")},
        {K::Announcement, key("e"), "Could not save", Live::Assertive},
        {K::ChildrenChanged, kRootKey}}},
      {"a region that empties says nothing",
       {open("s", status), text("saved"), close()},
       {open("s", status), close()},
       {{K::NameChanged, key("s")}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(diff_trees(make_tree(c.before), make_tree(c.after)), c.expected) << c.what;
  }
}

// One tree built over frame after frame (the window keeps its storage) is each time the tree a
// fresh build gives: nothing of a larger, differently named or focused frame before stays.
TEST(BuildTree, BuiltOverAnEarlierTreeGivesTheFreshTree) {
  Properties button{.role = Role::Button, .name = "Open the series page"};
  Properties status{.role = Role::Status};
  Properties slider{.role = Role::Slider, .value_now = 4, .min = 0, .max = 10};
  Entry layer{Entry::Kind::Layer, {}, false, {}, {}, {}};
  // An index into the frame's records, not into the tree's nodes: record 0 is the opening of
  // "list". The list has already closed when the layer starts, yet the slider must still become
  // its child.
  layer.parent = 0;
  struct Frame {
    std::vector<Entry> entries;
    Size viewport;
    std::optional<GlobalElementId> focused;
    std::string title;
  };
  // Each frame leaves something the next must drop. The first has five nodes with the window,
  // three texts, a focus and a title; the second shrinks to two nodes with no text, focus or
  // title. The third nests "a" in "a" and focuses "b", which only the frame before had, so no node
  // may be focused. The fourth has no records, leaving the window alone, and the last grows again
  // from there.
  const std::vector<Frame> frames = {
      {{open("list", {.role = Role::List}), open("a", button, {{0, 0}, {9, 9}}), text("A long title"),
        close(), open("b", status), text("3 pages"), text("saved"), close(), close(), layer,
        open("s", slider), close()},
       {100, 100},
       GlobalElementId{{"a"}},
       "Library"},
      {{open("b", status), close()}, {50, 60}, std::nullopt, ""},
      {{open("a", {.role = Role::Link}), text("x"), open("a", button), close(), close()},
       {100, 100},
       GlobalElementId{{"b"}},
       "Reader"},
      {{}, {10, 10}, std::nullopt, "Empty"},
      {{open("s", slider), text("4"), close(), open("list", {.role = Role::List}), text("one"),
        text("two"), close()},
       {100, 100},
       GlobalElementId{{"s"}},
       ""},
  };
  Tree kept;
  // The second round builds the first frame over the last one, a step a single round would not
  // reach.
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const Frame& f = frames[i];
      build_tree_into(kept, f.entries, f.viewport, f.focused, f.title);
      // Compares everything a node holds, including its key, text range, parent and children, so a
      // leftover from the earlier tree shows up wherever it remains.
      EXPECT_EQ(kept, build_tree(f.entries, f.viewport, f.focused, f.title))
          << "frame " << i << " of round " << round;
    }
  }
}

TEST(DiffTrees, FocusMovesToTheFocusedNode) {
  std::vector<Entry> entries = {open("a", {.role = Role::Button}), close(),
                                open("b", {.role = Role::Button}), close()};
  GlobalElementId a{{"a"}}, b{{"b"}};
  // Both trees come from the same records and differ only in the focused id. Focus counts as a
  // state, so the node that loses it and the one that gains it both report a state change; only
  // the gaining node gets the extra Focused event.
  auto changes = diff_trees(build_tree(entries, {10, 10}, a), build_tree(entries, {10, 10}, b));
  EXPECT_EQ(changes, (std::vector<Change>{{Change::Kind::StateChanged, key("a")},
                                          {Change::Kind::StateChanged, key("b")},
                                          {Change::Kind::Focused, key("b")}}));
}

TEST(BuildTree, UnbalancedRecordsAndRepeatedIdsStillMakeATree) {
  Properties p{.role = Role::ListItem};
  // Two nodes under one id (rows of an element without ids of their own) get their own keys.
  Tree tree = make_tree({close(), open("list", p), close(), open("list", p), text("x")});
  ASSERT_EQ(tree.nodes.size(), 3u);
  EXPECT_EQ(tree.nodes[1].key.occurrence, 0u);
  EXPECT_EQ(tree.nodes[2].key.occurrence, 1u);
  EXPECT_EQ(tree.nodes[2].name, "x");
  EXPECT_TRUE(subtree_texts(tree, tree.nodes[0]).empty());
}

}  // namespace
}  // namespace fw::accessibility
