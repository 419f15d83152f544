/*
 * Checks ETag normalisation, URL building and listing parsing as plain functions, then runs the
 * document operations against a fake storage server on a local `io_context`. The later tests look
 * at both sides: the result the caller gets, and the headers, targets and stored documents seen by
 * the server. The last one also covers the helpers that work inside a fixed folder.
 */
#include "src/remote_storage/documents.h"

#include <gtest/gtest.h>

#include "src/remote_storage/sync_paths.h"
#include "src/remote_storage/testing/fake_storage.h"

namespace velpra::remote_storage {
namespace {

using net::testing::HttpsTestServer;
using net::testing::TestAnswer;
using testing::FakeStorage;
using testing::run_awaitable;

// The last case is three quotes and nothing else: the loop for leading quotes removes them all and
// the one for trailing quotes finds an empty text.
TEST(NormalizeEtag, DropsWeakMarksQuotesAndBlanks) {
  EXPECT_EQ(normalize_etag("W/\"abc\""), "abc");
  EXPECT_EQ(normalize_etag("\"abc\""), "abc");
  EXPECT_EQ(normalize_etag("  W/W/\"x\"  "), "x");
  EXPECT_EQ(normalize_etag("\"\"\""), "");
}

// The "^" in the long case is not escaped by `append_segment`; its "%5E" comes from parsing the
// joined text, so this case covers both steps together.
TEST(DocumentUrl, JoinsEscapedSegments) {
  auto root = *url::parse("https://h.example/s/u");
  auto slash_root = *url::parse("https://h.example/s/u/");
  struct Case {
    std::string_view path;
    std::optional<std::string_view> url;
  } cases[] = {
      {"cubari/series/a b%c", "https://h.example/s/u/cubari/series/a%20b%25c"},
      {"velpra/v1/", "https://h.example/s/u/velpra/v1/"},
      {"x/#?\\\"{}`<>\x7f\xc3\xa9^",
       "https://h.example/s/u/x/%23%3F%5C%22%7B%7D%60%3C%3E%7F%C3%A9%5E"},
      {"a/../b", std::nullopt},
      {"a/./b", std::nullopt},
      {"/a", std::nullopt},
      {"a//b", std::nullopt},
      {"..", std::nullopt},
  };
  // Each path is joined to both roots, so a final slash on the root must change neither the URL
  // nor which paths are refused.
  for (const auto& c : cases) {
    auto got = document_url(root, c.path);
    // This has to be an ASSERT: the lines below dereference both optionals once `got` holds a
    // value.
    ASSERT_EQ(got.has_value(), c.url.has_value()) << c.path;
    if (got) {
      EXPECT_EQ(got->href(), *c.url) << c.path;
    }
    auto slash = document_url(slash_root, c.path);
    EXPECT_EQ(slash.has_value(), got.has_value());
    if (slash) {
      EXPECT_EQ(slash->href(), got->href());
    }
  }
  EXPECT_EQ(document_url(*url::parse("https://h.example/s?k=1"), "d")->href(),
            "https://h.example/s/d?k=1");
  EXPECT_FALSE(document_url(*url::parse("mailto:a@b.example"), "d"));
}

TEST(ParseFolderListing, ReadsItemsOrTopLevelMembers) {
  // One listing covers the member forms. "sub/" and "@x" are left out, while "n" and "o" have no
  // usable ETag and stay with an empty one. The empty name is kept and sorts first.
  auto items = parse_folder_listing(
      R"({"items":{"b":{"ETag":"W/\"2\""},"a":"\"1\"","sub/":{},"@x":"y","n":5,"o":{"ETag":3},"":null,)"
      R"("q":"\"W/3\"","s":" W/\"4\" "}})");
  ASSERT_TRUE(items);
  // Each ETag normalised once: a "W/" inside the quotes stays.
  EXPECT_EQ(*items,
            (std::vector<FolderItem>{
                {"", ""}, {"a", "1"}, {"b", "2"}, {"n", ""}, {"o", ""}, {"q", "W/3"}, {"s", "4"}}));
  // Without "items" the top-level members are the listing, so "@context" and the folder "f/" have
  // to be dropped here as well.
  auto top = parse_folder_listing(R"({"@context":"c","d":{"ETag":"7"},"f/":{}})");
  ASSERT_TRUE(top);
  EXPECT_EQ(*top, (std::vector<FolderItem>{{"d", "7"}}));
  // An "items" that is an array fails the whole listing, even though the outer value is an object.
  EXPECT_FALSE(parse_folder_listing(R"({"items":[]})"));
  EXPECT_FALSE(parse_folder_listing("[]"));
  EXPECT_FALSE(parse_folder_listing("{"));
}

