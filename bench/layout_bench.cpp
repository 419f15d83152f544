// Layout of a library grid of cards (a wrapping row of cover, title, meta row and badge), in full
// and after one title changed. Goals: a full layout of 10,000 nodes under 5 ms, the relayout after
// one leaf change under 0.5 ms, and full layout time growing linearly with the node count.
// Also the rows of the library's list as a scroll frame brings them: built into slots that held
// other nodes, each laid out on its own, nothing kept.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "framework/layout/layout_tree.h"

namespace {

using namespace fw::layout;

constexpr int kNodesPerCard = 7;

// A title of `chars` characters, 7 px each, 18 px lines, wrapping by whole words of 6 characters.
fw::Size measure_title(int chars, KnownSize known, AvailableSize avail) {
  float full = 7.0f * static_cast<float>(chars);
  float limit = known.width                                            ? *known.width
                : avail.width.is_definite()                            ? avail.width.value
                : avail.width.kind == AvailableSpace::Kind::MinContent ? 42.0f
                                                                       : full;
  float lines = std::max(1.0f, std::ceil(full / std::max(limit, 42.0f)));
  return {known.width.value_or(std::min(full, std::max(limit, 42.0f))), 18.0f * lines};
}

struct Library {
  LayoutTree tree;
  NodeId root{};
  std::vector<NodeId> titles;
  std::shared_ptr<std::vector<int>> title_chars;
};

void build(Library& lib, int cards) {
  lib.tree.clear();
  lib.titles.clear();
  lib.title_chars = std::make_shared<std::vector<int>>(cards, 24);
  LayoutStyle grid;
  grid.display = Display::Flex;
  grid.flex_wrap = FlexWrap::Wrap;
  grid.column_gap = grid.row_gap = px(12);
  grid.padding = all_edges(px(16));

  LayoutStyle card;
  card.display = Display::Flex;
  card.flex_direction = FlexDirection::Column;
  card.width = px(160);
  card.border = {1, 1, 1, 1};
  LayoutStyle cover;
  cover.aspect_ratio = 0.7f;
  LayoutStyle title;
  title.margin.top = px(6);
  title.padding = all_edges(px(4));
  LayoutStyle meta;
  meta.display = Display::Flex;
  meta.column_gap = px(4);
  meta.align_items = Align::Center;
  LayoutStyle chip;
  chip.width = px(28);
  chip.height = px(14);
  LayoutStyle rest;
  rest.flex_grow = 1;
  rest.height = px(12);
  LayoutStyle badge;
  badge.position = Position::Absolute;
  badge.inset.top = px(6);
  badge.inset.inline_end = px(6);
  badge.width = px(20);
  badge.height = px(20);

  std::vector<NodeId> card_ids;
  for (int i = 0; i < cards; ++i) {
    auto c = lib.tree.new_node(cover);
    auto t = lib.tree.new_leaf(title, [chars = lib.title_chars, i](KnownSize k, AvailableSize a) {
      return measure_title((*chars)[static_cast<std::size_t>(i)], k, a);
    });
    lib.titles.push_back(t);
    NodeId meta_children[] = {lib.tree.new_node(chip), lib.tree.new_node(rest)};
    auto m = lib.tree.new_node(meta, meta_children);
    NodeId kids[] = {c, t, m, lib.tree.new_node(badge)};
    card_ids.push_back(lib.tree.new_node(card, kids));
  }
  lib.root = lib.tree.new_node(grid, card_ids);
}

const AvailableSize kWindow{AvailableSpace::definite(1280), AvailableSpace::definite(800)};

void BM_LayoutFull(benchmark::State& state) {
  int cards = static_cast<int>(state.range(0)) / kNodesPerCard;
  Library lib;
  for (auto _ : state) {
    state.PauseTiming();
    build(lib, cards);
    state.ResumeTiming();
    lib.tree.compute(lib.root, kWindow);
    benchmark::DoNotOptimize(lib.tree.layout(lib.root).size);
  }
  state.counters["nodes"] = static_cast<double>(lib.tree.node_count());
  state.SetComplexityN(static_cast<benchmark::IterationCount>(lib.tree.node_count()));
}
BENCHMARK(BM_LayoutFull)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Complexity();

// Building the tree and laying it out, as a frame does.
void BM_LayoutBuildAndFull(benchmark::State& state) {
  int cards = static_cast<int>(state.range(0)) / kNodesPerCard;
  Library lib;
  for (auto _ : state) {
    build(lib, cards);
    lib.tree.compute(lib.root, kWindow);
    benchmark::DoNotOptimize(lib.tree.layout(lib.root).size);
  }
  state.counters["nodes"] = static_cast<double>(lib.tree.node_count());
}
BENCHMARK(BM_LayoutBuildAndFull)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_LayoutAfterOneLeafChange(benchmark::State& state) {
  int cards = static_cast<int>(state.range(0)) / kNodesPerCard;
  Library lib;
  build(lib, cards);
  lib.tree.compute(lib.root, kWindow);
  std::size_t which = lib.titles.size() / 2;
  int chars = 24;
  for (auto _ : state) {
    chars = chars == 24 ? 60 : 24;  // the title now takes another number of lines
    (*lib.title_chars)[which] = chars;
    lib.tree.mark_dirty(lib.titles[which]);
    lib.tree.compute(lib.root, kWindow);
    benchmark::DoNotOptimize(lib.tree.layout(lib.root).size);
  }
  state.counters["nodes"] = static_cast<double>(lib.tree.node_count());
}
BENCHMARK(BM_LayoutAfterOneLeafChange)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A row of the library's list: a link around a cover, a title line and a line of badges, a
// progress bar, then a labelled button and an icon button, nested flex rows and columns as the
// page builds them.
struct RowStyles {
  LayoutStyle line, fill, link, content, cover, column, title_line, title, icon, meta, badge, label,
      progress, bar, button, icon_button;
  RowStyles() {
    line.display = Display::Flex;
    line.align_items = Align::Center;
    line.column_gap = line.row_gap = px(8);
    line.width = percent(100);
    fill.flex_grow = 1;
    fill.flex_basis = percent(0);
    fill.min_width = px(0);
    link.display = Display::Flex;
    link.flex_direction = FlexDirection::Column;
    link.border = {1, 1, 1, 1};
    content = line;
    content.column_gap = content.row_gap = px(12);
    content.padding = all_edges(px(8));
    cover.width = px(40);
    cover.height = px(60);
    cover.flex_shrink = 0;
    column.display = Display::Flex;
    column.flex_direction = FlexDirection::Column;
    column.flex_grow = 1;
    column.flex_basis = percent(0);
    column.min_width = px(0);
    column.row_gap = px(4);
    title_line = line;
    title_line.width = {};
    title_line.column_gap = px(6);
    title_line.min_width = px(0);
    title.min_width = px(0);
    title.overflow_x = Overflow::Hidden;
    icon.width = icon.height = px(14);
    meta = line;
    meta.width = {};
    meta.flex_wrap = FlexWrap::Wrap;
    badge.display = Display::Flex;
    badge.align_items = Align::Center;
    badge.padding = all_edges(px(6));
    badge.padding.top = badge.padding.bottom = px(0);
    badge.height = px(20);
    progress.width = px(120);
    progress.flex_shrink = 0;
    bar.height = px(8);
    bar.width = percent(100);
    button = badge;
    button.column_gap = px(4);
    button.height = px(28);
    icon_button = button;
    icon_button.width = px(28);
    icon_button.justify_content = Justify::Center;
  }
};

// A line of text `chars` wide, 7 px a character, 18 px high, cut to the width it is given.
NodeId text_leaf(LayoutTree& tree, int chars) {
  return tree.new_leaf(
      LayoutStyle{},
      [chars](KnownSize k, AvailableSize a) {
        float full = 7.0f * static_cast<float>(chars);
        float w = k.width ? *k.width : a.width.is_definite() ? std::min(full, a.width.value) : full;
        return fw::Size{w, 18.0f};
      },
      MeasureReads::WidthOnly);
}

NodeId list_row(LayoutTree& tree, const RowStyles& s, int i) {
  auto node = [&](const LayoutStyle& style, std::initializer_list<NodeId> kids) {
    return tree.new_node(style, std::span(kids.begin(), kids.size()));
  };
  NodeId title = node(s.title, {text_leaf(tree, 30 + i % 20)});
  NodeId title_line = node(s.title_line, {title, node(s.icon, {})});
  NodeId meta = node(s.meta, {node(s.badge, {text_leaf(tree, 7)}),
                              node(s.badge, {text_leaf(tree, 8)}),
                              node(s.badge, {text_leaf(tree, 6)}), text_leaf(tree, 14)});
  NodeId column = node(s.column, {title_line, meta});
  NodeId progress = node(s.progress, {node(s.bar, {})});
  NodeId content = node(s.content, {node(s.cover, {}), column, progress});
  NodeId fill = node(s.fill, {node(s.link, {content})});
  NodeId resume = node(s.button, {node(s.icon, {}), text_leaf(tree, 8)});
  return node(s.line, {fill, resume, node(s.icon_button, {node(s.icon, {})})});
}

// Eight rows, each laid out on its own in the list's width, into slots one place on from where
// the last frame's were: no node is kept.
void BM_LayoutNewListRows(benchmark::State& state) {
  const RowStyles styles;
  LayoutTree tree;
  const AvailableSize room{AvailableSpace::definite(1100), AvailableSpace::max_content()};
  bool shifted = false;
  for (auto _ : state) {
    tree.clear();
    if ((shifted = !shifted)) tree.new_node(LayoutStyle{});
    for (int i = 0; i < 8; ++i) {
      NodeId row = list_row(tree, styles, i);
      tree.compute(row, room);
      benchmark::DoNotOptimize(tree.layout(row).size);
    }
  }
  state.counters["nodes"] = static_cast<double>(tree.node_count());
}
BENCHMARK(BM_LayoutNewListRows)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
