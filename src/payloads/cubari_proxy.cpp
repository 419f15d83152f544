/*
 * Describes in constant tables how the JSON of a series document and of a page list maps onto the
 * payload structs, and reads both through `detail::read_body`. The codecs are declared ahead of
 * the tables and bound to them at the end, outside the namespace. The tables also supply the type
 * names that appear in error texts.
 */
#include "src/payloads/cubari_proxy.h"

#include "src/payloads/reading.h"

VELPRA_JSON_CODEC(velpra::payloads::ProxyPageDetailed);
VELPRA_JSON_CODEC(velpra::payloads::ProxyPage);
VELPRA_JSON_CODEC(velpra::payloads::ProxyGroup);
VELPRA_JSON_CODEC(velpra::payloads::ProxyTimestamp);
VELPRA_JSON_CODEC(velpra::payloads::ProxyChapter);
VELPRA_JSON_CODEC(velpra::payloads::ProxySeries);

namespace velpra::payloads {
namespace {

using json::Absence;

constexpr json::Field kDetailedPageFields[] = {
    json::field<&ProxyPageDetailed::src>("src"),
    json::field<&ProxyPageDetailed::description>("description", Absence::Default),
};
// With `array_form` off, a detailed page is read from an object only, while chapters and series
// may also come as arrays.
constexpr json::Record<ProxyPageDetailed> kDetailedPage{
    .name = "ProxyPage::Detailed",
    .fields = kDetailedPageFields,
    .struct_variant = true,
    .array_form = false,
};

// These values carry no tag, so the shape of the JSON alone picks the alternative. When none fits,
// the error names the outermost such type: a bad page inside a group is reported as `ProxyGroup`.
constexpr json::Untagged<ProxyPage> kPage{"ProxyPage"};
constexpr json::Untagged<ProxyGroup> kGroup{"ProxyGroup"};
constexpr json::Untagged<ProxyTimestamp> kTimestamp{"ProxyTimestamp"};

// The order of the entries is also the order of the elements in the array form, so moving one
// changes which arrays are accepted.
constexpr json::Field kChapterFields[] = {
    json::field<&ProxyChapter::title>("title", Absence::Default),
    json::field<&ProxyChapter::volume>("volume"),
    json::field<&ProxyChapter::groups>("groups"),
    json::field<&ProxyChapter::release_date>("release_date", Absence::Default),
};
constexpr json::Record<ProxyChapter> kChapter{.name = "ProxyChapter", .fields = kChapterFields};

// `cover` may be absent or null in an object, but it has no `Absence::Default`, so an array must
// reach it. The fields with a default may be absent but not null.
constexpr json::Field kSeriesFields[] = {
    json::field<&ProxySeries::slug>("slug"),
    json::field<&ProxySeries::title>("title"),
    json::field<&ProxySeries::description>("description", Absence::Default),
    json::field<&ProxySeries::author>("author", Absence::Default),
    json::field<&ProxySeries::artist>("artist", Absence::Default),
    json::field<&ProxySeries::groups>("groups", Absence::Default),
    json::field<&ProxySeries::cover>("cover"),
    json::field<&ProxySeries::chapters>("chapters"),
};
constexpr json::Record<ProxySeries> kSeries{.name = "ProxySeries", .fields = kSeriesFields};

}  // namespace

std::expected<ProxySeries, PayloadError> parse_proxy_series(std::string_view body) {
  return detail::read_body<ProxySeries>(body);
}

std::expected<std::vector<ProxyPage>, PayloadError> parse_proxy_page_list(std::string_view body) {
  return detail::read_body<std::vector<ProxyPage>>(body);
}

}  // namespace velpra::payloads

// The tables sit in an unnamed namespace, so these bindings have to be in the same source file.
VELPRA_JSON_DEFINE_CODEC(velpra::payloads::ProxyPageDetailed, velpra::payloads::kDetailedPage)
VELPRA_JSON_DEFINE_CODEC(velpra::payloads::ProxyPage, velpra::payloads::kPage)
VELPRA_JSON_DEFINE_CODEC(velpra::payloads::ProxyGroup, velpra::payloads::kGroup)
VELPRA_JSON_DEFINE_CODEC(velpra::payloads::ProxyTimestamp, velpra::payloads::kTimestamp)
VELPRA_JSON_DEFINE_CODEC(velpra::payloads::ProxyChapter, velpra::payloads::kChapter)
VELPRA_JSON_DEFINE_CODEC(velpra::payloads::ProxySeries, velpra::payloads::kSeries)
