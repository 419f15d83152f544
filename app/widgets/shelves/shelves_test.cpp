/*
 * Drives the shelf menu and dialog through a test window over a real storage database, and checks
 * what ends up stored, shown or sent. The fixture draws both on one page; its helpers act on that
 * window and then settle it, so that the next look at the accessibility tree sees the outcome.
 * Menu picks go into a recorded list instead of the database, while saves from the dialog run
 * their actual write, whose failures are read back from the toast store.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/pages/testing/page_fixture.h"
#include "app/widgets/shelves/shelf_dialog.h"
#include "app/widgets/shelves/shelf_menu.h"
#include "framework/accessibility/accessibility.h"
#include "framework/element/div.h"
#include "src/storage/shelves.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/toasts/store.h"

namespace velpra::ui::widgets {
namespace {

using namespace std::chrono_literals;
using storage::testing::key;

// A page that holds a shelf dialog and, when given shelves, a shelf menu over `series` whose
// changes are recorded.
class ShelvesTest : public ::testing::Test {
 protected:
  ShelvesTest() = default;
  // Runs before the members are destroyed, so work still queued finishes while the dialog, the
  // window and the database exist.
  ~ShelvesTest() override { f.t.run_until_parked(); }

  void show(std::optional<records::Shelves> shelves = std::nullopt,
            data::SeriesList series = {}) {
    f.shown.reset();
    // The shelves and the series are captured by value because the window calls this builder again
    // for later draws, after show() has returned.
    win.emplace(f.t, fw::Size{900, 700}, [this, shelves, series](fw::Window& w, fw::App& app) {
      fw::Div page = fw::div().size_full();
      if (shelves) {
        auto trigger = vorl::components::new_button(fw::ElementId("series-shelves-trigger"),
                                                    "Shelves");
        page.child(shelf_menu("series-shelves", std::move(trigger).render(w, app),
                              shelf_check_items(
                                  "series", *shelves, series,
                                  [this](data::ShelfChange c, fw::App&) { sent.push_back(c); },
                                  dialog)));
      }
      page.child(fw::AnyView(dialog).into_element());
      return fw::AnyElement(std::move(page));
    });
    settle();
  }
  // Runs the queued work, moves the clock on for whatever waits on time, runs what that released,
  // and draws last so that lookups see the final state.
  void settle() {
    f.t.run_until_parked();
    win->advance_clock(300ms);
    f.t.run_until_parked();
    win->draw();
  }
  bool is_open() { return f.t.update([&](fw::App& app) { return dialog.read(app).open.get_untracked(app); }); }
  // Finds the first node of that name, or null. The pointer leads into the window's current tree,
  // so look the node up again after a settle(), which draws anew.
  const fw::accessibility::Node* node(std::string_view name) {
    for (const auto& n : win->window().accessibility_tree().nodes) {
      if (n.name == name) return &n;
    }
    return nullptr;
  }
  // Clicks the middle of the node's bounds. A missing node fails the test and leaves this helper
  // only; the calling test carries on.
  void click_node(std::string_view name) {
    const auto* n = node(name);
    ASSERT_NE(n, nullptr) << name;
    const fw::Bounds b = n->bounds;
    win->click({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
    settle();
  }
  // Puts `text` in the name field as a paste would.
  void set_name(std::string text) {
    f.t.update([&](fw::App& app) {
      vorl::components::update_input_text(dialog.read(app).name, app, std::move(text));
      // Has the dialog draw again, so that the save button's disabled state is the one for `text`.
      dialog.update(app, [](ShelfDialog&, fw::Context<ShelfDialog>& cx) { cx.notify(); });
    });
    settle();
  }
  // Unlike set_name, this goes through the window's keyboard input, so the name field must have
  // the focus first.
  void type(std::string_view text) {
    win->type_text(text);
    settle();
  }
  std::vector<std::string> shelf_names() {
    // Lets a write started by the dialog finish before the names are read, since the dialog closes
    // without waiting for it.
    f.t.run_until_parked();
    return *storage::list_shelf_names(*f.database);
  }
  std::vector<std::string> toast_titles() {
    std::vector<std::string> out;
    f.t.update([&](fw::App& app) {
      for (const auto& t : vorl::components::toast_store(app).get_untracked(app).toasts) {
        // Joined as "title: description"; a toast without a description ends right after the colon
        // and blank.
        out.push_back(vorl::components::toast_plain_text(*t.title) + ": " +
                      (t.description ? vorl::components::toast_plain_text(*t.description) : ""));
      }
    });
    return out;
  }

  // Must stay the first member: the dialog below is made in this fixture's app, and the reverse
  // order of destruction drops the window and the dialog before it.
  testing::PageFixture f;
  fw::Entity<ShelfDialog> dialog = f.t.update([](fw::App& app) { return new_shelf_dialog(app); });
  std::optional<fw::testing::TestWindow> win;
  // What the menu's hook received, in the order of the picks; nothing here reaches the database.
  std::vector<data::ShelfChange> sent;
};

// Builds a payload whose counts and members agree: {4, {a, b}} becomes shelf 4, named "Shelf 4",
// with a count of 2 and both series as its members.
records::Shelves shelves_of(std::vector<std::pair<std::int64_t, std::vector<records::SeriesRef>>> on) {
  records::Shelves out;
  for (auto& [id, series] : on) {
    out.shelves.push_back({id, "Shelf " + std::to_string(id), series.size()});
    out.members[id] = {series.begin(), series.end()};
  }
  return out;
}

// Each case picks the first shelf when there is one and compares the recorded change. The change
// has to carry the whole list, not just the series that are missing: with a and b already on shelf
// 4, adding still sends a, b and c. The empty list is a case of its own because "all of none"
// could as well count as ticked; here it must stay unticked and ask to add.
TEST_F(ShelvesTest, MenuItemsTickOnlyWhenEverySeriesIsOnAndPickingSendsTheWholeList) {
  const auto a = key("md", "a"), b = key("md", "b"), c = key("md", "c");
  struct Case {
    const char* what;
    std::vector<std::pair<std::int64_t, std::vector<records::SeriesRef>>> shelves;
    data::SeriesList series;
    std::vector<std::vector<std::string>> ids;  // per group
    std::string icon;                          // of the first shelf
    bool add = true;                           // what picking the first shelf sends
  };
  const Case cases[] = {
      {"no shelves", {}, {a}, {{"series-shelf-new"}}, "", true},
      {"two of three on shelf 4", {{4, {a, b}}}, {a, b, c},
       {{"series-shelf-4"}, {"series-shelf-new"}}, "i-lucide-square", true},
      {"all three on shelf 4", {{4, {a, b, c}}, {12, {}}}, {a, b, c},
       {{"series-shelf-4", "series-shelf-12"}, {"series-shelf-new"}}, "i-lucide-square-check",
       false},
      {"an empty list ticks nothing", {{4, {a}}}, {},
       {{"series-shelf-4"}, {"series-shelf-new"}}, "i-lucide-square", true},
  };
  // The page is drawn without a menu; the cases build their items directly and need the window
  // only to pass to the callback.
  show();
  for (const auto& k : cases) {
    sent.clear();
    const auto groups = f.t.update([&](fw::App& app) {
      auto got = shelf_check_items("series", shelves_of(k.shelves), k.series,
                                   [this](data::ShelfChange ch, fw::App&) { sent.push_back(ch); },
                                   dialog);
      // Two groups mean that the first one holds the shelves, so this picks a shelf and not "New
      // shelf…".
      if (got.size() > 1) got[0][0].on_select(got[0][0].value, win->window(), app);
      return got;
    });
    std::vector<std::vector<std::string>> ids;
    for (const auto& g : groups) {
      ids.emplace_back();
      for (const auto& item : g) ids.back().push_back(item.value);
    }
    EXPECT_EQ(ids, k.ids) << k.what;
    EXPECT_EQ(groups.back().back().label, "New shelf…") << k.what;
    EXPECT_EQ(groups.back().back().icon, std::optional<std::string>("i-lucide-plus")) << k.what;
    // Without shelves nothing was picked, so there is no icon and no change to compare.
    if (groups.size() < 2) continue;
    EXPECT_EQ(groups[0][0].icon, std::optional<std::string>(k.icon)) << k.what;
    ASSERT_EQ(sent.size(), 1u) << k.what;
    const auto& m = std::get<data::ShelfChange::Assign>(sent[0].change);
    EXPECT_EQ(m.shelf_id, 4) << k.what;
    EXPECT_EQ(m.series, k.series) << k.what;
    EXPECT_EQ(m.add, k.add) << k.what;
  }
}

// The create cases use 0, 1 and 5 series, one for each branch of the description.
TEST(ShelfDialogTexts, FollowTheModeAndTheNumberOfSeries) {
  const auto a = key("md", "a"), b = key("md", "b");
  struct Case {
    ShelfDialogMode mode;
    std::string title, description, save;
  };
  const Case cases[] = {
      {ShelfDialogMode::Rename{3}, "Rename shelf", "Its series stay on it.", "Rename"},
      {ShelfDialogMode::Create{}, "New shelf",
       "A collection of your own, shown beside the statuses.", "Create"},
      {ShelfDialogMode::Create{{a}}, "New shelf", "The selected series goes on it.", "Create"},
      {ShelfDialogMode::Create{{a, b, key("md", "c"), key("md", "d"), key("md", "e")}}, "New shelf",
       "The 5 selected series go on it.", "Create"},
  };
  for (const auto& c : cases) {
    const auto texts = shelf_dialog_texts(c.mode);
    EXPECT_EQ(texts.title, c.title);
    EXPECT_EQ(texts.description, c.description);
    EXPECT_EQ(texts.save_label, c.save);
  }
}

TEST_F(ShelvesTest, NewShelfFromTheMenuPutsTheSeriesOnTheCleanedName) {
  const auto a = key("md", "a");
  // Shelf 12 exists only in the menu's payload, not in the database, so the stored names below
  // hold the new shelf alone.
  show(shelves_of({{12, {}}}), {a});
  win->click(win->center_of("series-shelves-trigger"));
  settle();
  ASSERT_TRUE(win->find("series-shelves-content").has_value());
  ASSERT_NE(node("Shelf 12"), nullptr);
  click_node("New shelf…");
  ASSERT_TRUE(is_open());
  // The series must have travelled from the menu item into the dialog's mode, as the later write
  // takes them from there.
  EXPECT_EQ(std::get<ShelfDialogMode::Create>(f.t.update([&](fw::App& app) {
              return dialog.read(app).mode;
            })).series,
            data::SeriesList{a});
  ASSERT_TRUE(win->find("shelf-dialog").has_value() || node("New shelf") != nullptr);
  const auto& texts = win->window().accessibility_tree().texts;
  EXPECT_NE(std::ranges::find(texts, "The selected series goes on it."), texts.end());

  // A pasted line break is a blank too.
  set_name("  To  read\tlater\n ");
  click_node("Create");
  EXPECT_FALSE(is_open()) << "the dialog closes without waiting for the write";
  // The blanks at both ends are gone, and the double blank and the tab have each become one blank.
  EXPECT_EQ(shelf_names(), std::vector<std::string>{"To read later"});
  const auto members = storage::list_shelf_members(*f.database);
  ASSERT_TRUE(members && members->size() == 1u);
  EXPECT_EQ(members->begin()->second, std::set<records::SeriesRef>{a});
}

// Opens the same dialog twice, because a focus that is given only on the first draw would pass a
// single round.
TEST_F(ShelvesTest, EachOpeningFocusesTheName) {
  show();
  const auto name_focused = [&] {
    return f.t.update([&](fw::App& app) {
      return dialog.read(app).name.read(app).focus_handle.is_focused(win->window());
    });
  };
  for (int opening = 0; opening < 2; ++opening) {
    f.t.update([&](fw::App& app) { shelf_dialog_open_create(dialog, {}, app); });
    settle();
    ASSERT_TRUE(is_open());
    EXPECT_TRUE(name_focused()) << "opening " << opening;
    win->keystroke("escape");
    settle();
    ASSERT_FALSE(is_open());
  }
}

TEST_F(ShelvesTest, EnterSavesAndAnEmptyNameKeepsTheDialogOpen) {
  show();
  f.t.update([&](fw::App& app) { shelf_dialog_open_create(dialog, {}, app); });
  settle();
  ASSERT_TRUE(is_open());
  const auto* save = node("Create");
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->properties.disabled);
  f.t.update([&](fw::App& app) {
    // Puts the focus in the field explicitly, so that this part tests Enter and not the autofocus.
    vorl::components::focus_input(dialog.read(app).name.read(app), win->window());
  });
  win->keystroke("enter");
  settle();
  EXPECT_TRUE(is_open());
  EXPECT_TRUE(shelf_names().empty());

  type("Later");
  // Looked up again instead of using `save`, which belongs to the tree from before the typing.
  EXPECT_FALSE(node("Create")->properties.disabled);
  win->keystroke("enter");
  settle();
  EXPECT_FALSE(is_open());
  EXPECT_EQ(shelf_names(), std::vector<std::string>{"Later"});
}

// Three renames of the same shelf run in turn: to a name already taken, to its own name, and to a
// free one. The button stays enabled for the taken name because the dialog checks only that a name
// is left after cleaning; the refusal comes from the store and shows up as a toast.
TEST_F(ShelvesTest, RenamingOntoAnotherShelfsNameFailsAndSaysSoButItsOwnNameSaves) {
  const auto first = *storage::create_shelf(*f.database, "A");
  ASSERT_TRUE(storage::create_shelf(*f.database, "B"));
  show();
  f.t.update([&](fw::App& app) { shelf_dialog_open_rename(dialog, first, "A", app); });
  settle();
  EXPECT_EQ(f.t.update([&](fw::App& app) { return read_input_text(dialog.read(app).name, app); }),
            "A");
  EXPECT_FALSE(node("Rename")->properties.disabled) << "its own name";
  set_name(" B ");
  EXPECT_FALSE(node("Rename")->properties.disabled) << "the store decides";
  click_node("Rename");
  f.t.run_until_parked();
  EXPECT_FALSE(is_open()) << "the dialog does not wait for the write";
  EXPECT_EQ(shelf_names(), (std::vector<std::string>{"A", "B"}));
  const auto toasts = toast_titles();
  ASSERT_EQ(toasts.size(), 1u) << "the refused rename is not swallowed";
  EXPECT_TRUE(toasts[0].starts_with("Couldn't change the shelves: ")) << toasts[0];

  // No settle is needed after this opening, as set_name settles once the text is in.
  f.t.update([&](fw::App& app) { shelf_dialog_open_rename(dialog, first, "A", app); });
  set_name("A");
  click_node("Rename");
  f.t.run_until_parked();
  EXPECT_EQ(shelf_names(), (std::vector<std::string>{"A", "B"}));
  // The toast of the refused rename is still in the store, so a count of 1 means that this save
  // added none.
  EXPECT_EQ(toast_titles().size(), 1u) << "its own name saves";

  f.t.update([&](fw::App& app) { shelf_dialog_open_rename(dialog, first, "A", app); });
  set_name("C");
  click_node("Rename");
  f.t.run_until_parked();
  // The renamed shelf keeps its place, so "C" comes before "B": the list is not sorted by name.
  EXPECT_EQ(shelf_names(), (std::vector<std::string>{"C", "B"}));
}

TEST_F(ShelvesTest, AFailedWriteShowsOneErrorToast) {
  show();
  f.t.update([&](fw::App& app) { shelf_dialog_open_create(dialog, {key("md", "a")}, app); });
  settle();
  // Done only after the dialog is open, so that the write started by "Create" is what meets the
  // failing database.
  storage::testing::poison(*f.database);
  set_name("Later");
  click_node("Create");
  f.t.run_until_parked();
  const auto toasts = toast_titles();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_TRUE(toasts[0].starts_with("Couldn't change the shelves: ")) << toasts[0];
  // Being longer than the prefix shows that the toast has a description, since toast_titles adds
  // the colon and blank even without one.
  EXPECT_GT(toasts[0].size(), std::string("Couldn't change the shelves: ").size());
}

}  // namespace
}  // namespace velpra::ui::widgets
