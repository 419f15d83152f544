/*
 * Drives the reader in simulated windows and checks what a user would meet: status cards and their
 * retries, the size of the root, keys and focus, the reader's own theme, full screen and the
 * floating bar. Tests open a link or build the reader by hand, change its state directly, and then
 * look for element ids, painted texts or counted requests. A direct change becomes visible only
 * with a later refresh, while fetches and timers need the executor run until parked or the clock
 * advanced. That is why refreshes, clock steps and checks follow each other in a fixed order.
 */
#include "app/reader/view/frame.h"

#include <gtest/gtest.h>

#include "app/reader/timers.h"
#include "app/reader/view/floating_bar.h"
#include "app/reader/view/root.h"
#include "app/reader/view/testing/view_fixture.h"
#include "app/routes/testing/series_fetch_stand_in.h"
#include "app/shell/shell.h"
#include "framework/testing/fake_platform_window.h"
#include "framework/window/window_host.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/shortcuts.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::reader {
namespace {

using namespace std::chrono_literals;
using fw::accessibility::Role;

// The fixture is inherited, so its window, router, series and helpers are used unqualified and are
// new for each test.
class ReaderFrameTest : public ::testing::Test, protected testing::ReaderViewFixture {};

// A query of `key` whose every fetch fails with `error`, counted in `fetches`.
template <class D, class K>
vorl::query::QueryHandle<K, D, std::string> failing_query(K key, std::string error, int& fetches) {
  auto options = std::make_shared<vorl::query::QueryOptions<K, D, std::string>>();
  // The counter is captured by reference and must outlive the query; the error text is copied.
  options->fetch_background = [&fetches, error](std::shared_ptr<const K>,
                                                vorl::query::FetcherContext) {
    ++fetches;
    return fw::Task<std::expected<D, std::string>>::ready(std::unexpected(error));
  };
  // Without retries one failed fetch settles the query at once, so a click on a retry button
  // raises the counter by exactly one.
  options->retry = 0;
  return vorl::query::QueryHandle<K, D, std::string>{std::move(key), options};
}

// A link whose chapter opens with its pages, the usual starting point; tests then take away what
// their case needs missing.
constexpr std::string_view kFrameChapter = "/read?source=mangadex&manga=m1&chapter=c1&page=1";

TEST_F(ReaderFrameTest, StatusCardsStandInForTheStageUntilThePagesAreKnown) {
  // The series lists no chapter "zz", and the card quotes the id just as the link gave it.
  auto missing = show("/read?source=mangadex&manga=m1&chapter=zz");
  EXPECT_TRUE(texts_contain("This chapter isn't available"));
  EXPECT_TRUE(texts_contain(
      "The series doesn't list a chapter \"zz\" (or it has no pages to read)."));
  EXPECT_TRUE(f.win.find("reader-status-back"));
  EXPECT_TRUE(f.win.find("reader-close")) << "the corner close button";
  EXPECT_FALSE(f.win.find("reader-stage"));

  // The counterpart: a listed chapter brings the stage, so the stage's absence above is due to the
  // status.
  auto reader = show(kFrameChapter);
  EXPECT_TRUE(f.win.find("reader-stage"));
  struct Case {
    std::string what;
    std::function<void(Reader&)> change;
    std::string title;
    bool back;
  };
  const Case cases[] = {
      {"no pages",
       [](Reader& r) {
         // Both lists are emptied to keep them in step: the status looks at the pages, while the
         // provisional page size is taken from the slots.
         r.open->page_list->pages.clear();
         r.open->page_list->slots.clear();
       },
       "This chapter has no pages", true},
  };
  for (const Case& c : cases) {
    // Opened anew for each case, so that one case's change does not carry over into the next.
    reader = show(kFrameChapter);
    with(reader, [&](Reader& r, fw::Context<Reader>&) {
      c.change(r);
      return 0;
    });
    f.win.refresh();
    EXPECT_TRUE(texts_contain(c.title)) << c.what << ":\n" << texts();
    EXPECT_EQ(f.win.find("reader-status-back").has_value(), c.back) << c.what;
    EXPECT_FALSE(f.win.find("reader-stage")) << c.what;
  }
}

TEST_F(ReaderFrameTest, WhileThePageListLoadsTheCardNamesTheChapter) {
  struct Case {
    std::string number;
    std::string title;
  };
  // The three forms of a chapter number: a numeral gets the short prefix, a blank one falls back
  // to the bare word, and a name stands as it is.
  const Case cases[] = {{"7", "Loading Ch. 7"}, {" ", "Loading Chapter"}, {"Extra", "Loading Extra"}};
  for (const Case& c : cases) {
    auto reader = show(kFrameChapter);
    with(reader, [&](Reader& r, fw::Context<Reader>&) {
      // The chapter stays open while its query and page list go. A null query does not count as
      // failed, so reader_status arrives at LoadingPages and not at PagesFailed.
      r.open->chapter.number = c.number;
      r.open->pages_query = nullptr;  // as while its answer is on the way
      r.open->page_list.reset();
      return 0;
    });
    f.win.refresh();
    EXPECT_TRUE(texts_contain(c.title)) << c.number << ":\n" << texts();
    EXPECT_FALSE(f.win.find("reader-stage")) << c.number;
    EXPECT_FALSE(f.win.find("reader-status-back")) << "the corner close button is the way out";
    EXPECT_TRUE(f.win.find("reader-close"));
  }
}

TEST_F(ReaderFrameTest, WhileTheSeriesIsOnItsWayTheCardSaysTheChapterIsOpening) {
  // Put together by hand because the series fetch has to stay unanswered until the test answers
  // it.
  router = f.router_at(kFrameChapter, "Reader");
  testing::SeriesFetchStandIn fetches;
  const auto handle =
      f.t.update([&](fw::App& app) { return fetches.maker()("mangadex", "m1", app); });
  auto loaded =
      f.t.update([&](fw::App& app) { return std::make_shared<SeriesDataHandle>(handle, app); });
  RouteContext route{router, {.context = nullptr, .data = loaded, .chain_id = 0}};
  auto reader =
      f.t.update([&](fw::App& app) { return reader::create_reader(route, f.win.window(), app); });
  with(reader, [&](Reader& r, fw::Context<Reader>&) {
    // The reader was created without the fixture's help, so it is given the fixture's page loader
    // before its first frame.
    r.page_loader = loads.loader();
    return 0;
  });
  f.shown = fw::AnyView(reader);
  f.win.refresh();
  f.t.run_until_parked();
  // Five seconds pass without an answer: waiting alone must neither open the chapter nor turn the
  // card into an error.
  f.win.advance_clock(5s);
  ASSERT_EQ(fetches.waiting(), 1u) << "the series is still on its way";
  // Compares all the text in the window, so a stray description or button label would fail here
  // too.
  EXPECT_EQ(texts(), "Opening the chapter\n") << "a title alone: no description, no actions";
  EXPECT_FALSE(has("reader-status-back")) << "the corner close button is the way out";
  EXPECT_TRUE(has("reader-close"));
  EXPECT_FALSE(has("reader-stage"));

  // With the answer in, the next render can resolve the chapter, and the same reader goes from the
  // card to the stage.
  fetches.answer(series);
  render(reader);
  f.win.refresh();
  EXPECT_FALSE(texts_contain("Opening the chapter")) << texts();
  EXPECT_TRUE(has("reader-stage"));
}

TEST_F(ReaderFrameTest, APageListOnItsWayThenFailedShowsTheChapter) {
  // This chapter's group holds only a path to ask for pages, not the pages themselves, so opening
  // it has to go through a fetch.
  records::Chapter dawn;
  dawn.id = records::ChapterId{"c5"};
  dawn.number = "3";
  dawn.title = "Dawn";
  dawn.groups.emplace("G", records::GroupPages::AdapterPath("/proxy/api/imgur/chapter/x/"));
  series.manifest.chapters.push_back(dawn);
  router = f.router_at("/read?source=mangadex&manga=m1&chapter=c5", "Reader");
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c5");
  f.shown = fw::AnyView(reader);
  f.win.refresh();
  // The failure may already be there at the first frame, so the loading card is checked only when
  // it is not.
  if (!texts_contain("could not be loaded")) {
    EXPECT_TRUE(texts_contain("Loading Ch. 3")) << texts();
    // Moves on one simulated second at a time, at most 100, and stops as soon as the failure
    // shows.
    for (int i = 0; i < 100 && !texts_contain("could not be loaded"); ++i) f.win.advance_clock(1s);
  }
  // The failure names the chapter by number and title, while the loading card gives the number
  // alone.
  EXPECT_TRUE(texts_contain("Ch. 3 · Dawn could not be loaded")) << texts();
  EXPECT_TRUE(f.win.find("reader-pages-retry"));
  EXPECT_FALSE(f.win.find("reader-status-back")) << "the corner close button is the way out";
}

TEST_F(ReaderFrameTest, AFailedPageListSaysWhyAndItsRetryFetchesItOnce) {
  int fetches = 0;
  // The group name is peculiar to this test, which keeps the key apart from that of the chapter
  // opened below.
  const auto handle = failing_query<records::ChapterPages>(
      data::PagesKey{"mangadex", "m1", "c1", "a group that fails"},
      "The source took too long to answer", fetches);
  auto reader = show(kFrameChapter);
  with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
    // The failing query takes the place of the chapter's own. The page list has to go as well,
    // because reader_status does not look at the query while a list is there.
    r.open->pages_query = reader::PagesObserver::observe(handle, cx);
    r.open->page_list.reset();
    return 0;
  });
  // The first refresh draws with the new query, the run lets its fetch fail, and the second
  // refresh draws the result.
  f.win.refresh();
  f.t.run_until_parked();
  f.win.refresh();
  EXPECT_TRUE(texts_contain("Ch. 1 could not be loaded")) << texts();
  EXPECT_TRUE(texts_contain("The source took too long to answer"));
  // Counted from here, so the check holds however many fetches it took to reach the card.
  const int before = fetches;
  f.win.click(f.win.center_of("reader-pages-retry"));
  f.t.run_until_parked();
  EXPECT_EQ(fetches, before + 1);
  // The link shown opened again (a chord, a deep link) is the router's: it commits nothing.
  f.win.refresh();
  ASSERT_TRUE(texts_contain("Ch. 1 could not be loaded")) << texts();
  navigate(kFrameChapter);
  f.t.run_until_parked();
  EXPECT_EQ(fetches, before + 1) << "the same link fetched the page list again";
}

