// The self-update's heavy steps: verifying a 300 MiB build (its length, BLAKE2b-512 of it and the
// Ed25519 signatures) as the background job does, the peak memory of downloading it from a
// loopback HTTPS server and verifying it (goal: the build's size plus 16 MiB, no second copy of
// the body), and the first frame of the update dialog with 20,000 characters of markdown notes.
// The signature comes from Debian's `minisign` with a key made for the run; without it the
// verification cases are skipped.
//
// Goals: verification under 1 s; peak under the build's size + 16 MiB; the dialog's first frame
// under 16.7 ms.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "app/app_update/app_update.h"
#include "bench/offscreen_app.h"
#include "bench/process_memory.h"
#include "framework/element/div.h"
#include "framework/window/view.h"
#include "framework/app/test_app.h"
#include "framework/io/asio_bridge.h"
#include "framework/io/io_runtime.h"
#include "src/net/testing/https_test_server.h"
#include "src/update/verify.h"
#include "ui-library/use/storage.h"

namespace {

namespace fs = std::filesystem;
using namespace velpra;
namespace app_update = velpra::ui::app_update;

constexpr std::uint64_t kBuildSize = 314'572'800;  // the largest build taken
constexpr std::string_view kVersion = "0.4.0";

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// A build of `kBuildSize` 'x' bytes (what the loopback server generates) signed by a key made
// for this run; none without minisign.
struct SignedBuild {
  std::string key;
  std::string signature;
};
const std::optional<SignedBuild>& signed_build() {
  static const std::optional<SignedBuild> made = []() -> std::optional<SignedBuild> {
    if (std::system("command -v minisign > /dev/null 2>&1") != 0) return std::nullopt;
    const fs::path dir = fs::temp_directory_path() / ("velpra-update-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
      std::ofstream out(dir / "build", std::ios::binary);
      const std::string chunk(1 << 20, 'x');
      for (std::uint64_t written = 0; written < kBuildSize; written += chunk.size()) out << chunk;
    }
    const std::string d = dir.string();
    const std::string command = "cd '" + d + "' && minisign -G -W -f -p k.pub -s k.key > /dev/null && " +
                                "minisign -S -s k.key -m build -t 'velpra " + std::string(kVersion) +
                                " linux-x64' -x build.minisig > /dev/null";
    std::optional<SignedBuild> out;
    if (std::system(command.c_str()) == 0) {
      std::string pub = read_all(dir / "k.pub");
      std::istringstream lines(pub);
      std::string line;
      std::getline(lines, line);
      std::getline(lines, line);
      out = SignedBuild{line, read_all(dir / "build.minisig")};
    }
    fs::remove_all(dir);
    return out;
  }();
  return made;
}

// The background job's verification of the whole build.
void BM_VerifyBuild300MiB(benchmark::State& state) {
  const auto& build = signed_build();
  if (!build) {
    state.SkipWithError("minisign is not installed");
    return;
  }
  const std::string bytes(kBuildSize, 'x');
  for (auto _ : state) {
    auto verified = update::verify_update(bytes, {kBuildSize, build->signature, kVersion}, build->key);
    if (!verified) state.SkipWithError("the build did not verify");
    benchmark::DoNotOptimize(verified);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBuildSize));
}
BENCHMARK(BM_VerifyBuild300MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// "Update now" to "Ready to go": the download from the loopback server, the verification on the
// background executor and the swap into a temporary folder, with the peak memory above the
// memory in use before.
void BM_DownloadVerifyInstall300MiB(benchmark::State& state) {
  const auto& build = signed_build();
  if (!build) {
    state.SkipWithError("minisign is not installed");
    return;
  }
  fw::TestApp t;
  net::testing::HttpsTestServer server(fw::io::io_context());
  server.route("/velpra", net::testing::TestAnswer{.generated_bytes = kBuildSize});
  const fs::path dir = fs::temp_directory_path() / ("velpra-install-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  vorl::use::set_storage_folder(t.app(), dir / "settings");
  const fs::path exe = dir / "velpra";
  std::ofstream(exe) << "#!/bin/sh\n";
  fs::permissions(exe, fs::perms(0755));

  app_update::AppUpdateBackEnd back_end;
  back_end.feed = app_update::release_feed_from(server.base_url() + "/latest.json", build->key);
  back_end.executable = exe;
  back_end.http.allow_loopback = true;
  back_end.http.extra_ca_pem = server.ca_pem();
  back_end.running_version = "0.3.1";
  t.update([&](fw::App& app) { app_update::install_app_update(app, false, back_end); });
  const auto entity = t.update([](fw::App& app) { return *app_update::global_update(app); });
  app_update::Release release{.version = std::string(kVersion), .date = "2026-12-01"};
  release.builds.emplace("linux-x64", payloads::Build{*url::parse(server.base_url() + "/velpra"),
                                                      kBuildSize, build->signature});
  const auto shared = std::make_shared<const app_update::Release>(std::move(release));

  double peak_above = 0;
  for (auto _ : state) {
    state.PauseTiming();
    t.update([&](fw::App& app) {
      entity.read(app).state.set(app_update::UpdateState::of(app_update::UpdateState::Kind::Available, shared), app);
    });
    const double before = velpra::bench::current_memory_mb();
    velpra::bench::reset_peak_memory();
    state.ResumeTiming();
    t.update([&](fw::App& app) {
      entity.update(app, [](app_update::AppUpdate& u, fw::Context<app_update::AppUpdate>& cx) {
        u.install(cx.app());
      });
    });
    using Kind = app_update::UpdateState::Kind;
    const auto kind = [&] {
      return t.update([&](fw::App& app) { return entity.read(app).state.get_untracked(app).kind; });
    };
    t.run_until([&] { return kind() != Kind::Downloading; }, std::chrono::seconds(600));
    if (kind() != Kind::ReadyToRestart) state.SkipWithError("the update did not install");
    peak_above = std::max(peak_above, velpra::bench::peak_memory_mb() - before);
  }
  state.counters["peak_above_mib"] = peak_above;
  state.counters["goal_mib"] = static_cast<double>(kBuildSize) / (1 << 20) + 16;
  t.quit();
  fs::remove_all(dir);
}
BENCHMARK(BM_DownloadVerifyInstall300MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The dialog's first frame with long release notes, in a window that has not drawn before.
struct DialogHost {
  fw::Entity<app_update::AppUpdate> update;
  fw::AnyElement render(fw::Window&, fw::Context<DialogHost>&) {
    return fw::AnyElement(fw::div().size_full().child(fw::AnyView(update)));
  }
};

std::string long_notes() {
  std::string notes;
  for (int i = 0; notes.size() < 20'000; ++i) {
    notes += "## Changes in part " + std::to_string(i) + "\n\n";
    notes += "- Pages open **faster** from the library, with `covers` kept warm.\n";
    notes += "- The reader keeps its place after a [sync](https://example.org/sync).\n\n";
    notes += "A longer paragraph of plain text that wraps over several lines in the dialog, so ";
    notes += "that layout has real work to do for every block of the notes.\n\n";
  }
  notes.resize(20'000);
  return notes;
}

void BM_UpdateDialogFirstFrame(benchmark::State& state) {
  OffscreenApp f({1180, 760});
  const auto release = std::make_shared<const app_update::Release>(
      app_update::Release{.version = std::string(kVersion), .date = "2026-12-01", .notes = long_notes()});
  std::size_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<fw::Window>(
        *f.app, fw::WindowOptions{{1180, 760}, 16, 1, fw::layout::Direction::Ltr, f.text});
    auto host = f.app->update([&](fw::App& app) {
      auto update = app.new_entity<app_update::AppUpdate>([&](fw::Context<app_update::AppUpdate>& cx) {
        app_update::AppUpdate u{
            .state = vorl::use::Signal<app_update::UpdateState>(
                app_update::UpdateState::of(app_update::UpdateState::Kind::Available, release), app),
            .dialog_open = vorl::use::Signal<bool>(true, app)};
        u.back_end.running_version = "0.3.1";
        u.self = cx.weak_entity();
        return u;
      });
      return app.new_entity<DialogHost>(DialogHost{update});
    });
    w->set_root(fw::AnyView(host));
    ++n;
    state.ResumeTiming();
    f.app->update([&](fw::App& a) { w->draw(a); });
    f.paint(*w);
  }
  state.counters["notes_chars"] = 20'000;
}
BENCHMARK(BM_UpdateDialogFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
