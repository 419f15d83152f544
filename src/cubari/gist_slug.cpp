/*
 * Builds the short link first, then replaces it only when the slug decodes to text whose part
 * before the first slash is exactly "raw" or "gist".
 */
#include "src/cubari/gist_slug.h"

#include <string>

#include "src/crypto/base64.h"
#include "base/text/utf8.h"

namespace velpra::cubari {

std::optional<url::Url> gist_slug_url(std::string_view slug, const Hosts& hosts) {
  auto decoded = crypto::base64_decode(slug, crypto::Base64Variant::UrlSafeUnpadded);
  if (!decoded) decoded = crypto::base64_decode(slug, crypto::Base64Variant::UrlSafe);
  std::string target = hosts.short_link + "/" + std::string(slug);
  if (decoded && text::is_valid_utf8(*decoded)) {
    std::string_view text = *decoded;
    auto slash = text.find('/');
    if (slash != std::string_view::npos) {
      auto head = text.substr(0, slash);
      // The rest keeps its leading slash, so "raw/u/r" adds "/u/r" to a root that has none at its
      // end.
      if (head == "raw") target = hosts.raw_content + std::string(text.substr(slash));
      if (head == "gist") target = hosts.gist_content + std::string(text.substr(slash));
    }
  }
  auto address = url::parse(target);
  if (!address) return std::nullopt;
  return *address;
}

}  // namespace velpra::cubari
