#include "framework/asset/image_asset.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/element/media.h"
#include "framework/window/view.h"
#include "base/images/decode.h"
#include "base/images/png.h"
#include "base/images/resample.h"

namespace fw {
namespace {

struct Scripted {
  std::function<AnyElement(Window&, App&)> build;
  AnyElement render(Window& window, Context<Scripted>& cx) { return build(window, cx.app()); }
};

// Pictures made from a one-byte "file": its value is the grey of a 2 × 2 picture; 0 fails.
class ImageAssets : public ::testing::Test {
 protected:
  ImageAssets() : window(t.app(), WindowOptions{{200, 100}}) {
    ImageLoaders loaders;
    loaders.read =
        [this](const ImageSource& s) -> std::expected<std::vector<std::uint8_t>, std::string> {
      ++reads[s.location];
      auto found = files.find(s.location);
      if (found == files.end()) return std::unexpected("no file " + s.location);
      return std::vector<std::uint8_t>{found->second};
    };
    loaders.decode = [](std::span<const std::uint8_t> bytes) -> AssetResult<RenderImage> {
      if (bytes.empty() || bytes[0] == 0) return std::unexpected(std::string("not a picture"));
      std::vector<std::uint8_t> px(16, bytes[0]);
      return make_render_image(2, 2, {ImageFrame{std::move(px), {}}});
    };
    t.update([&](App& app) { set_image_loaders(app, std::move(loaders)); });
  }

