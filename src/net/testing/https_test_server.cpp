#include "src/net/testing/https_test_server.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/ssl.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/streambuf.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "src/net/http_client.h"

namespace velpra::net::testing {

namespace {

using asio::ip::tcp;

// How long the destructor waits for the connections to close on the io_context's threads: they
// close at once unless those threads are held up.
constexpr std::chrono::seconds kStopWait{10};

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Every TLS object of the server is made after this: the client's start of the library must come
// first, whichever of the two a test makes first.
asio::ssl::context server_context() {
  start_tls_for_process();
  return asio::ssl::context(asio::ssl::context::tls_server);
}

Key make_key() {
  Key key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("cannot make a key");
  return key;
}

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) throw std::runtime_error("cannot make an extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

Cert make_cert(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
               long serial, bool ca) {
  Cert cert(X509_new());
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (ca) {
    add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_ext(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,IP:::1,DNS:localhost");
    add_ext(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    add_ext(cert.get(), signer, NID_authority_key_identifier, "keyid");
  }
  if (X509_sign(cert.get(), issuer_key, EVP_sha256()) == 0) {
    throw std::runtime_error("cannot sign a certificate");
  }
  return cert;
}

std::string cert_pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

std::string key_pem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text;
}

std::string trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
  return std::string(text);
}

std::string_view reason(std::uint16_t status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 429:
      return "Too Many Requests";
    default:
      return "Status";
  }
}

}  // namespace

std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (k == name) return v;
  }
  return {};
}

bool RecordedRequest::has_header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (k == name) return true;
  }
  return false;
}

std::string RecordedRequest::path() const { return target.substr(0, target.find('?')); }

struct HttpsTestServer::Impl : std::enable_shared_from_this<Impl> {
  using Strand = asio::strand<asio::io_context::executor_type>;

  // The server's coroutines and the closes posted to them that have not ended.
  struct Running {
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t count = 0;
  };

  // One of `Running`'s count while it lives. It is the last thing a coroutine or a posted close
  // lets go of, so once the count is 0 no thread but the destructor's holds the server or a
  // connection.
  class RunningWork {
   public:
    explicit RunningWork(std::shared_ptr<Running> running) : running_(std::move(running)) {
      std::lock_guard lock(running_->mutex);
      ++running_->count;
    }
    RunningWork(RunningWork&&) noexcept = default;
    RunningWork& operator=(RunningWork&&) = delete;
    ~RunningWork() {
      if (!running_) return;
      std::lock_guard lock(running_->mutex);
      if (--running_->count == 0) running_->idle.notify_all();
    }

   private:
    std::shared_ptr<Running> running_;
  };

  // One connection. Its stream and timer are used on its strand only.
  struct Session {
    Session(Strand strand, asio::ssl::context& tls)
        : strand(strand), stream(tcp::socket(strand), tls), timer(strand) {}
    // Ends whatever the connection waits on: the coroutine then fails out of its await.
    void close() {
      asio::error_code ignored;
      stream.lowest_layer().close(ignored);
      timer.cancel();
    }
    Strand strand;
    asio::ssl::stream<tcp::socket> stream;
    asio::steady_timer timer;
  };

  explicit Impl(asio::io_context& io)
      : io(io),
        tls(server_context()),
        accept_strand(asio::make_strand(io)),
        acceptor(accept_strand, {asio::ip::make_address("127.0.0.1"), 0}),
        port(acceptor.local_endpoint().port()),
        made_on(std::this_thread::get_id()) {}

  asio::io_context& io;
  asio::ssl::context tls;
  Strand accept_strand;
  tcp::acceptor acceptor;  // on accept_strand
  const std::uint16_t port;
  std::string ca;
  mutable std::mutex mutex;
  std::map<std::string, std::function<TestAnswer(const RecordedRequest&)>> routes;
  std::vector<std::pair<std::string, std::function<TestAnswer(const RecordedRequest&)>>> prefixes;
  std::vector<RecordedRequest> recorded;
  std::size_t accepted = 0;
  bool stopped = false;
  // The open connections by number; each is owned by its coroutine.
  std::map<std::uint64_t, std::weak_ptr<Session>> sessions;
  std::uint64_t next_session = 0;
  // Whether a thread other than the one that made the server has run its coroutines: only then
  // can closing from the destructor's thread race them.
  const std::thread::id made_on;
  bool run_elsewhere = false;
  std::shared_ptr<Running> running = std::make_shared<Running>();

  // Under `mutex`: false once the server is stopped, when the caller must leave every I/O object.
  bool may_run() {
    if (std::this_thread::get_id() != made_on) run_elsewhere = true;
    return !stopped;
  }

  // The count is held by the completion handler, which runs once the coroutine's frame, with
  // all it holds, is gone.
  void spawn(const Strand& strand, asio::awaitable<void> coroutine) {
    asio::co_spawn(strand, std::move(coroutine),
                   [work = RunningWork(running)](const std::exception_ptr&) {});
  }

