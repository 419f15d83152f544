/*
 * Checks that element state reaches Qt's accessibility interfaces and that actions asked for there
 * come back. The fixture opens an offscreen window: Model is drawn by Panel, the frame's tree
 * answers through QAccessibleInterface objects, and actions return through record() into
 * Model::actions. The bridge tests open no framework window; they list entries with open(), text()
 * and close(), let build_tree() make a tree of them and hand it to AccessibilityBridge::update().
 * The events update() returns are differences from the tree given before, so the order of updates
 * on one bridge matters. The last test calls qt_role() and qt_state() on bare nodes.
 */
#include "framework/platform/qt/detail/qt_accessibility.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWindow>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/element/div.h"
#include "framework/platform/qt/qt_window.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/window/window_host.h"

namespace fw::platform {
namespace {

using accessibility::Role;

// Shared by both directions of the window test: render() reads status and alert, while the
// handlers append to actions.
struct Model {
  std::string status = "3 pages";
  bool alert = false;
  // Kept in order of arrival and compared as a whole, so an action that should have been dropped
  // would show up as an extra element.
  std::vector<accessibility::Action> actions;
};

struct Panel {
  // Handle to the same entity the fixture holds, which is how an edit made in change() shows up in
  // the next render().
  Entity<Model> model;
  // The handler captures its own copy of the entity handle rather than this, so it does not depend
  // on the Panel's address. It sends no notify, as render() does not draw the actions.
  accessibility::ActionHandler record() {
    return [model = model](const accessibility::Action& a, App& app) {
      model.update(app, [&](Model& m, Context<Model>&) { m.actions.push_back(a); });
    };
  }
  // The order of the children fixes the indices the test uses: save 0, zoom 1, more 2, status 3,
  // and alert 4 while m.alert is set. Without an alert the empty AnyElement adds no node, so the
  // root has four children.
  AnyElement render(Window& window, Context<Panel>& cx) {
    // Ties the window to the model, so that the notify in change() leads to the new frame it waits
    // for.
    window.depend_on(model.id());
    const Model& m = model.read(cx.app());
    // "save" sits in the top left corner at 80 by 20, which the rect check relies on. It is named
    // by its text, whereas the slider has no text and needs an explicit name. The slider's 1.5,
    // 0.5, 4 and 0.25 are exact in binary, so they can be compared with plain equality. "more"
    // sets expanded to false instead of leaving it out, which is what makes it expandable.
    return div()
        .size_full()
        .child(div()
                   .id("save")
                   .w(px(80))
                   .h(px(20))
                   .role(Role::Button)
                   .on_accessibility_action({accessibility::Action::Kind::Press}, record())
                   .child("Save"))
        .child(div()
                   .id("zoom")
                   .w(px(80))
                   .h(px(20))
                   .accessibility({.role = Role::Slider,
                                   .name = "Zoom",
                                   .value_now = 1.5,
                                   .min = 0.5,
                                   .max = 4,
                                   .step = 0.25})
                   .on_accessibility_action({accessibility::Action::Kind::SetValue}, record()))
        .child(div().id("more").h(px(20)).accessibility(
            {.role = Role::Button, .name = "More", .expanded = false, .disabled = true}))
        .child(div().id("status").h(px(20)).role(Role::Status).child(m.status))
        .child(m.alert ? AnyElement(div().id("alert").role(Role::Alert).child("Could not save"))
                       : AnyElement());
  }
};

class QtAccessibility : public ::testing::Test {
 protected:
  // The window system has to be installed before open_window(), and the model has to exist before
  // it too, since the view callback dereferences it to build the Panel.
  QtAccessibility() {
    install_qt_windows(qt.app(), testing::bundled_text_system());
    model = qt.app().new_entity<Model>(Model{});
    auto h = qt.app().update([&](App& app) {
      return open_window(
          app, {.title = "Reader", .bounds = Bounds{{40, 40}, {400, 300}}},
          [this](Window&, App& app) { return AnyView(app.new_entity<Panel>(Panel{*model})); });
    });
    EXPECT_TRUE(h);
    handle = *h;
    // The tests ask about what was drawn, so the constructor does not go on until a first frame
    // has been counted.
    EXPECT_TRUE(qt.run_until([&] { return frames() >= 1; }));
    // open_window() gives back a framework handle, so Qt's own window is looked up by its title.
    // If none matches, window stays null and the test stops at its first assertion.
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
      if (w->title() == QStringLiteral("Reader") && w->isVisible()) window = w;
    }
  }
  // The body runs before the members are destroyed, so the app is still there to remove the window
  // from.
  ~QtAccessibility() override {
    qt.app().update([&](App& app) { remove_window(app, handle); });
  }
  // Gives 0 when the window cannot be reached, which keeps a wait for a higher number waiting
  // until it times out or a frame comes.
  std::uint64_t frames() {
    return update_window(qt.app(), handle, [](Window& w, auto&, App&) { return w.frame_number(); })
        .value_or(0);
  }
  // Edits the model and returns after a later frame, so callers can query the interfaces straight
  // away. The frame count is read before the edit; read afterwards, it could already include the
  // new frame and the wait would be for one more.
  void change(std::function<void(Model&)> f) {
    auto before = frames();
    qt.app().update([&](App& app) {
      model->update(app, [&](Model& m, Context<Model>& cx) {
        f(m);
        cx.notify();
      });
    });
    EXPECT_TRUE(qt.run_until([&] { return frames() > before; }));
  }

