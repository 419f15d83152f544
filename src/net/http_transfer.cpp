// The libcurl multi handle driven by Asio: curl tells which sockets to watch and when its timer
// is due; we wait on the io_context and hand readiness back. Every curl call runs on the client's
// strand. Redirects are followed here, one hop at a time, so each hop passes the policy again.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <asio/bind_executor.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <map>

#include "src/net/http_async.h"

namespace velpra::net {

struct Transfer;

// Ties one of curl's sockets to Asio readiness waits. The descriptor must be released, not
// destroyed, before the entry goes, since destroying it would close a file descriptor that
// close_cb or curl closes itself.
struct SocketWatch {
  asio::posix::stream_descriptor descriptor;
  // The system reuses descriptor numbers, so a late handler compares this value to learn whether
  // fd still means the socket it waited on.
  std::uint64_t serial = 0;
  bool foreign = false;  // a socket curl made itself (its resolver's wake-up pair)
  // The last interest curl stated, as CURL_POLL bits: 1 for reading, 2 for writing, 3 for both, 0
  // after a removal. The two flags below record waits in flight, so no direction is waited on
  // twice.
  int wanted = 0;
  bool reading = false;
  bool writing = false;
};

namespace {

// The order matters: curl_global_init initialises OpenSSL too, and the first initialisation fixes
// the exit behaviour, so start_tls_for_process has to come before it.
struct CurlInit {
  CurlInit() {
    start_tls_for_process();
    curl_global_init(CURL_GLOBAL_DEFAULT);
  }
};

// Changes A to Z by adding 32 ('A' is 65, 'a' is 97) and leaves other bytes alone, so comparing
// header names does not depend on the locale.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // The line ending is stripped on this side as well, because curl hands header lines over with
  // their CRLF. Blanks inside the value stay.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

// Owns the multi handle and the tables of sockets and running transfers. None of it is locked: the
// strand serialises access, so new code that touches these members has to run there. It must be
// held by a shared_ptr, since watch() calls shared_from_this().
class HttpClient : public std::enable_shared_from_this<HttpClient> {
 public:
  HttpClient(asio::io_context& io, HttpClientConfig config)
      : io_(io), strand_(asio::make_strand(io)), config_(std::move(config)), timer_(strand_) {}
  ~HttpClient() {
    // Cleanup closes pooled connections and may call close_cb and socket_cb, which still need
    // sockets_; running it in the destructor body puts it before the members go. Those callbacks
    // use weak_from_this because no shared owner exists any more.
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
  }

  std::expected<void, NetworkError> init();
  void start(std::shared_ptr<Transfer> transfer);

  asio::io_context& io_;
  asio::strand<asio::io_context::executor_type> strand_;
  HttpClientConfig config_;
  asio::steady_timer timer_;
  CURLM* multi_ = nullptr;
  std::map<curl_socket_t, std::unique_ptr<SocketWatch>> sockets_;
  // Keeps a transfer alive while curl holds raw pointers to it. The transfer points back at the
  // client, so the two hold each other until the entry is erased and complete() drops its client.
  std::map<CURL*, std::shared_ptr<Transfer>> running_;
  std::uint64_t next_serial_ = 1;

  void watch(curl_socket_t fd);
  void on_ready(curl_socket_t fd, std::uint64_t serial, int flag, const asio::error_code& ec);
  void on_timer();
  void drain_done();

  static int socket_cb(CURL*, curl_socket_t fd, int what, void* clientp, void*);
  static int timer_cb(CURLM*, long timeout_ms, void* clientp);
  static int close_cb(void* clientp, curl_socket_t fd);
};

// One request from start to final answer, across its redirects. The easy handle and its lists are
// rebuilt for each hop, while hops, cap and done last for the whole request. response is
// initialised from the member request, so request has to stay declared above it.
struct Transfer {
  Transfer(std::shared_ptr<HttpClient> c, HttpRequest r)
      : client(std::move(c)), request(std::move(r)), response{.final_url = request.url} {}

  std::shared_ptr<HttpClient> client;
  HttpRequest request;
  std::function<void(SendResult)> done;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  curl_slist* resolve_list = nullptr;
  int hops = 0;
  std::uint64_t cap = 0;
  HttpResponse response;
  bool too_large = false;
  bool cancelled = false;
  bool finished = false;
  std::optional<std::string> refused;  // the policy refused an address of this hop

