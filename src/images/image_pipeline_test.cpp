#include "src/images/image_pipeline.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/thread_pool.hpp>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "src/net/testing/https_test_server.h"
#include "src/net/testing/run_operation.h"

namespace velpra::images {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kPng("\x89PNG\r\n\x1a\n rest", 13);

url::Url parse_url(const std::string& text) { return *url::parse(text); }

// A cache folder of this test alone (tests may run in parallel processes).
fs::path test_folder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return fs::path(::testing::TempDir()) /
         (std::string("velpra-pipeline-") + info->test_suite_name() + "-" + info->name()) /
         "images";
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Everything runs on the test's thread: fetches are held open by the test and answered when it
// says, and `settle` runs every handler that is ready, so each step is deterministic.
class ImagePipelineTest : public ::testing::Test {
 protected:
  struct HeldFetch {
    std::string url;
    std::function<void(ImageFetchResult)> done;
    std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
  };

  asio::io_context io;
  fs::path dir = test_folder();
  std::vector<HeldFetch> held;
  std::size_t fetches = 0;
  std::shared_ptr<ImagePipeline> pipeline;

  void SetUp() override {
    fs::remove_all(dir.parent_path());
    pipeline = make_image_pipeline(io, io.get_executor(), holding_fetch(), {.folder = dir});
  }
  // Holds each fetch until the test answers it, noting a cancel.
  ImageFetch holding_fetch() {
    return [this](const url::Url& url, std::uint64_t, asio::cancellation_slot cancel,
                  std::function<void(ImageFetchResult)> done) {
      ++fetches;
      HeldFetch h{std::string(url.href()), std::move(done)};
      if (cancel.is_connected()) {
        cancel.assign([flag = h.cancelled](asio::cancellation_type) { *flag = true; });
      }
      held.push_back(std::move(h));
    };
  }
  void TearDown() override { fs::remove_all(dir.parent_path()); }