TEST_F(ReaderFrameTest, ASeriesErrorWinsAndItsRetryFetchesOnlyTheSeries) {
  const fw::SvgDocument cloud_off = icon("i-lucide-cloud-off");
  router = f.router_at("/read?source=mangadex&manga=m1&chapter=c1", "Reader");
  int fetches = 0;
  const auto handle =
      failing_query<records::Series>(data::SeriesKey{"mangadex", "m1"}, "MangaDex did not answer", fetches);
  // The failing query is handed over as the route's loaded data, the way the reader is given its
  // series.
  auto loaded =
      f.t.update([&](fw::App& app) { return std::make_shared<SeriesDataHandle>(handle, app); });
  RouteContext route{router, {.context = nullptr, .data = loaded, .chain_id = 0}};
  auto reader =
      f.t.update([&](fw::App& app) { return reader::create_reader(route, f.win.window(), app); });
  f.t.run_until_parked();
  with(reader, [](Reader& r, fw::Context<Reader>&) {
    // Now the first two conditions of reader_status both hold, and only their order makes the
    // series error the one shown.
    r.missing_chapter = "zz";
    return 0;
  });
  f.shown = fw::AnyView(reader);
  f.win.refresh();
  f.t.run_until_parked();
  f.win.refresh();
  EXPECT_TRUE(texts_contain("This series could not be opened")) << texts();
  EXPECT_TRUE(texts_contain("MangaDex did not answer"));
  EXPECT_EQ(icon_inside(f.win.window(), fw::ElementId("reader-series-error")),
            cloud_off);
  // The missing chapter set above must stay unmentioned while the series itself has failed.
  EXPECT_FALSE(texts_contain("This chapter isn't available"));
  const int before = fetches;
  f.win.click(f.win.center_of("reader-series-retry"));
  f.t.run_until_parked();
  EXPECT_EQ(fetches, before + 1);
  navigate("/read?source=mangadex&manga=m1&chapter=c1");
  f.t.run_until_parked();
  EXPECT_EQ(fetches, before + 1) << "the same link fetched the series again";
}

