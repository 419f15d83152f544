/*
 * Renders the reader's head band alone in a test window and checks what comes out: element bounds,
 * texts, accessible names and painted icons. The usual course is to show a route, change the
 * reader, the queue or the database, let the window settle and look again. Direct writes to the
 * database while a reader is shown need its queries invalidated before they can be seen.
 * `ChapterNavigation` extends `HeadBar` for the chapter options and the group select. The
 * fullscreen case opens a window on the fake platform instead, because the mode belongs to the
 * platform.
 */
#include "app/reader/view/head_bar.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "app/assets/icons.h"
#include "app/data/observed_queries.h"
#include "app/reader/marks.h"
#include "app/reader/settings/panel.h"
#include "app/reader/view/testing/view_fixture.h"
#include "app/services/download_queue_state.h"
#include "framework/testing/fake_platform_window.h"
#include "framework/window/window_host.h"
#include "src/archives/local_series.h"
#include "src/storage/downloads.h"
#include "src/storage/read_marks.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/router/links.h"

namespace velpra::ui::testing {
namespace {

using reader::ChapterDownloadLook;
using reader::ReaderSettings;

// The band is positioned absolutely, so it gets a relative box of the window's full size to
// stretch across.
fw::AnyElement head_only(Reader& r, const ReaderSettings& s, fw::Window& w, fw::Context<Reader>& cx) {
  return fw::AnyElement(fw::div().size_full().relative().child(reader::render_reader_head(r, s, w, cx)));
}

// The same source and series as in the routes below, so records written straight to storage are
// the ones the shown reader asks for.
const records::SeriesRef kSeries{records::SourceId{"mangadex"}, records::MangaId{"m1"}};

class HeadBar : public ::testing::Test, public ReaderViewFixture {
 protected:
  HeadBar() {
    // Done before a case shows the reader, so the icons are known at the first render and painted
    // ones can be compared with the collection's.
    f.t.update([](fw::App& app) {
      EXPECT_TRUE(
          vorl::components::register_icon_collection(app, ui::assets::app_icon_collection()));
    });
  }
  // Needed after a write to storage that should reach a shown reader. Invalidating only starts the
  // reload; the repeated settling lets the query, the reader and the drawing follow one after
  // another.
  void state_changed() {
    f.t.update([](fw::App& app) { data::invalidate_db_queries(app); });
    for (int i = 0; i < 5; ++i) settle();
  }
  // Tells the button's state by its accessible name. The result is empty when neither name is
  // there, which fails a comparison with either.
  std::string bookmark_name() {
    for (const char* name : {"Bookmark this page", "Remove the bookmark"})
      if (node_named(name)) return name;
    return {};
  }
};

TEST_F(HeadBar, WithoutAnOpenChapterOnlyTheWayOut) {
  // The series has no chapter "nope": its data loads, so the title shows, but no chapter opens.
  show("/read?source=mangadex&manga=m1&chapter=nope", head_only);
  EXPECT_TRUE(has("reader-close"));
  EXPECT_TRUE(shows_text("Vinland Saga"));
  EXPECT_FALSE(has("reader-chapter-line"));
  EXPECT_FALSE(has("reader-previous-chapter"));
  EXPECT_TRUE(has("reader-chapters"));  // the surface stays, empty
  EXPECT_EQ(with(*shown_reader, [](Reader& r, fw::Context<Reader>& cx) {
              return reader::chapter_download_look(r, cx);
            }),
            ChapterDownloadLook::Absent);
}

TEST_F(HeadBar, ChapterLineMarksIncognitoAndDownloadedPages) {
  show("/read?source=mangadex&manga=m1&chapter=c2&group=G&page=1", head_only);
  EXPECT_TRUE(shows_text("Ch. 2"));
  EXPECT_FALSE(has("reader-incognito"));
  EXPECT_FALSE(has("reader-downloaded-mark"));
  // These are plain fields, not signals, so the change needs `notify` to be drawn.
  change([](Reader& r, fw::Context<Reader>& cx) {
    r.incognito = true;
    pages(r).answer_flag = true;
    cx.notify();
  });
  EXPECT_TRUE(shows_text("Incognito \u00b7"));
  const auto mark = *f.win.find(fw::ElementId("reader-downloaded-mark"));
  const auto incognito = *f.win.find(fw::ElementId("reader-incognito"));
  EXPECT_LT(mark.origin.x, incognito.origin.x);  // the downloaded mark comes first
}

TEST_F(HeadBar, TheIncognitoMarkLeadsWithItsIconAndExplainsItself) {
  show("/read?source=mangadex&manga=m1&chapter=c2&group=G&page=1", head_only);
  change([](Reader& r, fw::Context<Reader>& cx) {
    r.incognito = true;
    cx.notify();
  });
  EXPECT_EQ(icon_inside(f.win.window(), fw::ElementId("reader-incognito")),
            icon("i-lucide-hat-glasses"));
  const char* tip = "Incognito: this reading isn't recorded";
  // Without this check, a name found after hovering could belong to the mark itself and not to a
  // tooltip.
  EXPECT_EQ(node_named(tip), nullptr);
  f.win.move_to(f.win.center_of(fw::ElementId("reader-incognito")));
  f.win.advance_clock(std::chrono::milliseconds(800));
  EXPECT_NE(node_named(tip), nullptr) << "hovering the mark shows its tooltip\n" << texts();
}

TEST_F(HeadBar, BookmarkButtonFollowsThisPageOfThisChapter) {
  show("/read?source=mangadex&manga=m1&chapter=c1&page=1", head_only);
  EXPECT_EQ(bookmark_name(), "Bookmark this page");
  click("reader-bookmark");
  state_changed();
  EXPECT_EQ(bookmark_name(), "Remove the bookmark");
  // The click gave the keys back to the reader.
  EXPECT_TRUE(with(*shown_reader, [&](Reader& r, auto&) { return r.focus.is_focused(f.win.window()); }));

  change([](Reader& r, fw::Context<Reader>& cx) {
    // The route counts pages from 1 and `current_page` from 0, so this is the second page, which
    // has no bookmark.
    r.current_page = 1;
    cx.notify();
  });
  EXPECT_EQ(bookmark_name(), "Bookmark this page");
}

TEST_F(HeadBar, AnotherChaptersBookmarkOnTheSamePageDoesNotCount) {
  show("/read?source=mangadex&manga=m1&chapter=c3&page=1", head_only);
  change([](Reader& r, fw::Context<Reader>& cx) { reader::toggle_page_bookmark(r, cx); });
  state_changed();
  EXPECT_EQ(bookmark_name(), "Remove the bookmark");
  // Another chapter at the same page number: a comparison by page alone would still offer to
  // remove the bookmark here.
  navigate("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  render(*shown_reader);
  settle();
  EXPECT_EQ(bookmark_name(), "Bookmark this page");
}

TEST_F(HeadBar, DownloadItemByRecordQueueAndSource) {
  show("/read?source=mangadex&manga=m1&chapter=c2&group=G&page=1", head_only);
  auto look = [&] {
    return with(*shown_reader, [](Reader& r, fw::Context<Reader>& cx) {
      return reader::chapter_download_look(r, cx);
    });
  };
  // The test has installed no queue signal and saved no record yet, which leaves the offer.
  EXPECT_EQ(look(), ChapterDownloadLook::Offered);

  auto queue = f.t.update([](fw::App& app) {
    return vorl::use::Signal<services::DownloadQueueState>(services::DownloadQueueState{}, app);
  });
  f.t.update([&](fw::App& app) { services::set_download_queue_state_signal(app, queue); });
  f.t.update([&](fw::App& app) {
    queue.set(services::DownloadQueueState{.queued = {{"mangadex", "m1", "c2"}}}, app);
  });
  EXPECT_EQ(look(), ChapterDownloadLook::Downloading);

  records::DownloadRecord record;
  record.source_id = kSeries.first;
  record.manga_id = kSeries.second;
  record.chapter_id = records::ChapterId{"c2"};
  record.status = records::DownloadStatus::Complete;
  ASSERT_TRUE(storage::save_download_record(*f.database, record).has_value());
  state_changed();
  EXPECT_EQ(look(), ChapterDownloadLook::Downloaded);  // complete wins over the queue entry
}

TEST_F(HeadBar, TheMoreMenuOffersTheDownloadOnlyForWebChapters) {
  auto queue = f.t.update([](fw::App& app) {
    return vorl::use::Signal<services::DownloadQueueState>(services::DownloadQueueState{}, app);
  });
  // Set before the first render, so the menu is built with this signal and can follow its later
  // values.
  f.t.update([&](fw::App& app) { services::set_download_queue_state_signal(app, queue); });
  show("/read?source=mangadex&manga=m1&chapter=c2&group=G&page=1", head_only);
  change([](Reader& r, fw::Context<Reader>& cx) { r.actions_menu_open.set(true, cx); });
  f.win.advance_clock(std::chrono::milliseconds(400));  // the menu has moved in
  settle();
  const auto* offered = node_named("Download this chapter");
  ASSERT_NE(offered, nullptr);
  EXPECT_FALSE(offered->properties.disabled);

  f.t.update([&](fw::App& app) {
    // The chapter sits in `current` here and in `queued` in the case before; both have to read as
    // downloading.
    queue.set(services::DownloadQueueState{.current = services::ChapterKey{"mangadex", "m1", "c2"}},
              app);
  });
  // The menu is not opened again: the change of the signal alone has to rebuild its items.
  settle();
  const auto* running = node_named("Downloading\u2026");
  ASSERT_NE(running, nullptr) << "the open menu follows the queue\n" << texts();
  EXPECT_TRUE(running->properties.disabled);
  EXPECT_EQ(node_named("Download this chapter"), nullptr);

  // The queue skips a series of the user's own files, so the menu offers nothing to download.
  change([](Reader& r, fw::Context<Reader>& cx) {
    // Only the source id changes. The chapter stays open, so the missing item is due to the source
    // and not to the lack of a chapter.
    r.source_id = std::string(archives::kLocalSourceId);
    cx.notify();
  });
  EXPECT_FALSE(has("reader-download"));
  EXPECT_NE(node_named("Open the series"), nullptr) << "the rest of the menu stays\n" << texts();
}

TEST_F(HeadBar, OpenTheSeriesIsALinkToTheSeriesPage) {
  show("/read?source=mangadex&manga=m1&chapter=c2&group=G&page=1", head_only);
  change([](Reader& r, fw::Context<Reader>& cx) { r.actions_menu_open.set(true, cx); });
  f.win.advance_clock(std::chrono::milliseconds(400));  // the menu has moved in
  settle();
  const auto* item = node_named("Open the series");
  ASSERT_NE(item, nullptr) << texts();
  // The node's value exposes the route as a link target, so the item is known as a link before it
  // is clicked.
  EXPECT_EQ(item->properties.value, vorl::router::fmt_link_target(series_route_path("mangadex", "m1")));
  const vorl::router::WindowId id{0};
  // Link clicks go to the navigator registered for a window. This ties it to the test's router,
  // whose location is checked after the click.
  f.t.update([&](fw::App& app) {
    vorl::router::register_link_navigator(id, router->navigator(), std::span(&id, 1), app);
  });
  f.win.click(item->bounds.center());
  settle();
  EXPECT_EQ(router->location().path, series_route_path("mangadex", "m1").path);
}

TEST_F(HeadBar, BandHeightAndFullscreenFollowTouchMode) {
  show("/read?source=mangadex&manga=m1&chapter=c1&page=1", head_only);
  EXPECT_FLOAT_EQ(f.win.find(fw::ElementId("reader-head"))->size.height, 112);
  EXPECT_TRUE(has("reader-fullscreen"));
  // Both changes are needed for the taller band: at 500 px without the touch layout it would keep
  // its single row. The fullscreen button goes with the touch layout alone.
  f.t.update([](fw::App& app) { app.set_global(vorl::components::ResponsiveLayout{1}); });
  f.win.resize({500, 600});
  settle();
  EXPECT_FLOAT_EQ(f.win.find(fw::ElementId("reader-head"))->size.height, 168);
  EXPECT_FALSE(has("reader-fullscreen"));
}

// From the medium width on, and at any width without the touch layout, one row at the top of the
// band: the heading, the chapter navigation and the actions centred on one line. Below it the
// navigation takes a row of its own, no wider than the band, its controls wrapping.
TEST_F(HeadBar, TheBandArrangesItsGroupsByTheWidthClass) {
  struct Case {
    bool touch;
    float width;
    bool one_row;
  };
  const Case cases[] = {{false, 500, true},
                        {true, 1180, true},
                        {true, 900, true},
                        {true, 700, false},
                        {true, 360, false}};
  // Two groups: the group select makes the navigation wider than the narrowest band.
  show("/read?source=mangadex&manga=m1&chapter=c2&group=H&page=1", head_only);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    f.t.update([&](fw::App& app) {
      app.set_global(vorl::components::ResponsiveLayout{static_cast<std::uint8_t>(c.touch)});
    });
    f.win.resize({c.width, 600});
    settle();
    const auto band = *f.win.find(fw::ElementId("reader-head"));
    const auto heading = *f.win.find(fw::ElementId("reader-heading"));
    const auto chapters = *f.win.find(fw::ElementId("reader-chapters"));
    const auto actions = *f.win.find(fw::ElementId("reader-actions"));
    const auto middle = [](const fw::Bounds& b) { return b.top() + b.size.height / 2; };
    if (c.one_row) {
      EXPECT_FLOAT_EQ(middle(chapters), middle(heading));
      EXPECT_FLOAT_EQ(middle(actions), middle(heading));
      // The 12 is the band's top padding. Groups of different heights are centred on one line, so
      // only the tallest touches it and the smallest top is the one to compare.
      EXPECT_FLOAT_EQ(std::min({heading.top(), chapters.top(), actions.top()}), band.top() + 12)
          << "the row starts at the top of the band";
      EXPECT_LT(std::max({heading.bottom(), chapters.bottom(), actions.bottom()}), band.top() + 72)
          << "the row ends above the hints under the bar";
      // Leaves out the 500 px row, which here also has to hold the group select. Another case
      // checks that width with a chapter that has no such select.
      if (c.touch) {
        EXPECT_GE(chapters.left(), heading.right());
        EXPECT_LE(chapters.right(), actions.left());
      }
      continue;
    }
    EXPECT_FLOAT_EQ(middle(heading), middle(actions)) << "the first row";
    EXPECT_GE(chapters.top(), heading.bottom());
    // The 12 px on each side are the band's horizontal padding of 0.75 rem at 16 px to the rem.
    EXPECT_GE(chapters.left(), band.left() + 12);
    EXPECT_LE(chapters.right(), band.right() - 12) << "the navigation overflows the band";
    EXPECT_NEAR(chapters.left() - band.left(), band.right() - chapters.right(), 0.5f) << "centred";
    const auto previous = *f.win.find(fw::ElementId("reader-previous-chapter"));
    const auto group = *f.win.find(fw::ElementId("reader-group"));
    EXPECT_LE(group.right(), chapters.right());
    // At 360 px the padding leaves 336, less than the 190 and 150 px of the two selects alone, so
    // they cannot share a line.
    if (c.width < 400) {
      EXPECT_GT(group.top(), previous.bottom()) << "the group select wraps";
    }
  }
}

// The window's mode is the platform's: a window of the fake platform, put in and out of
// fullscreen as the window manager would.
TEST_F(HeadBar, TheFullscreenButtonSaysWhichWayItGoes) {
  // Installed before the window is opened, so that window is backed by the fake platform and its
  // mode can be switched from here.
  auto platform = fw::testing::install_fake_windows(f.t.app());
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  auto window =
      fw::open_window(f.t.app(), {}, [&](fw::Window&, fw::App&) { return fw::AnyView(reader); });
  ASSERT_TRUE(window);
  auto* native = platform->last();
  // Requests a frame and runs the pending work first, so the icon is that of the present mode. If
  // the window can no longer be updated, an empty document takes the icon's place.
  const auto drawn_icon = [&] {
    native->refresh();
    f.t.run_until_parked();
    return f.t.update([&](fw::App& app) {
      return fw::update_window(app, *window,
                               [](fw::Window& w, fw::PlatformWindow&, fw::App&) {
                                 return icon_inside(w, fw::ElementId("reader-fullscreen"));
                               })
          .value_or(fw::SvgDocument());
    });
  };
  const auto named = [&](std::string_view name) {
    for (const auto& node : native->accessibility_tree().nodes)
      if (node.name == name) return true;
    return false;
  };
  struct Case {
    fw::WindowMode mode;
    const char* icon;
    const char* tooltip;
  };
  const Case cases[] = {{fw::WindowMode::Windowed, "i-lucide-maximize", "Fullscreen"},
                        {fw::WindowMode::Fullscreen, "i-lucide-minimize", "Leave fullscreen"},
                        {fw::WindowMode::Windowed, "i-lucide-maximize", "Fullscreen"}};
  for (const Case& c : cases) {
    // Skipped when the window is already in the wanted mode, since a toggle would leave it. The
    // report then passes the change on to the window, as a platform event would.
    if (native->mode() != c.mode) {
      native->toggle_fullscreen();
      native->report_moved_or_mode_changed();
    }
    EXPECT_EQ(drawn_icon(), icon(c.icon)) << c.icon;
    EXPECT_TRUE(named(c.tooltip)) << c.tooltip;
  }
}

// A row too tight for all three groups: the heading shrinks, the navigation and the actions keep
// their widths and nothing overlaps.
TEST_F(HeadBar, InATightRowTheHeadingGivesWay) {
  show("/read?source=mangadex&manga=m1&chapter=c1&page=1", head_only);
  const float natural = f.win.find(fw::ElementId("reader-heading"))->size.width;
  const float navigation = f.win.find(fw::ElementId("reader-chapters"))->size.width;
  const float actions_width = f.win.find(fw::ElementId("reader-actions"))->size.width;
  f.win.resize({500, 600});
  settle();
  const auto heading = *f.win.find(fw::ElementId("reader-heading"));
  const auto chapters = *f.win.find(fw::ElementId("reader-chapters"));
  const auto actions = *f.win.find(fw::ElementId("reader-actions"));
  EXPECT_LT(heading.size.width, natural);
  EXPECT_FLOAT_EQ(chapters.size.width, navigation);
  EXPECT_FLOAT_EQ(actions.size.width, actions_width);
  EXPECT_GE(chapters.left(), heading.right());
  EXPECT_LE(chapters.right(), actions.left());
}

TEST_F(HeadBar, ASqueezedHeadingCutsItsMarksAtItsEdge) {
  show("/read?source=mangadex&manga=m1&chapter=c1&page=1", head_only);
  change([](Reader& r, fw::Context<Reader>& cx) {
    pages(r).answer_flag = true;
    cx.notify();
  });
  f.win.resize({500, 600});
  settle();
  const auto heading = *f.win.find(fw::ElementId("reader-heading"));
  const auto mark = *f.win.find(fw::ElementId("reader-downloaded-mark"));
  // The condition that gives the loop below its meaning: a mark that fits inside the heading would
  // pass the clipping check without proving anything.
  ASSERT_GT(mark.right(), heading.right()) << "the row is tight enough to squeeze the mark";
  // Whatever of the mark's icon shows lies inside the heading.
  for (const auto& p : f.win.window().scene().primitives) {
    const auto* svg = std::get_if<fw::PaintSvg>(&p.kind);
    if (!svg || svg->bounds.left() < mark.left() || svg->bounds.left() >= mark.right()) continue;
    // The bounds say where the icon is laid out and the clip where it may show, so its visible
    // right end is the smaller of the two.
    const float shown_right = std::min(svg->bounds.right(), p.clip.right());
    EXPECT_LE(shown_right, heading.right()) << "the mark is drawn past the heading's edge";
  }
}

TEST_F(HeadBar, LongTitlesAreCutInsideTheHeading) {
  // Mixes scripts and ends in 200 letters without a space, so the title cannot be made to fit by
  // breaking it between words.
  series.manifest.manga.title = std::string(20, 'x') + " 進撃の巨人 " + std::string(200, 'y');
  show("/read?source=mangadex&manga=m1&chapter=c1&page=1", head_only);
  const auto heading = *f.win.find(fw::ElementId("reader-heading"));
  const auto actions = *f.win.find(fw::ElementId("reader-actions"));
  EXPECT_LE(heading.size.width, 380);
  EXPECT_LE(actions.origin.x + actions.size.width, 800);
  EXPECT_GE(actions.size.width, 4 * 28.0f);  // the actions kept their size
}

class ChapterNavigation : public HeadBar {
 protected:
  // Calls `chapter_options` directly instead of reading the drawn list, so the options can be
  // checked while the select is closed as well.
  std::vector<vorl::components::ListboxItem> options() {
    return with(*shown_reader,
                [](Reader& r, fw::Context<Reader>& cx) { return reader::chapter_options(r, cx); });
  }
  void set_menu_open(bool open) {
    with(*shown_reader, [open](Reader& r, fw::Context<Reader>& cx) {
      r.chapters_menu_open.set(open, cx);
      return 0;
    });
    settle();
  }
};

TEST_F(ChapterNavigation, EveryChapterIsAnOptionWithItsVolumeAndReadMarkOpenOrClosed) {
  series.manifest.chapters[1].volume = "3";
  // Spaces and mixed case around a word for "none": the option must come out without a description
  // and not as "Volume n/A".
  series.manifest.chapters[2].volume = " n/A ";
  // Written before the reader is shown, so its first load already finds the mark and no
  // invalidation is needed.
  ASSERT_TRUE(storage::set_chapter_read(*f.database, kSeries,
                                        std::vector<records::ChapterId>{records::ChapterId{"c1"}},
                                        true, 100)
                  .has_value());
  show("/read?source=mangadex&manga=m1&chapter=c2&group=G&page=1", head_only);
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "open" : "closed");
    set_menu_open(open);
    const auto all = options();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].value, "0");
    EXPECT_EQ(all[3].value, "3");
    EXPECT_EQ(all[1].description, "Volume 3");
    EXPECT_EQ(all[2].description, std::nullopt);
    EXPECT_TRUE(all[0].leading.has_value());  // c1 is read
    EXPECT_FALSE(all[2].leading.has_value());
  }
}

