/*
 * Feeds shares of files, links and text to handle_received_share and checks the outcome: an
 * import, an opened route or an error toast. SharesTest gives the handler a window of lambdas that
 * record their calls, so its tests see which path a share took and with what arguments.
 * RouterSharesTest uses the window of router_share_window instead and follows shared archives as
 * far as the rows of the library database. Lookups and imports finish after the handler has
 * returned, so both let the app run on before they read results.
 */
#include "app/notify/shares.h"

#include <gtest/gtest.h>

#include "app/library_folders/testing_fixture.h"
#include "app/routes/route_query.h"
#include "app/settings/persisted.h"
#include "framework/app/test_app.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/use/storage.h"

namespace velpra::ui::notify {
namespace {

// The window's lambdas capture this and write into the fixture's own vectors, so they must not run
// once the fixture is gone.
class SharesTest : public ::testing::Test {
 protected:
  SharesTest() {
    vorl::use::set_storage_folder(t.app(), folder.path());
    window.import_archives = [this](std::vector<std::filesystem::path> archives, fw::App&) {
      imported.push_back(std::move(archives));
    };
    window.open = [this](const vorl::router::Location& at, fw::App&) { opened.push_back(at); };
    window.resolve_chapter = [this](std::string chapter_id, fw::App&) {
      looked_up.push_back(chapter_id);
      return answer_lookup(lookup_answer);
    };
  }
  // Quitting in the destructor's body ends the app while the recording vectors and the scratch
  // folder still exist; t is declared first and is therefore destroyed after them.
  ~SharesTest() override { t.quit(); }

  // Takes the answer by value, so the coroutine frame owns a copy and a later change of
  // lookup_answer cannot reach a lookup already started.
  static fw::Task<links::LinkRoute> answer_lookup(links::LinkRoute answer) { co_return answer; }

  void share(vorl::use::ReceivedShare shared) {
    t.update([&](fw::App& app) { handle_received_share(shared, window, app); });
    // A chapter lookup is awaited in a task, so its route or toast is there only after the app has
    // run until nothing is left to do.
    t.run_until_parked();
  }
  // (title, description, icon) of each toast.
  std::vector<std::tuple<std::string, std::string, std::string>> toasts() {
    std::vector<std::tuple<std::string, std::string, std::string>> out;
    for (const auto& toast :
         vorl::components::toast_store(t.app()).get_untracked(t.app()).toasts) {
      // Checked in the loop, so each test that reads the toasts also proves that they are errors.
      EXPECT_EQ(toast.color, vorl::theme::ColorRole::Error);
      out.emplace_back(toast.title ? vorl::components::toast_plain_text(*toast.title) : "",
                       toast.description ? vorl::components::toast_plain_text(*toast.description)
                                         : "",
                       toast.icon.value_or(""));
    }
    return out;
  }

  fw::TestApp t;
  vorl::testing::ScratchFolder folder;
  ShareWindow window;
  std::vector<std::vector<std::filesystem::path>> imported;
  std::vector<vorl::router::Location> opened;
  std::vector<std::string> looked_up;
  // A lookup fails unless a test puts a route here before it shares.
  links::LinkRoute lookup_answer = std::unexpected(std::string("The chapter was not found."));
};

constexpr std::string_view kSharedChapterId = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

TEST_F(SharesTest, ArchivesAreImportedInOrderAndOtherFilesIgnoredBesideThem) {
  share({.files = {"/x/one.ZIP", "/x/notes.pdf", "/x/two.cbz"},
         .text = "https://mangadex.org/title/abc"});
  // Both archives arrive in one call, not in one call per file.
  ASSERT_EQ(imported.size(), 1u);
  EXPECT_EQ(imported[0], (std::vector<std::filesystem::path>{"/x/one.ZIP", "/x/two.cbz"}));
  // The link in the text is not opened once the share holds an archive, and the PDF beside the
  // archives raises no toast.
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(toasts().empty());
}

TEST_F(SharesTest, OtherFilesAloneAreRefusedWithAToast) {
  share({.files = {"/x/notes.pdf"}});
  EXPECT_TRUE(imported.empty());
  EXPECT_EQ(toasts(), (std::vector<std::tuple<std::string, std::string, std::string>>{
                          {"Velpra opens CBZ and ZIP archives",
                           "Share a comic archive, or a link to a series.",
                           "i-lucide-circle-alert"}}));
}

TEST_F(SharesTest, ALinkOpensItsSeriesOrChapterOrSaysWhyItCannot) {
  share({.url = "https://mangadex.org/title/abc/some-name"});
  // A link may come as plain text too. Here "imgur/abc/1/3" becomes source "cubari-proxy:imgur",
  // series "imgur:abc", chapter "1" and page 3.
  share({.text = "https://cubari.moe/read/imgur/abc/1/3/"});
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], series_route_path("mangadex", "abc"));
  EXPECT_EQ(opened[1], reader_route_path("cubari-proxy:imgur", "imgur:abc", "1", 3));

