/*
 * Checks the label helpers against fixed tables, then against the real painter and against random
 * page heights. The table tests name the failing row through a scoped trace and compare exact
 * results. The colour matrix is tested twice: by plain arithmetic on one sample colour, and by
 * drawing a small picture and reading back a pixel, which also covers channel order. The tile test
 * adds 200 seeded random pages to one worked example.
 */
#include "app/reader/labels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>

#include "app/reader/store/tiles.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"

namespace velpra::ui::reader {
namespace {

// Leaves the other fields at their defaults; the group tests fill in `groups` afterwards or rely
// on it being empty.
records::Chapter labels_chapter(std::string number, std::string title) {
  records::Chapter chapter;
  chapter.number = std::move(number);
  chapter.title = std::move(title);
  return chapter;
}

TEST(ChapterDisplayTitle, NamesAChapterOnOneLine) {
  struct Row {
    const char* number;
    const char* title;
    const char* shown;
  };
  // A title is dropped when it is the number behind "chapter" or "ch", whatever the case, spacing
  // or dot. More text after the number ("Chapter 5: Homecoming") or no number at all ("ch") keeps
  // it. An empty number gives the bare word "Chapter", and a title of "Chapter" still follows it.
  for (const Row& row : {
           Row{" 3 ", "", "Ch. 3"},
           Row{"1e2", "", "Ch. 1e2"},
           Row{"7.50", "  ", "Ch. 7.50"},
           Row{"Special", "", "Special"},
           Row{"5", "CHAPTER 5", "Ch. 5"},
           Row{"12", "ch.12", "Ch. 12"},
           Row{"12", " Ch 12 ", "Ch. 12"},
           Row{"12", "The Rain", "Ch. 12 \u00b7 The Rain"},
           Row{"12", "ch", "Ch. 12 \u00b7 ch"},
           Row{"5", "Chapter 5: Homecoming", "Ch. 5 \u00b7 Chapter 5: Homecoming"},
           Row{"Extra", "Chapter EXTRA", "Extra"},
           Row{"", "Prologue", "Chapter \u00b7 Prologue"},
           Row{"", "Chapter", "Chapter \u00b7 Chapter"},
       }) {
    SCOPED_TRACE(std::string(row.number) + " / " + row.title);
    EXPECT_EQ(chapter_display_title(labels_chapter(row.number, row.title)), row.shown);
  }
}

TEST(PickChapterGroup, FallsBackToAGroupWithPages) {
  const records::Page page;
  records::Chapter released = labels_chapter("1", "");
  // The groups stand in reverse name order, so a pick by position differs from a pick by name.
  released.groups = {{"B-Team", records::GroupPages::Direct{page}},
                     {"A-Team", records::GroupPages::Direct{}}};
  records::Chapter unlisted = labels_chapter("2", "");
  unlisted.groups = {{"B-Team", records::GroupPages::Direct{}},
                     {"A-Team", records::GroupPages::AdapterPath{"/proxy/a"}}};
  const records::Chapter none = labels_chapter("3", "");
  struct Row {
    const records::Chapter* chapter;
    std::optional<std::string> preferred;
    std::optional<std::string> picked;
  };
  // An exact match on the preferred name wins even when that group lists no pages: A-Team is
  // picked for `released` although its list is empty.
  for (const Row& row : {
           Row{&released, std::nullopt, "B-Team"},
           Row{&released, "C-Team", "B-Team"},  // the chosen group did not release it
           Row{&released, "A-Team", "A-Team"},
           Row{&released, "a-team", "B-Team"},  // names compare exactly
           Row{&unlisted, std::nullopt, "A-Team"},
           Row{&none, "A-Team", std::nullopt},
       }) {
    SCOPED_TRACE(row.chapter->number + " " + row.preferred.value_or("(none)"));
    EXPECT_EQ(pick_chapter_group(*row.chapter, row.preferred), row.picked);
  }
}

TEST(FailedPageIndices, ListsFailedPagesInOrder) {
  const std::vector<PageSlot> slots{{PageSlot::Failed{"a"}}, {PageSlot::Ready{}},
                                    {PageSlot::Loading{}}, {PageSlot::Failed{"b"}}};
  EXPECT_EQ(failed_page_indices(slots), (std::vector<std::uint32_t>{0, 3}));
  EXPECT_TRUE(failed_page_indices(std::vector<PageSlot>(3)).empty());
}

using LabelsColour = std::array<float, 4>;

// Reads the matrix as four rows of five, the fifth column being an offset added to the weighted
// sum. Clamping comes last: brightness +20 takes red to 1.2, which shows as 1.0.
LabelsColour labels_apply(const fw::ColorMatrix& m, LabelsColour c) {
  LabelsColour out{};
  for (int i = 0; i < 4; ++i) {
    out[i] = m[i * 5 + 4];
    for (int j = 0; j < 4; ++j) out[i] += m[i * 5 + j] * c[j];
    out[i] = std::clamp(out[i], 0.0f, 1.0f);
  }
  return out;
}

void labels_expect_near(LabelsColour got, LabelsColour want) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << "channel " << i;
}

TEST(PageColorMatrix, FiltersSampleColours) {
  EXPECT_FALSE(page_color_matrix({}));
  // Alpha is 0.8 so that a filter touching it would show; the rows below expect it unchanged.
  const LabelsColour orange{1.0f, 0.5f, 0.0f, 0.8f};
  // Blue is 0, so two terms per channel remain: for red 0.393 · 1 + 0.769 · 0.5 = 0.7775.
  const LabelsColour sepia_orange{0.393f + 0.3845f, 0.349f + 0.343f, 0.272f + 0.267f, 0.8f};
  struct Row {
    const char* name;
    PageFilter filter;
    LabelsColour shown;
  };
  for (const Row& row : {
           Row{"sepia wins over grayscale", {.grayscale = true, .sepia = true}, sepia_orange},
           Row{"grayscale",
               {.grayscale = true},
               {0.2126f + 0.3576f, 0.2126f + 0.3576f, 0.2126f + 0.3576f, 0.8f}},
           Row{"invert", {.invert = true}, {0.0f, 0.5f, 1.0f, 0.8f}},
           Row{"brightness -100 is black", {.brightness = -100}, {0, 0, 0, 0.8f}},
           Row{"contrast -100 is mid-grey", {.contrast = -100}, {0.5f, 0.5f, 0.5f, 0.8f}},
           Row{"brightness +20", {.brightness = 20}, {1.0f, 0.6f, 0.0f, 0.8f}},
           // Contrast before brightness: (0.5·0.5 + 0.25)·0.5 for green.
           Row{"contrast -50 then brightness -50",
               {.brightness = -50, .contrast = -50},
               {0.375f, 0.25f, 0.125f, 0.8f}},
           // Invert before grayscale: the luma of (0, 0.5, 1).
           Row{"invert then grayscale",
               {.grayscale = true, .invert = true},
               {0.3576f + 0.0722f, 0.3576f + 0.0722f, 0.3576f + 0.0722f, 0.8f}},
       }) {
    SCOPED_TRACE(row.name);
    const auto matrix = page_color_matrix(row.filter);
    // Stops the test before an empty optional would be dereferenced below.
    ASSERT_TRUE(matrix);
    labels_expect_near(labels_apply(*matrix, orange), row.shown);
  }
}

// The matrix as the painter applies it to a page picture.
TEST(PageColorMatrix, ThePainterDrawsTheFilteredPicture) {
  // Declared before the renderer, so it is destroyed after it.
  fw::testing::OffscreenApp qt;
  fw::platform::SceneRenderer renderer{fw::testing::bundled_text_system()};
  // A 2 × 1 picture: red, then green (premultiplied BGRA).
  auto picture = fw::make_render_image(2, 1, {fw::ImageFrame{{0, 0, 255, 255, 0, 255, 0, 255}, {}}});
  ASSERT_TRUE(picture);
  struct Row {
    PageFilter filter;
    std::array<int, 3> left;  // the red pixel as drawn
  };
  // The sepia row is the one that tells the channels apart: 255 · 0.393, 0.349 and 0.272 give 100,
  // 89 and 69. The drawn bytes are therefore read red first, unlike the picture's own bytes.
  for (const Row& row : {Row{{.brightness = -100}, {0, 0, 0}},
                         Row{{.contrast = -100}, {128, 128, 128}},
                         Row{{.sepia = true}, {100, 89, 69}}}) {
    // Stretching the 2 × 1 picture to 40 × 20 gives either pixel a 20 × 20 block.
    fw::PaintImage image{{{0, 0}, {40, 20}}, {}, fw::ObjectFit::Fill};
    image.image = picture;
    image.color_matrix = page_color_matrix(row.filter);
    fw::Scene scene;
    scene.primitives.push_back(fw::Primitive{image, {{0, 0}, {1000, 1000}}, {}, 1});
    const auto drawn = renderer.render(scene, {40, 20}, 1);
    ASSERT_TRUE(drawn) << drawn.error().display();
    // Row 5, column 3 of a 40 pixel wide image with four bytes per pixel: well inside the red
    // block, away from the edge at column 20 where smoothing could mix in green.
    const std::uint8_t* p = &drawn->pixels[(5 * 40 + 3) * 4];
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], row.left[i], 2) << "channel " << i;
    EXPECT_EQ(p[3], 255);
  }
}