// The reader covers the whole window surface, the edges the platform reports for its content
// included, with the status cards as with the stage.
TEST_F(ReaderFrameTest, TheRootCoversTheWindowsContentInsets) {
  // Four different values, so that two sides mixed up would show in the origin or the size.
  const fw::Edges<float> insets{.top = 10, .right = 4, .bottom = 20, .left = 6};
  // One link leads to the stage and the other to a card, which covers both ways render_reader_view
  // returns a root with content.
  for (const std::string_view location :
       {kFrameChapter, std::string_view("/read?source=mangadex&manga=m1&chapter=zz")}) {
    // As the router's outlet holds it: a box of the window's size.
    show(location,
         [](Reader& r, const ReaderSettings&, fw::Window& window, fw::Context<Reader>& cx) {
           return fw::AnyElement(
               fw::div().relative().size_full().child(render_reader_view(r, window, cx)));
         });
    f.t.update([&](fw::App&) { f.win.window().set_content_insets(insets, {}); });
    f.win.refresh();
    settle();
    const auto root = f.win.find("reader");
    ASSERT_TRUE(root) << location;
    const fw::Size viewport = f.win.window().viewport_size();
    // The origin is minus left and minus top. The width grows by 6 + 4 = 10 and the height by 10 +
    // 20 = 30.
    EXPECT_EQ(root->origin, (fw::Point{-6, -10})) << location;
    EXPECT_EQ(root->size, (fw::Size{viewport.width + 10, viewport.height + 30})) << location;
  }
}

