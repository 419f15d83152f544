/*
 * Finds out whether a release feed offers a version newer than the running program, and which
 * build of it to take. release_feed_from accepts a feed only with an https address and a key that
 * decodes. fetch_latest_release downloads the body and passes it to parse_release_feed, which
 * cleans the fields and compares versions; the outcome is an error text, an empty optional when
 * nothing is newer, or the release. choose_build then picks the build from such a release. No
 * state is kept between calls.
 */
#include "app/app_update/release.h"

#include <algorithm>
#include <charconv>

#include "app/app_update/release_config.h"
#include "base/version.h"
#include "framework/io/asio_bridge.h"
#include "src/net/http_async.h"
#include "src/update/minisign.h"

// g++ 12 gives a coroutine's frame type a linkage of its own, whatever the linkage of the types
// it holds (GCC bug 101118), and warns outside the main file (so in every file of a unity batch)
// when a frame holds a lambda or a type of an anonymous namespace; no frame is named across files.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace velpra::ui::app_update {
namespace {

constexpr std::size_t kMaxVersionParts = 4;

// The whole piece must be a number: \"2a\" stops early and fails, as do an empty piece and a value
// beyond 64 bits. One leading plus is allowed, so \"+5\" gives 5.
std::optional<std::uint64_t> version_number(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

// The first `count` Unicode scalar values of valid UTF-8.
std::string first_scalars(std::string text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and aren't counted, so the cut falls only
    // where a character starts. With \"aéb\" and a count of 2, the third start is at byte 3 and
    // \"aé\" remains.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen == count) {
      text.resize(i);
      break;
    }
    ++seen;
  }
  return text;
}

}  // namespace

std::optional<ReleaseFeed> release_feed() {
  return release_feed_from(kReleaseFeedUrl, kReleasePublicKey);
}

std::optional<ReleaseFeed> release_feed_from(std::string_view url_text, std::string_view key_text) {
  auto url = url::parse(url_text);
  if (!url || url->scheme() != "https") return std::nullopt;
  if (!update::decode_minisign_key(key_text)) return std::nullopt;
  return ReleaseFeed{*std::move(url), std::string(key_text)};
}

std::optional<VersionKey> parse_version(std::string_view text) {
  VersionKey key;
  std::string_view core = text;
  // The dash is looked for first, so everything after it belongs to `pre`: \"0.3.2-rc.1+5\" gives
  // 0.3.2 and \"rc.1+5\". Without a dash, text after a plus is dropped and \"0.3.2+7\" equals
  // 0.3.2.
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    core = text.substr(0, dash);
    key.pre = std::string(text.substr(dash + 1));
  } else if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    core = text.substr(0, plus);
  }
  std::size_t start = 0;
  while (true) {
    const auto dot = core.find('.', start);
    const auto number = version_number(core.substr(start, dot - start));
    // A fifth part is refused, as is an empty one, so \"1.2.3.4.5\" and \"1..2\" are no versions.
    if (!number || key.parts.size() == kMaxVersionParts) return std::nullopt;
    key.parts.push_back(*number);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return key;
}

std::strong_ordering compare_versions(std::string_view a, std::string_view b) {
  const auto left = parse_version(a);
  const auto right = parse_version(b);
  // Text that doesn't parse compares as equal and so never counts as newer.
  if (!left || !right) return std::strong_ordering::equal;
  const std::size_t length = std::max(left->parts.size(), right->parts.size());
  for (std::size_t i = 0; i < length; ++i) {
    // Missing parts count as zero, which makes 1.2 equal to 1.2.0.
    const std::uint64_t x = i < left->parts.size() ? left->parts[i] : 0;
    const std::uint64_t y = i < right->parts.size() ? right->parts[i] : 0;
    if (x != y) return x <=> y;
  }
  if (!left->pre && !right->pre) return std::strong_ordering::equal;
  // With equal numbers the version without a suffix wins: 0.3.2 is newer than 0.3.2-rc.1.
  if (!left->pre) return std::strong_ordering::greater;
  if (!right->pre) return std::strong_ordering::less;
  // Byte order: std::string compares as unsigned char.
  const int order = left->pre->compare(*right->pre);
  return order < 0 ? std::strong_ordering::less
                   : order > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

std::expected<std::optional<Release>, update::UpdateError> parse_release_feed(
    std::string_view body, std::string_view running) {
  const update::UpdateError unreadable{update::UpdateErrorKind::FeedUnreadable, {}};
  auto release = payloads::parse_release(body);
  if (!release) return std::unexpected(unreadable);
  const auto v = release->version.find_first_not_of('v');
  // Drops every leading v, so \"v0.3.2\" becomes \"0.3.2\"; a text of nothing but v becomes empty
  // and fails the parse below.
  release->version.erase(0, v == std::string::npos ? release->version.size() : v);
  release->date = first_scalars(std::move(release->date), kDateKept);
  release->notes = first_scalars(std::move(release->notes), kNotesKept);
  // Must come before the comparison, which would treat a broken version as equal and report
  // \"nothing newer\" where the feed is unreadable.
  if (!parse_version(release->version)) return std::unexpected(unreadable);
  if (compare_versions(release->version, running) != std::strong_ordering::greater) {
    return std::optional<Release>();
  }
  return std::optional<Release>(*std::move(release));
}

std::optional<Build> choose_build(const Release& release) {
  const auto found = release.builds.find(std::string(payloads::kReleaseBuildKey));
  if (found == release.builds.end()) return std::nullopt;
  const Build& build = found->second;
  // A build of exactly kMaxBuildSize still passes.
  if (build.url.scheme() != "https" || build.size > kMaxBuildSize) return std::nullopt;
  return build;
}

// Both parameters are taken by value, so they live in the coroutine's frame while it is suspended.
// The two timeouts replace whatever the caller's config held.
fw::Task<FeedOutcome> fetch_latest_release(url::Url feed, net::HttpClientConfig config) {
  config.timeout = std::chrono::seconds(20);
  config.connect_timeout = std::chrono::seconds(8);
  auto client = net::build_http_client(fw::io::io_context(), std::move(config));
  if (!client) co_return std::unexpected(net::display(client.error()));
  // The lambda refers to `client` and `feed`, which stay alive in the frame until the body or an
  // error has arrived.
  auto body = co_await fw::io::await_op<void(net::BytesResult)>([&](auto handler) {
    net::fetch_bytes(*client, feed, kFeedBodyCap, std::move(handler));
  });
  if (!body) co_return std::unexpected(net::display(body.error()));
  auto release = parse_release_feed(*body, kProgramVersion);
  if (!release) co_return std::unexpected(update::update_error_text(release.error()));
  co_return std::move(*release);
}

}  // namespace velpra::ui::app_update

#pragma GCC diagnostic pop