  // Declared first and so destroyed last, after the entity handle in model has been released.
  testing::OffscreenApp qt;
  // Optional because the entity is created in the constructor's body, once qt exists.
  std::optional<Entity<Model>> model;
  WindowHandle handle;
  // Borrowed from Qt's list of top level windows; the fixture does not delete it.
  QWindow* window = nullptr;
};

TEST_F(QtAccessibility, TheWindowsInterfaceAnswersFromTheTree) {
  ASSERT_NE(window, nullptr);
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->role(), QAccessible::Window);
  EXPECT_EQ(root->text(QAccessible::Name), "Reader");
  // Fatal, because the child indices below mean nothing if the count is off.
  ASSERT_EQ(root->childCount(), 4);

  QAccessibleInterface* save = root->child(0);
  EXPECT_EQ(save->role(), QAccessible::Button);
  EXPECT_EQ(save->text(QAccessible::Name), "Save");
  // Qt wants screen coordinates here, so the window's origin is mapped to the screen before the
  // comparison. childAt() below takes screen coordinates as well.
  EXPECT_EQ(save->rect(), QRect(window->mapToGlobal(QPoint(0, 0)), QSize(80, 20)));
  EXPECT_EQ(save->parent(), root);
  EXPECT_EQ(root->indexOfChild(save), 0);
  EXPECT_EQ(root->childAt(save->rect().center().x(), save->rect().center().y()), save);

