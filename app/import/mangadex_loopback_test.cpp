// The MangaDex follows import from the dialog's state to the library, with a loopback HTTPS
// server as MangaDex's sign-in service and API.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/import/mangadex_import.h"
#include "app/pages/testing/page_fixture.h"
#include "app/settings/persisted.h"
#include "framework/app/test_app.h"
#include "framework/io/asio_bridge.h"
#include "framework/io/io_runtime.h"
#include "src/net/testing/https_test_server.h"
#include "src/sources/network_stack.h"
#include "src/storage/library.h"
#include "ui-library/components/feedback/toast.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/use/storage.h"

namespace velpra::ui::import {
namespace {

using net::testing::HttpsTestServer;
using net::testing::RecordedRequest;
using net::testing::TestAnswer;

// Starts with "/auth" because SetUp gives the client `base_url() + "/auth"` as its sign-in host,
// while API calls go under "/api". One server can so play both services, and routes tell them
// apart by path alone.
constexpr std::string_view kTokenPath = "/auth/realms/mangadex/protocol/openid-connect/token";

// Joins ready-made JSON objects with commas; the first gets none because `data` is still empty, so
// no items give `"data":[]`. `limit` is a fixed 100 whatever the number of items, while `offset`
// and `total` are the caller's, which lets a test serve short pages. Doubled braces are fmt's
// escape for literal ones.
std::string follows_page(const std::vector<std::string>& items, std::uint64_t offset,
                         std::uint64_t total) {
  std::string data;
  for (const auto& i : items) data += (data.empty() ? "" : ",") + i;
  return fmt::format(
      R"({{"result":"ok","response":"collection","data":[{}],"limit":100,"offset":{},"total":{}}})",
      data, offset, total);
}

// The id goes into the JSON unescaped and into the title too, so "a" gives "Title a". The default
// rating keeps a series clear of the adult filter, so a test names a rating only where the filter
// matters.
std::string series_json(std::string_view id, std::string_view rating = "safe") {
  return fmt::format(
      R"({{"id":"{}","type":"manga","attributes":{{"title":{{"en":"Title {}"}},"contentRating":"{}"}}}})",
      id, id, rating);
}

class MangaDexLoopbackTest : public ::testing::Test {
 protected:
  // Builds a real client against the loopback server and hands it to the services through the
  // factory argument, so the import reaches it the way it would in the app. Spacing is zero so
  // that consecutive requests aren't held apart, and the server's own CA has to be added for its
  // certificate to be accepted.
  void SetUp() override {
    mangadex::ClientConfig config;
    config.hosts.api = server.base_url() + "/api";
    config.hosts.auth = server.base_url() + "/auth";
    config.spacing = std::chrono::milliseconds(0);
    config.http.allow_loopback = true;
    config.http.extra_ca_pem = server.ca_pem();
    auto stack = std::make_shared<sources::NetworkStack>();
    stack->io = &fw::io::io_context();
    stack->mangadex = *mangadex::build_mangadex_client(fw::io::io_context(), config);
    stack_ = stack;
    vorl::use::set_storage_folder(t.app(), folder.path() / "settings");
    t.update([&](fw::App& app) {
      start::install_services(
          app, db, folder.path(),
          [stack](const std::filesystem::path&, std::shared_ptr<storage::LibraryDatabase>)
              -> std::expected<start::SharedNetworkStack, std::string> { return stack; });
    });
  }