  void settle() {
    io.restart();
    while (io.poll() > 0) {
    }
  }
  std::shared_ptr<std::optional<ImageResult>> start(const std::string& url,
                                                    asio::cancellation_slot cancel = {}) {
    auto out = std::make_shared<std::optional<ImageResult>>();
    load_image(pipeline, parse_url(url), cancel, [out](ImageResult r) { *out = std::move(r); });
    return out;
  }
  static bool was_cancelled(const std::shared_ptr<std::optional<ImageResult>>& out) {
    return out->has_value() && !**out && display((**out).error()) == "the request was cancelled";
  }
  // Answers the held fetch of `url`.
  void answer(const std::string& url, ImageFetchResult body) {
    for (auto it = held.begin(); it != held.end(); ++it) {
      if (it->url == url) {
        auto done = std::move(it->done);
        held.erase(it);
        done(std::move(body));
        settle();
        return;
      }
    }
    ADD_FAILURE() << "no fetch of " << url;
  }
  ImageResult load_answered(const std::string& url, ImageFetchResult body) {
    auto out = start(url);
    settle();
    answer(url, std::move(body));
    if (!*out) {
      ADD_FAILURE() << "the load did not complete";
      return std::unexpected(ImageError{});
    }
    return **out;
  }
};

TEST_F(ImagePipelineTest, SimultaneousLoadsOfOneUrlFetchOnce) {
  const std::string url = "https://img.example.org/a.png";
  auto first = start(url);
  auto second = start(url);
  settle();
  ASSERT_EQ(fetches, 1u);
  answer(url, kPng);
  ASSERT_TRUE(*first && **first);
  ASSERT_TRUE(*second && **second);
  EXPECT_EQ(**first, **second);
  EXPECT_EQ(read_file(***first), kPng);
  EXPECT_EQ(fetches, 1u);
  EXPECT_EQ(**first, image_cache_file(*pipeline, parse_url(url)));

  // Cached: answered from disk, no fetch.
  auto third = start(url);
  settle();
  EXPECT_TRUE(*third && **third);
  EXPECT_EQ(fetches, 1u);
}

// The file may appear between the first look and the URL's turn (written by another instance of
// the program sharing the cache): the load that takes the turn looks again and fetches nothing.
TEST_F(ImagePipelineTest, AFileThatAppearsBeforeTheTurnIsNotFetched) {
  asio::io_context files;
  pipeline = make_image_pipeline(io, files.get_executor(), holding_fetch(), {.folder = dir});
  const std::string url = "https://img.example.org/elsewhere.png";
  auto load = start(url);
  files.restart();
  files.poll();  // the first look finds no file
  std::ofstream(image_cache_file(*pipeline, parse_url(url)), std::ios::binary) << kPng;
  for (std::size_t ran = 1; ran > 0;) {
    io.restart();
    files.restart();
    ran = io.poll() + files.poll();
  }
  ASSERT_TRUE(*load && **load);
  EXPECT_EQ(read_file(***load), kPng);
  EXPECT_EQ(fetches, 0u);
}

TEST_F(ImagePipelineTest, AFailedLoadLetsTheWaitingLoadFetchAgain) {
  const std::string url = "https://img.example.org/b.png";
  auto first = start(url);
  auto second = start(url);
  settle();
  answer(url, std::unexpected(net::NetworkError{.kind = net::NetworkErrorKind::Timeout}));
  ASSERT_TRUE(*first);
  ASSERT_FALSE(**first);
  EXPECT_EQ((**first).error().kind, ImageErrorKind::Network);
  EXPECT_EQ(display((**first).error()), "the request timed out");
  ASSERT_EQ(fetches, 2u);
  answer(url, kPng);
  EXPECT_TRUE(*second && **second);
}

TEST_F(ImagePipelineTest, AtMostFourFetchesAtOnce) {
  std::vector<std::shared_ptr<std::optional<ImageResult>>> loads;
  for (int i = 0; i < 5; ++i)
    loads.push_back(start("https://img.example.org/" + std::to_string(i)));
  settle();
  ASSERT_EQ(held.size(), 4u);
  const std::string waiting = "https://img.example.org/4";
  for (const auto& h : held) EXPECT_NE(h.url, waiting);
  answer(held.front().url, kPng);
  ASSERT_EQ(held.size(), 4u);
  EXPECT_EQ(held.back().url, waiting);
  // A failure gives its permit back too.
  answer(held.front().url, std::unexpected(net::NetworkError{}));
  while (!held.empty()) answer(held.front().url, kPng);
  for (const auto& l : loads) EXPECT_TRUE(l->has_value());
}

TEST_F(ImagePipelineTest, ADroppedFetchGivesBackItsPermitAndTurn) {
  asio::cancellation_signal drop;
  auto first = start("https://img.example.org/0", drop.slot());
  auto same_url = start("https://img.example.org/0");
  std::vector<std::shared_ptr<std::optional<ImageResult>>> others;
  for (int i = 1; i < 5; ++i)
    others.push_back(start("https://img.example.org/" + std::to_string(i)));
  settle();
  ASSERT_EQ(held.size(), 4u);
  drop.emit(asio::cancellation_type::terminal);
  settle();
  EXPECT_TRUE(was_cancelled(first));
  EXPECT_TRUE(*held.front().cancelled);  // the request in flight was stopped
  // Its permit went to the fifth URL, its turn to the other load of its URL, which waits for a
  // permit in turn.
  ASSERT_EQ(held.size(), 5u);
  EXPECT_EQ(held.back().url, "https://img.example.org/4");
  EXPECT_FALSE(same_url->has_value());
  // The stopped fetch answering late changes nothing.
  answer("https://img.example.org/0", kPng);
  EXPECT_FALSE(same_url->has_value());
  answer("https://img.example.org/1", kPng);
  answer("https://img.example.org/0", kPng);
  ASSERT_TRUE(same_url->has_value());
  EXPECT_TRUE(**same_url);
}

TEST_F(ImagePipelineTest, DroppedWaitingLoadsLeaveTheirQueues) {
  std::vector<std::shared_ptr<std::optional<ImageResult>>> running;
  for (int i = 0; i < 4; ++i)
    running.push_back(start("https://img.example.org/" + std::to_string(i)));
  asio::cancellation_signal drop_permit, drop_turn;
  auto for_permit = start("https://img.example.org/4", drop_permit.slot());
  auto for_turn = start("https://img.example.org/0", drop_turn.slot());
  settle();
  drop_permit.emit(asio::cancellation_type::terminal);
  drop_turn.emit(asio::cancellation_type::terminal);
  settle();
  EXPECT_TRUE(was_cancelled(for_permit));
  EXPECT_TRUE(was_cancelled(for_turn));
  // Neither of them fetches when a permit and the turn come free.
  answer("https://img.example.org/0", kPng);
  EXPECT_EQ(fetches, 4u);
  EXPECT_EQ(held.size(), 3u);
}

TEST_F(ImagePipelineTest, ADroppedLoadStillStoresABodyItReceived) {
  const std::string url = "https://img.example.org/kept";
  asio::cancellation_signal drop;
  auto out = start(url, drop.slot());
  settle();
  // The answer reaches the strand and the write is handed to the file executor; the drop comes
  // while it waits there.
  auto done = std::move(held.front().done);
  held.clear();
  done(kPng);
  io.restart();
  io.run_one();  // the answer on the strand hands the body to the file work
  drop.emit(asio::cancellation_type::terminal);
  settle();
  EXPECT_TRUE(was_cancelled(out));
  EXPECT_EQ(read_file(image_cache_file(*pipeline, parse_url(url))), kPng);
}

TEST_F(ImagePipelineTest, StoresOnlyKnownPictureSignatures) {
  struct Case {
    std::string body;
    bool stored;
  };
  const std::vector<Case> cases = {
      {std::string("RIFF\x01\x02\x03\x04WEBPVP8 ", 16), true},
      {std::string("\xff\x0a\x00\x01", 4), false},             // JPEG XL code stream
      {std::string("\0\0\0\x0cJXL \r\n\x87\n", 12), false},    // JPEG XL container
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", false},  // SVG
      {"", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string url = "https://img.example.org/s?n=" + std::to_string(n++);
    auto r = load_answered(url, c.body);
    const auto path = image_cache_file(*pipeline, parse_url(url));
    if (c.stored) {
      ASSERT_TRUE(r) << display(r.error());
      EXPECT_EQ(read_file(path), c.body);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(display(r.error()),
                "image data is corrupt or unsupported: The image format could not be determined");
      EXPECT_FALSE(fs::exists(path));
    }
  }
  // Nothing but finished cache files is left behind.
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().extension(), ".image");
}

// A folder holding the temporary name keeps the body from being written; a folder that takes the
// final name while the body is fetched keeps it from being renamed into place.
TEST_F(ImagePipelineTest, ABodyThatCannotBeWrittenOrRenamedIsIo) {
  const std::string url = "https://img.example.org/w.png";
  const fs::path path = image_cache_file(*pipeline, parse_url(url));
  const fs::path part = image_cache_part_file(path, static_cast<long>(::getpid()));
  fs::create_directories(part);
  auto written = load_answered(url, kPng);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, ImageErrorKind::Io);
  EXPECT_FALSE(fs::exists(path));
  fs::remove(part);