  ~Transfer() { release(); }
  // The easy handle goes first because it still refers to the two lists, which curl does not copy.
  // The handle must already be out of the multi handle. Clearing the pointers makes a second call
  // harmless.
  void release() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    easy = nullptr;
    curl_slist_free_all(header_list);
    header_list = nullptr;
    curl_slist_free_all(resolve_list);
    resolve_list = nullptr;
  }
  // Delivers the result at most once. Handles are released while client is still set, since curl
  // callbacks read it; done is moved out before client is dropped, so the callback runs with
  // nothing of curl left open in this transfer.
  void complete(SendResult result) {
    if (finished) return;
    finished = true;
    release();
    auto callback = std::move(done);
    client.reset();
    callback(std::move(result));
  }
};

namespace {

// Collects the body and enforces the cap on the bytes really received, after any content decoding.
// With a cap of 100 and 90 bytes held, a piece of 10 is taken and one of 11 sets too_large. A
// return value other than n makes curl abort, and error_of then reads the flag rather than curl's
// write error.
std::size_t write_cb(char* data, std::size_t size, std::size_t count, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  std::size_t n = size * count;
  if (t->response.body.size() + n > t->cap) {
    t->too_large = true;
    return 0;  // aborts the transfer while it streams
  }
  if (t->response.body.capacity() == t->response.body.size()) {
    // A stated length, within the cap, sizes the body once instead of growing it copy by copy.
    curl_off_t length = -1;
    if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0) {
      t->response.body.reserve(static_cast<std::size_t>(
          std::min<std::uint64_t>(static_cast<std::uint64_t>(length), t->cap)));
    }
  }
  t->response.body.append(data, n);
  if (t->request.on_progress) t->request.on_progress(t->response.body.size());
  return n;
}

// Stores names in lower case, which is why drain_done can look up "location" directly. Lines
// without a colon, such as the blank one that ends the block, are skipped. The full size has to be
// returned in any case, or curl would fail the transfer.
std::size_t header_cb(char* data, std::size_t size, std::size_t count, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    t->response.headers.clear();  // a new answer (after an interim one)
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    t->response.headers.emplace_back(lower_ascii(trim(line.substr(0, colon))),
                                     std::string(trim(line.substr(colon + 1))));
  }
  return size * count;
}

// Redacts the values of sensitive headers in an outgoing header block.
std::string redact_headers(std::string_view block, const Transfer& t) {
  std::string out;
  while (!block.empty()) {
    auto end = block.find('\n');
    // A last piece without a newline counts as a line too, so the loop consumes the whole block
    // and ends.
    std::string_view line = block.substr(0, end == std::string_view::npos ? block.size() : end + 1);
    block.remove_prefix(line.size());
    auto colon = line.find(':');
    bool sensitive = false;
    if (colon != std::string_view::npos) {
      std::string name = lower_ascii(trim(line.substr(0, colon)));
      // These names are hidden even when no flag was set, which covers the Authorization line that
      // prepare() builds from the bearer token.
      sensitive = name == "authorization" || name == "proxy-authorization" || name == "cookie";
      for (const auto& h : t.request.headers) {
        if (h.sensitive && lower_ascii(h.name) == name) sensitive = true;
      }
    }
    if (sensitive) {
      // Keeps the name as it was sent and replaces the rest: "X-Api-Key: abc" becomes "X-Api-Key:
      // [redacted]".
      out.append(line.substr(0, colon + 1));
      out.append(" [redacted]\r\n");
    } else {
      out.append(line);
    }
  }
  return out;
}

// Installed by prepare() only when debug_log is set, so the call through log has a target.
int debug_cb(CURL*, curl_infotype type, char* data, std::size_t size, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  const auto& log = t->client->config_.debug_log;
  std::string_view text(data, size);
  switch (type) {
    case CURLINFO_TEXT:
    case CURLINFO_HEADER_IN:
      log(text);
      break;
    case CURLINFO_HEADER_OUT:
      log(redact_headers(text, *t));
      break;
    default:  // bodies and TLS records are never logged
      break;
  }
  return 0;
}

