// Feeds arbitrary bytes to every payload reader: none may crash, trip a sanitizer or hang, and a
// Cubari series document that reads must write back to a document that reads the same.
// Build (see cmake/fuzz.cmake) and run, seeded with the payload test data:
//   cmake -S . -B build-fuzz -G Ninja -DVELPRA_BUILD_FUZZ=ON -DVELPRA_BUILD_TESTS=OFF
//   cmake --build build-fuzz --target payload_fuzz
//   build-fuzz/fuzz/payload_fuzz -max_total_time=300 corpus/ tests/data/payloads/

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/payloads/cubari_proxy.h"
#include "src/payloads/cubari_series.h"
#include "src/payloads/gist_manifest.h"
#include "src/payloads/list_server.h"
#include "src/payloads/mangadex.h"
#include "src/payloads/release_feed.h"
#include "src/payloads/scanlator.h"
#include "src/payloads/webfinger.h"

namespace pl = velpra::payloads;

#if defined(__GNUC__) && !defined(__clang__)
// g++ also traces floating-point comparisons; libFuzzer has no use for them.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  (void)pl::parse_api_single<pl::MangaEntity>(body);
  (void)pl::parse_api_single<pl::ChapterEntity>(body);
  (void)pl::parse_api_collection<pl::MangaEntity>(body);
  (void)pl::parse_api_collection<pl::ChapterEntity>(body);
  (void)pl::parse_at_home_response(body);
  (void)pl::parse_token_response(body);
  (void)pl::parse_status_response(body);
  (void)pl::parse_proxy_series(body);
  (void)pl::parse_proxy_page_list(body);
  (void)pl::parse_raw_manifest(body);
  (void)pl::parse_ma_list(body);
  (void)pl::parse_ma_series(body);
  (void)pl::parse_ma_chapters(body);
  (void)pl::parse_ma_pages(body);
  (void)pl::parse_guya_listing(body);
  (void)pl::parse_guya_series(body);
  (void)pl::parse_release(body);
  (void)pl::discover_storage(body);
  (void)pl::parse_lists_page(body);
  (void)pl::parse_items_page(body);
  (void)pl::parse_found(body);
  (void)pl::parse_list_item(body);
  if (auto details = pl::parse_item_details(body)) {
    (void)pl::write_creation_body(
        pl::decide_creation_body(1, pl::ListStatus::InProgress, 3, details->facts, "2025-06-28"),
        *details);
  }

  if (const auto series = pl::parse_cubari_series(body)) {
    const std::string written = pl::write_cubari_series(*series);
    const auto again = pl::parse_cubari_series(written);
    if (!again || pl::write_cubari_series(*again) != written) std::abort();
  }
  return 0;
}