  auto renamed = start(url);
  settle();
  fs::create_directories(path / "in the way");
  answer(url, kPng);
  ASSERT_TRUE(*renamed);
  ASSERT_FALSE(**renamed);
  EXPECT_EQ((**renamed).error().kind, ImageErrorKind::Io);
  EXPECT_FALSE(fs::exists(part)) << "the temporary file is removed";
  EXPECT_TRUE(fs::is_empty(path / "in the way"));
}

TEST_F(ImagePipelineTest, RecreatesADeletedCacheFolder) {
  ASSERT_TRUE(load_answered("https://img.example.org/1", kPng));
  fs::remove_all(dir);
  auto r = load_answered("https://img.example.org/2", kPng);
  ASSERT_TRUE(r);
  EXPECT_TRUE(fs::exists(*r));
}

TEST_F(ImagePipelineTest, PrunesAfterAFetch) {
  pipeline = make_image_pipeline(io, io.get_executor(), holding_fetch(),
                                 {.folder = dir, .cache_limit = kPng.size()});
  auto old = load_answered("https://img.example.org/old", kPng);
  ASSERT_TRUE(old);
  fs::last_write_time(*old, fs::file_time_type::clock::now() - 1h);
  auto fresh = load_answered("https://img.example.org/new", kPng);
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fs::exists(*fresh));
  EXPECT_FALSE(fs::exists(*old));
}

