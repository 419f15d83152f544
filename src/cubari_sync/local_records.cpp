/*
 * Builds the records the library would write now, by joining its history with the documents
 * already known. Known documents are first indexed by the series they name; then, for each history
 * row, the group of linked copies is searched for one that has a document, or failing that, one
 * that can be given a name. The chosen copy supplies title, cover and reads, while the history row
 * supplies time and pin. A storage error ends the build and is returned.
 */
#include "src/cubari_sync/local_records.h"

#include <vector>

#include "src/cubari_sync/chapter_sets.h"
#include "src/storage/links/linked_history.h"
#include "src/storage/links/series_links.h"
#include "src/storage/try.h"

namespace velpra::cubari_sync {
namespace {

struct KnownDocument {
  std::string doc;
  std::string source;
  std::string slug;
};

using KnownDocuments = std::unordered_map<records::SeriesRef, KnownDocument>;

void learn(KnownDocuments& known, const RecordMap& records, const sync::IdentityHosts& hosts) {
  for (const auto& [doc, entry] : records) {
    auto series = sync::series_for_cubari_record(entry.record, true, hosts);
    if (!series) continue;
    // try_emplace keeps the first document learned for a series and ignores later ones.
    known.try_emplace(records::series_ref(series->manga),
                      KnownDocument{doc, entry.record.source, entry.record.slug});
  }
}

struct Choice {
  records::SeriesRef member;
  KnownDocument document;
};

}  // namespace

payloads::CubariSeries bare_record(std::string slug, std::string source) {
  payloads::CubariSeries record;
  record.slug = std::move(slug);
  record.source = std::move(source);
  return record;
}

std::expected<LocalPlan, storage::StorageError> build_local_cubari_records(
    storage::LibraryDatabase& db, const RecordMap& mirror, const RecordMap& remote,
    const sync::IdentityHosts& hosts) {
  KnownDocuments known;
  // The mirror goes first so that its document wins when a remote one names the same series.
  learn(known, mirror, hosts);
  learn(known, remote, hosts);
  VELPRA_TRY_ASSIGN(auto rows, storage::query_linked_series(db));
  LocalPlan plan;
  for (auto& row : rows) {
    VELPRA_TRY_ASSIGN(auto group, storage::linked_keys(db, row.series));
    std::optional<Choice> chosen;
    // The order of the group decides: its first member with a document is chosen, and documents of
    // later members are noted as linked.
    for (const auto& member : group) {
      auto it = known.find(member);
      if (it == known.end()) continue;
      if (!chosen) {
        chosen = Choice{member, it->second};
        continue;
      }
      auto series = sync::series_for_cubari_record(
          bare_record(it->second.slug, it->second.source), true, hosts);
      if (series) plan.linked.insert_or_assign(it->second.doc, std::move(*series));
    }
    if (!chosen) {
      // No copy has a document, so the first one whose stored record yields a key is taken, and
      // the search stops there even if the check further down rejects it.
      for (const auto& member : group) {
        std::optional<records::Manga> manga;
        if (member == row.series) {
          manga = row.manga;
        } else {
          VELPRA_TRY_ASSIGN(manga, storage::find_stored_manga(db, member));
        }
        if (!manga) continue;
        auto key = sync::cubari_record_key(*manga, hosts);
        if (!key) continue;
        chosen = Choice{member, {sync::cubari_document_name(*key), key->source, key->slug}};
        break;
      }
    }
    if (!chosen) continue;
    std::optional<records::Manga> manga;
    if (chosen->member == row.series) {
      manga = row.manga;
    } else {
      VELPRA_TRY_ASSIGN(manga, storage::find_stored_manga(db, chosen->member));
    }
    if (!manga) continue;
    // The record must lead back to exactly this series (a manifest URL with a query does not).
    auto named = sync::series_for_cubari_record(
        bare_record(chosen->document.slug, chosen->document.source), true, hosts);
    // A manifest id ending in "?x=1" loses its query in the slug, so the slug names a different id
    // and the row gives no record.
    if (!named || records::series_ref(named->manga) != chosen->member) continue;

    VELPRA_TRY_ASSIGN(auto read, storage::get_read_chapters_with_links(db, chosen->member));
    std::vector<records::ChapterId> read_ids(read.begin(), read.end());
    payloads::CubariSeries record = bare_record(chosen->document.slug, chosen->document.source);
    record.url = "/read/" + record.source + "/" + record.slug + "/";
    record.title = manga->title;
    record.cover_url = manga->cover ? std::string(manga->cover->href()) : std::string();
    // Seconds become milliseconds: 100 is written as 100000.0.
    record.timestamp = static_cast<double>(row.updated_at) * 1000.0;
    record.pinned = row.pinned;
    write_chapter_set(record, record_chapter_ids(read_ids, named->numbered_chapters));
    // The moves come last because title, cover, time and pin are read from these objects above.
    plan.local.insert_or_assign(
        chosen->document.doc,
        LocalEntry{std::move(*manga), std::move(row), std::move(record), named->numbered_chapters});
  }
  // Done after the loop, since a later row can still claim a document that an earlier one noted as
  // linked.
  for (const auto& [doc, entry] : plan.local) plan.linked.erase(doc);
  return plan;
}

}  // namespace velpra::cubari_sync
