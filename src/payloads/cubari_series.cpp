/*
 * Reads and writes the series document through one field table, kFields, used in both directions,
 * so the order of its rows is also the order of the written keys. Both public functions go through
 * the codec that the last line builds from kSeries.
 */
#include "src/payloads/cubari_series.h"

#include "src/payloads/reading.h"

VELPRA_JSON_CODEC(velpra::payloads::CubariSeries);

namespace velpra::payloads {
namespace {

using json::Absence;

// Absence::Default covers a missing key only: "title":null is still an error.
constexpr json::Field kFields[] = {
    json::field<&CubariSeries::slug>("slug"),
    json::field<&CubariSeries::source>("source"),
    json::field<&CubariSeries::url>("url", Absence::Default),
    json::field<&CubariSeries::title>("title", Absence::Default),
    json::field<&CubariSeries::cover_url>("coverUrl", Absence::Default),
    json::field<&CubariSeries::timestamp>("timestamp", Absence::Default),
    json::field<&CubariSeries::chapters>("chapters", Absence::Default),
    json::field<&CubariSeries::pinned>("pinned", Absence::Default),
};
// Keys outside kFields collect in extra and are written after "pinned".
constexpr json::Record<CubariSeries> kSeries{
    .name = "CubariSeries",
    .fields = kFields,
    .array_form = false,
    .unknown_keys = &CubariSeries::extra,
};

}  // namespace

std::expected<CubariSeries, PayloadError> parse_cubari_series(std::string_view document) {
  return detail::read_body<CubariSeries>(document);
}

std::string write_cubari_sync_record(const CubariSeries& series) { return json::write(series); }

}  // namespace velpra::payloads

VELPRA_JSON_DEFINE_CODEC(velpra::payloads::CubariSeries, velpra::payloads::kSeries)
