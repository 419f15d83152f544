#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/data/observed_queries.h"
#include "app/pages/library/library.h"
#include "app/pages/testing/routed_page_fixture.h"
#include "app/services/covers.h"
#include "app/settings/persisted.h"
#include "base/url/url.h"
#include "src/storage/library.h"
#include "src/storage/manifests.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/components/confirm/confirm.h"
#include "ui-library/components/image_loader.h"
#include "ui-library/components/input/state.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/roving.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/router/links.h"
#include "ui-library/use/effect.h"

namespace velpra::ui::pages::library {
namespace {

using storage::testing::key;
using velpra::settings::LibrarySort;
using velpra::settings::LibraryView;

// The page under the overlay layer, so that its menus and confirmations are drawn.
struct OverlayHost {
  fw::AnyView page;
  fw::AnyElement render(fw::Window& window, fw::Context<OverlayHost>& cx) {
    std::vector<fw::AnyElement> children;
    children.push_back(fw::AnyView(page).into_element());
    return vorl::components::OverlayProvider{fw::ElementId("overlays"), std::move(children), {}}
        .render(window, cx.app());
  }
};

class LibraryPageTest : public ::testing::Test {
 protected:
  LibraryPageTest() {
    f.win.resize({1600, 900});
    f.t.update([](fw::App& app) { vorl::components::install_confirmations(app); });
  }