// curl calls this for each address it is about to connect to, after name resolution. Checking
// here, and not just the URL, catches a public name that resolves to a private address. The reason
// is kept in refused because curl itself would only report a failed connect.
curl_socket_t open_cb(void* userp, curlsocktype, curl_sockaddr* address) {
  auto* t = static_cast<Transfer*>(userp);
  HttpClient& client = *t->client;
  std::span<const std::uint8_t> bytes;
  char text[INET6_ADDRSTRLEN] = {};
  if (address->family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
    bytes = {reinterpret_cast<const std::uint8_t*>(&in->sin_addr), 4};
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
  } else if (address->family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address->addr);
    bytes = {reinterpret_cast<const std::uint8_t*>(&in6->sin6_addr), 16};
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
  }
  if (!is_allowed_address(bytes, client.config_.allow_loopback)) {
    t->refused = std::string("the address ") + text + " is not public";
    return CURL_SOCKET_BAD;
  }
  int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd < 0) return CURL_SOCKET_BAD;
  // Registered before curl announces the socket, so socket_cb finds the entry and does not take it
  // for a foreign one.
  auto watch = std::make_unique<SocketWatch>(
      SocketWatch{asio::posix::stream_descriptor(client.strand_, fd), client.next_serial_++});
  client.sockets_[fd] = std::move(watch);
  return fd;
}

// Our own reasons come before curl's code, because stopping a transfer ourselves surfaces in curl
// as something generic. A body over the cap, for example, ends as a write error and would
// otherwise be reported as Transfer.
NetworkError error_of(CURLcode code, const Transfer& t) {
  if (t.cancelled) return {.kind = NetworkErrorKind::Cancelled};
  if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return {.kind = NetworkErrorKind::TooLarge, .limit = t.cap};
  }
  if (t.refused) return {.kind = NetworkErrorKind::Policy, .detail = *t.refused};
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return {.kind = NetworkErrorKind::NameResolution};
    case CURLE_OPERATION_TIMEDOUT:
      return {.kind = NetworkErrorKind::Timeout};
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return {.kind = NetworkErrorKind::Connection, .detail = curl_easy_strerror(code)};
    default:
      return {.kind = NetworkErrorKind::Transfer, .detail = curl_easy_strerror(code)};
  }
}

bool is_redirect(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Sets up the easy handle for the transfer's current hop.
std::expected<void, NetworkError> prepare(Transfer& t) {
  const HttpClientConfig& config = t.client->config_;
  t.release();
  t.easy = curl_easy_init();
  if (t.easy == nullptr) return std::unexpected(NetworkError{.kind = NetworkErrorKind::Setup,
                                                             .detail = "curl_easy_init failed"});
  CURL* e = t.easy;
  // curl copies string options, so locals like this one may go at the end of the function. Lists
  // are not copied, which is why they live in the Transfer.
  std::string href(t.request.url.href());
  curl_easy_setopt(e, CURLOPT_URL, href.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps curl from using signals for its timeouts, which would not work well in a process with
  // several threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // No proxy, so that the address checked is the one connected to.
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(config.timeout.count()));
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(config.connect_timeout.count()));
  std::string agent = user_agent();
  curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.cap));
  curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &write_cb);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &header_cb);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &open_cb);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &t);
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &HttpClient::close_cb);
  // The client and not the transfer, because a pooled connection can outlive the request that
  // opened it.
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, t.client.get());
  if (config.debug_log) {
    curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &debug_cb);
    curl_easy_setopt(e, CURLOPT_DEBUGDATA, &t);
  }
  // The extra certificate counts only together with allow_loopback; a config without that flag
  // keeps the normal trust even if a certificate is given.
  if (config.allow_loopback && !config.extra_ca_pem.empty()) {
    curl_blob blob{const_cast<char*>(config.extra_ca_pem.data()), config.extra_ca_pem.size(),
                   CURL_BLOB_COPY};
    curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
  }
  // An override changes what a name resolves to but not what is allowed: open_cb still judges the
  // resulting address.
  for (const auto& entry : config.resolve_overrides) {
    t.resolve_list = curl_slist_append(t.resolve_list, entry.c_str());
  }
  if (t.resolve_list != nullptr) curl_easy_setopt(e, CURLOPT_RESOLVE, t.resolve_list);

  auto add_header = [&](const std::string& line) {
    t.header_list = curl_slist_append(t.header_list, line.c_str());
  };
  for (const auto& h : t.request.headers) add_header(h.name + ": " + h.value);
  if (t.request.bearer_token) add_header("Authorization: Bearer " + *t.request.bearer_token);
  // Worked out again for each hop from the current address, so a redirect to another host gets
  // that host's referer or none.
  if (t.request.image_referer) {
    if (auto referer = referer_for(config, t.request.url)) add_header("Referer: " + *referer);
  }
  add_header("Expect:");  // no 100-continue round trip
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.header_list);

  switch (t.request.method) {
    case HttpMethod::Get:
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
      break;
    case HttpMethod::Post:
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      break;
    default:
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, std::string(method_name(t.request.method)).c_str());
      break;
  }
  if (t.request.body || t.request.method == HttpMethod::Post) {
    const std::string& body = t.request.body ? *t.request.body : std::string();
    // The size has to be set before the copy: curl then copies exactly that many bytes, including
    // any zero bytes, instead of stopping at the first one. The copy also lets body go out of
    // scope.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body.c_str());
  }
  return {};
}

