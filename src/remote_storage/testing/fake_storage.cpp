/*
 * Plays the storage server from an in-memory map. Requests below "/storage/" pass the token check,
 * then any failure planned for them, and only then reach the listing, read or conditional write.
 * Uploads and tests share `put`, so both draw ETags from one counter.
 */
#include "src/remote_storage/testing/fake_storage.h"

#include "base/json/json.h"
#include "base/url/percent_encoding.h"

namespace velpra::remote_storage::testing {

using net::testing::RecordedRequest;
using net::testing::TestAnswer;

FakeStorage::FakeStorage(net::testing::HttpsTestServer& server, std::string token)
    : base_(server.base_url()), token_(std::move(token)) {
  // The route keeps a plain pointer to this object, which must stay in place for as long as the
  // server may call it.
  server.route_under("/storage/", [this](const RecordedRequest& r) { return answer(r); });
}

std::string FakeStorage::root() const { return base_ + "/storage"; }

std::string FakeStorage::put(const std::string& path, std::string body) {
  // The counter never goes back, so a document deleted and stored again gets a new ETag and a
  // stale one cannot match it.
  std::string etag = "e" + std::to_string(next_etag_++);
  documents[path] = {std::move(body), etag};
  return etag;
}

TestAnswer FakeStorage::answer(const RecordedRequest& request) {
  if (request.header("authorization") != "Bearer " + token_) return {.status = 401};
  // The map is keyed by decoded paths: "/storage/cubari/series/a%20b" looks up "cubari/series/a
  // b".
  std::string path = url::percent_decode(request.path().substr(std::string("/storage/").size()));
  if (auto it = fail_next.find(request.method + " " + path); it != fail_next.end()) {
    auto status = it->second;
    // Erased before answering, so a planned failure strikes once and a retry goes through. The
    // status is copied first because erasing invalidates `it`.
    fail_next.erase(it);
    return {.status = status};
  }
  auto quoted = [&](const std::string& etag) {
    return (weak_etags ? "W/\"" : "\"") + etag + "\"";
  };
  auto it = documents.find(path);
  if (request.method == "GET" && (path.empty() || path.ends_with('/'))) {
    json::Object items;
    for (const auto& [name, doc] : documents) {
      if (!name.starts_with(path)) continue;
      std::string rest = name.substr(path.size());
      auto slash = rest.find('/');
      // Listing "cubari/" with a document "cubari/series/x" leaves "series/x", which is reported
      // as the folder "series/". Documents directly inside carry their unquoted ETag and size.
      if (slash != std::string::npos) {
        json::merge_member(items, rest.substr(0, slash + 1), json::Object{});
      } else {
        json::merge_member(items, rest, json::Object{{"ETag", json::Value(doc.etag)},
                                                     {"Content-Length", json::Value(std::uint64_t{doc.body.size()})}});
      }
    }
    if (items.empty()) return {.status = 404};
    // The listing's "@context" is left out: the reader ignores it.
    json::Object listing{{"items", std::move(items)}};
    return {.headers = {{"ETag", "\"folder\""}}, .body = json::write(json::Value(listing))};
  }
  if (request.method == "GET") {
    if (it == documents.end()) return {.status = 404};
    return {.headers = {{"ETag", quoted(it->second.etag)}, {"Content-Type", "application/json"}},
            .body = it->second.body};
  }
  // This precedes the conditions, so deleting a missing document is 404 even with If-Match, while
  // a PUT with If-Match is 412.
  if (request.method == "DELETE" && it == documents.end()) return {.status = 404};
  // Writes honour the conditions as a remoteStorage server does.
  if (request.has_header("if-match")) {
    // The comparison uses the strong form even with `weak_etags` set: "e3" in quotes matches,
    // W/"e3" does not.
    if (it == documents.end() || request.header("if-match") != "\"" + it->second.etag + "\"") {
      return {.status = 412};
    }
  }
  if (request.header("if-none-match") == "*" && it != documents.end()) return {.status = 412};
  if (request.method == "PUT") {
    std::string etag = put(path, request.body);
    if (etagless_writes) return {.status = 201};
    return {.status = 201, .headers = {{"ETag", quoted(etag)}}};
  }
  if (request.method == "DELETE") {
    documents.erase(it);
    return {.status = 200};
  }
  return {.status = 405};
}

StorageAccess fake_access(asio::io_context& io, const net::testing::HttpsTestServer& server,
                          const FakeStorage& fake, std::string token) {
  // The server sits on loopback with a certificate from its own CA, so the client needs both
  // settings to connect.
  net::HttpClientConfig config;
  config.allow_loopback = true;
  config.extra_ca_pem = server.ca_pem();
  auto client = net::build_http_client(io, std::move(config));
  if (!client) throw std::runtime_error(net::display(client.error()));
  auto root = url::parse(fake.root());
  if (!root) throw std::runtime_error("bad fake root");
  return StorageAccess{.client = std::move(*client), .root = std::move(*root),
                       .token = std::move(token)};
}

}  // namespace velpra::remote_storage::testing
