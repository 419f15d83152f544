// The in-app file dialog over a real folder of 100,000 files on the local disk (page cache
// warm), in the off-screen Qt window at 1280 × 800 (the real scene renderer), inside the
// library's root component:
// - opening the dialog on that folder, to the first painted frame of the modal with its rows
//   (listing, sort and rows included); goal under 150 ms;
// - scrolling its list 20 rows a frame, whole frames at the 99th percentile; under 4 ms;
// - typing into the Location field inside that folder: listings made (1 is the goal), each typed
//   character to its painted frame (under 8 ms) and frames without a change of text (under 4 ms),
//   with the share of each drawn before painting;
// - selecting a 16 KiB text file: from its bytes arriving to its preview drawn (under 10 ms), and
//   the reads made when it is selected again (0 is the goal);
// - saving a 1 GiB file to a chosen place beside `cp` of the same file, and the longest the UI
//   thread's event loop was held meanwhile (under 2 ms).

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdlib>

#include "bench/file_browser_bench.h"
#include "bench/scratch_folder.h"
#include "framework/async/blocking_io.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/files/browser.h"
#include "ui-library/components/files/explorer/explorer.h"
#include "ui-library/components/files/explorer/explorer_view.h"
#include "ui-library/components/files/fs/local_file_system.h"
#include "ui-library/components/files/path_input.h"
#include "ui-library/components/files/save_file.h"
#include "ui-library/components/input/state.h"
#include "ui-library/components/input/view.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/scroll_spring.h"

