/*
 * Draws a single page slot in a test window and checks what lands on screen: where the picture is
 * cut, what loading and failed pages show, how a failure to decode reaches the page's state, and
 * which tiles of a tall page decode. A test writes a slot state with `set_slot`, then `draw`
 * stores the view and refreshes the window, whose callback renders that view from the reader.
 * Pictures are made off the UI thread, so tests that depend on them run the executor until it
 * parks and draw again. Loads finish only when a test answers them through `loads`.
 */
#include "app/reader/view/slot.h"

#include <gtest/gtest.h>

#include "app/reader/view/testing/view_fixture.h"
#include "framework/asset/image_asset.h"
#include "framework/asset/testing/test_pictures.h"

namespace velpra::ui::reader {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kSlotChapter = "/read?source=mangadex&manga=m1&chapter=c1&page=1";

class PageSlotTest : public ::testing::Test, protected testing::ReaderViewFixture {
 protected:
  // Opened here and not in the member initialisers, so `win` already exists and its callback has
  // to cope with an empty `reader`.
  void SetUp() override { reader.emplace(open_at(kSlotChapter)); }

  // Draws the slot alone in a window of its own.
  void draw(PageSlotView view) {
    // Stored before the refresh, as the window's callback reads `slot_view` while it draws.
    slot_view = view;
    win.refresh();
  }
  // Writes the state straight into the page list, past the loads. The chapter must be open with a
  // page list longer than `index`, which is not checked. Tests draw afterwards to see the change.
  void set_slot(std::uint32_t index, PageSlot slot) {
    with(*reader, [&](Reader& r, fw::Context<Reader>&) {
      r.open->page_list->slots[index] = std::move(slot);
      return 0;
    });
  }

  // The slot's state once drawing it has settled: pictures are made off the UI thread.
  PageSlot settled_slot(std::uint32_t index) {
    // Each round draws, which asks for the picture, and then lets the background work finish. It
    // stops as soon as the page leaves Ready, whether it failed or is loading again; a picture
    // that decodes well stays Ready through all 20 rounds. The bound keeps a page that never
    // changes from hanging the test.
    for (int i = 0; i < 20; ++i) {
      draw({.index = index, .width = 400, .height = 600});
      f.t.run_until_parked();
      if (!std::holds_alternative<PageSlot::Ready>(slot(index).state)) break;
    }
    return slot(index);
  }
  // Returns a copy, so a state taken before a click or a load can still be read after the reader
  // changes.
  PageSlot slot(std::uint32_t index) {
    return with(*reader, [&](Reader& r, fw::Context<Reader>&) {
      return r.open->page_list->slots[index];
    });
  }

