#include "base/testing/testdata_dir.h"
#include "framework/asset/image_asset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "base/images/decode.h"
#include "base/images/decode_counts.h"
#include "base/images/png.h"
#include "base/images/resample.h"
#include "framework/app/test_app.h"
#include "framework/asset/testing/test_pictures.h"
#include "framework/element/div.h"
#include "framework/element/media.h"
#include "framework/window/view.h"

namespace fw {
namespace {

namespace images = velpra::images;

struct Scripted {
  std::function<AnyElement(Window&, App&)> build;
  AnyElement render(Window& window, Context<Scripted>& cx) { return build(window, cx.app()); }
};

std::vector<std::uint8_t> png_of(std::uint8_t grey, std::uint32_t w = 2, std::uint32_t h = 2) {
  images::RgbaImage rgba{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, grey)};
  for (std::size_t i = 3; i < rgba.pixels.size(); i += 4) rgba.pixels[i] = 255;
  return *images::encode_png(rgba);
}

// How far a picture (premultiplied BGRA, opaque) is from straight RGBA pixels of the same size:
// the largest step in any channel and the mean step per channel.
struct Steps {
  int largest = 0;
  double mean = 0;
};
Steps steps(const RenderImage& picture, const images::RgbaImage& reference) {
  const auto& bgra = picture.frames.at(0).bgra;
  EXPECT_EQ(bgra.size(), reference.pixels.size());
  Steps out;
  std::size_t count = 0;
  for (std::size_t i = 0; i + 3 < std::min(bgra.size(), reference.pixels.size()); i += 4) {
    for (int c = 0; c < 3; ++c) {
      const int step = std::abs(int(bgra[i + 2 - c]) - int(reference.pixels[i + c]));
      out.largest = std::max(out.largest, step);
      out.mean += step;
      ++count;
    }
  }
  if (count > 0) out.mean /= double(count);
  return out;
}

// Pictures in a window, from files the test holds in memory (PNGs of a flat grey).
class ImageAssets : public ::testing::Test {
 protected:
  ImageAssets() : window(t.app(), WindowOptions{{400, 100}}) {
    ImageLoaders loaders;
    loaders.read =
        [this](const ImageSource& s) -> std::expected<std::vector<std::uint8_t>, std::string> {
      ++reads[s.location];
      read_order.push_back(s.location);
      running_at_read = std::max(running_at_read, queued_load_counts(t.app()).running);
      auto found = files.find(s.location);
      if (found == files.end()) return std::unexpected("no file " + s.location);
      return found->second;
    };
    t.update([&](App& app) { set_image_loaders(app, std::move(loaders)); });
  }

  struct Shown {
    std::string name;
    float size = 20;
    float opacity = 1;
  };

  void show(std::vector<Shown> pictures) {
    shown = std::move(pictures);
    if (!root) {
      root = t.app().new_entity<Scripted>(Scripted{[this](Window&, App&) {
        auto d = div().size_full().flex();
        for (const auto& s : shown) {
          d.child(div().opacity(s.opacity).child(
              img(ImageSource{ImageSource::Kind::File, s.name}).object_fit(ObjectFit::Fill).size(
                  px(s.size))));
        }
        return AnyElement(std::move(d));
      }});
      window.set_root(AnyView(*root));
    } else {
      t.update([&](App& app) { app.notify(root->id()); });
    }
  }

  void draw() {
    t.update([&](App& app) { window.draw(app); });
  }

  std::vector<std::shared_ptr<const RenderImage>> drawn() {
    std::vector<std::shared_ptr<const RenderImage>> out;
    for (const auto& p : window.scene().primitives) {
      if (const auto* i = std::get_if<PaintImage>(&p.kind)) out.push_back(i->image);
    }
    return out;
  }

