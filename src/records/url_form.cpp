/*
 * Reads and writes URL fields of JSON records. The optional form deals with null itself and hands
 * any other value to the plain form, so both accept the same texts and report the same errors.
 */
#include "src/records/url_form.h"

#include <string>

#include "base/json/error.h"
#include "src/records/manga.h"

namespace velpra::records {

bool UrlForm::read(json::Reader& in, url::Url& out) {
  std::string text;
  if (!in.read_string(text, "a string")) return false;
  auto parsed = url::parse(text);
  if (!parsed) {
    std::string message(url::display(parsed.error()));
    message += ": ";
    message += json::quoted(text);
    in.fail(std::move(message));
    in.locate_error();
    return false;
  }
  out = std::move(*parsed);
  return true;
}

bool OptionalUrlForm::read(json::Reader& in, std::optional<url::Url>& out) {
  bool was_null = false;
  if (!in.read_null_if_present(was_null)) return false;
  if (was_null) {
    out.reset();
    return true;
  }
  // The plain form assigns into an existing Url, so the read starts from a placeholder; it is
  // moved to `out` only on success, and a failed read leaves `out` as it was.
  url::Url value = blank_url();
  if (!UrlForm::read(in, value)) return false;
  out = std::move(value);
  return true;
}

void OptionalUrlForm::write(json::Writer& out, const std::optional<url::Url>& value) {
  if (value) {
    UrlForm::write(out, *value);
  } else {
    out.null();
  }
}

void UrlForm::write(json::Writer& out, const url::Url& value) { out.string(value.href()); }

}  // namespace velpra::records