  // Declared before `win`, so it is destroyed after the window whose callback uses it.
  std::optional<fw::Entity<Reader>> reader;
  PageSlotView slot_view;
  // The slot is rendered inside the reader's own update, since `render_page_loading` takes the
  // reader by mutable reference. The weak handle is made first, outside that update.
  fw::testing::TestWindow win{f.t, {1200, 1200}, [this](fw::Window&, fw::App& app) {
                                if (!reader) return fw::AnyElement(fw::div());
                                const auto weak = reader->downgrade();
                                return fw::AnyElement(fw::div().child(reader->update(
                                    app, [&](Reader& r, fw::Context<Reader>& cx) {
                                      return render_page_loading(
                                          r, weak, slot_view, r.settings.get_untracked(cx), app);
                                    })));
                              }};
};

TEST_F(PageSlotTest, ThePictureIsCutToTheTrimAndTheVisiblePart) {
  const auto file = picture("p", 8, 8, 0x102030);
  struct Case {
    std::string what;
    std::array<float, 4> trim;
    VisiblePart visible;
    bool clipped;
    // The whole picture's box, including what the clip hides. A shown part of width w makes the
    // picture 400 / w wide and moves it left by the part's left edge times that width. Trimmed
    // margins: 400 / 0.8 = 500 wide at -0.1 × 500 = -50, and 600 / 0.6 = 1000 high at -0.2 × 1000
    // = -200.
    fw::Bounds picture;  // relative to the slot
  };
  const Case cases[] = {
      {"the whole page", {0, 0, 1, 1}, kWholePage, false, {{0, 0}, {400, 600}}},
      {"trimmed margins", {0.1f, 0.2f, 0.9f, 0.8f}, kWholePage, true, {{-50, -200}, {500, 1000}}},
      {"the left half", {0, 0, 1, 1}, {0, 0, 0.5f, 1}, true, {{0, 0}, {800, 600}}},
      {"the right half", {0, 0, 1, 1}, {0.5f, 0, 1, 1}, true, {{-400, 0}, {800, 600}}},
  };
  for (const Case& c : cases) {
    // The declared 1000 × 1500 has the slot's 2:3 shape; the file itself is only 8 × 8.
    DecodedPage page = ready_page(file, 1000, 1500);
    page.trim = c.trim;
    set_slot(0, {PageSlot::Ready{page}});
    draw({.index = 0, .width = 400, .height = 600, .visible = c.visible});
    const auto clip = win.find(fw::ElementId("page-clip", 0));
    EXPECT_EQ(clip.has_value(), c.clipped) << c.what;
    const auto shown = win.find(fw::ElementId("page-picture", 0));
    ASSERT_TRUE(shown) << c.what;
    // Without a clip the picture is its own reference, which is why the uncut case expects an
    // offset of 0, 0.
    const fw::Point origin = clip ? clip->origin : shown->origin;
    if (clip) { EXPECT_EQ(clip->size, (fw::Size{400, 600})) << c.what; }
    EXPECT_NEAR(shown->origin.x - origin.x, c.picture.origin.x, 0.01f) << c.what;
    EXPECT_NEAR(shown->origin.y - origin.y, c.picture.origin.y, 0.01f) << c.what;
    EXPECT_NEAR(shown->size.width, c.picture.size.width, 0.01f) << c.what;
    EXPECT_NEAR(shown->size.height, c.picture.size.height, 0.01f) << c.what;
  }
}

TEST_F(PageSlotTest, LoadingAndFailedPagesSayWhichPageAndOfferRetries) {
  draw({.index = 0, .width = 400, .height = 600});
  EXPECT_TRUE(win.find(fw::ElementId("page-loading", 0)));

  set_slot(0, {PageSlot::Failed{"The page could not be loaded: 404"}});
  draw({.index = 0, .width = 400, .height = 600});
  EXPECT_TRUE(win.find(fw::ElementId("page-retry", 0))) << "one failed page: Try again";
  EXPECT_FALSE(win.find(fw::ElementId("page-retry-all", 0)));

  // A second failure brings in the button for all pages. The count covers failed pages only: the
  // pages between are not counted.
  set_slot(3, {PageSlot::Failed{"gone"}});
  draw({.index = 0, .width = 400, .height = 600});
  const auto all = win.find(fw::ElementId("page-retry-all", 0));
  const auto one = win.find(fw::ElementId("page-retry", 0));
  ASSERT_TRUE(all && one);
  EXPECT_LT(all->origin.x, one->origin.x) << "Fetch all comes first";
  std::vector<std::string> names;
  for (const auto& node : win.window().accessibility_tree().nodes) {
    if (node.role == fw::accessibility::Role::Button) names.push_back(node.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Fetch all 2 missing pages", "Try page 1 again"}));
  bool titled = false;
  for (const auto& text : win.window().accessibility_tree().texts) {
    titled = titled || text == "Page 1 didn't load";
  }
  EXPECT_TRUE(titled);

  win.click(win.center_of(fw::ElementId("page-retry-all", 0)));
  f.t.run_until_parked();
  with(*reader, [](Reader& r, fw::Context<Reader>&) {
    // Slot indexes from 0, in page order, where the button names count pages from 1.
    EXPECT_EQ(r.open->page_list->retry, (std::vector<std::uint32_t>{0, 3}));
    return 0;
  });
}

// A page whose header reads but whose picture does not (a JPEG cut short) fails with the
// decoder's text and offers its retry; one whose file went from the cache loads again first.
TEST_F(PageSlotTest, APictureThatCannotBeMadeFailsItsPage) {
  const auto whole = fw::testing::encode_test_jpeg(fw::testing::busy_page(300, 400));
  // Half of more than 1000 bytes leaves enough of the file for the header to read, so the failure
  // comes from the picture data.
  ASSERT_GT(whole.size(), 1000u);
  const auto cut = f.folder.path() / "cut.jpg";
  // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
  // before the page is drawn.
  std::ofstream(cut, std::ios::binary)
      .write(reinterpret_cast<const char*>(whole.data()),
             static_cast<std::streamsize>(whole.size() / 2));
  // Every page the reader asked for loads first, so that a retry's load has room to start.
  const auto good = picture("good", 8, 8, 0x405060);
  // Answering one load can let another start, so the list is read afresh each round. The limit of
  // 40 makes endless loading fail the assertion below instead of hanging.
  for (int i = 0; i < 40 && !loads.live().empty(); ++i) {
    loads.answer(loads.live().front().index, ready_page(good, 8, 8));
    f.t.run_until_parked();
  }
  ASSERT_TRUE(loads.live().empty());
  set_slot(0, {PageSlot::Ready{ready_page(cut, 300, 400)}});
  // Kept in a local because `text` points into it.
  const PageSlot failed = settled_slot(0);
  const auto* text = std::get_if<PageSlot::Failed>(&failed.state);
  ASSERT_TRUE(text) << "the page is still ready";
  EXPECT_TRUE(text->text.starts_with(kPageNotAnImage)) << text->text;
  EXPECT_TRUE(text->text.ends_with("ends too early")) << "the decoder's text: " << text->text;
  draw({.index = 0, .width = 400, .height = 600});
  EXPECT_TRUE(win.find(fw::ElementId("page-retry", 0)));
  const auto& nodes = win.window().accessibility_tree().nodes;
  const auto card = std::ranges::find_if(nodes, [](const fw::accessibility::Node& node) {
    return node.role == fw::accessibility::Role::Group && node.name == "Page 1 didn't load";
  });
  ASSERT_NE(card, nodes.end()) << "assistive technology finds the failed page";
  EXPECT_EQ(card->properties.description, text->text);

  // "Try again" loads it again.
  const auto started = static_cast<std::ptrdiff_t>(loads.started.size());
  win.click(win.center_of(fw::ElementId("page-retry", 0)));
  f.t.run_until_parked();
  // The search starts at the number of loads counted before the click, so an earlier load of page
  // 0 cannot pass for the retry.
  ASSERT_NE(std::find(loads.started.begin() + started, loads.started.end(), 0u),
            loads.started.end())
      << "a load of the page";
  loads.answer(0, ready_page(cut, 300, 400));
  f.t.run_until_parked();
  EXPECT_TRUE(std::holds_alternative<PageSlot::Failed>(settled_slot(0).state))
      << "read afresh, it fails again";

  // A file gone from the cache: loaded again once, then failed.
  const auto gone = f.folder.path() / "gone.jpg";
  set_slot(1, {PageSlot::Ready{ready_page(gone, 300, 400)}});
  EXPECT_FALSE(std::holds_alternative<PageSlot::Failed>(settled_slot(1).state))
      << "loading again";
  // The second answer names the same missing file. The page has used its one automatic reload, so
  // this time it fails, with the text for an unreadable file and not the one for a bad image.
  loads.answer(1, ready_page(gone, 300, 400));
  f.t.run_until_parked();
  const PageSlot again = settled_slot(1);
  const auto* unreadable = std::get_if<PageSlot::Failed>(&again.state);
  ASSERT_TRUE(unreadable);
  EXPECT_TRUE(unreadable->text.starts_with(kPageUnreadable)) << unreadable->text;
}

// What the placeholders say on the page, beside what they tell assistive technology.
TEST_F(PageSlotTest, PlaceholdersShowThePageNumberAndTheRetryWords) {
  // Matches a whole text, not a part of one: "Try again" is not found in a longer sentence.
  const auto shows = [&](std::string_view text) {
    const auto& texts = win.window().accessibility_tree().texts;
    return std::ranges::find(texts, text) != texts.end();
  };
  draw({.index = 0, .width = 400, .height = 600});
  EXPECT_TRUE(shows("Page 1"));

  set_slot(0, {PageSlot::Failed{"gone"}});
  draw({.index = 0, .width = 400, .height = 600});
  EXPECT_TRUE(shows("Try again"));
  EXPECT_FALSE(shows("Just this one"));

  set_slot(3, {PageSlot::Failed{"gone"}});
  draw({.index = 0, .width = 400, .height = 600});
  // The visible words are shorter than the accessible names: this button is named "Fetch all 2
  // missing pages".
  EXPECT_TRUE(shows("Fetch all 2"));
  EXPECT_TRUE(shows("Just this one"));
  EXPECT_FALSE(shows("Try again"));
  EXPECT_TRUE(shows("gone")) << "the error is shown";
}

// Every tile is a picture of its own, top to bottom; only those near the view decode.
TEST_F(PageSlotTest, ATallPageIsAPictureATileAndDecodesOnlyTheTilesNearTheView) {
  std::vector<std::filesystem::path> tiles;
  for (int i = 0; i < 4; ++i) tiles.push_back(picture("tile" + std::to_string(i), 8, 8, 0x405060));
  DecodedPage page = ready_page(tiles[0], 800, 14000);
  page.tiles = tiles;
  set_slot(0, {PageSlot::Ready{page}});
  // Drawn 1000 high: tiles of 4096 rows each, the last 1712.
  const float width = 57.14286f;
  // The band reaches row 400, so it covers tile 0 (rows 0 to 293) and part of tile 1 (293 to 585);
  // tile 2 starts below it.
  draw({.index = 0, .width = width, .height = 1000, .band = TileBand{-100, 400}});
  f.t.run_until_parked();
  win.refresh();
  // Tile edges are rounded, not heights: 4096 rows draw 292.57 high, so the edges 292.57, 585.14,
  // 877.71 and 1000 become 293, 585, 878 and 1000. The differences add up to exactly 1000, with no
  // gap or overlap.
  const std::vector<float> heights{293, 292, 293, 122};
  float top = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto tile = win.find(fw::ElementId("page-tile", static_cast<std::int64_t>(i)));
    ASSERT_TRUE(tile) << "tile " << i;
    if (i == 0) top = tile->origin.y;
    EXPECT_EQ(tile->origin.y, top) << "tile " << i << " meets the one above";
    EXPECT_EQ(tile->size.height, heights[i]) << "tile " << i;
    top += heights[i];
    // Pictures are decoded for the size they are drawn at, so the question must carry the tile's
    // own pixel size and fit.
    const fw::DrawnImage drawn{fw::device_pixels(width, 1), fw::device_pixels(heights[i], 1),
                               fw::ObjectFit::Fill, false, std::nullopt};
    const bool decoded = f.t.update([&](fw::App& app) {
      return fw::image_loaded(win.window(), app,
                              {fw::ImageSource::Kind::File, tiles[i].string()}, drawn);
    });
    EXPECT_EQ(decoded, i < 2) << "tile " << i << " is decoded only inside the band";
  }
  const auto picture_box = win.find(fw::ElementId("page-picture", 0));
  ASSERT_TRUE(picture_box);
  EXPECT_EQ(picture_box->size.height, 1000) << "the tiles make up the drawn height";
}

}  // namespace
}  // namespace velpra::ui::reader
