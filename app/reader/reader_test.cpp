/*
 * Opens readers through a route and checks what they take from, and leave in, state that outlives
 * them: the default settings, the map of settings by title, the toasts and the window. The fixture
 * builds a route context that already holds a series, turns it into a reader entity, and gives
 * each test copies of the reader's signals to read and write. The settings, map and toasts belong
 * to the app, not to a reader, so readers opened one after another in a test see what the earlier
 * ones left. Whatever a reader must pick up as it opens is therefore set before the open call.
 */
#include "app/reader/reader.h"

#include <gtest/gtest.h>

#include "app/pages/testing/page_fixture.h"
#include "app/routes/route_table.h"
#include "app/settings/persisted.h"
#include "app/start/library_stand_in.h"
#include "framework/testing/fake_platform_window.h"
#include "framework/window/window.h"
#include "framework/window/window_host.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/toasts/store.h"

namespace velpra::ui::reader {
namespace {

using namespace std::chrono_literals;
using velpra::settings::ReaderMode;
using velpra::settings::ReadingDirection;
using LoadedSeries = SeriesDataHandle;

// The background fetcher of the series query: it finishes at once with an empty series, so a fetch
// the query may start succeeds without any source.
fw::Task<std::expected<records::Series, std::string>> no_series(
    std::shared_ptr<const data::SeriesKey>, vorl::query::FetcherContext) {
  co_return records::Series{};
}

struct ReaderFixture {
  // A reader route of the series, its loader's series at hand as the route table hands it.
  RouteContext route(std::string_view source, std::string_view manga) {
    // The escaped bytes are the UTF-8 form of an en dash.
    auto router = f.router_at(fmt_reader_path(source, manga), "Vinland Saga \xE2\x80\x93 Ch. 1");
    auto options = std::make_shared<
        vorl::query::QueryOptions<data::SeriesKey, records::Series, std::string>>();
    options->fetch_background = no_series;
    // The key repeats the source and manga of the path above, so the series handed over and the
    // route name the same title.
    vorl::query::QueryHandle<data::SeriesKey, records::Series, std::string> handle{
        data::SeriesKey{std::string(source), std::string(manga)}, options};
    // The route context carries this pointer without its type, and a test below casts it back with
    // `static_pointer_cast`, which checks nothing: the object made here has to be a
    // `LoadedSeries`.
    auto loaded =
        f.t.update([&](fw::App& app) { return std::make_shared<LoadedSeries>(handle, app); });
    return RouteContext{router, {.context = nullptr, .data = loaded, .chain_id = 0}};
  }
  // The chapter is `c1` and no page is given, whatever the title; the test of the starting values
  // relies on that chapter.
  static std::string fmt_reader_path(std::string_view source, std::string_view manga) {
    return vorl::router::fmt_location(reader_route_path(source, manga, "c1", std::nullopt));
  }
  // Each call makes a new reader on the fixture's window. The caller's entity is what keeps it
  // open: a test ends a reader by dropping or overwriting the result.
  fw::Entity<Reader> open(const RouteContext& at) {
    return f.t.update([&](fw::App& app) { return create_reader(at, f.win.window(), app); });
  }
  vorl::use::Signal<ReaderSettings> defaults() {
    return f.t.update([](fw::App& app) { return settings::reader_settings_setting(app); });
  }
  vorl::use::Signal<ReaderSettingsByTitle> by_title() {
    return f.t.update(
        [](fw::App& app) { return settings::persisted_reader_settings_by_title(app); });
  }
  // Hands back what `f_of` returns by value, so a signal or shared pointer copied out of the
  // reader can still be used after the read, even once the reader is gone.
  template <class F>
  auto read(const fw::Entity<Reader>& reader, F&& f_of) {
    return f.t.update([&](fw::App& app) { return f_of(reader.read(app), app); });
  }