  void show(std::vector<std::string> names) {
    shown = std::move(names);
    if (!root) {
      root = t.app().new_entity<Scripted>(Scripted{[this](Window&, App&) {
        auto d = div().size_full();
        for (const auto& n : shown)
          d.child(img(ImageSource{ImageSource::Kind::File, n}).size(px(20)));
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

  std::map<std::string, std::uint8_t> files = {{"a.png", 200}, {"b.png", 90}, {"bad.png", 0}};
  std::map<std::string, int> reads;
  std::vector<std::string> shown;
  TestApp t;
  Window window;
  std::optional<Entity<Scripted>> root;
};

TEST_F(ImageAssets, PendingThenReadyAndTheWaitingViewDrawsAgain) {
  show({"a.png"});
  draw();
  ASSERT_EQ(drawn().size(), 1u);
  EXPECT_EQ(drawn()[0], nullptr);  // still loading
  EXPECT_FALSE(window.needs_draw());
  t.run_until_parked();
  EXPECT_TRUE(window.needs_draw());
  draw();
  ASSERT_NE(drawn()[0], nullptr);
  EXPECT_EQ(drawn()[0]->frames[0].bgra[0], 200);
}

// Each drawn size of a source is an asset of its own, loaded once however often it is asked for.
TEST_F(ImageAssets, EachDrawnSizeIsLoadedOnce) {
  root = t.app().new_entity<Scripted>(Scripted{[](Window& w, App& app) {
    ImageSource a{ImageSource::Kind::File, "a.png"};
    static_cast<void>(use_image_at(w, app, a, 10, 10));
    static_cast<void>(use_image_at(w, app, a, 10, 10));
    static_cast<void>(use_image_at(w, app, a, 20, 30));
    return AnyElement(div());
  }});
  window.set_root(AnyView(*root));
  draw();
  t.run_until_parked();
  draw();
  EXPECT_EQ(reads["a.png"], 2);
}

TEST_F(ImageAssets, OneLoadPerSourceSharedByItsElements) {
  show({"a.png", "a.png", "b.png"});
  draw();
  t.run_until_parked();
  draw();
  auto pictures = drawn();
  ASSERT_EQ(pictures.size(), 3u);
  EXPECT_EQ(pictures[0], pictures[1]);
  EXPECT_NE(pictures[0], pictures[2]);
  EXPECT_EQ(reads["a.png"], 1);
  EXPECT_EQ(reads["b.png"], 1);
}

TEST_F(ImageAssets, PicturesNoLongerDrawnAreReleasedAndLoadAgain) {
  show({"a.png", "b.png"});
  draw();
  t.run_until_parked();
  draw();
  std::weak_ptr<const RenderImage> a = drawn()[0];
  show({"b.png"});
  draw();
  EXPECT_EQ(t.update([](App& app) { return release_unused_assets(app); }), 1u);
  EXPECT_TRUE(a.expired());
  EXPECT_EQ(t.update([](App& app) { return release_unused_assets(app); }), 0u);
  show({"a.png", "b.png"});
  draw();
  t.run_until_parked();
  draw();
  EXPECT_EQ(reads["a.png"], 2);
  EXPECT_EQ(reads["b.png"], 1);
}

TEST_F(ImageAssets, FailuresDrawNothingAndAreNotRetriedUntilRemoved) {
  show({"bad.png", "missing.png"});
  draw();
  t.run_until_parked();
  draw();
  draw();
  EXPECT_EQ(drawn(), (std::vector<std::shared_ptr<const RenderImage>>{nullptr, nullptr}));
  EXPECT_EQ(reads["bad.png"], 1);
  t.update([](App& app) { remove_image(app, {ImageSource::Kind::File, "bad.png"}); });
  files["bad.png"] = 50;
  show({"bad.png"});
  draw();
  t.run_until_parked();
  draw();
  ASSERT_NE(drawn()[0], nullptr);
  EXPECT_EQ(reads["bad.png"], 2);
}

TEST(ImageFiles, MissingFilesAndRemoteSourcesAreRefusedWithoutLoaders) {
  TestApp t;
  Window window(t.app(), WindowOptions{{10, 10}});
  auto first = t.update([&](App& app) {
    return use_image(window, app, {ImageSource::Kind::Url, "https://example.org/a.png"});
  });
  EXPECT_FALSE(first);  // pending
  t.run_until_parked();
  auto result = t.update([&](App& app) {
    return use_image(window, app, {ImageSource::Kind::Url, "https://example.org/a.png"});
  });
  ASSERT_TRUE(result);
  ASSERT_FALSE(result->has_value());
  EXPECT_EQ(result->error(),
            "remote pictures need the app's HTTP client: https://example.org/a.png");
  auto missing = read_image_file("/nonexistent/velpra.png");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "cannot open /nonexistent/velpra.png");
}

TEST(ImageDecoding, BackEndDecodersGivePremultipliedBgra) {
  velpra::images::RgbaImage rgba{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}};
  auto png = velpra::images::encode_png(rgba);
  ASSERT_TRUE(png);
  auto picture = decode_image(*png);
  ASSERT_TRUE(picture) << picture.error();
  ASSERT_EQ((*picture)->frames.size(), 1u);
  EXPECT_EQ((*picture)->width, 2u);
  EXPECT_EQ((*picture)->frames[0].bgra,
            (std::vector<std::uint8_t>{0, 0, 255, 255, 128, 0, 0, 128}));
  auto junk = std::vector<std::uint8_t>{1, 2, 3};
  auto refused = decode_image(junk);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The image format could not be determined");
}

// A 64×48 JPEG asked for at smaller sizes: scaled by the decoder, then resampled to the exact
// size, close to the full decode resampled the same way.
TEST(ImageDecoding, DrawnSizePicturesComeAtExactlyTheirSize) {
  auto bytes = read_image_file(std::string(VELPRA_TESTDATA_DIR) + "/images/jpeg-page.jpg");
  ASSERT_TRUE(bytes) << bytes.error();
  auto full = velpra::images::decode(*bytes);
  ASSERT_TRUE(full);
  for (auto [w, h] : {std::pair{16u, 12u}, std::pair{20u, 15u}, std::pair{64u, 48u},
                      std::pair{30u, 40u}}) {
    SCOPED_TRACE(::testing::Message() << w << "x" << h);
    auto picture = decode_image_at(*bytes, w, h);
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ((*picture)->width, w);
    EXPECT_EQ((*picture)->height, h);
    auto reference = velpra::images::resize_tent(full->frames[0].image, {w, h});
    const auto& bgra = (*picture)->frames[0].bgra;
    ASSERT_EQ(bgra.size(), reference.pixels.size());
    double total = 0;
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
      total += std::abs(int(bgra[i]) - int(reference.pixels[i + 2])) +
               std::abs(int(bgra[i + 1]) - int(reference.pixels[i + 1])) +
               std::abs(int(bgra[i + 2]) - int(reference.pixels[i]));
    }
    EXPECT_LT(total / (bgra.size() / 4 * 3), 6.0);  // mean step per channel
  }
  EXPECT_FALSE(decode_image_at(*bytes, 0, 10));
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