bool same_origin(const url::Url& a, const url::Url& b) { return a.origin() == b.origin(); }

}  // namespace

void start_tls_for_process() {
  // Only the first initialisation decides whether OpenSSL registers its exit handler, which would
  // free its tables under a worker still using them.
  static const bool started = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
  static_cast<void>(started);
}

std::expected<void, NetworkError> HttpClient::init() {
  // A function static, so the global set-up runs once per process, and concurrent first clients
  // wait for it.
  static CurlInit once;
  multi_ = curl_multi_init();
  if (multi_ == nullptr) {
    return std::unexpected(
        NetworkError{.kind = NetworkErrorKind::Setup, .detail = "curl_multi_init failed"});
  }
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &HttpClient::socket_cb);
  // A raw pointer is enough here, since the multi handle is cleaned up in this object's
  // destructor.
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &HttpClient::timer_cb);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
  return {};
}

// Begins one hop, for a new request and for each redirect alike, so the https and address rules
// are checked again each time. Any failure ends the transfer here through complete(). Runs on the
// strand.
void HttpClient::start(std::shared_ptr<Transfer> transfer) {
  Transfer& t = *transfer;
  if (t.cancelled) return t.complete(std::unexpected(error_of(CURLE_OK, t)));
  if (auto ok = check_url_policy(t.request.url, config_.allow_loopback); !ok) {
    return t.complete(std::unexpected(ok.error()));
  }
  if (auto ok = prepare(t); !ok) return t.complete(std::unexpected(ok.error()));
  t.refused.reset();
  t.too_large = false;
  // Drops the headers and body of the redirect answer, so the cap counts the new hop from zero and
  // final_url names the address really asked.
  t.response = HttpResponse{.final_url = t.request.url};
  // t stays valid after this move because the map entry now owns the transfer. The entry has to
  // exist before the handle is added.
  running_[t.easy] = std::move(transfer);
  if (curl_multi_add_handle(multi_, t.easy) != CURLM_OK) {
    // Taken out of the map first, so the transfer lives through its callback and the table no
    // longer names a handle that complete() frees.
    auto keep = std::move(running_[t.easy]);
    running_.erase(t.easy);
    keep->complete(std::unexpected(
        NetworkError{.kind = NetworkErrorKind::Setup, .detail = "curl_multi_add_handle failed"}));
  }
}