  std::map<std::string, std::vector<std::uint8_t>> files = {
      {"a.png", png_of(200, 40, 40)}, {"b.png", png_of(90, 40, 40)}, {"bad.png", {1, 2, 3}}};
  std::map<std::string, int> reads;
  std::vector<std::string> read_order;
  std::size_t running_at_read = 0;
  std::vector<Shown> shown;
  TestApp t;
  Window window;
  std::optional<Entity<Scripted>> root;
};

TEST_F(ImageAssets, PendingThenReadyAtTheDrawnSizeAndTheWaitingViewDrawsAgain) {
  show({{"a.png", 20}});
  draw();
  ASSERT_EQ(drawn().size(), 1u);
  EXPECT_EQ(drawn()[0], nullptr);  // still loading
  EXPECT_FALSE(window.needs_draw());
  t.run_until_parked();
  EXPECT_TRUE(window.needs_draw());
  draw();
  ASSERT_NE(drawn()[0], nullptr);
  EXPECT_EQ(drawn()[0]->width, 20u);
  EXPECT_EQ(drawn()[0]->height, 20u);
  EXPECT_TRUE(drawn()[0]->drawn_size);
  EXPECT_EQ(drawn()[0]->frames[0].bgra[0], 200);
}

// One load per source and drawn size, shared by the elements that draw it; another size is
// another load, and while it loads the last picture of the source stands in (stretched).
TEST_F(ImageAssets, EachDrawnSizeLoadsOnceAndTheLastPictureStandsInMeanwhile) {
  show({{"a.png", 20}, {"a.png", 20}, {"b.png", 20}});
  draw();
  t.run_until_parked();
  draw();
  auto pictures = drawn();
  ASSERT_EQ(pictures.size(), 3u);
  EXPECT_EQ(pictures[0], pictures[1]);
  EXPECT_NE(pictures[0], pictures[2]);
  EXPECT_EQ(reads["a.png"], 1);

  show({{"a.png", 30}, {"b.png", 20}});
  draw();
  EXPECT_EQ(drawn()[0], pictures[0]);  // the 20 px picture, until the 30 px one is in
  t.run_until_parked();
  draw();
  ASSERT_NE(drawn()[0], nullptr);
  EXPECT_EQ(drawn()[0]->width, 30u);
  EXPECT_EQ(reads["a.png"], 2);
  EXPECT_EQ(reads["b.png"], 1);

  // A box larger than the picture gets the picture at its own size, for the painter to stretch.
  show({{"a.png", 60}});
  draw();
  t.run_until_parked();
  draw();
  ASSERT_NE(drawn()[0], nullptr);
  EXPECT_EQ(drawn()[0]->width, 40u);
  EXPECT_TRUE(drawn()[0]->drawn_size);
}

// Asking whether a picture is in starts nothing; it is in once made or failed, at that size only,
// and a view that asked while it loaded draws again when it lands.
TEST_F(ImageAssets, WhetherAPictureIsLoadedAsksForNothingAndFollowsItsLoad) {
  struct Asked {
    std::string name;
    float size = 20;
  };
  std::vector<Asked> asked;
  std::vector<bool> answers;
  auto checker = t.app().new_entity<Scripted>(Scripted{[&](Window& w, App& app) {
    answers.clear();
    for (const Asked& a : asked) {
      const DrawnImage drawn{static_cast<std::uint32_t>(a.size),
                             static_cast<std::uint32_t>(a.size), ObjectFit::Fill, false, {}};
      answers.push_back(image_loaded(w, app, ImageSource{ImageSource::Kind::File, a.name}, drawn));
    }
    return AnyElement(div());
  }});
  Window other(t.app(), WindowOptions{{100, 100}});
  other.set_root(AnyView(checker));
  const auto check = [&](std::vector<Asked> now) {
    asked = std::move(now);
    t.update([&](App& app) { app.notify(checker.id()); });
    t.update([&](App& app) { other.draw(app); });
    return answers;
  };

  EXPECT_EQ(check({{"a.png"}}), (std::vector<bool>{false}));
  t.run_until_parked();
  EXPECT_EQ(reads["a.png"], 0) << "nothing was asked for";

  show({{"a.png", 20}, {"bad.png", 20}});
  draw();
  EXPECT_EQ(check({{"a.png"}, {"bad.png"}}), (std::vector<bool>{false, false})) << "still loading";
  EXPECT_FALSE(other.needs_draw());
  t.run_until_parked();
  EXPECT_TRUE(other.needs_draw()) << "the view that asked draws again when they land";
  EXPECT_EQ(check({{"a.png"}, {"bad.png"}, {"a.png", 30}}), (std::vector<bool>{true, true, false}))
      << "made, failed, and another size not asked for";
}

// A released picture's memory is freed by background work, not by the frame that let it go.
TEST_F(ImageAssets, PicturesNoLongerDrawnAreReleasedAndLoadAgain) {
  show({{"a.png"}, {"b.png"}});
  draw();
  t.run_until_parked();
  draw();
  std::weak_ptr<const RenderImage> a = drawn()[0];
  show({{"b.png"}});
  draw();
  EXPECT_EQ(t.update([](App& app) { return release_unused_assets(app); }), 1u);
  EXPECT_FALSE(a.expired());  // handed to the background, still held there
  t.run_until_parked();
  EXPECT_TRUE(a.expired());
  EXPECT_EQ(t.update([](App& app) { return release_unused_assets(app); }), 0u);
  show({{"a.png"}, {"b.png"}});
  draw();
  t.run_until_parked();
  draw();
  EXPECT_EQ(reads["a.png"], 2);
  EXPECT_EQ(reads["b.png"], 1);
}

// Hidden neighbours (opacity 0) ask for their pictures and keep them, so showing them needs no
// load.
TEST_F(ImageAssets, ContentAtOpacityZeroAsksForAndHoldsItsPictures) {
  show({{"a.png", 20, 1}, {"b.png", 20, 0}});
  draw();
  t.run_until_parked();
  draw();
  ASSERT_NE(drawn()[1], nullptr);
  auto hidden = drawn()[1];
  EXPECT_EQ(t.update([](App& app) { return release_unused_assets(app); }), 0u);
  show({{"a.png", 20, 0}, {"b.png", 20, 1}});
  draw();
  EXPECT_EQ(drawn()[1], hidden);
  EXPECT_FALSE(window.needs_draw());
  EXPECT_EQ(reads["b.png"], 1);
  EXPECT_EQ(queued_load_counts(t.app()).started, 2u);
}

// Ten pictures on screen at once: three loads run at a time, the most recently asked first.
TEST_F(ImageAssets, AtMostThreeLoadsRunAtOnceTheMostRecentFirst) {
  std::vector<Shown> ten;
  for (int i = 0; i < 10; ++i) {
    files["p" + std::to_string(i)] = png_of(static_cast<std::uint8_t>(10 + i));
    ten.push_back({"p" + std::to_string(i), 10});
  }
  show(ten);
  draw();
  t.run_until_parked();
  EXPECT_EQ(running_at_read, 3u);
  ASSERT_EQ(read_order.size(), 10u);
  EXPECT_EQ(std::vector(read_order.begin(), read_order.begin() + 3),
            (std::vector<std::string>{"p9", "p8", "p7"}));
  draw();
  for (const auto& picture : drawn()) EXPECT_NE(picture, nullptr);
}

// Ten pictures scrolled past within one frame: their loads are dropped unstarted, and what
// shows now loads.
TEST_F(ImageAssets, LoadsNothingDrawsAnyMoreAreDroppedBeforeTheyStart) {
  std::vector<Shown> ten;
  for (int i = 0; i < 10; ++i) {
    files["p" + std::to_string(i)] = png_of(static_cast<std::uint8_t>(10 + i));
    ten.push_back({"p" + std::to_string(i), 10});
  }
  show(ten);
  draw();
  show({{"a.png"}});
  draw();
  t.run_until_parked();
  const auto counts = queued_load_counts(t.app());
  EXPECT_LE(counts.started, 3u);
  EXPECT_EQ(counts.dropped, 10u);
  EXPECT_EQ(read_order, (std::vector<std::string>{"a.png"}));
  EXPECT_EQ(counts.running, 0u);
  EXPECT_EQ(counts.waiting, 0u);
  draw();
  EXPECT_NE(drawn()[0], nullptr);
  // Scrolled back: they load again.
  show(ten);
  draw();
  t.run_until_parked();
  draw();
  EXPECT_EQ(reads["p0"], 1);
  for (const auto& picture : drawn()) EXPECT_NE(picture, nullptr);
}

TEST_F(ImageAssets, FailuresDrawNothingAndAreNotRetriedUntilRemoved) {
  show({{"bad.png"}, {"missing.png"}});
  draw();
  t.run_until_parked();
  draw();
  draw();
  EXPECT_EQ(drawn(), (std::vector<std::shared_ptr<const RenderImage>>{nullptr, nullptr}));
  EXPECT_EQ(reads["bad.png"], 1);
  t.update([](App& app) { remove_image(app, {ImageSource::Kind::File, "bad.png"}); });
  files["bad.png"] = png_of(50);
  show({{"bad.png"}});
  draw();
  t.run_until_parked();
  draw();
  ASSERT_NE(drawn()[0], nullptr);
  EXPECT_EQ(reads["bad.png"], 2);
}

TEST(ImageFiles, AVanishedFileAndRemoteSourcesGiveTheirErrorText) {
  TestApp t;
  Window window(t.app(), WindowOptions{{10, 10}});
  const auto folder = std::filesystem::temp_directory_path() / "velpra-image-asset-test";
  std::filesystem::create_directories(folder);
  const std::string page = (folder / "page.png").string();
  {
    const auto bytes = png_of(128);
    std::ofstream(page, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const DrawnImage drawn{8, 8, ObjectFit::Fill};
  auto ask = [&](const ImageSource& source) {
    return t.update([&](App& app) { return use_image(window, app, source, drawn); });
  };
  const ImageSource file{ImageSource::Kind::File, page};
  const ImageSource remote{ImageSource::Kind::Url, "https://example.org/a.png"};
  EXPECT_FALSE(ask(file));  // pending
  EXPECT_FALSE(ask(remote));
  std::filesystem::remove_all(folder);
  t.run_until_parked();
  auto vanished = ask(file);
  ASSERT_TRUE(vanished);
  ASSERT_FALSE(vanished->has_value());
  EXPECT_EQ(vanished->error(), "cannot open " + page);
  auto refused = ask(remote);
  ASSERT_TRUE(refused && !refused->has_value());
  EXPECT_EQ(refused->error(), "remote pictures need the app's HTTP client: https://example.org/a.png");
}

TEST(ImageDecoding, PremultipliesByMultiplyAndShiftExactly) {
  // Every colour at every alpha, against c·a/255 rounded.
  std::vector<std::uint8_t> px;
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned c = 0; c < 256; ++c) px.insert(px.end(), {std::uint8_t(c), 0, 255, std::uint8_t(a)});
  }
  to_premultiplied_bgra(px, false);
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned c = 0; c < 256; ++c) {
      const std::uint8_t* p = &px[(a * 256 + c) * 4];
      ASSERT_EQ(p[2], (c * a + 127) / 255) << c << " at alpha " << a;
      ASSERT_EQ(p[0], a) << "blue 255 at alpha " << a;
      ASSERT_EQ(p[3], a);
    }
  }
  images::RgbaImage rgba{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}};
  auto picture = decode_image(*images::encode_png(rgba));
  ASSERT_TRUE(picture) << picture.error();
  EXPECT_EQ((*picture)->frames[0].bgra, (std::vector<std::uint8_t>{0, 0, 255, 255, 128, 0, 0, 128}));
  auto junk = std::vector<std::uint8_t>{1, 2, 3};
  auto refused = decode_image(junk);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The image format could not be determined");
}

