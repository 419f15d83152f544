#pragma once
// The MangaDex client: its own HTTP client, one spacing gate for every API request, and the
// service's health as the shell shows it. The requests are Asio operations in
// "src/mangadex/client_async.h".

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "src/mangadex/build.h"
#include "src/net/http_client.h"
#include "src/records/payloads.h"
#include "src/sources/source_error.h"

namespace velpra::mangadex {

// The client's clock: the steady time its waits are measured on, and the wall time against which
// the times the service names are read. A test replaces both with one virtual clock.
struct Clock {
  std::function<std::chrono::steady_clock::time_point()> now = [] {
    return std::chrono::steady_clock::now();
  };
  std::function<std::chrono::system_clock::time_point()> wall_now = [] {
    return std::chrono::system_clock::now();
  };
};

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

// At most `limit` starts in any `period`: a start waits until the one `limit` places before it is
// a whole period old. Starts are reserved in the order asked and never go backwards. Guarded by a
// lock, so tasks on any thread of the I/O runtime may share it.
class RequestWindow {
 public:
  RequestWindow(std::size_t limit, std::chrono::steady_clock::duration period)
      : limit_(limit), period_(period) {}
  // Reserves the next start time, no earlier than `now`.
  std::chrono::steady_clock::time_point reserve(std::chrono::steady_clock::time_point now);

 private:
  std::mutex mutex_;
  std::size_t limit_;
  std::chrono::steady_clock::duration period_;
  std::deque<std::chrono::steady_clock::time_point> starts_;  // the last `limit` reserved
};

// Waits `delay` and then calls `done` once (on any thread).
using Sleep =
    std::function<void(std::chrono::steady_clock::duration delay, std::function<void()> done)>;

struct ClientConfig {
  Hosts hosts;
  // MangaDex allows about five requests a second.
  std::chrono::milliseconds spacing{250};
  // The image-server lookup allows 40 a minute, on top of the spacing.
  std::size_t at_home_per_minute = 40;
  net::HttpClientConfig http;  // 20 s, 8 s, 8 MiB unless a test changes it
  Clock clock;
  // Waits for the spacing gates; a steady timer on the io_context when empty. Tests pair it with
  // `clock` for a virtual clock.
  Sleep sleep;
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

using SearchPage = records::SearchPage;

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

// The two ways a chapter link's answer can lead nowhere, as the invalid-response message.
inline constexpr std::string_view kNoMangaRelationText = "chapter has no manga relation";
inline constexpr std::string_view kUnreadableChapterText =
    "the chapter is external, unavailable, or has no pages";

inline constexpr std::string_view kRejectedSignInText =
    "MangaDex didn't accept the client or the sign-in. Check them, and that the client is approved.";

}  // namespace velpra::mangadex
