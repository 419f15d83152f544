/*
 * Checks the sources panel at two levels. The first cases call its text, row and result-filter
 * helpers directly; the fixture cases mount the panel in a routed page window over a test
 * database, click its controls by element id, and check the drawn elements, the accessibility
 * tree, the stored links and the mutation's state. In the fixture, make() must run before anything
 * that reads the view, and the loaded series is handed over separately through set_series, so a
 * test can also look at the panel before that. draw() comes between an action and the checks on
 * what is shown.
 */
#include "app/pages/series/sources/series_sources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/data/writes.h"
#include "app/pages/testing/routed_page_fixture.h"
#include "src/storage/links/series_links.h"
#include "framework/accessibility/accessibility.h"
#include "framework/element/div.h"
#include "ui-library/components/toasts/store.h"

namespace velpra::ui::pages::series {
namespace {

using namespace std::chrono_literals;
using storage::testing::manga;

// The number shows only once two copies are linked: the label for 0 and the tooltip for 1 are both
// plain "Sources", while 2 gives "2 sources" and the longer tooltip.
TEST(SourcesText, TriggerRowsAndSearchText) {
  EXPECT_EQ(sources_trigger_text(0).label, "Sources");
  EXPECT_EQ(sources_trigger_text(1).tooltip, "Sources");
  EXPECT_EQ(sources_trigger_text(2).label, "2 sources");
  EXPECT_EQ(sources_trigger_text(2).tooltip, "Sources: 2 linked");

  const records::SourceId md{"mangadex"};
  const records::MangaId id{"a"};
  const auto own = sources_linked_rows(nullptr, md, id, std::nullopt);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_TRUE(own[0].preferred) << "an unlinked series shows itself as preferred";
  // Null stands for a list that has not loaded and the empty vector for a series without links;
  // both must give the same single row.
  const std::vector<records::LinkedSeries> empty;
  EXPECT_EQ(sources_linked_rows(&empty, md, id, std::nullopt), own);

  // Ends are trimmed, every run of spaces and tabs becomes one space and letters are lowered, but
  // the hyphen stays. Titles that differ only in spacing or case thus give the same search text.
  EXPECT_EQ(records::search_query_text("  Kaguya-SAMA \t Love   is War "), "kaguya-sama love is war");
}

// Of the first page only "a" is kept, as "own" and "linked" are skipped. The second page then
// fills the other three places with "b", "c" and "d", and "e" is past the limit of four.
TEST(SourcesText, KeptResultsSkipAcrossPagesAndStopAtTheLimit) {
  data::SearchData data;
  const auto page = [](std::vector<std::string> ids) {
    records::SearchPage p;
    for (auto& id : ids) p.items.push_back(manga("guya", id, id));
    return std::make_shared<const records::SearchPage>(std::move(p));
  };
  data.pages = {page({"own", "a", "linked"}), page({"b", "c", "d", "e"})};
  const auto ref = [](std::string id) { return records::series_ref(manga("guya", id, id)); };
  const auto own = ref("own");
  const std::vector<records::SeriesRef> linked{ref("linked")};
  // The finder moves the cursor past what it skips and returns the next series to keep, so
  // kept_results can call it repeatedly without knowing the rule it applies.
  const auto skip = [&](SeriesCursor& c) { return find_unlinked_series(own, linked, c); };
  std::vector<std::string> ids;
  for (const auto& m : kept_results(&data, skip, kSourcesCandidates)) ids.push_back(m.id.text);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c", "d"}))
      << "skipped results do not use one of the four places";
  // With no search data at all the answer is an empty list, so a caller may pass the null it has
  // before any result.
  EXPECT_TRUE(kept_results(nullptr, skip, 4).empty());

  // The other finder skips only the series itself, and answers none when nothing else is left.
  const std::vector<records::Manga> same{manga("guya", "own", "x"), manga("guya", "own", "y")};
  // Both entries have the series' own source and id and differ only in title. The title does not
  // count for identity, so both are skipped and the cursor ends up empty.
  SeriesCursor cursor(same);
  EXPECT_EQ(find_other_series(own, cursor), nullptr);
  EXPECT_TRUE(cursor.empty());
  const std::vector<records::Manga> mixed{manga("guya", "own", "x"), manga("other", "own", "y")};
  cursor = SeriesCursor(mixed);
  const records::Manga* found = find_other_series(own, cursor);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->title, "y") << "the same id under another source is another series";
}

class SeriesSourcesTest : public ::testing::Test {
 protected:
  // Only the source and id of `series` reach the panel here; the series itself arrives when a test
  // calls set_series. The move opener opens no dialog but records "from>to" in `moves`, so a test
  // can check both the order and the ids.
  void make(const records::Manga& series) {
    view = f.t.update([&](fw::App& app) {
      return new_series_sources(series.attribution.source, series.id,
                                [this](const records::Manga& s, const records::Manga& t, fw::App&) {
                                  moves.push_back(s.id.text + ">" + t.id.text);
                                },
                                f.router, app);
    });
    f.shown = fw::AnyView(*view);
    f.settle();
    f.win.refresh();
  }
  // The first settle lets work that is already due finish, the clock then releases what was timed
  // within 300 ms, and the second settle handles what that set off. Drawing comes last so that
  // positions and the accessibility tree belong to the final state.
  void draw() {
    f.settle();
    f.win.advance_clock(300ms);
    f.settle();
    f.win.draw();
  }
  // Names must match in full, so "Sources" does not find "2 sources". The pointer leads into the
  // window's current tree; look the node up again after a draw.
  const fw::accessibility::Node* node(std::string_view name) {
    for (const auto& n : f.win.window().accessibility_tree().nodes) {
      if (n.name == name) return &n;
    }
    return nullptr;
  }
  // Reads the table itself, as "source/manga:preferred" in a fixed order, so the check does not
  // depend on what the panel's queries hold.
  std::vector<std::string> link_rows() {
    return storage::testing::rows(*f.db,
                                  "SELECT source_id || '/' || manga_id || ':' || preferred FROM "
                                  "series_links ORDER BY source_id, manga_id");
  }

