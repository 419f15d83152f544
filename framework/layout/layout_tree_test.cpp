#include "framework/layout/layout_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace fw::layout {
namespace {

const AvailableSize kRoom{AvailableSpace::definite(500), AvailableSpace::definite(400)};

// Every node's border box, in the order the nodes were made.
std::vector<Bounds> all_boxes(const LayoutTree& tree) {
  std::vector<Bounds> out;
  for (std::size_t i = 0; i < tree.node_count(); ++i) {
    const auto& l = tree.layout(static_cast<NodeId>(i));
    out.push_back({l.location, l.size});
  }
  return out;
}

// A wrapping row of cards, each a column of a measured title and a fixed box.
struct Cards {
  LayoutTree tree;
  NodeId root{};
  std::vector<NodeId> titles;
  std::shared_ptr<std::vector<float>> widths;  // each title's unwrapped width, 10 px lines
  std::shared_ptr<int> measures = std::make_shared<int>(0);
  Length card_width = px(100);
  static constexpr int kAskedAtMost = 3;  // questions a title's measure gets in a layout

  explicit Cards(int count) : widths(std::make_shared<std::vector<float>>(count, 60.0f)) {
    build();
  }

  // Builds the tree again from `widths` and `card_width`, as a window does every frame.
  void build() {
    tree.clear();
    titles.clear();
    LayoutStyle row;
    row.display = Display::Flex;
    row.flex_wrap = FlexWrap::Wrap;
    row.column_gap = row.row_gap = px(4);
    LayoutStyle card;
    card.display = Display::Flex;
    card.flex_direction = FlexDirection::Column;
    card.width = card_width;
    LayoutStyle box;
    box.height = px(30);
    box.width = percent(50);
    std::vector<NodeId> cards;
    for (std::size_t i = 0; i < widths->size(); ++i) {
      auto title = tree.new_leaf({}, [w = widths, m = measures, i](KnownSize k, AvailableSize a) {
        ++*m;
        float full = (*w)[i];
        float limit = k.width ? *k.width : a.width.is_definite() ? a.width.value : full;
        float lines = std::max(1.0f, std::ceil(full / std::max(limit, 1.0f)));
        return Size{k.width.value_or(std::min(full, limit)), 10 * lines};
      });
      titles.push_back(title);
      NodeId kids[] = {title, tree.new_node(box)};
      cards.push_back(tree.new_node(card, kids));
    }
    root = tree.new_node(row, cards);
  }

