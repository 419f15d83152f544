#include "app/reader/store/page_analysis_cache.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fstream>

#include "src/testing/storage/test_database.h"

namespace velpra::ui::reader {
namespace {

images::GreyImage analysis_grey_ramp(std::uint32_t width, std::uint32_t height) {
  images::GreyImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      image.pixels[std::size_t{y} * width + x] = static_cast<std::uint8_t>(y * 5 + (x >= width / 2 ? 1 : 0));
    }
  }
  return image;
}

TEST(AnalysePage, EdgesNeedThirtyTwoByFortyEightPixels) {
  EXPECT_FALSE(analyse_picture(analysis_grey_ramp(31, 48)).edges);
  EXPECT_FALSE(analyse_picture(analysis_grey_ramp(32, 47)).edges);
  const auto edges = analyse_picture(analysis_grey_ramp(32, 48)).edges;
  ASSERT_TRUE(edges);
  // One row per band: the left strip reads each row's value, the right strip the value + 1.
  for (std::size_t band = 0; band < 48; ++band) {
    EXPECT_EQ((*edges)[band], band * 5);
    EXPECT_EQ((*edges)[48 + band], band * 5 + 1);
  }
}

TEST(AnalysePage, CachesEveryAnswerAndEmptiesWhenFull) {
  storage::testing::TempFolder folder;
  clear_analysis_cache();
  const std::filesystem::path notes = folder.path() / "notes.png";
  std::ofstream(notes) << "not a picture";
  const std::uint64_t decodes = analysis_decode_count();
  EXPECT_EQ(analyse_page(notes), PageAnalysis{});
  EXPECT_EQ(analyse_page(notes), PageAnalysis{});
  EXPECT_EQ(analysis_decode_count(), decodes + 1);  // the failed file is not decoded again

  // Missing files are analysed (emptily) and cached like any other.
  for (int i = 1; i < 4097; ++i) analyse_page(folder.path() / fmt::format("missing-{}", i));
  EXPECT_EQ(analysis_cache_size(), 4097u);
  analyse_page(folder.path() / "one-more");
  EXPECT_EQ(analysis_cache_size(), 1u);
  clear_analysis_cache();
}

PageEdges analysis_edges(const images::EdgeBands& left, const images::EdgeBands& right) {
  PageEdges edges{};
  std::copy(left.begin(), left.end(), edges.begin());
  std::copy(right.begin(), right.end(), edges.begin() + 48);
  return edges;
}

images::EdgeBands analysis_flat(std::uint8_t value) {
  images::EdgeBands strip;
  strip.fill(value);
  return strip;
}

// Samples base + step · i (i from 0 to 47), or reversed.
images::EdgeBands analysis_slope(int base, int step, bool reversed = false) {
  images::EdgeBands strip{};
  for (int i = 0; i < 48; ++i) strip[i] = static_cast<std::uint8_t>(base + step * (reversed ? 47 - i : i));
  return strip;
}