TEST_F(ReaderFrameTest, HidingEverythingLeavesTheBackgroundAndTheHKey) {
  auto reader = show(kFrameChapter);
  ASSERT_TRUE(f.win.find("reader-stage"));
  f.win.keystroke("h");
  EXPECT_TRUE(with(reader, [](Reader& r, fw::Context<Reader>&) { return r.hide_everything; }));
  // The root is returned before any status or stage is added, so its id is still found while the
  // stage's is not.
  EXPECT_TRUE(f.win.find("reader"));
  EXPECT_FALSE(f.win.find("reader-stage"));
  f.win.keystroke("h");
  EXPECT_TRUE(f.win.find("reader-stage")) << "the root still takes the reader's keys";
}

// The shell's two-key chords stay out of the reader: g then h there opens the page overview, the
// h (arriving while the overview is open) hides nothing, and no chord goes to the home page.
TEST_F(ReaderFrameTest, TheShellsChordsStayOutOfTheReader) {
  auto reader = show(kFrameChapter);
  // Attached to the window the reader is in, since without listeners for the chords the test would
  // pass for nothing.
  auto chords = f.t.update([&](fw::App& app) {
    return vorl::components::attach_shortcuts(shell::shell_chords(router), f.win.window(), app);
  });
  const vorl::router::Location before = router->location();
  f.win.keystroke("g");
  // A short pause as between two typed keys, after which the second key arrives with the overview
  // already open.
  f.t.advance_clock(300ms);
  f.win.keystroke("h");
  settle();
  // Gives a chord that acts late the time to do so before the state and the location are checked.
  f.t.advance_clock(1s);
  settle();
  EXPECT_TRUE(with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    return r.overview_open.get_untracked(cx);
  }));
  EXPECT_FALSE(with(reader, [](Reader& r, fw::Context<Reader>&) { return r.hide_everything; }));
  EXPECT_TRUE(f.win.find("reader-stage")) << "nothing of the reader was hidden";
  EXPECT_EQ(router->location(), before) << "no chord navigated";
}