  testing::PageFixture f;
};

class ReaderRouteTest : public ::testing::Test, protected ReaderFixture {};

// An empty root view for the full-screen test's window, so that the window does not own the reader
// and the test alone decides when it goes.
struct Blank {
  fw::AnyElement render(fw::Window&, fw::Context<Blank>&) { return fw::AnyElement(fw::div()); }
};

TEST_F(ReaderRouteTest, OpensWithTheTitlesOwnSettingsElseTheDefaults) {
  ReaderSettings own;
  own.mode = ReaderMode::Vertical;
  own.page_gap = 4;
  f.t.update([&](fw::App& app) {
    // The literals are split because a hex escape takes in every hex digit that follows: `b` and
    // `c` are such digits, so written in one piece `\x1fb` would be read as a single, larger
    // escape.
    settings::persisted_reader_settings_by_title(app).set(
        {{velpra::settings::title_settings_key("mangadex", "m1"), own},
         {velpra::settings::title_settings_key("a\x1f"
                                               "b",
                                               "c"),
          own},
         {velpra::settings::title_settings_key("a",
                                               "b\x1f"
                                               "c"),
          own}},
        app);
  });
  ReaderSettings later_defaults;
  later_defaults.show_page_rail = false;
  later_defaults.page_gap = 40;
  // The defaults change after the entries are stored. A title with an entry must keep its gap of 4
  // and its own mode, while one without gets the new gap of 40.
  f.t.update([&](fw::App& app) { defaults().set(later_defaults, app); });

  struct Case {
    const char* what;
    std::string source;
    std::string manga;
    ReaderSettings settings;
    // The expected `settings_settled`: true just where the title's own entry was found, false
    // where the reader fell back to the defaults.
    bool fixed;
  };
  const Case cases[] = {
      {"an entry wins over defaults changed since", "mangadex", "m1", own, true},
      {"no entry: the defaults", "mangadex", "m2", later_defaults, false},
      // "a\x1f" "b" + "c" and "a" + "b\x1f" "c" would share one key: only the second owns it.
      {"a source holding U+001F",
       "a\x1f"
       "b",
       "c", later_defaults, false},
      {"a manga id holding U+001F", "a",
       "b\x1f"
       "c",
       own, true},
  };
  for (const auto& c : cases) {
    auto reader = open(route(c.source, c.manga));
    read(reader, [&](const Reader& r, fw::App& app) {
      EXPECT_EQ(r.settings.get_untracked(app), c.settings) << c.what;
      EXPECT_EQ(r.settings_settled, c.fixed) << c.what;
      // The rail starts as the chosen settings say, so it is hidden in the two cases that open
      // with `later_defaults`.
      EXPECT_EQ(r.page_rail_shown, c.settings.show_page_rail) << c.what;
      EXPECT_EQ(r.source_id, c.source) << c.what;
      EXPECT_EQ(r.manga_id, c.manga) << c.what;
      return 0;
    });
  }
}

// The comparison that decides whether an entry is kept uses the defaults as adapted to the series'
// format, not the raw ones. For a manga, right-to-left settings equal them and need no entry,
// while untouched `ReaderSettings` differ in direction and get one.
TEST_F(ReaderRouteTest, SettingsLikeTheAdaptedDefaultsDropTheEntryOthersBecomeIt) {
  const auto key = velpra::settings::title_settings_key("mangadex", "m1");
  auto reader = open(route("mangadex", "m1"));
  // `series_format` is a pointer to a value shared with the reader, so writing through the copy on
  // the next line makes the reader take the series for a manga without any query having to answer.
  auto [settings_signal, format] = read(
      reader, [](const Reader& r, fw::App&) { return std::pair(r.settings, r.series_format); });
  *format = records::MangaFormat::Manga;

  ReaderSettings changed;
  changed.page_gap = 8;
  f.t.update([&](fw::App& app) { settings_signal.set(changed, app); });
  // The entry holds the settings just as they were set: the direction is not turned for the manga
  // on the way into the map.
  EXPECT_EQ(by_title().get_untracked(f.t.app()), (ReaderSettingsByTitle{{key, changed}}));
  // The map in memory is checked straight after the write, the file only once the clock has moved
  // on by a second.
  f.t.advance_clock(1s);
  EXPECT_TRUE(std::filesystem::exists(f.folder / "settings" / "reader-settings-by-title.json"));

  ReaderSettings as_manga;  // the defaults as they apply to a manga
  as_manga.direction = ReadingDirection::RightToLeft;
  f.t.update([&](fw::App& app) { settings_signal.set(as_manga, app); });
  EXPECT_TRUE(by_title().get_untracked(f.t.app()).empty());

  ReaderSettings plain;  // the defaults unadapted differ from them for a manga
  f.t.update([&](fw::App& app) { settings_signal.set(plain, app); });
  EXPECT_EQ(by_title().get_untracked(f.t.app()), (ReaderSettingsByTitle{{key, plain}}));

  // The map is emptied first, so an entry found at the end could only come from the released
  // reader. The signal itself outlives that reader, because the test holds a copy.
  f.t.update([&](fw::App& app) { by_title().set({}, app); });
  reader = open(route("mangadex", "m2"));  // the first reader goes
  f.t.update([&](fw::App& app) { settings_signal.set(changed, app); });
  EXPECT_TRUE(by_title().get_untracked(f.t.app()).empty()) << "a released reader stores nothing";
}

// A panel control writes the title's settings in place, so an unchanged value reaches the map
// too: its readers hear of it whether the entry stays, or stays absent.
TEST_F(ReaderRouteTest, AWriteThatLeavesTheEntryAsItWasStillNotifiesTheMapsReaders) {
  const auto key = velpra::settings::title_settings_key("mangadex", "m1");
  auto reader = open(route("mangadex", "m1"));
  auto settings_signal = read(reader, [](const Reader& r, fw::App&) { return r.settings; });
  int heard = 0;
  // Counts the notifications of the map itself, not of the reader's settings, so a rise in `heard`
  // shows that a write went all the way through.
  auto watching = f.t.update([&](fw::App& app) {
    return vorl::use::watch(
        settings::persisted_reader_settings_by_title(app),
        [&](const ReaderSettingsByTitle&, fw::App&) { ++heard; }, app);
  });
  ReaderSettings changed;
  changed.page_gap = 8;
  struct Case {
    const char* what;
    ReaderSettings settings;
    ReaderSettingsByTitle map;
  };
  // Both cases run on one reader, and their order matters: the second sets the plain defaults,
  // which drops the entry the first one stored, so its in-place write finds no entry and leaves
  // none.
  const Case cases[] = {
      {"the entry stays", changed, {{key, changed}}},
      {"no entry, still none", ReaderSettings{}, {}},
  };
  for (const auto& c : cases) {
    f.t.update([&](fw::App& app) { settings_signal.set(c.settings, app); });
    // Notifications of the `set` have to arrive before the count is taken; one arriving later
    // would be counted with those of the in-place write.
    f.t.run_until_parked();
    const int before = heard;
    // The function changes nothing, so the value before and after is equal, and still exactly one
    // notification is expected.
    f.t.update([&](fw::App& app) { settings_signal.update(app, [](ReaderSettings&) {}); });
    f.t.run_until_parked();
    EXPECT_EQ(heard, before + 1) << c.what;
    EXPECT_EQ(by_title().get_untracked(f.t.app()), c.map) << c.what;
  }
}

// A key joins source and manga id with U+001F. Source `m`, U+001F, `1` with id `x` would give the
// same key as source `m` with id `1`, U+001F, `x`, so a source holding the separator gets no
// entry, while a manga id may hold it.
TEST_F(ReaderRouteTest, ASourceHoldingTheSeparatorStoresNothingAMangaIdHoldingItStoresItsOwn) {
  ReaderSettings changed;
  changed.page_gap = 8;
  // Split for the hex escape again: the digit `1` would otherwise become part of it.
  const std::string with_separator =
      "m\x1f"
      "1";
  struct Case {
    const char* what;
    std::string source;
    std::string manga;
    ReaderSettingsByTitle stored;
  };
  const Case cases[] = {
      {"source", with_separator, "x", {}},
      {"manga id",
       "mangadex",
       with_separator,
       {{velpra::settings::title_settings_key("mangadex", with_separator), changed}}},
  };
  for (const auto& c : cases) {
    // The cases share one app, so the map is emptied to keep an earlier case's entry out of the
    // comparison.
    f.t.update([&](fw::App& app) { by_title().set({}, app); });
    auto reader = open(route(c.source, c.manga));
    auto settings_signal = read(reader, [](const Reader& r, fw::App&) { return r.settings; });
    f.t.update([&](fw::App& app) { settings_signal.set(changed, app); });
    EXPECT_EQ(by_title().get_untracked(f.t.app()), c.stored) << c.what;
  }
}

TEST_F(ReaderRouteTest, ANewReaderStartsFocusedWithItsOwnStartingValues) {
  // Set before the reader opens, since the test expects the flag to be taken over at opening.
  f.t.update([](fw::App& app) { settings::incognito_setting(app).set(true, app); });
  ReaderSettings dimmed;
  dimmed.dim = 60;
  dimmed.warmth = 10;
  f.t.update([&](fw::App& app) { defaults().set(dimmed, app); });
  const auto at = route("mangadex", "m1");
  const auto view = f.show(reader_route_handler, at);
  EXPECT_EQ(view.type_name(), "velpra::ui::reader::Reader");
  EXPECT_TRUE(f.win.find("reader")) << "the reader draws its own view";

  // The handler's result is a view without its type, so a second reader is opened from the same
  // route to look inside. It is made the shown view and drawn before its focus is checked.
  auto reader = open(at);
  f.shown = fw::AnyView(reader);
  f.win.refresh();
  read(reader, [&](const Reader& r, fw::App& app) {
    EXPECT_TRUE(r.focus.is_focused(f.win.window())) << "before any click";
    EXPECT_TRUE(r.incognito);
    EXPECT_EQ(*r.jump_input.read(app).text, "");
    EXPECT_EQ(*r.jump_input.read(app).placeholder, "Page number");
    EXPECT_EQ(r.zoom.zoom, 1.0f);
    // The remembered comfort values start at 30 each, even though the defaults in force have a dim
    // of 60 and a warmth of 10.
    EXPECT_EQ(r.comfort_memory[0], 30);
    EXPECT_EQ(r.comfort_memory[1], 30);
    EXPECT_TRUE(r.controls_visible);
    EXPECT_FALSE(r.controls_pinned);
    EXPECT_FALSE(r.responsive);
    EXPECT_FALSE(r.series_format->has_value());
    for (const auto* flag : overlay_flags(r)) EXPECT_FALSE(flag->get_untracked(app));
    EXPECT_EQ(r.route.get_untracked(app).chapter, "c1");
    EXPECT_EQ(r.series_state_query->bound_key(), (data::SeriesStateKey{"mangadex", "m1"}));
    // The reader has to use the very observer the loader handed over, not another one for the same
    // key.
    EXPECT_EQ(r.series_query, std::static_pointer_cast<LoadedSeries>(at.match.data)->observer);
    EXPECT_EQ(r.db, f.database);
    return 0;
  });
}

// Over the in-memory stand-in nothing of the reading is kept: the reader says so as it opens,
// once however often it opens, and stays quiet over the library's own file.
TEST_F(ReaderRouteTest, OverTheInMemoryStandInTheReaderSaysSoUntilDismissed) {
  const auto at = route("mangadex", "m1");
  // Copies out the toasts still open, as dismissed ones may remain in the store's list.
  auto shown = [&] {
    return f.t.update([](fw::App& app) {
      std::vector<vorl::components::Toast> out;
      for (auto& toast : vorl::components::toast_store(app).get_untracked(app).toasts) {
        if (toast.open) out.push_back(toast);
      }
      return out;
    });
  };
  static_cast<void>(open(at));
  EXPECT_TRUE(shown().empty()) << "the library's own file";

  f.t.update([](fw::App& app) {
    start::set_library_stand_in(app, {.file = "/home/u/.local/share/velpra/velpra.sqlite3",
                                      .error = "file is not a database"});
  });
  static_cast<void>(open(at));
  static_cast<void>(open(at));
  const auto toasts = shown();
  // An assertion that ends the test, because the lines below read `toasts[0]`.
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(vorl::components::toast_plain_text(*toasts[0].title),
            "Your library couldn't be opened");
  EXPECT_NE(vorl::components::toast_plain_text(*toasts[0].description)
                .find("Nothing you add or change is kept after you quit"),
            std::string::npos);
  EXPECT_EQ(toasts[0].color, vorl::theme::ColorRole::Error);
  EXPECT_EQ(toasts[0].duration, 0u) << "until dismissed";
}

TEST_F(ReaderRouteTest, TheReaderFollowsItsRouteWithinTheSeries) {
  const auto at = route("mangadex", "m1");
  auto reader = open(at);
  // Taken before the navigation: the copy shares its value with the reader's signal, so it shows
  // the new route afterwards.
  auto params = read(reader, [](const Reader& r, fw::App&) { return r.route; });
  f.t.update([&](fw::App& app) {
    at.router->navigate(
        vorl::router::parse_path_location("/read?source=mangadex&manga=m1&chapter=c2&page=%2B7"),
        vorl::router::HistoryMode::push(), app);
  });
  f.t.run_until_parked();
  const ReaderQuery now = params.get_untracked(f.t.app());
  EXPECT_EQ(now.chapter, "c2");
  EXPECT_EQ(now.page, 7u);
  read(reader, [](const Reader& r, fw::App&) {
    EXPECT_EQ(r.manga_id, "m1") << "the ids stay those of the opening";
    return 0;
  });
}

// Each pass builds its own fixture, so the layout global and the fake windows of the touch pass
// cannot reach the other one.
TEST(ReaderFullScreen, LeavingTheReaderLeavesFullScreenOnlyUnderTheTouchLayout) {
  for (const bool touch : {true, false}) {
    ReaderFixture fixture;
    auto& f = fixture.f;
    // Installed before the window is opened, so that `platform->last()` below finds the fake
    // behind it and its mode can be read.
    auto platform = fw::testing::install_fake_windows(f.t.app());
    f.t.update([&](fw::App& app) {
      // The layout has to be in place before the reader is created; index 1 is the one for which
      // the reader is expected to be `responsive`.
      app.set_global(vorl::components::ResponsiveLayout{static_cast<std::uint8_t>(touch ? 1 : 0)});
    });
    const auto at = fixture.route("mangadex", "m1");
    auto window = fw::open_window(f.t.app(), {}, [](fw::Window&, fw::App& app) {
      return fw::AnyView(app.new_entity<Blank>(Blank{}));
    });
    ASSERT_TRUE(window);
    std::optional<fw::Entity<Reader>> reader;
    f.t.update([&](fw::App& app) {
      static_cast<void>(
          fw::update_window(app, *window, [&](fw::Window& w, fw::PlatformWindow&, fw::App& app) {
            reader = create_reader(at, w, app);
          }));
    });
    auto* native = platform->last();
    native->toggle_fullscreen();
    EXPECT_EQ(f.t.update([&](fw::App& app) { return reader->read(app).responsive; }), touch);
    // Dropping the last handle releases the reader, and the run that follows lets the work of its
    // release reach the window before the mode is read.
    f.t.update([&](fw::App&) { reader.reset(); });
    f.t.run_until_parked();
    EXPECT_EQ(native->mode(), touch ? fw::WindowMode::Windowed : fw::WindowMode::Fullscreen)
        << "touch layout " << touch;
  }
}

}  // namespace
}  // namespace velpra::ui::reader
