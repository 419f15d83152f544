/*
 * Checks the helpers behind image loading and the sweep that trims the image cache, without
 * reading files or using the network. The first tests are tables of inputs and results for key
 * sizes, origins, downscaling, format signatures and messages. The ImageSweep tests share a
 * fixture that holds one ImageCacheState: they record draws at chosen instants, run sweep_images
 * with a marker and a current time, and then look at which entries and byte totals are left. Time
 * is passed in as plain values, so nothing sleeps.
 */
#include "ui-library/components/image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "ui-library/components/image_file_reader.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;

TEST(ImageKeys, RoundUpToMultiplesOf32DevicePixels) {
  // Logical size times scale is rounded up to the next multiple of 32: 100 at 1.5 is 150 pixels,
  // which gives 160. An exact multiple such as 64 stays as it is, and zero, negative and NaN sizes
  // all land on the smallest key, 32.
  const std::tuple<float, float, std::uint32_t> cases[] = {
      {40, 1, 64},      {50, 1, 64}, {64, 1, 64}, {65, 1, 96},
      {100, 1.5f, 160}, {0, 1, 32},  {-5, 1, 32}, {std::nanf(""), 1, 32},
      {1, 2, 32},
  };
  for (auto [logical, scale, px] : cases) {
    EXPECT_EQ(image_key_pixels(logical, scale), px) << logical << " at " << scale;
  }
}

TEST(ImageKeys, OriginsCompareByTheirOwnRules) {
  // Only the address of a reader matters here, as two instances of the same type must count as
  // different providers. The coroutine body just satisfies the interface.
  struct NoReader : ImageFileReader {
    fw::Task<ImageFileBytes> read_image_file(std::filesystem::path, std::uint64_t) override {
      co_return std::unexpected(std::string("unused"));
    }
  };
  auto provider = std::make_shared<NoReader>();
  auto other = std::make_shared<NoReader>();
  auto bytes_a = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1});
  auto bytes_b = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{2});
  EXPECT_TRUE(same_origin(RemoteUri{"https://a/x"}, RemoteUri{"https://a/x"}));
  EXPECT_FALSE(same_origin(RemoteUri{"x"}, AssetName{"x"}));
  EXPECT_TRUE(same_origin(FilePath{"/a/b/c.png"}, FilePath{"/a/b/c.png"}));
  EXPECT_FALSE(same_origin(FilePath{"/a/b/c.png"}, FilePath{"/a/B/c.png"}));
  EXPECT_TRUE(
      same_origin(FileSystemFile{provider, "/f", 10, 5}, FileSystemFile{provider, "/f", 10, 5}));
  EXPECT_FALSE(
      same_origin(FileSystemFile{provider, "/f", 10, 5}, FileSystemFile{other, "/f", 10, 5}));
  // A file whose last field is empty differs from one where it is set, even when provider, path
  // and the other number agree.
  EXPECT_FALSE(
      same_origin(FileSystemFile{provider, "/f", 10, 5}, FileSystemFile{provider, "/f", 10, {}}));
  // Bytes by identity only.
  EXPECT_TRUE(same_origin(ImageBytes{bytes_a, 7}, ImageBytes{bytes_b, 7}));
  EXPECT_FALSE(same_origin(ImageBytes{bytes_a, 7}, ImageBytes{bytes_a, 8}));
}

