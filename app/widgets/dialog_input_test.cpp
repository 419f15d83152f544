/*
 * Checks the input helpers at three levels: name clean-up as a plain function, the shelf form
 * against a real database, and key presses sent through a test window. The fixtures build their
 * inputs inside an app update and let pending work finish before they look at stored results. The
 * search case moves a test clock forward instead of waiting.
 */
#include "app/widgets/dialog_input.h"

#include <gtest/gtest.h>

#include "app/pages/testing/page_fixture.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "src/storage/shelves.h"
#include "ui-library/components/layout/breakpoints.h"

namespace velpra::ui::widgets {
namespace {

using namespace std::chrono_literals;
using vorl::components::InputState;

TEST(ShelfName, IsStoredCleanedCollapsedAndCut) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> name;
  };
  std::string accents;
  // Each letter takes two bytes in UTF-8, so the text is 140 bytes long and its first 60
  // characters are 120 bytes. A cut by bytes would keep just 30 letters.
  for (int i = 0; i < 70; ++i) accents += "\xC3\xA9";
  // In the case that ends on a blank, 59 letters, a blank and "b" make 61 characters. The cut at
  // 60 drops the "b" and leaves the blank, because the ends were trimmed before the cut.
  const Case cases[] = {
      {"70 letters keep their first 60", std::string(70, 'a'), std::string(60, 'a')},
      {"60 characters, not bytes", accents, accents.substr(0, 120)},
      {"blanks and tabs only", " \t  \t ", std::nullopt},
      {"empty", "", std::nullopt},
      {"a tab between words", "Read\tlater", "Read later"},
      {"runs of blanks, blanks at the ends", "  Read   later  ", "Read later"},
      {"control characters",
       "a\x01"
       "b\x7F"
       "c\x1F",
       "a b c"},
      {"C1 controls",
       "a\xC2\x85"
       "b\xC2\x9F"
       "c",
       "a b c"},
      {"a cut that ends on a blank keeps it", std::string(59, 'a') + " b",
       std::string(59, 'a') + " "},
      {"other letters stay", "Caf\xC3\xA9 \xE2\x80\x94 \xE6\x97\xA5",
       "Caf\xC3\xA9 \xE2\x80\x94 \xE6\x97\xA5"},
  };
  for (const auto& c : cases) EXPECT_EQ(replace_control_chars(c.text), c.name) << c.what;
}

class ShelfNameFormTest : public ::testing::Test {
 protected:
  // A form as the dialog has it for a new shelf: no shelf id, one series to put on it, and the
  // library's shelf write as its mutation. A test sets `shelf` later to turn it into a rename.
  ShelfNameForm make_form() {
    return f.t.update([](fw::App& app) {
      return ShelfNameForm{
          .input = vorl::components::new_input_state_with_str(app, "Shelf name"),
          .shelf = std::nullopt,
          .series = {storage::testing::key("mangadex", "m1")},
          .write = vorl::query::create_mutation(
              data::library_write_mutation<data::ShelfChange>(app, data::shelf_change_task), app)};
    });
  }
  void type(std::string text) {
    f.t.update([&](fw::App& app) { vorl::components::update_input_text(form.input, app, text); });
  }
  // The write runs as a task, so pending work is run to its end before the names are read. They
  // come straight from the database, not from any state the mutation holds.
  std::vector<std::string> shelves() {
    f.t.run_until_parked();
    return *storage::list_shelf_names(*f.database);
  }

  testing::PageFixture f;
  // Must stay below `f`: its initialiser calls make_form, which uses the fixture's app.
  ShelfNameForm form = make_form();
};

TEST_F(ShelfNameFormTest, CreatesWithTheNameThenRenamesAndABlankNameWritesNothing) {
  // The blank name is tried while the database has no shelves, so an empty list proves that
  // nothing was written.
  type(" \t ");
  EXPECT_FALSE(f.t.update([&](fw::App& app) { return submit_shelf_name(form, app); }));
  EXPECT_TRUE(shelves().empty());

  type("Read\tlater ");
  EXPECT_TRUE(f.t.update([&](fw::App& app) { return submit_shelf_name(form, app); }));
  EXPECT_EQ(shelves(), std::vector<std::string>{"Read later"});
  const auto members = storage::list_shelf_members(*f.database);
  ASSERT_TRUE(members && members->size() == 1u);
  EXPECT_EQ(members->begin()->second.size(), 1u) << "the dialog's series goes on the new shelf";

  // The id of the shelf just created switches the form to renaming. One name in the final list
  // shows that the shelf was changed and no second one was added.
  form.shelf = (*storage::list_shelves_with_counts(*f.database))[0].id;
  type("Someday");
  EXPECT_TRUE(f.t.update([&](fw::App& app) { return submit_shelf_name(form, app); }));
  EXPECT_EQ(shelves(), std::vector<std::string>{"Someday"});
}

