#pragma once
// Which library series a Cubari series document names, and back: the source word and slug under
// which a library series is written for Cubari.

#include <optional>
#include <string>
#include <string_view>

#include "src/cubari/series.h"
#include "src/payloads/cubari_series.h"
#include "src/records/manga.h"

namespace velpra::sync {

// The sites whose addresses the named series carry; tests may point them elsewhere.
struct IdentityHosts {
  std::string mangadex_site = "https://mangadex.org";
  std::string guya_reader = "https://guya.cubari.moe";
  cubari::Hosts cubari;
};

struct CubariRecordSeries {
  records::Manga manga;
  // The document's chapter ids are chapter numbers, kept in the library as "ch-" + number.
  bool numbered_chapters = false;
  friend bool operator==(const CubariRecordSeries&, const CubariRecordSeries&) = default;
};

// The series a document names, by its source word and slug (both trimmed): "md"/"mangadex"
// (MangaDex), "gist" (the manifest the slug leads to), "manga"/"series"/"default" (Guya), or a
// Cubari proxy kind or alias, kept as written ("nhentai" only with `allow_adult`). The slug must
// be 1 to 512 bytes without "/", "?", "#", "\" or control characters, and not "." or "..". The
// title is the document's (trimmed), else the slug; the cover only an https address. None for
// anything else.
std::optional<CubariRecordSeries> series_for_cubari_record(const payloads::CubariSeries& record,
                                                           bool allow_adult,
                                                           const IdentityHosts& hosts = {});

// A document's source word and slug.
struct CubariRecordKey {
  std::string source;
  std::string slug;
  friend bool operator==(const CubariRecordKey&, const CubariRecordKey&) = default;
};

// How a library series is written for Cubari: MangaDex by its id, a proxy series by its kind and
// slug, a manifest on the gist or raw content host as the "gist" slug of its path (its query
// left out). None for other sources. The key may still name another series when read back (a
// manifest address with a query): the caller checks.
std::optional<CubariRecordKey> cubari_record_key(const records::Manga& manga,
                                                 const IdentityHosts& hosts = {});

// The document name of a key: the source word ("series", "manga" and "" written "default", its
// first space "_"), "-", the slug.
std::string cubari_document_name(const CubariRecordKey& key);

}  // namespace velpra::sync
