// The accessibility tree of a big frame: a list of 5,000 rows, each a button named by its text,
// in a few groups. Building the tree from a frame's records, and comparing two trees where one row
// in ten has a new name (what the window does after each drawn frame while a reader may listen).
// Goal: both under 2 ms, a small part of a frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "framework/accessibility/accessibility.h"

namespace {

using namespace fw::accessibility;

constexpr int kRows = 5000;

std::vector<Entry> frame_records(int renamed_every) {
  std::vector<Entry> entries;
  entries.reserve(kRows * 3 + 100);
  Properties group{.role = Role::Group, .name = "Chapters"};
  Properties row{.role = Role::Button, .focusable = true};
  for (int g = 0; g < kRows / 100; ++g) {
    fw::GlobalElementId gid{{fw::ElementId("group", g)}};
    entries.push_back({Entry::Kind::Open,
                       std::make_shared<const fw::GlobalElementId>(gid),
                       true,
                       std::make_shared<const Properties>(group),
                       {{0, g * 100.0f}, {400, 100}},
                       {},
                       {}});
    for (int r = 0; r < 100; ++r) {
      int i = g * 100 + r;
      fw::GlobalElementId id = gid;
      id.path.emplace_back("row", i);
      entries.push_back({Entry::Kind::Open,
                         std::make_shared<const fw::GlobalElementId>(id),
                         true,
                         std::make_shared<const Properties>(row),
                         {{0, i * 1.0f}, {400, 1}},
                         {},
                         {}});
      bool renamed = renamed_every > 0 && i % renamed_every == 0;
      entries.push_back({Entry::Kind::Text,
                         {},
                         false,
                         {},
                         {},
                         "Chapter " + std::to_string(i) + (renamed ? " (read)" : ""),
                         {}});
      entries.push_back({Entry::Kind::Close, {}, false, {}, {}, {}, {}});
    }
    entries.push_back({Entry::Kind::Close, {}, false, {}, {}, {}, {}});
  }
  return entries;
}

void BM_BuildTree(benchmark::State& state) {
  auto entries = frame_records(0);
  for (auto _ : state) {
    auto tree = build_tree(entries, {1280, 800});
    benchmark::DoNotOptimize(tree);
  }
}
BENCHMARK(BM_BuildTree)->Unit(benchmark::kMillisecond);

void BM_DiffTrees(benchmark::State& state) {
  auto before = build_tree(frame_records(0), {1280, 800});
  auto after = build_tree(frame_records(10), {1280, 800});
  for (auto _ : state) {
    auto changes = diff_trees(before, after);
    benchmark::DoNotOptimize(changes);
  }
}
BENCHMARK(BM_DiffTrees)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
