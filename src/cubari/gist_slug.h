#pragma once
// Where a gist slug of a Cubari link leads.

#include <optional>
#include <string_view>

#include "src/cubari/series.h"
#include "base/url/url.h"

namespace velpra::cubari {

// The slug decoded as URL-safe base64 without padding, else with canonical padding (unused bits
// zero in both); UTF-8 text "raw/<rest>" leads to the raw content root + "/<rest>", "gist/<rest>"
// to the gist content root + "/<rest>". Anything else leads to the short-link root + "/" + the
// slug as written. None when the result is not a URL.
std::optional<url::Url> gist_slug_url(std::string_view slug, const Hosts& hosts = {});

}  // namespace velpra::cubari