  QAccessibleInterface* zoom = root->child(1);
  EXPECT_EQ(zoom->role(), QAccessible::Slider);
  EXPECT_FALSE(zoom->state().disabled);
  auto* value = zoom->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toDouble(), 1.5);
  EXPECT_EQ(value->minimumValue().toDouble(), 0.5);
  EXPECT_EQ(value->maximumValue().toDouble(), 4.0);
  EXPECT_EQ(value->minimumStepSize().toDouble(), 0.25);
  // A node without a value offers no value interface at all, instead of one that answers zero.
  EXPECT_EQ(save->valueInterface(), nullptr);

  // An expanded value of false is told apart from none: it yields expandable and collapsed
  // together.
  auto more = root->child(2)->state();
  EXPECT_TRUE(more.expandable);
  EXPECT_TRUE(more.collapsed);
  EXPECT_FALSE(more.expanded);
  EXPECT_TRUE(more.disabled);
  ASSERT_NE(save->actionInterface(), nullptr);
  EXPECT_EQ(save->actionInterface()->actionNames(),
            QStringList{QAccessibleActionInterface::pressAction()});
  // Goes the whole way back: Qt's press action becomes Action::Kind::Press and reaches the handler
  // made by record().
  save->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  value->setCurrentValue(QStringLiteral("wide"));  // not a number: ignored
  value->setCurrentValue(2.0);
  using A = accessibility::Action;
  // Three calls were made but two records are expected: the press and SetValue with 2. "wide"
  // leaves no trace.
  EXPECT_EQ(qt.app().update([&](App& app) { return model->read(app).actions; }),
            (std::vector<A>{{A::Kind::Press}, {A::Kind::SetValue, 2}}));

  // The focus, where the framework knows it.
  EXPECT_EQ(root->focusChild(), nullptr);
  // Taken ahead of the focus change, so that the wait below ends on a frame drawn after it.
  auto before = frames();
  update_window(qt.app(), handle, [](Window& w, auto&, App&) {
    w.set_focus_visible_element(GlobalElementId{{"zoom"}});
  });
  ASSERT_TRUE(qt.run_until([&] { return frames() > before; }));
  EXPECT_EQ(root->focusChild(), zoom);
  EXPECT_TRUE(zoom->state().focused);
  // The question covers a node's own subtree, and the focused slider is a sibling of save.
  EXPECT_EQ(save->focusChild(), nullptr);

  QAccessibleInterface* status = root->child(3);
  EXPECT_EQ(status->role(), QAccessible::StatusBar);
  EXPECT_EQ(status->text(QAccessible::Name), "3 pages");

  // An interface stays with its node from frame to frame, and goes with it.
  change([](Model& m) {
    m.status = "saved";
    m.alert = true;
  });
  // Comparing pointers shows that the interface object outlives the frame; the next check shows
  // that it reads the new text and not what it was created with.
  EXPECT_EQ(root->child(3), status);
  EXPECT_EQ(status->text(QAccessible::Name), "saved");
  ASSERT_EQ(root->childCount(), 5);
  QAccessibleInterface* alert = root->child(4);
  EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
  // Taken while the node exists. Once the alert is gone its pointer must not be used, so the last
  // check looks the interface up by this id.
  auto alert_id = QAccessible::uniqueId(alert);
  change([](Model& m) { m.alert = false; });
  EXPECT_EQ(root->childCount(), 4);
  EXPECT_EQ(QAccessible::accessibleInterface(alert_id), nullptr);
}

// Starts a node; the entries up to the matching close() are its content, and opens may nest. The
// one-part id has the same shape as the ones the tests' key() helpers build, so nodes can be found
// by it.
accessibility::Entry open(const char* id, accessibility::Properties p) {
  return {accessibility::Entry::Kind::Open,
          std::make_shared<const GlobalElementId>(GlobalElementId{{id}}),
          true,
          std::make_shared<const accessibility::Properties>(std::move(p)),
          {},
          {}};
}
// Text has neither id nor properties of its own; it counts towards the node open at that point, as
// when "3 pages" names the status.
accessibility::Entry text(const char* t) {
  return {accessibility::Entry::Kind::Text, {}, false, {}, {}, t};
}
// Ends the innermost node still open, so it needs no id.
accessibility::Entry close() { return {accessibility::Entry::Kind::Close, {}, false, {}, {}, {}}; }

