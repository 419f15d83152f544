#pragma once
// The self-update's release feed: the newest version with its date, notes and one downloadable
// build per platform, each signed with minisign.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>

#include "src/payloads/error.h"
#include "base/url/url.h"

namespace velpra::payloads {

// The key of this platform's build in the feed.
inline constexpr std::string_view kReleaseBuildKey = "linux-x64";

// One downloadable build.
struct Build {
  url::Url url;  // absolute, any scheme; which hosts may be fetched is the network's matter
  std::uint64_t size = 0;  // the file's length in bytes
  std::string signature;   // the file's minisign signature
};

// The feed document.
struct Release {
  std::string version;  // as written ("v1.4.0 "); the self-update trims it
  std::string date;
  std::string notes;
  std::map<std::string, Build> builds;  // by build key, in byte order
};

// The feed of a whole body: a failure in any build fails the feed. An error's text ends with
// " at line L column C".
std::expected<Release, PayloadError> parse_release(std::string_view body);

}  // namespace velpra::payloads
