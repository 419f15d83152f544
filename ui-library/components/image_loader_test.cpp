#include "ui-library/components/image_loader.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/images/png.h"
// The JPEG encoder of the framework's tests, taken whole.
#include "framework/app/test_app.h"
#include "framework/asset/testing/test_pictures.cpp"
#include "framework/element/div.h"
#include "framework/testing/fake_platform_window.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/view.h"
#include "framework/window/window_host.h"
#include "ui-library/components/image_file_reader.h"
#include "ui-library/testing/frames.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> png(std::uint32_t w, std::uint32_t h) {
  velpra::images::RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, 200)};
  return *velpra::images::encode_png(image);
}

class ImageLoader : public ::testing::Test {
 protected:
  ImageLoader() {
    t.update([this](fw::App& app) {
      install_image_fetcher(
          app,
          [this](
              const std::string& uri) -> std::expected<std::vector<std::uint8_t>, ImageFetchError> {
            ++fetches;
            if (uri == "https://a.example/missing") {
              return std::unexpected(
                  ImageFetchError{ImageFetchError::Kind::Status, uri, 404,
                                  status_body_first_line("Not Found  \nsecond\n")});
            }
            return png(400, 600);
          });
    });
  }

  // What load_image_asset answers for each origin and size, drawn until settled.
  std::vector<std::optional<fw::AssetResult<fw::RenderImage>>> load(
      std::vector<std::pair<ImageOrigin, float>> asks) {
    std::vector<std::optional<fw::AssetResult<fw::RenderImage>>> answers(asks.size());
    fw::testing::TestWindow w(t, {200, 200}, [&](fw::Window& window, fw::App& app) {
      for (std::size_t i = 0; i < asks.size(); ++i) {
        answers[i] = load_image_asset(asks[i].first, asks[i].second, asks[i].second, window, app);
      }
      return fw::AnyElement(fw::div());
    });
    t.run_until_parked();
    w.draw();
    EXPECT_TRUE(vorl::testing::frames_until_quiescent(w));
    return answers;
  }

  fw::TestApp t;
  int fetches = 0;
};

TEST_F(ImageLoader, TwoSizesInOneKeyShareOneFetchAndThePictureIsMadeSmaller) {
  const ImageOrigin uri = RemoteUri{"https://a.example/cover.png"};
  auto answers = load({{uri, 40}, {uri, 50}});
  EXPECT_EQ(fetches, 1);
  ASSERT_TRUE(answers[0] && *answers[0]);
  EXPECT_EQ(answers[0]->value(), answers[1]->value());
  // 400 × 600 for a 64 × 64 key: the scale that still covers it, 0.16.
  EXPECT_EQ(answers[0]->value()->width, 64u);
  EXPECT_EQ(answers[0]->value()->height, 96u);
  EXPECT_EQ(image_cache_state(t.app()).sized.size(), 1u);
  // Another size of the same origin reuses the kept bytes.
  load({{uri, 100}});
  EXPECT_EQ(fetches, 1);
}

// Two boxes of one key share its load: the box asked first gets its picture with the load, made
// for it; the other's is made from the shared picture after, which stands in meanwhile.
struct TwoBoxes {
  std::optional<fw::AssetResult<fw::RenderImage>> first, second;
  fw::AnyElement render(fw::Window& window, fw::Context<TwoBoxes>& cx) {
    const ImageOrigin uri = RemoteUri{"https://a.example/cover.png"};  // 400 × 600
    first = load_drawn_image(uri, 40, 60, fw::ObjectFit::Contain, window, cx.app());
    second = load_drawn_image(uri, 44, 62, fw::ObjectFit::Contain, window, cx.app());
    return fw::AnyElement(fw::div());
  }
};

struct Blank {
  fw::AnyElement render(fw::Window&, fw::Context<Blank>&) { return fw::AnyElement(fw::div()); }
};

