// Every JSON document from outside: the settings files a user may edit, our own sync documents
// and their envelopes, stored manifests, the services' answers (MangaDex, the Cubari proxy and
// gists, the scanlator sites, the release feed, the list server) and Cubari series documents.
// The same bytes go to every reader. Where a document has a writer, what it read must write to
// a text that reads and writes again to the same text.

#include <cstdlib>
#include <string>
#include <vector>

#include "base/json/codec.h"
#include "base/json/json.h"
#include "fuzz/targets.h"
#include "src/payloads/cubari_proxy.h"
#include "src/payloads/cubari_series.h"
#include "src/payloads/gist_manifest.h"
#include "src/payloads/list_server.h"
#include "src/payloads/mangadex.h"
#include "src/payloads/release_feed.h"
#include "src/payloads/scanlator.h"
#include "src/records/manga.h"
#include "src/records/manifest.h"
#include "src/settings/keys.h"
#include "src/sync/own_documents.h"
#include "src/sync/series_document.h"

namespace velpra::fuzz {
namespace {

namespace pl = velpra::payloads;

// `write` of what `read` gives must read back and write to the same text.
template <class Read, class Write>
void check_written_form(std::string_view text, Read read, Write write) {
  const auto first = read(text);
  if (!first) return;
  const std::string written = write(*first);
  const auto again = read(written);
  if (!again || write(*again) != written) std::abort();
}

void settings_files(std::string_view text) {
  namespace st = velpra::settings;
  (void)st::parse_look(text);
  (void)st::parse_notify_for(text);
  (void)st::parse_library_prefs(text);
  (void)st::parse_download_prefs(text);
  (void)st::parse_provider_prefs(text);
  (void)st::parse_update_prefs(text);
  (void)st::parse_backup_prefs(text);
  (void)st::parse_tamsel_prefs(text);
  (void)st::parse_reader_settings_by_title(text);
  (void)velpra::json::read<float>(text);
  (void)velpra::json::read<std::int64_t>(text);
  (void)velpra::json::read<std::vector<std::string>>(text);
  check_written_form(text, st::reader_settings_from_json, [](const st::ReaderSettings& settings) {
    std::string out;
    st::write_reader_settings(settings, out);
    return out;
  });
}

void sync_documents(std::string_view text) {
  namespace sy = velpra::sync;
  (void)sy::parse_series_record(text);
  (void)sy::parse_shelves_record(text);
  (void)sy::read_device_document(text);
  if (const auto stats = sy::read_stats_document(text)) {
    (void)sy::stats_rows_to_apply("d1-8", *stats);
  }
  (void)sy::parse_stats_document_name(text);
  check_written_form(text, sy::parse_series_document,
                     [](const auto& document) { return sy::write_series_document(document.body); });
  check_written_form(text, sy::read_shelves_document, [](const auto& document) {
    return sy::write_shelves_document(document.body.shelves);
  });
}

void service_answers(std::string_view text) {
  (void)pl::parse_api_single<pl::MangaEntity>(text);
  (void)pl::parse_api_single<pl::ChapterEntity>(text);
  (void)pl::parse_api_collection<pl::MangaEntity>(text);
  (void)pl::parse_api_collection<pl::ChapterEntity>(text);
  (void)pl::parse_at_home_response(text);
  (void)pl::parse_token_response(text);
  (void)pl::parse_status_response(text);
  (void)pl::parse_proxy_series(text);
  (void)pl::parse_proxy_page_list(text);
  (void)pl::parse_raw_manifest(text);
  (void)pl::parse_ma_list(text);
  (void)pl::parse_ma_series(text);
  (void)pl::parse_ma_chapters(text);
  (void)pl::parse_ma_pages(text);
  (void)pl::parse_guya_listing(text);
  (void)pl::parse_guya_series(text);
  (void)pl::parse_release(text);
  (void)pl::parse_lists_page(text);
  (void)pl::parse_items_page(text);
  (void)pl::parse_found(text);
  if (const auto item = pl::parse_list_item(text)) {
    (void)pl::decide_update_body(*item, pl::ListStatus::Completed, 12, "2025-06-28");
  }
  if (const auto details = pl::parse_item_details(text)) {
    (void)pl::write_creation_body(
        pl::decide_creation_body(1, pl::ListStatus::InProgress, 3, details->facts, "2025-06-28"),
        *details);
  }
}

}  // namespace

void documents(Bytes data) {
  const std::string_view text = text_of(data);
  settings_files(text);
  sync_documents(text);
  service_answers(text);
  (void)velpra::records::manga_from_json(text);
  check_written_form(text, velpra::records::parse_stored_manifest,
                     velpra::records::write_stored_manifest);
  check_written_form(text, pl::parse_cubari_series, pl::write_cubari_sync_record);
}

}  // namespace velpra::fuzz
