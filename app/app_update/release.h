#pragma once
// The release feed: where this build looks for a newer release, when a release counts as newer
// than the running program, which build of it this program takes, and one feed check. Versions
// are up to four numbers with an optional pre-release compared byte by byte, not SemVer.

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/url/url.h"
#include "framework/async/task.h"
#include "src/net/http_client.h"
#include "src/payloads/release_feed.h"
#include "src/update/update_error.h"

namespace velpra::ui::app_update {

using payloads::Build;
using payloads::Release;

// Builds larger than this (300 MiB) are never taken.
inline constexpr std::uint64_t kMaxBuildSize = 314'572'800;
inline constexpr std::uint64_t kFeedBodyCap = 262'144;
inline constexpr std::size_t kNotesKept = 20'000;  // Unicode scalar values
inline constexpr std::size_t kDateKept = 40;

struct ReleaseFeed {
  url::Url url;
  std::string public_key;  // the minisign key line
};

// This build's feed: none when it was built without one, or with a URL that is not https or a
// key that does not decode.
std::optional<ReleaseFeed> release_feed();
// The same rule over given texts.
std::optional<ReleaseFeed> release_feed_from(std::string_view url_text, std::string_view key_text);

struct VersionKey {
  std::vector<std::uint64_t> parts;  // 1 to 4
  std::optional<std::string> pre;
  friend bool operator==(const VersionKey&, const VersionKey&) = default;
};

// "1.2.3", "1.2-rc.1", "1.0+build": the numbers before the first "-" (or "+", whose metadata is
// dropped), each fitting 64 bits, and everything after the first "-" as the pre-release.
std::optional<VersionKey> parse_version(std::string_view text);

// a against b; an unreadable version on either side compares equal, so it is never newer.
std::strong_ordering compare_versions(std::string_view a, std::string_view b);

// The release the feed offers when it is newer than `running`; none when it is not.
// `FeedUnreadable` for a body that is not a release record or a version that does not read.
std::expected<std::optional<Release>, update::UpdateError> parse_release_feed(
    std::string_view body, std::string_view running);

// This platform's build: an https URL of at most kMaxBuildSize bytes.
std::optional<Build> choose_build(const Release& release);

using FeedOutcome = std::expected<std::optional<Release>, std::string>;

// Reads the feed over a client of its own (20 s, 8 s) with a 256 KiB body cap; the failure's
// text on any error. Runs on the I/O runtime. `config` is the program's HTTP configuration
// (tests give the loopback policy); its time-outs are replaced.
fw::Task<FeedOutcome> fetch_latest_release(url::Url feed, net::HttpClientConfig config = {});

}  // namespace velpra::ui::app_update