// YCbCr, grey and CMYK JPEGs come straight out of the decoder as BGRA, the same pixels as RGBA.
TEST(ImageDecoding, JpegsDecodeStraightToBgra) {
  for (const char* name : {"jpeg-page.jpg", "jpeg-grey.jpg", "jpeg-cmyk.jpg", "jpeg-progressive.jpg"}) {
    SCOPED_TRACE(name);
    auto bytes = read_image_file(VELPRA_TESTDATA_DIR + "/images/" + name);
    ASSERT_TRUE(bytes) << bytes.error();
    auto rgba = images::decode(*bytes);
    ASSERT_TRUE(rgba);
    auto picture = decode_image(*bytes);
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(steps(**picture, rgba->frames[0].image).largest, 0);
  }
}

// A 1500 × 2200 page drawn at 545 × 800: decoded at the 3/8 DCT scale (563 × 825), resampled
// to exactly the box. Against the whole decode resampled with the tent, sharp edges (panel
// borders, dots) land up to a pixel apart, so only the mean is close.
TEST(ImageDecoding, APageComesAtItsDrawnSizeCloseToTheFullDecodeResampled) {
  const auto bytes = testing::encode_test_jpeg(testing::busy_page(1500, 2200));
  ASSERT_FALSE(bytes.empty());
  auto picture = prepare_image(bytes, {545, 800, ObjectFit::Fill});
  ASSERT_TRUE(picture) << picture.error();
  EXPECT_EQ((*picture)->width, 545u);
  EXPECT_EQ((*picture)->height, 800u);
  ASSERT_EQ((*picture)->frames.size(), 1u);
  EXPECT_EQ((*picture)->frames[0].bgra.size(), 545u * 800 * 4);
  EXPECT_TRUE((*picture)->drawn_size);
  auto full = images::decode(bytes);
  ASSERT_TRUE(full);
  EXPECT_LT(steps(**picture, images::resize_tent(full->frames[0].image, {545, 800})).mean, 3.5);
  EXPECT_FALSE(prepare_image(bytes, {0, 10, ObjectFit::Fill}));
}