  std::vector<Bounds> boxes() const { return all_boxes(tree); }
};

TEST(LayoutTree, RelayoutAfterALeafChangeMatchesAFreshLayoutAndMeasuresOnlyThatLeaf) {
  Cards cards(12);
  cards.tree.compute(cards.root, kRoom);
  *cards.measures = 0;
  cards.tree.compute(cards.root, kRoom);
  EXPECT_EQ(*cards.measures, 0);  // nothing changed, nothing measured

  (*cards.widths)[5] = 250;  // three lines now
  cards.tree.mark_dirty(cards.titles[5]);
  cards.tree.compute(cards.root, kRoom);
  EXPECT_GT(*cards.measures, 0);
  EXPECT_LE(*cards.measures, 6);

  Cards fresh(12);
  (*fresh.widths)[5] = 250;
  fresh.tree.compute(fresh.root, kRoom);
  EXPECT_EQ(cards.boxes(), fresh.boxes());
  EXPECT_FLOAT_EQ(cards.tree.layout(cards.titles[5]).size.height, 30);
}

// A tree built again after clear() lays out as a fresh one whatever changed in between, and
// one built unchanged only has its measures asked what they were asked before.
TEST(LayoutTree, ATreeBuiltAgainLaysOutAsAFreshOne) {
  struct Case {
    const char* name;
    void (*change)(Cards&);
    float rem = 16;
  };
  const Case cases[] = {
      {"nothing", [](Cards&) {}},
      {"a title's text", [](Cards& c) { (*c.widths)[5] = 250; }},
      {"a title's text of the same width", [](Cards& c) { (*c.widths)[5] = 60; }},
      {"a card's width", [](Cards& c) { c.card_width = px(150); }},
      {"a card fewer", [](Cards& c) { c.widths->pop_back(); }},
      {"a card more", [](Cards& c) { c.widths->push_back(300); }},
      {"the rem size under rem widths", [](Cards& c) { c.card_width = rems(6); }, 20},
  };
  for (const Case& k : cases) {
    Cards cards(12);
    cards.card_width = rems(6);
    cards.build();
    cards.tree.compute(cards.root, kRoom);
    k.change(cards);
    cards.build();
    *cards.measures = 0;
    cards.tree.compute(cards.root, kRoom, {k.rem});
    Cards fresh(static_cast<int>(cards.widths->size()));
    *fresh.widths = *cards.widths;
    fresh.card_width = cards.card_width;
    fresh.build();
    fresh.tree.compute(fresh.root, kRoom, {k.rem});
    EXPECT_EQ(cards.boxes(), fresh.boxes()) << k.name;
    // Unchanged, each title is asked again only what it was asked before, and nothing more.
    if (&k == &cases[0]) { EXPECT_LE(*cards.measures, 12 * Cards::kAskedAtMost) << k.name; }
  }
}

// Boxes sized by percentages of their block, in a tree laid out again in other room and after a
// style changed in place, are where a fresh tree puts them: nothing resolved against the last
// block or style is kept.
TEST(LayoutTree, PercentBoxesFollowTheRoomAndAStyleChangedInPlace) {
  LayoutStyle row;
  row.display = Display::Flex;
  row.align_items = Align::Center;
  LayoutStyle side;
  side.width = percent(30);
  side.padding = all_edges(percent(5));
  side.margin = all_edges(px(3));
  LayoutStyle fill;
  fill.flex_grow = 1;
  fill.min_width = percent(10);
  fill.padding = all_edges(rems(0.5f));
  fill.height = px(20);
  LayoutStyle changed = side;  // resolved against the same block as before
  changed.margin = all_edges(px(9));
  changed.padding.left = percent(8);
  struct Built {
    LayoutTree tree;
    NodeId root{}, side{};
  };
  const auto build = [&](Built& b, const LayoutStyle& side_style) {
    b.tree.clear();
    NodeId inner = b.tree.new_node(fill);
    b.side = b.tree.new_node(side_style, std::span(&inner, 1));
    NodeId kids[] = {b.side, b.tree.new_node(fill)};
    b.root = b.tree.new_node(row, kids);
  };
  const auto fresh_boxes = [&](const LayoutStyle& side_style, AvailableSize room) {
    Built b;
    build(b, side_style);
    b.tree.compute(b.root, room);
    return all_boxes(b.tree);
  };
  const AvailableSize narrow{AvailableSpace::definite(300), AvailableSpace::max_content()};
  Built b;
  build(b, side);
  b.tree.compute(b.root, kRoom);
  b.tree.compute(b.root, narrow);
  EXPECT_EQ(all_boxes(b.tree), fresh_boxes(side, narrow)) << "in other room";
  b.tree.set_style(b.side, changed);
  b.tree.compute(b.root, narrow);
  EXPECT_EQ(all_boxes(b.tree), fresh_boxes(changed, narrow)) << "after a style change";
  b.tree.set_style(b.side, side);
  b.tree.compute(b.root, kRoom);
  EXPECT_EQ(all_boxes(b.tree), fresh_boxes(side, kRoom)) << "changed back, in the first room";
}

// A leaf whose measure answers anew is laid out again with its ancestors, also when a layout of
// another root came between building it and its parent.
TEST(LayoutTree, ALeafAnsweringAnewIsLaidOutAgainWithItsAncestors) {
  LayoutTree tree;
  auto width = std::make_shared<float>(40);
  const auto build = [&] {
    tree.clear();
    LayoutStyle row;
    row.display = Display::Flex;
    const NodeId leaf = tree.new_leaf({}, [width](KnownSize, AvailableSize) {
      return Size{*width, 10};
    });
    const NodeId other = tree.new_node(row);
    tree.compute(other, kRoom);
    NodeId kids[] = {leaf};
    const NodeId inner = tree.new_node(row, kids);
    NodeId outer_kids[] = {inner};
    const NodeId root = tree.new_node(row, outer_kids);
    tree.compute(root, kRoom);
    return std::pair(leaf, inner);
  };
  build();
  *width = 70;
  const auto [leaf, inner] = build();
  EXPECT_FLOAT_EQ(tree.layout(leaf).size.width, 70);
  EXPECT_FLOAT_EQ(tree.layout(inner).size.width, 70);
}

TEST(LayoutTree, AnEqualStyleChangesNothingAndANewOneRelaysOut) {
  Cards cards(3);
  cards.tree.compute(cards.root, kRoom);
  *cards.measures = 0;
  auto style = cards.tree.style(cards.root);
  cards.tree.set_style(cards.root, style);
  cards.tree.compute(cards.root, kRoom);
  EXPECT_EQ(*cards.measures, 0);

  // Percentages follow their parent's new size even though the child itself did not change.
  auto card = cards.tree.children(cards.root)[0];
  auto card_style = cards.tree.style(card);
  card_style.width = px(200);
  cards.tree.set_style(card, card_style);
  cards.tree.compute(cards.root, kRoom);
  EXPECT_FLOAT_EQ(cards.tree.layout(cards.tree.children(card)[1]).size.width, 100);
}

TEST(LayoutTree, DisplayNoneTakesNoSpace) {
  LayoutTree tree;
  LayoutStyle fixed;
  fixed.width = px(40);
  fixed.height = px(10);
  LayoutStyle none = fixed;
  none.display = Display::None;
  LayoutStyle row;
  row.display = Display::Flex;
  NodeId kids[] = {tree.new_node(fixed), tree.new_node(none), tree.new_node(fixed)};
  auto root = tree.new_node(row, kids);
  tree.compute(root, kRoom);
  EXPECT_FLOAT_EQ(tree.layout(kids[2]).location.x, 40);
  EXPECT_EQ(tree.layout(kids[1]).size, (Size{0, 0}));
}

}  // namespace
}  // namespace fw::layout

