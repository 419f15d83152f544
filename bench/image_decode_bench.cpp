// Decoding pictures: a 1500 × 2200 JPEG page at full and half size beside djpeg
// (libjpeg-turbo-progs) and vips (libvips-tools) on the same file, and an 800 × 12,000 webtoon
// strip as JPEG and PNG, with the steps that follow decoding (tent resampling, grey conversion,
// PNG tiles). The pictures are drawn and encoded when the program starts; nothing is committed.
// TurboJPEG in this process, with tjbench's default flags, is the yardstick of the page rows; the
// "versus" rows time the two one after the other in each round (so the machine's load falls on
// both alike) and print the ratio beside its goal of 1.10. The drawn-size row is the picture the
// reader asks for a page shown 800 px high (545 × 800): a scaled decode and the resampling after
// it. The tools run as their own processes, so their figures include starting up: the "startup"
// rows run them on a 16 × 16 picture to show that part. vips runs with one worker thread.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/images/decode.h"
#include "base/images/pixels.h"
#include "base/images/png.h"
#include "base/images/resample.h"
#include "framework/asset/image_asset.h"

extern char** environ;

namespace bench {
namespace {

namespace images = velpra::images;
using Bytes = std::vector<std::uint8_t>;

// A stand-in for a scanned page: paper, panel borders, screentone dots, hatching, soft shading
// and a little grain, so that the entropy-coded data is as busy as a real page's.
images::RgbaImage draw_page(std::uint32_t width, std::uint32_t height, bool colour) {
  images::RgbaImage image{width, height, Bytes(std::size_t{width} * height * 4)};
  std::uint32_t seed = 2024;
  auto noise = [&seed] {
    seed = seed * 1664525 + 1013904223;
    return static_cast<int>(seed >> 28) - 8;
  };
  const std::uint32_t panel_h = 550;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t panel = (y / panel_h) * 2 + (x < width / 2 ? 0 : 1);
      const std::uint32_t px = x % (width / 2);
      const std::uint32_t py = y % panel_h;
      int r = 248, g = 246, b = 240;
      const bool border = px < 8 || px >= width / 2 - 8 || py < 8 || py >= panel_h - 8;
      if (border) {
        r = g = b = 20;
      } else if (panel % 3 == 0) {
        // Screentone: dots on a 7-pixel grid, bigger towards the bottom.
        const int dx = static_cast<int>(px % 7) - 3, dy = static_cast<int>(py % 7) - 3;
        const int radius = 1 + static_cast<int>(py * 3 / panel_h);
        if (dx * dx + dy * dy <= radius * radius) r = g = b = 30;
      } else if (panel % 3 == 1) {
        // Hatching and a shaded sky.
        const int shade = 160 + static_cast<int>(py * 80 / panel_h);
        r = shade - 40;
        g = shade - 10;
        b = shade + 10;
        if ((px + py) % 11 < 2 && py > panel_h / 2) r = g = b = 40;
      } else {
        // Large shapes with outlines.
        const int cx = static_cast<int>(px) - static_cast<int>(width / 4);
        const int cy = static_cast<int>(py) - static_cast<int>(panel_h / 2);
        const int d = cx * cx + cy * cy;
        if (d < 150 * 150 && d > 144 * 144) {
          r = g = b = 15;
        } else if (d < 144 * 144) {
          r = 230;
          g = 190;
          b = 160;
        }
      }
      const int grain = noise();
      if (!colour) g = b = r = (r * 3 + g * 5 + b * 2) / 10;
      std::uint8_t* out = image.pixels.data() + (std::size_t{y} * width + x) * 4;
      out[0] = static_cast<std::uint8_t>(std::clamp(r + grain, 0, 255));
      out[1] = static_cast<std::uint8_t>(std::clamp(g + grain, 0, 255));
      out[2] = static_cast<std::uint8_t>(std::clamp(b + grain, 0, 255));
      out[3] = 255;
    }
  }
  return image;
}

Bytes encode_jpeg(const images::RgbaImage& image, int quality) {
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int failed =
      tjCompress2(handle, image.pixels.data(), static_cast<int>(image.width), 0,
                  static_cast<int>(image.height), TJPF_RGBA, &out, &size, TJSAMP_420, quality, 0);
  Bytes bytes;
  if (!failed) bytes.assign(out, out + size);
  tjFree(out);
  tjDestroy(handle);
  return bytes;
}

struct Fixtures {
  std::filesystem::path folder;
  Bytes page_jpeg;
  Bytes strip_jpeg;
  Bytes strip_png;
  std::string page_path;
  std::string tiny_path;

