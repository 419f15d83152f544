/*
 * Checks the feed rules as tables of inputs and wanted outcomes: how versions order and parse,
 * which feed bodies are refused, which build is taken, and which URL and key make a feed. Those
 * cases work on plain text and need no network. The fetch cases start an HTTPS server on loopback
 * and block on the task, so that the body cap, a broken record and a missing path are seen as the
 * failure texts a caller gets.
 */
#include "app/app_update/release.h"

#include <gtest/gtest.h>

#include "framework/io/io_runtime.h"
#include "framework/io/asio_bridge.h"
#include "src/net/testing/https_test_server.h"

namespace velpra::ui::app_update {
namespace {

constexpr auto kLess = std::strong_ordering::less;
constexpr auto kEqual = std::strong_ordering::equal;
constexpr auto kGreater = std::strong_ordering::greater;

TEST(CompareVersions, OrdersNumbersThenPreReleasesByteByByte) {
  struct Case {
    std::string_view a, b;
    std::strong_ordering want;
  };
  // A missing number counts as zero, so 0.3 equals 0.3.0. A version that doesn't parse, such as
  // 1.x, is equal to whatever stands on the other side. Pre-releases go by bytes: beta.10 and
  // beta.9 first differ at '1' against '9', so beta.10 is the lesser. An empty pre-release, as in
  // "1.0.0-", still sorts below none at all.
  const Case cases[] = {
      {"0.3.1", "0.3.1", kEqual},         {"0.3", "0.3.0", kEqual},
      {"0.3.1.1", "0.3.1", kGreater},     {"0.3.1.1.1", "0.3.0", kEqual},  // unreadable
      {"0.4.0-beta", "0.3.1", kGreater},  {"0.3.1-rc1", "0.3.1", kLess},
      {"1.0.0+build.5", "1.0.0", kEqual}, {"1.0.0-beta.10", "1.0.0-beta.9", kLess},
      {"1.0.0-rc", "1.0.0-beta", kGreater}, {"1.0.0-", "1.0.0", kLess},
      {"01.2", "1.2", kEqual},            {"18446744073709551615", "1", kGreater},
      {"2", "1.x", kEqual},               {"1.0.0-rc+5", "1.0.0-rc", kGreater},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(compare_versions(c.a, c.b) == c.want) << c.a << " vs " << c.b;
  }
}

// The "-" is cut before the "+" is looked at. So "1.0.0-rc+5" keeps "+5" in its pre-release, while
// "1.0.0+build-5" leaves "build" among the numbers and is refused. 18446744073709551616 is 2^64,
// one more than a part can hold.
TEST(ParseVersion, ReadsUpToFourNumbersAndThePreRelease) {
  EXPECT_EQ(parse_version("1.0.0-rc+5"), (VersionKey{{1, 0, 0}, "rc+5"}));
  EXPECT_EQ(parse_version("1.2.3.4"), (VersionKey{{1, 2, 3, 4}, std::nullopt}));
  EXPECT_EQ(parse_version("1.0.0-"), (VersionKey{{1, 0, 0}, ""}));
  EXPECT_EQ(parse_version("+1.2-x"), (VersionKey{{1, 2}, "x"}));
  for (std::string_view bad : {"1..2", "1.2.", "", "+1.2", "1.x", "18446744073709551616",
                               "1.0.0+build-5", "0.3.1.1.1", "1.-2", " 1.2", "V0.4.0", "+"}) {
    EXPECT_FALSE(parse_version(bad)) << bad;
  }
}

TEST(ParseReleaseFeed, KeepsANewerReleaseWithItsFieldsCut) {
  // 25,000 two-byte characters of notes keep 20,000; a 50-character date keeps 40.
  std::string notes;
  for (int i = 0; i < 25'000; ++i) notes += "\u00e9";
  const std::string date(50, 'd');
  // Both leading "v"s are dropped and the unknown "extra" field is passed over. A capital "V" is
  // refused in the test below.
  const std::string body = R"({"version":"vv0.4.0","date":")" + date + R"(","notes":")" + notes +
                           R"(","extra":1})";
  const auto release = parse_release_feed(body, "0.3.1");
  // The outer value says that the body was read, the inner one that it offers something newer. The
  // release may be dereferenced only when both hold.
  ASSERT_TRUE(release && *release);
  EXPECT_EQ((*release)->version, "0.4.0");
  EXPECT_EQ((*release)->date, std::string(40, 'd'));
  // 20,000 characters of two bytes each: the cut counts characters, not bytes, and so never splits
  // one.
  EXPECT_EQ((*release)->notes.size(), 40'000u);

  const auto bare = parse_release_feed(R"({"version":"0.4.0"})", "0.3.1");
  ASSERT_TRUE(bare && *bare);
  EXPECT_TRUE((*bare)->date.empty() && (*bare)->notes.empty() && (*bare)->builds.empty());

  // The running version itself is a readable answer with no release in it, not an error.
  const auto same = parse_release_feed(R"({"version":"0.3.1"})", "0.3.1");
  ASSERT_TRUE(same);
  EXPECT_FALSE(*same);
}

TEST(ParseReleaseFeed, RefusesWhatIsNotAReleaseRecord) {
  const update::UpdateError unreadable{update::UpdateErrorKind::FeedUnreadable, {}};
  // The last body has a good version, but its build lacks a size and a signature, and that refuses
  // the whole record.
  for (std::string_view body : {R"({"version":"V0.4.0"})", R"({"version":"0.4.0"} x)",
                                R"({"version":"0.3.1.1.1"})", R"({"date":"x"})", "not json",
                                R"({"version":"0.4.0","builds":{"linux-x64":{"url":"x"}}})"}) {
    EXPECT_EQ(parse_release_feed(body, "0.3.1"), std::unexpected(unreadable)) << body;
  }
}

TEST(ChooseBuild, TakesOnlyThisPlatformsHttpsBuildWithinTheCap) {
  // Goes through the parser instead of filling a Release by hand, so the builds are in the form a
  // real feed gives.
  const auto release_with = [](std::string_view key, std::string_view url, std::uint64_t size) {
    const std::string body = R"({"version":"0.4.0","builds":{")" + std::string(key) +
                             R"(":{"url":")" + std::string(url) + R"(","size":)" +
                             std::to_string(size) + R"(,"signature":"s"}}})";
    auto release = parse_release_feed(body, "0.3.1");
    EXPECT_TRUE(release && *release) << body;
    return **release;
  };
  struct Case {
    std::string_view key, url;
    std::uint64_t size;
    bool taken;
  };
  // The cap is inclusive: 314,572,800 bytes are taken and one more is not. Platform keys are
  // matched with their case. The first row holds where the tests run as linux-x64.
  const Case cases[] = {
      {"linux-x64", "https://r.example/velpra", 314'572'800, true},
      {"linux-x64", "https://r.example/velpra", 314'572'801, false},
      {"linux-x64", "http://r.example/velpra", 10, false},
      {"windows-x64", "https://r.example/velpra.exe", 10, false},
      {"Linux-x64", "https://r.example/velpra", 10, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_build(release_with(c.key, c.url, c.size)).has_value(), c.taken)
        << c.key << " " << c.url << " " << c.size;
  }
}

