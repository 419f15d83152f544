#pragma once
// Our flexbox layout engine. A LayoutTree holds nodes (a style, children, and for leaves with
// content of their own a measure callback) and computes each node's box. Layout is incremental:
// results are cached per node and input, and a change (a new style, new children, a dirty
// measure) clears only the caches of that node and its ancestors, so a relayout after one leaf
// changed visits the dirty path and the direct children along it.
//
// Results are in logical px: each node's border box, its location relative to its parent's border
// box. Not thread-safe: one tree is used by one thread.
//
// Baselines: a measured leaf may report its first baseline; a block, grid or flex box takes the
// first baseline of its content as CSS does, and items aligned `Baseline` in a flex row share one.
// They are worked out only where a baseline-aligned row asks, so other layouts pay nothing.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "framework/geometry/geometry.h"
#include "framework/layout/layout_style.h"
#include "framework/layout/stable_slots.h"

namespace fw::layout {

enum class NodeId : std::uint32_t {};

// How much room there is along one axis: a definite size, or the box's min-content or
// max-content size is asked for.
struct AvailableSpace {
  enum class Kind : std::uint8_t { Definite, MinContent, MaxContent };
  Kind kind = Kind::MaxContent;
  float value = 0;
  friend bool operator==(const AvailableSpace&, const AvailableSpace&) = default;

  static AvailableSpace definite(float v) { return {Kind::Definite, v}; }
  static AvailableSpace min_content() { return {Kind::MinContent, 0}; }
  static AvailableSpace max_content() { return {Kind::MaxContent, 0}; }
  bool is_definite() const { return kind == Kind::Definite; }
};

struct AvailableSize {
  AvailableSpace width;
  AvailableSpace height;
  friend bool operator==(const AvailableSize&, const AvailableSize&) = default;
};

// Sizes already fixed by the parent (absent: to be found).
struct KnownSize {
  std::optional<float> width;
  std::optional<float> height;
  friend bool operator==(const KnownSize&, const KnownSize&) = default;
};

// What a leaf's measure gives: its content size and, for content set in lines of text, how far
// its first baseline lies below the content box's top. The baseline must not depend on the room
// given: the engine keeps the last one a leaf reported.
struct Measured {
  Size size;
  std::optional<float> first_baseline;
  Measured() = default;
  Measured(Size s, std::optional<float> baseline = std::nullopt)  // NOLINT: a plain size converts
      : size(s), first_baseline(baseline) {}
};

// The content size of a leaf (text, an image) for the content-box sizes known and the room
// available; padding and border are added by the engine.
using MeasureFn = std::move_only_function<Measured(KnownSize known, AvailableSize available)>;

// What a leaf's measure reads: a text wraps by its width alone. A subtree whose leaves read no
// height, without a flex column or grid in it, is laid out once for any room left below it.
enum class MeasureReads : std::uint8_t { WidthAndHeight, WidthOnly };

struct NodeLayout {
  Point location;     // border box, relative to the parent's border box
  Size size;          // border box
  Size content_size;  // the extent of the children (for scrolling), padding included
};

struct LayoutOptions {
  float rem_size = 16;
  Direction direction = Direction::Ltr;  // for nodes that set none
};

class LayoutTree {
 public:
  LayoutTree();
  ~LayoutTree();
  LayoutTree(const LayoutTree&) = delete;
  LayoutTree& operator=(const LayoutTree&) = delete;

  NodeId new_node(const LayoutStyle& style, std::span<const NodeId> children = {});
  NodeId new_leaf(const LayoutStyle& style, MeasureFn measure,
                  MeasureReads reads = MeasureReads::WidthAndHeight);

  // Replacing a style or the children marks the node dirty (an equal style changes nothing).
  void set_style(NodeId node, const LayoutStyle& style);
  void set_children(NodeId node, std::span<const NodeId> children);
  void set_measure(NodeId node, MeasureFn measure,
                   MeasureReads reads = MeasureReads::WidthAndHeight);

  // Drops the cached results of `node` and its ancestors (for a leaf whose content changed).
  void mark_dirty(NodeId node);

  const LayoutStyle& style(NodeId node) const;
  std::span<const NodeId> children(NodeId node) const;
  std::optional<NodeId> parent(NodeId node) const;
  std::size_t node_count() const;

  // Lays out the tree under `root` in the room given (the root's border box); `root` is placed
  // at (0, 0).
  void compute(NodeId root, AvailableSize available, const LayoutOptions& options = {});

  // The result of the last compute() that reached the node.
  const NodeLayout& layout(NodeId node) const;

  // The node's border box origin relative to its topmost ancestor (the locations summed up the
  // tree), and that ancestor. Sums are kept until the tree next changes, so asking for every
  // node of a frame costs one step per node, not one per ancestor.
  struct Placement {
    Point origin;
    NodeId top{};
  };
  Placement placement(NodeId node) const;

  // Removes every node; ids start again from 0. A tree built again after it keeps the results
  // of each node built as it was: the same style, the same children in the same places (each
  // kept), and for a leaf a measure that answers what the last one was asked alike. So a tree
  // rebuilt every frame unchanged is laid out at the cost of those checks.
  void clear();

  // Lets go of the slots past the tree built now when they far outnumber its nodes (a tree of
  // a page since left), so that a window keeps no room for a tree it no longer builds. Gives
  // the bytes let go of.
  std::size_t release_spare();
  // The bytes of the slots held, built on or spare, with their lists.
  std::size_t held_bytes() const;

 private:
  struct Node;
  class Engine;
  Node& at(NodeId node);
  const Node& at(NodeId node) const;
  NodeId make_node(const LayoutStyle& style, std::span<const NodeId> children, bool leaf,
                   MeasureReads reads);
  // Works out again whether the node's and its ancestors' boxes ignore the room below them.
  void update_height_free(std::uint32_t index);
  // Slots [0, count_) hold the tree; up to old_count_ they held the last tree's nodes before.
  StableSlots<Node> nodes_;
  std::uint32_t count_ = 0;
  std::uint32_t old_count_ = 0;
  // Leaves kept from the last tree whose measures compute() has not checked yet.
  std::vector<NodeId> unchecked_;
  float rem_size_ = 0;
  struct Placed {
    Point origin;
    NodeId top{};
    std::uint32_t generation = 0;
  };
  mutable std::vector<Placed> placed_;
  mutable std::vector<std::uint32_t> placing_;
  std::uint32_t generation_ = 1;  // bumped whenever a location or a parent may change
};

}  // namespace fw::layout
