// The client and the Cubari sync against a real remoteStorage server (armadietto, run by node
// on 127.0.0.1 over https with a test certificate), the browser sign-in at its authorisation
// page, and the documents read and written by the reference client library (remotestorage.js)
// the other way. The client runs with the test
// policy: loopback addresses allowed and only the test CA trusted. Skipped when node or the npm
// packages are missing.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "src/cubari_sync/chapter_sets.h"
#include "src/cubari_sync/sync_pass.h"
#include "base/json/json.h"
#include "src/net/testing/https_test_server.h"
#include "src/net/testing/run_operation.h"
#include "src/remote_storage/discovery.h"
#include "src/remote_storage/sign_in.h"
#include "src/remote_storage/testing/fake_storage.h"
#include "src/remote_storage/testing/node_process.h"
#include "src/remote_storage/testing/real_server.h"
#include "src/storage/history.h"
#include "src/storage/links/linked_history.h"
#include "src/storage/read_marks.h"
#include "src/storage/sync_mirror.h"

namespace velpra::cubari_sync {
namespace {

using namespace std::chrono_literals;
using remote_storage::testing::run_awaitable;
using NodeRunResult = remote_storage::testing::NodeRun;

// The address takes the id before it is moved into the record, and the title reads it back from
// m.id, so this order matters. For "ours" the sync names the document mangadex-ours, the name the
// reference client asks for below.
records::Manga mangadex(std::string id) {
  records::Manga m;
  m.attribution.source.text = "mangadex";
  m.attribution.source_name = "MangaDex";
  m.attribution.original_url = *url::parse("https://mangadex.org/title/" + id);
  m.id.text = std::move(id);
  m.title = "Title " + m.id.text;
  return m;
}

// SetUp starts a server for each test. io is declared first and so destroyed last, after the
// server object that was started on it.
class RealServerTest : public ::testing::Test {
 protected:
  asio::io_context io;
  std::unique_ptr<remote_storage::testing::RealServer> real;
  std::string port;
  std::string password;
  std::optional<remote_storage::StorageAccess> access;
  storage::LibraryDatabase db = *storage::open_memory_database();

  void SetUp() override {
    auto started = remote_storage::testing::start_real_server(io);
    // Only an error marked as skip skips the test; another failure to start falls through to the
    // assertion and fails it. Both leave SetUp at once, so the lines below may dereference
    // started.
    if (!started && started.error().skip) {
      GTEST_SKIP() << "no real remoteStorage server: " << started.error().reason;
    }
    ASSERT_TRUE(started) << started.error().reason;
    real = std::move(*started);
    port = real->port;
    password = real->password;
    access = *real->access;
    EXPECT_EQ(access->root.href(), "https://127.0.0.1:" + port + "/storage/velpra");
  }

  // The node process does not share the client's test policy, so its environment tells it to trust
  // the test CA as well. Without that, its https requests would reject the server's certificate.
  NodeRunResult node(std::vector<std::string> args) {
    return remote_storage::testing::run_node(
        real->setup.folder, args, {"NODE_EXTRA_CA_CERTS=" + (real->folder / "ca.pem").string()});
  }

  // The reference client library, as another Cubari reader.
  std::string reference_client(std::vector<std::string> args) {
    // The script takes the user address and the token first, then the command with its own
    // arguments, such as get mangadex-ours.
    std::vector<std::string> all{"rs_client.js", "velpra@127.0.0.1:" + port, access->token};
    all.insert(all.end(), args.begin(), args.end());
    auto run = node(all);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.out;
  }

