#pragma once
// The series document that Cubari's reader keeps in a remoteStorage account, one per series.
// Keys the record does not name are kept and written back, so data that another
// Cubari-compatible reader added survives a read and a write by this program.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.h"
#include "src/payloads/error.h"

namespace velpra::payloads {

struct CubariSeries {
  std::string slug;
  std::string source;
  std::string url;
  std::string title;
  std::string cover_url;  // "coverUrl"
  double timestamp = 0;
  std::vector<json::Value> chapters;  // held as they came; the Cubari sync interprets them
  bool pinned = false;
  // Every other key in the order it first occurred, with the value it last had.
  json::Object extra;
};

// The record of a document: a JSON object (never the array form); "slug" and "source" are
// required, the other named keys take empty texts, 0, no chapters and false. An error's text
// ends with " at line L column C".
std::expected<CubariSeries, PayloadError> parse_cubari_series(std::string_view document);

// The document as compact JSON: the eight named keys in their order, always all of them (a
// timestamp that is not finite as null), then the further keys.
std::string write_cubari_sync_record(const CubariSeries& series);

}  // namespace velpra::payloads
