/*
 * Reads a release feed in two stages: the codecs fill the private read records, then parse_release
 * moves their contents into the public Release and Build. Codecs are declared ahead of the field
 * tables and defined at the end, where both records and tables are known. A read error is passed
 * on before any conversion starts.
 */
#include "src/payloads/release_feed.h"

#include "src/payloads/reading.h"

namespace velpra::payloads::detail {

// The records as read: a parsed URL has no empty state to read into.
struct BuildRead {
  std::optional<url::Url> url;
  std::uint64_t size = 0;
  std::string signature;
};

struct ReleaseRead {
  std::string version;
  std::string date;
  std::string notes;
  std::map<std::string, detail::BuildRead> builds;
};

}  // namespace velpra::payloads::detail

VELPRA_JSON_CODEC(velpra::payloads::detail::BuildRead);
VELPRA_JSON_CODEC(velpra::payloads::detail::ReleaseRead);

namespace velpra::payloads {
namespace {

using json::Absence;

// Table order counts: a build may also be an array matched by position, so its elements are url,
// size, signature. Required makes a missing url an error although the member is an optional.
constexpr json::Field kBuildFields[] = {
    json::field<&detail::BuildRead::url, detail::UrlText>("url", Absence::Required),
    json::field<&detail::BuildRead::size>("size"),
    json::field<&detail::BuildRead::signature>("signature"),
};
constexpr json::Record<detail::BuildRead> kBuild{.name = "Build", .fields = kBuildFields};

constexpr json::Field kReleaseFields[] = {
    json::field<&detail::ReleaseRead::version>("version"),
    json::field<&detail::ReleaseRead::date>("date", Absence::Default),
    json::field<&detail::ReleaseRead::notes>("notes", Absence::Default),
    json::field<&detail::ReleaseRead::builds>("builds", Absence::Default),
};
constexpr json::Record<detail::ReleaseRead> kRelease{.name = "Release", .fields = kReleaseFields};

}  // namespace

std::expected<Release, PayloadError> parse_release(std::string_view body) {
  auto read = detail::read_body<detail::ReleaseRead>(body);
  if (!read) return std::unexpected(std::move(read.error()));
  Release release{std::move(read->version), std::move(read->date), std::move(read->notes), {}};
  for (auto& [key, build] : read->builds) {
    // The dereference relies on url being Required: every build in a successful read holds one.
    // Keys come from a map, so emplace meets no duplicates here.
    release.builds.emplace(key,
                           Build{std::move(*build.url), build.size, std::move(build.signature)});
  }
  return release;
}

}  // namespace velpra::payloads

VELPRA_JSON_DEFINE_CODEC(velpra::payloads::detail::BuildRead, velpra::payloads::kBuild)
VELPRA_JSON_DEFINE_CODEC(velpra::payloads::detail::ReleaseRead, velpra::payloads::kRelease)