TEST_F(ImageLoader, ABoxGetsAPictureMadeForItTheFirstAskedWithTheLoad) {
  fw::Window window(t.app(), fw::WindowOptions{{200, 200}});
  auto root = t.app().new_entity<TwoBoxes>(TwoBoxes{});
  window.set_root(fw::AnyView(root));
  const auto draw = [&] { t.update([&](fw::App& app) { window.draw(app); }); };
  const auto boxes = [&]() -> const TwoBoxes& { return root.read(t.app()); };
  draw();
  EXPECT_FALSE(boxes().first);
  t.run_until_parked();
  draw();
  ASSERT_TRUE(boxes().first && *boxes().first && boxes().second && *boxes().second);
  EXPECT_TRUE(boxes().first->value()->drawn_size);
  EXPECT_EQ(boxes().first->value()->width, 40u);
  EXPECT_EQ(boxes().first->value()->height, 60u);
  EXPECT_EQ(boxes().second->value()->width, 64u) << "the key's picture, while its own is made";
  t.run_until_parked();
  draw();
  ASSERT_TRUE(boxes().second && *boxes().second);
  EXPECT_TRUE(boxes().second->value()->drawn_size);
  EXPECT_EQ(boxes().second->value()->width, 41u);
  EXPECT_EQ(boxes().second->value()->height, 62u);
  EXPECT_EQ(fetches, 1);
  EXPECT_EQ(image_cache_state(t.app()).sized.size(), 1u);
}

// The sweep after a frame keeps a load whose picture something still draws: the view rendering
// again finds it at once instead of waiting for it to be decoded again. Once nothing holds the
// picture, the load goes.
TEST_F(ImageLoader, ALoadWhosePictureIsStillDrawnOutlivesTheSweep) {
  fw::Window window(t.app(), fw::WindowOptions{{200, 200}});
  auto root = t.app().new_entity<TwoBoxes>(TwoBoxes{});
  window.set_root(fw::AnyView(root));
  const auto draw = [&] {
    t.update([&](fw::App& app) {
      window.refresh();
      window.draw(app);
    });
  };
  const auto sweep = [&] {
    return t.update([](fw::App& app) { return fw::release_unused_assets(app); });
  };
  const auto shown = [&] {
    const auto& first = root.read(t.app()).first;
    return first && *first;
  };
  draw();
  t.run_until_parked();
  draw();
  ASSERT_TRUE(shown());
  sweep();
  draw();
  EXPECT_TRUE(shown());
  t.update([&](fw::App& app) {
    window.set_root(fw::AnyView(app.new_entity<Blank>(Blank{})));
    root.update(app, [](TwoBoxes& b, auto&) { b = TwoBoxes{}; });
  });
  draw();
  EXPECT_GT(sweep(), 0u);
}

TEST_F(ImageLoader, JpegsAreMadeSmallerOnlyToTheSizeThatCoversTheirKey) {
  auto jpeg = [](std::uint32_t w, std::uint32_t h, std::uint64_t id) -> ImageOrigin {
    return ImageBytes{std::make_shared<const std::vector<std::uint8_t>>(
                          fw::testing::encode_test_jpeg(fw::testing::busy_page(w, h))),
                      id};
  };
  auto answers = load({{jpeg(2000, 3000, 1), 160}, {jpeg(190, 190, 2), 160}});
  ASSERT_TRUE(answers[0] && *answers[0] && answers[1] && *answers[1]);
  EXPECT_EQ(answers[0]->value()->width, 160u);
  EXPECT_EQ(answers[0]->value()->height, 240u);
  EXPECT_EQ(answers[1]->value()->width, 190u) << "within four fifths of the key: kept whole";
}

TEST_F(ImageLoader, ErrorsOfEachOrigin) {
  const auto dir = std::filesystem::temp_directory_path() / "velpra-image-loader-test";
  std::filesystem::create_directories(dir);
  const auto over = dir / "over.bin";
  std::filesystem::resize_file((std::ofstream(over), over), kMaxPreviewBytes + 1);
  auto answers = load({{RemoteUri{"https://a.example/missing"}, 20},
                       {AssetName{"covers/none.png"}, 20},
                       {FilePath{over}, 20},
                       {FilePath{dir / "none.png"}, 20},
                       {ImageBytes{std::make_shared<const std::vector<std::uint8_t>>(
                                       std::vector<std::uint8_t>{'q', 'o', 'i', 'f', 0, 0}),
                                   9},
                        20}});
  std::filesystem::remove_all(dir);
  auto error = [&](std::size_t i) { return answers[i] && !*answers[i] ? answers[i]->error() : ""; };
  EXPECT_EQ(error(0), "https://a.example/missing answered 404: Not Found");
  EXPECT_EQ(error(1), "Embedded resource not found: covers/none.png");
  // A file by path is read whole, whatever its size: its zeros are no picture, so it fails as
  // SVG; only files of the file browser are refused by their size.
  EXPECT_FALSE(error(2).empty());
  EXPECT_EQ(error(2).find("too large"), std::string::npos);
  EXPECT_TRUE(error(3).starts_with((dir / "none.png").string() + ": ")) << error(3);
  EXPECT_EQ(error(4), "Unsupported image format Qoi");
}