  Fixtures() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velpra-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("image_decode_bench: no temporary folder");
      std::exit(1);
    }
    folder = pattern;
    page_jpeg = encode_jpeg(draw_page(1500, 2200, true), 90);
    const images::RgbaImage strip = draw_page(800, 12000, true);
    strip_jpeg = encode_jpeg(strip, 90);
    strip_png = images::encode_png(strip).value_or(Bytes{});
    page_path = (folder / "page.jpg").string();
    tiny_path = (folder / "tiny.jpg").string();
    write(page_path, page_jpeg);
    write(tiny_path, encode_jpeg(draw_page(16, 16, true), 90));
  }
  ~Fixtures() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  static void write(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
};

Fixtures& fixtures() {
  static Fixtures instance;
  return instance;
}

void decode(benchmark::State& state, const Bytes& bytes, std::optional<images::PixelSize> cover) {
  images::DecodeOptions options;
  options.cover_size = cover;
  for (auto _ : state) {
    auto image = images::decode(bytes, options);
    if (!image) {
      state.SkipWithError(images::display(image.error()).c_str());
      return;
    }
    benchmark::DoNotOptimize(image->frames[0].image.pixels.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_Page_Ours_Full(benchmark::State& state) {
  decode(state, fixtures().page_jpeg, std::nullopt);
}
void BM_Page_Ours_Half(benchmark::State& state) {
  decode(state, fixtures().page_jpeg, images::PixelSize{750, 1100});
}

// The picture the painter draws: opaque BGRA straight from the decoder.
void BM_Page_OursPainter_Full(benchmark::State& state) {
  images::DecodeOptions options;
  options.jpeg_bgra = true;
  for (auto _ : state) benchmark::DoNotOptimize(images::decode(fixtures().page_jpeg, options));
}
void BM_Page_OursPainter_Half(benchmark::State& state) {
  images::DecodeOptions options;
  options.jpeg_bgra = true;
  options.cover_size = images::PixelSize{750, 1100};
  for (auto _ : state) benchmark::DoNotOptimize(images::decode(fixtures().page_jpeg, options));
}

// TurboJPEG in this process with tjbench's default flags, the yardstick of the two rows above
// (goal: ours within 1.10 times of it).
void turbojpeg(benchmark::State& state, int scale_denominator) {
  tjhandle handle = tjInitDecompress();
  const Bytes& jpeg = fixtures().page_jpeg;
  const int width = TJSCALED(1500, (tjscalingfactor{1, scale_denominator}));
  const int height = TJSCALED(2200, (tjscalingfactor{1, scale_denominator}));
  Bytes out(static_cast<std::size_t>(width) * height * 4);
  for (auto _ : state) {
    if (tjDecompress2(handle, jpeg.data(), jpeg.size(), out.data(), width, 0, height, TJPF_BGRA,
                      0) != 0) {
      state.SkipWithError(tjGetErrorStr2(handle));
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  tjDestroy(handle);
}
void BM_Page_TurboJpeg_Full(benchmark::State& state) { turbojpeg(state, 1); }
void BM_Page_TurboJpeg_Half(benchmark::State& state) { turbojpeg(state, 2); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The painter's decode and TurboJPEG's in turn, each round; their medians and the ratio. Arg: the
// scale's denominator (1 full size, 2 half).
void BM_Page_VersusTurboJpeg(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int denominator = static_cast<int>(state.range(0));
  const Bytes& jpeg = fixtures().page_jpeg;
  images::DecodeOptions options;
  options.jpeg_bgra = true;
  if (denominator > 1) options.cover_size = images::PixelSize{1500u / 2, 2200u / 2};
  tjhandle handle = tjInitDecompress();
  const tjscalingfactor factor{1, denominator};
  const int width = TJSCALED(1500, factor);
  const int height = TJSCALED(2200, factor);
  Bytes out(static_cast<std::size_t>(width) * height * 4);
  std::vector<double> ours, theirs;
  const auto ms = [](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
  };
  for (auto _ : state) {
    const auto began = Clock::now();
    auto image = images::decode(jpeg, options);
    const auto decoded = Clock::now();
    const int failed =
        tjDecompress2(handle, jpeg.data(), jpeg.size(), out.data(), width, 0, height, TJPF_BGRA, 0);
    const auto ended = Clock::now();
    if (!image || failed != 0) {
      state.SkipWithError("a decode failed");
      break;
    }
    if (image->frames[0].image.width != static_cast<std::uint32_t>(width)) {
      state.SkipWithError("the two decodes made pictures of different sizes");
      break;
    }
    benchmark::DoNotOptimize(image->frames[0].image.pixels.data());
    benchmark::DoNotOptimize(out.data());
    ours.push_back(ms(decoded - began));
    theirs.push_back(ms(ended - decoded));
  }
  tjDestroy(handle);
  if (ours.empty()) return;
  state.counters["ours_ms"] = median(ours);
  state.counters["turbojpeg_ms"] = median(theirs);
  state.counters["ratio"] = median(ours) / median(theirs);
  state.counters["goal_ratio"] = 1.10;
}

// The picture the reader draws for a page 800 px high, as its loader makes it.
void BM_Page_DrawnSize(benchmark::State& state) {
  const fw::DrawnImage drawn{545, 800, fw::ObjectFit::Fill};
  for (auto _ : state) {
    auto picture = fw::prepare_image(fixtures().page_jpeg, drawn);
    if (!picture) {
      state.SkipWithError(picture.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(picture->get());
  }
}

// Runs a program with its output thrown away; its exit status, or -1 when it could not start.
int run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> env;
  static std::string vips_threads = "VIPS_CONCURRENCY=1";
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  env.push_back(vips_threads.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void tool(benchmark::State& state, std::vector<std::string> arguments) {
  if (run(arguments) != 0) {
    state.SkipWithError((arguments[0] + " is not installed or failed").c_str());
    return;
  }
  for (auto _ : state) {
    if (run(arguments) != 0) {
      state.SkipWithError((arguments[0] + " failed").c_str());
      return;
    }
  }
}

void BM_Page_Djpeg_Full(benchmark::State& state) {
  tool(state, {"djpeg", "-outfile", "/dev/null", fixtures().page_path});
}
void BM_Page_Djpeg_Half(benchmark::State& state) {
  tool(state, {"djpeg", "-scale", "1/2", "-outfile", "/dev/null", fixtures().page_path});
}
void BM_Djpeg_Startup(benchmark::State& state) {
  tool(state, {"djpeg", "-outfile", "/dev/null", fixtures().tiny_path});
}
// "avg" reads every pixel, so the whole picture is decoded; "shrink" is vips's DCT scaling.
void BM_Page_Vips_Full(benchmark::State& state) {
  tool(state, {"vips", "avg", fixtures().page_path});
}
void BM_Page_Vips_Half(benchmark::State& state) {
  tool(state, {"vips", "avg", fixtures().page_path + "[shrink=2]"});
}
void BM_Vips_Startup(benchmark::State& state) {
  tool(state, {"vips", "avg", fixtures().tiny_path});
}

void BM_Strip_Jpeg(benchmark::State& state) { decode(state, fixtures().strip_jpeg, std::nullopt); }
void BM_Strip_Png(benchmark::State& state) { decode(state, fixtures().strip_png, std::nullopt); }

const images::RgbaImage& decoded_strip() {
  static const images::RgbaImage strip = images::decode(fixtures().strip_jpeg)->frames[0].image;
  return strip;
}

void BM_Strip_ResizeTentToHalf(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(images::resize_tent(decoded_strip(), {400, 6000}).pixels.data());
  }
}

void BM_Strip_ToGrey(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(images::to_grey(decoded_strip()).pixels.data());
}

// One 4,096-row tile of the strip, written the way tall pages are cut.
void BM_Strip_EncodeTilePngFast(benchmark::State& state) {
  const images::RgbaImage& strip = decoded_strip();
  const images::RgbaImage tile{
      strip.width, 4096,
      Bytes(strip.pixels.begin(), strip.pixels.begin() + std::size_t{strip.width} * 4096 * 4)};
  for (auto _ : state) {
    auto png = images::encode_png(tile, images::PngCompression::Fast);
    benchmark::DoNotOptimize(png->data());
    state.counters["bytes"] = static_cast<double>(png->size());
  }
}

BENCHMARK(BM_Page_Ours_Full)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Page_OursPainter_Full)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Page_TurboJpeg_Full)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Page_OursPainter_Half)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Page_TurboJpeg_Half)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Page_VersusTurboJpeg)->Arg(1)->Arg(2)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Page_DrawnSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Page_Djpeg_Full)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Page_Vips_Full)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Page_Ours_Half)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Page_Djpeg_Half)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Page_Vips_Half)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Djpeg_Startup)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Vips_Startup)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Strip_Jpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Strip_Png)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Strip_ResizeTentToHalf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Strip_ToGrey)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Strip_EncodeTilePngFast)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace bench

BENCHMARK_MAIN();
