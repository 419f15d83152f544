// The second stage of the services' answers: what MangaDex, the scanlator sites and Cubari sent,
// once read, turned into the library's records. The first byte picks the answer; a Ma series
// takes its chapters from the text after the first NUL. Every series and manifest made must be
// storable: its stored form reads back and writes to the same text.

#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/targets.h"
#include "src/cubari/series.h"
#include "src/mangadex/build.h"
#include "src/payloads/cubari_proxy.h"
#include "src/payloads/gist_manifest.h"
#include "src/payloads/mangadex.h"
#include "src/payloads/scanlator.h"
#include "src/records/manga.h"
#include "src/records/manifest.h"
#include "src/scanlators/listing.h"
#include "src/scanlators/series.h"
#include "src/scanlators/site.h"

namespace velpra::fuzz {
namespace {

namespace pl = velpra::payloads;
namespace rec = velpra::records;
namespace sc = velpra::scanlators;

// Compares texts rather than records: the manga is written, read back and written again, and both
// texts must match byte for byte. A read that fails on our own output aborts too.
void check_stored(const rec::Manga& manga) {
  const std::string written = rec::manga_to_json(manga);
  const auto again = rec::manga_from_json(written);
  if (!again || rec::manga_to_json(*again) != written) std::abort();
}

void check_stored(const rec::ParsedManifest& manifest) {
  const std::string written = rec::write_stored_manifest(manifest);
  const auto again = rec::parse_stored_manifest(written);
  if (!again || rec::write_stored_manifest(*again) != written) std::abort();
}

// The reference points into a static vector, so it stays valid between inputs. The first site with
// the wanted API wins.
const sc::ScanlatorSite& site(sc::SiteApi api) {
  static const std::vector<sc::ScanlatorSite> sites = sc::known_scanlator_sites();
  for (const auto& s : sites) {
    if (s.api == api) return s;
  }
  // Reached only when the built-in site list has no entry for this API, which does not depend on
  // the fuzzer's bytes.
  std::abort();
}

void mangadex_answer(std::uint8_t pick, std::string_view text) {
  static const velpra::mangadex::Hosts hosts;
  switch (pick) {
    case 0:
      // The same text is tried as a single answer and then as a collection; the second try does
      // not depend on the first.
      if (auto single = pl::parse_api_single<pl::MangaEntity>(text)) {
        check_stored(velpra::mangadex::manga_from_entity(single->data, hosts));
        (void)velpra::mangadex::mal_id_from_links(single->data.attributes);
        (void)velpra::mangadex::is_adult_rating(single->data.attributes.content_rating);
      }
      if (auto list = pl::parse_api_collection<pl::MangaEntity>(text)) {
        for (const auto& entity : list->data) {
          check_stored(velpra::mangadex::manga_from_entity(entity, hosts));
        }
      }
      break;
    case 1:
      if (auto feed = pl::parse_api_collection<pl::ChapterEntity>(text)) {
        // The feed yields chapters alone, so they go into a manifest with a fixed title to give
        // the writer a whole record.
        rec::ParsedManifest manifest;
        manifest.manga.title = "Feed";
        manifest.chapters = velpra::mangadex::chapters_from_feed(feed->data);
        (void)rec::write_stored_manifest(manifest);
      }
      break;
    default:
      if (auto answer = pl::parse_at_home_response(text)) (void)velpra::mangadex::page_urls(*answer);
      break;
  }
}

void scanlator_answer(std::uint8_t pick, std::string_view text) {
  // Both sites are looked up before the switch, so a missing one aborts whichever answer is
  // picked.
  const auto& guya = site(sc::SiteApi::Guya);
  const auto& ma = site(sc::SiteApi::Ma);
  switch (pick) {
    case 0:
      if (auto series = pl::parse_guya_series(text)) {
        check_stored(sc::series_from_guya(guya, "slug", *series));
      }
      break;
    case 1:
      if (auto listing = pl::parse_guya_listing(text)) {
        const auto records = sc::guya_search_records(guya, *listing);
        for (const auto& record : records) check_stored(record.manga);
        (void)sc::search_scanlator_listing(records, "the one", 0);
        (void)sc::search_scanlator_listing(records, "", 30);
      }
      break;
    case 2: {
      // A raw NUL can separate the two documents because valid JSON never holds one unescaped.
      // With "A\0B" the split is 1: the series reads "A" and the chapters "B". With no NUL,
      // `substr(0, npos)` gives the series the whole text and the chapters come from an empty
      // result list, so a lone series document can still be built. A NUL at the very end leaves
      // empty text for the chapters, as `substr` accepts a start equal to the size.
      const std::size_t split = text.find('\0');
      const auto series = pl::parse_ma_series(text.substr(0, split));
      const auto chapters = pl::parse_ma_chapters(
          split == std::string_view::npos ? std::string_view("{\"results\":[]}")
                                          : text.substr(split + 1));
      if (series && chapters) check_stored(sc::series_from_ma(ma, *series, chapters->results));
      break;
    }
    case 3:
      if (auto pages = pl::parse_ma_pages(text)) (void)sc::pages_from_ma(ma, pages->results);
      break;
    default:
      if (auto list = pl::parse_ma_list(text)) {
        const auto records = sc::ma_search_records(ma, list->results);
        for (const auto& record : records) check_stored(record.manga);
        const std::vector<std::string> wanted = {"one"};
        (void)sc::ma_listing_matches(ma, wanted, list->results);
      }
      break;
  }
}

void cubari_answer(std::uint8_t pick, std::string_view text) {
  static const velpra::cubari::Hosts hosts;
  switch (pick) {
    case 0:
      if (auto series = pl::parse_proxy_series(text)) {
        // The input carries no source word, so one series is tried under three; a word that gives
        // no manifest is passed over.
        for (std::string_view word : {"imgur", "gist", "mangadex"}) {
          if (auto manifest =
                  velpra::cubari::manifest_from_proxy_series(*series, word, "slug", hosts)) {
            check_stored(*manifest);
          }
        }
      }
      break;
    case 1:
      if (auto pages = pl::parse_proxy_page_list(text)) (void)velpra::cubari::page_records(*pages);
      (void)velpra::cubari::resolve_chapter_endpoint(text, hosts);
      break;
    default:
      if (auto manifest = pl::parse_raw_manifest(text)) {
        // Parsed once, on first use. The address is a literal, so the dereference does not hang on
        // the input.
        static const url::Url where = *url::parse("https://raw.githubusercontent.com/a/b/main/c.json");
        if (auto parsed = velpra::cubari::manifest_from_gist(*manifest, where, hosts)) {
          check_stored(*parsed);
        }
      }
      break;
  }
}

}  // namespace

void service_records(Bytes data) {
  // `substr(1)` below throws on an empty view, and `data[0]` needs a byte to read.
  if (data.empty()) return;
  const std::string_view text = text_of(data).substr(1);
  // Remainders 0 to 2 go to MangaDex, 3 to 7 to the scanlators, 8 to 10 to Cubari and 11 to the
  // chapter sorting; each group's offset is subtracted so its switch starts at 0. A first byte of
  // 65 gives 5, which is scanlator answer 2, the Ma series. Changing a range or the modulus gives
  // existing corpus files another reader.
  const std::uint8_t pick = data[0] % 12;
  if (pick < 3) {
    mangadex_answer(pick, text);
  } else if (pick < 8) {
    scanlator_answer(pick - 3, text);
  } else if (pick < 11) {
    cubari_answer(pick - 8, text);
  } else {
    std::vector<rec::Chapter> chapters;
    // Text that does not parse leaves the list empty, so both orderings also run on no chapters.
    if (auto manifest = rec::parse_stored_manifest(text)) chapters = manifest->chapters;
    velpra::cubari::order_chapters(chapters);
    // Sorts the list as `order_chapters` left it, not the order in the document.
    sc::sort_chapters_by_number(chapters, sc::kUnreadableChapterNumber);
  }
}

}  // namespace velpra::fuzz