// A 600 × 900 cover (smooth shading, as covers mostly are) drawn at 150 × 225: one decode, on the
// 1/4 DCT scale's path, close to the whole decode resampled.
TEST(ImageDecoding, ACoverAtAQuarterOfItsSizeTakesTheScaledDecode) {
  images::RgbaImage shading{600, 900, std::vector<std::uint8_t>(600 * 900 * 4)};
  for (std::uint32_t y = 0; y < 900; ++y) {
    for (std::uint32_t x = 0; x < 600; ++x) {
      auto* px = &shading.pixels[(std::size_t{y} * 600 + x) * 4];
      px[0] = static_cast<std::uint8_t>(x * 255 / 599);
      px[1] = static_cast<std::uint8_t>(y * 255 / 899);
      px[2] = static_cast<std::uint8_t>(128 + 100 * std::sin((x + y) / 150.0));
      px[3] = 255;
    }
  }
  const auto bytes = testing::encode_test_jpeg(shading, 90);
  ASSERT_FALSE(bytes.empty());
  const auto before = images::jpeg_decode_counts();
  auto picture = prepare_image(bytes, {150, 225, ObjectFit::Fill});
  ASSERT_TRUE(picture) << picture.error();
  const auto scaled = images::jpeg_decode_counts();
  EXPECT_EQ(scaled.scaled - before.scaled, 1u);
  EXPECT_EQ(scaled.full - before.full, 0u);
  EXPECT_EQ((*picture)->width, 150u);
  EXPECT_EQ((*picture)->height, 225u);
  auto full = images::decode(bytes);
  ASSERT_TRUE(full);
  EXPECT_EQ(images::jpeg_decode_counts().full - scaled.full, 1u);
  const auto off = steps(**picture, images::resize_tent(full->frames[0].image, {150, 225}));
  // The DCT's and the tent's rounding part by a step on average less than one, two at most.
  EXPECT_LT(off.mean, 1.0);
  EXPECT_LE(off.largest, 2);
}