TEST(ImageDownscale, OnlyStillPicturesBelowFourFifths) {
  using Size = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  // The larger of the two ratios wins, so the result covers the target: max(160/2000, 160/3000) is
  // 0.08, giving 160 by 240.
  EXPECT_EQ(downscaled_size(2000, 3000, 1, 160, 160), (Size{{160, 240}}));
  EXPECT_EQ(downscaled_size(190, 190, 1, 160, 160), Size{});     // 0.842
  EXPECT_EQ(downscaled_size(200, 200, 1, 160, 160), Size{});     // exactly 0.8
  EXPECT_EQ(downscaled_size(2000, 3000, 12, 160, 160), Size{});  // an animation
  EXPECT_EQ(downscaled_size(0, 10, 1, 32, 32), Size{});
  // Zero frames gives no size, just as a zero width does in the case above.
  EXPECT_EQ(downscaled_size(10, 10, 0, 32, 32), Size{});
  // 32/10000 would make the height 0.0064, which is raised to 1.
  EXPECT_EQ(downscaled_size(10000, 2, 1, 32, 0), (Size{{32, 1}}));  // never below 1
}

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(ImageFormats, SignaturesInOrderAndTheUnsupportedOnesNamed) {
  using namespace std::string_view_literals;
  // The sv suffix keeps embedded zero bytes, where a plain C string would end at the first one.
  // The Avif literal is split in two because a hex escape takes in each hex digit that follows,
  // and the f of ftyp is one. Svg is the answer when no signature matches, which is why WAVE, P8
  // and empty data expect it.
  const std::tuple<std::string_view, ImageFormat, const char*> cases[] = {
      {"\x89PNG\r\n\x1a\nrest"sv, ImageFormat::Png, nullptr},
      {"\xFF\xD8\xFF\xE0"sv, ImageFormat::Jpeg, nullptr},
      {"GIF89a.."sv, ImageFormat::Gif, nullptr},
      {"GIF87a.."sv, ImageFormat::Gif, nullptr},
      {"RIFF\x10\0\0\0WEBPVP8 "sv, ImageFormat::WebP, nullptr},
      {"RIFF\x10\0\0\0WAVE"sv, ImageFormat::Svg, nullptr},
      {"MM\0\x2A"sv, ImageFormat::Tiff, nullptr},
      {"II\x2A\0"sv, ImageFormat::Tiff, nullptr},
      {"DDS |"sv, ImageFormat::Dds, "Unsupported image format Dds"},
      {"BM...."sv, ImageFormat::Bmp, nullptr},
      {"\0\0\1\0"sv, ImageFormat::Ico, nullptr},
      {"#?RADIANCE\n"sv, ImageFormat::Hdr, "Unsupported image format Hdr"},
      {"\0\0\0\x1c"
       "ftypavif"sv,
       ImageFormat::Avif, "Unsupported image format Avif"},
      {"\x76\x2F\x31\x01"sv, ImageFormat::OpenExr, "Unsupported image format OpenExr"},
      {"qoif...."sv, ImageFormat::Qoi, "Unsupported image format Qoi"},
      {"P1\n"sv, ImageFormat::Pnm, nullptr},
      {"P7\n"sv, ImageFormat::Pnm, nullptr},
      {"P8\n"sv, ImageFormat::Svg, nullptr},
      {"farbfeld"sv, ImageFormat::Farbfeld, "Unsupported image format Farbfeld"},
      {"<svg xmlns='http://www.w3.org/2000/svg'/>"sv, ImageFormat::Svg, nullptr},
      {""sv, ImageFormat::Svg, nullptr},
  };
  for (auto [data, format, message] : cases) {
    const auto b = bytes(data);
    EXPECT_EQ(detect_image_format(b), format) << data;
    EXPECT_EQ(unsupported_format_message(format),
              message ? std::optional<std::string>(message) : std::nullopt)
        << data;
  }
}

TEST(ImageMessages, StatusBodyAndSizeCap) {
  // The first line ends at the line break, and the blanks, tab and carriage return before it are
  // trimmed too.
  EXPECT_EQ(status_body_first_line("Not Found  \t\r\nmore\nlines"), "Not Found");
  EXPECT_EQ(status_body_first_line(""), "");
  EXPECT_EQ(too_large_message("/home/a/big.cbz"), "/home/a/big.cbz is too large to preview");
  // 64 MiB: 64 * 1024 * 1024.
  EXPECT_EQ(kMaxPreviewBytes, 67108864u);
}

