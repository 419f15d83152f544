#pragma once
// Module-internal: reading whole answer bodies into records, and the value forms that several
// payload families share. Include only in the .cpp files of src/payloads.

#include <expected>
#include <optional>
#include <string_view>
#include <utility>

#include "base/json/codec.h"
#include "src/payloads/error.h"
#include "base/url/url.h"

namespace velpra::payloads::detail {

// One T from a whole body: only whitespace may follow it.
template <class T>
std::expected<T, PayloadError> read_body(std::string_view body) {
  auto read = json::read<T>(body);
  if (!read) return std::unexpected(PayloadError{read.error().display()});
  return std::move(*read);
}

// One T from a parsed value tree; the error carries no position.
template <class T>
std::expected<T, PayloadError> read_node(const json::Value& node) {
  auto read = json::read<T>(node);
  if (!read) return std::unexpected(PayloadError{read.error().display()});
  return std::move(*read);
}

// The URL text form: a string that parses as an absolute URL, any scheme. A parsed URL has no
// empty state, so records read it into an optional that a successful read always fills.
struct UrlText {
  static bool read(json::Reader& in, std::optional<url::Url>& out);
  static void write(json::Writer& out, const std::optional<url::Url>& value);
};

}  // namespace velpra::payloads::detail