TEST(QtAccessibilityBridge, ChangesAndLiveRegionsBecomeEvents) {
  testing::offscreen_platform();  // Qt's application
  QWindow window;
  // Declared after the window whose address it is given, so it is destroyed first.
  detail::AccessibilityBridge bridge(&window);
  accessibility::Properties status{.role = Role::Status};
  accessibility::Properties alert{.role = Role::Alert};
  accessibility::Properties box{.role = Role::Checkbox, .name = "Spreads"};
  // Differs from box in checked alone, so the tick has to show up as a single StateChanged.
  accessibility::Properties ticked = box;
  ticked.checked = accessibility::Toggle::True;
  accessibility::Properties zoom{.role = Role::Slider, .name = "Zoom", .value_now = 1};
  accessibility::Properties zoomed = zoom;
  zoomed.value_now = 2;
  // The focus defaults to none, so a tree built without the second argument also takes the focus
  // away from whichever node had it.
  auto tree = [](std::vector<accessibility::Entry> entries,
                 std::optional<GlobalElementId> focused = std::nullopt) {
    return accessibility::build_tree(entries, {100, 100}, focused);
  };
  // Events name nodes by key and not by index, since an index changes when nodes are added or
  // moved.
  auto key = [](const char* id) { return accessibility::NodeKey{GlobalElementId{{id}}, 0}; };
  using E = detail::AccessibilityEvent;
  // Sets the baseline; its events are not looked at.
  bridge.update(tree({open("status", status), text("3 pages"), close(), open("box", box), close(),
                      open("zoom", zoom), close()}));
  // Several differences in one step: more status text, a ticked box, a new slider value, focus on
  // the slider and a new alert.
  auto events = bridge.update(tree({open("status", status), text("3 pages"), text("saved"), close(),
                                    open("box", ticked), close(), open("zoom", zoomed), close(),
                                    open("alert", alert), text("Could not save"), close()},
                                   GlobalElementId{{"zoom"}}));
  // The order is part of the check. The new node's events come first although it is last in the
  // tree, then the changed nodes follow in tree order, and Focus closes the list. The slider's
  // StateChanged comes from gaining focus, as its properties differ in the value alone.
  EXPECT_EQ(events, (std::vector<E>{
                        {QAccessible::ObjectCreated, key("alert")},
                        {QAccessible::NameChanged, key("alert")},  // read out at once
                        {QAccessible::Alert, key("alert")},
                        {QAccessible::NameChanged, key("status")},  // its text is its name
                        {QAccessible::NameChanged, key("status")},  // "saved" is announced
                        {QAccessible::StateChanged, key("box")},
                        {QAccessible::ValueChanged, key("zoom")},
                        {QAccessible::StateChanged, key("zoom")},
                        {QAccessible::Focus, key("zoom")},
                    }));
  // Asked for, the alert's interface exists; with its node it goes.
  ASSERT_NE(bridge.interface_at(4), nullptr);
  // Index 0 is the root and text entries take no index, so status, box, zoom and alert are 1 to 4.
  auto id = QAccessible::uniqueId(bridge.interface_at(4));
  events = bridge.update(tree({open("status", status), text("3 pages"), text("saved"), close(),
                               open("box", ticked), close(), open("zoom", zoomed), close()}));
  // No focus was passed this time, so the slider reports a changed state for losing it, but no
  // Focus event is sent. The status and the box are as before and stay silent.
  EXPECT_EQ(events, (std::vector<E>{{QAccessible::ObjectDestroyed, key("alert")},
                                    {QAccessible::StateChanged, key("zoom")}}));
  EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
}

// A frame that keeps every node in its place, or changes only what sends no event (a role), is
// still what the bridge answers from; one that moves nodes finds each at its new place.
TEST(QtAccessibilityBridge, AnswersFromEachNewTreeWhetherNodesStayOrMove) {
  testing::offscreen_platform();  // Qt's application
  QWindow window;
  detail::AccessibilityBridge bridge(&window);
  accessibility::Properties save{.role = Role::Button, .name = "Save"};
  accessibility::Properties link = save;
  link.role = Role::Link;
  accessibility::Properties open_p{.role = Role::Button, .name = "Open"};
  auto tree = [](std::vector<accessibility::Entry> entries) {
    return accessibility::build_tree(entries, {100, 100});
  };
  auto key = [](const char* id) { return accessibility::NodeKey{GlobalElementId{{id}}, 0}; };
  bridge.update(tree({open("a", save), close(), open("b", open_p), close()}));
  // The root takes index 0, "a" 1 and "b" 2.
  ASSERT_EQ(bridge.index_of(key("b")), std::optional<std::size_t>(2));
  // Unchanged, nothing is sent.
  EXPECT_TRUE(bridge.update(tree({open("a", save), close(), open("b", open_p), close()})).empty());
  // A new role alone makes no event, yet the node answers with it.
  EXPECT_TRUE(bridge.update(tree({open("a", link), close(), open("b", open_p), close()})).empty());
  // The previous update reported nothing, so the Link role can be seen here only if the bridge
  // took over the new tree regardless.
  ASSERT_NE(bridge.interface_at(1), nullptr);
  EXPECT_EQ(bridge.interface_at(1)->role(), QAccessible::Link);
  // Same nodes in swapped order: both the lookup by key and the interface found at an index have
  // to follow the move. Index 1 answered for "a" a moment ago and now has to say "Open".
  bridge.update(tree({open("b", open_p), close(), open("a", link), close()}));
  EXPECT_EQ(bridge.index_of(key("b")), std::optional<std::size_t>(1));
  EXPECT_EQ(bridge.index_of(key("a")), std::optional<std::size_t>(2));
  EXPECT_EQ(bridge.interface_at(1)->text(QAccessible::Name), "Open");
}