std::shared_ptr<const fw::RenderImage> picture_of(std::uint64_t bytes) {
  // A one-row picture of `bytes` bytes.
  const auto width = static_cast<std::uint32_t>(bytes / 4);
  return fw::make_render_image(width, 1, {fw::ImageFrame{std::vector<std::uint8_t>(bytes, 0), {}}});
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty cache and its
// own totals.
class ImageSweep : public ::testing::Test {
 protected:
  ImageLoadKey key(const char* uri) { return {RemoteUri{uri}, 64, 64}; }
  // Records a draw without encoded bytes, so that only the decoded side of the cache is exercised.
  // A null picture makes an entry that counts 0 bytes.
  void drawn(const char* uri, std::shared_ptr<const fw::RenderImage> p, fw::Instant at) {
    note_image_drawn(state, key(uri), p, nullptr, at);
  }
  bool kept(const char* uri) { return state.sized.contains(key(uri)); }

  ImageCacheState state;
  fw::Instant t0{};
};

TEST_F(ImageSweep, NewestFirstWithinTheBudgetAndTheStaleOnesGo) {
  constexpr std::uint64_t kFour = 4ull << 20;
  drawn("C", picture_of(kFour), t0 + 1s);
  drawn("B", picture_of(kFour), t0 + 2s);
  drawn("A", picture_of(kFour), t0 + 3s);
  drawn("failed", nullptr, t0 + 1s);    // 0 bytes, 5 s old at the sweep
  drawn("older", nullptr, t0 + 500ms);  // more than 5 s old
  drawn("on screen", picture_of(kFour * 4), t0 + 7s);
  // Three pictures of 4 MiB and one of 16 MiB make 28 MiB, or 7 * kFour.
  EXPECT_EQ(state.sized_total, 7 * kFour);
  const fw::Instant marker = t0 + 6s;
  // Newest first, A and B take 8 MiB; C would bring that to 12 MiB and goes for its size, not its
  // age. The 16 MiB picture drawn after the marker does not use up the budget, or A and B would
  // not fit.
  SweepOutcome out = sweep_images(state, marker, t0 + 6s, {});
  EXPECT_TRUE(kept("A"));
  EXPECT_TRUE(kept("B"));
  EXPECT_FALSE(kept("C"));
  EXPECT_TRUE(kept("failed"));  // exactly 5 s is not more than 5 s
  EXPECT_FALSE(kept("older"));
  EXPECT_TRUE(kept("on screen"));  // drawn after the marker: kept whatever its size
  // C and "older".
  EXPECT_EQ(out.removed.size(), 2u);
  EXPECT_TRUE(out.removed_picture);
  EXPECT_EQ(state.sized_total, 2 * kFour + kFour * 4);
  // The oldest survivor from before the marker is "failed", drawn at 1 s. It is exactly 5 s old at
  // 6 s, so the next sweep is due one clock tick later.
  ASSERT_TRUE(out.next_sweep);
  // When the oldest kept entry from before the marker is more than 5 s old: that sweep removes it.
  EXPECT_EQ(*out.next_sweep, t0 + 1s + 5s + fw::Duration{1});
  EXPECT_GT(*out.next_sweep, t0 + 6s) << "a sweep due now would find nothing to do, again";
  out = sweep_images(state, marker, *out.next_sweep, {});
  EXPECT_FALSE(kept("failed"));
}

TEST_F(ImageSweep, ASmallerOlderPictureStillFitsAfterARemoval) {
  drawn("big", picture_of(6ull << 20), t0 + 3s);
  drawn("bigger", picture_of(5ull << 20), t0 + 2s);
  drawn("small", picture_of(1ull << 20), t0 + 1s);
  // 6 MiB fits, 6 + 5 does not, 6 + 1 does: the sweep passes over a picture that is too big and
  // goes on to older ones.
  sweep_images(state, t0 + 4s, t0 + 4s, {});
  EXPECT_TRUE(kept("big"));
  EXPECT_FALSE(kept("bigger"));
  EXPECT_TRUE(kept("small"));
}

TEST_F(ImageSweep, ARemovedPictureLoadsAgainAndCountsNothingMeanwhile) {
  drawn("x", picture_of(1024), t0);
  SweepOutcome out = sweep_images(state, t0 + 10s, t0 + 10s, {});
  // With the single entry removed there is nothing left to wait for.
  EXPECT_FALSE(out.next_sweep);
  EXPECT_FALSE(kept("x"));
  // The result is true when the draw made a new entry and false when it updated one, as the second
  // draw of the same key shows.
  EXPECT_TRUE(note_image_drawn(state, key("x"), nullptr, nullptr, t0 + 11s));  // a new entry
  EXPECT_EQ(state.sized_total, 0u);
  EXPECT_FALSE(note_image_drawn(state, key("x"), picture_of(1024), nullptr, t0 + 12s));
  EXPECT_EQ(state.sized_total, 1024u);
}

TEST_F(ImageSweep, TwoSizesOfOneKeyShareOneEntry) {
  // 40 and 50 both round up to 64, so the two keys are equal.
  const ImageLoadKey at40{RemoteUri{"u"}, image_key_pixels(40, 1), image_key_pixels(40, 1)};
  const ImageLoadKey at50{RemoteUri{"u"}, image_key_pixels(50, 1), image_key_pixels(50, 1)};
  EXPECT_TRUE(note_image_drawn(state, at40, nullptr, nullptr, t0));
  EXPECT_FALSE(note_image_drawn(state, at50, nullptr, nullptr, t0));
  EXPECT_EQ(state.sized.size(), 1u);
}

TEST_F(ImageSweep, EncodedBytesAreTrimmedOnlyOverTheirBudget) {
  auto body = [](std::size_t n) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(n, 0));
  };
  // The decoded budget is far too large to matter, which leaves the 100-byte encoded budget as the
  // one limit at work.
  const ImageCacheLimits limits{.decoded_budget = 1ull << 30, .encoded_budget = 100};
  note_image_drawn(state, key("new"), picture_of(4), body(60), t0 + 3s);
  note_image_drawn(state, key("mid"), picture_of(4), body(30), t0 + 2s);
  note_image_drawn(state, key("old"), picture_of(4), body(30), t0 + 1s);
  EXPECT_EQ(state.source_bytes_total, 120u);
  // 60 + 30 + 30 is 120, so the least recently drawn body goes. The remaining 90 are within the
  // budget and trimming stops there.
  sweep_images(state, t0 + 4s, t0 + 4s, limits);
  EXPECT_EQ(state.source_bytes_total, 90u);
  EXPECT_FALSE(state.source_bytes.contains(RemoteUri{"old"}));
  EXPECT_TRUE(state.source_bytes.contains(RemoteUri{"mid"}));
  // Within the budget nothing is touched.
  sweep_images(state, t0 + 4s, t0 + 4s, limits);
  EXPECT_EQ(state.source_bytes.size(), 2u);
}

}  // namespace
}  // namespace vorl::components