  records::LibraryEntry& add(std::string_view source, std::string_view id, std::string_view title,
                             std::int64_t added) {
    records::LibraryEntry entry;
    entry.manga = storage::testing::manga(source, id, title);
    entry.added_at_unix = added;
    entries.push_back(entry);
    EXPECT_TRUE(storage::add_to_library(*f.db, entry));
    return entries.back();
  }
  // A shelf made through the app's mutation, as the shelf dialog makes it.
  void make_shelf(std::string name, data::SeriesList series = {}) {
    auto made = f.t.update([&](fw::App& app) {
      return vorl::query::mutate(
          data::shelf_change_mutation(app),
          data::ShelfChange{data::ShelfChange::Create{std::move(name), std::move(series)}}, app);
    });
    f.settle();
    ASSERT_TRUE(made.get().has_value());
  }
  void show() {
    library = f.t.update([&](fw::App& app) { return new_library_page(f.route(), app); });
    f.shown = fw::AnyView(f.t.update([&](fw::App& app) {
      return app.new_entity<OverlayHost>(OverlayHost{fw::AnyView(*library)});
    }));
    draw();
  }
  // A key pressed and released, and what it changes drawn.
  void press(const char* key) {
    f.win.keystroke(key);
    draw();
  }
  void draw() {
    for (int i = 0; i < 4; ++i) {
      f.settle();
      f.win.refresh();
    }
  }
  const Library& page() { return library->read(f.t.app()); }
  fw::accessibility::Tree tree() { return f.win.window().accessibility_tree(); }
  const fw::accessibility::Node* named(const fw::accessibility::Tree& t, std::string_view name) {
    for (const auto& node : t.nodes) {
      if (node.name == name) return &node;
    }
    return nullptr;
  }
  bool has_text(std::string_view text) {
    const auto t = tree();
    return std::find(t.texts.begin(), t.texts.end(), text) != t.texts.end() ||
           named(t, text) != nullptr;
  }
  bool shows(const fw::ElementId& id) { return f.win.find(id).has_value(); }
  void click(const fw::ElementId& id) {
    ASSERT_TRUE(shows(id));
    f.win.click(f.win.center_of(id));
    draw();
  }
  // The titles of the cards or rows shown, in order.
  std::vector<std::string> shown_titles(std::string_view element) {
    std::vector<std::string> out;
    for (std::int64_t i = 0; i < 50; ++i) {
      const fw::ElementId id(std::string(element), i);
      if (!shows(id)) break;
      const auto t = tree();
      for (const auto& node : t.nodes) {
        if (node.role == fw::accessibility::Role::Link && node.bounds == *f.win.find(id)) {
          out.push_back(node.name);
          break;
        }
      }
    }
    return out;
  }
  // The tab strip's tabs as "{label} {count}".
  std::vector<std::string> tab_texts() {
    const auto t = tree();
    std::vector<std::string> out;
    for (const auto& node : t.nodes) {
      if (node.role == fw::accessibility::Role::Tab) out.push_back(joined_text(t, node));
    }
    return out;
  }
  const fw::accessibility::Node* find_node_at(const fw::accessibility::Tree& t,
                                              const fw::ElementId& id) {
    const auto bounds = f.win.find(id);
    if (!bounds) return nullptr;
    for (const auto& node : t.nodes) {
      if (node.bounds == *bounds && node.role != fw::accessibility::Role::Generic) return &node;
    }
    return nullptr;
  }
  void click_named(std::string_view name) {
    const auto t = tree();
    const auto* node = named(t, name);
    ASSERT_TRUE(node) << name;
    const auto b = node->bounds;
    f.win.click(fw::Point{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
    draw();
  }
  void click_role(fw::accessibility::Role role, std::string_view text) {
    const auto t = tree();
    for (const auto& node : t.nodes) {
      if (node.role != role) continue;
      if (node.name != text && joined_text(t, node) != text) continue;
      const auto b = node.bounds;
      f.win.click(fw::Point{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
      draw();
      return;
    }
    ADD_FAILURE() << "no such node: " << text;
  }
  void focus_card(std::size_t i) {
    f.t.update([&](fw::App& app) {
      vorl::components::focus_roving_item(page().focus, i, f.win.window(), app);
    });
    draw();
  }

  ui::testing::RoutedPageFixture f;
  std::vector<records::LibraryEntry> entries;
  std::optional<fw::Entity<Library>> library;
};

TEST_F(LibraryPageTest, AnEmptyLibraryShowsSevenEmptyTabsAndCannotSelect) {
  show();
  EXPECT_TRUE(has_text("0 series"));
  EXPECT_TRUE(has_text("Your library is empty"));
  EXPECT_TRUE(shows(fw::ElementId("library-explore")));
  EXPECT_TRUE(shows(fw::ElementId("library-shelves")));
  EXPECT_EQ(tab_texts(),
            (std::vector<std::string>{"All 0", "Favorites 0", "Reading 0", "Plan to Read 0",
                                      "Completed 0", "On Hold 0", "Dropped 0"}));
  const auto t = tree();
  const auto* select = named(t, "Select series");
  ASSERT_TRUE(select);
  EXPECT_TRUE(select->properties.disabled);
}

TEST_F(LibraryPageTest, FilterSortAndViewFollowTheToolbar) {
  add("md", "1", "Blue Period", 300).favorite = true;
  storage::add_to_library(*f.db, entries.back());
  add("md", "2", "abc 2", 200);
  add("wc", "2", "Abc", 100);
  show();
  EXPECT_TRUE(has_text("3 series"));
  // Newest activity first by default.
  EXPECT_EQ(shown_titles("library-card"),
            (std::vector<std::string>{"Blue Period", "abc 2", "Abc"}));
  const auto counts = tab_texts();
  // Typing in capitals filters by lower-cased titles; the counts stay.
  click(fw::ElementId("library-filter"));
  f.win.type_text("ABC");
  draw();
  EXPECT_EQ(page().filter.get_untracked(f.t.app()), "ABC");
  EXPECT_EQ(shown_titles("library-card"), (std::vector<std::string>{"abc 2", "Abc"}));
  EXPECT_EQ(tab_texts(), counts);
  // The title order puts a title before a longer one starting with it, whatever the case.
  f.t.update([&](fw::App& app) {
    auto prefs = page().prefs.get_untracked(app);
    prefs.sort = LibrarySort::Title;
    page().prefs.set(prefs, app);
  });
  draw();
  EXPECT_EQ(shown_titles("library-card"), (std::vector<std::string>{"Abc", "abc 2"}));
  EXPECT_TRUE(has_text("Title"));
  // Rows instead of cards, stored in the preferences.
  click(fw::ElementId("view-list"));
  EXPECT_EQ(page().prefs.get_untracked(f.t.app()).view, LibraryView::List);
  EXPECT_FALSE(shows(fw::ElementId("library-card", 0)));
  EXPECT_EQ(shown_titles("library-row"), (std::vector<std::string>{"Abc", "abc 2"}));
  click(fw::ElementId("view-grid"));
  EXPECT_EQ(page().prefs.get_untracked(f.t.app()).view, LibraryView::Grid);
  EXPECT_TRUE(shows(fw::ElementId("library-card", 0)));
}

TEST_F(LibraryPageTest, SlashMovesTheFocusIntoTheFilterUnlessItHasIt) {
  add("md", "1", "Blue Period", 300);
  show();
  const auto filter_focused = [&] {
    return page().filter_input.read(f.t.app()).focus_handle.is_focused(f.win.window());
  };
  focus_card(0);
  EXPECT_FALSE(filter_focused());
  f.win.keystroke("ctrl-/");
  draw();
  EXPECT_FALSE(filter_focused());
  f.win.keystroke("/");
  draw();
  EXPECT_TRUE(filter_focused());
  EXPECT_EQ(page().filter.get_untracked(f.t.app()), "");
  f.win.type_text("/");
  draw();
  EXPECT_EQ(page().filter.get_untracked(f.t.app()), "/");
}

TEST_F(LibraryPageTest, ContinueOpensTheSavedPageCountedFromOne) {
  add("md", "1", "Blue Period", 300);
  add("md", "2", "Dandadan", 200);
  ASSERT_TRUE(storage::upsert_reading_progress(
      *f.db, records::ReadingProgress{records::SourceId{"md"}, records::MangaId{"1"},
                                      records::ChapterId{"c1"}, 4, 20, 1000}));
  ASSERT_TRUE(storage::upsert_reading_progress(
      *f.db, records::ReadingProgress{records::SourceId{"md"}, records::MangaId{"2"},
                                      records::ChapterId{"c9"}, 0, 20, 900}));
  show();
  const auto target = [&](std::string_view name) -> std::string {
    const auto t = tree();
    const auto* node = named(t, name);
    return node && node->properties.value ? *node->properties.value : std::string();
  };
  const auto check = [&] {
    EXPECT_NE(target("Continue Blue Period").find("/read?source=md&manga=1&chapter=c1&page=5"),
              std::string::npos)
        << target("Continue Blue Period");
    EXPECT_NE(target("Continue Dandadan").find("/read?source=md&manga=2&chapter=c9&page=1"),
              std::string::npos)
        << target("Continue Dandadan");
  };
  check();
  click(fw::ElementId("view-list"));
  check();
  click(fw::ElementId("view-grid"));
  // The button lies over its card: a click on it follows it alone.
  const vorl::router::WindowId id{0};
  f.t.update([&](fw::App& app) {
    vorl::router::register_link_navigator(id, f.router->navigator(), std::span(&id, 1), app);
  });
  click(fw::ElementId("library-continue", 0));
  EXPECT_EQ(f.router->location().path, "/read");
}

TEST_F(LibraryPageTest, SelectModeActsOnThePickedSeriesThroughTheDatabase) {
  add("md", "1", "Blue Period", 300).favorite = true;
  storage::add_to_library(*f.db, entries.back());
  add("md", "2", "Dandadan", 200);
  add("wc", "2", "Dandadan", 100);
  show();
  click(fw::ElementId("library-select"));
  EXPECT_TRUE(page().select_mode.get_untracked(f.t.app()));
  EXPECT_TRUE(has_text("0 selected"));
  EXPECT_TRUE(named(tree(), "Select all"));
  // The same id on two sources is picked apart.
  click(fw::ElementId("library-pick", 1));
  EXPECT_TRUE(has_text("1 selected"));
  {
    const auto t = tree();
    const auto* second = find_node_at(t, fw::ElementId("library-pick", 1));
    const auto* third = find_node_at(t, fw::ElementId("library-pick", 2));
    ASSERT_TRUE(second && third);
    EXPECT_EQ(second->properties.checked, fw::accessibility::Toggle::True);
    EXPECT_EQ(third->properties.checked, fw::accessibility::Toggle::False);
  }
  click(fw::ElementId("library-pick", 0));
  click(fw::ElementId("library-pick", 2));
  EXPECT_TRUE(has_text("3 selected"));
  EXPECT_TRUE(named(tree(), "Select none"));
  EXPECT_TRUE(has_text("Favorite"));
  // A status written elsewhere after the page's snapshot survives the toggle.
  auto elsewhere = entries[2];
  elsewhere.status = records::LibraryStatus::Completed;
  ASSERT_TRUE(storage::add_to_library(*f.db, elsewhere));
  // A mixed selection becomes all favourites.
  click(fw::ElementId("library-bulk-favorite"));
  EXPECT_EQ(storage::testing::rows(*f.db, "SELECT COUNT(*) FROM library WHERE favorite = 1"),
            (std::vector<std::string>{"3"}));
  EXPECT_EQ(storage::testing::rows(
                *f.db, "SELECT status FROM library WHERE source_id = 'wc' AND manga_id = '2'"),
            (std::vector<std::string>{"completed"}));
  EXPECT_TRUE(has_text("Unfavorite"));
  // A hidden pick stays selected and comes back checked.
  f.t.update([&](fw::App& app) { page().filter.set("blue", app); });
  draw();
  EXPECT_FALSE(shows(fw::ElementId("library-pick", 1)));
  EXPECT_TRUE(has_text("3 selected"));
  // "Select none" takes off the shown keys only.
  click(fw::ElementId("library-select-all"));
  EXPECT_TRUE(has_text("2 selected"));
  f.t.update([&](fw::App& app) { page().filter.set("", app); });
  draw();
  EXPECT_TRUE(shows(fw::ElementId("library-pick", 2)));
  EXPECT_EQ(find_node_at(tree(), fw::ElementId("library-pick", 1))->properties.checked,
            fw::accessibility::Toggle::True);
  // A removal asks first, then empties the selection and stays in select mode.
  click(fw::ElementId("library-bulk-remove"));
  ASSERT_TRUE(has_text("Remove 2 series from the library?"));
  click_named("Remove from library");
  f.win.advance_clock(std::chrono::seconds(1));  // the dialog's closing
  draw();
  EXPECT_EQ(storage::testing::rows(*f.db, "SELECT manga_id FROM library"),
            (std::vector<std::string>{"1"}));
  EXPECT_TRUE(page().select_mode.get_untracked(f.t.app()));
  EXPECT_TRUE(page().selection.get_untracked(f.t.app()).empty());
  EXPECT_TRUE(has_text("1 series"));
  click(fw::ElementId("library-select-done"));
  EXPECT_FALSE(page().select_mode.get_untracked(f.t.app()));
  EXPECT_TRUE(shows(fw::ElementId("library-card", 0)));
}

TEST_F(LibraryPageTest, DuplicatesTabListsTheGroupAndNotTheSameDismissesIt) {
  add("mangadex", "b", "Blue Period", 300);
  add("local", "a", "Blue Period", 200);
  show();
  ASSERT_EQ(tab_texts().size(), 8u);
  EXPECT_EQ(tab_texts().back(), "Duplicates 2");
  f.t.update([&](fw::App& app) { page().tab.set(9, app); });  // past the end: the last tab
  draw();
  EXPECT_TRUE(has_text("PROBABLY THE SAME \xC2\xB7 2 SOURCES"));
  EXPECT_TRUE(shows(fw::ElementId("duplicates-move", 0)));
  EXPECT_TRUE(shows(fw::ElementId("duplicates-move", 100)));
  EXPECT_FALSE(shows(fw::ElementId("duplicates-move", 1)));
  // A move button opens the move dialog at its confirm step with the other copy picked.
  click(fw::ElementId("duplicates-move", 100));
  {
    const auto& dialog = page().move_dialog.read(f.t.app());
    EXPECT_TRUE(dialog.open.get_untracked(f.t.app()));
    ASSERT_TRUE(dialog.series && dialog.picked);
    EXPECT_EQ(dialog.series->id.text, "a");
    EXPECT_EQ(dialog.picked->id.text, "b");
  }
  f.t.update([&](fw::App& app) { page().move_dialog.read(app).open.set(false, app); });
  f.win.advance_clock(std::chrono::seconds(1));
  draw();
  click(fw::ElementId("duplicates-dismiss", 0));
  EXPECT_EQ(storage::testing::rows(*f.db,
                                   "SELECT source_a, manga_a, source_b, manga_b FROM "
                                   "not_duplicates"),
            (std::vector<std::string>{"local|a|mangadex|b"}));
  EXPECT_EQ(tab_texts().size(), 7u);
  // The stored position now names the last tab, Dropped, which holds nothing.
  EXPECT_EQ(page().tab.get_untracked(f.t.app()), 9u);
  EXPECT_TRUE(has_text("No series match"));
}

// Three copies: each offers a move to the two others, numbered by the buttons shown, and "Not
// the same" stores every pair once, the smaller key first.
TEST_F(LibraryPageTest, ThreeCopiesOfferTwoMovesEachAndNotTheSameStoresEveryPair) {
  add("mangadex", "b", "Blue Period", 300);
  add("local", "a", "Blue Period", 200);
  add("weebcentral", "c", "Blue Period", 100);
  show();
  f.t.update([&](fw::App& app) { page().tab.set(9, app); });
  draw();
  EXPECT_TRUE(has_text("PROBABLY THE SAME \xC2\xB7 3 SOURCES"));
  for (std::int64_t m = 0; m < 3; ++m) {
    EXPECT_TRUE(shows(fw::ElementId("duplicates-move", 100 * m))) << m;
    EXPECT_TRUE(shows(fw::ElementId("duplicates-move", 1 + 100 * m))) << m;
    EXPECT_FALSE(shows(fw::ElementId("duplicates-move", 2 + 100 * m))) << m;
  }
  for (const auto& text : tree().texts) {
    EXPECT_FALSE(text.find(" of ") != std::string::npos && text.ends_with(" read")) << text;
  }
  click(fw::ElementId("duplicates-dismiss", 0));
  EXPECT_EQ(storage::testing::rows(*f.db,
                                   "SELECT source_a, manga_a, source_b, manga_b FROM "
                                   "not_duplicates ORDER BY source_a, source_b"),
            (std::vector<std::string>{"local|a|mangadex|b", "local|a|weebcentral|c",
                                      "mangadex|b|weebcentral|c"}));
}

TEST_F(LibraryPageTest, ArrowKeysMoveBetweenCardsAndEnterOpensTheSeries) {
  add("md", "1", "Blue Period", 300);
  add("md", "2", "Dandadan", 200);
  show();
  const vorl::router::WindowId id{0};
  f.t.update([&](fw::App& app) {
    vorl::router::register_link_navigator(id, f.router->navigator(), std::span(&id, 1), app);
  });
  // Tab from the filter goes on through the sort, the view buttons and Select to the first card.
  f.win.window().focus(page().filter_input.read(f.t.app()).focus_handle);
  draw();
  const auto card_focused = [&] {
    return !page().focus.handles->empty() && page().focus.handles->at(0).is_focused(f.win.window());
  };
  int presses = 0;
  while (!card_focused() && presses < 10) {
    f.win.keystroke("tab");
    draw();
    ++presses;
  }
  EXPECT_TRUE(card_focused());
  EXPECT_GE(presses, 4);
  f.win.keystroke("right");
  draw();
  EXPECT_EQ(page().focus.active.get_untracked(f.t.app()), 1u);
  f.win.keystroke("enter");
  draw();
  const auto at = f.router->location();
  EXPECT_EQ(at.path, "/series");
  EXPECT_NE(at.query.find("manga=2"), std::string::npos) << at.query;
}

// A focus position past the shown cards (left by series that went away) makes the last card the
// tab stop: Tab from the toolbar reaches it and then its own more button, no other card's.
TEST_F(LibraryPageTest, APositionPastTheEndMakesTheLastCardAndItsButtonsTheTabStop) {
  const char* const titles[] = {"Ajin", "Berserk", "Claymore", "Dorohedoro", "Eden"};
  for (int i = 0; i < 5; ++i) add("md", std::to_string(i), titles[i], 500 - i);
  show();
  const auto shown = shown_titles("library-card");
  ASSERT_EQ(shown.size(), 5u);
  f.t.update([&](fw::App& app) { page().focus.active.set(9, app); });
  draw();
  f.win.window().focus(page().select_focus);
  draw();
  std::vector<std::string> reached;
  for (int presses = 0; presses < 20; ++presses) {
    press("tab");
    const auto t = tree();
    const auto node = std::ranges::find_if(t.nodes, [](const auto& n) { return n.focused; });
    if (node == t.nodes.end()) continue;
    reached.push_back(node->name);
    if (node->name.starts_with("Actions for ")) break;
  }
  ASSERT_GE(reached.size(), 2u);
  EXPECT_EQ(reached[reached.size() - 2], shown[4]);
  EXPECT_EQ(reached.back(), "Actions for " + shown[4]);
}

// A pick is a check box: the keyboard reaches it from the bulk bar and Space or Enter toggles it.
TEST_F(LibraryPageTest, ThePicksOfSelectModeTakeTheKeyboard) {
  add("md", "1", "Blue Period", 300);
  add("md", "2", "Dandadan", 200);
  show();
  f.win.window().focus(page().select_focus);
  draw();
  press("enter");
  ASSERT_TRUE(page().select_mode.get_untracked(f.t.app()));
  EXPECT_TRUE(page().done_focus.is_focused(f.win.window())) << "the focus goes over to Done";
  const auto pick_focused = [&](std::size_t i) {
    return page().focus.handles->size() > i &&
           page().focus.handles->at(i).is_focused(f.win.window());
  };
  for (int presses = 0; !pick_focused(0) && presses < 40; ++presses) press("tab");
  ASSERT_TRUE(pick_focused(0));
  const struct {
    const char* key;
    std::size_t focused;
    const char* selected;
  } steps[] = {{"space", 0, "1 selected"},
               {"right", 1, "1 selected"},
               {"enter", 1, "2 selected"},
               {"space", 1, "1 selected"}};
  for (const auto& step : steps) {
    press(step.key);
    EXPECT_TRUE(pick_focused(step.focused)) << step.key;
    EXPECT_TRUE(has_text(step.selected)) << step.key;
  }
  EXPECT_EQ(find_node_at(tree(), fw::ElementId("library-pick", 0))->properties.checked,
            fw::accessibility::Toggle::True);
  click(fw::ElementId("library-select-done"));
  EXPECT_FALSE(page().select_mode.get_untracked(f.t.app()));
  EXPECT_TRUE(page().select_focus.is_focused(f.win.window())) << "and back to Select";
}

TEST_F(LibraryPageTest, AShelfTabOffersItsMenuAndDeletingItGoesBackToAll) {
  add("md", "1", "Blue Period", 300);
  add("md", "2", "Dandadan", 200);
  make_shelf("Later", {key("md", "1")});
  show();
  EXPECT_EQ(tab_texts().size(), 8u);
  EXPECT_EQ(tab_texts()[7], "Later 1");
  EXPECT_FALSE(shows(fw::ElementId("library-shelf-menu-button")));
  click_role(fw::accessibility::Role::Tab, "Later 1");
  EXPECT_EQ(page().tab.get_untracked(f.t.app()), 7u);
  EXPECT_EQ(shown_titles("library-card"), (std::vector<std::string>{"Blue Period"}));
  ASSERT_TRUE(named(tree(), "Actions for the shelf Later"));
  // A position past the tabs (a Stalled tab that went away): the list falls back to the last
  // tab, but no shelf's menu stands for a tab that is not chosen.
  f.t.update([&](fw::App& app) { page().tab.set(8, app); });
  draw();
  EXPECT_EQ(shown_titles("library-card"), (std::vector<std::string>{"Blue Period"}));
  EXPECT_FALSE(shows(fw::ElementId("library-shelf-menu-button")));
  f.t.update([&](fw::App& app) { page().tab.set(7, app); });
  draw();
  click(fw::ElementId("library-shelf-menu-button"));
  click_named("Delete shelf");
  ASSERT_TRUE(has_text("Delete the shelf Later?"));
  click_role(fw::accessibility::Role::Button, "Delete");
  EXPECT_EQ(page().tab.get_untracked(f.t.app()), 0u);
  EXPECT_EQ(tab_texts().size(), 7u);
  EXPECT_EQ(storage::testing::rows(*f.db, "SELECT COUNT(*) FROM library"),
            (std::vector<std::string>{"2"}));
}

// The page gets 1,030 px of a 1,270 px window beside the open sidebar: the tabs give way and
// scroll sideways, while the filter, sort, view and select controls stay inside the window.
TEST_F(LibraryPageTest, ANarrowPageKeepsTheToolbarControlsInsideTheWindow) {
  add("md", "1", "Blue Period", 300);
  for (const char* name : {"Later", "Weekend", "Favourites of 2024", "Borrowed"}) {
    make_shelf(name);
  }
  constexpr float kPageWidth = 1030;
  f.win.resize({kPageWidth, 800});
  show();
  for (const char* id : {"library-filter", "library-sort", "view-grid", "view-list",
                         "library-select"}) {
    const auto bounds = f.win.find(fw::ElementId(id));
    ASSERT_TRUE(bounds) << id;
    EXPECT_LE(bounds->origin.x + bounds->size.width, kPageWidth) << id;
    EXPECT_GE(bounds->origin.x, 0.0f) << id;
  }
  // Every tab is still there to scroll to, and the first one shows.
  EXPECT_EQ(tab_texts().size(), 11u);
  EXPECT_TRUE(named(tree(), "Select series"));
  click(fw::ElementId("library-select"));
  EXPECT_TRUE(page().select_mode.get_untracked(f.t.app()));
}

// The first cards and rows stand the panel's padding below the toolbar.
TEST_F(LibraryPageTest, PartsAreTwentyFourPixelsApartInTheGridAndFourInTheList) {
  for (int i = 0; i < 10; ++i) add("md", std::to_string(i), "Series " + std::to_string(i), 100 - i);
  show();
  // 1,552 px inside the padding hold 9 cards of 150 px a line.
  const auto gap_between = [&](const fw::ElementId& above, const fw::ElementId& below) {
    const auto a = f.win.find(above);
    const auto b = f.win.find(below);
    EXPECT_TRUE(a && b);
    return a && b ? b->origin.y - (a->origin.y + a->size.height) : -1.0f;
  };
  const auto below_the_top = [&](const fw::ElementId& first) {
    const auto top = f.win.find(fw::ElementId("library-sections"));
    const auto b = f.win.find(first);
    EXPECT_TRUE(top && b);
    return top && b ? b->origin.y - top->origin.y : -1.0f;
  };
  EXPECT_FLOAT_EQ(gap_between(fw::ElementId("roving-card", 0), fw::ElementId("roving-card", 9)),
                  24.0f);
  EXPECT_FLOAT_EQ(below_the_top(fw::ElementId("roving-card", 0)), 24.0f);
  click(fw::ElementId("view-list"));
  EXPECT_FLOAT_EQ(gap_between(fw::ElementId("library-row", 7), fw::ElementId("library-row", 8)),
                  4.0f);
  EXPECT_FLOAT_EQ(below_the_top(fw::ElementId("library-row", 0)), 24.0f);
}

// A large library never draws all its cards: not on the frame its width becomes known, and not
// after, when only the lines near the viewport are built.
// Before its width is known the grid is one part of every card; then each line is built once to
// be measured, and from then on only the lines near the viewport.
// Every card is built until its line is measured, but only the covers near the viewport load:
// the others start nothing.
// Every card is built and laid out (beyond the scroll's reach it is not drawn, but its place is
// known) until the page knows its width.
TEST_F(LibraryPageTest, ALargeLibraryLaysOutEveryCardUntilMeasuredButLoadsOnlyTheCoversNearBy) {
  constexpr int kSeries = 1500;
  for (int i = 0; i < kSeries; ++i) {
    records::LibraryEntry entry;
    entry.manga = storage::testing::manga("md", std::to_string(i), "Series " + std::to_string(i));
    entry.manga.cover = url::parse("https://img.example.org/cover/" + std::to_string(i)).value();
    entry.added_at_unix = kSeries - i;
    ASSERT_TRUE(storage::add_to_library(*f.db, entry));
  }
  // The pictures asked for, by key: one per cover asked.
  const auto covers_asked = [&] {
    return vorl::components::image_cache_state(f.t.app()).sized.size();
  };
  const auto cards_drawn = [&] {
    int n = 0;
    for (int i = 0; i < kSeries; ++i) n += shows(fw::ElementId("roving-card", i)) ? 1 : 0;
    return n;
  };
  library = f.t.update([&](fw::App& app) { return new_library_page(f.route(), app); });
  f.shown = fw::AnyView(f.t.update([&](fw::App& app) {
    return app.new_entity<OverlayHost>(OverlayHost{fw::AnyView(*library)});
  }));
  int most = 0;
  for (int frame = 0; frame < 12; ++frame) {  // one frame at a time
    f.settle();
    f.win.window().refresh();
    f.t.update([&](fw::App& app) { f.win.window().draw(app); });
    most = std::max(most, cards_drawn());
  }
  f.win.refresh();
  EXPECT_TRUE(shows(fw::ElementId("library-card", 0)));
  EXPECT_EQ(most, kSeries);
  // 9 cards a line.
  EXPECT_LE(cards_drawn(), 8 * 9);
  // The first screen's covers and those of the lines just past it, and no others.
  EXPECT_GE(covers_asked(), 9u);
  EXPECT_LE(covers_asked(), 8u * 9u);
}

// Another list (tab, filter, sort, view) starts at its top, where its first series are; the same
// list drawn again from fresh data stays where the user left it.
TEST_F(LibraryPageTest, ANewListStartsAtItsTopAndFreshDataKeepsThePlace) {
  for (int i = 0; i < 300; ++i) {
    add("md", std::to_string(i), "Series " + std::to_string(i), 300 - i);
  }
  show();
  const auto offset = [&] { return -page().scroll.scroll_handle().offset().y; };
  const auto scroll_down = [&] {
    for (int k = 0; k < 10; ++k) f.win.scroll({700, 500}, fw::line_delta(0, -10));
    f.win.advance_clock(std::chrono::seconds(1));
    draw();
    ASSERT_GT(offset(), 200);
  };
  scroll_down();
  f.t.update([](fw::App& app) { data::invalidate_db_queries(app); });
  f.settle();
  draw();
  EXPECT_GT(offset(), 200) << "fresh data, the same list";
  click(fw::ElementId("library-filter"));
  f.win.type_text("Series 1");
  draw();
  EXPECT_EQ(offset(), 0) << "a filter";
  EXPECT_TRUE(shows(fw::ElementId("library-card", 0)));
  f.t.update([&](fw::App& app) { page().filter.set(std::string(), app); });
  draw();
  scroll_down();
  f.t.update([&](fw::App& app) { page().tab.set(2, app); });  // Reading
  draw();
  EXPECT_EQ(offset(), 0) << "a tab";
  scroll_down();
  f.t.update([&](fw::App& app) {
    auto prefs = page().prefs.get_untracked(app);
    prefs.sort = LibrarySort::Title;
    page().prefs.set(prefs, app);
  });
  draw();
  EXPECT_EQ(offset(), 0) << "a sort";
}

TEST_F(LibraryPageTest, AFailedBulkWriteSaysSoInAnErrorToast) {
  add("md", "1", "Blue Period", 300);
  show();
  storage::testing::rows(*f.db,
                         "CREATE TRIGGER refuse BEFORE UPDATE ON library "
                         "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
  click(fw::ElementId("library-select"));
  click(fw::ElementId("library-pick", 0));
  click(fw::ElementId("library-bulk-favorite"));
  const auto toasts = f.t.update(
      [](fw::App& app) { return vorl::components::toast_store(app).get_untracked(app).toasts; });
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(vorl::components::toast_plain_text(*toasts[0].title),
            "Couldn't change the selected series");
  EXPECT_NE(vorl::components::toast_plain_text(*toasts[0].description).find("the disk is full"),
            std::string::npos);
  EXPECT_EQ(toasts[0].icon, std::optional<std::string>("i-lucide-circle-alert"));
  EXPECT_EQ(storage::testing::rows(*f.db, "SELECT favorite FROM library"),
            (std::vector<std::string>{"0"}));
}

// The rescan item is there only with library folders; the closed menu reads none of them, so a
// folder added meanwhile does not draw the page again.
TEST_F(LibraryPageTest, TheAddFilesMenuOffersTheRescanOnlyWithLibraryFolders) {
  add("md", "1", "Blue Period", 300);
  show();
  const auto set_folders = [&](std::vector<std::string> folders) {
    f.t.update([&](fw::App& app) { settings::persisted_library_folders(app).set(folders, app); });
    f.settle();
    f.win.draw();
  };
  click(fw::ElementId("library-add-files-button"));
  ASSERT_TRUE(shows(fw::ElementId("library-add-files-content")));
  EXPECT_TRUE(has_text("A library folder\u2026"));
  EXPECT_FALSE(has_text("Rescan library folders"));
  set_folders({"/comics"});
  draw();
  EXPECT_TRUE(has_text("Rescan library folders"));
  // Two groups: the one-off imports, then the watched folders below a separator.
  const auto t = tree();
  const auto top = [&](std::string_view label) {
    const auto* node = named(t, label);
    EXPECT_TRUE(node) << label;
    return node ? node->bounds.origin.y : 0.0f;
  };
  const float folder = top("A folder of chapters\u2026");
  const float archives = top("CBZ or ZIP files\u2026");
  const float watched = top("A library folder\u2026");
  EXPECT_GT(watched - archives, archives - folder + 4) << "no separator between the groups";
}

TEST_F(LibraryPageTest, TheCardMenuPinsAndThePinnedSeriesLeads) {
  add("md", "1", "Blue Period", 300);
  add("md", "2", "Dandadan", 200);
  show();
  EXPECT_EQ(shown_titles("library-card"), (std::vector<std::string>{"Blue Period", "Dandadan"}));
  ASSERT_TRUE(named(tree(), "Actions for Dandadan"));
  const vorl::router::WindowId id{0};
  f.t.update([&](fw::App& app) {
    vorl::router::register_link_navigator(id, f.router->navigator(), std::span(&id, 1), app);
  });
  const std::string before = f.router->location().path;
  // Pressed and released before a frame shows the menu, as a quick click comes.
  const fw::Point at = f.win.center_of(fw::ElementId("library-more", 1));
  f.win.move_to(at);
  for (const fw::PlatformInput& input :
       {fw::PlatformInput(fw::MouseDownEvent{fw::MouseButton::Left, at, {}, 1}),
        fw::PlatformInput(fw::MouseUpEvent{fw::MouseButton::Left, at, {}, 1})}) {
    f.win.window().dispatch_event(input, f.t.app());
  }
  draw();
  ASSERT_TRUE(shows(fw::ElementId("library-menu-1-content")));
  EXPECT_EQ(f.router->location().path, before) << "the card under the button opened";
  {
    // Below the button, flush with its end.
    draw();
    const auto more = f.win.find(fw::ElementId("library-more", 1));
    const auto menu = f.win.find(fw::ElementId("library-menu-1-content"));
    ASSERT_TRUE(more && menu);
    EXPECT_NEAR(menu->origin.x + menu->size.width, more->origin.x + more->size.width, 0.5f);
    EXPECT_GE(menu->origin.y, more->origin.y + more->size.height);
  }
  click_named("Pin to top");
  EXPECT_EQ(storage::testing::rows(*f.db, "SELECT manga_id FROM library WHERE pinned = 1"),
            (std::vector<std::string>{"2"}));
  EXPECT_EQ(shown_titles("library-card"), (std::vector<std::string>{"Dandadan", "Blue Period"}));
}

TEST_F(LibraryPageTest, RemovingASeriesFromItsMenuLeavesTheFocusOnTheNextCard) {
  add("md", "1", "Blue Period", 300);
  add("md", "2", "Dandadan", 200);
  show();
  const auto focused_name = [&]() -> std::string {
    for (const auto& node : tree().nodes) {
      if (node.focused) return node.name;
    }
    return "";
  };
  for (int presses = 0; focused_name() != "Actions for Blue Period" && presses < 60; ++presses) {
    press("tab");
  }
  ASSERT_EQ(focused_name(), "Actions for Blue Period");
  press("enter");
  ASSERT_TRUE(shows(fw::ElementId("library-menu-0-content")));
  f.win.advance_clock(std::chrono::milliseconds(300));  // the menu's opening
  draw();
  press("end");  // the last item
  press("enter");
  f.win.advance_clock(std::chrono::milliseconds(300));  // the menu's closing, the dialog's opening
  draw();
  ASSERT_TRUE(has_text("Remove Blue Period from the library?"));
  press("enter");
  f.win.advance_clock(std::chrono::seconds(1));  // the dialog's closing
  draw();
  ASSERT_EQ(shown_titles("library-card"), (std::vector<std::string>{"Dandadan"}));
  // Not dropped to the top of the window: on the card that took the removed one's place.
  EXPECT_NE(focused_name().find("Dandadan"), std::string::npos) << focused_name();
}

TEST_F(LibraryPageTest, ANewShelfFromTheBulkBarJoinsAShelfOfExactlyThatName) {
  add("md", "1", "Blue Period", 300);
  add("md", "2", "Dandadan", 200);
  add("md", "3", "Frieren", 100);
  make_shelf("Favorites");
  show();
  click(fw::ElementId("library-select"));
  click(fw::ElementId("library-select-all"));
  EXPECT_TRUE(has_text("3 selected"));
  const auto new_shelf = [&](std::string_view name) {
    click(fw::ElementId("library-bulk-shelves-trigger"));
    click_named("New shelf\u2026");
    ASSERT_TRUE(has_text("The 3 selected series go on it."));
    click(fw::ElementId("shelf-name"));
    f.win.type_text(name);
    draw();
    click(fw::ElementId("shelf-dialog-save"));
    f.win.advance_clock(std::chrono::seconds(1));
    draw();
  };
  new_shelf("Favorites");
  EXPECT_EQ(storage::testing::rows(*f.db, "SELECT name FROM shelves"),
            (std::vector<std::string>{"Favorites"}));
  EXPECT_EQ(storage::testing::rows(*f.db, "SELECT COUNT(*) FROM shelf_series"),
            (std::vector<std::string>{"3"}));
  new_shelf("favorites");
  EXPECT_EQ(storage::testing::rows(*f.db, "SELECT name FROM shelves ORDER BY id"),
            (std::vector<std::string>{"Favorites", "favorites"}));
}

TEST_F(LibraryPageTest, TheSortSelectStoresWhatItShows) {
  add("md", "1", "Blue Period", 300);
  show();
  const auto sort_text = [&] {
    const auto t = tree();
    const auto* node = named(t, "Sort by");
    return node ? joined_text(t, *node) : std::string();
  };
  EXPECT_EQ(sort_text(), "Last read");
  click(fw::ElementId("library-sort"));
  click_role(fw::accessibility::Role::Option, "Most unread");
  f.win.advance_clock(std::chrono::seconds(1));
  draw();
  EXPECT_EQ(page().prefs.get_untracked(f.t.app()).sort, LibrarySort::Unread);
  EXPECT_EQ(sort_text(), "Most unread");
  EXPECT_EQ(vorl::testing::read_file(f.folder.path() / "settings" / "library-prefs.json"),
            std::optional<std::string>("{\n  \"view\": \"grid\",\n  \"sort\": \"unread\"\n}"));
}

// The view or order already shown, chosen again, changes nothing: the page's readers hear of
// nothing and nothing is written.
TEST_F(LibraryPageTest, ChoosingTheShownViewOrOrderChangesNothing) {
  add("md", "1", "Blue Period", 300);
  show();
  int heard = 0;
  const auto watching = f.t.update([&](fw::App& app) {
    return vorl::use::watch(
        page().prefs, [&](const velpra::settings::LibraryPrefs&, fw::App&) { ++heard; }, app);
  });
  click(fw::ElementId("view-grid"));
  EXPECT_EQ(heard, 0);
  click(fw::ElementId("library-sort"));
  click_role(fw::accessibility::Role::Option, "Last read");
  f.win.advance_clock(std::chrono::seconds(1));
  draw();
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(page().prefs.get_untracked(f.t.app()).sort, LibrarySort::LastRead);
  click(fw::ElementId("view-list"));
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(page().prefs.get_untracked(f.t.app()).view, LibraryView::List);
}

TEST_F(LibraryPageTest, LinesOfCardsKeep24PixelsApartNarrowOrWide) {
  for (int i = 0; i < 8; ++i) add("md", std::to_string(i), "Series " + std::to_string(i), 100 - i);
  for (const float width : {500.0f, 1000.0f}) {
    f.win.resize({width, 900});
    show();
    const auto first = f.win.find(fw::ElementId("library-card", 0));
    ASSERT_TRUE(first) << width;
    // The first card of the second line: the first one drawn below the first line.
    std::optional<fw::Bounds> below;
    for (int i = 1; i < 8 && !below; ++i) {
      const auto card = f.win.find(fw::ElementId("library-card", i));
      if (card && card->origin.y > first->origin.y) below = card;
    }
    ASSERT_TRUE(below) << width;
    EXPECT_FLOAT_EQ(below->origin.y - (first->origin.y + first->size.height), 24.0f) << width;
  }
}

TEST_F(LibraryPageTest, StoredPreferencesChooseTheViewAndTheOrder) {
  add("md", "1", "Blue Period", 300);
  add("md", "2", "Abc", 200);
  std::filesystem::create_directories(f.folder.path() / "settings");
  {
    std::ofstream(f.folder.path() / "settings" / "library-prefs.json")
        << R"({"view": "list", "sort": "title"})";
  }
  show();
  EXPECT_EQ(shown_titles("library-row"), (std::vector<std::string>{"Abc", "Blue Period"}));
  EXPECT_FALSE(shows(fw::ElementId("library-card", 0)));
}

TEST_F(LibraryPageTest, AnUnknownSortNameAppliesTheDefaultsAndKeepsTheFileAside) {
  add("md", "1", "Blue Period", 300);
  add("md", "2", "Abc", 200);
  std::filesystem::create_directories(f.folder.path() / "settings");
  {
    std::ofstream(f.folder.path() / "settings" / "library-prefs.json")
        << R"({"view": "list", "sort": "newest"})";
  }
  show();
  EXPECT_EQ(shown_titles("library-card"), (std::vector<std::string>{"Blue Period", "Abc"}));
  EXPECT_TRUE(std::filesystem::exists(f.folder.path() / "settings" / "library-prefs.json.bak"));
}

TEST_F(LibraryPageTest, TabsThatDoNotFitScrollToTheChosenTabAndUnderTheWheel) {
  add("md", "1", "Blue Period", 300);
  make_shelf("Weekend reads", {key("md", "1")});
  f.win.resize({990, 800});
  show();
  const auto area = f.win.find(fw::ElementId("library-tabs-area"));
  ASSERT_TRUE(area);
  const auto right_of = [&](std::string_view name) {
    const auto t = tree();
    const auto* node = named(t, name);
    return node ? node->bounds.origin.x + node->bounds.size.width : 0.0f;
  };
  const auto left_of = [&](std::string_view name) {
    const auto t = tree();
    const auto* node = named(t, name);
    return node ? node->bounds.origin.x : -1.0f;
  };
  const float area_right = area->origin.x + area->size.width;
  ASSERT_GT(right_of("Weekend reads"), area_right) << "the shelf's tab fits: nothing to scroll";
  // The directions of the fades drawn over the strip: 270 fades out at its right edge, 90 at
  // its left.
  const auto fades = [&] {
    std::vector<float> angles;
    for (const auto& p : f.win.window().scene().primitives) {
      const auto* q = std::get_if<fw::PaintQuad>(&p.kind);
      if (!q || !q->background || fw::intersect(*area, q->bounds).size.width <= 0) continue;
      if (const auto* g = std::get_if<fw::LinearGradient>(&*q->background)) {
        angles.push_back(g->angle_degrees);
      }
    }
    return angles;
  };
  EXPECT_EQ(fades(), std::vector<float>{270}) << "more tabs lie to the right";
  // The arrows choose the tabs one by one; the last comes into view.
  click_named("All");
  for (int i = 0; i < 7; ++i) {
    f.win.keystroke("right");
    draw();
  }
  EXPECT_EQ(page().tab.get_untracked(f.t.app()), 7u);
  EXPECT_LE(right_of("Weekend reads"), area_right + 0.5f);
  EXPECT_EQ(fades(), (std::vector<float>{90, 270}))
      << "the first tabs lie to the left, the shelf's menu and New shelf to the right";
  // The wheel scrolls them back.
  for (int i = 0; i < 8; ++i) {
    f.win.scroll({area->origin.x + 40, area->origin.y + area->size.height / 2},
                 fw::pixel_delta(0, 100));
    draw();
  }
  EXPECT_GE(left_of("All"), area->origin.x - 0.5f);
  EXPECT_GT(right_of("Weekend reads"), area_right);
  EXPECT_EQ(fades(), std::vector<float>{270});
  // Deleting the chosen shelf goes back to "All", which comes into view from the strip's end.
  for (int i = 0; i < 8; ++i) {
    f.win.scroll({area->origin.x + 40, area->origin.y + area->size.height / 2},
                 fw::pixel_delta(0, -100));
    draw();
  }
  ASSERT_LT(left_of("All"), area->origin.x - 0.5f);
  click(fw::ElementId("library-shelf-menu-button"));
  click_named("Delete shelf");
  click_role(fw::accessibility::Role::Button, "Delete");
  draw();
  EXPECT_EQ(page().tab.get_untracked(f.t.app()), 0u);
  EXPECT_GE(left_of("All"), area->origin.x - 0.5f);
}

// The page counts its own covers at each render: a failed cover of no row of the library says
// nothing, one of a row puts the notice in a padded row above the list.
TEST_F(LibraryPageTest, TheCoversNoticeCountsTheCoversOfTheRows) {
  f.t.update([](fw::App& app) { services::install_covers(app); });
  auto& covers = f.t.app().global<services::Covers>();
  for (const char* name : {"a", "b"}) {
    records::LibraryEntry entry;
    entry.manga = storage::testing::manga("src", name, name);
    entry.manga.cover = url::parse(std::string("https://covers.test/") + name + ".jpg").value();
    ASSERT_TRUE(storage::add_to_library(*f.db, entry));
    services::put_cover_state(covers, std::string(entry.manga.cover->href()), services::CoverPending{});
  }
  services::put_cover_state(covers, "https://covers.test/elsewhere.jpg", services::CoverFailed{});
  show();
  EXPECT_FALSE(shows(fw::ElementId("covers-missing-library")));

  services::put_cover_state(covers, "https://covers.test/b.jpg", services::CoverFailed{});
  f.t.update([](fw::App& app) { services::set_aside_covers("library", app); });
  draw();
  const auto notice = f.win.find(fw::ElementId("covers-missing-library"));
  ASSERT_TRUE(notice);
  EXPECT_TRUE(has_text("A cover didn't load"));
  EXPECT_GT(notice->origin.x, 0.0f);  // inside its padded row
  const auto card = f.win.find(fw::ElementId("library-card", 0));
  ASSERT_TRUE(card);
  EXPECT_LT(notice->origin.y, card->origin.y);
}

}  // namespace
}  // namespace velpra::ui::pages::library