// Collects finished transfers after each call into curl_multi_socket_action and either answers the
// caller or starts the next hop. The callers hold a shared_ptr to the client, so it survives a
// callback that drops the last outside reference.
void HttpClient::drain_done() {
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    // Copied out first, because msg is no longer valid once the handle is removed below. The easy
    // handle itself lives on until release(), so its response code can still be read.
    CURL* easy = msg->easy_handle;
    CURLcode code = msg->data.result;
    auto it = running_.find(easy);
    curl_multi_remove_handle(multi_, easy);
    if (it == running_.end()) continue;
    std::shared_ptr<Transfer> transfer = std::move(it->second);
    running_.erase(it);
    Transfer& t = *transfer;
    if (code != CURLE_OK || t.cancelled) {
      t.complete(std::unexpected(error_of(code, t)));
      continue;
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    t.response.status = static_cast<std::uint16_t>(status);
    auto location = header_value(t.response, "location");
    // A request that carries a token is never redirected: the answer goes back as it is.
    if (!is_redirect(t.response.status) || !location || t.request.bearer_token) {
      t.complete(std::move(t.response));
      continue;
    }
    // Counts before following: kMaxRedirects hops are followed and the next redirect fails. The
    // count is kept in the transfer, so it survives the reset in start().
    if (++t.hops > kMaxRedirects) {
      t.complete(std::unexpected(NetworkError{.kind = NetworkErrorKind::TooManyRedirects}));
      continue;
    }
    auto next = url::join(t.request.url, *location);
    if (!next) {
      t.complete(std::unexpected(NetworkError{
          .kind = NetworkErrorKind::Transfer, .detail = "the redirect address is not valid"}));
      continue;
    }
    // Has to run before request.url is replaced, as it compares the old address with the new one.
    // Removed headers stay removed, even if a later hop leads back to the first origin.
    if (!same_origin(t.request.url, *next)) {
      std::erase_if(t.request.headers, [](const HttpHeader& h) {
        return h.sensitive || lower_ascii(h.name) == "authorization" ||
               lower_ascii(h.name) == "referer";
      });
    }
    // A 303 turns any method into GET, while 301 and 302 do so only for POST; a PUT answered with
    // 302 stays a PUT. For 307 and 308 method and body are sent again unchanged.
    if (t.response.status == 303 ||
        ((t.response.status == 301 || t.response.status == 302) &&
         t.request.method == HttpMethod::Post)) {
      t.request.method = HttpMethod::Get;
      t.request.body.reset();
    }
    t.request.url = std::move(*next);
    start(std::move(transfer));
  }
}

// Starts the waits that curl wants and that are not already running; an interest of 3 starts both.
// Each wait fires once, so on_ready calls back here to renew it. The handlers hold the client
// alive while they wait.
void HttpClient::watch(curl_socket_t fd) {
  auto it = sockets_.find(fd);
  if (it == sockets_.end()) return;
  SocketWatch& w = *it->second;
  auto self = shared_from_this();
  std::uint64_t serial = w.serial;
  if ((w.wanted & CURL_POLL_IN) && !w.reading) {
    w.reading = true;
    w.descriptor.async_wait(asio::posix::stream_descriptor::wait_read,
                            asio::bind_executor(strand_, [self, fd, serial](asio::error_code ec) {
                              self->on_ready(fd, serial, CURL_CSELECT_IN, ec);
                            }));
  }
  if ((w.wanted & CURL_POLL_OUT) && !w.writing) {
    w.writing = true;
    w.descriptor.async_wait(asio::posix::stream_descriptor::wait_write,
                            asio::bind_executor(strand_, [self, fd, serial](asio::error_code ec) {
                              self->on_ready(fd, serial, CURL_CSELECT_OUT, ec);
                            }));
  }
}

void HttpClient::on_ready(curl_socket_t fd, std::uint64_t serial, int flag,
                          const asio::error_code& ec) {
  // curl may have closed the socket, and the system reused its number, while this handler was
  // queued; a missing entry or another serial means the event is stale.
  auto it = sockets_.find(fd);
  if (it == sockets_.end() || it->second->serial != serial) return;
  SocketWatch& w = *it->second;
  (flag == CURL_CSELECT_IN ? w.reading : w.writing) = false;
  // An aborted wait says nothing about the socket, so curl is not told. Other errors are passed on
  // as CURL_CSELECT_ERR, which lets curl find the cause itself.
  if (ec != asio::error::operation_aborted) {
    int running = 0;
    curl_multi_socket_action(multi_, fd, ec ? CURL_CSELECT_ERR : flag, &running);
    drain_done();
  }
  // Looks the socket up again, as curl may have closed it just now. This also runs after an abort:
  // if curl asked again while the cancelled wait was still pending, the earlier watch() skipped it
  // and this call starts it.
  watch(fd);
}

void HttpClient::on_timer() {
  int running = 0;
  curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
  drain_done();
}