TEST(ReleaseFeedConfig, NeedsAnHttpsUrlAndAKeyThatDecodes) {
  const std::string key = "RWT63ep380erFr5XCsSenqw/P9TZ+kyp4HQWGRMEvdxHVUjXL486phRp";
  EXPECT_TRUE(release_feed_from("https://releases.example/velpra/latest.json", key));
  EXPECT_FALSE(release_feed_from("", key));
  EXPECT_FALSE(release_feed_from("http://releases.example/latest.json", key));
  // The URL is good here, so the refusal comes from the shortened key alone.
  EXPECT_FALSE(release_feed_from("https://releases.example/latest.json", key.substr(1)));
  EXPECT_FALSE(release_feed_from("https://releases.example/latest.json", ""));
}

class FetchLatestRelease : public ::testing::Test {
 protected:
  // The server is on loopback with a certificate from its own authority, so the client is told to
  // accept both. A task that doesn't finish becomes the text "task failed", which matches none of
  // the wanted outcomes.
  FeedOutcome fetch(std::string_view path) {
    net::HttpClientConfig config;
    config.allow_loopback = true;
    config.extra_ca_pem = server_.ca_pem();
    auto url = url::parse(server_.base_url() + std::string(path));
    auto outcome =
        fw::io::io_runtime()->block_on(fetch_latest_release(*url, std::move(config)));
    EXPECT_TRUE(outcome);
    return outcome ? std::move(*outcome) : std::unexpected(std::string("task failed"));
  }
  net::testing::HttpsTestServer server_{fw::io::io_context()};
};

TEST_F(FetchLatestRelease, ReadsTheFeedAndStopsAtTheBodyCap) {
  server_.route("/latest.json", net::testing::TestAnswer{.body = R"({"version":"0.4.0"})"});
  // 300,000 bytes are more than the cap of 262,144.
  server_.route("/big.json", net::testing::TestAnswer{.generated_bytes = 300'000});
  server_.route("/broken.json", net::testing::TestAnswer{.body = "{"});
  const auto found = fetch("/latest.json");
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->version, "0.4.0");
  EXPECT_EQ(fetch("/big.json"), std::unexpected(std::string("response exceeds the 262144 byte limit")));
  EXPECT_EQ(fetch("/broken.json"), std::unexpected(std::string("the release feed couldn't be read")));
  // No route was added for this path, so the server answers 404.
  EXPECT_EQ(fetch("/missing.json"), std::unexpected(std::string("server returned HTTP 404")));
}

}  // namespace
}  // namespace velpra::ui::app_update