// An SVG is drawn in its own proportions at the size that covers its key, never stretched to the
// key's square.
TEST_F(ImageLoader, AnSvgKeepsItsProportions) {
  auto svg = [](int w, int h, std::uint64_t identity) -> ImageOrigin {
    const std::string text = fmt::format(
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {} {}"><rect width="{}" )"
        R"(height="{}" fill="#c00"/></svg>)",
        w, h, w, h);
    return ImageBytes{std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()),
                      identity};
  };
  const struct {
    int w, h;
    std::uint32_t picture_w, picture_h;
  } cases[] = {{24, 24, 32, 32}, {256, 168, 49, 32}, {10, 40, 32, 128}};
  std::vector<std::pair<ImageOrigin, float>> asks;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    asks.push_back({svg(cases[i].w, cases[i].h, 100 + i), 20});  // key 32 x 32
  }
  const auto answers = load(asks);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_TRUE(answers[i] && *answers[i]) << i;
    EXPECT_EQ(answers[i]->value()->width, cases[i].picture_w) << i;
    EXPECT_EQ(answers[i]->value()->height, cases[i].picture_h) << i;
  }
}

// Only a GIF steps through its frames; an animated WebP (3 frames, like the GIF) is drawn as its
// first frame.
TEST_F(ImageLoader, AnAnimatedWebPIsItsFirstFrameAndAGifStaysAnimated) {
  auto fixture = [](const char* name, std::uint64_t identity) -> ImageOrigin {
    std::ifstream in(std::filesystem::path(VELPRA_SOURCE_DIR) / "tests/data/images" / name,
                     std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_FALSE(bytes.empty()) << name;
    return ImageBytes{std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)),
                      identity};
  };
  const auto answers =
      load({{fixture("gif-anim.gif", 301), 32}, {fixture("webp-anim.webp", 302), 32}});
  ASSERT_TRUE(answers[0] && *answers[0] && answers[1] && *answers[1]);
  EXPECT_EQ(answers[0]->value()->frames.size(), 3u);
  const fw::RenderImage& webp = *answers[1]->value();
  ASSERT_EQ(webp.frames.size(), 1u);
  EXPECT_EQ(webp.frames[0].delay, std::chrono::milliseconds(0));
  EXPECT_EQ(webp.width, 32u);
  EXPECT_EQ(webp.height, 24u);
}

// A provider whose reads are counted; a path under /broken fails.
struct CountingReader : ImageFileReader {
  int reads = 0;
  std::uint64_t last_limit = 0;
  fw::Task<ImageFileBytes> read_image_file(std::filesystem::path path,
                                           std::uint64_t limit) override {
    ++reads;
    last_limit = limit;
    if (path.native().starts_with("/broken")) co_return std::unexpected(path.native() + " is gone");
    co_return png(300, 300);
  }
};

TEST_F(ImageLoader, FilesOfTheBrowserAreReadOnceThroughTheirProvider) {
  auto reader = std::make_shared<CountingReader>();
  const ImageOrigin file = FileSystemFile{reader, "/d/cover.png", 1234, 7};
  auto answers = load({{file, 40}, {file, 100}});
  EXPECT_EQ(reader->reads, 1) << "one read for both sizes";
  EXPECT_EQ(reader->last_limit, 1234u) << "limited to the recorded size";
  ASSERT_TRUE(answers[0] && *answers[0] && answers[1] && *answers[1]);
  EXPECT_EQ(answers[0]->value()->width, 64u);
  EXPECT_EQ(answers[1]->value()->width, 128u);
  load({{file, 200}});
  EXPECT_EQ(reader->reads, 1) << "another size decodes the kept bytes";

  answers = load({{FileSystemFile{reader, "/broken/x.png", 10, 7}, 40},
                  {FileSystemFile{reader, "/d/huge.png", kMaxPreviewBytes + 1, 7}, 40},
                  {FileSystemFile{reader, "/d/at-cap.png", kMaxPreviewBytes, 7}, 40}});
  EXPECT_EQ(reader->reads, 3) << "the file over the cap is never read";
  ASSERT_TRUE(answers[0] && !*answers[0] && answers[1] && !*answers[1]);
  EXPECT_EQ(answers[0]->error(), "/broken/x.png is gone");
  EXPECT_EQ(answers[1]->error(), "/d/huge.png is too large to preview");
  EXPECT_TRUE(answers[2] && *answers[2]);
}

