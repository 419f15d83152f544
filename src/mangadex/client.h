#pragma once
// The MangaDex client: its own HTTP client, one spacing gate for every API request, and the
// service's health as the shell shows it. The requests are Asio operations in
// "src/mangadex/client_async.h".

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "src/mangadex/build.h"
#include "src/net/http_client.h"
#include "src/sources/source_error.h"

namespace velpra::mangadex {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// Start times of requests: each at least `gap` after the one before, in the order they ask, and
// none before a time the service named after asking us to slow down. Guarded by a lock.
class RequestSpacing {
 public:
  explicit RequestSpacing(std::chrono::steady_clock::duration gap) : gap_(gap) {}
  // Reserves the next start time, no earlier than `now`.
  std::chrono::steady_clock::time_point reserve(std::chrono::steady_clock::time_point now);
  // No request starts before `until`.
  void hold_until(std::chrono::steady_clock::time_point until);

 private:
  std::mutex mutex_;
  std::chrono::steady_clock::duration gap_;
  std::optional<std::chrono::steady_clock::time_point> next_;
};

struct ClientConfig {
  Hosts hosts;
  // MangaDex allows about five requests a second.
  std::chrono::milliseconds spacing{250};
  net::HttpClientConfig http;  // 20 s, 8 s, 8 MiB unless a test changes it
  Clock now = [] { return std::chrono::steady_clock::now(); };
};

// Kind 2: MangaDex asked to slow down; kind 3: MangaDex is not responding; others: no trouble.
struct MangaDexHealth {
  std::optional<std::string> message;
  std::uint32_t count = 0;
  std::uint8_t kind = 0;
  friend bool operator==(const MangaDexHealth&, const MangaDexHealth&) = default;
};

class MangaDexClient;

std::expected<std::shared_ptr<MangaDexClient>, std::string> build_mangadex_client(
    asio::io_context& io, ClientConfig config = {});

MangaDexHealth read_mangadex_health(const MangaDexClient& client);

struct SearchPage {
  std::vector<records::Manga> items;
  std::optional<std::string> next_cursor;  // none on the last page
};

struct Credentials {
  std::string username;
  std::string password;
  std::string client_id;
  std::string client_secret;
};

// Where a chapter link leads.
struct ChapterLinkTarget {
  records::MangaId series;
  records::ChapterId chapter;
  std::string number;
};

inline constexpr std::string_view kRejectedSignInText =
    "MangaDex didn't accept the client or the sign-in. Check them, and that the client is approved.";

}  // namespace velpra::mangadex
