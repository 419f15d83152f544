/*
 * Turns a page file into margins and edge brightness, remembers the answer by path, and judges
 * from two pages' edges whether they belong together. A lookup takes the lock briefly, the reading
 * and decoding run without it, and the lock is taken again to store the result. The verdict and
 * the regrouping work on their arguments alone, apart from a counter. All access to the map must
 * hold the cache's lock; the counters are atomic and need none.
 */
#include "app/reader/store/page_analysis_cache.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

#include "app/reader/store/page_file.h"
#include "base/images/decode.h"

namespace velpra::ui::reader {

namespace {

// Paths compare component by component, as std::filesystem::path does.
struct AnalysisCache {
  std::mutex lock;
  std::map<std::filesystem::path, PageAnalysis> entries;
};

AnalysisCache& analysis_cache() {
  static AnalysisCache cache;
  return cache;
}

// These only count and order no other memory, so relaxed increments are enough.
std::atomic<std::uint64_t> analysis_decodes{0};
std::atomic<std::uint64_t> seam_comparisons{0};

images::EdgeBands facing_strip(const PageEdges& edges, bool right) {
  images::EdgeBands strip{};
  std::copy_n(edges.begin() + (right ? images::kEdgeBands : 0), images::kEdgeBands, strip.begin());
  return strip;
}

bool strip_is_textured(const images::EdgeBands& strip) {
  const auto [low, high] = std::minmax_element(strip.begin(), strip.end());
  return *high - *low >= 24;
}

}  // namespace

PageAnalysis analyse_picture(const images::GreyImage& grey) {
  PageAnalysis analysis;
  analysis.trim = images::detect_page_margins(grey);
  // Also keeps the unsigned width - 4 below from wrapping round. At width 32 the right strip
  // starts at column 28.
  if (grey.width >= 32 && grey.height >= 48) {
    PageEdges edges{};
    for (std::uint32_t band = 0; band < images::kEdgeBands; ++band) {
      edges[band] = images::edge_band_mean(grey, 0, band);
      edges[images::kEdgeBands + band] = images::edge_band_mean(grey, grey.width - 4, band);
    }
    analysis.edges = edges;
  }
  return analysis;
}

PageAnalysis analyse_page(const std::filesystem::path& file) {
  AnalysisCache& cache = analysis_cache();
  {
    // Two threads that miss on the same file both decode it; the later one then overwrites the
    // entry.
    std::lock_guard guard(cache.lock);
    if (const auto found = cache.entries.find(file); found != cache.entries.end()) {
      return found->second;
    }
  }
  PageAnalysis analysis;
  // Counted before the read, so a file that fails counts as well.
  analysis_decodes.fetch_add(1, std::memory_order_relaxed);
  if (auto bytes = read_page_file(file)) {
    if (auto decoded = images::decode(*bytes)) {
      analysis = analyse_picture(images::to_grey(decoded->frames.front().image));
    }
  }
  std::lock_guard guard(cache.lock);
  if (cache.entries.size() > kAnalysisCacheLimit) cache.entries.clear();
  cache.entries.insert_or_assign(file, analysis);
  return analysis;
}

std::size_t analysis_cache_size() {
  std::lock_guard guard(analysis_cache().lock);
  return analysis_cache().entries.size();
}

std::uint64_t analysis_decode_count() { return analysis_decodes.load(); }

void clear_analysis_cache() {
  std::lock_guard guard(analysis_cache().lock);
  analysis_cache().entries.clear();
}

std::uint64_t pair_verdict_count() { return seam_comparisons.load(); }

PairVerdict pair_verdict(const PageEdges& page, const PageEdges& next, bool right_to_left) {
  seam_comparisons.fetch_add(1, std::memory_order_relaxed);
  // Left to right, the page's right edge meets the next page's left edge; right to left, both
  // sides swap.
  const images::EdgeBands a = facing_strip(page, !right_to_left);
  const images::EdgeBands b = facing_strip(next, right_to_left);
  const bool a_textured = strip_is_textured(a);
  const bool b_textured = strip_is_textured(b);
  int difference = 0;
  for (std::size_t i = 0; i < images::kEdgeBands; ++i) difference += std::abs(a[i] - b[i]);
  // Flat strips have too little shape to correlate, so they can be told apart by brightness but
  // never joined. Over 48 bands, 2880 is a mean difference of 60.
  if (!a_textured && !b_textured) {
    return difference >= 2880 ? PairVerdict::Separate : PairVerdict::Undecided;
  }
  if (a_textured != b_textured || difference >= 2880) return PairVerdict::Separate;
  const float correlation = images::edge_correlation(a, b);
  if (correlation < 0) return PairVerdict::Separate;
  // A mean difference of 21 per band (48 × 21 = 1008) rules out joining, even at a perfect
  // correlation.
  if (difference >= 1008) return PairVerdict::Undecided;
  return correlation >= 0.75f ? PairVerdict::Joined : PairVerdict::Undecided;
}

std::vector<PageGroup> carve_page_group(const std::vector<PageGroup>& groups, std::size_t a,
                                        std::size_t b) {
  if (a >= b || std::find(groups.begin(), groups.end(), PageGroup{a, b}) != groups.end()) {
    return groups;
  }
  std::vector<PageGroup> carved;
  // Only the group holding a can become three; any other yields one at most, hence two extra
  // places.
  carved.reserve(groups.size() + 2);
  for (const auto& [s, e] : groups) {
    if (e <= a || s >= b) {
      carved.emplace_back(s, e);
      continue;
    }
    // With groups [1, 3) and [3, 5) and the range [2, 4), the first gives [1, 2) and [2, 4), the
    // second only [4, 5). Just the group holding a passes the s <= a test, so the range is added
    // once.
    if (s < a) carved.emplace_back(s, a);
    if (s <= a) carved.emplace_back(a, b);
    if (e > b) carved.emplace_back(b, e);
  }
  return carved;
}

}  // namespace velpra::ui::reader