TEST(PageTileSpans, TilesMeetAndAddUpToTheRoundedHeight) {
  // Drawn at half scale, a 4096 pixel tile becomes 2048, and the remaining 10000 - 8192 = 1808
  // pixels become 904.
  EXPECT_EQ(page_tile_spans(10000, 3, 5000),
            (std::vector<TileSpan>{{0, 2048}, {2048, 2048}, {4096, 904}}));
  // The fixed seed makes a failing round repeatable with the same standard library.
  std::mt19937 random(44);
  for (int round = 0; round < 200; ++round) {
    const std::uint32_t height = std::uniform_int_distribution<std::uint32_t>(4097, 60000)(random);
    const float shown = std::uniform_real_distribution<float>(10.0f, 9000.0f)(random);
    const std::size_t count = tile_count(height);
    const auto spans = page_tile_spans(height, count, shown);
    ASSERT_EQ(spans.size(), count);
    float bottom = 0;
    for (const TileSpan& span : spans) {
      // Exact comparison of floats holds here because the edges are whole numbers of at most 9000,
      // which a float represents without error.
      EXPECT_EQ(span.top, bottom) << "gap or overlap at height " << height;
      bottom = span.top + span.height;
    }
    EXPECT_EQ(bottom, std::round(shown)) << height << " shown " << shown;
  }
}

}  // namespace
}  // namespace velpra::ui::reader
