// A 60-page chapter of 1 MB pages downloaded by the chapter download task from the loopback
// HTTPS server, side by side with curl --parallel --parallel-max 1 fetching the same 60 URLs into
// files (the task fetches and places one page before it asks for the next, so curl one at a time
// is its measure). The task's io_context runs on two threads like the program's I/O runtime; file
// work goes to a pool of two.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <asio/thread_pool.hpp>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "src/downloads/chapter_download.h"
#include "src/net/http_async.h"
#include "src/storage/database.h"
// The test server lives with the tests' helpers, which no library holds; the benchmark takes its
// source whole.
#include "src/net/testing/https_test_server.cpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using velpra::net::testing::HttpsTestServer;
using velpra::net::testing::TestAnswer;

constexpr int kPages = 60;
constexpr std::size_t kPageBytes = 1'000'000;
constexpr int kConcurrency = 1;

std::string page_body() {
  std::string body("\x89PNG\r\n\x1a\n", 8);
  body.resize(kPageBytes, 'x');
  return body;
}

std::string page_url(const HttpsTestServer& server, int i) {
  return server.base_url() + "/p" + std::to_string(i) + ".png";
}

// A server with the chapter's pages on a thread of its own (it stands for the remote host), and
// a scratch folder, shared by both sides.
struct Fixture {
  asio::io_context server_io;
  asio::executor_work_guard<asio::io_context::executor_type> server_work =
      asio::make_work_guard(server_io);
  HttpsTestServer server{server_io};
  std::thread server_thread{[this] { server_io.run(); }};
  fs::path scratch;

  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "velpra-dl-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    scratch = pattern;
    const std::string body = page_body();
    for (int i = 1; i <= kPages; ++i) {
      server.route("/p" + std::to_string(i) + ".png", TestAnswer{.body = body});
    }
  }
  ~Fixture() {
    server_work.reset();
    server_io.stop();
    server_thread.join();
    fs::remove_all(scratch);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The downloader's I/O runtime: an io_context run by two threads for as long as it lives.
struct Runtime {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  std::thread one{[this] { io.run(); }};
  std::thread two{[this] { io.run(); }};
  ~Runtime() {
    work.reset();
    io.stop();
    one.join();
    two.join();
  }
};

void BM_DownloadTask(benchmark::State& state) {
  auto& f = fixture();
  asio::thread_pool pool(2);
  Runtime runtime;
  velpra::net::HttpClientConfig config;
  config.allow_loopback = true;
  config.extra_ca_pem = f.server.ca_pem();
  config.timeout = 60s;
  auto client = *velpra::net::build_http_client(runtime.io, config);
  const fs::path cache = f.scratch / "images";
  const fs::path downloads = f.scratch / "downloads";
  auto pipeline = velpra::images::make_image_pipeline(runtime.io, pool.get_executor(), client,
                                                      {.folder = cache});
  auto db = std::make_shared<velpra::storage::LibraryDatabase>(
      std::move(*velpra::storage::open_memory_database()));
  auto manager = velpra::downloads::build_downloads_manager(downloads, pipeline, db);
  std::vector<velpra::records::Page> pages;
  for (int i = 1; i <= kPages; ++i)
    pages.push_back({.url = *velpra::url::parse(page_url(f.server, i))});
  velpra::records::Manga manga{.id = {"m"}, .title = "Bench"};
  int failures = 0;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(cache);
    fs::remove_all(downloads);
    velpra::records::Chapter chapter{.id = {std::to_string(n++)}, .number = std::to_string(n)};
    auto record = velpra::downloads::new_download_job(manga, chapter, kPages);
    state.ResumeTiming();
    std::atomic<bool> done = false;
    velpra::downloads::download_chapter(
        manager, record, pages, [&](std::exception_ptr e, velpra::downloads::DownloadResult r) {
          if (e || !r) {
            ++failures;
            std::fprintf(stderr, "download failed: %s\n",
                         e ? "exception" : velpra::downloads::display(r.error()).c_str());
          }
          done = true;
          done.notify_one();
        });
    done.wait(false);
  }
  pool.join();
  // Pages that share their data with the cache file (a hard link, not a copy).
  int linked = 0;
  for (const auto& page : fs::recursive_directory_iterator(downloads)) {
    if (page.is_regular_file() && page.hard_link_count() > 1) ++linked;
  }
  state.SetBytesProcessed(state.iterations() * kPages * static_cast<std::int64_t>(kPageBytes));
  state.counters["failures"] = failures;
  state.counters["linked_pages"] = linked;
}
BENCHMARK(BM_DownloadTask)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same 60 GETs one after another through the HTTP client alone (no cache, no files): what
// of the task's time is the client's.
void BM_ClientFetchesOnly(benchmark::State& state) {
  auto& f = fixture();
  Runtime runtime;
  velpra::net::HttpClientConfig config;
  config.allow_loopback = true;
  config.extra_ca_pem = f.server.ca_pem();
  config.timeout = 60s;
  auto client = *velpra::net::build_http_client(runtime.io, config);
  int failures = 0;
  for (auto _ : state) {
    for (int i = 1; i <= kPages; ++i) {
      std::atomic<bool> done = false;
      velpra::net::read_response_bytes(client, *velpra::url::parse(page_url(f.server, i)),
                                       kPageBytes * 2, true, [&](velpra::net::BytesResult r) {
                                         if (!r) ++failures;
                                         done = true;
                                         done.notify_one();
                                       });
      done.wait(false);
    }
  }
  state.SetBytesProcessed(state.iterations() * kPages * static_cast<std::int64_t>(kPageBytes));
  state.counters["failures"] = failures;
}
BENCHMARK(BM_ClientFetchesOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CurlParallel(benchmark::State& state) {
  auto& f = fixture();
  const fs::path ca = f.scratch / "ca.pem";
  std::ofstream(ca) << f.server.ca_pem();
  const fs::path out = f.scratch / "curl";
  const fs::path list = f.scratch / "curl.config";
  {
    std::ofstream config(list);
    for (int i = 1; i <= kPages; ++i) {
      config << "url = \"" << page_url(f.server, i) << "\"\n"
             << "output = \"" << (out / ("p" + std::to_string(i) + ".png")).string() << "\"\n";
    }
  }
  const std::string command =
      "curl --silent --show-error --no-progress-meter --fail --parallel --parallel-max " +
      std::to_string(kConcurrency) + " --cacert '" + ca.string() + "' --config '" + list.string() +
      "'";
  int failures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    fs::create_directories(out);
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) ++failures;
  }
  state.SetBytesProcessed(state.iterations() * kPages * static_cast<std::int64_t>(kPageBytes));
  state.counters["failures"] = failures;
}
BENCHMARK(BM_CurlParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