class DocumentsTest : public ::testing::Test {
 protected:
  // The order of these members matters: the server is built on `io`, the fake on the server, and
  // the access data on all three. They are destroyed in reverse.
  asio::io_context io;
  HttpsTestServer server{io};
  FakeStorage fake{server};
  StorageAccess access = testing::fake_access(io, server, fake);

  template <class T>
  T run(asio::awaitable<T> operation) {
    // The operations hold `access` by reference. As a fixture member it outlives each run.
    return run_awaitable(io, std::move(operation));
  }
};

TEST_F(DocumentsTest, PutWithoutEtagCreatesOnlyWhenMissing) {
  auto created = run(put_document(access, "d/x", R"({"a":1})", std::nullopt));
  ASSERT_TRUE(created) << display(created.error());
  ASSERT_TRUE(created->has_value());
  EXPECT_EQ(**created, fake.documents.at("d/x").etag);
  // The same call now meets the document made by the first one, so the "*" condition fails.
  auto again = run(put_document(access, "d/x", "{}", std::nullopt));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), RemoteStorageError(Conflict{}));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.header("if-none-match"), "*");
    EXPECT_FALSE(r.has_header("if-match"));
    EXPECT_EQ(r.header("content-type"), "application/json");
    EXPECT_EQ(r.header("accept"), "application/json");
  }
  // The refused write carried "{}"; the first body must still be stored.
  EXPECT_EQ(fake.documents.at("d/x").body, R"({"a":1})");
}

TEST_F(DocumentsTest, WeakEtagsComeBackStrongAndQuoted) {
  fake.weak_etags = true;
  auto etag = fake.put("d/x", "{}");
  auto read = run(get_document(access, "d/x"));
  ASSERT_TRUE(read);
  // The server marks its tags weak here, yet the value read equals the bare tag from `fake.put`.
  EXPECT_EQ(read->etag, etag);
  EXPECT_EQ(read->body, "{}");
  auto written = run(put_document(access, "d/x", "[]", read->etag));
  ASSERT_TRUE(written) << display(written.error());
  // If-Match uses strong comparison in HTTP, so a tag sent back with its weak mark could not
  // match.
  EXPECT_EQ(server.requests().back().header("if-match"), "\"" + etag + "\"");
}

// `FolderItem` holds an empty string when a listing gave no ETag. Writing with that value has to
// fail as a conflict and must not turn into a create, which is what a missing optional means.
TEST_F(DocumentsTest, EmptyExpectedEtagIsStillACondition) {
  fake.put("d/x", "{}");
  auto written = run(put_document(access, "d/x", "[]", std::string()));
  EXPECT_EQ(written.error(), RemoteStorageError(Conflict{}));
  EXPECT_EQ(server.requests().back().header("if-match"), "\"\"");
  EXPECT_FALSE(server.requests().back().has_header("if-none-match"));
}

// The same 404 has three meanings: an empty listing, a delete that is already done, and an error
// for a read.
TEST_F(DocumentsTest, MissingDocumentsAndFolders) {
  auto listed = run(list_folder(access, "nothing/"));
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
  EXPECT_TRUE(run(delete_document(access, "d/none", "e1")));
  auto read = run(get_document(access, "d/none"));
  ASSERT_FALSE(read);
  EXPECT_TRUE(is_http_status(read.error(), 404));
  EXPECT_EQ(display(read.error()),
            "the storage provider could not be reached: server returned HTTP 404");
}