  share({.text = "https://mangadex.org/author/1"});
  // An empty share is expected to do nothing: the single toast below belongs to the author link
  // before it.
  share({});
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_EQ(toasts(), (std::vector<std::tuple<std::string, std::string, std::string>>{
                          {"The shared link can't be opened",
                           "This MangaDex link names no title or chapter.",
                           "i-lucide-circle-alert"}}));
}

TEST_F(SharesTest, AMangaDexChapterIsLookedUpAndOpensOrShowsTheLookupsText) {
  const std::string link = "https://mangadex.org/chapter/" + std::string(kSharedChapterId);
  share({.url = link});
  EXPECT_EQ(looked_up, std::vector<std::string>{std::string(kSharedChapterId)});
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(toasts(), (std::vector<std::tuple<std::string, std::string, std::string>>{
                          {"The shared link can't be opened", "The chapter was not found.",
                           "i-lucide-circle-alert"}}));

  // The same link now gets a route as its answer, so the one entry in opened comes from the second
  // share.
  lookup_answer = reader_route_path("mangadex", "m", std::string(kSharedChapterId), std::nullopt);
  share({.url = link});
  EXPECT_EQ(opened, std::vector<vorl::router::Location>{*lookup_answer});
}

// The window's own share path: shared archives become local series of the library through the
// library's import, which reports as it does for picked files.
class RouterSharesTest : public library_folders::testing::LibraryFoldersFixture {
 protected:
  RouterSharesTest() {
    vorl::router::RouterOptions options;
    options.routes = std::make_shared<ui::testing::AnyPathRoutes>("Page");
    options.initial = vorl::router::parse_path_location("/library");
    router = *t.update([&](fw::App& app) { return vorl::router::create_router_state(options, app); });
    t.run_until_parked();
  }
  // router_share_window takes a weak pointer, so this member is what keeps the router's state
  // alive during the test.
  std::shared_ptr<vorl::router::RouterState> router;
};

TEST_F(RouterSharesTest, SharedArchivesAreAddedToTheLibrary) {
  const auto in = dir("shared");
  cbz(in / "Kestrel.zip", "Kestrel");
  cbz(in / "Heron.CBZ", "Heron");
  archives::testing::write_file(in / "notes.pdf", "not a comic");
  t.update([&](fw::App& app) {
    handle_received_share({.files = {in / "Kestrel.zip", in / "notes.pdf", in / "Heron.CBZ"}},
                          router_share_window(router), app);
  });
  // The import reports with a toast when it is done, so the database is read only after one has
  // appeared.
  ASSERT_TRUE(t.run_until([&] { return !toast_titles().empty(); }));
  EXPECT_EQ(toast_titles(), std::vector<std::string>{"Added 2 series"});
  // Sorting by title makes the result independent of the import order: Kestrel was shared first
  // but is listed second.
  EXPECT_EQ(storage::testing::rows(*db, "SELECT title FROM library WHERE source_id = 'local' ORDER BY title"),
            (std::vector<std::string>{"Heron", "Kestrel"}));
  EXPECT_EQ(local_rows(), 2u);
}

}  // namespace
}  // namespace velpra::ui::notify
