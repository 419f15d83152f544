#pragma once
// Test keys and a fetcher whose answers the test gives, one call at a time, so that every fetch
// settles on a later turn like a real one.

#include <deque>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/async/channel.h"
#include "ui-library/query/entry.h"
#include "ui-library/query/key.h"
#include "ui-library/query/options.h"

namespace vorl::query::testing {

// ("net", name): the network default set.
struct NetKey {
  std::string name;
  friend bool operator==(const NetKey&, const NetKey&) = default;
};

// ("db", name): the local default set.
struct DbKey {
  std::string name;
  friend bool operator==(const DbKey&, const DbKey&) = default;
};

using Reply = std::expected<int, std::string>;

// Calls of a fetcher, each waiting for the test to answer it.
class FakeSource {
 public:
  struct Call {
    std::string key;
    std::uint32_t attempt = 0;
    std::shared_ptr<FetchContext> cancel;
    std::shared_ptr<fw::OneshotSender<Reply>> reply;
  };

  template <class K>
  BackgroundFetcher<K, int, std::string> fetcher() {
    return [this](std::shared_ptr<const K> key, FetcherContext context) {
      auto [sender, receiver] = fw::oneshot<Reply>();
      calls_.push_back(Call{key->name, context.attempt, context.cancel,
                            std::make_shared<fw::OneshotSender<Reply>>(std::move(sender))});
      ++started_;
      return wait(std::move(receiver));
    };
  }

  // Calls started so far, and those not answered yet.
  int started() const { return started_; }
  std::size_t waiting() const { return calls_.size(); }
  const Call& front() const { return calls_.front(); }

  void succeed(int value) { answer(Reply(value)); }
  void fail(std::string error) { answer(std::unexpected(std::move(error))); }
  // Answers every waiting call with `value`.
  void succeed_all(int value) {
    while (!calls_.empty()) succeed(value);
  }

 private:
  void answer(Reply reply) {
    auto call = std::move(calls_.front());
    calls_.pop_front();
    call.reply->send(std::move(reply));
  }

  static fw::Task<Reply> wait(fw::OneshotReceiver<Reply> receiver) {
    auto reply = co_await receiver;
    if (!reply) co_return std::unexpected(std::string("no answer"));
    co_return std::move(*reply);
  }

  std::deque<Call> calls_;
  int started_ = 0;
};

// Options with a fetcher of `source`.
template <class K>
std::shared_ptr<QueryOptions<K, int, std::string>> options_from(FakeSource& source) {
  auto options = std::make_shared<QueryOptions<K, int, std::string>>();
  options->fetch_background = source.fetcher<K>();
  return options;
}

// Records the inspector's events.
struct InspectLog {
  std::vector<QueryInspectEvent> events;
  void install(QueryClient& client) {
    client.set_inspector(std::make_shared<QueryInspector>(
        [this](const QueryInspectEvent& e, fw::App&) { events.push_back(e); }));
  }
  int count(std::uint8_t code) const {
    int n = 0;
    for (const auto& e : events) n += e.code == code ? 1 : 0;
    return n;
  }
};

}  // namespace vorl::query::testing

namespace vorl::query {

template <>
struct KeyTraits<testing::NetKey> {
  static KeySegments segments(const testing::NetKey& key) {
    return {KeySegment::fixed("net"), KeySegment::shared(key.name)};
  }
  static std::string debug(const testing::NetKey& key) {
    return "NetKey { name: " + quoted_debug_text(key.name) + " }";
  }
  static constexpr DefaultSet kDefaults = DefaultSet::Network;
};

template <>
struct KeyTraits<testing::DbKey> {
  static KeySegments segments(const testing::DbKey& key) {
    return {KeySegment::fixed("db"), KeySegment::shared(key.name)};
  }
  static std::string debug(const testing::DbKey& key) {
    return "DbKey { name: " + quoted_debug_text(key.name) + " }";
  }
  static constexpr DefaultSet kDefaults = DefaultSet::Local;
};

}  // namespace vorl::query