TEST(PairVerdict, ReadsTheFacingEdges) {
  const images::EdgeBands textured = analysis_slope(10, 2);  // contrast 94
  // A strip of contrast 23 and one of 24: 0 in the first 24 bands, c in the rest.
  const auto step_strip = [](std::uint8_t low, std::uint8_t high) {
    images::EdgeBands strip{};
    for (int i = 0; i < 48; ++i) strip[i] = i < 24 ? low : high;
    return strip;
  };
  // A strip differing from `textured` by exactly `total` in sum, spread evenly so that its shape
  // stays (correlation about 1).
  const auto shifted = [&](int total) {
    images::EdgeBands strip = textured;
    for (int i = 0; i < 48; ++i) {
      strip[i] = static_cast<std::uint8_t>(strip[i] + total / 48 + (i < total % 48 ? 1 : 0));
    }
    return strip;
  };
  struct Row {
    const char* name;
    images::EdgeBands right_of_page;  // the page's facing strip (left to right)
    images::EdgeBands left_of_next;
    PairVerdict verdict;
  };
  const Row rows[] = {
      {"flat equal", analysis_flat(128), analysis_flat(128), PairVerdict::Undecided},
      {"white against black", analysis_flat(255), analysis_flat(0), PairVerdict::Separate},
      {"flat, difference 2,880", analysis_flat(60), analysis_flat(0), PairVerdict::Separate},
      {"flat, difference 2,832", analysis_flat(59), analysis_flat(0), PairVerdict::Undecided},
      {"identical textured", textured, textured, PairVerdict::Joined},
      {"reversed textured", textured, analysis_slope(10, 2, true), PairVerdict::Separate},
      {"contrast 23 against 24", step_strip(0, 23), step_strip(0, 24), PairVerdict::Separate},
      {"contrast 24 both", step_strip(0, 24), step_strip(0, 24), PairVerdict::Joined},
      {"difference 1,007", textured, shifted(1007), PairVerdict::Joined},
      {"difference 1,008", textured, shifted(1008), PairVerdict::Undecided},
      {"difference 2,879", textured, shifted(2879), PairVerdict::Undecided},
      {"difference 2,880", textured, shifted(2880), PairVerdict::Separate},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const PageEdges page = analysis_edges(analysis_flat(200), row.right_of_page);
    const PageEdges next = analysis_edges(row.left_of_next, analysis_flat(200));
    EXPECT_EQ(pair_verdict(page, next, false), row.verdict);
    // Right to left the facing strips are the page's left and the next page's right.
    EXPECT_EQ(pair_verdict(analysis_edges(row.right_of_page, analysis_flat(9)),
                           analysis_edges(analysis_flat(9), row.left_of_next), true),
              row.verdict);
  }
}

TEST(PairVerdict, CorrelationBoundaries) {
  // Close textured strips (difference under 1,008), so only the correlation decides. p alternates
  // every band and q every two bands: they are orthogonal, so 8p + 6q correlates 0.8 with p,
  // 6p + 8q 0.6 and q alone 0.
  const auto mix = [](int p_weight, int q_weight) {
    images::EdgeBands strip{};
    for (int i = 0; i < 48; ++i) {
      const int p = i % 2 == 0 ? 1 : -1;
      const int q = (i / 2) % 2 == 0 ? 1 : -1;
      strip[i] = static_cast<std::uint8_t>(100 + p_weight * p + q_weight * q);
    }
    return strip;
  };
  const PageEdges page = analysis_edges(analysis_flat(0), mix(15, 0));
  struct Row {
    int p_weight;
    int q_weight;
    PairVerdict verdict;
  };
  for (const Row& row : {Row{8, 6, PairVerdict::Joined}, Row{6, 8, PairVerdict::Undecided},
                         Row{0, 15, PairVerdict::Undecided}, Row{-8, 6, PairVerdict::Separate}}) {
    SCOPED_TRACE(fmt::format("{}p + {}q", row.p_weight, row.q_weight));
    EXPECT_EQ(pair_verdict(page, analysis_edges(mix(row.p_weight, row.q_weight), analysis_flat(0)),
                           false),
              row.verdict);
  }
}

TEST(CarvePageGroup, SplitsTheGroupHoldingTheStart) {
  using Groups = std::vector<PageGroup>;
  const Groups groups{{0, 1}, {1, 3}, {3, 5}};
  struct Row {
    std::size_t a;
    std::size_t b;
    Groups expected;
  };
  for (const Row& row : {
           Row{2, 4, {{0, 1}, {1, 2}, {2, 4}, {4, 5}}},
           Row{1, 3, groups},
           Row{3, 3, groups},
           Row{1, 5, {{0, 1}, {1, 5}}},
       }) {
    SCOPED_TRACE(fmt::format("[{}, {})", row.a, row.b));
    EXPECT_EQ(carve_page_group(groups, row.a, row.b), row.expected);
  }
  // A range starting in a gap is not added; the groups it covers keep what lies after it.
  EXPECT_EQ(carve_page_group(Groups{{0, 2}, {5, 8}}, 3, 6), (Groups{{0, 2}, {6, 8}}));
}

}  // namespace
}  // namespace velpra::ui::reader