  // The server is held from the moment the coroutine is made, not from its first step: that step
  // runs later on the io thread, after a destructor that came first may have let go of it.
  asio::awaitable<void> accept_loop(std::shared_ptr<Impl> self) {
    try {
      for (;;) {
        // Asked before the connection's objects are made: the destructor then knows that this
        // runs on another thread, and waits for it instead of closing the acceptor under it.
        {
          std::lock_guard lock(mutex);
          if (!may_run()) co_return;
        }
        auto session = std::make_shared<Session>(asio::make_strand(io), tls);
        co_await acceptor.async_accept(session->stream.lowest_layer(), asio::use_awaitable);
        std::uint64_t id = 0;
        {
          std::lock_guard lock(mutex);
          if (!may_run()) co_return;
          ++accepted;
          id = next_session++;
          sessions.emplace(id, session);
        }
        const Strand strand = session->strand;
        spawn(strand, serve(self, std::move(session), id, std::chrono::steady_clock::now()));
      }
    } catch (const std::exception&) {
      // The acceptor was closed.
    }
  }

  asio::awaitable<void> serve([[maybe_unused]] std::shared_ptr<Impl> self,
                              std::shared_ptr<Session> session, std::uint64_t id,
                              std::chrono::steady_clock::time_point connected) {
    struct Forget {
      Impl& impl;
      std::uint64_t id;
      ~Forget() {
        std::lock_guard lock(impl.mutex);
        impl.sessions.erase(id);
      }
    } forget{*this, id};
    {
      std::lock_guard lock(mutex);
      if (!may_run()) co_return;
    }
    auto& stream = session->stream;
    try {
      co_await stream.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
      asio::streambuf buffer;
      std::size_t head =
          co_await asio::async_read_until(stream, buffer, "\r\n\r\n", asio::use_awaitable);
      std::string text(asio::buffers_begin(buffer.data()),
                       asio::buffers_begin(buffer.data()) + static_cast<std::ptrdiff_t>(head));
      buffer.consume(head);
      RecordedRequest request;
      request.at = std::chrono::steady_clock::now();
      request.connected_at = connected;
      std::size_t line_end = text.find("\r\n");
      std::string first = text.substr(0, line_end);
      std::size_t sp1 = first.find(' ');
      std::size_t sp2 = first.find(' ', sp1 + 1);
      request.method = first.substr(0, sp1);
      request.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
      std::size_t pos = line_end + 2;
      while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos || end == pos) break;
        std::string line = text.substr(pos, end - pos);
        std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
          request.headers.emplace_back(lower(trim(line.substr(0, colon))),
                                       trim(line.substr(colon + 1)));
        }
        pos = end + 2;
      }
      std::size_t length = 0;
      if (auto value = request.header("content-length"); !value.empty()) length = std::stoul(value);
      if (buffer.size() < length) {
        co_await asio::async_read(stream, buffer, asio::transfer_exactly(length - buffer.size()),
                                  asio::use_awaitable);
      }
      request.body.assign(asio::buffers_begin(buffer.data()),
                          asio::buffers_begin(buffer.data()) + static_cast<std::ptrdiff_t>(length));
      std::function<TestAnswer(const RecordedRequest&)> handler;
      {
        std::lock_guard lock(mutex);
        recorded.push_back(request);
        if (auto it = routes.find(request.path()); it != routes.end()) {
          handler = it->second;
        } else {
          for (const auto& [prefix, h] : prefixes) {
            if (request.path().starts_with(prefix)) {
              handler = h;
              break;
            }
          }
        }
      }
      TestAnswer answer =
          handler ? handler(request) : TestAnswer{.status = 404, .body = "not found"};
      if (answer.delay.count() > 0) {
        // Closed while the handler ran: a wait begun now would outlast the close.
        if (!stream.lowest_layer().is_open()) co_return;
        session->timer.expires_after(answer.delay);
        co_await session->timer.async_wait(asio::use_awaitable);
      }
      std::uint64_t size = answer.generated_bytes > 0 ? answer.generated_bytes : answer.body.size();
      std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " +
                        std::string(reason(answer.status)) + "\r\n";
      for (const auto& [k, v] : answer.headers) out += k + ": " + v + "\r\n";
      if (answer.chunked) {
        out += "Transfer-Encoding: chunked\r\n";
      } else {
        out += "Content-Length: " + std::to_string(size) + "\r\n";
      }
      out += "Connection: close\r\n\r\n";
      co_await asio::async_write(stream, asio::buffer(out), asio::use_awaitable);
      const std::string block(answer.generated_bytes > 0 ? 256 * 1024 : 0, 'x');
      std::uint64_t sent = 0;
      while (sent < size) {
        constexpr std::uint64_t kPiece = 256 * 1024;
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - sent));
        std::string_view piece = answer.generated_bytes > 0
                                     ? std::string_view(block).substr(0, n)
                                     : std::string_view(answer.body).substr(sent, n);
        if (answer.chunked) {
          char prefix[32];
          int len = std::snprintf(prefix, sizeof prefix, "%zx\r\n", n);
          co_await asio::async_write(stream, asio::buffer(prefix, static_cast<std::size_t>(len)),
                                     asio::use_awaitable);
        }
        co_await asio::async_write(stream, asio::buffer(piece), asio::use_awaitable);
        if (answer.chunked) {
          co_await asio::async_write(stream, asio::buffer("\r\n", 2), asio::use_awaitable);
        }
        sent += n;
      }
      if (answer.chunked) {
        co_await asio::async_write(stream, asio::buffer("0\r\n\r\n", 5), asio::use_awaitable);
      }
      asio::error_code ignored;
      stream.lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
    } catch (const std::exception&) {
      // The client went away (a refused body, a cancelled request) or the server closed the
      // connection: nothing to answer.
    }
  }
};

