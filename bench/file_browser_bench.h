#pragma once
// What the file browser's frame benchmarks share: the off-screen Qt app at 1280 × 800, a window
// over a host view, real folders of many files in a scratch folder (the page cache warm after the
// first listing), a pump of the Qt event loop until a condition holds, and whole frames (draw,
// then painted with QPainter as the backing store gets it).

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/offscreen_app.h"
#include "bench/thread_cpu.h"
#include "framework/element/div.h"
#include "framework/window/view.h"
#include "framework/window/window.h"
#include "ui-library/components/scroll_spring.h"
#include "ui-library/components/files/fs/file_system.h"
#include "ui-library/testing/scratch.h"

namespace file_bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline constexpr fw::Size kViewport = {1280, 800};

inline OffscreenApp& offscreen() {
  static OffscreenApp app(kViewport);
  return app;
}

inline double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using Scratch = vorl::testing::ScratchFolder;

// `count` empty files of mixed names ("IMG_00042.jpg", "chapter 12.cbz", "Notes (3).txt", some
// with accents) in `folder`.
inline void fill_folder(const fs::path& folder, std::size_t count) {
  fs::create_directories(folder);
  const char* forms[] = {"IMG_{:05}.jpg", "chapter {}.cbz", "Notes ({}).txt",
                         "\xC3\xA9t\xC3\xA9 {}.png", "Vol.{} Ch.{}.zip"};
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = fmt::format(fmt::runtime(forms[i % 5]), i, i % 300);
    const int fd = ::open((folder / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    ::close(fd);
  }
}

// A view showing whatever element its builder makes.
struct Host {
  std::function<fw::AnyElement(fw::Window&, fw::App&)> build;
  fw::AnyElement render(fw::Window& w, fw::Context<Host>& cx) {
    if (!build) return fw::AnyElement(fw::div());
    return fw::AnyElement(fw::div().size_full().child(build(w, cx.app())));
  }
};

// One frame of a 60 Hz display.
inline constexpr auto kDisplayFrame = std::chrono::microseconds(16667);

struct Frames {
  std::optional<Clock::time_point> last_drawn;  // by `pump_until`
  fw::Entity<Host> host =
      offscreen().app->update([](fw::App& a) { return a.new_entity<Host>(Host{}); });
  std::unique_ptr<fw::Window> window;

  Frames() {
    auto& f = offscreen();
    window = std::make_unique<fw::Window>(
        *f.app, fw::WindowOptions{kViewport, 16, 1, fw::layout::Direction::Ltr, f.text});
    window->set_root(fw::AnyView(host));
  }
  ~Frames() {
    offscreen().app->update([&](fw::App& a) { host.update(a, [](Host& h, auto&) { h.build = {}; }); });
    window.reset();
  }
  void show(std::function<fw::AnyElement(fw::Window&, fw::App&)> build) {
    offscreen().app->update([&](fw::App& a) {
      host.update(a, [&](Host& h, fw::Context<Host>& cx) {
        h.build = std::move(build);
        cx.notify();
      });
    });
  }
  // Draws when the window asks for a frame, then paints; the frame's time in ms.
  double frame() {
    auto& f = offscreen();
    const auto start = Clock::now();
    if (window->needs_draw()) f.app->update([&](fw::App& a) { window->draw(a); });
    f.present(*window);
    return ms_since(start);
  }
  // Runs the event loop, drawing and painting what changed at most once a display frame (as a
  // window does on the display's beat, so an animation is not drawn as fast as the loop spins),
  // until `done` holds after a frame (or 60 s).
  void pump_until(const std::function<bool()>& done) {
    const auto give_up = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < give_up) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      const bool beat = !last_drawn || Clock::now() - *last_drawn >= kDisplayFrame;
      if (window->needs_draw() && beat) {
        last_drawn = Clock::now();
        offscreen().app->update([&](fw::App& a) { window->draw(a); });
        offscreen().present(*window);
        if (done()) return;
      } else if (!window->needs_draw() && done()) {
        return;
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    }
    std::fprintf(stderr, "gave up waiting\n");
  }
  // Runs the event loop without drawing for `d`.
  void pump_for(Clock::duration d) {
    const auto until = Clock::now() + d;
    while (Clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
};

// The UI thread's stretches while something runs: each turn of the event loop (all the work
// that was pending, with no input handled in between) and each frame drawn and presented, by the
// wall clock and the thread's processor time (a loaded machine stretches the wall clock alone).
struct UiStretches {
  double turn_max_ms = 0, turn_max_cpu_ms = 0;
  double frame_max_ms = 0, frame_max_cpu_ms = 0;
  int frames = 0;
  // Runs `command` (what a key press or a click does) as one turn of the loop.
  template <class F>
  void turn(F command) {
    const auto start = Clock::now();
    const double cpu = velpra::bench::thread_cpu_ms();
    command();
    turn_max_ms = std::max(turn_max_ms, ms_since(start));
    turn_max_cpu_ms = std::max(turn_max_cpu_ms, velpra::bench::thread_cpu_ms() - cpu);
  }
};

// Runs the event loop as the program's window does, drawing and presenting what changed on the
// display's beat, until `done` holds (or `limit` passes); every stretch of the UI thread noted.
// False when it gave up.
inline bool pump_measured(Frames& frames, const std::function<bool()>& done, UiStretches& out,
                          Clock::duration limit = std::chrono::minutes(2)) {
  const auto give_up = Clock::now() + limit;
  std::optional<Clock::time_point> last_drawn;
  while (!done()) {
    if (Clock::now() > give_up) return false;
    const auto turn = Clock::now();
    const double turn_cpu = velpra::bench::thread_cpu_ms();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    out.turn_max_ms = std::max(out.turn_max_ms, ms_since(turn));
    out.turn_max_cpu_ms = std::max(out.turn_max_cpu_ms, velpra::bench::thread_cpu_ms() - turn_cpu);
    if (frames.window->needs_draw() &&
        (!last_drawn || Clock::now() - *last_drawn >= kDisplayFrame)) {
      last_drawn = Clock::now();
      const double frame_cpu = velpra::bench::thread_cpu_ms();
      offscreen().app->update([&](fw::App& a) { frames.window->draw(a); });
      offscreen().present(*frames.window);
      out.frame_max_ms = std::max(out.frame_max_ms, ms_since(*last_drawn));
      out.frame_max_cpu_ms =
          std::max(out.frame_max_cpu_ms, velpra::bench::thread_cpu_ms() - frame_cpu);
      ++out.frames;
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  return true;
}

struct FrameTimes {
  std::vector<double> ms;
  double p99() {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[std::min(ms.size() - 1, static_cast<std::size_t>(0.99 * ms.size()))];
  }
  double max() { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// Whole frames of `view`'s list moved 20 rows of `row` px a frame (back to the top past the end),
// one a benchmark iteration; the 99th percentile and the longest frame are the counters.
inline void scroll_20_rows_a_frame(benchmark::State& state, Frames& frames,
                                   const fw::ScrollHandle& scroll, float row, fw::EntityId view) {
  FrameTimes times;
  float position = 0;
  for (auto _ : state) {
    position += 20 * row;
    if (position > scroll.max_offset().height) position = 0;
    vorl::components::set_scroll_position(scroll, 0, position);
    offscreen().app->update([&](fw::App&) { frames.window->mark_view_dirty(view); });
    times.ms.push_back(frames.frame());
  }
  state.counters["p99_ms"] = times.p99();
  state.counters["max_ms"] = times.max();
}

using vorl::components::DirEntry;
using vorl::components::FileSystemCapabilities;
using vorl::components::FolderWatch;
using vorl::components::FsTask;
using vorl::components::TrashedItem;

// A file system that counts the listings and reads asked of it.
class CountingFileSystem final : public vorl::components::FileSystem {
 public:
  explicit CountingFileSystem(std::shared_ptr<FileSystem> inner) : inner_(std::move(inner)) {}
  std::atomic<int> listings{0}, reads{0};

  FsTask<std::vector<DirEntry>> read_dir(const fs::path& dir) override {
    ++listings;
    return inner_->read_dir(dir);
  }
  FsTask<std::vector<DirEntry>> read_dir_sorted(const fs::path& dir) override {
    ++listings;
    return inner_->read_dir_sorted(dir);
  }
  FsTask<std::vector<DirEntry>> read_dir_sorted_early(
      const fs::path& dir, vorl::components::EarlyEntries early) override {
    ++listings;
    return inner_->read_dir_sorted_early(dir, std::move(early));
  }
  FsTask<std::string> read_limited(const fs::path& p, std::uint64_t max) override {
    ++reads;
    return inner_->read_limited(p, max);
  }
  FsTask<DirEntry> metadata(const fs::path& p) override { return inner_->metadata(p); }
  FsTask<void> write(const fs::path& p, std::string bytes) override {
    return inner_->write(p, std::move(bytes));
  }
  FsTask<void> create_file(const fs::path& p) override { return inner_->create_file(p); }
  FsTask<void> create_dir(const fs::path& p) override { return inner_->create_dir(p); }
  FsTask<void> rename(const fs::path& a, const fs::path& b) override { return inner_->rename(a, b); }
  FsTask<void> copy(const fs::path& a, const fs::path& b) override { return inner_->copy(a, b); }
  FsTask<std::optional<TrashedItem>> delete_entry(const fs::path& p, bool permanently) override {
    return inner_->delete_entry(p, permanently);
  }
  FsTask<void> restore_from_trash(const fs::path& p, std::optional<TrashedItem> item) override {
    return inner_->restore_from_trash(p, std::move(item));
  }
  FsTask<fs::path> canonical(const fs::path& p) override { return inner_->canonical(p); }
  FolderWatch watch(const fs::path& dir) override { return inner_->watch(dir); }
  FileSystemCapabilities capabilities() const override { return inner_->capabilities(); }

 private:
  std::shared_ptr<FileSystem> inner_;
};

}  // namespace file_bench