  // Runs one pass with default hosts and adult sources allowed. A failed run is recorded as a test
  // failure and gives zero counts, so the caller carries on to its own expectations.
  sync::SyncCounts sync_once() {
    CubariSyncOptions options;
    auto result = run_awaitable(io, run_cubari_sync(db, *access, true, std::move(options)));
    EXPECT_TRUE(result) << (result ? "" : sync::display(result.error()));
    return result.value_or(sync::SyncCounts{});
  }
};

TEST_F(RealServerTest, DocumentsFollowTheServersEtags) {
  using remote_storage::RemoteStorageError;
  // The space and the percent sign have to survive the request path and come back unchanged in the
  // listing. Passing no ETag means create, so the same call cannot succeed twice.
  auto created = run_awaitable(io, remote_storage::put_document(*access, "cubari/series/a b%", "{}", std::nullopt));
  ASSERT_TRUE(created) << remote_storage::display(created.error());
  ASSERT_TRUE(created->has_value());
  auto again = run_awaitable(io, remote_storage::put_document(*access, "cubari/series/a b%", "[]", std::nullopt));
  EXPECT_EQ(again.error(), RemoteStorageError(remote_storage::Conflict{}));
  // An update with an ETag that is not the current one is turned down in the same way as a second
  // create.
  auto stale = run_awaitable(io, remote_storage::put_document(*access, "cubari/series/a b%", "[]", std::string("0")));
  EXPECT_EQ(stale.error(), RemoteStorageError(remote_storage::Conflict{}));
  auto listed = run_awaitable(io, remote_storage::list_folder(*access, "cubari/series/"));
  ASSERT_TRUE(listed) << remote_storage::display(listed.error());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].name, "a b%");
  // The listed ETag has to equal the one the write returned: run_cubari_sync compares it with the
  // mirror row to decide whether a document needs to be read again.
  EXPECT_EQ((*listed)[0].etag, **created);
  auto updated = run_awaitable(io, remote_storage::put_document(*access, "cubari/series/a b%", "[1]", **created));
  ASSERT_TRUE(updated) << remote_storage::display(updated.error());
  auto read = run_awaitable(io, remote_storage::get_document(*access, "cubari/series/a b%"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->body, "[1]");
  EXPECT_EQ(read->etag, *updated);
  auto missing = run_awaitable(io, remote_storage::get_document(*access, "cubari/series/none"));
  EXPECT_TRUE(remote_storage::is_http_status(missing.error(), 404));
  // A folder with nothing written to it lists as empty instead of failing, so a first sync needs
  // no folder to exist.
  auto empty = run_awaitable(io, remote_storage::list_folder(*access, "velpra/v1/"));
  ASSERT_TRUE(empty) << remote_storage::display(empty.error());
  EXPECT_TRUE(empty->empty());
  EXPECT_TRUE(run_awaitable(io, remote_storage::delete_document(*access, "cubari/series/a b%", *updated)));
  // This server answers a condition on a missing document with 412, not 404.
  auto gone = run_awaitable(io, remote_storage::delete_document(*access, "cubari/series/a b%", *updated));
  EXPECT_EQ(gone.error(), RemoteStorageError(remote_storage::Conflict{}));
  auto wrong = *access;
  wrong.token = "not-a-token";
  auto refused = run_awaitable(io, remote_storage::list_folder(wrong, "cubari/series/"));
  EXPECT_FALSE(refused);
}

TEST_F(RealServerTest, CubariDocumentsTravelBothWaysWithTheReferenceClient) {
  auto ours = mangadex("ours");
  std::vector<records::ChapterId> read{{"ch-1"}, {"ch-2"}};
  ASSERT_TRUE(storage::set_chapter_read(db, records::series_ref(ours), read, true, 1000));
  ASSERT_TRUE(storage::save_history_entry(db, ours, {"ch-2"}, "Ch. 2", true, 1000));
  // The counts are applied, then pushed. The series is known only to the library and is pinned, so
  // the run creates its document and writes nothing back.
  EXPECT_EQ(sync_once(), (sync::SyncCounts{0, 1}));

  auto seen = payloads::parse_cubari_series(reference_client({"get", "mangadex-ours"}));
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->slug, "ours");
  EXPECT_EQ(chapter_set_from_json(*seen), (ChapterSet{"1", "2"}));
  EXPECT_TRUE(seen->pinned);
  // Library times are in seconds and record timestamps in milliseconds, so 1000 becomes 1,000,000.
  EXPECT_EQ(seen->timestamp, 1'000'000);

  reference_client({"put", "mangadex-theirs",
                    R"({"slug":"theirs","source":"mangadex","url":"/read/mangadex/theirs/",)"
                    R"("title":"Theirs","coverUrl":"","timestamp":1500000,"chapters":["3"],"pinned":false})"});
  // Their document has no mirror row, so it is imported. Ours is the same on both sides and adds
  // to neither count.
  EXPECT_EQ(sync_once(), (sync::SyncCounts{1, 0}));
  auto theirs = mangadex("theirs");
  auto reads = storage::get_read_chapters_with_links(db, records::series_ref(theirs));
  ASSERT_TRUE(reads);
  EXPECT_TRUE(reads->contains(records::ChapterId{"ch-3"}));