  testing::RoutedPageFixture f;
  // Declared after the fixture `f` and therefore destroyed before it, so the handle is released
  // while the app it belongs to still exists.
  std::optional<fw::Entity<SeriesSources>> view;
  std::vector<std::string> moves;
};

TEST_F(SeriesSourcesTest, TwoLinkedCopiesShowTheirControlsAndUnlinkDissolvesTheTitle) {
  const auto own = manga("mangadex", "md1", "Frieren");
  const auto other = manga("guya", "g1", "Frieren (Guya)");
  // The link is stored before the panel is made, because the panel reads its linked copies from
  // its creation on.
  ASSERT_TRUE(storage::link_series(*f.db, own, other));
  make(own);
  f.t.update([&](fw::App& app) { set_series(*view, own, app); });
  draw();
  ASSERT_NE(node("2 sources"), nullptr);
  f.win.click(f.win.center_of("series-sources-trigger"));
  draw();
  ASSERT_TRUE(f.win.find("series-sources").has_value() || node("Sources") != nullptr);

  // Preferred first (the page's series), then the Guya copy.
  EXPECT_FALSE(f.win.find(fw::ElementId("sources-prefer", 0)).has_value());
  // Row 1 offers to become the preferred copy; row 0 already is, so it has no such button.
  EXPECT_TRUE(f.win.find(fw::ElementId("sources-prefer", 1)).has_value());
  EXPECT_FALSE(f.win.find(fw::ElementId("sources-open", 0)).has_value()) << "not the own row";
  EXPECT_FALSE(f.win.find(fw::ElementId("sources-move-linked", 0)).has_value());
  EXPECT_TRUE(f.win.find(fw::ElementId("sources-open", 1)).has_value());
  EXPECT_TRUE(f.win.find(fw::ElementId("sources-move-linked", 1)).has_value());
  // Unlink is on both rows, the page's own included, unlike open and move, which from the own row
  // would lead back to the same series.
  EXPECT_TRUE(f.win.find(fw::ElementId("sources-unlink", 0)).has_value());
  EXPECT_TRUE(f.win.find(fw::ElementId("sources-unlink", 1)).has_value());
  // Each row leads with a 32 px cover thumbnail rounded by a quarter rem.
  const float rem = f.win.window().rem_size();
  // Covers are recognised by their exact size, 32 by 48, so anything else drawn at that size would
  // be counted too. With a rem of 16 px the expected corner radius is 4 px.
  int covers = 0;
  for (const auto& p : f.win.window().scene().primitives) {
    const auto* quad = std::get_if<fw::PaintQuad>(&p.kind);
    if (!quad || quad->bounds.size != fw::Size{32, 48}) continue;
    ++covers;
    EXPECT_FLOAT_EQ(quad->corner_radii.top_left, 0.25f * rem);
    EXPECT_FLOAT_EQ(quad->corner_radii.bottom_right, 0.25f * rem);
  }
  EXPECT_EQ(covers, 2);

  f.win.click(f.win.center_of(fw::ElementId("sources-move-linked", 1)));
  draw();
  EXPECT_EQ(moves, std::vector<std::string>{"md1>g1"});
  EXPECT_FALSE(f.t.update([&](fw::App& app) { return view->read(app).open.get_untracked(app); }))
      << "moving closes the panel first";

  // The move closed the dialog, and the unlink buttons are inside it, so it is opened again
  // through its signal.
  f.t.update([&](fw::App& app) { view->read(app).open.set(true, app); });
  draw();
  f.win.click(f.win.center_of(fw::ElementId("sources-unlink", 1)));
  draw();
  // A title needs two copies: removing g1 would leave md1 linked to nothing, so its row goes as
  // well and the table is empty rather than one row long.
  EXPECT_TRUE(link_rows().empty()) << "unlinking one of two dissolves the title";
  EXPECT_NE(node("Sources"), nullptr);
  EXPECT_FALSE(f.win.find(fw::ElementId("sources-unlink", 0)).has_value());
}

// A failed write ends its mutation with the storage error's text and says so in a toast.
TEST_F(SeriesSourcesTest, AFailedUnlinkEndsInItsErrorAndSaysSoInAToast) {
  const auto own = manga("mangadex", "md1", "Frieren");
  const auto other = manga("guya", "g1", "Frieren (Guya)");
  ASSERT_TRUE(storage::link_series(*f.db, own, other));
  make(own);
  f.t.update([&](fw::App& app) { set_series(*view, own, app); });
  draw();
  f.win.click(f.win.center_of("series-sources-trigger"));
  draw();
  // The button has to be on screen before the database is made to fail, because the row it sits in
  // comes from a read that must succeed.
  ASSERT_TRUE(f.win.find(fw::ElementId("sources-unlink", 1)).has_value());
  storage::testing::poison(*f.db);
  f.win.click(f.win.center_of(fw::ElementId("sources-unlink", 1)));
  draw();
  f.t.update([&](fw::App& app) {
    const auto state = view->read(app).unlink->state().get_untracked(app);
    EXPECT_EQ(state.status, vorl::query::MutationStatus::Error);
    ASSERT_TRUE(state.error);
    EXPECT_FALSE(state.error->empty());
    const auto toasts = vorl::components::toast_store(app).get_untracked(app).toasts;
    // Exactly one toast: the failure is reported once, with the same text the mutation keeps as
    // its error.
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(vorl::components::toast_plain_text(*toasts[0].title), "Couldn't unlink the series");
    EXPECT_EQ(vorl::components::toast_plain_text(*toasts[0].description), *state.error);
  });
}

TEST_F(SeriesSourcesTest, FindSearchesTheOtherProvidersOnceAndNotBeforeTheSeriesLoaded) {
  const auto own = manga("mangadex", "md1", "  Sousou no   FRIEREN ");
  // The title has stray spaces and capitals on purpose; the searches below must carry the cleaned
  // form "sousou no frieren".
  make(own);
  f.t.update([&](fw::App& app) { view->read(app).open.set(true, app); });
  draw();
  // One text per slot in catalog order: "provider:query", or "-" where no search was asked for.
  const auto keys = [&] {
    std::vector<std::string> out;
    f.t.update([&](fw::App& app) {
      for (const auto& s : view->read(app).slots) {
        const auto key = s.request.get_untracked(app);
        out.push_back(key ? key->provider + ":" + key->query : "-");
      }
    });
    return out;
  };
  // Called directly because the button is disabled at this point; the function must hold back by
  // itself as well.
  f.t.update([&](fw::App& app) { find_on_other_sources(*view, app); });
  EXPECT_EQ(keys(), std::vector<std::string>(6, "-")) << "no series yet";
  ASSERT_NE(node("Find"), nullptr);
  EXPECT_TRUE(node("Find")->properties.disabled);

  f.t.update([&](fw::App& app) { set_series(*view, own, app); });
  draw();
  f.win.click(f.win.center_of("sources-find"));
  draw();
  // The first slot stays "-" because mangadex is the series' own provider.
  const std::vector<std::string> searched{"-",
                                          "guya:sousou no frieren",
                                          "danke:sousou no frieren",
                                          "assortedscans:sousou no frieren",
                                          "weebcentral:sousou no frieren",
                                          "mangakatana:sousou no frieren"};
  EXPECT_EQ(keys(), searched);
  ASSERT_NE(node("Search again"), nullptr);

  // Every search fails here (no network); each provider says so on its own.
  f.win.advance_clock(60s);
  draw();
  const auto& texts = f.win.window().accessibility_tree().texts;
  // Five, not six: the own provider never searched, so it has nothing to report.
  EXPECT_EQ(std::ranges::count(texts, "Unavailable"), 5);

  // The addresses are only compared, never followed. An unchanged address for every slot means its
  // observer is still on the same cache entry.
  const auto before = f.t.update([&](fw::App& app) {
    std::vector<const void*> entries;
    for (const auto& s : view->read(app).slots) entries.push_back(s.results->entry(app).get());
    return entries;
  });
  // The label now reads "Search again", but the element id is the same as for "Find".
  f.win.click(f.win.center_of("sources-find"));
  draw();
  const auto after = f.t.update([&](fw::App& app) {
    std::vector<const void*> entries;
    for (const auto& s : view->read(app).slots) entries.push_back(s.results->entry(app).get());
    return entries;
  });
  EXPECT_EQ(before, after) << "the same title searches nothing again";
}

}  // namespace
}  // namespace velpra::ui::pages::series