TestCertificates make_test_certificates() {
  start_tls_for_process();
  Key ca_key = make_key();
  Cert ca_cert = make_cert(ca_key.get(), "Velpra test CA", nullptr, ca_key.get(), 1, true);
  Key leaf_key = make_key();
  Cert leaf = make_cert(leaf_key.get(), "localhost", ca_cert.get(), ca_key.get(), 2, false);
  return {cert_pem(ca_cert.get()), cert_pem(leaf.get()), key_pem(leaf_key.get())};
}

HttpsTestServer::HttpsTestServer(asio::io_context& io) : impl_(std::make_shared<Impl>(io)) {
  TestCertificates certificates = make_test_certificates();
  impl_->ca = certificates.ca_pem;
  impl_->tls.use_certificate_chain(asio::buffer(certificates.cert_pem));
  impl_->tls.use_private_key(asio::buffer(certificates.key_pem), asio::ssl::context::pem);
  impl_->spawn(impl_->accept_strand, impl_->accept_loop(impl_));
}

HttpsTestServer::~HttpsTestServer() {
  Impl& impl = *impl_;
  std::vector<std::shared_ptr<Impl::Session>> open;
  bool run_elsewhere = false;
  {
    std::lock_guard lock(impl.mutex);
    impl.stopped = true;
    run_elsewhere = impl.run_elsewhere || std::this_thread::get_id() != impl.made_on;
    for (const auto& [id, weak] : impl.sessions) {
      if (auto session = weak.lock()) open.push_back(std::move(session));
    }
  }
  // Nothing runs the server's coroutines meanwhile: the test runs the io_context itself, or its
  // threads have stopped. What is left ends when the io_context runs again or goes.
  if (!run_elsewhere || impl.io.stopped()) {
    asio::error_code ignored;
    impl.acceptor.close(ignored);
    for (const auto& session : open) session->close();
    return;
  }
  // The io_context's threads run the connections: each is closed on its own strand, and the
  // server ends once nothing of it runs there (a TLS handshake left running races the program's
  // exit, where OpenSSL cleans up).
  asio::post(impl.accept_strand, [impl = impl_, work = Impl::RunningWork(impl.running)]() mutable {
    asio::error_code ignored;
    impl->acceptor.close(ignored);
    impl.reset();
  });
  for (auto& session : open) {
    const Impl::Strand strand = session->strand;
    asio::post(strand,
               [session = std::move(session), work = Impl::RunningWork(impl.running)]() mutable {
                 session->close();
                 session.reset();
               });
  }
  if (impl.io.get_executor().running_in_this_thread()) return;
  Impl::Running& running = *impl.running;
  std::unique_lock lock(running.mutex);
  running.idle.wait_for(lock, kStopWait, [&] { return running.count == 0; });
}

std::uint16_t HttpsTestServer::port() const { return impl_->port; }
const std::string& HttpsTestServer::ca_pem() const { return impl_->ca; }
std::string HttpsTestServer::base_url() const {
  return "https://127.0.0.1:" + std::to_string(port());
}

void HttpsTestServer::route(std::string path, TestAnswer answer) {
  // Shared, so that taking the route for a request does not copy a large body.
  route(std::move(path), [answer = std::make_shared<const TestAnswer>(std::move(answer))](
                             const RecordedRequest&) { return *answer; });
}

void HttpsTestServer::route(std::string path,
                            std::function<TestAnswer(const RecordedRequest&)> handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes[std::move(path)] = std::move(handler);
}

void HttpsTestServer::route_under(std::string prefix,
                                  std::function<TestAnswer(const RecordedRequest&)> handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->prefixes.emplace_back(std::move(prefix), std::move(handler));
}

std::vector<RecordedRequest> HttpsTestServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded;
}

std::size_t HttpsTestServer::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accepted;
}

}  // namespace velpra::net::testing