namespace {

using namespace file_bench;
using namespace vorl::components;

constexpr std::size_t kFiles = 100'000;

Scratch& scratch() {
  static Scratch s;
  return s;
}

// 100,000 files, and a 16 KiB text file and a neighbour among them.
const fs::path& big_folder() {
  static const fs::path root = [] {
    const fs::path dir = scratch().path() / "big";
    fill_folder(dir, kFiles - 2);
    for (const char* name : {"0 notes.txt", "0 other.txt"}) {
      std::string text;
      while (text.size() < 16384) text += "A line of notes about the chapter order.\n";
      text.resize(16384);
      std::FILE* f = std::fopen((dir / name).c_str(), "wb");
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    return dir;
  }();
  return root;
}

void prepare_app() {
  static bool done = false;
  if (done) return;
  done = true;
  offscreen().app->update([](fw::App& a) {
    register_library_actions(a);
    register_text_input_bindings(a);
    register_file_explorer_keymap(a);
  });
}

// A dialog on the big folder over a file system of its own (so nothing is cached yet).
struct Dialog {
  std::shared_ptr<CountingFileSystem> fs = std::make_shared<CountingFileSystem>(
      std::make_shared<LocalFileSystem>(fw::blocking_io_executor()));
  std::optional<fw::OneshotReceiver<std::vector<fs::path>>> answer;

  Dialog(Frames& frames, bool preview = true) {
    show_window(frames);
    open(frames, preview);
  }
  // Only the window the dialog opens over, drawn; `open` opens it.
  struct Closed {};
  Dialog(Frames& frames, Closed) { show_window(frames); }

  static void show_window(Frames& frames) {
    prepare_app();
    frames.show([](fw::Window&, fw::App&) {
      return fw::AnyElement(vorl::components::App{}.child(fw::AnyElement(fw::div().size_full())));
    });
    frames.frame();
  }
  void open(Frames& frames, bool preview) {
    FileBrowserOptions options;
    options.fs = fs;
    options.start_dir = big_folder();
    options.files = true;
    options.preview = preview;
    options.places = std::vector<Place>{{scratch().path(), "Home", "i-lucide-house", {}}};
    offscreen().app->update(
        [&](fw::App& a) { answer.emplace(show_file_browser_modal(options, *frames.window, a)); });
  }
  fw::Entity<FileBrowser> browser() { return open_file_browsers(*offscreen().app).back(); }
  std::size_t rows() {
    auto* app = offscreen().app.get();
    auto open = open_file_browsers(*app);
    if (open.empty()) return 0;
    const auto& b = open.back().read(*app);
    return b.explorer ? b.explorer->read(*app).rows.size() : 0;
  }
  fw::Entity<FileExplorer> explorer() { return *browser().read(*offscreen().app).explorer; }
  void close(Frames& frames) {
    auto open = open_file_browsers(*offscreen().app);
    if (!open.empty()) {
      offscreen().app->update([&](fw::App& a) {
        open.back().update(a, [](FileBrowser& b, BrowserCx& cx) { cancel_file_browser(b, cx); });
      });
    }
    frames.pump_for(std::chrono::milliseconds(400));
    frames.frame();
  }
};

void BM_DialogOpen100kToFirstFrame(benchmark::State& state) {
  Frames frames;
  {
    Dialog warm(frames);
    frames.pump_until([&] { return warm.rows() == kFiles; });
    warm.close(frames);
  }
  for (auto _ : state) {
    // The window it opens over is on screen already: its own first frame is not the dialog's.
    state.PauseTiming();
    Dialog dialog(frames, Dialog::Closed{});
    state.ResumeTiming();
    const auto start = Clock::now();
    dialog.open(frames, true);
    frames.pump_until([&] { return dialog.rows() == kFiles; });
    state.SetIterationTime(ms_since(start) / 1000);
    state.PauseTiming();
    dialog.close(frames);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DialogOpen100kToFirstFrame)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_DialogScroll20RowsAFrame(benchmark::State& state) {
  Frames frames;
  Dialog dialog(frames);
  frames.pump_until([&] { return dialog.rows() == kFiles; });
  frames.pump_for(std::chrono::milliseconds(500));  // the modal's entrance
  frames.frame();
  const auto explorer = dialog.explorer();
  const fw::ScrollHandle scroll = explorer.read(*offscreen().app).scroll;
  const float row = explorer_row_metrics(explorer.read(*offscreen().app).size).row_height;
  scroll_20_rows_a_frame(state, frames, scroll, row, explorer.id());
  dialog.close(frames);
}
BENCHMARK(BM_DialogScroll20RowsAFrame)->Iterations(600)->Unit(benchmark::kMillisecond);

// A frame as `Frames::frame` makes it (drawn, then what changed painted as a window presents
// it); the time of its draw (render, layout and prepaint) alone, the rest being the painting.
double drawn_part(Frames& frames) {
  const auto start = Clock::now();
  if (frames.window->needs_draw())
    offscreen().app->update([&](fw::App& a) { frames.window->draw(a); });
  const double draw = ms_since(start);
  offscreen().present(*frames.window);
  return draw;
}

void BM_DialogTypingInTheLocationField(benchmark::State& state) {
  Frames frames;
  Dialog dialog(frames);
  frames.pump_until([&] { return dialog.rows() == kFiles; });
  frames.pump_for(std::chrono::milliseconds(500));
  frames.frame();
  auto* app = offscreen().app.get();
  const auto path_input = *dialog.browser().read(*app).path_input;
  const auto input = *path_input.read(*app).input;
  app->update([&](fw::App& a) { focus_input(input.read(a), *frames.window); });
  frames.frame();
  // The folder's path typed whole, then its listing.
  app->update([&](fw::App& a) { update_input_text(path_input, a, big_folder().native() + "/"); });
  frames.pump_until([&] { return path_input.read(*app).listing.has_value(); });
  const int listed = dialog.fs->listings;
  FrameTimes typed, still, typed_draw, still_draw;
  const std::string letters = "IMG_0";
  for (auto _ : state) {
    for (char c : letters) {
      // As the keyboard gives it: the unshifted key with Shift, and the character typed.
      fw::Keystroke stroke;
      stroke.key = c == '_' ? std::string("-") : std::string(1, static_cast<char>(std::tolower(c)));
      stroke.modifiers.shift = c == '_' || std::isupper(static_cast<unsigned char>(c));
      stroke.key_char = std::string(1, c);
      const auto start = Clock::now();
      app->update([&](fw::App& a) {
        frames.window->dispatch_event(fw::KeyDownEvent{stroke, false}, a);
      });
      typed_draw.ms.push_back(drawn_part(frames));
      typed.ms.push_back(ms_since(start));
      const auto quiet = Clock::now();
      offscreen().app->update([&](fw::App&) { frames.window->refresh(); });
      still_draw.ms.push_back(drawn_part(frames));
      still.ms.push_back(ms_since(quiet));
    }
    state.PauseTiming();
    for (std::size_t i = 0; i < letters.size(); ++i) {
      fw::Keystroke back = *fw::parse_keystroke("backspace");
      app->update([&](fw::App& a) {
        frames.window->dispatch_event(fw::KeyDownEvent{back, false}, a);
      });
      frames.frame();
    }
    state.ResumeTiming();
  }
  state.counters["listings"] = dialog.fs->listings - listed + 1;
  state.counters["typed_p99_ms"] = typed.p99();
  state.counters["unchanged_p99_ms"] = still.p99();
  state.counters["typed_draw_p99_ms"] = typed_draw.p99();
  state.counters["unchanged_draw_p99_ms"] = still_draw.p99();
  dialog.close(frames);
}
BENCHMARK(BM_DialogTypingInTheLocationField)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_DialogPreviewOf16KiBText(benchmark::State& state) {
  Frames frames;
  auto* app = offscreen().app.get();
  FrameTimes drawn;
  int again_reads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Dialog dialog(frames);  // a file system of its own: nothing read yet
    frames.pump_until([&] { return dialog.rows() == kFiles; });
    frames.pump_for(std::chrono::milliseconds(300));
    frames.frame();
    const auto explorer = dialog.explorer();
    auto select = [&](const char* name) {
      app->update([&](fw::App& a) {
        explorer.update(
            a, [&](FileExplorer& e, ExplorerCx& cx) { select_only(e, cx, big_folder() / name); });
      });
    };
    state.ResumeTiming();
    select("0 notes.txt");
    frames.frame();  // the preview asks for the text
    // From the read's answer to the painted frame that shows it.
    while (!frames.window->needs_draw()) QCoreApplication::processEvents(QEventLoop::AllEvents);
    const auto arrived = Clock::now();
    frames.frame();
    drawn.ms.push_back(ms_since(arrived));
    state.PauseTiming();
    // Away and back: the text comes from what was loaded.
    select("0 other.txt");
    frames.pump_for(std::chrono::milliseconds(50));
    frames.frame();
    const int before = dialog.fs->reads;
    select("0 notes.txt");
    frames.pump_for(std::chrono::milliseconds(50));
    frames.frame();
    again_reads = dialog.fs->reads - before;
    dialog.close(frames);
    state.ResumeTiming();
  }
  state.counters["drawn_after_bytes_p99_ms"] = drawn.p99();
  state.counters["reads_when_selected_again"] = again_reads;
}
BENCHMARK(BM_DialogPreviewOf16KiBText)->Iterations(5)->Unit(benchmark::kMillisecond);

// ---- Saving 1 GiB ----

const fs::path& gib_file() {
  static const fs::path file = [] {
    const fs::path p = scratch().path() / "big.bin";
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131);
    for (int i = 0; i < 1024; ++i) std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
    velpra::bench::settle_disk(p.parent_path());
    return p;
  }();
  return file;
}

// The last run's copy removed and the disk flushed, untimed, before each run.
void remove_settled(benchmark::State& state, const fs::path& target) {
  state.PauseTiming();
  std::error_code ignored;
  fs::remove(target, ignored);
  velpra::bench::settle_disk(target.parent_path());
  state.ResumeTiming();
}

void BM_SaveFile1GiB(benchmark::State& state) {
  Frames frames;
  const fs::path source = gib_file();
  const fs::path target = scratch().path() / "saved.bin";
  double held_max_ms = 0;
  for (auto _ : state) {
    remove_settled(state, target);
    std::optional<SaveFileOutcome> outcome;
    fw::Task<void> run = offscreen().app->update([&](fw::App& a) {
      auto answer = [](fs::path chosen) -> fw::Task<ChosenPath> { co_return chosen; }(target);
      auto job = save_to_chosen_path(source, std::move(answer), global_file_system(a), true);
      return a.spawn([&outcome, job = std::move(job)](fw::AsyncApp) mutable -> fw::Task<void> {
        outcome = co_await std::move(job);
      });
    });
    while (!outcome) {
      const auto start = Clock::now();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      held_max_ms = std::max(held_max_ms, ms_since(start));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!*outcome) state.SkipWithError("the save failed");
  }
  state.counters["ui_held_max_ms"] = held_max_ms;
}
BENCHMARK(BM_SaveFile1GiB)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Cp1GiB(benchmark::State& state) {
  const fs::path source = gib_file();
  const fs::path target = scratch().path() / "copied.bin";
  const std::string command = "cp '" + source.string() + "' '" + target.string() + "'";
  for (auto _ : state) {
    remove_settled(state, target);
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
  }
}
BENCHMARK(BM_Cp1GiB)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