// The prune follows a fetch once its permit and its URL's turn are given back: with file work
// on an executor of its own, the load waiting for the permit fetches while the prune still waits.
TEST_F(ImagePipelineTest, ThePruneHoldsUpNoOtherLoad) {
  asio::io_context files;
  pipeline = make_image_pipeline(io, files.get_executor(), holding_fetch(),
                                 {.folder = dir, .cache_limit = kPng.size()});
  const auto run_all = [&] {
    for (std::size_t ran = 1; ran > 0;) {
      io.restart();
      files.restart();
      ran = io.poll() + files.poll();
    }
  };
  const auto answer_first = [&] {
    auto done = std::move(held.front().done);
    held.erase(held.begin());
    done(kPng);
  };
  auto old = start("https://img.example.org/old");
  run_all();
  answer_first();
  run_all();
  ASSERT_TRUE(*old && **old);
  fs::last_write_time(***old, fs::file_time_type::clock::now() - 1h);

  std::vector<std::shared_ptr<std::optional<ImageResult>>> loads;
  for (int i = 0; i < 5; ++i) loads.push_back(start("https://img.example.org/" + std::to_string(i)));
  run_all();
  ASSERT_EQ(held.size(), 4u);
  answer_first();
  io.restart();
  io.poll();     // the body goes to the file work
  files.restart();
  files.poll();  // written and renamed
  io.restart();
  io.poll();     // the permit passes on
  ASSERT_EQ(held.size(), 4u);
  EXPECT_EQ(held.back().url, "https://img.example.org/4");
  EXPECT_TRUE(fs::exists(***old));  // not pruned yet: two files where one fits
  EXPECT_FALSE(loads[0]->has_value());
  run_all();
  EXPECT_FALSE(fs::exists(***old));
  ASSERT_TRUE(*loads[0] && **loads[0]);
}

TEST_F(ImagePipelineTest, ClosedPermitsFailWaitingAndLaterLoads) {
  std::vector<std::shared_ptr<std::optional<ImageResult>>> loads;
  for (int i = 0; i < 5; ++i)
    loads.push_back(start("https://img.example.org/" + std::to_string(i)));
  settle();
  close_image_pipeline(pipeline);
  settle();
  ASSERT_TRUE(loads[4]->has_value());
  ASSERT_FALSE(**loads[4]);
  EXPECT_EQ(display((**loads[4]).error()), "image worker stopped unexpectedly: semaphore closed");
  auto later = start("https://img.example.org/later");
  settle();
  ASSERT_TRUE(later->has_value());
  EXPECT_FALSE(**later);
  // The running fetches still finish.
  answer(held.front().url, kPng);
  EXPECT_TRUE(loads[0]->has_value() && **loads[0]);
}

TEST_F(ImagePipelineTest, SizeAndClearOfTheCache) {
  ASSERT_TRUE(load_answered("https://img.example.org/1", kPng));
  std::optional<std::expected<std::uint64_t, std::string>> size, cleared;
  image_cache_size(pipeline, [&](auto r) { size = r; });
  settle();
  EXPECT_EQ(size, kPng.size());
  clear_image_cache(pipeline, [&](auto r) { cleared = r; });
  settle();
  EXPECT_EQ(cleared, kPng.size());
  EXPECT_TRUE(fs::is_empty(dir));

  // A folder that cannot be listed is the listing's I/O error as text, not an empty cache.
  fs::remove_all(dir);
  std::ofstream(dir) << "not a folder";
  const std::string not_a_folder = std::make_error_code(std::errc::not_a_directory).message();
  size.reset();
  cleared.reset();
  image_cache_size(pipeline, [&](auto r) { size = r; });
  clear_image_cache(pipeline, [&](auto r) { cleared = r; });
  settle();
  ASSERT_TRUE(size && cleared);
  EXPECT_EQ(*size, std::unexpected(not_a_folder));
  EXPECT_EQ(*cleared, std::unexpected(not_a_folder));
}

