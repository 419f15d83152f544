/*
 * Describes the manifest's JSON shape to the codec: records for the object types, untagged choices
 * for values that come in more than one form. parse_raw_manifest starts at RawManifest, and the
 * read goes down through chapters, groups and pages, each type by its own codec.
 */
#include "src/payloads/gist_manifest.h"

#include "src/payloads/reading.h"

VELPRA_JSON_CODEC(velpra::payloads::RawPageDetailed);
VELPRA_JSON_CODEC(velpra::payloads::RawPage);
VELPRA_JSON_CODEC(velpra::payloads::RawGroup);
VELPRA_JSON_CODEC(velpra::payloads::RawTimestamp);
VELPRA_JSON_CODEC(velpra::payloads::RawChapter);
VELPRA_JSON_CODEC(velpra::payloads::RawManifest);

namespace velpra::payloads {
namespace {

using json::Absence;

// An object without "src" is no page, and that makes the whole group fail to match.
constexpr json::Field kDetailedPageFields[] = {
    json::field<&RawPageDetailed::src>("src"),
    json::field<&RawPageDetailed::description>("description", Absence::Default),
};
constexpr json::Record<RawPageDetailed> kDetailedPage{
    .name = "RawPage::Detailed",
    .fields = kDetailedPageFields,
    .struct_variant = true,
    .array_form = false,
};

// The JSON carries no marker for the alternative, so the value's own shape decides. A failure
// inside an alternative is reported only as a mismatch of the outer type: a group of [5] names
// RawGroup, not RawPage.
constexpr json::Untagged<RawPage> kPage{"RawPage"};
constexpr json::Untagged<RawGroup> kGroup{"RawGroup"};
constexpr json::Untagged<RawTimestamp> kTimestamp{"RawTimestamp"};

// The optional members accept null as well as a missing key; "title" may be missing but not null.
constexpr json::Field kChapterFields[] = {
    json::field<&RawChapter::title>("title", Absence::Default),
    json::field<&RawChapter::volume>("volume"),
    json::field<&RawChapter::groups>("groups"),
    json::field<&RawChapter::last_updated>("last_updated"),
};
constexpr json::Record<RawChapter> kChapter{.name = "RawChapter", .fields = kChapterFields};

// The row order is also the element order of the array form, so moving a row changes what such a
// manifest means.
constexpr json::Field kManifestFields[] = {
    json::field<&RawManifest::title>("title"),
    json::field<&RawManifest::description>("description"),
    json::field<&RawManifest::artist>("artist", Absence::Default),
    json::field<&RawManifest::author>("author", Absence::Default),
    json::field<&RawManifest::cover>("cover"),
    json::field<&RawManifest::chapters>("chapters"),
};
constexpr json::Record<RawManifest> kManifest{.name = "RawManifest", .fields = kManifestFields};

}  // namespace

std::expected<RawManifest, PayloadError> parse_raw_manifest(std::string_view body) {
  return detail::read_body<RawManifest>(body);
}

}  // namespace velpra::payloads

VELPRA_JSON_DEFINE_CODEC(velpra::payloads::RawPageDetailed, velpra::payloads::kDetailedPage)
VELPRA_JSON_DEFINE_CODEC(velpra::payloads::RawPage, velpra::payloads::kPage)
VELPRA_JSON_DEFINE_CODEC(velpra::payloads::RawGroup, velpra::payloads::kGroup)
VELPRA_JSON_DEFINE_CODEC(velpra::payloads::RawTimestamp, velpra::payloads::kTimestamp)
VELPRA_JSON_DEFINE_CODEC(velpra::payloads::RawChapter, velpra::payloads::kChapter)
VELPRA_JSON_DEFINE_CODEC(velpra::payloads::RawManifest, velpra::payloads::kManifest)
