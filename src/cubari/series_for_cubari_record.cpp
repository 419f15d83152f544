/*
 * Maps Cubari records to library series and back. series_for_cubari_record checks the slug, lets
 * the source word decide source, id and address, then adds title and cover. record_name_for_series
 * goes the other way for MangaDex, proxy and gist manifest series. Both give none for what they
 * cannot map. cubari_document_name stands apart and joins a source and a slug into one name.
 */
#include "src/cubari/series_for_cubari_record.h"

#include "src/crypto/base64.h"
#include "src/cubari/gist_slug.h"
#include "src/cubari/kinds.h"
#include "src/text/white_space.h"

namespace velpra::cubari {
namespace {

// Counts bytes, not characters: 256 two-byte letters just fit.
constexpr std::size_t kMaxSlugBytes = 512;

// The slug is placed as written between slashes in most of the addresses below, so a separator or
// a dot segment in it would change which page the address names.
bool acceptable_slug(std::string_view slug) {
  if (slug.empty() || slug.size() > kMaxSlugBytes || slug == "." || slug == "..") return false;
  for (std::size_t i = 0; i < slug.size(); ++i) {
    auto byte = static_cast<unsigned char>(slug[i]);
    if (byte < 0x20 || byte == 0x7F || byte == '/' || byte == '?' || byte == '#' || byte == '\\') {
      return false;
    }
    // U+0080 to U+009F.
    if (byte == 0xC2 && i + 1 < slug.size()) {
      auto next = static_cast<unsigned char>(slug[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

std::optional<std::string> host_of(std::string_view root) {
  auto url = url::parse(root);
  if (!url) return std::nullopt;
  return std::string(url->hostname());
}

}  // namespace

std::optional<RecordSeries> series_for_cubari_record(const payloads::CubariSeries& record,
                                                     bool allow_adult, const Hosts& hosts) {
  // Trimming comes before the check, so a slug of spaces counts as empty and is refused.
  std::string slug(text::trim_white_space(record.slug));
  if (!acceptable_slug(slug)) return std::nullopt;
  std::string_view word = text::trim_white_space(record.source);
  RecordSeries out;
  records::Manga& manga = out.manga;
  std::string original;
  if (word == "md" || word == "mangadex") {
    manga.attribution.source.text = "mangadex";
    manga.id.text = slug;
    manga.attribution.source_name = "MangaDex";
    original = std::string(kMangaDexSite) + "/title/" + slug;
    out.numbered_chapters = true;
  } else if (word == "gist") {
    auto manifest = gist_slug_url(slug, hosts);
    if (!manifest) return std::nullopt;
    manga.attribution.source.text = std::string(kManifestSourceId);
    // The id is the resolved address, not the slug, which is the form manifest_from_gist gives its
    // series.
    manga.id.text = std::string(manifest->href());
    manga.attribution.source_name = std::string(kManifestSourceName);
    original = manga.id.text;
  } else if (word == "manga" || word == "series" || word == "default") {
    manga.attribution.source.text = "guya";
    manga.id.text = slug;
    manga.attribution.source_name = "Guya";
    original = std::string(kGuyaSite) + "/read/manga/" + slug + "/";
  } else if (proxy_kind_of_source(word)) {
    // Comparing the word as written is enough, because no alias leads to this kind.
    if (word == kAdultOnlyKind && !allow_adult) return std::nullopt;
    // The lookup only tests membership; the word itself is kept, so "mk" gives the source
    // "cubari-proxy:mk" and an id starting with "mk:", as in manifest_from_proxy_series.
    manga.attribution.source.text = std::string(kProxySourcePrefix) + std::string(word);
    manga.id.text = std::string(word) + ":" + slug;
    manga.attribution.source_name = proxy_kind_label(word);
    original = hosts.site + "/read/" + std::string(word) + "/" + slug + "/";
  } else {
    return std::nullopt;
  }
  auto original_url = url::parse(original);
  if (!original_url) return std::nullopt;
  manga.attribution.original_url = std::move(*original_url);
  std::string_view title = text::trim_white_space(record.title);
  manga.title = title.empty() ? slug : std::string(title);
  auto cover = url::parse(text::trim_white_space(record.cover_url));
  if (cover && cover->scheme() == "https") manga.cover = std::move(*cover);
  return out;
}

std::optional<RecordName> record_name_for_series(const records::Manga& manga,
                                                 const Hosts& hosts) {
  std::string_view source = manga.attribution.source.text;
  const std::string& id = manga.id.text;
  if (source == "mangadex") return RecordName{"mangadex", id};
  if (source.starts_with(kProxySourcePrefix)) {
    std::string kind(source.substr(kProxySourcePrefix.size()));
    // The id has to repeat the kind from the source: "cubari-proxy:imgur" with "imgur:abc" gives
    // "imgur" and "abc".
    if (!id.starts_with(kind + ":")) return std::nullopt;
    return RecordName{kind, id.substr(kind.size() + 1)};
  }
  if (source == kManifestSourceId) {
    auto url = url::parse(id);
    if (!url) return std::nullopt;
    std::string prefix;
    // A configured root that does not parse gives an empty optional, which equals no host name.
    if (url->hostname() == host_of(hosts.gist_content)) {
      prefix = "gist";
    } else if (url->hostname() == host_of(hosts.raw_content)) {
      prefix = "raw";
    } else {
      return std::nullopt;
    }
    // The path brings its own slash, so "raw" and "/u/r/m.json" join to "raw/u/r/m.json", the text
    // gist_slug_url decodes.
    return RecordName{"gist", crypto::base64_encode(prefix + std::string(url->pathname()),
                                                    crypto::Base64Variant::UrlSafeUnpadded)};
  }
  return std::nullopt;
}

std::string cubari_document_name(std::string_view source, std::string_view slug) {
  std::string word(source);
  // These three share one name, so "manga" with the slug "abc" gives "default-abc".
  if (word.empty() || word == "series" || word == "manga") word = "default";
  if (auto space = word.find(' '); space != std::string::npos) word[space] = '_';
  word += '-';
  word += slug;
  return word;
}

}  // namespace velpra::cubari