TEST_F(ReaderFrameTest, TheFocusComesBackUnlessAnOverlayIsOpen) {
  auto reader = show(kFrameChapter);
  // A handle that no element tracks: focusing it takes the keys from the reader without giving
  // them to another control.
  auto other = f.t.update([](fw::App&) { return fw::FocusHandle(); });
  with(reader, [&](Reader& r, fw::Context<Reader>&) {
    EXPECT_TRUE(r.focus.is_focused(f.win.window()));
    return 0;
  });
  f.t.update([&](fw::App&) { f.win.window().focus(other); });
  // The first refresh renders with the focus elsewhere and requests it back; as that request is
  // deferred, a second frame follows before the check.
  f.win.refresh();
  f.win.refresh();
  EXPECT_TRUE(with(reader, [&](Reader& r, fw::Context<Reader>&) {
    return r.focus.is_focused(f.win.window());
  }));
  with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
    // An open jump dialog counts as an overlay, so the same loss of focus must now be left alone.
    r.jump_open.set(true, cx);
    return 0;
  });
  f.t.update([&](fw::App&) { f.win.window().focus(other); });
  f.win.refresh();
  f.win.refresh();
  EXPECT_FALSE(with(reader, [&](Reader& r, fw::Context<Reader>&) {
    return r.focus.is_focused(f.win.window());
  }));
}

TEST_F(ReaderFrameTest, TheReaderTakesTheOtherModesThemeOnlyWhenItDiffers) {
  // The installed callback reads this variable by reference, so assigning to it later changes the
  // desktop's look for the app. It has to live as long as the app asks for it.
  fw::DesktopLook look{.appearance = fw::Appearance::Dark};
  f.t.update([&](fw::App& app) {
    fw::install_desktop_look(app, [&look] { return look; });
  });
  auto reader = show(kFrameChapter);
  const bool app_dark =
      f.t.update([](fw::App& app) { return vorl::theme::current_resolved_theme(app).dark; });
  // The premise of the test: the app is light and the reader follows the dark desktop, so the two
  // differ and a wrapper is needed.
  ASSERT_FALSE(app_dark) << "the app's theme stays light";
  const auto wrapper = f.win.find("reader-theme");
  EXPECT_TRUE(wrapper) << "system background, dark desktop";
  const auto dark_surface = f.t.update([](fw::App& app) {
    // The app's own theme resolved for the dark mode is the expected value, so no colour is
    // written into the test.
    return vorl::theme::resolve_theme(vorl::theme::current_theme_for_appearance(app), true).surface;
  });
  const auto painted = f.win.style_of("reader");
  ASSERT_TRUE(painted);
  EXPECT_EQ(std::get<fw::Hsla>(*painted->background), dark_surface);

  // With a light desktop the reader and the app agree again, and the wrapper has to disappear.
  look.appearance = fw::Appearance::Light;
  f.win.refresh();
  EXPECT_FALSE(f.win.find("reader-theme"));
  EXPECT_EQ(f.win.find("reader"), wrapper) << "the wrapper fills what the reader alone fills";

  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    r.settings.update(cx, [](ReaderSettings& s) {
      // Light chosen explicitly, not taken from the desktop: what counts is the resulting mode, so
      // there is still no wrapper.
      s.background = velpra::settings::ReaderBackground::Light;
    });
    return 0;
  });
  f.win.refresh();
  EXPECT_FALSE(f.win.find("reader-theme")) << "light in a light app";
  EXPECT_EQ(f.t.update([](fw::App& app) { return reader_theme_for(app, true); }),
            f.t.update([](fw::App& app) { return reader_theme_for(app, true); }))
      << "made once per settings and mode";
}

