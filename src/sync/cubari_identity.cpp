/*
 * Translates Cubari records to library series and back. series_for_cubari_record checks the slug,
 * lets the source word choose id, source and address, then parses that address; a failure in these
 * steps gives no series, while a bad title or cover does not. cubari_record_key goes the other way
 * from source id and series id, and cubari_document_name joins its result into a name. The two
 * directions are not full inverses: a Guya series gets no key, and a manifest loses its query.
 */
#include "src/sync/cubari_identity.h"

#include "src/crypto/base64.h"
#include "src/cubari/gist_slug.h"
#include "src/cubari/kinds.h"
#include "base/text/white_space.h"

namespace velpra::sync {
namespace {

// Most source words put the slug into an address path as it stands. A "/", "?" or "#" in it would
// then change which path is named, and "." or ".." would be resolved away by URL parsing. The
// length counts bytes, not characters.
bool is_usable_slug(std::string_view slug) {
  if (slug.empty() || slug.size() > 512 || slug == "." || slug == "..") return false;
  for (std::size_t i = 0; i < slug.size(); ++i) {
    const auto byte = static_cast<unsigned char>(slug[i]);
    if (byte < 0x20 || byte == 0x7F || byte == '/' || byte == '?' || byte == '#' || byte == '\\') {
      return false;
    }
    // U+0080 to U+009F are written 0xC2 0x80 to 0xC2 0x9F.
    if (byte == 0xC2 && i + 1 < slug.size()) {
      // For example 0xC2 0x85 (U+0085) is refused, while 0xC2 0xA0 (U+00A0) passes.
      const auto next = static_cast<unsigned char>(slug[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

std::string host_of(std::string_view address) {
  auto parsed = url::parse(address);
  return parsed ? std::string(parsed->hostname()) : std::string();
}

}  // namespace

std::optional<CubariRecordSeries> series_for_cubari_record(const payloads::CubariSeries& record,
                                                           bool allow_adult,
                                                           const IdentityHosts& hosts) {
  // Trimming comes before the check, so a slug of white space alone counts as empty and is
  // refused.
  const std::string slug(text::trim_white_space(record.slug));
  if (!is_usable_slug(slug)) return std::nullopt;
  const std::string_view word = text::trim_white_space(record.source);

  CubariRecordSeries out;
  records::Manga& manga = out.manga;
  std::string address;
  // Words are compared with their case, so "Mangadex" does not match here.
  if (word == "md" || word == "mangadex") {
    manga.id = {slug};
    manga.attribution.source = {"mangadex"};
    manga.attribution.source_name = "MangaDex";
    address = hosts.mangadex_site + "/title/" + slug;
    out.numbered_chapters = true;
  } else if (word == "gist") {
    auto manifest = cubari::gist_slug_url(slug, hosts.cubari);
    if (!manifest) return std::nullopt;
    // The id is the manifest's address, not the slug; cubari_record_key parses it again to rebuild
    // a slug.
    manga.id = {std::string(manifest->href())};
    manga.attribution.source = {std::string(cubari::kManifestSourceId)};
    manga.attribution.source_name = std::string(cubari::kManifestSourceName);
    address = manifest->href();
  } else if (word == "manga" || word == "series" || word == "default") {
    // All three words end in the same source, so the word that was written can't be told from the
    // series afterwards.
    manga.id = {slug};
    manga.attribution.source = {"guya"};
    manga.attribution.source_name = "Guya";
    address = hosts.guya_reader + "/read/manga/" + slug + "/";
  } else if (cubari::proxy_kind_of_source(word)) {
    // Without the flag the caller gets the same empty result as for an unknown word.
    if (word == cubari::kAdultOnlyKind && !allow_adult) return std::nullopt;
    // The kind goes before the slug, as "mk" and "s.1" give "mk:s.1"; cubari_record_key relies on
    // this form to take the slug out again.
    manga.id = {std::string(word) + ":" + slug};
    manga.attribution.source = {std::string(cubari::kProxySourcePrefix) + std::string(word)};
    manga.attribution.source_name = cubari::proxy_kind_label(word);
    address = hosts.cubari.site + "/read/" + std::string(word) + "/" + slug + "/";
  } else {
    return std::nullopt;
  }
  // Parsing also escapes the path: slug "a b" gives an address ending in "a%20b", while the id
  // keeps the space.
  auto original = url::parse(address);
  if (!original) return std::nullopt;
  manga.attribution.original_url = std::move(*original);

  const std::string_view title = text::trim_white_space(record.title);
  manga.title = title.empty() ? slug : std::string(title);
  auto cover = url::parse(text::trim_white_space(record.cover_url));
  // A cover that does not parse or has another scheme is left unset; the series is still returned.
  if (cover && cover->scheme() == "https") manga.cover = std::move(*cover);
  return out;
}

std::optional<CubariRecordKey> cubari_record_key(const records::Manga& manga,
                                                 const IdentityHosts& hosts) {
  const std::string& source = manga.attribution.source.text;
  const std::string& id = manga.id.text;
  if (source == "mangadex") return CubariRecordKey{.source = "mangadex", .slug = id};
  if (source.starts_with(cubari::kProxySourcePrefix)) {
    const std::string kind = source.substr(cubari::kProxySourcePrefix.size());
    // The id must carry the kind its source names: under kind "mk", "mk:s.1" gives slug "s.1" and
    // "imgur:x" gives no key.
    if (!id.starts_with(kind + ":")) return std::nullopt;
    return CubariRecordKey{.source = kind, .slug = id.substr(kind.size() + 1)};
  }
  if (source == cubari::kManifestSourceId) {
    auto manifest = url::parse(id);
    if (!manifest) return std::nullopt;
    std::string prefix;
    // Only host names are compared, so the scheme of the stored address plays no part. Should both
    // configured hosts have the same name, the later test wins and the prefix is "raw".
    if (manifest->hostname() == host_of(hosts.cubari.gist_content)) prefix = "gist";
    if (manifest->hostname() == host_of(hosts.cubari.raw_content)) prefix = "raw";
    if (prefix.empty()) return std::nullopt;
    return CubariRecordKey{.source = "gist",
                           .slug = crypto::base64_encode(prefix + std::string(manifest->pathname()),
                                                         crypto::Base64Variant::UrlSafeUnpadded)};
  }
  return std::nullopt;
}

std::string cubari_document_name(const CubariRecordKey& key) {
  std::string word = key.source;
  if (word == "series" || word == "manga" || word.empty()) word = "default";
  if (auto space = word.find(' '); space != std::string::npos) word[space] = '_';
  return word + "-" + key.slug;
}

}  // namespace velpra::sync