TEST_F(ShelfNameFormTest, EnterInTheNameInputSavesAndEscapeDoesNot) {
  std::vector<std::string> heard;
  // Two nested elements listen for keys: the inner one saves on Enter, the outer one records what
  // reaches it. That makes a stopped key visible as a missing entry.
  fw::testing::TestWindow win(f.t, {400, 100}, [&](fw::Window&, fw::App&) {
    auto dialog = fw::div()
                      .id("shelf-dialog")
                      .size_full()
                      .on_key_down([&](const fw::KeyDownEvent& e, fw::Window& w, fw::App& app) {
                        submit_shelf_name_on_enter(form, e, w, app);
                      })
                      .child(fw::AnyView(form.input).into_element());
    // Hears only what the dialog's handler let go on.
    return fw::AnyElement(fw::div()
                              .size_full()
                              .on_key_down([&](const fw::KeyDownEvent& e, fw::Window&, fw::App&) {
                                heard.push_back(e.keystroke.key);
                              })
                              .child(fw::AnyElement(std::move(dialog))));
  });
  type("Later");
  // Keys go to the focused element, so the input inside the dialog takes the focus before any are
  // sent; from there they pass up through both handlers.
  f.t.update(
      [&](fw::App& app) { vorl::components::focus_input(form.input.read(app), win.window()); });
  win.draw();

  // Escape is sent first, with a valid name already typed, so the empty list shows that the key
  // was ignored and not that the name was refused.
  win.keystroke("escape");
  EXPECT_TRUE(shelves().empty());
  win.keystroke("enter");
  EXPECT_EQ(shelves(), std::vector<std::string>{"Later"});
  EXPECT_EQ(heard, std::vector<std::string>{"escape"}) << "Enter goes no further";
}

// A page with a text field, under the touch layout's Enter.
class PageKeysTest : public ::testing::Test {
 protected:
  PageKeysTest() {
    search = f.t.update(
        [](fw::App& app) { return vorl::components::new_input_state_with_str(app, ""); });
  }
  // Builds a new window for each case, with the touch handler on the element around the input, so
  // no focus is carried over from the case before.
  void open() {
    win.reset();
    win.emplace(f.t, fw::Size{400, 100}, [this](fw::Window&, fw::App&) {
      return fw::AnyElement(fw::div()
                                .size_full()
                                .on_key_down(clear_focus_on_touch_enter)
                                .child(fw::AnyView(*search).into_element()));
    });
    win->draw();
  }
  bool focused(const fw::Entity<InputState>& input) {
    return f.t.update(
        [&](fw::App& app) { return input.read(app).focus_handle.is_focused(win->window()); });
  }
  void focus(const fw::Entity<InputState>& input) {
    f.t.update(
        [&](fw::App& app) { vorl::components::focus_input(input.read(app), win->window()); });
    win->draw();
  }

  testing::PageFixture f;
  std::optional<fw::Entity<InputState>> search;
  // Declared last, so the window is destroyed before the input and the app that it draws from.
  std::optional<fw::testing::TestWindow> win;
};

TEST_F(PageKeysTest, EnterPutsTheFieldAwayOnlyInTheTouchLayout) {
  struct Case {
    std::optional<std::uint8_t> layout;  // none: no flag installed
    bool keeps_focus;
  };
  // In this order: the flag is absent until the first case that installs it.
  for (const Case c : {Case{std::nullopt, true}, Case{0, true}, Case{1, false}}) {
    if (c.layout) {
      f.t.update(
          [&](fw::App& app) { app.set_global(vorl::components::ResponsiveLayout{*c.layout}); });
    }
    open();
    focus(*search);
    win->keystroke("enter");
    // The 9 in a failure message marks the case without a flag, as no case uses it as a layout.
    // The cast makes the byte print as a number and not as a character.
    EXPECT_EQ(focused(*search), c.keeps_focus) << int(c.layout.value_or(9));
  }
}

TEST(MoveSearchNow, DropsTheWaitingSearchAndSearchesTheInputAtOnce) {
  fw::TestApp t;
  std::vector<std::string> searched;
  auto input =
      t.update([](fw::App& app) { return vorl::components::new_input_state_with_str(app); });
  DebouncedSearch search{
      vorl::use::debounce_new<std::string>(
          300ms, std::nullopt,
          [&](std::string text, fw::App&) { searched.push_back("debounced " + text); }),
      [&](std::string text, fw::App&) { searched.push_back("now " + text); }};
  // All three steps happen in one update, before the clock moves: "par" is waiting in the
  // debouncer when the input already holds "parasyte".
  t.update([&](fw::App& app) {
    vorl::use::debounce_call(search.debounced, std::string("par"), app);
    vorl::components::update_input_text(input, app, "parasyte");
    move_search_now(input, search, app);
  });
  // One second is well past the 300 ms delay, so a search that was not dropped would have added
  // "debounced par" to the list by now.
  t.advance_clock(1s);
  t.run_until_parked();
  EXPECT_EQ(searched, std::vector<std::string>{"now parasyte"});
}

}  // namespace
}  // namespace velpra::ui::widgets