TEST_F(ImageLoader, EmbeddedAssetsAndTheSweepWithNoWindowOpen) {
  static const std::vector<std::uint8_t> kCover = png(8, 8);
  t.update([](fw::App& app) {
    register_embedded_assets(app, {{"cover.png", std::span(kCover)}});
    install_image_cache_limits(app, {.decoded_budget = 0, .encoded_budget = 0});
  });
  auto answers = load({{AssetName{"cover.png"}, 8}});
  ASSERT_TRUE(answers[0] && *answers[0]);
  EXPECT_EQ(image_cache_state(t.app()).sized.size(), 1u);
  // Not drawn since; no framework window is open, so the sweep runs when its timer fires.
  t.advance_clock(5s);
  t.run_until_parked();
  EXPECT_EQ(image_cache_state(t.app()).sized.size(), 0u);
  EXPECT_EQ(image_cache_state(t.app()).sized_total, 0u);
}

}  // namespace
}  // namespace vorl::components

namespace vorl::components {
namespace {

struct TwoPictures {
  bool* both;
  fw::AnyElement render(fw::Window&, fw::Context<TwoPictures>&) {
    auto row = fw::div().flex();
    row.child(image_element_sized(AssetName{"a.png"}, 20, 20));
    if (*both) row.child(image_element_sized(AssetName{"b.png"}, 20, 20));
    return fw::AnyElement(std::move(row));
  }
};

TEST(ImageSweepInWindows, WaitsForTwoFramesAndKeepsWhatIsOnScreen) {
  fw::TestApp t;
  auto platform = fw::testing::install_fake_windows(t.app());
  static const std::vector<std::uint8_t> kPng = png(8, 8);
  t.update([](fw::App& app) {
    register_embedded_assets(app, {{"a.png", std::span(kPng)}, {"b.png", std::span(kPng)}});
    install_image_cache_limits(app, {.decoded_budget = 0, .encoded_budget = 1 << 20});
  });
  bool both = true;
  fw::Entity<TwoPictures>* view = nullptr;
  std::optional<fw::Entity<TwoPictures>> kept;
  auto handle = fw::open_window(t.app(), {}, [&](fw::Window&, fw::App& app) {
    kept = app.new_entity<TwoPictures>(TwoPictures{&both});
    view = &*kept;
    return fw::AnyView(*kept);
  });
  ASSERT_TRUE(handle);
  auto* native = platform->last();
  for (int i = 0; i < 5 && native->refresh(); ++i) t.run_until_parked();
  ASSERT_EQ(image_cache_state(t.app()).sized.size(), 2u);
  both = false;  // b leaves the screen
  t.update([&](fw::App& app) { app.notify(view->id()); });
  native->refresh();
  t.advance_clock(std::chrono::seconds(5));
  t.run_until_parked();
  // The sweep waits for two more frames of the window.
  EXPECT_EQ(image_cache_state(t.app()).sized.size(), 2u);
  int frames = 0;
  while (image_cache_state(t.app()).sized.size() == 2 && frames < 6 && native->refresh()) {
    ++frames;
    t.run_until_parked();
  }
  EXPECT_EQ(frames, 2);
  // What stayed on screen stays, whatever the budget; what left it goes.
  const auto& sized = image_cache_state(t.app()).sized;
  ASSERT_EQ(sized.size(), 1u);
  EXPECT_TRUE(same_origin(sized.begin()->first.origin, AssetName{"a.png"}));
}

// A picture in a cached view of its own, which the window replays instead of rendering again.
struct ReplayedPicture {
  fw::AnyElement render(fw::Window&, fw::Context<ReplayedPicture>&) {
    return fw::AnyElement(SizedImageView{AssetName{"a.png"}, 20, 20, false, std::nullopt});
  }
};

// A replayed view asks its loader nothing, so the sweep has the views that drew pictures render
// again: a picture still on screen is drawn after the marker and stays.
TEST(ImageSweepInWindows, APictureOnScreenInAReplayedViewStays) {
  fw::TestApp t;
  auto platform = fw::testing::install_fake_windows(t.app());
  static const std::vector<std::uint8_t> kPng = png(8, 8);
  t.update([](fw::App& app) {
    register_embedded_assets(app, {{"a.png", std::span(kPng)}});
    install_image_cache_limits(app, {.decoded_budget = 0, .encoded_budget = 1 << 20});
  });
  std::optional<fw::Entity<ReplayedPicture>> kept;
  auto handle = fw::open_window(t.app(), {}, [&](fw::Window&, fw::App& app) {
    kept = app.new_entity<ReplayedPicture>(ReplayedPicture{});
    return fw::AnyView(*kept);
  });
  ASSERT_TRUE(handle);
  auto* native = platform->last();
  for (int i = 0; i < 5 && native->refresh(); ++i) t.run_until_parked();
  const auto& sized = image_cache_state(t.app()).sized;
  ASSERT_EQ(sized.size(), 1u);
  ASSERT_TRUE(sized.begin()->second.picture);
  t.advance_clock(std::chrono::seconds(6));
  t.run_until_parked();
  for (int i = 0; i < 4 && native->refresh(); ++i) t.run_until_parked();
  ASSERT_EQ(sized.size(), 1u) << "swept while on screen";
  EXPECT_TRUE(sized.begin()->second.picture);
}

// Pictures in a column of the window, each moved far below the viewport when asked.
struct PicturesInAColumn {
  std::vector<bool>* far;
  fw::AnyElement render(fw::Window&, fw::Context<PicturesInAColumn>&) {
    auto column = fw::div().relative().size_full();
    for (std::size_t i = 0; i < far->size(); ++i) {
      column.child(fw::div()
                       .absolute()
                       .left(fw::px(0))
                       .top(fw::px((*far)[i] ? 5000.0f : 30.0f * static_cast<float>(i)))
                       .child(fw::AnyElement(
                           image_element_sized(AssetName{std::to_string(i) + ".png"}, 20, 20))));
    }
    return fw::AnyElement(std::move(column));
  }
};

// A picture drawn far from the viewport is not drawn for the books: past the sweep the decoded
// pictures kept are the most recently drawn within the budget, the least recently drawn gone.
TEST(ImageSweepInWindows, PicturesMovedFarAwayGoLeastRecentlyDrawnFirstOverTheBudget) {
  fw::TestApp t;
  auto platform = fw::testing::install_fake_windows(t.app());
  static const std::vector<std::uint8_t> kPng = png(8, 8);
  constexpr std::uint64_t kEach = 8 * 8 * 4;
  t.update([](fw::App& app) {
    register_embedded_assets(app, {{"0.png", std::span(kPng)},
                                   {"1.png", std::span(kPng)},
                                   {"2.png", std::span(kPng)},
                                   {"3.png", std::span(kPng)}});
    install_image_cache_limits(app, {.decoded_budget = 2 * kEach, .encoded_budget = 1 << 20});
  });
  std::vector<bool> far(4, false);
  std::optional<fw::Entity<PicturesInAColumn>> kept;
  auto handle = fw::open_window(t.app(), {}, [&](fw::Window&, fw::App& app) {
    kept = app.new_entity<PicturesInAColumn>(PicturesInAColumn{&far});
    return fw::AnyView(*kept);
  });
  ASSERT_TRUE(handle);
  auto* native = platform->last();
  for (int i = 0; i < 5 && native->refresh(); ++i) t.run_until_parked();
  const auto& state = image_cache_state(t.app());
  ASSERT_EQ(state.sized.size(), 4u);
  // One a second, 0 first, each picture leaves for far below; the others are drawn meanwhile.
  for (std::size_t i = 0; i < far.size(); ++i) {
    t.advance_clock(1s);
    far[i] = true;
    t.update([&](fw::App& app) { app.notify(kept->id()); });
    native->refresh();
    t.run_until_parked();
  }
  // The sweep, 5 s after the pictures first came, once the window drew two more frames.
  t.advance_clock(1s);
  t.run_until_parked();
  for (int frames = 0; state.sized.size() == 4 && frames < 6 && native->refresh(); ++frames) {
    t.run_until_parked();
  }
  ASSERT_EQ(state.sized.size(), 2u);
  EXPECT_LE(state.sized_total, 2 * kEach);
  for (const char* name : {"2.png", "3.png"}) {
    EXPECT_TRUE(std::any_of(state.sized.begin(), state.sized.end(), [&](const auto& entry) {
      return same_origin(entry.first.origin, AssetName{name});
    })) << name;
  }
}

}  // namespace
}  // namespace vorl::components