// curl calls this whenever its interest in a socket changes. It records the interest and leaves
// the waiting to a posted watch().
int HttpClient::socket_cb(CURL*, curl_socket_t fd, int what, void* clientp, void*) {
  auto* client = static_cast<HttpClient*>(clientp);
  auto it = client->sockets_.find(fd);
  if (it == client->sockets_.end()) {
    // The socket is already forgotten, so there is nothing to stop.
    if (what == CURL_POLL_REMOVE) return 0;
    auto watch = std::make_unique<SocketWatch>(SocketWatch{
        asio::posix::stream_descriptor(client->strand_, fd), client->next_serial_++, true});
    it = client->sockets_.emplace(fd, std::move(watch)).first;
  }
  if (what == CURL_POLL_REMOVE) {
    it->second->wanted = 0;
    asio::error_code ignored;
    // A foreign socket is closed by curl without close_cb, so its entry has to go now, released
    // but not closed. A socket from open_cb stays registered, since curl may keep the connection
    // for reuse; only its waits are cancelled.
    if (it->second->foreign) {
      it->second->descriptor.release();
      client->sockets_.erase(it);
    } else {
      it->second->descriptor.cancel(ignored);
    }
    return 0;
  }
  it->second->wanted = what;
  // Waits start after curl returns, so they never run inside its call.
  if (auto self = client->weak_from_this().lock()) {
    asio::post(client->strand_, [self, fd] { self->watch(fd); });
  }
  return 0;
}

// curl has a single timer, so a new value replaces the old one and a negative value just stops it.
// Even 0 goes through async_wait, because curl must not be re-entered from its own callback. The
// weak pointer keeps a pending timer from holding the client alive.
int HttpClient::timer_cb(CURLM*, long timeout_ms, void* clientp) {
  auto* client = static_cast<HttpClient*>(clientp);
  client->timer_.cancel();
  if (timeout_ms < 0) return 0;
  client->timer_.expires_after(std::chrono::milliseconds(timeout_ms));
  client->timer_.async_wait([weak = client->weak_from_this()](asio::error_code ec) {
    if (ec) return;
    if (auto self = weak.lock()) self->on_timer();
  });
  return 0;
}

// The entry is erased before the descriptor is closed, so a new socket that gets the same number
// cannot meet the old entry.
int HttpClient::close_cb(void* clientp, curl_socket_t fd) {
  auto* client = static_cast<HttpClient*>(clientp);
  if (auto it = client->sockets_.find(fd); it != client->sockets_.end()) {
    it->second->descriptor.release();  // cancels its waits; we close the descriptor ourselves
    client->sockets_.erase(it);
  }
  return ::close(fd);
}

std::expected<std::shared_ptr<HttpClient>, NetworkError> build_http_client(
    asio::io_context& io, HttpClientConfig config) {
  // init() is separate from the constructor so that a failure can be returned as a value. A client
  // whose init() failed has a null multi_, which its destructor allows for.
  auto client = std::make_shared<HttpClient>(io, std::move(config));
  if (auto ok = client->init(); !ok) return std::unexpected(ok.error());
  return client;
}

// The reference points into the client and is valid no longer than the client is.
const HttpClientConfig& client_config(const HttpClient& client) { return client.config_; }

