#pragma once
// The reader benchmarks' live program (header only): Qt's off-screen platform at 1280 × 800 and
// scale 1, whose background work runs on real threads, over the services hub in a temporary data
// folder with the program's network side (nothing is fetched), and the window root; frames are
// painted into a window-sized image as the backing store gets them.

#include <QCoreApplication>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "app/reader/store/page_load.h"
#include "app/root.h"
#include "app/routes/route_query.h"
#include "app/settings/persisted.h"
#include "base/heap/heap.h"
#include "bench/offline_app.h"
#include "bench/offscreen_app.h"
#include "framework/app/application.h"
#include "framework/asset/asset_cache.h"
#include "framework/window/keymap.h"
#include "src/archives/local_library.h"
#include "src/archives/local_pages.h"
#include "ui-library/router/location.h"
#include "ui-library/router/outlet.h"

namespace velpra::bench {

inline constexpr fw::Size kLiveViewport{1280, 800};

inline double ms_of(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

inline fw::Keystroke bench_keystroke(std::string_view text) {
  fw::Keystroke k = *fw::parse_keystroke(text);
  if (k.key.size() == 1 && !k.modifiers.control) k.key_char = k.key;
  return k;
}

// The program's window root over the services hub, on the off-screen platform.
struct LiveReader {
  using Clock = std::chrono::steady_clock;
  OffscreenApp off{kLiveViewport};
  std::optional<bench::BenchLibrary> library;
  std::unique_ptr<fw::Window> window;
  std::optional<fw::Entity<ui::Root>> root;
  // Where the last frame's time went: the work handed to the UI thread (events, finished loads),
  // render, layout and paint of the scene, the painting into the backing image, and the release
  // of pictures after it.
  struct FramePhases {
    double events_ms = 0, draw_ms = 0, present_ms = 0, release_ms = 0;
    double cpu_ms = 0;  // the UI thread's own CPU time in the frame: far below the total, it waited
    double queued_ms = 0;  // the time it was ready to run but waited for a core
    double faults = 0;     // the pages the UI thread touched for the first time (minor faults)
    // The present's own share: the UI thread's CPU time in it, and the time it slept there (not
    // running and not waiting for a core: waiting for another thread, such as Qt's helpers that
    // a large fill is split across).
    double present_cpu_ms = 0, present_asleep_ms = 0;
    // The times another thread took the UI thread's core while it could still run.
    double preempted = 0;
    // The times the UI thread gave up its core to wait (a lock, a file, another thread).
    double blocked = 0;
    double total() const { return events_ms + draw_ms + present_ms + release_ms; }
  };
  FramePhases last;

  bool prepare() {
    fw::apply_allocator_settings();
    library = open_bench_library("velpra-reader-live");
    if (!library) return false;
    fw::App& app = *off.app;
    // The program's network side, which requests nothing for a local series: tall pages are
    // cut into tiles in its picture folder.
    install_offline_services(app, *library, ui::start::program_source_stack());
    app.update([](fw::App& a) { install_quiet_shell_services(a); });
    window = std::make_unique<fw::Window>(
        app, fw::WindowOptions{kLiveViewport, 16, 1, fw::layout::Direction::Ltr, off.text});
    root = app.update([&](fw::App& a) { return ui::new_root(*window, true, a); });
    window->set_root(fw::AnyView(*root));
    settle(std::chrono::seconds(5));
    return true;
  }
  ~LiveReader() {
    if (window) off.app->update([&](fw::App&) { window.reset(); });
    root.reset();
    if (library) {
      std::error_code ignored;
      std::filesystem::remove_all(library->folder, ignored);
    }
  }

  // The series folder imported into the library; the reader route of its first chapter at
  // `page`. `extracted` extracts the chapter's archive first, as an earlier open would have.
  std::optional<std::string> import_chapter(const std::filesystem::path& series,
                                            std::optional<std::uint32_t> page, bool extracted) {
    const std::filesystem::path local = library->folder / "local";
    const archives::LocalSource source{archives::LocalSource::Series{series}};
    auto imported = archives::import_local_source(*library->db, source, local,
                                                  static_cast<std::int64_t>(std::time(nullptr)));
    if (!imported || imported->chapters.empty()) return std::nullopt;
    const std::string chapter = imported->chapters.front().id.text;
    extracted_pages.clear();
    if (extracted) {
      auto pages = archives::local_chapter_pages(source, chapter, local);
      if (!pages) return std::nullopt;
      extracted_pages = std::move(*pages);
    }
    return vorl::router::fmt_location(
        ui::reader_route_path("local", imported->manga.id.text, chapter, page));
  }
  // The page files of the last chapter imported with `extracted`, in reading order.
  std::vector<std::filesystem::path> extracted_pages;

  // Cuts the tall ones among the extracted pages into tiles in the program's picture folder, the
  // page store's own load (`decode_page`) on four threads, as an earlier reading would have left
  // them; then hands the freed heap back, so that a memory figure started afterwards is the
  // reader's own. False when a page failed or nothing would be cut.
  bool cut_tiles() {
    const auto folder = ui::reader::page_tile_folder(
        off.app->update([](fw::App& a) { return ui::start::app_services(a); }));
    if (!folder || extracted_pages.empty()) return false;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> cutters;
    for (int k = 0; k < 4; ++k) {
      cutters.emplace_back([&] {
        for (std::size_t i = next++; i < extracted_pages.size(); i = next++) {
          if (!ui::reader::decode_page(extracted_pages[i], folder, {})) failed = true;
        }
      });
    }
    for (std::thread& cutter : cutters) cutter.join();
    velpra::heap::release_freed_pages();
    return !failed;
  }
  // The reader's default settings, changed by `change`.
  template <class Change>
  void set_defaults(Change&& change) {
    off.app->update([&](fw::App& a) {
      auto defaults = ui::settings::reader_settings_setting(a);
      auto chosen = defaults.get_untracked(a);
      change(chosen);
      defaults.set(chosen, a);
    });
  }
  void navigate(const std::string& href) {
    off.app->update([&](fw::App& a) {
      const auto router = root->read(a).outlet.read(a).router;
      router->navigate(vorl::router::parse_path_location(href), vorl::router::HistoryMode::push(),
                       a);
    });
  }
  // Leaves the reader and lets go of every picture nothing draws.
  void leave() {
    navigate("/");
    settle();
    off.app->update([](fw::App& a) { fw::release_unused_assets(a); });
  }

  // One frame as the program's window host makes it: the work handed to the UI thread, render
  // (of the views that changed), layout, paint, the present into the backing image, and the
  // release of the pictures the frame no longer draws. Its length.
  static double thread_cpu_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  }
  // The time this thread has waited for a core so far, from the scheduler's statistics.
  // The file stays open (one per thread), so that reading it inside a frame costs little.
  static double thread_queued_ms() {
    thread_local const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128];
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0) return 0;
    text[got] = '\0';
    unsigned long long running = 0, waiting = 0;
    if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2) return 0;
    return static_cast<double>(waiting) / 1e6;
  }
  // The times this thread was switched out while it could still run, so far.
  static double thread_preemptions() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_nivcsw);
  }
  // The times this thread gave up its core to wait, so far.
  static double thread_blocks() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_nvcsw);
  }
  // The minor page faults of this thread so far.
  static double thread_faults() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_minflt);
  }
  double frame() {
    const double faults_began = thread_faults();
    const double preempted_began = thread_preemptions();
    const double blocked_began = thread_blocks();
    const double cpu_began = thread_cpu_ms();
    const double queued_began = thread_queued_ms();
    const auto began = Clock::now();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const auto handled = Clock::now();
    const bool drew = window->needs_draw();
    if (drew) off.app->update([&](fw::App& a) { window->draw(a); });
    const auto drawn = Clock::now();
    const double present_cpu_began = thread_cpu_ms();
    const double present_queued_began = thread_queued_ms();
    off.present(*window);
    const auto presented = Clock::now();
    const double present_cpu = thread_cpu_ms() - present_cpu_began;
    const double present_queued = thread_queued_ms() - present_queued_began;
    if (drew) off.app->update([](fw::App& a) { fw::release_unused_assets(a); });
    const auto released = Clock::now();
    last = {ms_of(handled - began), ms_of(drawn - handled), ms_of(presented - drawn),
            ms_of(released - presented), thread_cpu_ms() - cpu_began,
            thread_queued_ms() - queued_began, thread_faults() - faults_began, present_cpu,
            std::max(0.0, ms_of(presented - drawn) - present_cpu - present_queued),
            thread_preemptions() - preempted_began, thread_blocks() - blocked_began};
    return ms_of(released - began);
  }
  // Waits up to `limit` for something to draw, as the program does; whether there is.
  bool wait(std::chrono::milliseconds limit) { return off.wait_for_frame(*window, limit); }
  // Frames whenever there is something to draw, for `span` of real time; their lengths.
  std::vector<double> run_for(std::chrono::milliseconds span) {
    std::vector<double> lengths;
    const auto ends = Clock::now() + span;
    while (Clock::now() < ends) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ends - Clock::now());
      if (wait(std::min(left, std::chrono::milliseconds(16)))) lengths.push_back(frame());
    }
    return lengths;
  }
  void settle(std::chrono::milliseconds limit = std::chrono::seconds(1)) {
    const auto ends = Clock::now() + limit;
    frame();
    while (Clock::now() < ends && wait(std::chrono::milliseconds(300))) frame();
  }

  // Page `number`'s picture painted, visible, in the last frame: a drawn picture of opacity
  // above 0 inside the box of one of its picture elements.
  bool painted(std::uint32_t number) const {
    const fw::ElementId id("page-image", static_cast<std::int64_t>(number) - 1);
    for (const auto& [gid, box] : window->drawn_elements()) {
      if (gid.path.empty() || !(gid.path.back() == id)) continue;
      for (const fw::Primitive& p : window->scene().primitives) {
        const auto* image = std::get_if<fw::PaintImage>(&p.kind);
        if (image == nullptr || !image->image || p.opacity <= 0) continue;
        const fw::Bounds& b = image->bounds;
        if (b.origin.x >= box.origin.x - 1 && b.origin.y >= box.origin.y - 1 &&
            b.origin.x + b.size.width <= box.origin.x + box.size.width + 1 &&
            b.origin.y + b.size.height <= box.origin.y + box.size.height + 1) {
          return true;
        }
      }
    }
    return false;
  }
  bool has_element(const fw::ElementId& id) const {
    for (const auto& [gid, bounds] : window->drawn_elements()) {
      if (!gid.path.empty() && gid.path.back() == id) return true;
    }
    return false;
  }
  // The pointer moved to `at`, no button held.
  void send_pointer(fw::Point at) {
    off.app->update([&](fw::App& a) { window->dispatch_event(fw::MouseMoveEvent{at, {}, {}}, a); });
  }
  bool send_key(std::string_view text) {
    const bool taken = off.app->update([&](fw::App& a) {
      return window->dispatch_event(fw::KeyDownEvent{bench_keystroke(text)}, a);
    });
    off.app->update(
        [&](fw::App& a) { window->dispatch_event(fw::KeyUpEvent{bench_keystroke(text)}, a); });
    return taken;
  }
};

}  // namespace velpra::bench