namespace vorl::components {
namespace {

// A provider whose reads land after a delay of their own on the virtual clock.
struct SlowReader : ImageFileReader {
  fw::BackgroundExecutor background;
  explicit SlowReader(fw::BackgroundExecutor b) : background(std::move(b)) {}
  fw::Task<ImageFileBytes> read_image_file(std::filesystem::path path, std::uint64_t) override {
    const int index = path.stem().string().back() - '0';
    co_await background.timer(std::chrono::milliseconds(100 * (index + 1)));
    co_return png(60, 90);
  }
};

// A section of covers: given boxes, or (`follow`) a picture whose box follows it.
struct CoverSection {
  std::shared_ptr<SlowReader> reader;
  int covers = 3;
  bool follow = false;
  fw::AnyElement render(fw::Window&, fw::Context<CoverSection>&) {
    auto origin = [&](int i) -> ImageOrigin {
      return FileSystemFile{reader, "/d/cover" + std::to_string(i) + ".png", 100, 1};
    };
    auto row = fw::div().id("section").flex().gap(fw::px(4));
    for (int i = 0; i < covers; ++i) {
      if (follow) {
        row.child(fw::div()
                      .id(fw::ElementId("follow", i))
                      .child(fw::AnyElement(fw::LoadedImg(
                          fw::ElementId("picture", i), [o = origin(i)](fw::Window& w, fw::App& a) {
                            return load_image_asset(o, 30, 45, w, a);
                          }))));
      } else {
        row.child(
            fw::div()
                .id(fw::ElementId("cover", i))
                .w(fw::px(30))
                .h(fw::px(45))
                .child(fw::AnyElement(SizedImageView{origin(i), 30, 45, true, std::nullopt})));
      }
    }
    return fw::AnyElement(std::move(row));
  }
};

class SizedImageViews : public ::testing::Test {
 protected:
  SizedImageViews()
      : reader(std::make_shared<SlowReader>(t.app().background())),
        section(t.app().new_entity<CoverSection>(CoverSection{reader})) {}

