/*
 * Drives a menu state and a real text input through typing, opening, closing, choosing, tag keys,
 * hovering and clearing, then checks the state's fields, the input's text and the order of the
 * callbacks. InputMenuStateFixture joins the two entities in a test window; a test builds a record
 * with snapshot(), adjusts its flags, installs it and then acts. The callbacks and the observer of
 * the state write into one log, so their order relative to each other can be compared. Set-up
 * steps such as focusing may log too, so a test clears the log before the part it measures.
 * Effects that travel through notifications are read after a refresh().
 */
#include "ui-library/components/input_menu/state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui-library/components/action/catalog.h"
#include "ui-library/components/input/view.h"
#include "ui-library/components/overlay/overlay_testing.h"

namespace vorl::components {
namespace {

using overlay_testing::Harness;

// The entry carries an item of its own, not a pointer into the installed record, so a test can
// choose an item the record does not list, such as "c" or "/home/".
NavigableEntry state_test_item(const char* value, const char* label) {
  return {NavigableEntry::ItemEntry{ListboxItem(value, label)}};
}

// The entries as a render holds them: the items in a group of their own, pointed at.
std::shared_ptr<const NavigableEntries> state_test_entries(
    const std::vector<NavigableEntry>& entries) {
  // Two passes are needed because the entries point into this vector. A push_back can move the
  // items, so the first pass fills the group completely and the second takes the addresses.
  auto groups = std::make_shared<std::vector<ListboxGroup>>(1);
  NavigableEntries out;
  for (const NavigableEntry& e : entries) {
    if (const ListboxItem* item = e.item()) {
      groups->front().push_back(*item);
    } else {
      // A create entry has no item; its term is kept beside the list and its place in items
      // becomes null. The default entries give create_term "x" and items {null, Apple, Banana}.
      out.create_term = e.reported_value();
    }
  }
  // Counts items and not entries, so it falls behind the position in the list once a create entry
  // has passed: Apple is entry 1 but group item 0.
  std::size_t next = 0;
  for (const NavigableEntry& e : entries) {
    out.items.push_back(e.item() ? &groups->front()[next++] : nullptr);
  }
  // Moving the shared pointer hands over ownership without relocating the items, so the addresses
  // collected above stay valid for as long as the groups are held.
  out.groups = std::move(groups);
  return std::make_shared<const NavigableEntries>(std::move(out));
}

// A real text input in a test window and a menu state fed with a hand-made record whose
// callbacks write into `log`; notifications of the state are logged as "notify".
struct InputMenuStateFixture {
  // Members are destroyed in reverse order, so the harness comes first in order to outlive the
  // handles, and the log comes before the subscription that writes into it.
  Harness h{{300, 200}};
  // Optional because the entity can be created only inside an update of the app, which happens in
  // the constructor body. The same holds for the state.
  std::optional<InputHandle> input;
  std::optional<InputMenuStateHandle> state;
  std::vector<std::string> log;
  fw::Subscription watch;

  // The observer and the record's callbacks capture this, so a fixture has to stay where it was
  // built; tests keep it as a local and do not move or copy it.
  InputMenuStateFixture() {
    h.t.update([&](fw::App& a) {
      register_library_actions(a);
      register_text_input_bindings(a);
      input = new_input_state_with_str(a);
      state = a.new_entity<InputMenuState>(InputMenuState{});
    });
    // The input is drawn as part of the window so that focus and typed text can reach it. The root
    // reads the input but not the state, which lets the window still draw after a test has dropped
    // the state.
    h.set([this](fw::Window&, fw::App&) {
      fw::Div root = overlay_testing::full_root();
      root.child(fw::AnyElement(
          fw::div().w(fw::px(200)).h(fw::px(20)).child(fw::AnyElement(fw::AnyView(*input)))));
      return fw::AnyElement(std::move(root));
    });
    h.t.update([&](fw::App& a) { subscribe_input_menu(*state, *input, h.window(), a); });
    watch = h.app().observe(*state, [this](const fw::Entity<InputMenuState>&, fw::App&) {
      log.push_back("notify");
    });
  }