TEST(ImageDecoding, FitsGiveTheirSizesAndCoverKeepsTheCentre) {
  auto bytes = read_image_file(VELPRA_TESTDATA_DIR + "/images/jpeg-page.jpg");
  ASSERT_TRUE(bytes);
  auto full = images::decode(*bytes);  // 64 × 48
  ASSERT_TRUE(full);
  struct Case {
    ObjectFit fit;
    std::uint32_t w, h, want_w, want_h;
  } cases[] = {{ObjectFit::Fill, 30, 40, 30, 40},    {ObjectFit::Contain, 30, 40, 30, 23},
               {ObjectFit::Contain, 64, 20, 27, 20}, {ObjectFit::Cover, 30, 40, 30, 40},
               {ObjectFit::Cover, 16, 12, 16, 12},   {ObjectFit::Fill, 128, 96, 64, 48},
               {ObjectFit::Fill, 128, 40, 128, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.fit) << " " << c.w << "x" << c.h);
    auto picture = prepare_image(*bytes, {c.w, c.h, c.fit});
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ((*picture)->width, c.want_w);
    EXPECT_EQ((*picture)->height, c.want_h);
  }
  // Cover of a 30 × 40 box: the middle 36 × 48 of the picture, resampled.
  auto cover = prepare_image(*bytes, {30, 40, ObjectFit::Cover});
  ASSERT_TRUE(cover);
  images::RgbaImage middle{36, 48, std::vector<std::uint8_t>(36 * 48 * 4)};
  for (std::uint32_t y = 0; y < 48; ++y) {
    std::copy_n(full->frames[0].image.pixels.begin() + (y * 64 + 14) * 4, 36 * 4,
                middle.pixels.begin() + y * 36 * 4);
  }
  EXPECT_LT(steps(**cover, images::resize_tent(middle, {30, 40})).mean, 4.0);
}

