/*
 * Converts a URL to and from its JSON string form, turning a parse failure into a reader error
 * that quotes the rejected text.
 */
#include "src/payloads/reading.h"

#include <string>

namespace velpra::payloads::detail {

bool UrlText::read(json::Reader& in, std::optional<url::Url>& out) {
  std::string_view text;
  if (!in.read_str(text, "a string representing an URL")) return false;
  auto parsed = url::parse(text);
  if (!parsed) {
    in.fail(std::string(url::display(parsed.error())) + ": " + json::quoted(text));
    in.locate_error();
    return false;
  }
  // Reached only after a successful parse, so a failed read leaves out as it was.
  out = std::move(*parsed);
  return true;
}

void UrlText::write(json::Writer& out, const std::optional<url::Url>& value) {
  if (value) {
    out.string(value->href());
  } else {
    out.null();
  }
}

}  // namespace velpra::payloads::detail