  // A record over (create "x", A "apple", B "banana") unless `navigable` is given.
  InputMenuSnapshot snapshot(InputMenuValues values = {},
                             std::vector<NavigableEntry> navigable = {
                                 {NavigableEntry::CreateEntry{"x"}},
                                 state_test_item("a", "Apple"),
                                 state_test_item("b", "Banana")}) {
    InputMenuSnapshot s;
    s.values = std::move(values);
    // The rendered groups contain a heading that the navigable entries leave out, so positions in
    // the two lists differ. This list stays the same when a test passes its own navigable entries.
    s.items = std::make_shared<const std::vector<ListboxGroup>>(std::vector<ListboxGroup>{
        {ListboxItem::heading("Fruit"), ListboxItem("a", "Apple"), ListboxItem("b", "Banana")}});
    s.navigable = state_test_entries(navigable);
    // The callback keeps the bare pointer, which is fine for the string literals passed below but
    // would dangle for a temporary string.
    auto text = [this](const char* name) {
      return std::make_shared<const InputMenuTextCallback>(
          [this, name](const std::string& t, fw::Window&, fw::App&) {
            log.push_back(std::string(name) + ":" + t);
          });
    };
    auto plain = [this](const char* name) {
      return std::make_shared<const InputMenuCallback>(
          [this, name](fw::Window&, fw::App&) { log.push_back(name); });
    };
    // Logs the whole new list joined by commas: {"b", "c"} becomes "change:b,c" and an empty list
    // becomes "change:".
    s.on_change = std::make_shared<const InputMenuValuesCallback>(
        [this](const InputMenuValues& v, fw::Window&, fw::App&) {
          std::string joined;
          for (const std::string& e : v) joined += (joined.empty() ? "" : ",") + e;
          log.push_back("change:" + joined);
        });
    s.on_open_change = std::make_shared<const InputMenuFlagCallback>(
        [this](bool o, fw::Window&, fw::App&) { log.push_back(o ? "open" : "close"); });
    s.on_search_change = text("search");
    s.on_create = text("create");
    s.on_clear = plain("clear");
    s.on_remove_tag = text("remove");
    s.on_highlight = text("highlight");
    s.on_blur = plain("blur");
    s.on_focus = plain("focus");
    return s;
  }
  // Overwrites the record the state already points to, without going through an update of the
  // state, so installing adds no "notify" to the log. Flags kept on the state itself, such as open
  // or highlighted, are untouched.
  void install(InputMenuSnapshot s) { *state->read(h.app()).snapshot = std::move(s); }
  const InputMenuState& st() { return state->read(h.app()); }
  fw::Window& w() { return h.window(); }
  fw::App& a() { return h.app(); }
  std::string text() { return *input->read(a()).text; }
  // Text typed through the window needs the focus, so tests call this before type_text.
  void focus() {
    h.t.update([&](fw::App& app) { w().focus(input->read(app).focus_handle); });
    h.refresh();
  }
  void open() { set_open(*state, *input, true, w(), a()); }
  void close() { set_open(*state, *input, false, w(), a()); }
  // Returns a copy, so a list read earlier does not change when the menu later writes its record.
  InputMenuValues values() { return st().snapshot->values; }
};

TEST(InputMenuState, OpeningHighlightsTheFirstSelectedEntryAndRepeatsNothing) {
  struct Case {
    InputMenuValues values;
    bool empty_list;
    std::optional<std::size_t> highlighted;
  };
  // Expected positions count the entries create 0, Apple 1, Banana 2. In the third case "zz"
  // matches no entry, so "a" decides and the result is 1.
  const Case cases[] = {
      {{"b"}, false, 2},       // the create entry is skipped but counted
      {{}, false, 0},          // the create entry itself
      {{"zz", "a"}, false, 1}, // any selected value
      {{"b"}, true, std::nullopt},
  };
  for (const Case& c : cases) {
    InputMenuStateFixture f;
    // The explicit {} replaces the default entries with an empty list; leaving the argument out
    // would bring back the three default ones.
    f.install(c.empty_list ? f.snapshot(c.values, {}) : f.snapshot(c.values));
    f.open();
    EXPECT_TRUE(f.st().open);
    EXPECT_EQ(f.st().highlighted, c.highlighted);
    EXPECT_TRUE(f.st().scroll_pending);
    // The observer runs before the caller hears of the opening. "focus" is expected here although
    // this test did not focus the input beforehand.
    EXPECT_EQ(f.log, (std::vector<std::string>{"notify", "open", "focus"}));
    // The same flag again: nothing written, nobody told.
    f.log.clear();
    f.open();
    EXPECT_TRUE(f.log.empty());
  }

  // The caller's flag decides: closed stays closed whatever the own flag says.
  InputMenuStateFixture f;
  InputMenuSnapshot s = f.snapshot();
  s.open = false;
  f.install(s);
  // Sets the own flag directly and bypasses set_open, so that it disagrees with the record's flag.
  f.state->update(f.a(), [](InputMenuState& st, fw::Context<InputMenuState>&) { st.open = true; });
  EXPECT_FALSE(input_menu_is_open(*f.state, f.a()));
  // Because the record says closed, this request is not taken for a repeat, and the full report
  // follows even though the own flag is already true.
  f.open();
  EXPECT_EQ(f.log, (std::vector<std::string>{"notify", "open", "focus"}));
}

TEST(InputMenuState, ClosingRewritesTheInputByMode) {
  struct Case {
    const char* name;
    bool free_text, multiple, reset_on_close;
    InputMenuValues values;
    const char* text_after;
    bool term_cleared;
  };
  // The input's text and the search term are separate. In the first case the text becomes "Apple"
  // while the term stays "typed"; only a reset empties the term. Free text takes precedence over
  // the reset flag, so its text and term both survive. A value without an item is shown as it is.
  const Case cases[] = {
      {"single shows the label", false, false, false, {"a"}, "Apple", false},
      {"single with a value no item has", false, false, false, {"zz"}, "zz", false},
      {"single without value", false, false, false, {}, "", false},
      {"free text keeps the typing", true, false, true, {"typed"}, "typed", false},
      {"multiple keeps the typing", false, true, false, {"a"}, "typed", false},
      {"multiple with reset empties", false, true, true, {"a"}, "", true},
      {"single with reset shows the label", false, false, true, {"a"}, "Apple", true},
  };
  for (const Case& c : cases) {
    InputMenuStateFixture f;
    InputMenuSnapshot s = f.snapshot(c.values);
    s.free_text = c.free_text;
    s.multiple = c.multiple;
    s.reset_search_on_close = c.reset_on_close;
    f.install(s);
    // Focus has to come first, since typing opens the menu only in a focused input and the
    // assertion below needs it open.
    f.focus();
    f.h.win->type_text("typed");
    ASSERT_TRUE(f.st().open) << c.name;
    ASSERT_EQ(f.st().search_term, "typed");
    f.log.clear();
    f.close();
    EXPECT_EQ(f.text(), c.text_after) << c.name;
    EXPECT_EQ(f.st().search_term.empty(), c.term_cleared) << c.name;
    EXPECT_FALSE(f.st().typing) << c.name;
    // The callbacks are checked by position, after the first log entry: the close is told before
    // the blur. Using at() makes a log that is too short fail the test instead of reading past its
    // end.
    EXPECT_EQ(f.log.at(1), "close") << c.name;
    EXPECT_EQ(f.log.at(2), "blur") << c.name;
    // What the menu wrote is not typing: no search report follows.
    f.h.refresh();
    const auto reports = std::ranges::count_if(
        f.log, [](const std::string& e) { return e.starts_with("search:"); });
    // The single report expected in the reset cases is the empty term being told, not the label
    // that was written. Without a reset the term is unchanged, so the count is 0.
    EXPECT_EQ(reports, c.term_cleared ? 1 : 0) << c.name;
    // The remembered text follows what the menu wrote as well as what was typed, so it has to
    // match the input in every mode.
    EXPECT_EQ(f.st().last_input_text, f.text()) << c.name;
  }
}

TEST(InputMenuState, TypingOpensOnlyWhileTheInputHasTheFocus) {
  InputMenuStateFixture f;
  f.install(f.snapshot());
  // Text set by the caller into an unfocused input filters and reports, but opens nothing.
  update_input_text(*f.input, f.a(), "ba");
  // The change of the input is heard through a notification, so the state is read only after this
  // refresh.
  f.h.refresh();
  EXPECT_EQ(f.st().search_term, "ba");
  EXPECT_TRUE(f.st().typing);
  EXPECT_FALSE(f.st().open);
  EXPECT_EQ(f.log, (std::vector<std::string>{"search:ba", "notify"}));

  // Text the menu writes is not typing.
  f.log.clear();
  // This writer takes the state along with the input, unlike update_input_text above. That is the
  // difference between a rewrite by the menu and a change that counts as typing.
  write_input_text(*f.state, *f.input, "Banana", f.a());
  f.h.refresh();
  EXPECT_EQ(f.st().search_term, "ba");
  EXPECT_TRUE(f.log.empty());

  // Typed with the focus: opens and highlights the first entry, also when already open.
  f.focus();
  f.h.win->type_text("n");
  EXPECT_TRUE(f.st().open);
  // The character lands behind the "Banana" the menu wrote, and the term takes the input's whole
  // text, not just the new character.
  EXPECT_EQ(f.st().search_term, "Bananan");
  EXPECT_TRUE(f.st().search_term.shares(f.st().last_input_text)) << "one typed text, held twice";
  EXPECT_EQ(f.st().highlighted, 0u);
  // Moves the highlight away by hand; otherwise the 0 checked after the next character could be
  // left over from the previous one.
  f.state->update(f.a(), [](InputMenuState& s, fw::Context<InputMenuState>&) { s.highlighted = 2; });
  f.h.win->type_text("a");
  EXPECT_EQ(f.st().highlighted, 0u);

  // Free text: the text is the value at once.
  InputMenuStateFixture g;
  InputMenuSnapshot s = g.snapshot();
  s.free_text = true;
  g.install(s);
  g.focus();
  g.log.clear();
  g.h.win->type_text("q");
  EXPECT_EQ(g.values(), (InputMenuValues{"q"}));
  EXPECT_TRUE(g.values().front().shares(g.st().search_term)) << "the typed text is the value";
  EXPECT_LT(std::ranges::find(g.log, "search:q"), std::ranges::find(g.log, "change:q"));
  // The order check above would also pass if "change:q" were missing, because find then returns
  // end(), which lies behind the search report. This line rules that out.
  EXPECT_NE(std::ranges::find(g.log, "change:q"), g.log.end());
}

// The text callbacks are handed the state's own shared texts: the typed term, the created term,
// the highlighted item's value and the removed value, never copies of them.
TEST(InputMenuState, TextCallbacksHandOnTheSharedTextsThemselves) {
  InputMenuStateFixture f;
  InputMenuSnapshot s = f.snapshot({"a", "b"});
  s.multiple = true;
  std::vector<std::pair<std::string, velpra::text::SharedString>> heard;
  // Stores a copy of the handle, not of the characters, so shares() can later tell whether the
  // callback received the same underlying text.
  const auto keep = [&heard](const char* name) {
    return std::make_shared<const InputMenuTextCallback>(
        [&heard, name](const velpra::text::SharedString& t, fw::Window&, fw::App&) {
          heard.emplace_back(name, t);
        });
  };
  s.on_search_change = keep("search");
  s.on_create = keep("create");
  s.on_remove_tag = keep("remove");
  s.on_highlight = keep("highlight");
  const velpra::text::SharedString removed = s.values[1];
  // Entry 0 is the create entry, whose pointer is null, so Apple is read from index 1. Both texts
  // are taken before the record is installed and serve as references for the later comparisons.
  const velpra::text::SharedString apple = s.navigable->items[1]->value;
  f.install(s);
  // The returned reference points into heard and can be invalidated by the next callback, so it is
  // used within the same expression.
  const auto last = [&](const std::string& name) -> const velpra::text::SharedString& {
    EXPECT_FALSE(heard.empty()) << name;
    EXPECT_EQ(heard.back().first, name);
    return heard.back().second;
  };

  f.focus();
  f.h.win->type_text("k");
  EXPECT_TRUE(last("search").shares(f.st().search_term)) << "the typed term";
  highlight(*f.state, 1, f.w(), f.a());
  EXPECT_TRUE(last("highlight").shares(apple)) << "the highlighted item's value";
  const NavigableEntry kiwi{NavigableEntry::CreateEntry{"kiwi"}};
  choose_entry(*f.state, *f.input, kiwi, f.w(), f.a());
  const velpra::text::SharedString& term = std::get<NavigableEntry::CreateEntry>(kiwi.entry).term;
  // Searches the whole list instead of the last report, because choosing a create entry also
  // resets the term and that may be told as well.
  EXPECT_TRUE(std::ranges::any_of(
      heard, [&](const auto& h) { return h.first == "create" && h.second.shares(term); }))
      << "the created term";
  // Creating does not change the values, so index 1 is still "b", the text saved in removed.
  remove_tag(*f.state, 1, f.w(), f.a());
  EXPECT_TRUE(last("remove").shares(removed)) << "the removed value";
}

TEST(InputMenuState, ChoosingAnEntryByMode) {
  {
    // Single: the same value fires no change but closes and rewrites the label.
    InputMenuStateFixture f;
    InputMenuSnapshot s = f.snapshot({"a"});
    s.reset_search_on_select = true;
    f.install(s);
    f.focus();
    f.h.win->type_text("zz");
    f.log.clear();
    choose_entry(*f.state, *f.input, state_test_item("a", "Apple"), f.w(), f.a());
    EXPECT_EQ(std::ranges::count(f.log, "change:a"), 0);
    EXPECT_FALSE(f.st().open);
    EXPECT_EQ(f.text(), "Apple");
    EXPECT_TRUE(f.st().search_term.empty());
    // Another value is reported and stored.
    choose_entry(*f.state, *f.input, state_test_item("b", "Banana"), f.w(), f.a());
    // The first choice closed the menu and it was not reopened; choosing does not depend on the
    // menu being open.
    EXPECT_EQ(f.values(), (InputMenuValues{"b"}));
    EXPECT_EQ(f.text(), "Banana");
    EXPECT_EQ(std::ranges::count(f.log, "change:b"), 1);
  }
  {
    // Multiple toggles and stays open; with reset on select the text empties.
    InputMenuStateFixture f;
    InputMenuSnapshot s = f.snapshot({"a", "b"});
    s.multiple = true;
    s.reset_search_on_select = true;
    f.install(s);
    f.focus();
    f.h.win->type_text("ap");
    choose_entry(*f.state, *f.input, state_test_item("a", "Apple"), f.w(), f.a());
    // "a" was already selected, so choosing it removes it. "c" below is not in the list and is
    // appended at the end, giving {"b", "c"}.
    EXPECT_EQ(f.values(), (InputMenuValues{"b"}));
    const NavigableEntry cherry = state_test_item("c", "Cherry");
    choose_entry(*f.state, *f.input, cherry, f.w(), f.a());
    EXPECT_EQ(f.values(), (InputMenuValues{"b", "c"}));
    EXPECT_TRUE(f.values().back().shares(cherry.item()->value)) << "the value is the item's text";
    EXPECT_TRUE(f.st().open);
    EXPECT_EQ(f.text(), "");
    EXPECT_FALSE(f.st().typing);
  }
  {
    // Free text writes the value and ends the typing.
    InputMenuStateFixture f;
    InputMenuSnapshot s = f.snapshot();
    s.free_text = true;
    f.install(s);
    f.focus();
    f.h.win->type_text("/ho");
    choose_entry(*f.state, *f.input, state_test_item("/home/", "home"), f.w(), f.a());
    // Free text shows the item's value "/home/", where single mode above shows the label.
    EXPECT_EQ(f.text(), "/home/");
    EXPECT_EQ(f.values(), (InputMenuValues{"/home/"}));
    EXPECT_FALSE(f.st().typing);
    EXPECT_FALSE(f.st().open);
  }
  {
    // Create: the callback, closed, term reset, and in multiple mode an empty text.
    InputMenuStateFixture f;
    InputMenuSnapshot s = f.snapshot({"a"});
    s.multiple = true;
    f.install(s);
    f.focus();
    f.h.win->type_text("kiwi");
    f.log.clear();
    choose_entry(*f.state, *f.input, {NavigableEntry::CreateEntry{"kiwi"}}, f.w(), f.a());
    // The caller hears of the creation before the state's notifications and the other reports.
    EXPECT_EQ(f.log.front(), "create:kiwi");
    EXPECT_FALSE(f.st().open);
    EXPECT_TRUE(f.st().search_term.empty());
    EXPECT_EQ(f.text(), "");
    // Creating does not add "kiwi" to the values; that is left to the caller's callback.
    EXPECT_EQ(f.values(), (InputMenuValues{"a"}));
  }
  {
    // A disabled item, or a disabled control: nothing.
    InputMenuStateFixture f;
    f.install(f.snapshot());
    f.open();
    f.log.clear();
    NavigableEntry off = state_test_item("a", "Apple");
    // The flag is set on the entry that is passed in, while the record's own "a" stays enabled, so
    // it is the entry that decides.
    std::get<NavigableEntry::ItemEntry>(off.entry).item.disabled = true;
    choose_entry(*f.state, *f.input, off, f.w(), f.a());
    InputMenuSnapshot s = f.snapshot();
    s.disabled = true;
    f.install(s);
    choose_entry(*f.state, *f.input, state_test_item("a", "Apple"), f.w(), f.a());
    EXPECT_TRUE(f.log.empty());
    // Still open from before: a choice that is refused does not close the menu either, and the
    // flag survives the new record because it lives on the state.
    EXPECT_TRUE(f.st().open);
  }
}

TEST(InputMenuState, TagKeys) {
  struct Step {
    TagKey key;
    bool handled;
    std::optional<std::size_t> tag_after;
    InputMenuValues values_after;
  };
  // The steps of a case run on one fixture, so each starts from the tag and values the previous
  // one left. The flag handled tells whether the menu used the key; false leaves it to the input.
  struct Case {
    const char* name;
    const char* text;
    std::vector<Step> steps;
  };
  const std::optional<std::size_t> none;
  // With tags 0 to 2 and none highlighted, Backspace and Previous both go to 2 first. Removing a
  // tag drops the highlight instead of passing it to a neighbour: Delete on 0 gives {"b", "c"} and
  // no tag.
  const Case cases[] = {
      {"backspace selects the last tag, then removes it",
       "",
       {{TagKey::Backspace, true, 2, {"a", "b", "c"}},
        {TagKey::Backspace, true, none, {"a", "b"}}}},
      {"previous stays on the first",
       "",
       {{TagKey::Previous, true, 2, {"a", "b", "c"}},
        {TagKey::Previous, true, 1, {"a", "b", "c"}},
        {TagKey::Previous, true, 0, {"a", "b", "c"}},
        {TagKey::Previous, true, 0, {"a", "b", "c"}},
        {TagKey::Delete, true, none, {"b", "c"}}}},
      {"next past the last leaves the tags",
       "",
       {{TagKey::Previous, true, 2, {"a", "b", "c"}},
        {TagKey::Next, true, none, {"a", "b", "c"}},
        {TagKey::Next, false, none, {"a", "b", "c"}}}},
      {"with text and no tag the input gets the key",
       "ap",
       {{TagKey::Backspace, false, none, {"a", "b", "c"}},
        {TagKey::Previous, false, none, {"a", "b", "c"}}}},
  };
  for (const Case& c : cases) {
    InputMenuStateFixture f;
    InputMenuSnapshot s = f.snapshot({"a", "b", "c"});
    s.multiple = true;
    f.install(s);
    update_input_text(*f.input, f.a(), c.text);
    for (const Step& step : c.steps) {
      EXPECT_EQ(tag_key(*f.state, *f.input, step.key, f.w(), f.a()), step.handled) << c.name;
      EXPECT_EQ(f.st().highlighted_tag, step.tag_after) << c.name;
      EXPECT_EQ(f.values(), step.values_after) << c.name;
    }
  }
  // Not in multiple mode: never handled.
  InputMenuStateFixture f;
  f.install(f.snapshot({"a"}));
  EXPECT_FALSE(tag_key(*f.state, *f.input, TagKey::Backspace, f.w(), f.a()));
}

TEST(InputMenuState, HighlightMoves) {
  struct Case {
    std::optional<std::size_t> from;
    int step;
    bool wrap;
    std::size_t to;
  };
  // Five entries give positions 0 to 4. Without a highlight, a step back starts at 4 and a step
  // forward at 0, even without wrapping. Position 7 lies past the end and counts as no highlight,
  // so one step forward gives 0.
  const Case cases[] = {
      {4, 1, true, 0}, {4, 1, false, 4}, {0, -1, true, 4}, {0, -1, false, 0},
      {std::nullopt, -1, false, 4}, {std::nullopt, 1, true, 0}, {7, 1, false, 0},  // stale
  };
  for (const Case& c : cases) {
    InputMenuStateFixture f;
    f.install(f.snapshot({}, {state_test_item("1", "1"), state_test_item("2", "2"),
                              state_test_item("3", "3"), state_test_item("4", "4"),
                              state_test_item("5", "5")}));
    f.open();
    // Opening has already chosen a highlight and requested a scroll. Both are overwritten, so the
    // request seen afterwards must come from the step, even where the highlight stays put, as from
    // 4 to 4.
    f.state->update(f.a(), [&](InputMenuState& s, fw::Context<InputMenuState>&) {
      s.highlighted = c.from;
      s.scroll_pending = false;
    });
    input_menu_open_or_step(*f.state, *f.input, c.step, c.wrap, f.w(), f.a());
    EXPECT_EQ(f.st().highlighted, c.to);
    EXPECT_TRUE(f.st().scroll_pending);
  }
  // On a closed menu the move only opens.
  InputMenuStateFixture f;
  f.install(f.snapshot({"b"}));
  input_menu_open_or_step(*f.state, *f.input, 1, false, f.w(), f.a());
  EXPECT_TRUE(f.st().open);
  // This is the position opening picks for the selected "b", counted with the create entry.
  EXPECT_EQ(f.st().highlighted, 2u);
}

// The clear control tells the caller, then empties the values, the term and the text; on a
// disabled menu it does nothing at all.
TEST(InputMenuState, ClearEmptiesEverythingUnlessDisabled) {
  for (const bool disabled : {true, false}) {
    InputMenuStateFixture f;
    f.install(f.snapshot({"a"}));
    f.focus();
    f.h.win->type_text("ki");
    ASSERT_EQ(f.st().search_term, "ki");
    ASSERT_TRUE(f.st().typing);
    // Starts from the installed record instead of a fresh one, so that disabled is the only thing
    // that changes.
    InputMenuSnapshot s = read_snapshot(*f.state, f.a());
    s.disabled = disabled;
    f.install(s);
    f.log.clear();
    input_menu_clear(*f.state, *f.input, f.w(), f.a());
    // Drops the notifications, whose number does not matter here, so that the callbacks can be
    // compared as an exact sequence.
    std::erase(f.log, "notify");
    if (disabled) {
      EXPECT_TRUE(f.log.empty());
      EXPECT_EQ(f.values(), (InputMenuValues{"a"}));
      EXPECT_EQ(f.st().search_term, "ki");
      EXPECT_EQ(f.text(), "ki");
      continue;
    }
    // An empty list and an empty term are logged as a bare "change:" and "search:".
    EXPECT_EQ(f.log, (std::vector<std::string>{"clear", "change:", "search:"}));
    EXPECT_TRUE(f.values().empty());
    EXPECT_TRUE(f.st().search_term.empty());
    EXPECT_EQ(f.text(), "");
    EXPECT_FALSE(f.st().typing);
  }
}

TEST(InputMenuState, CallbackOrder) {
  InputMenuStateFixture f;
  InputMenuSnapshot s = f.snapshot({"a", "b"});
  s.multiple = true;
  // The record the change callback sees still holds the old values.
  s.on_change = std::make_shared<const InputMenuValuesCallback>(
      [&f](const InputMenuValues& v, fw::Window&, fw::App& a) {
        // Removing tag 0 from {"a", "b"} passes a list of one while the record still holds two,
        // hence "change:1 stored:2". Storing before the call would log "stored:1".
        f.log.push_back("change:" + std::to_string(v.size()) + " stored:" +
                        std::to_string(f.state->read(a).snapshot->values.size()));
      });
  f.install(s);
  f.focus();
  f.log.clear();
  remove_tag(*f.state, 0, f.w(), f.a());
  EXPECT_EQ(f.log, (std::vector<std::string>{"change:1 stored:2", "remove:a"}));

  // Highlight: the state is told before the caller; the create entry reports its term.
  f.log.clear();
  f.open();
  highlight(*f.state, 0, f.w(), f.a());
  highlight(*f.state, 0, f.w(), f.a());
  // Opening highlights the selected item, so moving to entry 0 is a real change and logs "notify"
  // and "highlight:x". The second call for the same entry adds nothing. "focus" is reported on
  // opening although the input already had the focus.
  EXPECT_EQ(f.log, (std::vector<std::string>{"notify", "open", "focus", "notify", "highlight:x"}));

  // An outside press closes, then the blur: on_blur twice.
  f.log.clear();
  f.close();
  f.h.t.update([&](fw::App&) { f.w().blur(); });
  f.h.refresh();
  // One report comes from closing and the other from the input losing the focus; the two are not
  // merged.
  EXPECT_EQ(std::ranges::count(f.log, "blur"), 2);
}

TEST(InputMenuState, AChangeCallbackMayReenterTheControl) {
  InputMenuStateFixture f;
  InputMenuSnapshot s = f.snapshot();
  // The callback replaces the record while choose_entry is still running. Code that calls it must
  // not rely on references into the old record afterwards.
  s.on_change = std::make_shared<const InputMenuValuesCallback>(
      [&f](const InputMenuValues& v, fw::Window& w, fw::App& a) {
        // As a binding's writer would: store, then open again from inside the callback.
        InputMenuSnapshot again = read_snapshot(*f.state, a);
        again.values = v;
        *f.state->read(a).snapshot = again;
        set_open(*f.state, *f.input, true, w, a);
        f.log.push_back("reentered");
      });
  f.install(s);
  f.focus();
  f.open();
  choose_entry(*f.state, *f.input, state_test_item("b", "Banana"), f.w(), f.a());
  // Storing the values and asking to open from inside the callback must not cause a second change
  // report, or the control would call itself repeatedly.
  EXPECT_EQ(std::ranges::count(f.log, "reentered"), 1);
  EXPECT_EQ(f.values(), (InputMenuValues{"b"}));
}

// Entering a target replaces the one recorded; leaving clears only when it is that very target.
// A measured size is stored, and told, only when it differs; a NaN always differs.
TEST(InputMenuState, HoverAndMeasuredSizeChangeOnlyWhenTheyDiffer) {
  InputMenuStateFixture f;
  f.install(f.snapshot());
  const HoverTarget clear{HoverTarget::Kind::ClearButton, 0};
  const HoverTarget tag0{HoverTarget::Kind::Tag, 0};
  const HoverTarget tag1{HoverTarget::Kind::Tag, 1};
  struct Step {
    HoverTarget target;
    bool hovered;
    std::optional<HoverTarget> after;
    bool notified;
  };
  // Moving from one tag to the next can report the new target before the old one is left. In the
  // fourth step tag0 is left while tag1 is recorded, so tag1 stays and no notification follows;
  // only leaving tag1 itself clears it.
  const Step steps[] = {
      {tag0, true, tag0, true},   {tag0, true, tag0, false},  {tag1, true, tag1, true},
      {tag0, false, tag1, false}, {clear, false, tag1, false}, {tag1, false, std::nullopt, true},
      {clear, true, clear, true},
  };
  for (const Step& step : steps) {
    f.log.clear();
    track_hover(*f.state, step.target, step.hovered, f.a());
    f.h.refresh();
    EXPECT_EQ(f.st().hovered, step.after);
    EXPECT_EQ(std::ranges::count(f.log, "notify"), step.notified ? 1 : 0);
  }

  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Measure {
    std::optional<fw::Size> size;
    bool notified;
  };
  // Clearing the size is told once and then silent. The last two rows hold the same NaN width, but
  // NaN is unequal even to itself, so both are told.
  const Measure measures[] = {
      {fw::Size{100, 40}, true}, {fw::Size{100, 40}, false}, {fw::Size{100, 41}, true},
      {std::nullopt, true},      {std::nullopt, false},      {fw::Size{nan, 40}, true},
      {fw::Size{nan, 40}, true},
  };
  for (const Measure& m : measures) {
    f.log.clear();
    input_menu_measure_content(*f.state, m.size, f.a());
    f.h.refresh();
    // Compares presence only, because a stored NaN size would fail an equality check against the
    // very value that was passed in.
    EXPECT_EQ(f.st().content_size.has_value(), m.size.has_value());
    EXPECT_EQ(std::ranges::count(f.log, "notify"), m.notified ? 1 : 0);
  }
}

// The change handler compares with the kept list when the menu keeps its own values, else with
// the list it was rendered with; an equal list is neither stored nor told.
TEST(InputMenuState, CommitValuesIgnoresAnEqualList) {
  InputMenuStateFixture f;
  std::vector<std::string> told;
  auto then = std::make_shared<const InputMenuValuesCallback>(
      [&told](const InputMenuValues& v, fw::Window&, fw::App&) {
        // Records just the first value of the reported list, which is enough to tell the lists
        // used here apart; an empty list is recorded as an empty string.
        told.push_back(v.empty() ? std::string() : v.front().str());
      });
  std::optional<fw::Entity<InputMenuValues>> owned;
  f.h.t.update([&](fw::App& a) { owned = a.new_entity<InputMenuValues>(InputMenuValues{"a"}); });
  int stores = 0;
  // The subscription has to stay in scope, since the count depends on it remaining active.
  fw::Subscription stored = f.h.app().observe(
      *owned, [&stores](const fw::Entity<InputMenuValues>&, fw::App&) { ++stores; });

  // Kept values: the rendered list is stale, the kept one decides.
  auto kept = commit_values({"b"}, owned, then);
  (*kept)(InputMenuValues{"a"}, f.w(), f.a());
  f.h.refresh();
  EXPECT_TRUE(told.empty());
  // The call passed {"a"}, which differs from the rendered {"b"} but equals the kept list, so it
  // was ignored. Comparing with the rendered list would have stored it.
  EXPECT_EQ(stores, 0);
  (*kept)(InputMenuValues{"b"}, f.w(), f.a());
  f.h.refresh();
  // {"b"} equals the rendered list, yet it is stored because the kept list was still {"a"}.
  EXPECT_EQ(owned->read(f.a()), (InputMenuValues{"b"}));
  EXPECT_EQ(stores, 1);
  EXPECT_EQ(told, (std::vector<std::string>{"b"}));

  // Controlled values: the list it was rendered with decides, and nothing is stored.
  told.clear();
  auto controlled = commit_values({"c", "d"}, std::nullopt, then);
  (*controlled)(InputMenuValues{"c", "d"}, f.w(), f.a());
  // Without a kept list the comparison falls back to the rendered {"c", "d"}, so the same list is
  // ignored and the shorter {"c"} below is told.
  EXPECT_TRUE(told.empty());
  (*controlled)(InputMenuValues{"c"}, f.w(), f.a());
  EXPECT_EQ(told, (std::vector<std::string>{"c"}));
}

TEST(InputMenuState, SubscriptionsFollowTheInputEntity) {
  InputMenuStateFixture f;
  f.install(f.snapshot());
  EXPECT_EQ(f.st().subscriptions.size(), 3u);
  // The same input again: nothing new.
  EXPECT_FALSE(subscribe_input_menu(*f.state, *f.input, f.w(), f.a()));

  // Another input: the old one is no longer heard.
  std::optional<InputHandle> other;
  f.h.t.update([&](fw::App& a) { other = new_input_state_with_str(a); });
  // The result is true only when the input differs from the one already followed; the repeated
  // call above returned false.
  EXPECT_TRUE(subscribe_input_menu(*f.state, *other, f.w(), f.a()));
  update_input_text(*f.input, f.a(), "old");
  f.h.refresh();
  // An empty term shows that the subscriptions to the first input were replaced and not added to.
  EXPECT_EQ(f.st().search_term, "");
  update_input_text(*other, f.a(), "new");
  f.h.refresh();
  EXPECT_EQ(f.st().search_term, "new");

  // The state gone: a later change of the input does nothing.
  auto weak = f.state->downgrade();
  // The observer is ended before the last handle is dropped, so that nothing in the fixture is
  // still attached to the state.
  f.watch = fw::Subscription();
  f.state.reset();
  f.h.refresh();
  update_input_text(*other, f.a(), "later");
  f.h.refresh();
  // Shows that the subscriptions made for the input do not keep the state alive; a strong handle
  // held by one of them would make this upgrade succeed.
  EXPECT_FALSE(weak.upgrade());
  // Calls the handler directly with a live input and a state that is gone. There is nothing left
  // to check afterwards, so the expectation is simply that it returns.
  on_input_changed(other->downgrade(), weak, f.w(), f.a());
}

}  // namespace
}  // namespace vorl::components
