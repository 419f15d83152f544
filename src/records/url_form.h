#pragma once
// The JSON form of a URL field: a string holding an absolute URL, kept in its normalised text.
// Include it only from .cpp files, for json::field<&T::url, UrlForm>.

#include <optional>

#include "base/json/reader.h"
#include "base/json/writer.h"
#include "base/url/url.h"

namespace velpra::records {

struct UrlForm {
  // A string that parses as an absolute URL without a base; otherwise the URL parser's reason,
  // ": " and the text in double quotes ("relative URL without a base: \"cover.jpg\"").
  static bool read(json::Reader& in, url::Url& out);
  static void write(json::Writer& out, const url::Url& value);
};

// null (absent) or a URL as above. URLs have no empty value to start a read from, so this form
// stands in for json::OptionalOf.
struct OptionalUrlForm {
  static bool read(json::Reader& in, std::optional<url::Url>& out);
  static void write(json::Writer& out, const std::optional<url::Url>& value);
};

}  // namespace velpra::records
