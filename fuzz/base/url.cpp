// URLs as links, redirects and pasted text: parsing alone and against a base, joining, host
// changes and domain names, and form-urlencoded bodies. A parsed URL's text must parse to the
// same URL, and a form's pairs must survive being written and read again.

#include "base/url/url.h"

#include <cstdlib>

#include "base/url/form_urlencoded.h"
#include "fuzz/targets.h"

namespace velpra::fuzz {

void url(Bytes data) {
  const std::string_view text = text_of(data);
  // The first line, when there is one, is a base for the rest.
  const std::size_t newline = text.find('\n');
  const std::string_view first = text.substr(0, newline);
  const std::string_view rest = newline == std::string_view::npos ? "" : text.substr(newline + 1);

  const auto parsed = velpra::url::parse(text);
  if (parsed) {
    const auto again = velpra::url::parse(parsed->href());
    if (!again || *again != *parsed) std::abort();
  }
  if (const auto base = velpra::url::parse(first)) {
    const auto joined = velpra::url::join(*base, rest);
    if (joined) {
      const auto again = velpra::url::parse(joined->href());
      if (!again || *again != *joined) std::abort();
    }
    (void)velpra::url::with_host(*base, rest);
    (void)base->origin();
    (void)base->port_or_known_default();
  }
  (void)velpra::url::domain_to_ascii(text);

  const auto pairs = velpra::url::form_urlencoded::parse(text);
  const std::string written = velpra::url::form_urlencoded::serialize(pairs);
  if (velpra::url::form_urlencoded::parse(written) != pairs) std::abort();
}

}  // namespace velpra::fuzz
