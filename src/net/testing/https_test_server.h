#pragma once
// A loopback HTTPS server for tests: it listens on 127.0.0.1 on a free port with a certificate
// from a CA made when the server starts, answers each request from scripted routes and records
// every request with the time it arrived. It runs on the io_context the test gives.

#include <asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velpra::net::testing {

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::string body;
  std::chrono::steady_clock::time_point at;            // when the request was read
  std::chrono::steady_clock::time_point connected_at;  // when its connection was accepted

  // The first header of that (lower-case) name, or "" when absent.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
  std::string path() const;  // the target without its query
};

struct TestAnswer {
  std::uint16_t status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, the body is this many bytes of 'x' instead, sent in chunks as it streams.
  std::uint64_t generated_bytes = 0;
  bool chunked = false;                   // send with chunked transfer encoding, no length
  std::chrono::milliseconds delay{0};     // real time before answering (keep small)
};

// A fresh test CA and a server certificate it signed for 127.0.0.1, ::1 and localhost, all PEM.
// Other loopback servers in tests (a real server run by node) use these.
struct TestCertificates {
  std::string ca_pem;
  std::string cert_pem;
  std::string key_pem;
};
TestCertificates make_test_certificates();

class HttpsTestServer {
 public:
  explicit HttpsTestServer(asio::io_context& io);
  // Closes every connection. When other threads run the io_context, returns once nothing of the
  // server runs there any more (bounded); otherwise what is left ends when the io_context next
  // runs or goes.
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  std::uint16_t port() const;
  // The CA certificate (PEM) that signed the server's certificate (for 127.0.0.1, ::1 and
  // localhost).
  const std::string& ca_pem() const;
  // "https://127.0.0.1:<port>"
  std::string base_url() const;

  // Answers requests to `path` (the target without its query); unknown paths get 404.
  void route(std::string path, TestAnswer answer);
  void route(std::string path, std::function<TestAnswer(const RecordedRequest&)> handler);
  // Answers every path that begins with `prefix` and has no route of its own (first prefix
  // given wins).
  void route_under(std::string prefix, std::function<TestAnswer(const RecordedRequest&)> handler);

  std::vector<RecordedRequest> requests() const;
  std::size_t connections() const;  // TCP connections accepted

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace velpra::net::testing