namespace fw::layout {
namespace {

// A 200 px scroller holding a 1000 px wide row: its content reaches 1000 px in either direction,
// so a right-to-left scroller can scroll over the overflow on its left.
TEST(LayoutTree, ContentSizeCountsOverflowOnEitherSide) {
  for (Direction dir : {Direction::Ltr, Direction::Rtl}) {
    LayoutTree tree;
    LayoutStyle wide;
    wide.width = px(1000);
    wide.height = px(10);
    wide.flex_shrink = 0;
    NodeId child = tree.new_node(wide);
    LayoutStyle scroller;
    scroller.display = Display::Flex;
    scroller.width = px(200);
    scroller.height = px(50);
    scroller.direction = dir;
    NodeId kids[] = {child};
    NodeId root = tree.new_node(scroller, kids);
    tree.compute(root, kRoom);
    EXPECT_EQ(tree.layout(root).content_size.width, 1000.0f) << static_cast<int>(dir);
    EXPECT_EQ(tree.layout(child).location.x, dir == Direction::Rtl ? -800.0f : 0.0f);
  }
}

// The placement is the sum of the locations up the tree, also after the tree moved its nodes
// (wrapping differently) or was given other children.
TEST(LayoutTree, APlacementFollowsEveryRelayoutAndNewChildren) {
  Cards c(6);
  auto summed = [&](NodeId n) {
    Point at = c.tree.layout(n).location;
    for (auto p = c.tree.parent(n); p; p = c.tree.parent(*p)) at = at + c.tree.layout(*p).location;
    return at;
  };
  auto expect_placements = [&] {
    for (std::size_t i = 0; i < c.tree.node_count(); ++i) {
      const auto n = static_cast<NodeId>(i);
      const auto placed = c.tree.placement(n);
      const Point want = summed(n);
      EXPECT_EQ(placed.origin.x, want.x) << i;
      EXPECT_EQ(placed.origin.y, want.y) << i;
    }
  };
  c.tree.compute(c.root, kRoom);
  expect_placements();
  const Point last = c.tree.placement(c.titles.back()).origin;
  c.tree.compute(c.root, {AvailableSpace::definite(210), AvailableSpace::definite(400)});
  expect_placements();
  EXPECT_NE(c.tree.placement(c.titles.back()).origin.y, last.y);

  // A node taken out of the tree is its own top; a new parent places it again.
  const auto kids = c.tree.children(c.root);
  std::vector<NodeId> kept(kids.begin() + 1, kids.end());
  const NodeId dropped = kids.front();
  c.tree.set_children(c.root, kept);
  EXPECT_EQ(c.tree.placement(dropped).top, dropped);
  c.tree.compute(c.root, kRoom);
  expect_placements();
  EXPECT_EQ(c.tree.placement(c.titles.back()).top, c.root);
}


// A list row: a wrapping title beside badges in a wrapping row, a baseline-aligned line and a
// pinned corner mark, in a block of rows, with every leaf a text that wraps by width alone.
struct ListRows {
  LayoutTree tree;
  NodeId root{};
  std::shared_ptr<int> measures = std::make_shared<int>(0);