// 402 and 409 sit close to the statuses with a meaning of their own and must not be taken for
// them: they stay `Unreachable` with the status kept.
TEST_F(DocumentsTest, StatusesMapToErrors) {
  struct Case {
    std::uint16_t status;
    RemoteStorageError error;
  } cases[] = {
      {401, Expired{}},
      {403, Expired{}},
      {412, Conflict{}},
      {402, Unreachable{{.kind = net::NetworkErrorKind::HttpStatus, .status = 402}}},
      {409, Unreachable{{.kind = net::NetworkErrorKind::HttpStatus, .status = 409}}},
      {500, Unreachable{{.kind = net::NetworkErrorKind::HttpStatus, .status = 500}}},
  };
  for (const auto& c : cases) {
    fake.fail_next["GET d/x"] = c.status;
    auto read = run(get_document(access, "d/x"));
    ASSERT_FALSE(read) << c.status;
    EXPECT_EQ(read.error(), c.error) << c.status;
  }
  // A copy is changed, so the fixture's own access data keeps the valid token.
  auto wrong_token = access;
  wrong_token.token = "other";
  EXPECT_EQ(run(list_folder(wrong_token, "d/")).error(), RemoteStorageError(Expired{}));
}

TEST_F(DocumentsTest, RejectedPathsSendNothing) {
  for (std::string path : {"a/../b", "./a", "/a", "a//b"}) {
    auto read = run(get_document(access, path));
    EXPECT_EQ(read.error(), RemoteStorageError(BadAnswer{})) << path;
    // The helper that adds a folder must refuse the same paths as the plain read.
    auto put = run(put_cubari_doc(access, path, "{}", std::nullopt));
    EXPECT_EQ(put.error(), RemoteStorageError(BadAnswer{})) << path;
  }
  // The empty request list shows that the paths were refused before anything was sent, not by the
  // server.
  EXPECT_TRUE(server.requests().empty());
}

// The body is valid JSON and the request succeeds, so only the shape of the answer makes it
// `BadAnswer`.
TEST_F(DocumentsTest, FolderAnswerThatIsNoListingIsUnreadable) {
  server.route("/storage/odd/", TestAnswer{.body = "[1]"});
  EXPECT_EQ(run(list_folder(access, "odd/")).error(), RemoteStorageError(BadAnswer{}));
}

// The tag holds bytes outside ASCII. The read still succeeds, and the ETag is absent, not empty.
TEST_F(DocumentsTest, UnreadableEtagHeaderIsNoEtag) {
  server.route("/storage/odd", TestAnswer{.headers = {{"ETag", "\"caf\xc3\xa9\""}}, .body = "{}"});
  auto read = run(get_document(access, "odd"));
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->etag);
}

TEST_F(DocumentsTest, FamiliesPutTheirFolderInFront) {
  fake.put("cubari/series/a b%", R"({"slug":"s"})");
  fake.put("cubari/series/other", "{}");
  fake.put("velpra/v1/shelves", "{}");
  fake.put("velpra/v1/series/k", "{}");
  auto listed = run(list_cubari_docs(access));
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].name, "a b%");
  auto body = run(get_cubari_doc(access, "a b%"));
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, R"({"slug":"s"})");
  // The space and the percent sign are each escaped once; escaping twice would give "%2520" and
  // "%2525".
  EXPECT_EQ(server.requests().back().target, "/storage/cubari/series/a%20b%25");
  auto own = run(list_sync_docs(access, ""));
  ASSERT_TRUE(own);
  EXPECT_EQ(server.requests().back().target, "/storage/velpra/v1/");
  // "velpra/v1/series/k" lies one folder deeper, so only "shelves" is listed as a document.
  EXPECT_EQ(*own,
            (std::vector<FolderItem>{{"shelves", fake.documents.at("velpra/v1/shelves").etag}}));
  auto etag = fake.documents.at("velpra/v1/series/k").etag;
  EXPECT_TRUE(run(put_sync_doc(access, "series/k", "[]", etag)));
  EXPECT_EQ(fake.documents.at("velpra/v1/series/k").body, "[]");
  // The delete looks the ETag up again, since the write above may have given the document a new
  // one.
  EXPECT_TRUE(
      run(delete_sync_doc(access, "series/k", fake.documents.at("velpra/v1/series/k").etag)));
  EXPECT_FALSE(fake.documents.contains("velpra/v1/series/k"));
  // No ETag means "must not exist", so deleting an existing document this way is a conflict.
  EXPECT_TRUE(run(delete_cubari_doc(access, "other", std::nullopt)).error() ==
              RemoteStorageError(Conflict{}));
}

}  // namespace
}  // namespace velpra::remote_storage
