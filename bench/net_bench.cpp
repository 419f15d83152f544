// The HTTP client under load against the loopback HTTPS server, on an io_context run by two
// threads like the program's I/O runtime: 200 concurrent small GETs (throughput, p99 latency),
// and the MangaDex client's spacing under the same burst.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "src/mangadex/client_async.h"
#include "src/net/http_async.h"
// The test server lives with the tests' helpers, which no library holds; the benchmark takes its
// source whole.
#include "src/net/testing/https_test_server.cpp"

namespace {

using namespace std::chrono_literals;
using velpra::net::testing::HttpsTestServer;
using velpra::net::testing::TestAnswer;

// Both benchmarks launch this many requests per iteration and wait for the same count of
// callbacks.
constexpr int kConcurrent = 200;

// Runs `io` on two threads until `finished` says so.
template <class Done>
void run_two_threads(asio::io_context& io, Done finished) {
  // Keeps `io.run()` on the helper from returning at a moment when nothing is pending, which would
  // also leave the context stopped.
  auto work = asio::make_work_guard(io);
  std::thread helper([&] { io.run(); });
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!finished() && std::chrono::steady_clock::now() < deadline) {
    // The calling thread is the second runner. The 10 ms limit brings it back to test `finished`
    // even when the helper ran the last callback and nothing more arrives here.
    io.run_one_for(10ms);
  }
  work.reset();
  // Operations still pending on `io` could keep `run` going without the guard, so the context is
  // stopped outright. The join then lets a callback still running on the helper end before the
  // caller reads what it wrote.
  io.stop();
  helper.join();
  // A stopped context returns from `run` at once, so the next iteration needs this before it can
  // use `io` again.
  io.restart();
}

void BM_ConcurrentSmallGets(benchmark::State& state) {
  asio::io_context io;
  HttpsTestServer server(io);
  server.route("/small", TestAnswer{.body = std::string(512, 'x')});
  velpra::net::HttpClientConfig config;
  config.allow_loopback = true;
  config.extra_ca_pem = server.ca_pem();
  auto client = *velpra::net::build_http_client(io, config);
  auto url = *velpra::url::parse(server.base_url() + "/small");
  std::vector<double> latencies;
  std::int64_t failures = 0;
  for (auto _ : state) {
    std::mutex mutex;
    std::atomic<int> done = 0;
    std::vector<double> round;
    for (int i = 0; i < kConcurrent; ++i) {
      // The clock starts at launch, while `io` runs only after the whole burst is launched, so a
      // latency includes the wait behind other requests.
      auto start = std::chrono::steady_clock::now();
      velpra::net::async_send(client, velpra::net::HttpRequest{.url = url},
                              [&, start](velpra::net::SendResult r) {
                                double ms = std::chrono::duration<double, std::milli>(
                                                std::chrono::steady_clock::now() - start)
                                                .count();
                                // Callbacks can run on both threads at once, so the lock covers
                                // `round` and `failures`. The count goes up last: a full count
                                // means every result is in.
                                std::lock_guard lock(mutex);
                                round.push_back(ms);
                                if (!r) ++failures;
                                ++done;
                              });
    }
    run_two_threads(io, [&] { return done.load() == kConcurrent; });
    latencies.insert(latencies.end(), round.begin(), round.end());
  }
  std::ranges::sort(latencies);
  state.SetItemsProcessed(state.iterations() * kConcurrent);
  if (!latencies.empty()) {
    // One iteration's 200 sorted latencies give index 200 * 99 / 100 = 198, the second largest,
    // and index 100 for the median.
    state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
    state.counters["p50_ms"] = latencies[latencies.size() / 2];
  }
  state.counters["failures"] = static_cast<double>(failures);
}
// Wall time, because the helper's share of the work is missing from the calling thread's CPU time.
BENCHMARK(BM_ConcurrentSmallGets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MangaDexSpacingUnderBurst(benchmark::State& state) {
  asio::io_context io;
  HttpsTestServer server(io);
  server.route("/api/manga/m", TestAnswer{.status = 404});
  velpra::mangadex::ClientConfig config;
  config.hosts.api = server.base_url() + "/api";
  config.spacing = 5ms;
  config.http.allow_loopback = true;
  config.http.extra_ca_pem = server.ca_pem();
  auto client = *velpra::mangadex::build_mangadex_client(io, config);
  double min_gap = 1e9;
  double mean_gap = 0;
  for (auto _ : state) {
    std::size_t before = server.requests().size();
    std::atomic<int> done = 0;
    for (int i = 0; i < kConcurrent; ++i) {
      // The outcome is ignored, so a 404 answer counts as done too.
      velpra::mangadex::fetch_mangadex_entity(client, "m", [&](std::exception_ptr, auto) { ++done; });
    }
    run_two_threads(io, [&] { return done.load() == kConcurrent; });
    auto requests = server.requests();
    // Earlier iterations' requests come before `before` and stay out of the sort and the gaps.
    std::sort(requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end(),
              [](const auto& a, const auto& b) { return a.connected_at < b.connected_at; });
    for (std::size_t i = before + 1; i < requests.size(); ++i) {
      min_gap = std::min(min_gap, std::chrono::duration<double, std::milli>(
                                      requests[i].connected_at - requests[i - 1].connected_at)
                                      .count());
    }
    // Two requests are the least that make a gap. 200 connections spread over 995 ms have 199
    // gaps, a mean of 5 ms.
    if (requests.size() > before + 1) {
      mean_gap = std::chrono::duration<double, std::milli>(requests.back().connected_at -
                                                           requests[before].connected_at)
                     .count() /
                 static_cast<double>(requests.size() - before - 1);
    }
  }
  state.SetItemsProcessed(state.iterations() * kConcurrent);
  state.counters["spacing_ms"] = 5;
  // Stamped as the server accepts each connection: single gaps show scheduling jitter.
  state.counters["min_gap_ms"] = min_gap;
  state.counters["mean_gap_ms"] = mean_gap;
}
BENCHMARK(BM_MangaDexSpacingUnderBurst)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