  explicit ListRows(MeasureReads reads) {
    const auto text = [&](float full) {
      return tree.new_leaf(
          {},
          [full, m = measures](KnownSize k, AvailableSize a) {
            ++*m;
            float limit = full;  // its longest word is 30 px
            if (k.width) limit = *k.width;
            else if (a.width.is_definite()) limit = a.width.value;
            else if (a.width.kind == AvailableSpace::Kind::MinContent) limit = 30;
            const float lines = std::max(1.0f, std::ceil(full / std::max(limit, 1.0f)));
            return Measured{Size{k.width.value_or(std::min(full, limit)), 12 * lines}, 9.0f};
          },
          reads);
    };
    LayoutStyle row;
    row.display = Display::Flex;
    row.align_items = Align::Center;
    row.column_gap = px(8);
    row.padding = all_edges(px(6));
    LayoutStyle wrap_row = row;
    wrap_row.flex_wrap = FlexWrap::Wrap;
    wrap_row.padding = all_edges(px(0));
    wrap_row.flex_grow = 1;
    wrap_row.min_width = px(0);
    LayoutStyle line = row;
    line.align_items = Align::Baseline;
    LayoutStyle badge;
    badge.padding = all_edges(px(2));
    badge.border = {1, 1, 1, 1};
    LayoutStyle title;
    title.flex_grow = 1;
    title.flex_basis = percent(0);
    title.min_width = px(0);
    LayoutStyle mark;
    mark.position = Position::Absolute;
    mark.inset.top = px(2);
    mark.inset.right = px(2);
    std::vector<NodeId> rows;
    for (int i = 0; i < 6; ++i) {
      std::vector<NodeId> badges;
      for (int b = 0; b < 3; ++b) {
        NodeId label[] = {text(40.0f + 25.0f * static_cast<float>((i + b) % 4))};
        badges.push_back(tree.new_node(badge, label));
      }
      NodeId title_text[] = {text(120.0f + 90.0f * static_cast<float>(i))};
      const std::span<const NodeId> first_badge = std::span<const NodeId>(badges).first(1);
      NodeId line_kids[] = {text(50), tree.new_node(badge, first_badge)};
      NodeId mark_text[] = {text(10)};
      NodeId kids[] = {tree.new_node(title, title_text),
                       tree.new_node(wrap_row, std::span<const NodeId>(badges).subspan(1)),
                       tree.new_node(line, line_kids), tree.new_node(mark, mark_text)};
      rows.push_back(tree.new_node(row, kids));
    }
    root = tree.new_node({}, rows);
  }

