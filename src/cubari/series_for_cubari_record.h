#pragma once
// Which library series a Cubari series record names, and the reverse: the (source, slug) under
// which a library series can be written as a record, and the document name made from them.

#include <optional>
#include <string>
#include <string_view>

#include "src/cubari/series.h"
#include "src/payloads/cubari_series.h"
#include "src/records/manga.h"

namespace velpra::cubari {

// Where records of the other source words lead.
inline constexpr std::string_view kMangaDexSite = "https://mangadex.org";
inline constexpr std::string_view kGuyaSite = "https://guya.cubari.moe";

struct RecordSeries {
  records::Manga manga;
  // MangaDex records: the record's chapter ids are chapter numbers, kept in the library as
  // "ch-" followed by the number.
  bool numbered_chapters = false;
};

// The series a record names by its trimmed source word and slug: "md"/"mangadex", "gist",
// "manga"/"series"/"default", or a Cubari proxy kind or alias ("nhentai" only with
// `allow_adult`). The slug must be 1 to 512 bytes without "/", "?", "#", backslash or control
// characters, and not "." or "..". Title: the trimmed title, else the slug; cover: the trimmed
// coverUrl when it is https. None when the record names nothing.
std::optional<RecordSeries> series_for_cubari_record(const payloads::CubariSeries& record,
                                                     bool allow_adult, const Hosts& hosts = {});

struct RecordName {
  std::string source;
  std::string slug;
  friend bool operator==(const RecordName&, const RecordName&) = default;
};

// The source word and slug of a library series: MangaDex, a Cubari proxy series, or a manifest
// on the gist or raw content host (slug: unpadded URL-safe base64 of "gist" or "raw" and the
// path). None for every other series.
std::optional<RecordName> record_name_for_series(const records::Manga& manga,
                                                 const Hosts& hosts = {});

// The name of a document this program creates: the source word ("series", "manga" and "" as
// "default", its first space as "_"), "-", the slug.
std::string cubari_document_name(std::string_view source, std::string_view slug);

}  // namespace velpra::cubari