// A popover is painted in a later layer, after the reader's render has put the app's theme back:
// it keeps the reader's dark colours all the same.
TEST_F(ReaderFrameTest, APopoverOpenedInADarkReaderPaintsDark) {
  fw::DesktopLook look{.appearance = fw::Appearance::Dark};
  f.t.update([&](fw::App& app) {
    fw::install_desktop_look(app, [&look] { return look; });
  });
  auto reader = show(kFrameChapter);
  ASSERT_TRUE(f.win.find("reader-theme"));
  with(reader, [](Reader& r, fw::Context<Reader>& cx) {
    r.display_menu_open.set(true, cx);
    return 0;
  });
  f.win.refresh();
  f.win.advance_clock(400ms);  // the popover has moved in
  f.win.draw();
  const auto themes = f.t.update([](fw::App& app) {
    const auto settings = vorl::theme::current_theme_for_appearance(app);
    return std::pair(vorl::theme::resolve_theme(settings, true),
                     vorl::theme::resolve_theme(settings, false));
  });
  // If both modes had the same surface, a match with the dark one below would prove nothing.
  ASSERT_NE(themes.first.surface, themes.second.surface);
  const auto content = f.win.find(fw::child_id(fw::ElementId("reader-display"), "content"));
  ASSERT_TRUE(content) << "the popover is open";
  std::optional<fw::Hsla> surface;
  std::optional<fw::Hsla> label;
  // Reads the colours from the painted scene, since that is where a wrong theme would show. The
  // surface is the plain-colour quad with exactly the popover's bounds, the label the text
  // "Layout" that starts inside them. If several match, the last one painted counts.
  for (const auto& p : f.win.window().scene().primitives) {
    if (const auto* quad = std::get_if<fw::PaintQuad>(&p.kind)) {
      if (quad->bounds == *content && quad->background) {
        if (const auto* colour = std::get_if<fw::Hsla>(&*quad->background)) surface = *colour;
      }
    }
    if (const auto* text = std::get_if<fw::PaintText>(&p.kind)) {
      if (text->text == "Layout" && content->contains(text->bounds.origin)) label = text->style.color;
    }
  }
  ASSERT_TRUE(surface) << "the popover's surface is painted";
  EXPECT_EQ(*surface, themes.first.surface);
  ASSERT_TRUE(label);
  EXPECT_EQ(*label, themes.first.text_muted);
}