  std::vector<Bounds> boxes() const { return all_boxes(tree); }
};

// Leaves that read no height lay out as the same leaves read as reading it, in less: the sizing
// pass and the layout that knows each row's height share their results.
TEST(LayoutTree, LeavesReadingNoHeightLayOutAlikeAndAreAskedLess) {
  for (const AvailableSize room :
       {kRoom, AvailableSize{AvailableSpace::definite(260), AvailableSpace::max_content()},
        AvailableSize{AvailableSpace::definite(900), AvailableSpace::definite(50)}}) {
    ListRows by_width(MeasureReads::WidthOnly);
    ListRows by_both(MeasureReads::WidthAndHeight);
    by_width.tree.compute(by_width.root, room);
    by_both.tree.compute(by_both.root, room);
    EXPECT_EQ(by_width.boxes(), by_both.boxes()) << room.width.value;
    EXPECT_LT(*by_width.measures, *by_both.measures) << room.width.value;
  }
}

// A leaf that reads the room below it is given that room, also when it joins a subtree whose
// leaves read none, or its measure replaces one that read none.
TEST(LayoutTree, ALeafReadingTheHeightIsGivenTheRoomBelowIt) {
  const auto by_room = [](KnownSize, AvailableSize a) {
    return Size{20, a.height.is_definite() ? a.height.value / 4 : 10};
  };
  const auto by_width = [](KnownSize, AvailableSize) { return Size{20, 10}; };
  struct Case {
    const char* name;
    // Puts the leaf under `holder` in place of `text`, after a layout.
    NodeId (*change)(LayoutTree&, NodeId holder, NodeId text, MeasureFn measure);
  };
  const Case cases[] = {
      {"a leaf put in",
       [](LayoutTree& tree, NodeId holder, NodeId, MeasureFn measure) {
         NodeId kids[] = {tree.new_leaf({}, std::move(measure))};
         tree.set_children(holder, kids);
         return kids[0];
       }},
      {"a measure replaced",
       [](LayoutTree& tree, NodeId, NodeId text, MeasureFn measure) {
         tree.set_measure(text, std::move(measure));
         return text;
       }},
  };
  for (const Case& k : cases) {
    LayoutTree tree;
    LayoutStyle row;
    row.display = Display::Flex;
    const NodeId text = tree.new_leaf({}, by_width, MeasureReads::WidthOnly);
    NodeId text_kids[] = {text};
    const NodeId holder = tree.new_node({}, text_kids);
    NodeId holder_kids[] = {holder};
    const NodeId line = tree.new_node(row, holder_kids);
    NodeId line_kids[] = {line};
    const NodeId root = tree.new_node({}, line_kids);
    tree.compute(root, kRoom);
    const NodeId leaf = k.change(tree, holder, text, by_room);
    tree.compute(root, kRoom);
    // Sized in the page's room (400 / 4), the line is 100 high; laid out in it, the leaf reads
    // 100 (a leaf given no room would be 10 high).
    EXPECT_FLOAT_EQ(tree.layout(leaf).size.height, 25) << k.name;
  }
}

// A leaf's layout takes what sizing it alike found: its measure is asked no question twice in a
// layout, whatever holds it, and it is laid out as asked.
TEST(LayoutTree, ALeafIsAskedNoQuestionTwiceInALayout) {
  LayoutStyle block;
  LayoutStyle badge;
  badge.padding = all_edges(px(2));
  LayoutStyle set_width;
  set_width.width = px(200);
  LayoutStyle row;
  row.display = Display::Flex;
  row.align_items = Align::Center;
  LayoutStyle tall_row = row;
  tall_row.height = px(40);
  LayoutStyle column = row;
  column.flex_direction = FlexDirection::Column;
  column.align_items = Align::Stretch;
  struct Case {
    const char* name;
    LayoutStyle outer, holder;
    Size leaf;  // its box once laid out
  };
  const Case cases[] = {
      {"a badge in a row", row, badge, {150, 12}},
      {"a badge in a row of a set height", tall_row, badge, {150, 12}},
      {"a block of a set width in a block", block, set_width, {200, 12}},
      {"a badge in a stretching column", column, badge, {496, 12}},
  };
  for (const Case& k : cases) {
    for (const MeasureReads reads : {MeasureReads::WidthOnly, MeasureReads::WidthAndHeight}) {
      LayoutTree tree;
      auto asked = std::make_shared<std::vector<std::pair<KnownSize, AvailableSize>>>();
      const NodeId text = tree.new_leaf(
          {},
          [asked](KnownSize known, AvailableSize avail) {
            asked->emplace_back(known, avail);
            const float limit = known.width                 ? *known.width
                                : avail.width.is_definite() ? avail.width.value
                                                            : 150.0f;
            return Size{std::min(150.0f, limit), limit < 150 ? 24.0f : 12.0f};
          },
          reads);
      NodeId kids[] = {text};
      NodeId holder[] = {tree.new_node(k.holder, kids)};
      NodeId outer[] = {tree.new_node(k.outer, holder)};
      tree.compute(tree.new_node({}, outer), kRoom);
      for (std::size_t i = 0; i < asked->size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
          EXPECT_FALSE((*asked)[i] == (*asked)[j]) << k.name << ": question " << i;
        }
      }
      EXPECT_EQ(tree.layout(text).size, k.leaf) << k.name;
    }
  }
}

// A measure is let go of once a smaller tree built after its own is cleared, as the element it
// reads may be gone by then.
TEST(LayoutTree, AMeasureIsLetGoOfWhenASmallerTreeIsCleared) {
  LayoutTree tree;
  auto element = std::make_shared<int>(0);
  const std::weak_ptr<int> watched = element;
  NodeId kids[] = {tree.new_node({}), tree.new_node({}),
                   tree.new_leaf({}, [held = std::move(element)](KnownSize, AvailableSize) {
                     return Size{10, 10};
                   })};
  tree.compute(tree.new_node({}, kids), kRoom);
  tree.clear();
  tree.compute(tree.new_node({}), kRoom);
  tree.clear();
  EXPECT_TRUE(watched.expired());
  // The slots it leaves serve a tree as large again.
  NodeId again[] = {tree.new_node({}), tree.new_node({}),
                    tree.new_leaf({}, [](KnownSize, AvailableSize) { return Size{30, 20}; })};
  const NodeId root = tree.new_node({}, again);
  tree.compute(root, kRoom);
  EXPECT_FLOAT_EQ(tree.layout(again[2]).size.height, 20);
  EXPECT_FLOAT_EQ(tree.layout(root).size.height, 20);
}

// The slots of a tree of thousands of cards go once the trees built are a fraction of it; a tree
// a few cards smaller keeps them, and the trees after lay out as fresh ones.
TEST(LayoutTree, ASmallTreeAfterAHugeOneLetsGoOfItsSlots) {
  Cards cards(4);
  cards.tree.compute(cards.root, kRoom);
  EXPECT_EQ(cards.tree.release_spare(), 0u);
  const std::size_t small = cards.tree.held_bytes();
  cards.widths->assign(20'000, 60.0f);
  cards.build();
  cards.tree.compute(cards.root, kRoom);
  const std::size_t huge = cards.tree.held_bytes();
  cards.widths->resize(19'000);
  cards.build();
  cards.tree.compute(cards.root, kRoom);
  EXPECT_EQ(cards.tree.release_spare(), 0u);
  EXPECT_GT(cards.tree.held_bytes(), huge / 10 * 9);
  cards.widths->resize(4);
  cards.build();
  cards.tree.compute(cards.root, kRoom);
  EXPECT_GT(cards.tree.release_spare(), 0u);
  EXPECT_LT(cards.tree.held_bytes(), huge / 20);
  EXPECT_LT(cards.tree.held_bytes(), small + (std::size_t{1} << 20));
  for (int n : {4, 5, 3000}) {
    cards.widths->assign(static_cast<std::size_t>(n), 60.0f);
    (*cards.widths)[1] = 250;
    cards.build();
    cards.tree.compute(cards.root, kRoom);
    Cards fresh(n);
    *fresh.widths = *cards.widths;
    fresh.build();
    fresh.tree.compute(fresh.root, kRoom);
    EXPECT_EQ(cards.boxes(), fresh.boxes()) << n;
  }
}

}  // namespace
}  // namespace fw::layout