TEST_F(ChapterNavigation, ANewReadStateMarksTheOptionsOfTheOpenList) {
  show("/read?source=mangadex&manga=m1&chapter=c2&group=G&page=1", head_only);
  set_menu_open(true);
  // Index 2 is c3, the chapter marked as read next.
  EXPECT_FALSE(options()[2].leading.has_value());
  ASSERT_TRUE(storage::set_chapter_read(*f.database, kSeries,
                                        std::vector<records::ChapterId>{records::ChapterId{"c3"}},
                                        true, 100)
                  .has_value());
  state_changed();
  EXPECT_TRUE(options()[2].leading.has_value()) << "read while the list stayed open";
}

TEST_F(ChapterNavigation, GroupSelectOnlyForSeveralGroups) {
  show("/read?source=mangadex&manga=m1&chapter=c1&page=1", head_only);
  EXPECT_TRUE(has("reader-chapter"));
  EXPECT_FALSE(has("reader-group"));
  EXPECT_FALSE(has("reader-group-divider"));
  // c2 has two groups where c1 does not, so the select and its divider have to appear together
  // after the move.
  navigate("/read?source=mangadex&manga=m1&chapter=c2&group=H&page=1");
  render(*shown_reader);
  settle();
  EXPECT_TRUE(has("reader-group"));
  EXPECT_TRUE(has("reader-group-divider"));
}

TEST_F(ChapterNavigation, EndsOfTheListAndTypedValues) {
  show("/read?source=mangadex&manga=m1&chapter=c1&page=1", head_only);
  const auto before = router->location();
  click("reader-previous-chapter");
  EXPECT_EQ(router->location(), before);  // the first chapter has none before it

  // The select's handler ignores a value without an index, so these decide what a typed value can
  // open: a leading plus is accepted, a letter or a leading space is not.
  EXPECT_EQ(reader::choice_index("+3"), 3u);
  EXPECT_EQ(reader::choice_index("x"), std::nullopt);
  EXPECT_EQ(reader::choice_index(" 3"), std::nullopt);
}

}  // namespace
}  // namespace velpra::ui::testing
