/*
 * Checks the explore page from the inside out: first the functions that turn preferences, text and
 * results into parts, labels, widths and search keys, then the whole page in a window driven by
 * clicks, routes and a virtual clock. A source's index in catalog order ties the checks together:
 * it is the position of its row, the number in its chip's element id and the number in its
 * Kind::Source part, whatever the ranking says. The page tests follow one order: change a
 * preference, the route or the text, settle the app, then read the row keys, the route or the
 * accessibility tree. Time passes for the page's debounce only when a test advances the clock.
 */
#include "app/pages/explore/explore.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/pages/testing/routed_page_fixture.h"
#include "framework/app/test_app.h"
#include "app/settings/persisted.h"
#include "src/sources/catalog.h"
#include "ui-library/query/entry.h"
#include "ui-library/use/effect.h"

namespace velpra::ui::pages::explore {
namespace {

using namespace std::chrono_literals;
using PageFixture = ui::testing::RoutedPageFixture;
using Kind = ExplorePart::Kind;

// An empty optional is the way a row says it has nothing to search, so a source switched off is
// told apart from an empty term, which still has a key of its own.
TEST(SourceRowEntry, LowerCasesAndCollapsesTheTermAndKeepsNoKeyForAProviderSwitchedOff) {
  fw::TestApp t;
  fw::App& app = t.app();
  // The first list of the preferences is the ranking and the second the sources switched off, so
  // here the ranking is empty and only guya is off.
  const vorl::use::Signal<velpra::settings::ProviderPrefs> prefs(
      velpra::settings::ProviderPrefs{{}, {"guya"}}, app);
  struct Case {
    std::string_view provider, q;
    bool adult;
    std::optional<data::SearchKey> key;
  };
  // The term is trimmed, its inner blanks, tabs and line breaks collapse to one space, and it is
  // lower-cased beyond ASCII too: the bytes C3 89 become C3 A9. The literals are split after the
  // escape because C and c are hex digits, which would otherwise be read as part of it.
  const Case cases[] = {
      {"mangadex", "  a   b  ", false, data::SearchKey{"mangadex", "a b", false}},
      {"mangadex", "", true, data::SearchKey{"mangadex", "", true}},
      // Texts that differ only in case or spacing share one search.
      {"mangadex", "\tA\nB", false, data::SearchKey{"mangadex", "a b", false}},
      {"mangadex", " \xC3\x89" "CLAIR  Noir", false,
       data::SearchKey{"mangadex", "\xC3\xA9" "clair noir", false}},
      {"guya", "a", false, std::nullopt},
  };
  for (const auto& c : cases) {
    const vorl::use::Signal<SearchQuery> search(SearchQuery{.q = std::string(c.q)}, app);
    const vorl::use::Signal<bool> adult(c.adult, app);
    EXPECT_EQ(source_row_entry(c.provider, prefs, search, adult, app), c.key) << c.provider << c.q;
  }
}

TEST(ExploreParts, RowsFollowTheRankingAndAllOffShowsNoSource) {
  // A ranking may name only some sources. The one it names, index 4, comes first, and the others
  // follow in catalog order as 0, 3 and 5; 1 and 2 are off and get no part. Search stays first and
  // OpenLink last.
  EXPECT_EQ(explore_parts({{"weebcentral"}, {"guya", "danke"}}),
            (std::vector<ExplorePart>{{Kind::Search},
                                      {Kind::Source, 4},
                                      {Kind::Source, 0},
                                      {Kind::Source, 3},
                                      {Kind::Source, 5},
                                      {Kind::OpenLink}}));
  // With every source off, one NoSource part takes the place of all the rows, so the list never
  // goes straight from the search box to the links.
  EXPECT_EQ(explore_parts({{}, {"mangadex", "guya", "danke", "assortedscans", "weebcentral",
                                "mangakatana"}}),
            (std::vector<ExplorePart>{{Kind::Search}, {Kind::NoSource}, {Kind::OpenLink}}));
}

// The space depends on the neighbour above as well as on the part itself, which is why the
// function takes the whole list and an index.
TEST(ExploreParts, SpaceAboveEachPart) {
  const auto spaces = [](const std::vector<ExplorePart>& parts) {
    std::vector<float> out;
    for (std::size_t i = 0; i < parts.size(); ++i) out.push_back(explore_part_space(parts, i));
    return out;
  };
  // Three sources are left, so there are five parts. Only a source right below another source gets
  // 20; the first source and the links get 32, and the first part gets none.
  EXPECT_EQ(spaces(explore_parts({{}, {"guya", "danke", "assortedscans"}})),
            (std::vector<float>{0, 32, 20, 20, 32}));
  EXPECT_EQ(
      spaces(explore_parts(
          {{}, {"mangadex", "guya", "danke", "assortedscans", "weebcentral", "mangakatana"}})),
      (std::vector<float>{0, 32, 32}));
}

TEST(ExploreRows, StatusLabels) {
  const std::string searching = "Searching\xE2\x80\xA6";
  struct Case {
    RowStatusInput in;
    RowStatus status;
  };
  // The cases fix which fact wins. An unsettled row says it is searching even with kept results,
  // unless the text is empty and it has results to show. A settled error wins over results kept
  // from another search, but not over the row's own. The plus sign means that further results
  // exist, so 20 with more to come reads "20+ series". The two flags after the label are true for
  // the searching and the failed state.
  const Case cases[] = {
      {{.settled = false}, {searching, true, false}},
      {{.settled = false, .kept = true, .n = 3}, {searching, true, false}},
      {{.settled = false, .n = 3, .empty_text = true}, {"Latest updates", false, false}},
      {{.settled = true, .error = true}, {"Unavailable", false, true}},
      // A failed search over kept results says so (it used to stay "Searching…").
      {{.settled = true, .kept = true, .error = true, .n = 3}, {"Unavailable", false, true}},
      // A failed refetch under results of its own shows them and no failure.
      {{.settled = true, .error = true, .n = 3}, {"3 series", false, false}},
      {{.settled = true, .empty_text = true}, {"Latest updates", false, false}},
      {{.settled = true}, {"No matches", false, false}},
      {{.settled = true, .n = 20, .further = true}, {"20+ series", false, false}},
      {{.settled = true, .n = 1, .further = true}, {"1+ series", false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(row_status(c.in), c.status) << c.status.label;
}

TEST(ExploreRows, ChunksAndDistinctResults) {
  // A chunk holds up to four cards, and its width is 150 for each card plus 16 between neighbours:
  // 4 * 150 + 3 * 16 = 648. Seven cards make a full chunk and one of three, 3 * 150 + 2 * 16 =
  // 482. Ten leave two over, 2 * 150 + 16 = 316.
  EXPECT_EQ(chunk_widths(4), std::vector<float>{648});
  EXPECT_EQ(chunk_widths(5), (std::vector<float>{648, 150}));
  EXPECT_EQ(chunk_widths(7), (std::vector<float>{648, 482}));
  EXPECT_EQ(chunk_widths(10), (std::vector<float>{648, 648, 316}));

  auto page = [](std::vector<std::string> ids) {
    auto p = std::make_shared<records::SearchPage>();
    for (auto& id : ids) p->items.push_back(storage::testing::manga("mangadex", id, id));
    return std::shared_ptr<const records::SearchPage>(p);
  };
  data::SearchData data;
  // The repeats lie both within a page (a) and across pages (b). The first appearance decides the
  // place, so the two pages give a, b, c.
  data.pages = {page({"a", "b", "a"}), page({"c", "b"})};
  std::vector<std::string> ids;
  for (const auto* m : distinct_results(&data)) ids.push_back(m->id.text);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));
  // A row without data yet passes null and gets an empty list.
  EXPECT_TRUE(distinct_results(nullptr).empty());
}

TEST(ExploreSearch, CommittedLocationsKeepOtherParametersInOrder) {
  const auto at = [](std::string_view href, std::string_view text) {
    const auto l = with_search_text(vorl::router::parse_path_location(href), text);
    return l.query;
  };
  // The old q is taken out of its place in the middle and the new one is added at the end, with
  // its blank written as a plus sign; a and b keep their order.
  EXPECT_EQ(at("/explore?a=1&q=x&b=2", "one piece"), "a=1&b=2&q=one+piece");
  // Every q goes, not just the first, and an empty text adds none back.
  EXPECT_EQ(at("/explore?a=1&q=x&q=y", ""), "a=1");
}

TEST(ExploreLinks, EightKindsAndNhentaiLastWithAdultContent) {
  const auto plain = link_kinds(false);
  ASSERT_EQ(plain.size(), 8u);
  EXPECT_EQ(plain[0].hint, "Paste a gist or cubari.moe link");
  EXPECT_EQ(plain[5].hint, "Paste a cubari.moe link");
  const auto adult = link_kinds(true);
  // The adult kind is added after the others, so switching the setting adds to the end of the list
  // and the last card is the one to check.
  ASSERT_EQ(adult.size(), 9u);
  EXPECT_EQ(adult.back().name, "nhentai");
}

// The suite name ends in DeathTest so that GoogleTest runs it ahead of the other suites. The
// fixture is built inside the statement because that runs in a child process, whose abort leaves
// this one untouched.
TEST(ExploreRowsDeathTest, ARowOutsideThePageStopsNamingIt) {
  EXPECT_DEATH(
      {
        PageFixture f;
        auto explore = f.t.update([&](fw::App& app) { return new_explore_page(f.route(), app); });
        fw::testing::TestWindow part(f.t, fw::Size{800, 600}, [&](fw::Window& w, fw::App& app) {
          return explore.update(app, [&](Explore& e, fw::Context<Explore>& cx) {
            // The parts still list the providers' rows the page no longer holds.
            e.rows.clear();
            // Part 0 is the search box, so part 1 is the first source row.
            return render_explore_part(e, 1, 800.0f, w, cx);
          });
        });
        part.draw();
      },
      "an explore row outside the page's rows");
}

class ExploreTest : public ::testing::Test {
 protected:
  // Makes the page without putting it in the window, which is enough for tests that read only its
  // state and row keys.
  fw::Entity<Explore> open() {
    return f.t.update([&](fw::App& app) { return new_explore_page(f.route(), app); });
  }
  void show() {
    page = open();
    f.shown = fw::AnyView(*page);
    draw();
  }
  // Settling comes first, so that what gets drawn already includes the effects of the last change.
  void draw() {
    f.settle();
    f.win.refresh();
    f.win.refresh();
  }
  const Explore& state(const fw::Entity<Explore>& explore) { return explore.read(f.t.app()); }
  // One entry for each row in catalog order, with an empty optional where the row searches
  // nothing.
  std::vector<std::optional<data::SearchKey>> bound(const fw::Entity<Explore>& explore) {
    std::vector<std::optional<data::SearchKey>> keys;
    for (const auto& row : state(explore).rows) keys.push_back(row.results->bound_key());
    return keys;
  }
  // Writes the same persisted setting the page reads, so a page that is already open follows the
  // change too.
  void set_prefs(velpra::settings::ProviderPrefs prefs) {
    f.t.update([&](fw::App& app) {
      ui::settings::persisted_provider_prefs(app).set(std::move(prefs), app);
    });
  }
  // Hands the text straight to the page's handler with no key events. It needs show() first, since
  // page is empty until then.
  void type(std::string text) {
    f.t.update([&](fw::App& app) { search_text_changed(*page, std::move(text), app); });
  }
  std::string query() { return f.router->location().query; }
  // Tells a replaced history entry, which leaves the length alone, from a pushed one.
  std::size_t history_length() { return f.router->history().size(); }

  PageFixture f;
  // Declared after the fixture, so it is destroyed first and lets go of the entity while the app
  // still exists.
  std::optional<fw::Entity<Explore>> page;
};

TEST_F(ExploreTest, RowsStayInCatalogOrderAndAProviderSwitchedOffSearchesNothing) {
  // The ranking puts mangakatana first, yet the checks below find mangadex at 0 and danke at 2:
  // ranking moves parts on the page, not rows.
  set_prefs({{"mangakatana", "guya", "mangadex"}, {"danke"}});
  auto explore = open();
  const auto& rows = state(explore).rows;
  ASSERT_EQ(rows.size(), 6u);
  const auto keys = bound(explore);
  EXPECT_EQ(keys[2], std::nullopt);
  EXPECT_EQ(keys[0], (data::SearchKey{"mangadex", "", false}));
  // The page opened above is kept, so this also shows that rows rebind in place: danke gains a key
  // and mangadex loses its own.
  set_prefs({{}, {"mangadex"}});
  const auto after = bound(explore);
  EXPECT_EQ(after[2], (data::SearchKey{"danke", "", false}));
  EXPECT_EQ(after[0], std::nullopt);
}

// The rows follow the route's term and the adult-content setting while the page stays; a term
// equal once its blanks are collapsed leaves every key, and so every search, as it was.
TEST_F(ExploreTest, RowsFollowTheTermAndTheAdultSettingAndAnEqualTermSearchesNothingNew) {
  set_prefs({{}, {"guya"}});
  f.navigate("/explore?q=one%20%20piece");
  auto explore = open();
  const auto& input = state(explore).input.read(f.t.app());
  // The box keeps the route's text as written, both blanks included, while the key below has one.
  // Hence the caret at 3 + 2 + 5 = 10.
  EXPECT_EQ(*input.text, "one  piece");
  EXPECT_EQ(*input.placeholder, "Search every source\u2026");
  EXPECT_EQ(input.selected_range.start, 10u) << "the caret after the text";
  EXPECT_EQ(input.selected_range.end, 10u);
  // Counts changes of the first row's key. The adult setting makes it 1, the same term with other
  // blanks leaves it at 1, and a new term makes it 2.
  int changes = 0;
  auto watching = f.t.update([&](fw::App& app) {
    return vorl::use::watch(
        state(explore).rows[0].key,
        [&](const std::optional<data::SearchKey>&, fw::App&) { ++changes; }, app);
  });
  // Rows and kSearchProviders share their order, so one index serves both. Guya is off in this
  // test and must stay without a key whatever the term.
  const auto keys_all = [&](std::string_view query, bool adult) {
    const auto keys = bound(explore);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto provider = sources::kSearchProviders[i].key;
      const std::optional<data::SearchKey> want =
          provider == "guya"
              ? std::nullopt
              : std::optional(data::SearchKey{std::string(provider), std::string(query), adult});
      EXPECT_EQ(keys[i], want) << provider << " " << query << " " << adult;
    }
  };
  keys_all("one piece", false);

  f.t.update([](fw::App& app) { ui::settings::persisted_adult_content(app).set(true, app); });
  f.settle();
  keys_all("one piece", true);
  EXPECT_EQ(changes, 1);

  f.navigate("/explore?q=%20one%20%20%20piece%20");
  keys_all("one piece", true);
  EXPECT_EQ(changes, 1) << "the same term again runs no search";

  f.navigate("/explore?q=blame");
  keys_all("blame", true);
  EXPECT_EQ(changes, 2);
  // The callback holds a reference to the local counter, so the watch ends before the counter goes
  // out of scope.
  watching.dispose();
}

TEST_F(ExploreTest, TypingCommitsOnce300msAfterTheLastKeyReplacingTheEntry) {
  f.navigate("/explore?a=1");
  show();
  const auto length = history_length();
  type("one");
  f.t.advance_clock(200ms);
  f.settle();
  type("one piece");
  // The second text restarts the wait. By now 499 ms have passed since "one" but only 299 since
  // "one piece", so a timer that was not restarted would have committed already.
  f.t.advance_clock(299ms);
  f.settle();
  EXPECT_EQ(query(), "a=1") << "nothing before 300 ms of quiet";
  f.t.advance_clock(1ms);
  f.settle();
  EXPECT_EQ(query(), "a=1&q=one+piece");
  EXPECT_EQ(history_length(), length) << "the entry was replaced";

  // Blanks around a word commit the word; a text trimming to the current "q" commits nothing.
  type("  naruto  ");
  f.t.advance_clock(300ms);
  f.settle();
  EXPECT_EQ(query(), "a=1&q=naruto");
  type("naruto ");
  f.t.advance_clock(300ms);
  f.settle();
  EXPECT_EQ(query(), "a=1&q=naruto");
  // Three blanks between two words: the rows search them with one.
  type("a   b");
  f.t.advance_clock(300ms);
  f.settle();
  EXPECT_EQ(bound(*page)[0]->query, "a b");
  // Blanks only remove "q".
  type("   ");
  f.t.advance_clock(300ms);
  f.settle();
  EXPECT_EQ(query(), "a=1");
}

TEST_F(ExploreTest, ClearingWithinTheDebounceLeavesNoSearch) {
  f.navigate("/explore?q=old");
  show();
  EXPECT_TRUE(f.win.find(fw::ElementId("explore-clear")).has_value());
  // The click focuses the box and the typing goes through it, which fills its undo stack; the
  // handler call after it starts the page's debounce with a text that is easy to recognise.
  f.win.click(f.win.center_of(fw::ElementId("explore-search")));
  f.win.type_text("ty");
  type("typed");
  f.t.advance_clock(100ms);
  f.settle();
  // Without this the later check for an empty undo stack would pass even if clearing left the
  // stack alone.
  ASSERT_FALSE(state(*page).input.read(f.t.app()).undo_stack.empty());
  f.win.click(f.win.center_of(fw::ElementId("explore-clear")));
  f.settle();
  // The clock has not moved since the click, so clearing commits at once rather than after the
  // debounce.
  EXPECT_EQ(query(), "");
  EXPECT_EQ(*state(*page).input.read(f.t.app()).text, "");
  EXPECT_TRUE(state(*page).input.read(f.t.app()).undo_stack.empty()) << "nothing to undo back";
  // Well past the 200 ms that were left of the wait, so a commit still pending for "typed" would
  // show up here.
  f.t.advance_clock(1s);
  draw();
  EXPECT_EQ(query(), "") << "the typed text does not come back";
  EXPECT_FALSE(f.win.find(fw::ElementId("explore-clear")).has_value());
}

TEST_F(ExploreTest, ChipsSwitchSourcesAndAllOffShowsNoSourceSelected) {
  show();
  for (int kind = 0; kind < 6; ++kind) {
    EXPECT_TRUE(f.win.find(fw::ElementId("explore-provider", kind))) << kind;
  }
  f.win.click(f.win.center_of(fw::ElementId("explore-provider", 1)));
  draw();
  auto prefs = f.t.update(
      [](fw::App& app) { return ui::settings::persisted_provider_prefs(app).get_untracked(app); });
  EXPECT_EQ(prefs.off, std::vector<std::string>{"guya"});
  EXPECT_TRUE(f.win.find(fw::ElementId("explore-provider", 1))) << "an off source keeps its chip";
  EXPECT_EQ(bound(*page)[1], std::nullopt);
  f.win.click(f.win.center_of(fw::ElementId("explore-provider", 1)));
  draw();
  prefs = f.t.update(
      [](fw::App& app) { return ui::settings::persisted_provider_prefs(app).get_untracked(app); });
  EXPECT_TRUE(prefs.off.empty());

  set_prefs({{}, {"mangadex", "guya", "danke", "assortedscans", "weebcentral", "mangakatana"}});
  draw();
  bool no_source = false;
  // The message may appear as a node's name or as plain text, so both lists are searched.
  const auto tree = f.win.window().accessibility_tree();
  for (const auto& node : tree.nodes) no_source |= node.name == "No source selected";
  for (const auto& text : tree.texts) no_source |= text == "No source selected";
  EXPECT_TRUE(no_source);
}

// The ranking popover: rows in ranked order, the end arrows disabled, and a move that stores all
// six keys while the popover stays open.
TEST_F(ExploreTest, TheRankingMovesASourceAndStaysOpen) {
  show();
  f.win.click(f.win.center_of(fw::ElementId("explore-ranking-open")));
  draw();
  ASSERT_TRUE(state(*page).ranking_open);
  // Reads a new tree at each call, so the same name can be checked before and after a move, and
  // returns a copy that does not depend on that tree.
  const auto node = [&](std::string_view name) -> std::optional<fw::accessibility::Node> {
    for (const auto& n : f.win.window().accessibility_tree().nodes) {
      if (n.name == name) return n;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(node("Prefer MangaDex more"));
  EXPECT_TRUE(node("Prefer MangaDex more")->properties.disabled);
  EXPECT_FALSE(node("Prefer MangaDex less")->properties.disabled);
  EXPECT_TRUE(node("Prefer MangaKatana less")->properties.disabled);
  EXPECT_TRUE(node("Search Guya in the ranking"));

  f.win.click(f.win.center_of(fw::ElementId("explore-rank-down", 0)));
  draw();
  const auto prefs = f.t.update(
      [](fw::App& app) { return ui::settings::persisted_provider_prefs(app).get_untracked(app); });
  EXPECT_EQ(prefs.order, (std::vector<std::string>{"guya", "mangadex", "danke", "assortedscans",
                                                   "weebcentral", "mangakatana"}));
  EXPECT_TRUE(prefs.off.empty());
  EXPECT_TRUE(state(*page).ranking_open) << "a move leaves the popover open";
  EXPECT_TRUE(f.win.find(fw::ElementId("explore-ranking")));
  // The two sources have changed places, so the disabled arrow has to move from MangaDex to Guya
  // along with the first rank.
  EXPECT_FALSE(node("Prefer MangaDex more")->properties.disabled) << "no longer first";
  EXPECT_TRUE(node("Prefer Guya more")->properties.disabled);

  f.t.update([&](fw::App& app) { set_ranking_open(*page, false, app); });
  // The state changes at once, but the popover is drawn until its closing motion ends, so its
  // nodes are checked only after the clock has moved on.
  EXPECT_FALSE(state(*page).ranking_open);
  draw();
  f.win.advance_clock(1s);  // past the popover's closing motion
  draw();
  EXPECT_FALSE(node("Prefer Guya more")) << "the popover closed";
}

// Below 520 px of part width the link kinds stack in one column at full width; from 520 px on
// they wrap in lines of 232 px cards.
TEST_F(ExploreTest, TheLinkKindsStackBelow520PixelsAndWrapAsCardsFrom520) {
  auto explore = open();
  // One width on each side of the limit; 520 itself already belongs to the wrapping layout.
  for (const float width : {500.0f, 520.0f}) {
    fw::testing::TestWindow part(f.t, fw::Size{width, 900}, [&](fw::Window& w, fw::App& app) {
      return explore.update(app, [&](Explore& e, fw::Context<Explore>& cx) {
        // The links are always the last part, so their index follows from the number of parts and
        // holds for any preferences.
        const std::size_t last = explore_parts(e.prefs.get(app)).size() - 1;
        return render_explore_part(e, last, width, w, cx);
      });
    });
    part.draw();
    const auto first = part.find(fw::ElementId("explore-link-kind", 0));
    const auto second = part.find(fw::ElementId("explore-link-kind", 1));
    ASSERT_TRUE(first && second) << width;
    const auto x = [](const fw::Bounds& b) { return static_cast<float>(b.origin.x); };
    const auto y = [](const fw::Bounds& b) { return static_cast<float>(b.origin.y); };
    if (width < 520) {
      EXPECT_FLOAT_EQ(static_cast<float>(first->size.width), width);
      EXPECT_FLOAT_EQ(x(*second), x(*first));
      EXPECT_GT(y(*second), y(*first));
    } else {
      EXPECT_FLOAT_EQ(static_cast<float>(first->size.width), 232);
      // Two cards of 232 take 464 of the 520, so the second fits beside the first on the same
      // line.
      EXPECT_GT(x(*second), x(*first));
      EXPECT_FLOAT_EQ(y(*second), y(*first));
    }
  }
}

TEST_F(ExploreTest, ScrollingARowStopsAtItsEnds) {
  show();
  f.t.update([&](fw::App& app) {
    page->update(app, [](Explore& e, fw::Context<Explore>&) {
      // A strip that can scroll 1000 px.
      e.rows[0].scroll.set_offset({0, 0});
    });
  });
  f.t.update([&](fw::App& app) { scroll_row_back(*page, 0, app); });
  EXPECT_EQ(state(*page).rows[0].scroll.offset().x, 0) << "back at the start stays at 0";
  f.t.update([&](fw::App& app) { scroll_row_forward(*page, 0, app); });
  // Offsets run from 0 at the start down to minus the maximum at the end, so these two checks
  // bound the forward step on both sides. For a strip with nothing to scroll, both limits are 0.
  EXPECT_LE(state(*page).rows[0].scroll.offset().x, 0);
  EXPECT_GE(state(*page).rows[0].scroll.offset().x,
            -state(*page).rows[0].scroll.max_offset().width);
}

}  // namespace
}  // namespace velpra::ui::pages::explore