TEST(ReaderFullScreen, FollowsTheControlsOnlyWhenTheyChangeUnderTheTouchLayout) {
  for (const bool touch : {true, false}) {
    // Each pass has its own fixture, so the second layout starts with a fresh app and an empty
    // request log.
    testing::ReaderViewFixture fixture;
    auto& f = fixture.f;
    // Has to be installed before open_window, so that the window opened below is a fake one that
    // records its requests.
    auto platform = fw::testing::install_fake_windows(f.t.app());
    f.t.update([&](fw::App& app) {
      app.set_global(vorl::components::ResponsiveLayout{static_cast<std::uint8_t>(touch ? 1 : 0)});
    });
    auto reader = fixture.open_at(kFrameChapter);
    auto window = fw::open_window(f.t.app(), {}, [&](fw::Window&, fw::App&) {
      return fw::AnyView(reader);
    });
    ASSERT_TRUE(window);
    auto* native = platform->last();
    native->refresh();
    f.t.run_until_parked();
    const auto requests = [&] {
      return std::count(native->requests().begin(), native->requests().end(),
                        std::string("toggle fullscreen"));
    };
    // Taken after the first frames, so that requests made while opening do not count.
    const auto base = requests();
    const auto set_controls = [&](bool shown) {
      fixture.with(reader, [&](Reader& r, fw::Context<Reader>& cx) {
        // Writing the field does not by itself announce a change, so the notify follows. The runs
        // around the refresh deliver it, draw the frame and then carry out what that frame queued.
        r.controls_visible = shown;
        cx.notify();
        return 0;
      });
      f.t.run_until_parked();
      native->refresh();
      f.t.run_until_parked();
    };
    set_controls(false);
    // The window reports its new mode two frames late: nothing toggles meanwhile.
    fixture.with(reader, [](Reader&, fw::Context<Reader>& cx) { cx.notify(); return 0; });
    native->refresh();
    f.t.run_until_parked();
    // Only here does the window report its changed mode; the frames before it ran on the old one,
    // and a toggle asked for again in them would show in the count.
    native->report_moved_or_mode_changed();
    native->refresh();
    f.t.run_until_parked();
    // Hiding the controls makes one request under touch, and showing them below makes the second.
    // Without touch the count stays at 0 both times.
    EXPECT_EQ(requests() - base, touch ? 1 : 0) << "touch " << touch;
    set_controls(true);
    EXPECT_EQ(requests() - base, touch ? 2 : 0) << "touch " << touch;
  }
}

TEST_F(ReaderFrameTest, FloatingBarHoldsTheControlsWhileThePointerRestsOnIt) {
  for (const bool touch : {false, true}) {
    auto reader = open_at(kFrameChapter);
    f.t.update([&](fw::App& app) {
      app.set_global(vorl::components::ResponsiveLayout{static_cast<std::uint8_t>(touch ? 1 : 0)});
    });
    // The fixture's window lets go of the reader's view, so the pointer meets only the bar in the
    // window made next.
    f.shown.reset();
    // This window draws nothing but the bar, at a fixed 200 by 40, which leaves plenty of room to
    // move the pointer off it.
    fw::testing::TestWindow win{f.t, {400, 200}, [&](fw::Window&, fw::App& app) {
                                  return fw::AnyElement(
                                      reader.update(app, [](Reader&, fw::Context<Reader>& cx) {
                                        return reader_floating_bar(fw::ElementId("reader-bottom"),
                                                                   cx)
                                            .w(fw::px(200))
                                            .h(fw::px(40));
                                      }));
                                }};
    win.draw();
    // Shown with no hide pending: only leaving the bar can start one.
    with(reader, [](Reader& r, fw::Context<Reader>&) {
      r.controls_visible = true;
      r.controls_task = fw::Task<void>();
      return 0;
    });
    win.move_to(win.center_of("reader-bottom"));
    // Under the touch layout a pointer on the bar is not recorded as resting there, so the flag
    // stays false.
    EXPECT_EQ(with(reader, [](Reader& r, fw::Context<Reader>&) { return r.pointer_over_controls; }),
              !touch);
    // Near the far corner of the 400 by 200 window and off the bar, so the hover ends.
    win.move_to({380, 190});
    EXPECT_FALSE(
        with(reader, [](Reader& r, fw::Context<Reader>&) { return r.pointer_over_controls; }));
    // A little more than the delay, so a timer started on leaving is certain to have run out.
    f.t.advance_clock(kControlsHideDelay + 100ms);
    f.t.run_until_parked();
    EXPECT_EQ(with(reader, [](Reader& r, fw::Context<Reader>&) { return r.controls_visible; }),
              touch)
        << "leaving the bar restarts the hide timer, but not under the touch layout";
  }
}

}  // namespace
}  // namespace velpra::ui::reader