TEST(QtAccessibilityBridge, ATextInputReadsItsValueAsText) {
  testing::offscreen_platform();
  QWindow window;
  detail::AccessibilityBridge bridge(&window);
  // The value has 21 characters: "world" covers 6 to 11, the second sentence starts at 13, and the
  // line break at 16 puts "next" at 17 to 21. The selection runs backwards, from 11 to a caret at
  // 6.
  accessibility::Properties input{.role = Role::TextInput,
                                  .name = "Search",
                                  .value = "Hello world. Bye\nnext",
                                  .text_selection = accessibility::TextSelection{11, 6}};
  bridge.update(accessibility::build_tree(std::vector{open("q", input), close()}, {100, 100}));
  QAccessibleTextInterface* text = bridge.interface_at(1)->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->characterCount(), 21);
  EXPECT_EQ(text->text(0, 5), "Hello");
  EXPECT_EQ(text->text(17, 99), "next") << "an end past the text is cut";
  // The caret is the second number of the selection, even where it is the smaller one.
  EXPECT_EQ(text->cursorPosition(), 6);
  ASSERT_EQ(text->selectionCount(), 1);
  int start = 0, end = 0;
  text->selection(0, &start, &end);
  // Qt gets the ends in rising order, so {11, 6} comes out as 6 and 11.
  EXPECT_EQ(std::pair(start, end), std::pair(6, 11));
  // Bundles the text with the range it was found at, so that one comparison covers all three. The
  // end offset is exclusive.
  auto at = [&](int offset, QAccessible::TextBoundaryType kind) {
    int s = 0, e = 0;
    QString t = text->textAtOffset(offset, kind, &s, &e);
    return std::tuple(t, s, e);
  };
  EXPECT_EQ(at(7, QAccessible::WordBoundary), std::tuple(QString("world"), 6, 11));
  EXPECT_EQ(at(7, QAccessible::CharBoundary), std::tuple(QString("o"), 7, 8));
  // The space after the full stop belongs to the sentence, hence 13 and not 12.
  EXPECT_EQ(at(2, QAccessible::SentenceBoundary), std::tuple(QString("Hello world. "), 0, 13));
  EXPECT_EQ(at(19, QAccessible::LineBoundary), std::tuple(QString("next"), 17, 21));
  EXPECT_EQ(at(3, QAccessible::NoBoundary), std::tuple(QString("Hello world. Bye\nnext"), 0, 21));
  int s = 0, e = 0;
  // Punctuation and spaces are segments of their own between words: after "world" comes "." at 11,
  // and before it the space at 5.
  EXPECT_EQ(text->textAfterOffset(7, QAccessible::WordBoundary, &s, &e), ".");
  EXPECT_EQ(text->textBeforeOffset(7, QAccessible::WordBoundary, &s, &e), " ");
  // Offset 2 lies in "Hello", which starts at 0, so there is nothing before it.
  EXPECT_EQ(text->textBeforeOffset(2, QAccessible::WordBoundary, &s, &e), "");

  // Moving the caret is an event of its own.
  input.text_selection = accessibility::TextSelection{3, 3};
  auto events =
      bridge.update(accessibility::build_tree(std::vector{open("q", input), close()}, {100, 100}));
  auto key = accessibility::NodeKey{GlobalElementId{{"q"}}, 0};
  // The caret went from 6 to 3 and the range collapsed, which makes two events; the value is the
  // same, so there is none for it.
  EXPECT_EQ(events,
            (std::vector<detail::AccessibilityEvent>{{QAccessible::TextCaretMoved, key},
                                                     {QAccessible::TextSelectionChanged, key}}));
  // The interface fetched before the update is still good and answers from the new tree. A
  // selection with equal ends counts as none.
  EXPECT_EQ(text->cursorPosition(), 3);
  EXPECT_EQ(text->selectionCount(), 0);
}