  // Reading on here goes back into their document, with the member their client added.
  std::vector<records::ChapterId> more{{"ch-4"}};
  // Time 2000 is later than the imported 1500 (1500000 ms). The merge sees 3 on the server, 3 and
  // 4 in the library and 3 in the mirror, so 4 counts as new and has to be pushed.
  ASSERT_TRUE(storage::set_chapter_read(db, records::series_ref(theirs), more, true, 2000));
  ASSERT_TRUE(storage::save_history_entry(db, theirs, {"ch-4"}, "Ch. 4", false, 2000));
  EXPECT_EQ(sync_once().pushed, 1u);
  auto back = json::parse(reference_client({"get", "mangadex-theirs"}));
  ASSERT_TRUE(back && back->as_object());
  auto record = payloads::parse_cubari_series(json::write(*back));
  ASSERT_TRUE(record);
  EXPECT_EQ(chapter_set_from_json(*record), (ChapterSet{"3", "4"}));
  // The merge starts from the remote record and overwrites just the fields it handles, so a
  // foreign member has to last through parse, merge and write.
  EXPECT_TRUE(back->find("@context"));
  // The library's own title is "Title theirs", but a remote title that is not blank wins.
  EXPECT_EQ(record->title, "Theirs");
}

TEST_F(RealServerTest, BrowserSignInAtTheProvider) {
  auto pending = run_awaitable(io, remote_storage::begin_browser_sign_in(
                                       access->client, "velpra@127.0.0.1",
                                       static_cast<std::uint16_t>(std::stoi(port))));
  ASSERT_TRUE(pending) << remote_storage::display(pending.error());
  EXPECT_EQ(pending->endpoints.authorize.href(), "https://127.0.0.1:" + port + "/oauth/velpra");
  // The port and the address are copied out here because pending is moved into await_sign_in
  // below.
  std::uint16_t listener = pending->listener->local_endpoint().port();
  std::string authorize(pending->authorize_url.href());
  std::optional<remote_storage::Result<std::string>> outcome;
  // co_spawn only schedules the wait; it advances while io runs. outcome stays empty until a
  // result is stored, which tells unfinished from failed.
  asio::co_spawn(io, remote_storage::testing::store_result(
                         remote_storage::await_sign_in(std::move(*pending)), outcome),
                 asio::detached);

  // The provider takes our authorisation URL and redirects to the listener.
  auto granted = node({"rs_browser.js", authorize, "velpra", password});
  ASSERT_EQ(granted.exit_code, 0) << granted.err;
  std::string location = granted.out.substr(0, granted.out.find('\n'));
  // The grant comes back in the URL fragment, which a browser does not send in its request. The
  // test cuts it off here and passes it on as the query of /done.
  std::string prefix = "http://127.0.0.1:" + std::to_string(listener) + "/#";
  ASSERT_TRUE(location.starts_with(prefix)) << location;
  std::string fragment = location.substr(prefix.size());

  using remote_storage::testing::browser_get;
  std::string page, done;
  std::atomic<bool> browser_finished = false;
  // The browser's requests run on a second thread because this one has to drive io to answer them.
  // The flag is atomic since the predicate reads it here while that thread sets it.
  std::thread browser([&] {
    page = browser_get(listener, "/");
    done = browser_get(listener, "/done?" + fragment);
    browser_finished = true;
  });
  // The listener still writes its last answer after the outcome is known.
  net::testing::run_until(io, [&] { return outcome && browser_finished; }, 60s);
  // page and done are plain strings written by the other thread, so they are read only after the
  // join.
  browser.join();
  EXPECT_TRUE(page.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8"));
  EXPECT_TRUE(done.ends_with("Signed in. You can close this tab and go back to Velpra."));
  ASSERT_TRUE(outcome && *outcome);

  // Only the token is replaced, so the calls below show that the token from the sign-in works on
  // the same storage root, for listing the Cubari folder and for writing under velpra/v1.
  auto signed_in = *access;
  signed_in.token = **outcome;
  auto listed = run_awaitable(io, remote_storage::list_folder(signed_in, "cubari/series/"));
  EXPECT_TRUE(listed) << remote_storage::display(listed.error());
  auto written = run_awaitable(io, remote_storage::put_document(signed_in, "velpra/v1/shelves", "{}", std::nullopt));
  EXPECT_TRUE(written) << remote_storage::display(written.error());
}

}  // namespace
}  // namespace velpra::cubari_sync