// Against the loopback server, through the HTTP client, with file work on a pool.
class ImagePipelineServerTest : public ::testing::Test {
 protected:
  asio::io_context io;
  asio::thread_pool pool{2};
  std::unique_ptr<net::testing::HttpsTestServer> server =
      std::make_unique<net::testing::HttpsTestServer>(io);
  fs::path dir = test_folder();
  // File work finishes on the pool: the io_context must not run out of work meanwhile.
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  std::shared_ptr<ImagePipeline> pipeline;

  void SetUp() override {
    fs::remove_all(dir.parent_path());
    net::HttpClientConfig config;
    config.allow_loopback = true;
    config.extra_ca_pem = server->ca_pem();
    config.timeout = 20s;
    pipeline = make_image_pipeline(io, pool.get_executor(),
                                   *net::build_http_client(io, std::move(config)), {.folder = dir});
  }
  void TearDown() override {
    pool.join();
    fs::remove_all(dir.parent_path());
  }
  ImageResult load(const std::string& url) {
    std::optional<ImageResult> out;
    load_image(pipeline, parse_url(url), [&](ImageResult r) { out = std::move(r); });
    if (!net::testing::run_until(io, [&] { return out.has_value(); }, 60s)) ADD_FAILURE() << "the load did not complete";
    return out ? std::move(*out) : std::unexpected(ImageError{});
  }
};

TEST_F(ImagePipelineServerTest, ACachedUrlLoadsWithTheServerStopped) {
  server->route("/p.png", net::testing::TestAnswer{.body = kPng});
  const std::string url = server->base_url() + "/p.png";
  auto fetched = load(url);
  ASSERT_TRUE(fetched) << display(fetched.error());
  server.reset();
  auto again = load(url);
  ASSERT_TRUE(again) << display(again.error());
  EXPECT_EQ(*again, *fetched);
}

TEST_F(ImagePipelineServerTest, ABodyOverSixtyFourMebibytesIsRefused) {
  server->route("/big", net::testing::TestAnswer{.generated_bytes = 67'108'864 + 1});
  const std::string url = server->base_url() + "/big";
  auto r = load(url);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ImageErrorKind::Network);
  EXPECT_EQ(r.error().network.kind, net::NetworkErrorKind::TooLarge);
  EXPECT_FALSE(fs::exists(image_cache_file(*pipeline, parse_url(url))));
}

TEST_F(ImagePipelineServerTest, DroppingTheOperationStopsTheRequest) {
  server->route("/slow.png", net::testing::TestAnswer{.body = kPng, .delay = 3s});
  const auto url = parse_url(server->base_url() + "/slow.png");
  asio::cancellation_signal drop;
  std::optional<ImageResult> out;
  async_load_image(pipeline, url,
                   asio::bind_cancellation_slot(drop.slot(), [&](ImageResult r) { out = r; }));
  const auto started = std::chrono::steady_clock::now();
  net::testing::run_until(io, [&] { return !server->requests().empty(); }, 10s);
  drop.emit(asio::cancellation_type::terminal);
  net::testing::run_until(io, [&] { return out.has_value(); }, 10s);
  ASSERT_TRUE(out);
  ASSERT_FALSE(*out);
  EXPECT_EQ(display(out->error()), "the request was cancelled");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  EXPECT_FALSE(fs::exists(image_cache_file(*pipeline, url)));
}

}  // namespace
}  // namespace velpra::images
