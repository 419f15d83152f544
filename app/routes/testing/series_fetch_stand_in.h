#pragma once
// Route tests' stand-in for the data service's series fetch (header only): each fetch waits until
// the test answers it, so a test decides how long a series takes to load and what it gives.

#include <chrono>
#include <deque>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/routes/route_table.h"
#include "framework/async/channel.h"
#include "framework/async/task.h"
#include "ui-library/query/options.h"

namespace velpra::ui::testing {

inline records::Series series_titled(
    std::string title, std::vector<std::pair<std::string, std::string>> chapters = {}) {
  records::Series series;
  series.manifest.manga.title = std::move(title);
  for (auto& [id, number] : chapters) {
    records::Chapter chapter;
    chapter.id.text = id;
    chapter.number = number;
    series.manifest.chapters.push_back(std::move(chapter));
  }
  return series;
}

// Stands in for the data service's series fetch: each fetch waits until the test answers it.
class SeriesFetchStandIn {
 public:
  using Reply = std::expected<records::Series, std::string>;

  SeriesQueryMaker maker() {
    return [this](const std::string& source, const std::string& manga, fw::App&) {
      using Options = vorl::query::QueryOptions<data::SeriesKey, records::Series, std::string>;
      auto options = std::make_shared<Options>();
      options->retry = 0;
      // Fresh as long as the data service's series.
      options->stale_time = vorl::query::StaleTime::after_duration(std::chrono::seconds(600));
      options->fetch_background = [this](std::shared_ptr<const data::SeriesKey> key,
                                         vorl::query::FetcherContext) {
        auto [sender, receiver] = fw::oneshot<Reply>();
        calls_.push_back({*key, std::make_shared<fw::OneshotSender<Reply>>(std::move(sender))});
        ++started_;
        return wait(std::move(receiver));
      };
      return SeriesDetailsQuery{data::SeriesKey{source, manga}, std::move(options)};
    };
  }

  int started() const { return started_; }
  std::size_t waiting() const { return calls_.size(); }
  const data::SeriesKey& front() const { return calls_.front().key; }
  void answer(Reply reply) {
    auto call = std::move(calls_.front());
    calls_.pop_front();
    call.reply->send(std::move(reply));
  }

 private:
  struct Call {
    data::SeriesKey key;
    std::shared_ptr<fw::OneshotSender<Reply>> reply;
  };
  static fw::Task<Reply> wait(fw::OneshotReceiver<Reply> receiver) {
    auto reply = co_await receiver;
    if (!reply) co_return std::unexpected(std::string("no answer"));
    co_return std::move(*reply);
  }

  std::deque<Call> calls_;
  int started_ = 0;
};

}  // namespace velpra::ui::testing