TEST(ImageDecoding, GreyAndColourMatricesAreAppliedInTheLoad) {
  images::RgbaImage rgba{1, 1, {200, 100, 50, 255}};
  auto png = *images::encode_png(rgba);
  ColorMatrix invert{-1, 0, 0, 0, 1, 0, -1, 0, 0, 1, 0, 0, -1, 0, 1, 0, 0, 0, 1, 0};
  struct Case {
    bool grey;
    std::optional<ColorMatrix> matrix;
    std::vector<std::uint8_t> bgra;
  } cases[] = {
      {false, std::nullopt, {50, 100, 200, 255}},
      {false, invert, {205, 155, 55, 255}},
      {true, std::nullopt, {118, 118, 118, 255}},  // 0.2126·200 + 0.7152·100 + 0.0722·50
      {true, invert, {137, 137, 137, 255}},
  };
  for (const auto& c : cases) {
    auto picture = prepare_image(png, {1, 1, ObjectFit::Fill, c.grey, c.matrix});
    ASSERT_TRUE(picture);
    EXPECT_EQ((*picture)->frames[0].bgra, c.bgra) << c.grey << " " << c.matrix.has_value();
  }
}

// A picture decoded already and made for a box afterwards comes out as the load from its bytes
// makes it: the same size, fit and colours, and (opaque) the same pixels; translucent ones part
// only by the rounding of taking the alpha out and back in.
TEST(ImageDecoding, APictureDecodedAlreadyIsMadeForABoxAsItsBytesWouldBe) {
  images::RgbaImage opaque = testing::busy_page(64, 48);
  images::RgbaImage translucent = opaque;
  for (std::size_t i = 3; i < translucent.pixels.size(); i += 4) {
    translucent.pixels[i] = static_cast<std::uint8_t>(40 + (i / 4) % 200);
  }
  ColorMatrix invert{-1, 0, 0, 0, 1, 0, -1, 0, 0, 1, 0, 0, -1, 0, 1, 0, 0, 0, 1, 0};
  const DrawnImage boxes[] = {{30, 40, ObjectFit::Contain},
                              {64, 20, ObjectFit::Contain},
                              {30, 40, ObjectFit::Cover},
                              {16, 12, ObjectFit::Fill},
                              {128, 96, ObjectFit::Fill},
                              {64, 48, ObjectFit::Contain},
                              {30, 23, ObjectFit::Contain, true},
                              {20, 20, ObjectFit::Cover, false, invert}};
  for (const auto* source : {&opaque, &translucent}) {
    const auto png = *images::encode_png(*source);
    auto decoded = decode_image(png);
    ASSERT_TRUE(decoded);
    for (const DrawnImage& box : boxes) {
      SCOPED_TRACE(::testing::Message() << (source == &opaque ? "opaque " : "translucent ")
                                        << int(box.fit) << " " << box.width << "x" << box.height
                                        << " grey " << box.grayscale);
      auto made = fit_picture(**decoded, box);
      auto loaded = prepare_image(png, box);
      ASSERT_TRUE(made && loaded);
      EXPECT_TRUE((*made)->drawn_size);
      EXPECT_EQ((*made)->opaque, (*loaded)->opaque);
      ASSERT_EQ((*made)->width, (*loaded)->width);
      ASSERT_EQ((*made)->height, (*loaded)->height);
      const auto& a = (*made)->frames[0].bgra;
      const auto& b = (*loaded)->frames[0].bgra;
      int largest = 0;
      for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
      EXPECT_LE(largest, source == &opaque ? 0 : 1);
      // As made, the painter copies it for this box only, and only with no colours left to add;
      // one the box would enlarge stays at its own size, for the painter to stretch.
      const bool enlarged = box.width > 64 && box.height > 48;
      EXPECT_EQ(made_for(**made, {box.width, box.height, box.fit}), !enlarged);
      EXPECT_FALSE(made_for(**made, {box.width, box.height, box.fit, true}));
      EXPECT_FALSE(made_for(**made, {box.width + 7, box.height + 7, box.fit}));
    }
    EXPECT_FALSE(made_for(**decoded, {64, 48, ObjectFit::Fill})) << "decoded, not made for a box";
  }
}