  fw::testing::TestWindow::Build build() {
    return [this](fw::Window&, fw::App&) {
      fw::StyleRefinement box;
      box.width = fw::px(200);
      box.height = fw::px(100);
      return fw::AnyElement(fw::div().child(fw::AnyView(section).cached(box)));
    };
  }
  std::uint64_t section_renders(fw::testing::TestWindow& w) {
    return w.window().render_count(section.id());
  }
  // Lets the next read land and draws what it notified.
  void land_next(fw::testing::TestWindow& w) {
    t.advance_clock(std::chrono::milliseconds(100));
    t.run_until_parked();
    w.draw();
  }

  fw::TestApp t;
  std::shared_ptr<SlowReader> reader;
  fw::Entity<CoverSection> section;
};

TEST_F(SizedImageViews, PicturesLandingOneAtATimeRenderOnlyTheirOwnViews) {
  fw::testing::TestWindow w(t, {200, 100}, build());
  t.run_until_parked();
  w.draw();
  const auto renders = section_renders(w);
  std::size_t pictures = 0;
  for (int i = 0; i < 3; ++i) {
    land_next(w);
    const auto& prims = w.window().scene().primitives;
    const auto now =
        static_cast<std::size_t>(std::count_if(prims.begin(), prims.end(), [](const auto& p) {
          const auto* image = std::get_if<fw::PaintImage>(&p.kind);
          return image && image->image;
        }));
    EXPECT_EQ(now, pictures + 1) << "after read " << i;
    pictures = now;
  }
  EXPECT_EQ(section_renders(w), renders) << "the section is replayed, never rendered again";
  EXPECT_TRUE(vorl::testing::frames_until_quiescent(w));

  // What the frame shows is what a window drawn from scratch shows.
  fw::testing::TestWindow fresh(t, {200, 100}, build());
  fresh.draw();
  EXPECT_EQ(w.window().scene().primitives, fresh.window().scene().primitives);
  EXPECT_EQ(w.find(fw::ElementId("cover", 2)), (fw::Bounds{{68, 0}, {30, 45}}));
}

TEST_F(SizedImageViews, APictureWhoseBoxFollowsItLaysOutItsSectionAgain) {
  t.update([&](fw::App& app) {
    section.update(app, [](CoverSection& s, fw::Context<CoverSection>&) {
      s.covers = 1;
      s.follow = true;
    });
  });
  fw::testing::TestWindow w(t, {200, 100}, build());
  t.run_until_parked();
  w.draw();
  const auto renders = section_renders(w);
  land_next(w);
  EXPECT_GT(section_renders(w), renders);
}

}  // namespace
}  // namespace vorl::components