TEST(QtAccessibilityBridge, ATableAnswersItsCountsCellsAndPlaces) {
  testing::offscreen_platform();
  QWindow window;
  detail::AccessibilityBridge bridge(&window);
  // Row and column indices in the properties count from 1, while Qt's count from 0: row(41) is
  // asked for as row 40 below.
  auto row = [](int index) { return accessibility::Properties{.role = Role::Row, .row_index = index}; };
  auto cell = [](Role role, int column) {
    return accessibility::Properties{.role = role, .column_index = column};
  };
  accessibility::Properties table{.role = Role::Table, .name = "Series"};
  table.row_count = 1001;  // a long table draws only some of its rows
  table.column_count = 2;
  // Has no max at all, while its copy below has an infinite one; both have to reach Qt as no
  // maximum.
  accessibility::Properties handle{.role = Role::Splitter, .name = "Resize Name",
                                   .value_now = 120, .min = 32, .focusable = true};
  accessibility::Properties wide = handle;
  wide.max = std::numeric_limits<double>::infinity();
  // Cells and rows may sit inside plain nodes; a table inside a cell keeps its own rows.
  bridge.update(accessibility::build_tree(
      std::vector{open("t", table),
                  open("head", row(1)),
                  open("h1", cell(Role::ColumnHeader, 1)), text("Name"),
                  open("grip", handle), close(), close(),
                  open("h2", cell(Role::ColumnHeader, 2)), text("Chapters"),
                  open("grip2", wide), close(), close(),
                  close(),
                  open("group", {.name = "body"}),
                  open("r40", row(41)),
                  open("c1", cell(Role::Cell, 1)), text("Berserk"), close(),
                  open("c2", cell(Role::Cell, 2)),
                  open("inner", {.role = Role::Table}),
                  open("ir", row(1)), open("ic", cell(Role::Cell, 1)), text("nested"), close(),
                  close(), close(),
                  close(), close(), close(),
                  close()},
      {400, 300}));
  // A reference into the bridge's tree; no update follows in this test, so the indices found
  // through it stay right.
  const auto& nodes = bridge.tree().nodes;
  // Passes over nodes without a parent, such as the root. An unknown id records a failure and
  // falls back to index 0, so the test goes on instead of reading past the end.
  auto index = [&](const char* id) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (nodes[i].parent && nodes[i].key.id == GlobalElementId{{id}}) return i;
    }
    ADD_FAILURE() << id;
    return std::size_t{0};
  };
  QAccessibleInterface* t = bridge.interface_at(index("t"));
  ASSERT_EQ(t->role(), QAccessible::Table);
  QAccessibleTableInterface* cells = t->tableInterface();
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(cells->rowCount(), 1001);
  EXPECT_EQ(cells->columnCount(), 2);
  // Qt's column 1 is the header with column_index 2. Its name is its own text, without the name of
  // the splitter inside it.
  EXPECT_EQ(cells->columnDescription(1), "Chapters");
  // Row 41 sits inside the plain "group" node, so the table has to look past its direct children
  // to find it.
  QAccessibleInterface* berserk = cells->cellAt(40, 0);
  ASSERT_NE(berserk, nullptr);
  EXPECT_EQ(berserk->role(), QAccessible::Cell);
  EXPECT_EQ(berserk->text(QAccessible::Name), "Berserk");
  EXPECT_EQ(cells->cellAt(3, 0), t) << "a row that is not drawn is answered by the table";
  // With 1001 rows and 2 columns the last valid place is row 1000, column 1; anything outside
  // gives null, unlike a valid row that is not drawn.
  EXPECT_EQ(cells->cellAt(40, 2), nullptr);
  EXPECT_EQ(cells->cellAt(1001, 0), nullptr);
  EXPECT_EQ(cells->cellAt(-1, 0), nullptr);

  QAccessibleTableCellInterface* place = berserk->tableCellInterface();
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(std::pair(place->rowIndex(), place->columnIndex()), std::pair(40, 0));
  EXPECT_EQ(place->table(), t);
  // The header is matched by column, so a body cell in column 0 leads to the "Name" header.
  ASSERT_EQ(place->columnHeaderCells().size(), 1);
  EXPECT_EQ(place->columnHeaderCells()[0]->text(QAccessible::Name), "Name");
  EXPECT_EQ(cells->cellAt(0, 0)->role(), QAccessible::ColumnHeader);

  // The nested table answers for its own rows only.
  QAccessibleInterface* inner = bridge.interface_at(index("inner"));
  // This table states no row_count, so the answer comes from the single row inside it.
  EXPECT_EQ(inner->tableInterface()->rowCount(), 1);
  EXPECT_EQ(inner->tableInterface()->cellAt(0, 0)->text(QAccessible::Name), "nested");
  EXPECT_EQ(inner->tableInterface()->cellAt(0, 0)->tableCellInterface()->table(), inner);
  EXPECT_EQ(bridge.interface_at(index("r40"))->tableInterface(), nullptr);
  // Readers ask for the cell behind a child of the table: a row answers as a cell across it.
  QAccessibleTableCellInterface* across = bridge.interface_at(index("r40"))->tableCellInterface();
  ASSERT_NE(across, nullptr);
  // Row 41 becomes index 40, starts at column 0 and spans the table's 2 columns.
  EXPECT_EQ(std::tuple(across->rowIndex(), across->columnIndex(), across->columnExtent()),
            std::tuple(40, 0, 2));

  // The resize handle: a splitter whose value is the width; an unbounded maximum is none.
  QAccessibleInterface* grip = bridge.interface_at(index("grip"));
  EXPECT_EQ(grip->role(), QAccessible::Splitter);
  EXPECT_TRUE(grip->state().focusable);
  QAccessibleValueInterface* value = grip->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toDouble(), 120);
  EXPECT_EQ(value->minimumValue().toDouble(), 32);
  // A missing maximum is an invalid QVariant, so a reader is not told of a limit that does not
  // exist.
  EXPECT_FALSE(value->maximumValue().isValid());
  EXPECT_FALSE(bridge.interface_at(index("grip2"))->valueInterface()->maximumValue().isValid());
}