TEST(ImageAnimation, FramesFollowTheirDelaysOverAndOver) {
  using std::chrono::milliseconds;
  std::vector<ImageFrame> frames(3, ImageFrame{std::vector<std::uint8_t>(4), milliseconds(50)});
  frames[1].delay = milliseconds(0);  // shown for 100 ms
  auto image = make_render_image(1, 1, std::move(frames));
  ASSERT_TRUE(image);
  struct Case {
    int ms;
    std::size_t frame;
  } cases[] = {{0, 0}, {49, 0}, {50, 1}, {149, 1}, {150, 2}, {199, 2}, {200, 0}, {450, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(animation_frame(*image, Instant(milliseconds(c.ms))), c.frame) << c.ms;
  }
  auto still = make_render_image(1, 1, {ImageFrame{std::vector<std::uint8_t>(4), {}}});
  EXPECT_EQ(animation_frame(*still, Instant(milliseconds(123))), 0u);
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// Hostile and huge pictures drawn as covers: an 8000 × 8000 page gives its colour at the drawn
// size (from a file as from its bytes), a JPEG header claiming 60000 × 60000 gives the drawn size from the little data it has,
// and an animation of 5,000 frames is refused by its frames; three frames of the same GIF decode
// whole, all black.
TEST(PrepareImage, HugeAndHostilePicturesDrawnSmallCostTheDrawnSizeOrAreRefused) {
  const DrawnImage cover{150, 225, ObjectFit::Fill};
  const auto big = prepare_image(testing::solid_png(8000, 8000, 200, 40, 40), cover);
  ASSERT_TRUE(big) << big.error();
  ASSERT_EQ((*big)->width, 150u);
  ASSERT_EQ((*big)->height, 225u);
  const auto& bgra = (*big)->frames.at(0).bgra;
  EXPECT_EQ((std::vector<int>{bgra[0], bgra[1], bgra[2], bgra[3]}),
            (std::vector<int>{40, 40, 200, 255}));

  // From a file, the page is read as its rows are decoded and gives the same picture; a file
  // that is no picture says so.
  const std::filesystem::path file =
      std::filesystem::path(::testing::TempDir()) / "huge-page.png";
  const auto png = testing::solid_png(3000, 4096, 200, 40, 40);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  const auto streamed = prepare_image_file(file.string(), cover);
  const auto whole = prepare_image(png, cover);
  ASSERT_TRUE(streamed && whole) << (streamed ? whole.error() : streamed.error());
  EXPECT_EQ((*streamed)->frames.at(0).bgra, (*whole)->frames.at(0).bgra);
  std::ofstream(file, std::ios::binary) << "not a picture";
  EXPECT_FALSE(prepare_image_file(file.string(), cover));
  std::filesystem::remove(file);

  const auto header = prepare_image(testing::jpeg_header_claiming(60000, 60000), cover);
  ASSERT_TRUE(header) << header.error();
  EXPECT_EQ((*header)->width, 150u);

  const auto frames = prepare_image(testing::many_frame_gif(400, 400, 5000), cover);
  ASSERT_FALSE(frames);
  EXPECT_EQ(frames.error(),
            "The image is too large to decode: 5,000 frames of 400 x 400 pixels need more than "
            "the 512 MiB allowed");
  const auto three = velpra::images::decode(testing::many_frame_gif(400, 400, 3));
  ASSERT_TRUE(three) << velpra::images::display(three.error());
  ASSERT_EQ(three->frames.size(), 3u);
  const auto& last = three->frames.back().image;
  EXPECT_EQ(last.width, 400u);
  EXPECT_EQ(std::count(last.pixels.begin(), last.pixels.end(), std::uint8_t{0}),
            static_cast<std::ptrdiff_t>(last.pixels.size() / 4 * 3));
}

}  // namespace
}  // namespace fw
