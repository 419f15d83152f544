#pragma once
// A small remoteStorage server for tests, on the loopback HTTPS test server: documents with
// ETags under "/storage/", conditional writes and deletes, folder listings, bearer tokens.

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "src/net/testing/https_test_server.h"
#include "src/net/testing/run_operation.h"
#include "src/remote_storage/documents.h"

namespace velpra::remote_storage::testing {

class FakeStorage {
 public:
  explicit FakeStorage(net::testing::HttpsTestServer& server, std::string token = "tok");

  struct Document {
    std::string body;
    std::string etag;  // unquoted
  };

  // "https://127.0.0.1:<port>/storage"
  std::string root() const;
  // Documents by path below the root ("cubari/series/x"); tests may change them directly.
  std::map<std::string, Document> documents;
  // Sent as W/"…" when set.
  bool weak_etags = false;
  // Answers successful writes without an ETag, as a server may.
  bool etagless_writes = false;
  // Answers the next request of this method to this path ("PUT cubari/series/x") with the
  // status instead.
  std::map<std::string, std::uint16_t> fail_next;

  // Stores a document with a fresh ETag and gives the ETag.
  std::string put(const std::string& path, std::string body);

 private:
  net::testing::TestAnswer answer(const net::testing::RecordedRequest& request);
  std::string base_;
  std::string token_;
  int next_etag_ = 1;
};

// An access for the fake: a client that admits the loopback server and trusts its CA.
StorageAccess fake_access(asio::io_context& io, const net::testing::HttpsTestServer& server,
                          const FakeStorage& fake, std::string token = "tok");

template <class T>
asio::awaitable<void> store_result(asio::awaitable<T> operation, std::optional<T>& out) {
  out.emplace(co_await std::move(operation));
}

// Runs the operation on the io_context until it completes (30 s at most). Results need not be
// default-constructible.
template <class T>
T run_awaitable(asio::io_context& io, asio::awaitable<T> operation) {
  std::optional<T> out;
  asio::co_spawn(io, store_result(std::move(operation), out), [](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
  });
  net::testing::run_until(io, [&] { return out.has_value(); });
  if (!out) throw std::runtime_error("the operation did not complete");
  return std::move(*out);
}

}  // namespace velpra::remote_storage::testing
