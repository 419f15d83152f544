// Parsing the addresses the sources hand out: MangaDex API, cover and page-server URLs,
// Cubari reader links and image hosts, absolute and relative to a base.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/url/form_urlencoded.h"
#include "base/url/url.h"

namespace {

using velpra::url::Url;

// Advances the caller's `state` by one step per digit, so calls that share a state go on in one
// sequence and the same start gives the same digits in each run.
std::string hex_id(std::uint64_t& state, int length) {
  std::string out;
  for (int i = 0; i < length; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Takes bits 33 to 36, because the low bits of such a generator repeat quickly: its lowest bit
    // just alternates.
    out.push_back("0123456789abcdef"[(state >> 33) & 15]);
  }
  return out;
}

std::string uuid(std::uint64_t& state) {
  return fmt::format("{}-{}-{}-{}-{}", hex_id(state, 8), hex_id(state, 4), hex_id(state, 4),
                     hex_id(state, 4), hex_id(state, 12));
}

// `i % 6` picks the form, so 3000 addresses hold 500 of each, and the fixed start of 42 keeps the
// list the same from run to run.
std::vector<std::string> absolute_urls(int count) {
  std::uint64_t state = 42;
  std::vector<std::string> urls;
  for (int i = 0; i < count; ++i) {
    switch (i % 6) {
      case 0:
        urls.push_back(fmt::format(
            "https://api.mangadex.org/manga/{}/feed?limit=500&offset={}&translatedLanguage[]=en"
            "&order[chapter]=asc&includes[]=scanlation_group",
            uuid(state), i));
        break;
      case 1:
        urls.push_back(fmt::format("https://uploads.mangadex.org/covers/{}/{}.jpg.256.jpg",
                                   uuid(state), uuid(state)));
        break;
      case 2:
        // Port 443 is the default for https, written out here so that the parser also meets an
        // explicit port.
        urls.push_back(
            fmt::format("https://cmdxd98sb0x3yprd.mangadex.network:443/data/{}/{}-{}.png",
                        hex_id(state, 32), i % 40 + 1, hex_id(state, 64)));
        break;
      case 3:
        urls.push_back(
            fmt::format("https://cubari.moe/read/api/imgur/series/{}/", hex_id(state, 7)));
        break;
      case 4:
        urls.push_back(fmt::format("https://i.imgur.com/{}.jpg", hex_id(state, 7)));
        break;
      default:
        urls.push_back(fmt::format(
            "https://api.mangadex.org/manga?title={}&limit=20&contentRating[]=safe",
            velpra::url::form_urlencoded::encode("Kaguya-sama: Love is War " + hex_id(state, 3))));
        break;
    }
  }
  return urls;
}

// The list is built before the timed loop. One iteration parses the whole list, so the items are
// iterations × 3000.
void BM_ParseAbsolute(benchmark::State& state) {
  const auto urls = absolute_urls(3000);
  std::size_t bytes = 0;
  for (const auto& u : urls) bytes += u.size();
  for (auto _ : state) {
    for (const auto& u : urls) benchmark::DoNotOptimize(velpra::url::parse(u));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(urls.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ParseAbsolute);

void BM_JoinRelative(benchmark::State& state) {
  std::uint64_t seed = 7;
  // The dereference relies on this literal being a valid URL. Its final slash matters: `../../4/`
  // climbs out of `1/1/` and gives `/read/gist/aHR0cHM6Ly9naXN0/4/`.
  const Url base = *velpra::url::parse("https://cubari.moe/read/gist/aHR0cHM6Ly9naXN0/1/1/");
  std::vector<std::string> references;
  for (int i = 0; i < 3000; ++i) {
    // Even references climb from the base's path; odd ones start with a slash and replace the path
    // whole.
    references.push_back(i % 2 == 0 ? fmt::format("../../{}/", i % 200)
                                    : fmt::format("/proxy/api/imgur/chapter/{}/", hex_id(seed, 7)));
  }
  for (auto _ : state) {
    for (const auto& r : references) benchmark::DoNotOptimize(velpra::url::join(base, r));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(references.size()));
}
BENCHMARK(BM_JoinRelative);

// The lists above have ASCII hosts only, so a host whose labels need converting to ASCII is timed
// by itself.
void BM_ParseInternationalHost(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(velpra::url::parse("https://mangá.example.テスト/chapter/1"));
  }
}
BENCHMARK(BM_ParseInternationalHost);

}  // namespace

BENCHMARK_MAIN();