  // The import lets go of the client on an I/O thread after its answer is out; it must be ours
  // alone again before it and the server go.
  void TearDown() override {
    t.run_until_parked();
    // Bounds the poll below: a reference that is never released fails the test after ten seconds
    // instead of hanging it. The steady clock keeps the limit unaffected by changes to the system
    // time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (stack_->mangadex.use_count() > 1) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the import kept the client";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Takes a pointer to member so that one helper serves all four fields, for example
  // `type(&MangaDexImport::username, "reader")`.
  void type(fw::Entity<vorl::components::InputState> MangaDexImport::*field, std::string text) {
    t.update([&](fw::App& app) {
      vorl::components::update_input_text(dialog.read(app).*field, app, std::move(text));
    });
  }
  // The spaces around the client id and the password are deliberate. The sign-in body is expected
  // to carry the id trimmed and the password untouched, so removing them here would leave both
  // rules untested.
  void fill(std::string secret = "secret") {
    type(&MangaDexImport::client_id, " personal-client ");
    type(&MangaDexImport::client_secret, std::move(secret));
    type(&MangaDexImport::username, "reader");
    type(&MangaDexImport::password, " pass word ");
  }
  // Presses "Import follows" and waits for the import's end.
  void import_follows() {
    t.update([&](fw::App& app) {
      dialog.update(app, [](MangaDexImport& d, fw::Context<MangaDexImport>& cx) {
        start_mangadex_import(d, cx);
      });
    });
    // `busy` is the end signal for success and failure alike. It is also false before a start, so
    // a refused start would end this wait at once; tests must check the outcome as well.
    ASSERT_TRUE(t.run_until([&] { return !dialog.read(t.app()).busy; }));
  }
  // Toasts without a description are passed over, so an empty result means that no toast with a
  // description was shown.
  std::vector<std::string> toast_descriptions() {
    std::vector<std::string> out;
    const auto store =
        t.update([](fw::App& app) { return vorl::components::toast_store(app).get_untracked(app); });
    for (const auto& toast : store.toasts)
      if (toast.description) out.push_back(vorl::components::toast_plain_text(*toast.description));
    return out;
  }

  // Member order matters: `dialog` is made through `t`, so `t` has to be declared before it, and
  // reverse destruction then releases the dialog's entity while its app still exists.
  fw::TestApp t;
  vorl::testing::ScratchFolder folder;
  std::shared_ptr<storage::LibraryDatabase> db =
      std::make_shared<storage::LibraryDatabase>(storage::testing::memory_database());
  HttpsTestServer server{fw::io::io_context()};
  std::shared_ptr<sources::NetworkStack> stack_;
  // Runs during construction, before SetUp installs the services, so creating the dialog's state
  // must not depend on them.
  fw::Entity<MangaDexImport> dialog = t.update([](fw::App& app) {
    return mangadex_client_form_state(app);
  });
};

// Four follows cover the four outcomes: "a" is added with its mapped status, "b" has no status and
// falls back to reading, "c" is already in the library, and "x" is adult while adult series are
// off. That makes 2 added, 1 already there and 1 left out.
TEST_F(MangaDexLoopbackTest, FollowsComeOverWithTheirStatuses) {
  server.route(std::string(kTokenPath),
               TestAnswer{.body = R"({"access_token":"tok","expires_in":900})"});
  server.route("/api/manga/status",
               TestAnswer{.body = R"({"result":"ok","statuses":{"a":"plan_to_read","c":"dropped"}})"});
  // Two items out of a total of 4 force a second request. The client has to advance by the items
  // it received (0 + 2), not by the limit of 100, which would skip "c" and "x".
  server.route("/api/user/follows/manga", [](const RecordedRequest& r) {
    if (r.target.find("offset=0") != std::string::npos)
      return TestAnswer{.body = follows_page({series_json("a"), series_json("b")}, 0, 4)};
    // The second page starts after the two series the first one held.
    return TestAnswer{
        .body = follows_page({series_json("c"), series_json("x", "pornographic")}, 2, 4)};
  });
  // Stored as Reading while MangaDex reports "dropped" for the same id, so an import that
  // overwrote present series would show up in the status check.
  records::LibraryEntry kept;
  kept.manga.id = records::MangaId{"c"};
  kept.manga.attribution.source = records::SourceId{"mangadex"};
  kept.status = records::LibraryStatus::Reading;
  ASSERT_TRUE(storage::add_to_library(*db, kept));
  t.update([](fw::App& app) { ui::settings::persisted_adult_content(app).set(false, app); });
  t.update([&](fw::App& app) {
    dialog.update(app, [](MangaDexImport& d, fw::Context<MangaDexImport>& cx) {
      open_mangadex_import(d, cx);
    });
  });
  fill();
  import_follows();

  const auto requests = server.requests();
  // One sign-in, one status request and two pages of follows make four. This is an assertion
  // because the lines below index into the list.
  ASSERT_GE(requests.size(), 4u);
  // Form encoding turns a space into "+", so " pass word " becomes "+pass+word+" with its outer
  // spaces kept, while the client id has lost its own.
  EXPECT_EQ(requests[0].body,
            "grant_type=password&username=reader&password=+pass+word+&client_id=personal-client"
            "&client_secret=secret");
  for (std::size_t i = 1; i < requests.size(); ++i)
    EXPECT_EQ(requests[i].header("authorization"), "Bearer tok");
  EXPECT_NE(requests.back().target.find("offset=2"), std::string::npos);
  EXPECT_EQ(toast_descriptions(),
            std::vector<std::string>{
                "2 series added, 1 already in the library. 1 series left out with adult series "
                "off."});
  EXPECT_FALSE(dialog.read(t.app()).open.get_untracked(t.app()));
  // Unwraps two layers, the storage result and the optional entry inside it, and gives nullopt
  // unless both hold something.
  auto status_of = [&](std::string_view id) {
    auto e = storage::get_library_entry(*db, {records::SourceId{"mangadex"},
                                              records::MangaId{std::string(id)}});
    return e && *e ? std::optional((*e)->status) : std::nullopt;
  };
  EXPECT_EQ(status_of("a"), records::LibraryStatus::Planned);
  EXPECT_EQ(status_of("b"), records::LibraryStatus::Reading);
  EXPECT_EQ(status_of("c"), records::LibraryStatus::Reading) << "present series stay as they are";
  EXPECT_EQ(status_of("x"), std::nullopt);
}

// Replacing the handle while the import runs drops the test's hold on the old dialog, which stands
// in for leaving the settings page. The writes must still finish, and no toast may follow.
TEST_F(MangaDexLoopbackTest, LeavingThePageKeepsTheWritesAndDropsTheReport) {
  server.route(std::string(kTokenPath),
               TestAnswer{.body = R"({"access_token":"tok","expires_in":900})"});
  server.route("/api/manga/status", TestAnswer{.body = R"({"result":"ok","statuses":{}})"});
  server.route("/api/user/follows/manga",
               TestAnswer{.body = follows_page({series_json("a"), series_json("b")}, 0, 2)});
  fill();
  t.update([&](fw::App& app) {
    dialog.update(app, [](MangaDexImport& d, fw::Context<MangaDexImport>& cx) {
      start_mangadex_import(d, cx);
    });
  });
  // The page goes, and its dialog with it.
  dialog = t.update([](fw::App& app) { return mangadex_client_form_state(app); });
  auto library_size = [&] {
    return storage::testing::rows(*db, "SELECT COUNT(*) FROM library").front();
  };
  // Waits on the library because the new dialog never started an import: its `busy` is false from
  // the outset and says nothing about the running one. `rows` gives text, hence "2" as a string.
  ASSERT_TRUE(t.run_until([&] { return library_size() == "2"; }));
  // Lets work queued after the last write run first; otherwise a late toast could be missed by the
  // check below.
  t.run_until_parked();
  EXPECT_TRUE(toast_descriptions().empty());
}

// One import at a time from the dialog: a press (or Enter) while one runs starts nothing and
// leaves the fields as they are.
TEST_F(MangaDexLoopbackTest, APressWhileAnImportRunsStartsNothing) {
  // The delayed sign-in answer holds the first import open long enough for the second press to
  // find it running.
  server.route(std::string(kTokenPath),
               TestAnswer{.body = R"({"access_token":"tok","expires_in":900})",
                          .delay = std::chrono::milliseconds(200)});
  server.route("/api/manga/status", TestAnswer{.body = R"({"result":"ok","statuses":{}})"});
  server.route("/api/user/follows/manga",
               TestAnswer{.body = follows_page({series_json("a")}, 0, 1)});
  const auto press = [&] {
    t.update([&](fw::App& app) {
      dialog.update(app, [](MangaDexImport& d, fw::Context<MangaDexImport>& cx) {
        start_mangadex_import(d, cx);
      });
    });
  };
  fill();
  press();
  // Checked straight after the press, without waiting: `busy` must be set inside the start call
  // itself, or a quick second press could get through.
  ASSERT_TRUE(dialog.read(t.app()).busy);
  // Typed again while it runs: the second press finds the import busy and clears nothing.
  fill("secret again");
  press();
  const auto text_of = [&](fw::Entity<vorl::components::InputState> MangaDexImport::*field) {
    return *(dialog.read(t.app()).*field).read(t.app()).text;
  };
  // A start that went ahead would have emptied both fields. The new secret differs from the first
  // one, so this also shows that the text typed during the import survives.
  EXPECT_EQ(text_of(&MangaDexImport::client_secret), "secret again");
  EXPECT_EQ(text_of(&MangaDexImport::password), " pass word ");
  ASSERT_TRUE(t.run_until([&] { return !dialog.read(t.app()).busy; }));
  t.run_until_parked();
  // Counts token requests alone, since one import also sends status and follows requests.
  std::size_t sign_ins = 0;
  for (const auto& request : server.requests())
    if (request.target.starts_with(kTokenPath)) ++sign_ins;
  EXPECT_EQ(sign_ins, 1u);
  EXPECT_EQ(toast_descriptions(), std::vector<std::string>{"1 series added."});
}

TEST_F(MangaDexLoopbackTest, ARefusedSignInIsShownInTheDialogWithoutAToast) {
  server.route(std::string(kTokenPath), TestAnswer{.status = 401});
  fill("wrong");
  import_follows();
  EXPECT_EQ(dialog.read(t.app()).error,
            "the source rejected the request: MangaDex didn't accept the client or the sign-in. "
            "Check them, and that the client is approved.");
  EXPECT_TRUE(toast_descriptions().empty());
  // The refused sign-in must be the last request: neither statuses nor follows are asked for
  // without a token.
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(storage::testing::rows(*db, "SELECT COUNT(*) FROM library"),
            std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace velpra::ui::import