// Works on bare nodes, with no bridge or window, so no Qt application is set up first.
TEST(QtAccessibilityBridge, RolesAndStatesQtCannotSayFallBackToTheNearest) {
  struct Case {
    accessibility::Properties properties;
    QAccessible::Role role;
  } cases[] = {
      {{.role = Role::Navigation, .name = "Chapters"}, QAccessible::Section},
      {{.role = Role::Switch, .checked = accessibility::Toggle::Mixed}, QAccessible::CheckBox},
      {{.name = "Progress", .live = accessibility::Live::Polite}, QAccessible::StatusBar},
      {{.role = Role::Figure}, QAccessible::Chart},
      {{.role = Role::Option, .selected = true}, QAccessible::ListItem},
  };
  for (const auto& c : cases) {
    accessibility::Node node;
    // Without a role of its own a node is Generic. In the "Progress" case it is then the polite
    // live setting that makes it a StatusBar.
    node.role = c.properties.role.value_or(Role::Generic);
    node.properties = c.properties;
    // The cases share one assertion, so the role's name is printed to tell which one failed.
    EXPECT_EQ(detail::qt_role(node), c.role) << accessibility::role_name(node.role);
  }
  // Mixed is reported through its own flag, and checked stays off, so a half-set switch does not
  // read as being on.
  accessibility::Node sw;
  sw.role = Role::Switch;
  sw.properties.checked = accessibility::Toggle::Mixed;
  auto state = detail::qt_state(sw);
  EXPECT_TRUE(state.checkable);
  EXPECT_TRUE(state.checkStateMixed);
  EXPECT_FALSE(state.checked);
}

}  // namespace
}  // namespace fw::platform