namespace detail {

asio::io_context& client_io(const HttpClient& client) { return client.io_; }

// Queues the request and returns a function that cancels it. The canceller may be called after the
// request or the client is gone, and then does nothing.
std::function<void()> start_send(const std::shared_ptr<HttpClient>& client, HttpRequest request,
                                 std::function<void(SendResult)> done) {
  // Read before request is moved into the transfer on the next line.
  std::uint64_t cap = request.body_cap.value_or(client->config_.default_body_cap);
  auto transfer = std::make_shared<Transfer>(client, std::move(request));
  transfer->cap = cap;
  transfer->done = std::move(done);
  // Posted rather than called, so a completion callback that sends another request does not enter
  // curl from inside drain_done.
  asio::post(client->strand_, [client, transfer] { client->start(transfer); });
  // The canceller holds no strand of its own: it may sit in a caller's cancellation slot that
  // outlives the io_context, and a strand's last copy touches the io_context's strand service.
  // With the client gone, so are its transfers.
  return [weak = std::weak_ptr<Transfer>(transfer),
          weak_client = std::weak_ptr<HttpClient>(client)] {
    auto owner = weak_client.lock();
    if (!owner) return;
    asio::post(owner->strand_, [weak, weak_client] {
      auto t = weak.lock();
      auto c = weak_client.lock();
      // Between the cancel call and this task the transfer may have finished, in which case its
      // result stands and no second one is sent.
      if (!t || !c || t->finished) return;
      t->cancelled = true;
      if (t->easy != nullptr && c->running_.contains(t->easy)) {
        CURL* easy = t->easy;
        // The handle leaves the multi handle and the table before complete() frees it. keep holds
        // the transfer until its callback has returned.
        curl_multi_remove_handle(c->multi_, easy);
        auto keep = std::move(c->running_[easy]);
        c->running_.erase(easy);
        keep->complete(std::unexpected(NetworkError{.kind = NetworkErrorKind::Cancelled}));
      }
    });
  };
}

// The token is passed on as a field and not as a header, so prepare() writes the Authorization
// line and drain_done knows not to follow redirects.
HttpRequest json_request(const JsonRequest& request) {
  HttpRequest out{.method = request.method, .url = request.url, .body = request.body,
                  .bearer_token = request.bearer_token};
  out.headers.push_back({"Accept", "application/json"});
  if (request.body) out.headers.push_back({"Content-Type", "application/json"});
  if (request.if_match) out.headers.push_back({"If-Match", *request.if_match});
  if (request.if_none_match_any) out.headers.push_back({"If-None-Match", "*"});
  return out;
}

JsonResult to_json_result(SendResult result) {
  if (!result) return std::unexpected(result.error());
  // A redirect handed back because the request carried a token ends up here too, as an HttpStatus
  // error with, say, 302.
  if (result->status < 200 || result->status > 299) {
    return std::unexpected(
        NetworkError{.kind = NetworkErrorKind::HttpStatus, .status = result->status});
  }
  std::optional<std::string> etag;
  if (auto value = header_value(*result, "etag")) etag = visible_etag(*value);
  return JsonResponse{std::move(result->body), std::move(etag)};
}

BytesResult to_bytes_result(SendResult result) {
  if (!result) return std::unexpected(result.error());
  if (result->status < 200 || result->status > 299) {
    return std::unexpected(
        NetworkError{.kind = NetworkErrorKind::HttpStatus, .status = result->status});
  }
  return std::move(result->body);
}

// An answer with any status counts as success here, since result then holds a value: a 503 still
// shows that the host was reached.
void note_outcome(const url::Url& url, const SendResult& result) {
  std::expected<void, NetworkError> outcome;
  if (!result) outcome = std::unexpected(result.error());
  note_request_outcome(url.hostname(), outcome);
}

}  // namespace detail

HostProbe system_host_probe(asio::io_context& io) {
  return [&io](const std::string& host, std::function<void(bool)> done) {
    // The handler below shares ownership, because the resolver has to outlive this function for
    // the lookup to finish. The io_context is held by reference and must outlive the probe.
    auto resolver = std::make_shared<asio::ip::tcp::resolver>(io);
    resolver->async_resolve(
        host, "443",
        [resolver, done = std::move(done)](asio::error_code ec,
                                           const asio::ip::tcp::resolver::results_type& results) {
          done(!ec && !results.empty());
        });
  };
}

namespace {

// Asks one host at a time: the next is probed from the callback of the one before. Past the end of
// the list, or at once for an empty one, it reports false. The record is held by reference and
// must outlive the chain.
void probe_from(FailedHosts& record, std::shared_ptr<std::vector<std::string>> hosts,
                std::size_t index, HostProbe probe, std::function<void(bool)> done) {
  if (index >= hosts->size()) return done(false);
  const std::string& host = (*hosts)[index];
  probe(host, [&record, hosts, index, probe, done = std::move(done)](bool resolved) mutable {
    if (resolved) {
      // One name that resolves is taken as proof that the network is back, so all entries go and
      // the remaining hosts are not asked.
      record.clear();
      return done(true);
    }
    probe_from(record, hosts, index + 1, std::move(probe), std::move(done));
  });
}

}  // namespace

void probe_failed_hosts(FailedHosts& record, HostProbe probe, std::function<void(bool)> done) {
  // A copy of the list, shared by the steps, so entries noted or cleared while a lookup is pending
  // do not shift the index.
  auto hosts = std::make_shared<std::vector<std::string>>(record.hosts());
  probe_from(record, std::move(hosts), 0, std::move(probe), std::move(done));
}

}  // namespace velpra::net
