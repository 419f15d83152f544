/*
 * Runs the control actions on a reader opened from a link and checks the reader, the router's
 * location, the toasts and what reached the download queue. Most steps go through act, which calls
 * an action inside an update and then lets the work it started finish. Steps within a test build
 * on each other, so their order matters.
 */
#include "app/reader/actions.h"

#include <gtest/gtest.h>

#include "app/reader/testing/reader_fixture.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/router/router.h"

namespace velpra::ui::reader {
namespace {

using velpra::settings::PageFit;

// Stands in for the application's queue. A request is recorded before the answer is given, so
// refused ones are counted in `asked` too.
struct RecordingDownloads final : ChapterDownloadQueue {
  std::vector<ChapterDownloadRequest> asked;
  bool takes = true;
  bool enqueue_chapter_download(const ChapterDownloadRequest& request, fw::App&) override {
    asked.push_back(request);
    return takes;
  }
};

class ReaderActionsTest : public ::testing::Test, protected testing::OpenReaderFixture {
 protected:
  // The body's result is kept in a variable while pending work runs, so a body must return
  // something; those with nothing to report return 0.
  template <class F>
  auto act(const fw::Entity<Reader>& reader, F&& body) {
    auto out = with(reader, [&](Reader& r, fw::Context<Reader>& cx) { return body(r, cx); });
    f.t.run_until_parked();
    return out;
  }
  std::vector<vorl::components::Toast> toasts() {
    return f.t.update(
        [](fw::App& app) { return vorl::components::toast_store(app).get_untracked(app).toasts; });
  }
};

TEST_F(ReaderActionsTest, TheFitSelectTakesOptionIndicesOnly) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c1&page=1");
  struct Case {
    const char* value;
    PageFit fit;  // after the selection
  };
  // The cases share one reader, so a refused value must show the fit left by the case before: "7"
  // keeps Original from "6", and everything from "x" to " 0" keeps the LimitAll set by "+2".
  const Case cases[] = {{"6", PageFit::Original}, {"7", PageFit::Original},
                        {"+2", PageFit::LimitAll}, {"x", PageFit::LimitAll},
                        {"", PageFit::LimitAll},  {"+", PageFit::LimitAll},
                        {" 0", PageFit::LimitAll}, {"0", PageFit::LimitWidth}};
  for (const Case& c : cases) {
    const PageFit fit = act(reader, [&](Reader& r, fw::Context<Reader>& cx) {
      on_fit_select(r, c.value, f.win.window(), cx);
      return r.settings.get_untracked(cx).fit;
    });
    EXPECT_EQ(fit, c.fit) << '"' << c.value << '"';
  }
}

TEST_F(ReaderActionsTest, TheSliderGoesToItsPageAndTheGroupChoiceReplacesTheRoute) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c2&group=G&page=4");
  act(reader, [&](Reader& r, fw::Context<Reader>& cx) {
    // The reader starts on page 4, so the first call really moves. 1.9 is cut to page 1, -3.0 also
    // ends at index 0, and 3.0 reaches index 2, the place the group change has to keep.
    on_page_slider(r, 1.9f, f.win.window(), cx);
    EXPECT_EQ(r.current_page, 0u);
    on_page_slider(r, -3.0f, f.win.window(), cx);
    EXPECT_EQ(r.current_page, 0u);
    on_page_slider(r, 3.0f, f.win.window(), cx);
    EXPECT_EQ(r.current_page, 2u);
    return 0;
  });
  const std::size_t entries = router->history().size();
  act(reader, [&](Reader& r, fw::Context<Reader>& cx) {
    choose_group(r, "H", cx);
    return 0;
  });
  EXPECT_EQ(router->history().size(), entries) << "no history entry";
  EXPECT_EQ(vorl::router::fmt_location(router->location()),
            "/read?source=mangadex&manga=m1&chapter=c2&group=H")
      << "the page is left to the reader, not 0";
  // The choice itself only changed the route; the reader opens the other group's pages when it
  // renders with it.
  render(reader);
  act(reader, [](Reader& r, fw::Context<Reader>&) {
    EXPECT_EQ(r.open->group, "H");
    EXPECT_EQ(r.preferred_group, "H");
    EXPECT_EQ(r.current_page, 2u) << "the place is kept";
    return 0;
  });
}

// The foreign pair "from=updates" survives and the page is dropped. The kept pair now stands in
// front of the reader's own.
TEST_F(ReaderActionsTest, TheGroupChoiceKeepsTheQueryPairsOfOthers) {
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c2&group=G&page=4&from=updates");
  act(reader, [&](Reader& r, fw::Context<Reader>& cx) {
    choose_group(r, "H", cx);
    return 0;
  });
  EXPECT_EQ(vorl::router::fmt_location(router->location()),
            "/read?from=updates&source=mangadex&manga=m1&chapter=c2&group=H");
}

TEST_F(ReaderActionsTest, DownloadingQueuesWebChaptersOnlyAndToastsOnlyWhenQueued) {
  auto downloads = std::make_shared<RecordingDownloads>();
  f.t.update([&](fw::App& app) { set_reader_download_queue(app, downloads); });
  auto reader = open_at("/read?source=mangadex&manga=m1&chapter=c2&group=H&page=1");
  act(reader, [](Reader& r, fw::Context<Reader>& cx) {
    download_from_reader(r, cx);
    return 0;
  });
  ASSERT_EQ(downloads->asked.size(), 1u);
  // The group asked for is the one the chapter was opened in.
  EXPECT_EQ(downloads->asked[0], (ChapterDownloadRequest{"mangadex", "m1", "c2", "H"}));
  auto shown = toasts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(vorl::components::toast_plain_text(*shown[0].title), "Downloading the chapter");
  EXPECT_EQ(vorl::components::toast_plain_text(*shown[0].description),
            "It stays readable offline. Follow it in Downloads.");

  // The queue now refuses: the request still reaches it, making two in `asked`, but no second
  // toast may appear.
  downloads->takes = false;
  act(reader, [](Reader& r, fw::Context<Reader>& cx) {
    download_from_reader(r, cx);
    return 0;
  });
  EXPECT_EQ(toasts().size(), 1u) << "nothing queued: nothing said";

  act(reader, [](Reader& r, fw::Context<Reader>& cx) {
    r.source_id = "local";  // a series of the user's own files
    download_from_reader(r, cx);
    return 0;
  });
  // The two are the accepted and the refused request above; the local one would have been a third.
  EXPECT_EQ(downloads->asked.size(), 2u) << "own files never reach the queue";
}

}  // namespace
}  // namespace velpra::ui::reader
