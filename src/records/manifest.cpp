/*
 * Gives a manifest its stored JSON form, its debug text and its chapter order. Each record's field
 * table lists its keys, and the codecs at the end let the records nest: a manifest reads its
 * series through the codec declared in manga.h and its chapters through the one here, which goes
 * on to groups and pages. One failure at any depth ends the whole read.
 */
#include "src/records/manifest.h"

#include <algorithm>

#include "base/json/codec.h"
#include "base/text/chapter_number.h"
#include "src/records/debug_text.h"
#include "src/records/url_form.h"

namespace velpra::records {
namespace {

constexpr json::Field kPageFields[] = {
    json::field<&Page::url, UrlForm>("url"),
    json::field<&Page::description>("description"),
};
constexpr json::Record<Page> kPage{.name = "Page", .fields = kPageFields};

// The numbers are the variant's alternative indexes, 0 for the page vector and 1 for the string,
// so they must follow the order in GroupPages. The tags are part of stored manifests; renaming one
// makes existing text unreadable.
constexpr json::Alternative<GroupPages> kGroupAlternatives[] = {
    json::alternative<GroupPages, 0>("Direct"),
    json::alternative<GroupPages, 1>("AdapterPath"),
};
constexpr json::Tagged<GroupPages> kGroupPages{kGroupAlternatives};

// In an object, volume and published_at_unix may be missing. In an array all six values are
// needed, as neither field is marked Absence::Default the way a series' format is.
constexpr json::Field kChapterFields[] = {
    json::field<&Chapter::id>("id"),
    json::field<&Chapter::number>("number"),
    json::field<&Chapter::title>("title"),
    json::field<&Chapter::volume>("volume"),
    json::field<&Chapter::groups>("groups"),
    json::field<&Chapter::published_at_unix>("published_at_unix"),
};
constexpr json::Record<Chapter> kChapter{.name = "Chapter", .fields = kChapterFields};

constexpr json::Field kManifestFields[] = {
    json::field<&ParsedManifest::manga>("manga"),
    json::field<&ParsedManifest::chapters>("chapters"),
};
constexpr json::Record<ParsedManifest> kManifest{.name = "ParsedManifest",
                                                 .fields = kManifestFields};

}  // namespace

std::string write_stored_manifest(const ParsedManifest& manifest) {
  return json::write(manifest);
}

std::expected<ParsedManifest, json::Error> parse_stored_manifest(std::string_view text) {
  return json::read<ParsedManifest>(text);
}

std::string debug_text(const Page& p) {
  std::string out;
  DebugStruct(out, "Page").field("url", p.url).field("description", p.description).finish();
  return out;
}

std::string debug_text(const GroupPages& g) {
  std::string out;
  if (const auto* direct = std::get_if<GroupPages::Direct>(&g)) {
    out = "Direct(";
    append_debug(out, *direct);
  } else {
    out = "AdapterPath(";
    append_quoted(out, std::get<GroupPages::AdapterPath>(g));
  }
  out += ')';
  return out;
}

std::string debug_text(const Chapter& c) {
  std::string out;
  DebugStruct(out, "Chapter")
      .field("id", c.id)
      .field("number", c.number)
      .field("title", c.title)
      .field("volume", c.volume)
      .field("groups", c.groups)
      .field("published_at_unix", c.published_at_unix)
      .finish();
  return out;
}

std::string debug_text(const ParsedManifest& m) {
  std::string out;
  DebugStruct(out, "ParsedManifest").field("manga", m.manga).field("chapters", m.chapters).finish();
  return out;
}

void sort_chapters_by_number(std::vector<Chapter>& chapters, double fallback) {
  const auto key = [fallback](const Chapter& c) {
    // With a fallback of 0, the numbers "10", "2" and "Extra" give the keys 10, 2 and 0, so they
    // sort as "Extra", "2", "10".
    return text::chapter_number_key(c.number, fallback);
  };
  std::ranges::stable_sort(chapters, [&](const Chapter& a, const Chapter& b) {
    const double ka = key(a);
    const double kb = key(b);
    // A plain < would find NaN equivalent to every key and break the ordering that stable_sort
    // requires. Asking in both directions leaves the ids to decide only between equal keys, such
    // as those of "1" and "1.0".
    if (text::total_order_less(ka, kb)) return true;
    if (text::total_order_less(kb, ka)) return false;
    return a.id.text < b.id.text;
  });
}

}  // namespace velpra::records

VELPRA_JSON_DEFINE_CODEC(velpra::records::Page, velpra::records::kPage)
VELPRA_JSON_DEFINE_CODEC(velpra::records::GroupPages, velpra::records::kGroupPages)
VELPRA_JSON_DEFINE_CODEC(velpra::records::Chapter, velpra::records::kChapter)
VELPRA_JSON_DEFINE_CODEC(velpra::records::ParsedManifest, velpra::records::kManifest)
