/*
 * Turns a tree of styled nodes into boxes by recursive passes for block, flex, grid and absolutely
 * positioned children. LayoutTree::compute() first checks the leaves kept from the last tree, then
 * runs an Engine, whose compute() looks in a node's caches and on a miss resolves the box and
 * hands it to leaf, block, flex or grid; these call compute() again for their children. Sizing
 * passes return sizes alone; in a Layout pass the parent writes its children's locations, relative
 * to itself. Trees are built children first, and clear() leaves the old nodes in their slots so
 * that make_node can keep the results of unchanged ones. Edits between runs must end in
 * mark_dirty(), or an ancestor would answer from an outdated cache.
 */
#include "framework/layout/layout_tree.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "framework/diag/panic.h"

namespace fw::layout {
namespace {

// The parent value of a node that hangs under nothing. Loops that climb the tree stop at it, and
// make_node and set_children read it as free to be adopted.
constexpr std::uint32_t kNoParent = 0xFFFFFFFFu;
// Sizing results kept per node. One pass of a parent can ask a child for its min-content width,
// its max-content width and its height at the final width; with a single slot these would push
// each other out before the next pass could use them.
constexpr int kSizeSlots = 4;

}  // namespace

// Not in the anonymous namespace: LayoutTree::Node, a class of the header, caches by these.
namespace node_cache {

// Size: the border box alone. Baseline: the border box and the first baseline (no shortcut for
// known sizes, since the content must be walked). Layout: the boxes of the whole subtree.
enum class Mode : std::uint8_t { Size, Baseline, Layout };

// The inputs of one computation, packed into words so that a cache probe is a few integer
// compares: sizes as float bits (absent: a NaN pattern), room as float bits with the
// min-content and max-content kinds as patterns of their own.
struct CacheKey {
  // In make_key's order: known width and height, available width and height, parent width and
  // height. Bit 0 of flags is right-to-left, bit 1 is content_only. An input that changes a result
  // but is missing here would let a stale result be returned.
  std::array<std::uint32_t, 6> words{};
  std::uint8_t flags = 0;
  friend bool operator==(const CacheKey&, const CacheKey&) = default;
};

// baseline_known tells a node that has no baseline from one that was not asked for it; without it
// an empty baseline from a plain sizing would pass for an answer.
struct CacheEntry {
  CacheKey key;
  Size size;
  bool valid = false;
  bool baseline_known = false;  // computed in Mode::Baseline
  std::optional<float> baseline;
};

}  // namespace node_cache
using node_cache::CacheEntry;
using node_cache::CacheKey;
using node_cache::Mode;

namespace {

// Three different NaN bit patterns. A real size is not NaN, so no size packs to one of them, and
// an absent size, min-content and max-content stay distinct from each other.
constexpr std::uint32_t kAbsent = 0x7FC00001u;
constexpr std::uint32_t kMinContent = 0x7FC00002u;
constexpr std::uint32_t kMaxContent = 0x7FC00003u;

// An unknown size and a size of 0 must give different words: 0 packs to zero bits, an empty
// optional to kAbsent.
std::uint32_t pack(std::optional<float> v) {
  return v ? std::bit_cast<std::uint32_t>(*v) : kAbsent;
}
std::uint32_t pack(AvailableSpace a) {
  switch (a.kind) {
    case AvailableSpace::Kind::Definite:
      return std::bit_cast<std::uint32_t>(a.value);
    case AvailableSpace::Kind::MinContent:
      return kMinContent;
    case AvailableSpace::Kind::MaxContent:
      break;
  }
  return kMaxContent;
}

// The direction passed in is the box's own after inheritance, so a box that sets its direction
// keeps its key when the parent's changes. A right-to-left box sized by content alone gets flags
// 3.
CacheKey make_key(KnownSize known, AvailableSize avail, KnownSize parent, Direction dir,
                  bool content_only) {
  return {{pack(known.width), pack(known.height), pack(avail.width), pack(avail.height),
           pack(parent.width), pack(parent.height)},
          static_cast<std::uint8_t>((dir == Direction::Rtl ? 1 : 0) | (content_only ? 2 : 0))};
}

// The lower bound is applied last and so wins when the bounds cross, as CSS wants: 50 with lo 40
// and hi 30 gives 40. std::clamp is undefined for such bounds.
float clamp_size(float v, float lo, float hi) { return std::max(std::min(v, hi), lo); }

AvailableSpace normalised(AvailableSpace a) {
  if (!a.is_definite()) a.value = 0;
  return a;
}

// Takes padding, border or margins off definite room, stopping at 0: 15 less 20 leaves 0.
// Min-content and max-content have no amount to reduce and pass through.
AvailableSpace shrink(AvailableSpace a, float by) {
  if (a.is_definite()) a.value = std::max(0.0f, a.value - by);
  return a;
}

// Lists borrowed from the thread's spares for one pass and given back at its end, so that a
// tree laid out again allocates no lists. Nested passes borrow lists of their own. `Lists` is a
// list, or a record of lists with a clear().
template <class Lists>
class Spare {
 public:
  // Takes the most recently returned list together with its capacity. With none spare it starts
  // from an empty one, which joins the pool when this object ends.
  Spare() {
    auto& spare = spares();
    if (!spare.empty()) {
      lists_ = std::move(spare.back());
      spare.pop_back();
    }
  }
  // Cleared before it goes back, so a borrower can count on an empty list; clearing a vector keeps
  // its memory, which is the point of the pool.
  ~Spare() {
    lists_.clear();
    spares().push_back(std::move(lists_));
  }
  Spare(const Spare&) = delete;
  Spare& operator=(const Spare&) = delete;
  Lists& operator*() { return lists_; }
  Lists* operator->() { return &lists_; }

 private:
  // One pool for each list type and thread, so borrowing takes no lock.
  static std::vector<Lists>& spares() {
    thread_local std::vector<Lists> lists;
    return lists;
  }
  Lists lists_;
};

template <class T>
using Scratch = Spare<std::vector<T>>;

bool is_row(FlexDirection d) { return d == FlexDirection::Row || d == FlexDirection::RowReverse; }
bool is_reverse(FlexDirection d) {
  return d == FlexDirection::RowReverse || d == FlexDirection::ColumnReverse;
}

// The left and right sides with the logical sides applied for `dir`.
Length left_of(const LogicalEdges& e, Direction dir) {
  // A logical side that is set beats the physical one. With left 4 and inline_end 10, a
  // right-to-left box has 10 on its left, while a left-to-right box keeps 4 there and gets the 10
  // on its right.
  if (dir == Direction::Ltr && e.inline_start) return *e.inline_start;
  if (dir == Direction::Rtl && e.inline_end) return *e.inline_end;
  return e.left;
}
Length right_of(const LogicalEdges& e, Direction dir) {
  if (dir == Direction::Ltr && e.inline_end) return *e.inline_end;
  if (dir == Direction::Rtl && e.inline_start) return *e.inline_start;
  return e.right;
}

}  // namespace

namespace {

// Without short cuts: every node built asks, and a few compares in a row cost less than branches.
bool is_percent(Length l) { return l.unit == Length::Unit::Percent; }
bool is_percent(const std::optional<Length>& l) { return l && is_percent(*l); }
bool any_percent(const LogicalEdges& e) {
  return is_percent(e.top) || is_percent(e.right) || is_percent(e.bottom) || is_percent(e.left) ||
         is_percent(e.inline_start) || is_percent(e.inline_end);
}

}  // namespace

// A box's style resolved against its containing block.
struct ChildSizes {
  // Border-box sizes, already held within the limits below. Empty means auto, or a percentage of a
  // size that is not known yet.
  std::optional<float> width, height;
  float min_w = 0, max_w = kNoMax, min_h = 0, max_h = kNoMax;
  // Remember that a minimum was auto after min_w and min_h have been given a number: flex then
  // uses the content's minimum in its place.
  bool min_w_auto = false, min_h_auto = false;
  Edges<float> margin, pad;
  Edges<bool> auto_margin;
  // Padding plus border, both sides added up. The minimums are at least this large, so a border
  // box cannot become smaller than its own frame.
  float pb_w = 0, pb_h = 0;
  Direction dir = Direction::Ltr;
};

struct LayoutTree::Node {
  LayoutStyle style;
  // Whether the node's own box depends on its parent's width or height (through percentages);
  // when not, the parent's size is left out of the cache keys, so a parent that grows does not
  // make its children lay out again.
  bool uses_parent_width = false;
  bool uses_parent_height = false;

  // Replaces the style and what is derived from it alone. The size and layout caches are left as
  // they are, so the caller has to clear them, as set_style does through mark_dirty and make_node
  // through clear_cache.
  void set(const LayoutStyle& s) {
    style = s;
    resolved_valid = false;
    // Margins and paddings of all four sides count here, since even top and bottom percentages are
    // taken of the width. Insets and flex-basis are left out: the parent reads those when it
    // places or sizes the node, outside the node's own cache.
    uses_parent_width = is_percent(s.width) || is_percent(s.min_width) ||
                        is_percent(s.max_width) || any_percent(s.margin) || any_percent(s.padding);
    uses_parent_height =
        is_percent(s.height) || is_percent(s.min_height) || is_percent(s.max_height);
  }
  std::vector<NodeId> children;
  std::uint32_t parent = kNoParent;
  // The style resolved for the containing block last asked about, by its packed width and
  // height (absent where the style reads neither) and the direction the box inherits: a box is
  // resolved again in every pass of its parent, and mostly against the same block.
  ChildSizes resolved;
  std::array<std::uint32_t, 2> resolved_for{};
  Direction resolved_dir = Direction::Ltr;
  bool resolved_valid = false;
  MeasureFn measure;
  bool measure_reads_height = true;
  // Whether the node's boxes, and its subtree's, are the same for any available height: its
  // leaves read no height and no flex column or grid in it fits itself to the room. Its cache
  // keys then leave that room out, so a pass that knows its parent's height (the layout after
  // the sizing) finds what a pass that did not found.
  bool height_free = false;
  std::array<CacheEntry, kSizeSlots> sizes;
  // The entry to overwrite next. It goes round, 0 1 2 3 0, so the oldest sizing result is the one
  // replaced.
  std::uint8_t next_slot = 0;
  CacheEntry laid_out;
  // The result callers read. The size and content size come from the node's own pass, the location
  // from its parent after that pass. A child answered from laid_out thus keeps its size here and
  // still gets a new location.
  NodeLayout layout;
  // The first baseline the measure last reported, for a leaf whose sizes are both given.
  std::optional<float> leaf_baseline;
  bool leaf_baseline_known = false;
  // What the measure was asked since the caches were last cleared, and answered: a leaf built
  // again in the next tree keeps its results (and lets its ancestors keep theirs) when its new
  // measure answers every question alike. Past kMaxProbes the leaf is laid out afresh instead.
  struct Probe {
    KnownSize known;
    AvailableSize avail;
    Measured answer;
  };
  std::vector<Probe> probes;
  bool probes_full = false;
  // Built into the tree being made with the caches of the node it replaced.
  bool kept = false;

  // Drops what was derived from the style, the children or the measure. The probes go with the
  // caches because they are the questions behind those results. The last layout stays readable
  // until the next run writes it.
  void clear_cache() {
    for (auto& e : sizes) e.valid = false;
    resolved_valid = false;
    laid_out.valid = false;
    leaf_baseline_known = false;
    probes.clear();
    probes_full = false;
    kept = false;  // a parent built after this does not keep what was laid out from it
  }
  // Calls to the measure during a layout go through here so that they are recorded. After eight
  // probes the next question is answered but not kept; probes_full then stops make_node from
  // reusing the slot, as the record no longer covers what the caches rest on.
  Measured ask(KnownSize known, AvailableSize avail) {
    Measured answer = measure(known, avail);
    if (probes.size() < kMaxProbes) {
      probes.push_back({known, avail, answer});
    } else {
      probes_full = true;
    }
    return answer;
  }
  static constexpr std::size_t kMaxProbes = 8;
};

// One compute() run over the tree.
class LayoutTree::Engine {
 public:
  // Keeps references to both arguments, so an Engine must not outlive the compute() call that made
  // it.
  Engine(StableSlots<Node>& nodes, const LayoutOptions& options)
      : nodes_(nodes), options_(options) {}

  // `content_only` sizes the content alone, as if the node's own width and height were auto
  // (what a flex item's automatic minimum size is made of).
  Size compute(NodeId id, KnownSize known, AvailableSize avail, KnownSize parent, Mode mode,
               Direction inherited, bool content_only = false);

 private:
  // A node being computed: its inputs and resolved box.
  struct Box {
    NodeId id;
    // Starts as what the parent dictates, and compute_uncached then fills the gaps from the style
    // and the aspect ratio. Code after that can treat a value here as the final border-box size.
    KnownSize known;
    AvailableSize avail;
    KnownSize parent;
    Mode mode;
    Direction dir;
    bool content_only = false;
    Edges<float> pad, border;
    float pb_w = 0, pb_h = 0;
    float min_w = 0, max_w = kNoMax, min_h = 0, max_h = kNoMax;
    std::optional<float> baseline;  // below the border box's top; found in Mode::Baseline
  };

  // A flex child described along the container's axes instead of by left and top. The sides are
  // chosen once, when the item is made, so that the sums that follow run from start to end without
  // asking about direction.
  struct Item {
    NodeId id;
    const LayoutStyle* style;
    ChildSizes cs;
    float ms, me, cs_, ce;  // margins: main start/end, cross start/end
    bool auto_ms, auto_me, auto_cs, auto_ce;
    // The child's own sizes on the two axes, empty where it leaves them to the container or its
    // content.
    std::optional<float> size_main, size_cross;
    float min_main, max_main, min_cross, max_cross, pb_main;
    bool min_main_auto;
    bool auto_min_done = false;
    float auto_min = 0;
    // These are filled in order: basis is the size before flexing, hyp is basis within its limits
    // and decides the line breaks, target is the main size while and after flexing, and cross
    // follows from target.
    float basis = 0, hyp = 0, target = 0, cross = 0;
    bool frozen = false, stretched = false;
    Align align;
    bool by_baseline = false;  // takes part in the row's baseline alignment
    float ascent = 0;          // its baseline below its margin box's top
    float pos_main = 0, pos_cross = 0;
  };

  struct Line {
    // A half-open range of consecutive items. Lines are made in item order and do not overlap.
    std::size_t begin, end;
    float cross = 0;
    float pos = 0;
    float ascent = 0;  // the shared baseline below the line's top
  };

  // What one flex pass works in, borrowed as one: a pass of a box with a few children is short,
  // and borrowing each list on its own was a good part of it.
  struct FlexLists {
    std::vector<NodeId> children, absolutes;
    std::vector<Item> items;
    std::vector<Line> lines;
    std::vector<float> clamped;
    void clear() {
      children.clear();
      absolutes.clear();
      items.clear();
      lines.clear();
      clamped.clear();
    }
  };

  Node& node(NodeId id) { return nodes_[static_cast<std::uint32_t>(id)]; }

  // Inlined: returned through memory, the optional costs a store-forwarding stall per call, and
  // layout calls this tens of thousands of times a frame.
  [[gnu::always_inline]] std::optional<float> resolve(Length l, std::optional<float> basis) const {
    // A percentage of an unknown size comes out empty, the same as auto, so callers fall back to
    // the content. For example 50% of 300 is 150, and 2 rem at a rem size of 16 is 32.
    switch (l.unit) {
      case Length::Unit::Auto:
        return std::nullopt;
      case Length::Unit::Px:
        return l.value;
      case Length::Unit::Rem:
        return l.value * options_.rem_size;
      case Length::Unit::Percent:
        if (basis) return *basis * l.value;
        return std::nullopt;
    }
    return std::nullopt;
  }
  // For margins, paddings and gaps, where auto or an unknown percentage takes no space for now.
  // Auto margins get their share of free space later through auto_margin.
  [[gnu::always_inline]] float resolve0(Length l, std::optional<float> basis) const {
    return resolve(l, basis).value_or(0);
  }

  Edges<float> resolve_edges(const LogicalEdges& e, Direction dir,
                             std::optional<float> width) const {
    // Most margins and paddings are in px on every side (the zero defaults are).
    constexpr auto kPx = Length::Unit::Px;
    if (!e.inline_start && !e.inline_end && e.top.unit == kPx && e.right.unit == kPx &&
        e.bottom.unit == kPx && e.left.unit == kPx) {
      return {e.top.value, e.right.value, e.bottom.value, e.left.value};
    }
    return {resolve0(e.top, width), resolve0(right_of(e, dir), width), resolve0(e.bottom, width),
            resolve0(left_of(e, dir), width)};
  }

  ChildSizes resolve_child(const LayoutStyle& s, KnownSize cb, Direction parent_dir) const;
  // resolve_child for the node's style, kept with the node for the block it was last asked for.
  const ChildSizes& sizes_of(NodeId id, KnownSize cb, Direction parent_dir);
  Size compute_uncached(Box& b);
  Size leaf(Box& b);
  Size block(Box& b);
  Size flex(Box& b);
  Size grid(Box& b);
  void place_absolute(Box& b, Size size, NodeId child, Point static_pos, bool flex_parent);
  Point relative_offset(const LayoutStyle& s, Direction dir, KnownSize cb) const;
  float intrinsic_width(NodeId child, const ChildSizes& cs, AvailableSpace::Kind kind, KnownSize cb,
                        Direction dir);
  float auto_min_main(Item& it, bool row, KnownSize inner, AvailableSize inner_avail,
                      Direction dir);
  // Besides zeroing the box this drops the layout result. Otherwise a node shown again with the
  // same inputs would hit the cache and keep the zero box. The sizing entries may stay, as they
  // stand for no written layout.
  void hide(NodeId id) {
    auto& n = node(id);
    n.layout = {};
    n.laid_out.valid = false;
  }

  StableSlots<Node>& nodes_;
  const LayoutOptions& options_;
  // The first baseline of the node that compute() returned last (read right after a call in
  // Mode::Baseline).
  std::optional<float> baseline_;
};

// ---------------------------------------------------------------------------------------------

Size LayoutTree::Engine::compute(NodeId id, KnownSize known, AvailableSize avail, KnownSize parent,
                                 Mode mode, Direction inherited, bool content_only) {
  Node& n = node(id);
  const LayoutStyle& s = n.style;
  // Cleared first, so that the early returns below do not leave the baseline of a node computed
  // before.
  baseline_.reset();
  if (s.display == Display::None) {
    if (mode == Mode::Layout) hide(id);
    return {};
  }
  // Must come before the key is made. A child with a width in px then has the same parent words
  // whether its parent is 300 or 400 wide, and its cached result can still be found.
  if (!n.uses_parent_width) parent.width.reset();
  if (!n.uses_parent_height) parent.height.reset();
  if (n.height_free) avail.height = AvailableSpace::max_content();
  Box b{id,          known, {normalised(avail.width), normalised(avail.height)},
        parent,      mode,  s.direction.value_or(inherited),
        content_only};
  CacheKey key = make_key(b.known, b.avail, parent, b.dir, content_only);
  const bool with_baseline = mode == Mode::Baseline;
  // A finished layout answers a question for the size as well. The reverse does not hold for a
  // node with children: a sizing result says nothing about whether their boxes were written.
  if (n.laid_out.valid && n.laid_out.key == key &&
      (!with_baseline || n.laid_out.baseline_known)) {
    baseline_ = n.laid_out.baseline;
    return n.laid_out.size;
  }
  if (mode != Mode::Layout) {
    // An entry made for a baseline serves a plain size request too, but not the other way round.
    for (const auto& e : n.sizes) {
      if (e.valid && e.key == key && (!with_baseline || e.baseline_known)) {
        baseline_ = e.baseline;
        return e.size;
      }
    }
  } else if (n.children.empty()) {
    // A leaf's layout is its size: the sizing pass that asked alike answers it, and its measure
    // (a text's look-up) is not asked again.
    for (const auto& e : n.sizes) {
      if (!e.valid || e.key != key) continue;
      // Recorded as a layout result, so that the next Layout pass with the same inputs stops at
      // the check above.
      n.laid_out = {key, e.size, true, false, std::nullopt};
      n.layout.size = e.size;
      n.layout.content_size = e.size;
      return e.size;
    }
  }
  Size size = compute_uncached(b);
  // compute_uncached may have grown the node vector's users' references; look the node up again.
  Node& after = node(id);
  if (mode == Mode::Layout) {
    after.laid_out = {key, size, true, false, std::nullopt};
    after.layout.size = size;
  } else {
    // Sizing results rotate through their own slots and so cannot push out the one layout result,
    // which is the costly one to make again.
    after.sizes[after.next_slot] = {key, size, true, with_baseline, b.baseline};
    after.next_slot = static_cast<std::uint8_t>((after.next_slot + 1) % kSizeSlots);
  }
  baseline_ = b.baseline;
  return size;
}

Size LayoutTree::Engine::compute_uncached(Box& b) {
  Node& n = node(b.id);
  const LayoutStyle& s = n.style;
  // As the parent resolved the box (its direction is the box's own when the box sets none).
  {
    const ChildSizes& r = sizes_of(b.id, b.parent, b.dir);
    b.pad = r.pad;
    b.pb_w = r.pb_w;
    b.pb_h = r.pb_h;
    b.min_w = r.min_w;
    b.max_w = r.max_w;
    b.min_h = r.min_h;
    b.max_h = r.max_h;
  }
  b.border = s.border;

  // With content_only the style's width and height are passed over while its limits still apply,
  // so a box of width 200 can report that its content needs just 80.
  auto sw = b.content_only ? std::nullopt : resolve(s.width, b.parent.width);
  auto sh = b.content_only ? std::nullopt : resolve(s.height, b.parent.height);
  // What the parent has decided, a flexed or stretched size for instance, wins over the style. The
  // style fills in what is still open.
  if (!b.known.width && sw) b.known.width = clamp_size(*sw, b.min_w, b.max_w);
  if (!b.known.height && sh) b.known.height = clamp_size(*sh, b.min_h, b.max_h);
  // The ratio supplies the one missing side: width 200 at ratio 2 gives height 100, then held
  // within the limits. When both sides are known, or neither is, it changes nothing here.
  if (s.aspect_ratio && *s.aspect_ratio > 0 && !b.content_only) {
    if (b.known.width && !b.known.height) {
      b.known.height = clamp_size(*b.known.width / *s.aspect_ratio, b.min_h, b.max_h);
    } else if (b.known.height && !b.known.width) {
      b.known.width = clamp_size(*b.known.height * *s.aspect_ratio, b.min_w, b.max_w);
    }
  }
  // The saving that makes sizing cheap: with both sides known the content is not visited. A
  // baseline or a layout still needs the walk.
  if (b.mode == Mode::Size && b.known.width && b.known.height) {
    return {*b.known.width, *b.known.height};
  }
  // A node with a measure counts as a leaf even if it was given children; leaf() hides them in a
  // Layout pass.
  if (n.measure || n.children.empty()) return leaf(b);
  switch (s.display) {
    case Display::Flex:
      return flex(b);
    case Display::Grid:
      return grid(b);
    case Display::Block:
    case Display::None:
      break;
  }
  return block(b);
}

// The measure thinks in content boxes and layout in border boxes, so the frame is taken off on the
// way in and added on the way out. A known width of 100 with 20 of padding and border reaches the
// measure as 80.
Size LayoutTree::Engine::leaf(Box& b) {
  Node& n = node(b.id);
  Size size;
  KnownSize ck;
  if (b.known.width) ck.width = std::max(0.0f, *b.known.width - b.pb_w);
  if (b.known.height) ck.height = std::max(0.0f, *b.known.height - b.pb_h);
  AvailableSize ca{
      ck.width ? AvailableSpace::definite(*ck.width) : shrink(b.avail.width, b.pb_w),
      ck.height ? AvailableSpace::definite(*ck.height) : shrink(b.avail.height, b.pb_h)};
  // With both sides given the measure has no say in the size. It is asked for the baseline alone,
  // and once, as the answer is kept until the caches are cleared.
  if (b.known.width && b.known.height) {
    size = {*b.known.width, *b.known.height};
    if (b.mode == Mode::Baseline && n.measure && !n.leaf_baseline_known) {
      n.leaf_baseline = n.ask(ck, ca).first_baseline;
      n.leaf_baseline_known = true;
    }
  } else {
    // A node with neither measure nor children has empty content, so its box comes down to padding
    // and border or to its minimum.
    Measured measured = n.measure ? n.ask(ck, ca) : Measured{};
    n.leaf_baseline = measured.first_baseline;
    n.leaf_baseline_known = true;
    const Size content = measured.size;
    size.width = b.known.width.value_or(clamp_size(content.width + b.pb_w, b.min_w, b.max_w));
    if (b.known.height) {
      size.height = *b.known.height;
    } else if (n.style.aspect_ratio && *n.style.aspect_ratio > 0) {
      size.height = clamp_size(size.width / *n.style.aspect_ratio, b.min_h, b.max_h);
    } else {
      size.height = clamp_size(content.height + b.pb_h, b.min_h, b.max_h);
    }
  }
  if (b.mode == Mode::Baseline && n.leaf_baseline) {
    // The measure counts from the top of the content. With a border of 1, padding of 4 and a
    // measured baseline of 12, the box reports 17.
    b.baseline = b.border.top + b.pad.top + *n.leaf_baseline;
  }
  if (b.mode == Mode::Layout) {
    node(b.id).layout.content_size = size;
    for (NodeId c : node(b.id).children) hide(c);
  }
  return size;
}

// The order matters: the direction decides which logical sides apply, padding and border set the
// floor for the minimums, the minimums set the floor for the maximums, and sizes are clamped with
// both. The aspect ratio comes last, as it works from a clamped size.
ChildSizes LayoutTree::Engine::resolve_child(const LayoutStyle& s, KnownSize cb,
                                                                 Direction parent_dir) const {
  ChildSizes c;
  c.dir = s.direction.value_or(parent_dir);
  c.margin = resolve_edges(s.margin, c.dir, cb.width);
  auto is_auto = [](Length l) { return l.is_auto(); };
  // An auto margin has already become 0 in the margin above. These flags let the container find it
  // again and give it a share of the free space.
  c.auto_margin = {is_auto(s.margin.top), is_auto(right_of(s.margin, c.dir)),
                   is_auto(s.margin.bottom), is_auto(left_of(s.margin, c.dir))};
  c.pad = resolve_edges(s.padding, c.dir, cb.width);
  const auto& pad = c.pad;
  c.pb_w = pad.left + pad.right + s.border.left + s.border.right;
  c.pb_h = pad.top + pad.bottom + s.border.top + s.border.bottom;
  c.min_w_auto = s.min_width.is_auto();
  c.min_h_auto = s.min_height.is_auto();
  // With padding 10 and a border of 1 on both sides the minimum is at least 22, so a width of 5px
  // resolves to 22.
  c.min_w = std::max(resolve(s.min_width, cb.width).value_or(0), c.pb_w);
  c.max_w = std::max(resolve(s.max_width, cb.width).value_or(kNoMax), c.min_w);
  c.min_h = std::max(resolve(s.min_height, cb.height).value_or(0), c.pb_h);
  c.max_h = std::max(resolve(s.max_height, cb.height).value_or(kNoMax), c.min_h);
  c.width = resolve(s.width, cb.width);
  c.height = resolve(s.height, cb.height);
  if (c.width) c.width = clamp_size(*c.width, c.min_w, c.max_w);
  if (c.height) c.height = clamp_size(*c.height, c.min_h, c.max_h);
  if (s.aspect_ratio && *s.aspect_ratio > 0) {
    if (c.width && !c.height) c.height = clamp_size(*c.width / *s.aspect_ratio, c.min_h, c.max_h);
    if (c.height && !c.width) c.width = clamp_size(*c.height * *s.aspect_ratio, c.min_w, c.max_w);
  }
  return c;
}

// Remembers one answer per node. The reference points into the node and is overwritten when the
// same node is resolved for another block, which a nested compute() may do; a caller that goes on
// to compute the child therefore takes a copy.
const ChildSizes& LayoutTree::Engine::sizes_of(NodeId id, KnownSize cb, Direction parent_dir) {
  Node& n = node(id);
  // A side the style does not depend on is packed as absent, so a change of that side does not
  // cost a new resolve.
  const std::array<std::uint32_t, 2> block{pack(n.uses_parent_width ? cb.width : std::nullopt),
                                           pack(n.uses_parent_height ? cb.height : std::nullopt)};
  if (!n.resolved_valid || n.resolved_for != block || n.resolved_dir != parent_dir) {
    n.resolved = resolve_child(n.style, cb, parent_dir);
    n.resolved_for = block;
    n.resolved_dir = parent_dir;
    n.resolved_valid = true;
  }
  return n.resolved;
}

Point LayoutTree::Engine::relative_offset(const LayoutStyle& s, Direction dir, KnownSize cb) const {
  // Most boxes set no inset: every child placed asks.
  const LogicalEdges& e = s.inset;
  if (e.top.is_auto() && e.right.is_auto() && e.bottom.is_auto() && e.left.is_auto() &&
      !e.inline_start && !e.inline_end) {
    return {0, 0};
  }
  auto l = resolve(left_of(s.inset, dir), cb.width);
  auto r = resolve(right_of(s.inset, dir), cb.width);
  auto t = resolve(s.inset.top, cb.height);
  auto bt = resolve(s.inset.bottom, cb.height);
  float dx = 0;
  if (dir == Direction::Ltr) {
    // When both sides are set, the start side wins. With left 10 and right 5 the box moves 10 to
    // the right in left-to-right and 5 to the left in right-to-left; vertically top beats bottom.
    dx = l ? *l : (r ? -*r : 0);
  } else {
    dx = r ? -*r : (l ? *l : 0);
  }
  float dy = t ? *t : (bt ? -*bt : 0);
  return {dx, dy};
}

// The width of the child's margin box under a min-content or max-content question. A width set by
// the style answers it without a pass over the child's content.
float LayoutTree::Engine::intrinsic_width(NodeId child, const ChildSizes& cs,
                                          AvailableSpace::Kind kind, KnownSize cb, Direction dir) {
  float margins = cs.margin.left + cs.margin.right;
  if (cs.width) return *cs.width + margins;
  AvailableSize a{{kind, 0}, AvailableSpace::max_content()};
  KnownSize k{std::nullopt, cs.height};
  float w = compute(child, k, a, cb, Mode::Size, dir).width;
  return clamp_size(w, cs.min_w, cs.max_w) + margins;
}

// ---- Block ----------------------------------------------------------------------------------

Size LayoutTree::Engine::block(Box& b) {
  // Settles the width first, then stacks the children at it and takes the height from where the
  // stack ends. That order is needed because a child's height can depend on its width, as with
  // wrapped text.
  Node& n = node(b.id);
  // A copy, into a borrowed list: the node's own is not relied on across the children's passes.
  Scratch<NodeId> child_list;
  const auto& children = *child_list;
  (*child_list).assign(n.children.begin(), n.children.end());
  float width;
  if (b.known.width) {
    width = *b.known.width;
  } else {
    // The widest child decides, since blocks do not sit side by side. Children are resolved
    // against an unknown block, so their percentage widths count as auto: the container's width is
    // what is being looked for.
    auto contribution = [&](AvailableSpace::Kind kind) {
      float w = 0;
      for (NodeId c : children) {
        const auto& cst = node(c).style;
        if (cst.display == Display::None || cst.position == Position::Absolute) continue;
        const auto cs = sizes_of(c, {}, b.dir);
        w = std::max(w, intrinsic_width(c, cs, kind, {}, b.dir));
      }
      return w + b.pb_w;
    };
    if (b.avail.width.kind == AvailableSpace::Kind::MinContent) {
      width = contribution(AvailableSpace::Kind::MinContent);
    } else if (b.avail.width.kind == AvailableSpace::Kind::MaxContent) {
      width = contribution(AvailableSpace::Kind::MaxContent);
    } else {
      // Fits the content to the room. With a max-content width of 300 and a min-content width of
      // 120, room of 400 gives 300, room of 200 gives 200 and room of 100 gives 120. The
      // min-content pass is skipped when the wide one fits.
      float maxc = contribution(AvailableSpace::Kind::MaxContent);
      width = maxc <= b.avail.width.value
                  ? maxc
                  : std::max(contribution(AvailableSpace::Kind::MinContent), b.avail.width.value);
    }
    width = clamp_size(width, b.min_w, b.max_w);
  }
  float inner_w = std::max(0.0f, width - b.pb_w);
  std::optional<float> inner_h;
  // Left empty while the height depends on the content, so that percentage heights of the children
  // act as auto and do not refer to a height they help to make.
  if (b.known.height) inner_h = std::max(0.0f, *b.known.height - b.pb_h);
  KnownSize inner{inner_w, inner_h};
  AvailableSize inner_avail{
      AvailableSpace::definite(inner_w),
      inner_h ? AvailableSpace::definite(*inner_h) : shrink(b.avail.height, b.pb_h)};

  float ox = b.border.left + b.pad.left;
  float oy = b.border.top + b.pad.top;
  float y = 0;
  float extent_x = 0;
  std::vector<std::pair<NodeId, float>> absolutes;
  for (NodeId c : children) {
    const auto& cst = node(c).style;
    if (cst.display == Display::None) {
      if (b.mode == Mode::Layout) hide(c);
      continue;
    }
    if (cst.position == Position::Absolute) {
      // Remembers how far the stack has come, which is where the box would have stood in the flow.
      // It is placed after the loop, when the size of this box is known.
      absolutes.emplace_back(c, y);
      continue;
    }
    const auto cs = sizes_of(c, inner, b.dir);
    std::optional<float> cw = cs.width;
    bool ratio_from_height = cst.aspect_ratio && cs.height && !cst.width.is_auto();
    if (!cw && !ratio_from_height) {
      // An auto width fills the container: 300 inside with margins of 10 on either side gives 280,
      // before the limits.
      cw = clamp_size(inner_w - cs.margin.left - cs.margin.right, cs.min_w, cs.max_w);
    }
    AvailableSize ca{AvailableSpace::definite(cw.value_or(inner_w)), inner_avail.height};
    // Only the children up to the first with a baseline are asked for one.
    Mode child_mode = b.mode == Mode::Baseline && b.baseline ? Mode::Size : b.mode;
    Size size = compute(c, {cw, cs.height}, ca, inner, child_mode, b.dir);
    // Read at once, because the next compute() call resets the shared field.
    std::optional<float> child_baseline = baseline_;
    float free = inner_w - size.width - cs.margin.left - cs.margin.right;
    float ml = cs.margin.left;
    // Two auto margins halve the free width: 100 free puts the child at 50. A left auto margin
    // alone takes all of it. In right-to-left without an auto margin the child moves to the right
    // edge, so 300 inside and a child of 200 with no margins give 100.
    if (cs.auto_margin.left && cs.auto_margin.right) {
      ml = free / 2;
    } else if (cs.auto_margin.left) {
      ml = free;
    } else if (!cs.auto_margin.right && b.dir == Direction::Rtl) {
      ml = cs.margin.left + free;
    }
    // Top and bottom margins are both added in full, so margins of 10 and 20 between two children
    // leave 30.
    y += cs.margin.top;
    if (child_mode == Mode::Baseline && child_baseline) b.baseline = oy + y + *child_baseline;
    if (b.mode == Mode::Layout) {
      Point rel = relative_offset(cst, cs.dir, inner);
      // The relative offset goes into the location alone. The stack position and the extent are
      // left as they were, so the siblings do not move with it.
      node(c).layout.location = {ox + ml + rel.x, oy + y + rel.y};
    }
    extent_x = std::max(extent_x, ml + size.width + cs.margin.right);
    y += size.height + cs.margin.bottom;
  }
  float height = b.known.height.value_or(clamp_size(y + b.pb_h, b.min_h, b.max_h));
  Size size{width, height};
  if (b.mode == Mode::Layout) {
    // Comes last because the containing block of these children is the finished box, and insets
    // from the right or bottom need both of its sides.
    for (auto [c, static_y] : absolutes) place_absolute(b, size, c, {0, static_y}, false);
    node(b.id).layout.content_size = {extent_x + b.pb_w, y + b.pb_h};
  }
  return size;
}

// ---- Absolute positioning ---------------------------------------------------------------------

void LayoutTree::Engine::place_absolute(Box& b, Size size, NodeId child, Point static_pos,
                                        bool flex_parent) {
  const auto& s = node(child).style;
  if (s.display == Display::None) {
    hide(child);
    return;
  }
  // The containing block is the padding box.
  float cb_w = std::max(0.0f, size.width - b.border.left - b.border.right);
  float cb_h = std::max(0.0f, size.height - b.border.top - b.border.bottom);
  KnownSize cb{cb_w, cb_h};
  const auto cs = sizes_of(child, cb, b.dir);
  auto l = resolve(left_of(s.inset, cs.dir), cb_w);
  auto r = resolve(right_of(s.inset, cs.dir), cb_w);
  auto t = resolve(s.inset.top, cb_h);
  auto bt = resolve(s.inset.bottom, cb_h);
  float mh = cs.margin.left + cs.margin.right;
  float mv = cs.margin.top + cs.margin.bottom;
  std::optional<float> w = cs.width, h = cs.height;
  // Insets on both sides stretch an auto size: a block 200 wide with left 10, right 20 and no
  // margins gives 170. With one inset missing the width is left to the content.
  if (!w && l && r) w = clamp_size(cb_w - *l - *r - mh, cs.min_w, cs.max_w);
  if (!h && t && bt) h = clamp_size(cb_h - *t - *bt - mv, cs.min_h, cs.max_h);
  if (s.aspect_ratio && *s.aspect_ratio > 0) {
    if (w && !h) h = clamp_size(*w / *s.aspect_ratio, cs.min_h, cs.max_h);
    if (h && !w) w = clamp_size(*h * *s.aspect_ratio, cs.min_w, cs.max_w);
  }
  AvailableSize avail{
      AvailableSpace::definite(std::max(0.0f, cb_w - l.value_or(0) - r.value_or(0) - mh)),
      AvailableSpace::definite(std::max(0.0f, cb_h - t.value_or(0) - bt.value_or(0) - mv))};
  if (!w || !h) {
    // First a sizing pass for the sides still open, then the layout with both sides given, so that
    // the box's own children are laid out against its final size.
    Size fit = compute(child, {w, h}, avail, cb, Mode::Size, b.dir);
    if (!w) w = fit.width;
    if (!h) h = fit.height;
  }
  Size final = compute(child, {w, h}, avail, cb, Mode::Layout, b.dir);

  // Works on one axis, in padding-box coordinates. With both insets the auto margins share the
  // rest: in 200 with insets of 10 and an extent of 100, 80 is free and two auto margins put the
  // box at 10 + 40 = 50. Without auto margins the start inset wins over the end.
  auto place = [](std::optional<float> start, std::optional<float> end, float extent, float cb_size,
                  float m_start, float m_end, bool auto_start, bool auto_end,
                  float static_start) -> float {
    if (start && end) {
      float free = cb_size - *start - *end - extent - m_start - m_end;
      if (auto_start && auto_end) return *start + free / 2;
      if (auto_start) return *start + free;
      return *start + m_start;
    }
    if (start) return *start + m_start;
    if (end) return cb_size - *end - extent - m_end;
    return static_start + m_start;
  };

  // The static position: where the box would sit as the only flex item, or after the block
  // children before it.
  float static_x = static_pos.x;
  float static_y = static_pos.y;
  const auto& ps = node(b.id).style;
  float inner_w = std::max(0.0f, size.width - b.pb_w);
  float inner_h = std::max(0.0f, size.height - b.pb_h);
  float outer_w = final.width + mh, outer_h = final.height + mv;
  bool rtl = b.dir == Direction::Rtl;
  auto aligned = [](float free, int where) {  // where: 0 start, 1 centre, 2 end
    return where == 0 ? 0.0f : where == 1 ? free / 2 : free;
  };
  // Outside a flex container the start edge is used, which is the right one in right-to-left.
  int x_where = rtl ? 2 : 0, y_where = 0;
  if (flex_parent) {
    bool row = is_row(ps.flex_direction);
    bool rev = is_reverse(ps.flex_direction);
    // Places the box as a single item: the space-around and space-evenly values centre one item,
    // and space-between leaves it at the start. The answer is relative to the main start and is
    // turned into left or top below.
    auto justify_where = [&]() {
      switch (ps.justify_content) {
        case Justify::Center:
        case Justify::SpaceAround:
        case Justify::SpaceEvenly:
          return 1;
        case Justify::FlexEnd:
          return 2;
        case Justify::End:
          return rev ? 0 : 2;
        case Justify::Start:
          return rev ? 2 : 0;
        default:
          return 0;
      }
    };
    Align align = s.align_self.value_or(ps.align_items);
    int cross = align == Align::Center                             ? 1
                : (align == Align::FlexEnd || align == Align::End) ? 2
                                                                   : 0;
    int main = justify_where();
    if (row) {
      // A reversed row in right-to-left runs left to right again, so the two cancel. Taking the
      // value from 2 swaps start and end and keeps the centre.
      bool flipped = rev != rtl;
      x_where = flipped ? 2 - main : main;
      y_where = cross;
    } else {
      y_where = rev ? 2 - main : main;
      x_where = rtl ? 2 - cross : cross;
    }
  }
  // The free space may be negative; a centred or end-aligned box then sticks out past the start.
  // Margins are part of the outer size, so what is aligned is the margin box.
  static_x = b.pad.left + aligned(inner_w - outer_w, x_where);
  if (flex_parent)
    static_y = b.pad.top + aligned(inner_h - outer_h, y_where);
  else
    static_y = b.pad.top + static_y;

  float x = place(l, r, final.width, cb_w, cs.margin.left, cs.margin.right, cs.auto_margin.left,
                  cs.auto_margin.right, static_x);
  if (!l && !r && rtl && !flex_parent) x = static_x + outer_w - final.width - cs.margin.right;
  if (!l && !r && flex_parent) x = static_x + cs.margin.left;
  float y = place(t, bt, final.height, cb_h, cs.margin.top, cs.margin.bottom, cs.auto_margin.top,
                  cs.auto_margin.bottom, static_y);
  // Up to here x and y count from the padding box, while a location counts from the parent's
  // border box.
  node(child).layout.location = {b.border.left + x, b.border.top + y};
}

// ---- Flexbox ----------------------------------------------------------------------------------

float LayoutTree::Engine::auto_min_main(Item& it, bool row, KnownSize inner,
                                        AvailableSize inner_avail, Direction dir) {
  // Asked both when the item is made and in the flexing rounds. The answer costs a pass over the
  // content, so it is worked out at most once per item.
  if (it.auto_min_done) return it.auto_min;
  it.auto_min_done = true;
  Overflow ov = row ? it.style->overflow_x : it.style->overflow_y;
  // A box that clips or scrolls its content may shrink below it, down to its own padding and
  // border.
  if (ov != Overflow::Visible) {
    it.auto_min = it.pb_main;
    return it.auto_min;
  }
  float content;
  if (row) {
    AvailableSize a{AvailableSpace::min_content(), shrink(inner_avail.height, it.cs_ + it.ce)};
    // The last argument asks for the content alone. Without it an item with a width of its own
    // would report that width as its minimum and could not shrink to its content.
    content = compute(it.id, {std::nullopt, it.size_cross}, a, inner, Mode::Size, dir, true).width;
  } else {
    AvailableSize a{shrink(inner_avail.width, it.cs_ + it.ce), AvailableSpace::min_content()};
    content = compute(it.id, {it.size_cross, std::nullopt}, a, inner, Mode::Size, dir, true).height;
  }
  // A size set by the style caps the automatic minimum: content of 150 in an item set to 100 gives
  // 100, so such an item is not forced to grow around its content.
  if (it.size_main) content = std::min(content, *it.size_main);
  it.auto_min = std::max(std::min(content, it.max_main), it.pb_main);
  return it.auto_min;
}

Size LayoutTree::Engine::flex(Box& b) {
  // The steps depend on each other in this order: base sizes, container main size, line breaks,
  // flexed main sizes, cross sizes at those main sizes, line sizes, positions. Positions run from
  // start to end and are mirrored in the Layout part at the end.
  Node& n = node(b.id);
  const LayoutStyle& s = n.style;
  const bool row = is_row(s.flex_direction);
  const bool rev = is_reverse(s.flex_direction);
  const bool rtl = b.dir == Direction::Rtl;
  // In a row, a reversed direction and right-to-left cancel out. A column's main axis ignores the
  // writing direction, which shows on its cross axis instead.
  const bool main_flipped = row ? (rev != rtl) : rev;
  const bool cross_flipped = !row && rtl;
  const bool wrap = s.flex_wrap == FlexWrap::Wrap;

  // Both take the width first and the height second and pick one by axis; swapping the arguments
  // would compile and exchange the axes.
  auto main_of = [&](auto w, auto h) { return row ? w : h; };
  auto cross_of = [&](auto w, auto h) { return row ? h : w; };

  const float pb_main = main_of(b.pb_w, b.pb_h);
  const float pb_cross = cross_of(b.pb_w, b.pb_h);
  std::optional<float> inner_w, inner_h;
  if (b.known.width) inner_w = std::max(0.0f, *b.known.width - b.pb_w);
  if (b.known.height) inner_h = std::max(0.0f, *b.known.height - b.pb_h);
  std::optional<float> inner_main_known = main_of(inner_w, inner_h);
  std::optional<float> inner_cross_known = cross_of(inner_w, inner_h);
  AvailableSize inner_avail{
      inner_w ? AvailableSpace::definite(*inner_w) : shrink(b.avail.width, b.pb_w),
      inner_h ? AvailableSpace::definite(*inner_h) : shrink(b.avail.height, b.pb_h)};
  AvailableSpace avail_main = main_of(inner_avail.width, inner_avail.height);
  AvailableSpace avail_cross = cross_of(inner_avail.width, inner_avail.height);
  KnownSize inner{inner_w, inner_h};

  // The gap between items of a row is the column gap, of a column the row gap. A percentage gap
  // counts as 0 while the inner size is unknown.
  const float gap_main = resolve0(row ? s.column_gap : s.row_gap, inner_main_known);
  const float gap_cross = resolve0(row ? s.row_gap : s.column_gap, inner_cross_known);

  // Items.
  Spare<FlexLists> lists;
  auto& items = lists->items;
  auto& absolutes = lists->absolutes;
  const auto& children = lists->children;
  lists->children.assign(n.children.begin(), n.children.end());
  items.reserve(children.size());
  for (NodeId c : children) {
    const auto& cst = node(c).style;
    if (cst.display == Display::None) {
      if (b.mode == Mode::Layout) hide(c);
      continue;
    }
    if (cst.position == Position::Absolute) {
      absolutes.push_back(c);
      continue;
    }
    // Made in place: an item is large, and the list has room for every child.
    Item& it = items.emplace_back();
    it.id = c;
    // Points into the node instead of copying the large style. That holds for the length of a
    // pass, in which no style is changed.
    it.style = &cst;
    it.cs = sizes_of(c, inner, b.dir);
    const auto& m = it.cs.margin;
    const auto& am = it.cs.auto_margin;
    if (row) {
      // In a row running right to left the main start is the right side, so the right margin is
      // the one before the item.
      it.ms = main_flipped ? m.right : m.left;
      it.me = main_flipped ? m.left : m.right;
      it.auto_ms = main_flipped ? am.right : am.left;
      it.auto_me = main_flipped ? am.left : am.right;
      it.cs_ = m.top;
      it.ce = m.bottom;
      it.auto_cs = am.top;
      it.auto_ce = am.bottom;
    } else {
      it.ms = main_flipped ? m.bottom : m.top;
      it.me = main_flipped ? m.top : m.bottom;
      it.auto_ms = main_flipped ? am.bottom : am.top;
      it.auto_me = main_flipped ? am.top : am.bottom;
      it.cs_ = cross_flipped ? m.right : m.left;
      it.ce = cross_flipped ? m.left : m.right;
      it.auto_cs = cross_flipped ? am.right : am.left;
      it.auto_ce = cross_flipped ? am.left : am.right;
    }
    it.size_main = main_of(it.cs.width, it.cs.height);
    it.size_cross = cross_of(it.cs.width, it.cs.height);
    it.min_main = main_of(it.cs.min_w, it.cs.min_h);
    it.max_main = main_of(it.cs.max_w, it.cs.max_h);
    it.min_cross = cross_of(it.cs.min_w, it.cs.min_h);
    it.max_cross = cross_of(it.cs.max_w, it.cs.max_h);
    it.min_main_auto = main_of(it.cs.min_w_auto, it.cs.min_h_auto);
    it.pb_main = main_of(it.cs.pb_w, it.cs.pb_h);
    it.align = cst.align_self.value_or(s.align_items);

    // Flex base size.
    auto basis = resolve(cst.flex_basis, inner_main_known);
    bool content_basis = false;
    // The base size comes from flex-basis, then from the style's main size, and last from the
    // content, which is the case that needs a pass.
    if (!basis) basis = it.size_main;
    if (!basis) {
      content_basis = true;
      std::optional<float> cross = it.size_cross;
      // On a single line of known cross size a stretched item's cross size is settled already. A
      // text in a column 300 wide must be measured at 300 less its margins, or its height would be
      // that of unwrapped text.
      if (!cross && !wrap && inner_cross_known && it.align == Align::Stretch && !it.auto_cs &&
          !it.auto_ce) {
        cross = clamp_size(*inner_cross_known - it.cs_ - it.ce, it.min_cross, it.max_cross);
      }
      AvailableSpace cross_avail =
          cross ? AvailableSpace::definite(*cross) : shrink(avail_cross, it.cs_ + it.ce);
      if (row) {
        basis = compute(c, {std::nullopt, cross}, {AvailableSpace::max_content(), cross_avail},
                        inner, Mode::Size, b.dir)
                    .width;
      } else {
        basis = compute(c, {cross, std::nullopt}, {cross_avail, AvailableSpace::max_content()},
                        inner, Mode::Size, b.dir)
                    .height;
      }
    }
    it.basis = std::max(*basis, it.pb_main);
    float lo = it.min_main;
    // Avoids a content pass where it cannot change the result. A base size from the content needs
    // no such floor, and the automatic minimum is capped by the item's own size, so a base size
    // that reaches that size is not below it.
    if (it.min_main_auto && !content_basis && it.basis < it.size_main.value_or(kNoMax)) {
      lo = std::max(lo, auto_min_main(it, row, inner, inner_avail, b.dir));
    }
    it.hyp = clamp_size(it.basis, lo, it.max_main);
  }

  auto outer_hyp = [](const Item& it) { return it.hyp + it.ms + it.me; };
  auto min_contribution = [&](Item& it) {
    float v;
    if (it.size_main) {
      v = *it.size_main;
    } else if (row) {
      v = compute(it.id, {std::nullopt, it.size_cross},
                  {AvailableSpace::min_content(), shrink(avail_cross, it.cs_ + it.ce)}, inner,
                  Mode::Size, b.dir)
              .width;
    } else {
      v = it.hyp;
    }
    // An auto minimum counts as padding and border here, not as the content's minimum, since the
    // value has come from the content or from an explicit size.
    return clamp_size(v, it.min_main_auto ? it.pb_main : it.min_main, it.max_main) + it.ms + it.me;
  };

  // The inner main size.
  float inner_main;
  if (inner_main_known) {
    inner_main = *inner_main_known;
  } else {
    float maxc = 0;
    for (const auto& it : items) maxc += outer_hyp(it);
    if (!items.empty()) maxc += gap_main * static_cast<float>(items.size() - 1);
    auto minc = [&]() {
      float v = 0;
      for (auto& it : items) {
        float c = min_contribution(it);
        // With wrapping each item can have a line to itself, so the largest decides; without it
        // they share one line. Items of 50, 80 and 40 need 80 with wrapping and 170 plus gaps
        // without.
        v = wrap ? std::max(v, c) : v + c;
      }
      if (!wrap && !items.empty()) v += gap_main * static_cast<float>(items.size() - 1);
      return v;
    };
    if (avail_main.kind == AvailableSpace::Kind::MaxContent) {
      inner_main = maxc;
    } else if (avail_main.kind == AvailableSpace::Kind::MinContent) {
      inner_main = minc();
    } else if (maxc <= avail_main.value) {
      inner_main = maxc;
    } else {
      inner_main = std::max(minc(), avail_main.value);
    }
    // The limits are for the border box, the value for the inside, so the frame comes off both
    // before clamping.
    float lo = main_of(b.min_w, b.min_h) - pb_main;
    float hi = main_of(b.max_w, b.max_h) - pb_main;
    inner_main = clamp_size(inner_main, std::max(0.0f, lo), hi);
  }

  // Lines.
  auto& lines = lists->lines;
  {
    std::size_t begin = 0;
    float used = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      float add = outer_hyp(items[i]) + (i > begin ? gap_main : 0);
      // The tolerance keeps rounding from breaking a line that is exactly full, say 300.0001 in
      // 300. An item that is too wide on its own still gets a line, because a break needs at least
      // one item before it.
      if (wrap && i > begin && used + add > inner_main + 0.001f) {
        lines.push_back({begin, i});
        begin = i;
        used = outer_hyp(items[i]);
      } else {
        used += add;
      }
    }
    // A container without items gets one empty line, so the code below can subtract 1 from the
    // number of lines and read the first line without a check.
    if (!items.empty() || lines.empty()) lines.push_back({begin, items.size()});
  }

  // Flexible lengths.
  for (auto& line : lines) {
    std::size_t count = line.end - line.begin;
    if (count == 0) continue;
    float gaps = gap_main * static_cast<float>(count - 1);
    float sum_hyp = 0;
    for (std::size_t i = line.begin; i < line.end; ++i) sum_hyp += outer_hyp(items[i]);
    // Decided once per line from the clamped sizes. Later rounds keep the choice, even when
    // clamping has changed what is left.
    bool growing = sum_hyp + gaps < inner_main;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      auto& it = items[i];
      it.target = it.hyp;
      float factor = growing ? it.style->flex_grow : it.style->flex_shrink;
      // Items that cannot move the right way stay at their clamped size: a factor of 0, or, when
      // growing, a base size of 100 that a maximum has already cut to 80.
      it.frozen = factor == 0 || (growing && it.basis > it.hyp) || (!growing && it.basis < it.hyp);
    }
    auto used_space = [&]() {
      float v = gaps;
      for (std::size_t i = line.begin; i < line.end; ++i) {
        const auto& it = items[i];
        // A frozen item counts with its settled size, the others with their base size, as every
        // round shares the space out again from the base.
        v += (it.frozen ? it.target : it.basis) + it.ms + it.me;
      }
      return v;
    };
    float initial_free = inner_main - used_space();
    // Each round shares the free space, clamps, and freezes items that hit a limit. Three items of
    // base 0 and grow 1 in 300, with no minimums and one maximum of 50, first get 100 each; the
    // limited one freezes at 50, and the others then share 250 as 125 each. The bound ends the
    // loop whatever rounding does.
    for (int round = 0; round < 64; ++round) {
      bool any = false;
      float sum_factor = 0, sum_scaled = 0;
      for (std::size_t i = line.begin; i < line.end; ++i) {
        const auto& it = items[i];
        if (it.frozen) continue;
        any = true;
        sum_factor += growing ? it.style->flex_grow : it.style->flex_shrink;
        sum_scaled += it.style->flex_shrink * it.basis;
      }
      if (!any) break;
      float free = inner_main - used_space();
      // Factors that add up to less than 1 hand out just that part of the space: a lone item with
      // grow 0.5 and 100 free takes 50. The smaller amount is used, so later rounds do not exceed
      // what is left.
      if (sum_factor < 1 && std::abs(initial_free * sum_factor) < std::abs(free)) {
        free = initial_free * sum_factor;
      }
      for (std::size_t i = line.begin; i < line.end; ++i) {
        auto& it = items[i];
        if (it.frozen) continue;
        if (growing) {
          it.target =
              sum_factor > 0 ? it.basis + free * it.style->flex_grow / sum_factor : it.basis;
        } else {
          // Shrinking is weighted by the base size, so large items give up more: bases of 200 and
          // 100 that overflow by 30 lose 20 and 10.
          float scaled = it.style->flex_shrink * it.basis;
          it.target = sum_scaled > 0 ? it.basis + free * scaled / sum_scaled : it.basis;
        }
      }
      float total = 0;
      auto& clamped = lists->clamped;
      // The clamped sizes are kept aside because the sum of all corrections must be known before
      // it can be said which items freeze.
      clamped.assign(count, 0.0f);
      for (std::size_t i = line.begin; i < line.end; ++i) {
        auto& it = items[i];
        if (it.frozen) continue;
        float lo = it.min_main;
        // The content's minimum is fetched only when the item has fallen below its starting size,
        // which spares growing items the pass.
        if (it.min_main_auto && it.target < it.hyp) {
          lo = std::max(lo, auto_min_main(it, row, inner, inner_avail, b.dir));
        }
        float v = clamp_size(it.target, std::max(lo, it.pb_main), it.max_main);
        clamped[i - line.begin] = v;
        total += v - it.target;
      }
      for (std::size_t i = line.begin; i < line.end; ++i) {
        auto& it = items[i];
        if (it.frozen) continue;
        float v = clamped[i - line.begin];
        float violation = v - it.target;
        // A positive sum means that minimums added more than maximums took, so the items raised to
        // a minimum freeze; a negative sum freezes those cut by a maximum; at zero the round is
        // final. Freezing both kinds at once would give a wrong share to the rest.
        if (total == 0 || (total > 0 && violation > 0) || (total < 0 && violation < 0)) {
          it.frozen = true;
        }
        it.target = v;
      }
    }
  }

  // Hypothetical cross sizes.
  for (auto& it : items) {
    if (it.size_cross) {
      it.cross = *it.size_cross;
      continue;
    }
    if (!wrap && inner_cross_known && it.align == Align::Stretch && !it.auto_cs && !it.auto_ce) {
      // Stretched across the one line, which is the container's cross size.
      it.cross = clamp_size(*inner_cross_known - it.cs_ - it.ce, it.min_cross, it.max_cross);
      continue;
    }
    // What is left are items whose cross size depends on their content. They are asked with the
    // flexed main size, since a row item's height follows from its final width.
    AvailableSpace cross_avail = shrink(avail_cross, it.cs_ + it.ce);
    if (row) {
      it.cross =
          compute(it.id, {it.target, std::nullopt},
                  {AvailableSpace::definite(it.target), cross_avail}, inner, Mode::Size, b.dir)
              .height;
    } else {
      it.cross =
          compute(it.id, {std::nullopt, it.target},
                  {cross_avail, AvailableSpace::definite(it.target)}, inner, Mode::Size, b.dir)
              .width;
    }
    it.cross = clamp_size(it.cross, it.min_cross, it.max_cross);
  }

  // Items of a row aligned by baseline (auto cross margins win over it), at their final sizes.
  bool any_by_baseline = false;
  if (row) {
    for (auto& it : items) {
      if (it.align != Align::Baseline || it.auto_cs || it.auto_ce) continue;
      // Called for the baseline it leaves behind; the size is given and the return value unused.
      compute(it.id, {it.target, it.cross},
              {AvailableSpace::definite(it.target), AvailableSpace::definite(it.cross)}, inner,
              Mode::Baseline, b.dir);
      it.by_baseline = true;
      // The ascent counts from the top of the margin box. An item without a baseline sits on its
      // bottom edge, so its whole height is used.
      it.ascent = it.cs_ + baseline_.value_or(it.cross);
      any_by_baseline = true;
    }
  }

  // Line cross sizes and the inner cross size.
  for (auto& line : lines) {
    float m = 0, descent = 0;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      const auto& it = items[i];
      m = std::max(m, it.cross + it.cs_ + it.ce);
      if (it.by_baseline) {
        line.ascent = std::max(line.ascent, it.ascent);
        descent = std::max(descent, it.cross + it.cs_ + it.ce - it.ascent);
      }
    }
    // Aligned items can need more than the tallest one. Ascents of 20 and 10 with heights of 24
    // and 30 and no margins leave 4 and 20 below the baseline, so the line is 20 + 20 = 40 high.
    line.cross = any_by_baseline ? std::max(m, line.ascent + descent) : m;
  }
  float lo_cross = std::max(0.0f, cross_of(b.min_w, b.min_h) - pb_cross);
  float hi_cross = cross_of(b.max_w, b.max_h) - pb_cross;
  if (!wrap && lines.size() == 1) {
    if (inner_cross_known) {
      // A single line without wrapping is as large as the container, even when an item is larger.
      // Stretching and centring below then refer to the container.
      lines[0].cross = *inner_cross_known;
    } else {
      lines[0].cross = clamp_size(lines[0].cross, lo_cross, hi_cross);
    }
  }
  float inner_cross;
  if (inner_cross_known) {
    inner_cross = *inner_cross_known;
  } else {
    float sum = 0;
    for (const auto& line : lines) sum += line.cross;
    sum += gap_cross * static_cast<float>(lines.size() - 1);
    inner_cross = clamp_size(sum, lo_cross, hi_cross);
  }

  // Align the lines.
  {
    float sum = 0;
    for (const auto& line : lines) sum += line.cross;
    float free = inner_cross - sum - gap_cross * static_cast<float>(lines.size() - 1);
    float start = 0, between = 0;
    auto count = static_cast<float>(lines.size());
    // Without wrapping there is nothing to distribute, and the line stays at the start.
    if (wrap) {
      switch (s.align_content) {
        case AlignContent::Stretch:
          if (free > 0) {
            // Lines of 30 and 30 in 100 without a gap have 40 free and become 50 each. This must
            // come before the items are stretched, as they take their size from the line.
            for (auto& line : lines) line.cross += free / count;
          }
          break;
        case AlignContent::FlexStart:
          break;
        case AlignContent::FlexEnd:
          start = free;
          break;
        case AlignContent::Center:
          start = free / 2;
          break;
        case AlignContent::SpaceBetween:
          if (free > 0 && lines.size() > 1) between = free / (count - 1);
          break;
        case AlignContent::SpaceAround:
          if (free > 0) {
            // The ends get half of what lies between two lines: 40 free for two lines gives 20
            // between and 10 at either end. When the lines overflow they are centred instead, with
            // nothing added between.
            between = free / count;
            start = between / 2;
          } else {
            start = free / 2;
          }
          break;
        case AlignContent::SpaceEvenly:
          if (free > 0) {
            between = free / (count + 1);
            start = between;
          } else {
            start = free / 2;
          }
          break;
      }
    }
    float pos = start;
    for (auto& line : lines) {
      line.pos = pos;
      pos += line.cross + gap_cross + between;
    }
  }

  // Stretch, then align within each line. In a column, baseline items line up their line-left
  // border edges, as close to the cross start as their margins let them (Chromium's placement).
  auto column_baseline = [&](const Item& it) {
    return !row && it.align == Align::Baseline && !it.auto_cs && !it.auto_ce;
  };
  for (auto& line : lines) {
    std::size_t count = line.end - line.begin;
    float left_edge = 0;  // from the cross start
    for (std::size_t i = line.begin; i < line.end; ++i) {
      const auto& it = items[i];
      // Distances here are from the cross start, which is the right side in right-to-left. An
      // item's left edge is then its margin plus its full width away.
      if (column_baseline(it)) left_edge = std::max(left_edge, it.cs_ + (rtl ? it.cross : 0));
    }
    for (std::size_t i = line.begin; i < line.end; ++i) {
      auto& it = items[i];
      if (it.align == Align::Stretch && !it.size_cross && !it.auto_cs && !it.auto_ce) {
        // Wrapped lines have their final size only now, so this is where their items stretch.
        // Items with a size of their own or an auto cross margin keep theirs.
        it.cross = clamp_size(line.cross - it.cs_ - it.ce, it.min_cross, it.max_cross);
        it.stretched = true;
      }
      float free = line.cross - it.cross - it.cs_ - it.ce;
      float offset = 0;
      // Auto margins take free space before the alignment gets a say. When the item overflows they
      // count as 0 and the alignment applies.
      if ((it.auto_cs || it.auto_ce) && free > 0) {
        offset = it.auto_cs && it.auto_ce ? free / 2 : (it.auto_cs ? free : 0);
      } else {
        switch (it.align) {
          case Align::FlexEnd:
          case Align::End:
            offset = free;
            break;
          case Align::Center:
            offset = free / 2;
            break;
          case Align::Baseline:
            // Moves each item down until the baselines meet: ascents of 20 and 10 in one line give
            // offsets of 0 and 10.
            if (it.by_baseline) offset = line.ascent - it.ascent;
            if (column_baseline(it)) offset = left_edge - it.cs_ - (rtl ? it.cross : 0);
            break;
          default:
            break;
        }
      }
      it.pos_cross = line.pos + it.cs_ + offset;
    }
    if (count == 0) continue;
    float used = gap_main * static_cast<float>(count - 1);
    int autos = 0;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      const auto& it = items[i];
      used += it.target + it.ms + it.me;
      autos += (it.auto_ms ? 1 : 0) + (it.auto_me ? 1 : 0);
    }
    float free = inner_main - used;
    float start = 0, between = 0, auto_share = 0;
    // Auto margins on the main axis use up the free space, and justify-content then has no effect.
    // With 90 free and three auto margins on the line each gets 30.
    if (free > 0 && autos > 0) {
      auto_share = free / static_cast<float>(autos);
    } else {
      Justify j = s.justify_content;
      // FlexStart and FlexEnd follow the item order, Start and End do not. In a reversed container
      // the start edge is where the last item lies, so the two are exchanged and the switch has
      // fewer cases.
      if (j == Justify::Start) j = rev ? Justify::FlexEnd : Justify::FlexStart;
      if (j == Justify::End) j = rev ? Justify::FlexStart : Justify::FlexEnd;
      auto n_items = static_cast<float>(count);
      switch (j) {
        case Justify::FlexEnd:
          start = free;
          break;
        case Justify::Center:
          start = free / 2;
          break;
        case Justify::SpaceBetween:
          if (free > 0 && count > 1) between = free / (n_items - 1);
          break;
        case Justify::SpaceAround:
          if (free > 0) {
            between = free / n_items;
            start = between / 2;
          } else {
            start = free / 2;
          }
          break;
        case Justify::SpaceEvenly:
          if (free > 0) {
            between = free / (n_items + 1);
            start = between;
          } else {
            start = free / 2;
          }
          break;
        default:
          break;
      }
    }
    float pos = start;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      auto& it = items[i];
      // The stored position is that of the border box, so the margin and its auto share are added
      // before it, the other margin with the gap after the item.
      pos += it.ms + (it.auto_ms ? auto_share : 0);
      it.pos_main = pos;
      pos += it.target + it.me + (it.auto_me ? auto_share : 0) + gap_main + between;
    }
  }

  float inner_final_w = row ? inner_main : inner_cross;
  float inner_final_h = row ? inner_cross : inner_main;
  Size size{b.known.width.value_or(clamp_size(inner_final_w + b.pb_w, b.min_w, b.max_w)),
            b.known.height.value_or(clamp_size(inner_final_h + b.pb_h, b.min_h, b.max_h))};

  // The box's own baseline: the first line's shared one, else that of the first item (its
  // border box's bottom edge when it has none).
  if (b.mode == Mode::Baseline && !items.empty()) {
    const Line& first = lines.front();
    const float top = b.border.top + b.pad.top;
    bool shared = false;
    for (std::size_t i = first.begin; i < first.end; ++i) shared = shared || items[i].by_baseline;
    if (shared) {
      b.baseline = top + first.pos + first.ascent;
    } else {
      // Without aligned items the first item stands for the box. Its baseline is asked for at its
      // final size, as the earlier sizing passes did not look for one.
      const Item& it = items[first.begin];
      float w = row ? it.target : it.cross;
      float h = row ? it.cross : it.target;
      compute(it.id, {w, h}, {AvailableSpace::definite(w), AvailableSpace::definite(h)}, inner,
              Mode::Baseline, b.dir);
      float inner_h = std::max(0.0f, size.height - b.pb_h);
      // A reversed column counts positions from the bottom, so the top is found by mirroring: 300
      // inside, position 20 and height 50 give 230.
      float y = row ? it.pos_cross : (main_flipped ? inner_h - it.pos_main - h : it.pos_main);
      b.baseline = top + y + baseline_.value_or(h);
    }
  }

  if (b.mode == Mode::Layout) {
    float ox = b.border.left + b.pad.left;
    float oy = b.border.top + b.pad.top;
    // Both sides are definite now. Sizes that depended on the content are settled, so the relative
    // offsets below can resolve their percentages.
    KnownSize final_inner{std::max(0.0f, size.width - b.pb_w),
                          std::max(0.0f, size.height - b.pb_h)};
    float real_main = row ? *final_inner.width : *final_inner.height;
    float real_cross = row ? *final_inner.height : *final_inner.width;
    float extent_x = 0, extent_y = 0;
    float min_x = 0;  // right to left, overflow lies left of the start
    for (auto& it : items) {
      KnownSize k = row ? KnownSize{it.target, it.cross} : KnownSize{it.cross, it.target};
      AvailableSize a{AvailableSpace::definite(*k.width), AvailableSpace::definite(*k.height)};
      Size cs = compute(it.id, k, a, final_inner, Mode::Layout, b.dir);
      float item_main = row ? cs.width : cs.height;
      float item_cross = row ? cs.height : cs.width;
      // Turns a distance from the main start into one from the left or top. In 300 a 50 wide item
      // at 20 lands at 230 when the axis is flipped.
      float mpos = main_flipped ? real_main - it.pos_main - item_main : it.pos_main;
      float cpos = cross_flipped ? real_cross - it.pos_cross - item_cross : it.pos_cross;
      float x = row ? mpos : cpos;
      float y = row ? cpos : mpos;
      Point rel = relative_offset(*it.style, it.cs.dir, final_inner);
      node(it.id).layout.location = {ox + x + rel.x, oy + y + rel.y};
      // The extents leave out the relative offset, so moving a box that way does not enlarge the
      // content size.
      extent_x = std::max(extent_x, x + cs.width + it.cs.margin.right);
      extent_y = std::max(extent_y, y + cs.height + it.cs.margin.bottom);
      min_x = std::min(min_x, x - it.cs.margin.left);
    }
    for (NodeId c : absolutes) place_absolute(b, size, c, {}, true);
    // Scrolling right to left reaches from the leftmost child to the end edge.
    if (min_x < 0) extent_x = std::max(extent_x, *final_inner.width - min_x);
    node(b.id).layout.content_size = {extent_x + b.pb_w, extent_y + b.pb_h};
  }
  return size;
}

// ---- Grid -------------------------------------------------------------------------------------

Size LayoutTree::Engine::grid(Box& b) {
  Node& n = node(b.id);
  const LayoutStyle& s = n.style;
  Scratch<NodeId> child_list;
  const auto& children = *child_list;
  (*child_list).assign(n.children.begin(), n.children.end());
  // At least one column, as the count is divided by below. The cells fill rows in order: cell i is
  // in column i % columns and row i / columns.
  const std::size_t columns = std::max<std::size_t>(1, s.grid_columns);
  std::optional<float> inner_w, inner_h;
  if (b.known.width) inner_w = std::max(0.0f, *b.known.width - b.pb_w);
  if (b.known.height) inner_h = std::max(0.0f, *b.known.height - b.pb_h);
  float gap_x = resolve0(s.column_gap, inner_w);
  float gap_y = resolve0(s.row_gap, inner_h);

  struct Cell {
    NodeId id;
    ChildSizes cs;
  };
  std::vector<Cell> cells;
  std::vector<NodeId> absolutes;
  for (NodeId c : children) {
    const auto& cst = node(c).style;
    if (cst.display == Display::None) {
      if (b.mode == Mode::Layout) hide(c);
      continue;
    }
    if (cst.position == Position::Absolute) {
      absolutes.push_back(c);
      continue;
    }
    cells.push_back({c, sizes_of(c, {inner_w, inner_h}, b.dir)});
  }
  float total_gaps = gap_x * static_cast<float>(columns - 1);

  // Column widths.
  std::vector<float> widths(columns, 0);
  auto content_widths = [&](AvailableSpace::Kind kind) {
    std::vector<float> w(columns, 0);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // A column is as wide as its widest cell; the remainder assigns cells 0, 3 and 6 to the
      // first of three columns.
      auto& col = w[i % columns];
      col = std::max(col, intrinsic_width(cells[i].id, cells[i].cs, kind, {}, b.dir));
    }
    return w;
  };
  auto track_sum = [&](const std::vector<float>& w) {
    float sum = total_gaps;
    if (s.grid_column_sizing == GridColumns::Equal) {
      // Equal columns must all hold the widest content. Widths of 40, 70 and 50 with gaps of 10
      // need 3 × 70 + 20 = 230, where columns sized by content need 180.
      float widest = 0;
      for (float v : w) widest = std::max(widest, v);
      return sum + widest * static_cast<float>(columns);
    }
    for (float v : w) sum += v;
    return sum;
  };
  float used_w;
  if (inner_w) {
    used_w = *inner_w;
  } else if (b.avail.width.kind == AvailableSpace::Kind::Definite) {
    // Equal columns take all the room offered. Columns sized by content use no more than they
    // need, so a grid of narrow cells does not fill its container.
    used_w = std::max(0.0f, b.avail.width.value - b.pb_w);
    if (s.grid_column_sizing == GridColumns::Content) {
      used_w = std::min(used_w, track_sum(content_widths(AvailableSpace::Kind::MaxContent)));
    }
  } else {
    used_w = track_sum(content_widths(b.avail.width.kind));
  }
  used_w = clamp_size(used_w + b.pb_w, b.min_w, b.max_w) - b.pb_w;
  if (s.grid_column_sizing == GridColumns::Equal) {
    // The gaps come off first: 320 with three columns and gaps of 10 leaves 100 for each. Gaps
    // wider than the grid give columns of 0, not negative ones.
    float each = std::max(0.0f, (used_w - total_gaps) / static_cast<float>(columns));
    std::fill(widths.begin(), widths.end(), each);
  } else {
    widths = content_widths(AvailableSpace::Kind::MaxContent);
  }

  // Row heights.
  std::size_t rows = (cells.size() + columns - 1) / columns;
  // Rounded up, so that a partly filled last row counts: 7 cells in 3 columns make 3 rows, and no
  // cells make none.
  std::vector<float> heights(rows, 0);
  std::vector<float> cell_w(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const auto& cs = cells[i].cs;
    float col = widths[i % columns];
    float w =
        cs.width.value_or(clamp_size(col - cs.margin.left - cs.margin.right, cs.min_w, cs.max_w));
    cell_w[i] = w;
    // An auto height is measured at the width the cell will really have, with its column as the
    // parent. The tallest cell, margins included, sets the row.
    float h = cs.height ? *cs.height
                        : compute(cells[i].id, {w, std::nullopt},
                                  {AvailableSpace::definite(w), AvailableSpace::max_content()},
                                  {col, std::nullopt}, Mode::Size, b.dir)
                              .height;
    heights[i / columns] = std::max(heights[i / columns], h + cs.margin.top + cs.margin.bottom);
  }
  // The test for 0 rows is needed because the count is unsigned and 0 - 1 would wrap to a huge
  // number of gaps.
  float sum_h = gap_y * static_cast<float>(rows > 0 ? rows - 1 : 0);
  for (float h : heights) sum_h += h;
  if (inner_h && sum_h < *inner_h && rows > 0) {
    // Height left over is split evenly over the rows: 60 spare in 3 rows adds 20 to each, whatever
    // their content.
    float extra = (*inner_h - sum_h) / static_cast<float>(rows);
    for (float& h : heights) h += extra;
    sum_h = *inner_h;
  }
  float width = b.known.width.value_or(used_w + b.pb_w);
  float height = b.known.height.value_or(clamp_size(sum_h + b.pb_h, b.min_h, b.max_h));
  Size size{width, height};
  // The first cell's baseline, or its border box's bottom edge.
  if (b.mode == Mode::Baseline && !cells.empty()) {
    const auto& cs = cells[0].cs;
    float h = cs.height.value_or(
        clamp_size(heights[0] - cs.margin.top - cs.margin.bottom, cs.min_h, cs.max_h));
    compute(cells[0].id, {cell_w[0], h},
            {AvailableSpace::definite(cell_w[0]), AvailableSpace::definite(h)},
            {widths[0], heights[0]}, Mode::Baseline, b.dir);
    b.baseline = b.border.top + b.pad.top + cs.margin.top + baseline_.value_or(h);
  }
  if (b.mode == Mode::Layout) {
    float ox = b.border.left + b.pad.left;
    float oy = b.border.top + b.pad.top;
    float inner_final_w = std::max(0.0f, width - b.pb_w);
    std::vector<float> col_x(columns, 0);
    float x = 0;
    for (std::size_t c = 0; c < columns; ++c) {
      col_x[c] = x;
      x += widths[c] + gap_x;
    }
    float y = 0;
    float extent_x = 0;
    for (std::size_t r = 0; r < rows; ++r) {
      // The second condition ends the last row early when it has fewer cells than columns.
      for (std::size_t c = 0; c < columns && r * columns + c < cells.size(); ++c) {
        std::size_t i = r * columns + c;
        const auto& cs = cells[i].cs;
        float h = cs.height.value_or(
            clamp_size(heights[r] - cs.margin.top - cs.margin.bottom, cs.min_h, cs.max_h));
        Size cell = compute(cells[i].id, {cell_w[i], h},
                            {AvailableSpace::definite(cell_w[i]), AvailableSpace::definite(h)},
                            {widths[c], heights[r]}, Mode::Layout, b.dir);
        float cx = col_x[c] + cs.margin.left;
        // Columns count from the right here: inside 320, the first column of 100 starts at 220.
        // The cell still stands at its left margin within the column.
        if (b.dir == Direction::Rtl) cx = inner_final_w - col_x[c] - widths[c] + cs.margin.left;
        Point rel = relative_offset(node(cells[i].id).style, cs.dir, {widths[c], heights[r]});
        node(cells[i].id).layout.location = {ox + cx + rel.x, oy + y + cs.margin.top + rel.y};
        extent_x = std::max(extent_x, col_x[c] + cell.width + cs.margin.left + cs.margin.right);
      }
      y += heights[r] + gap_y;
    }
    for (NodeId c : absolutes) place_absolute(b, size, c, {}, false);
    node(b.id).layout.content_size = {extent_x + b.pb_w, sum_h + b.pb_h};
  }
  return size;
}

// ---- The tree ---------------------------------------------------------------------------------

LayoutTree::LayoutTree() = default;
// Defined here and not in the header, because destroying the nodes needs the full definition of
// Node above.
LayoutTree::~LayoutTree() = default;

// Checked against the number of nodes in the tree, not the number of slots: slots past count_ may
// still hold nodes of an earlier, larger tree, and an id kept from it must not reach them.
LayoutTree::Node& LayoutTree::at(NodeId node) {
  const auto index = static_cast<std::uint32_t>(node);
  if (index >= count_) diag::panic("a layout node that is not in the tree was asked for");
  return nodes_[index];
}

const LayoutTree::Node& LayoutTree::at(NodeId node) const {
  const auto index = static_cast<std::uint32_t>(node);
  if (index >= count_) diag::panic("a layout node that is not in the tree was asked for");
  return nodes_[index];
}

namespace {

// Reads the children's flags and not their subtrees, so these must be up to date first. Building
// from the leaves up gives that, and update_height_free restores it after a change.
template <class NodeT, class Nodes>
bool own_height_free(const NodeT& n, const Nodes& nodes) {
  const LayoutStyle& s = n.style;
  if (s.display == Display::None) return true;
  if (n.measure) return !n.measure_reads_height;
  if (n.children.empty()) return true;
  // A block and a flex row hand the room below them only to their children; a flex column
  // shrinks its items to it and a grid is left as it was.
  if (s.display == Display::Grid || (s.display == Display::Flex && !is_row(s.flex_direction))) {
    return false;
  }
  return std::ranges::all_of(
      n.children, [&](NodeId c) { return nodes[static_cast<std::uint32_t>(c)].height_free; });
}

}  // namespace

// Climbs from the changed node and stops at an ancestor whose answer stays the same, since nothing
// above it can change either. The first node is exempt from that stop: its display or children may
// be new to the parent even when its own flag is not.
void LayoutTree::update_height_free(std::uint32_t index) {
  for (bool first = true; index != kNoParent; first = false) {
    Node& n = nodes_[index];
    const bool now = own_height_free(n, nodes_);
    if (!first && now == n.height_free) return;
    n.height_free = now;
    index = n.parent;
  }
}

NodeId LayoutTree::make_node(const LayoutStyle& style, std::span<const NodeId> children,
                             bool leaf, MeasureReads reads) {
  const auto index = count_;
  const auto id = static_cast<NodeId>(index);
  // Children are checked before anything is changed. They must exist already and have no parent,
  // so a tree is built from the leaves up and a node cannot appear in it twice.
  for (NodeId c : children) {
    const auto ci = static_cast<std::uint32_t>(c);
    if (ci >= count_) diag::panic("a layout node was given a bad child");
    if (nodes_[ci].parent != kNoParent) {
      diag::panic("a layout node was given a child that already has a parent");
    }
  }
  if (index == nodes_.size()) nodes_.grow();
  ++count_;
  Node& n = nodes_[index];
  // The node this slot held in the last tree is the same one when nothing it was laid out from
  // differs: its style, its children (each kept), and for a leaf its measure's answers, which
  // compute() checks before it lays anything out.
  const bool reads_height = !leaf || reads == MeasureReads::WidthAndHeight;
  // Nodes are matched by slot, that is by the order of building. A node added early in the build
  // shifts the ones after it to other slots, and they are then compared with different nodes and
  // mostly laid out afresh.
  bool same = index < old_count_ && n.style == style && (n.measure != nullptr) == leaf &&
              n.measure_reads_height == reads_height && !n.probes_full &&
              std::ranges::equal(n.children, children);
  // One child that was not kept is enough to rule this node out, since its result was made from
  // that child's old one.
  for (NodeId c : children) same = same && nodes_[static_cast<std::uint32_t>(c)].kept;
  n.parent = kNoParent;
  n.measure = nullptr;
  n.measure_reads_height = reads_height;
  n.kept = same;
  if (!same) {
    n.set(style);
    n.children.assign(children.begin(), children.end());
    n.clear_cache();
    n.next_slot = 0;
    n.layout = {};
  }
  // A leaf's measure is set after it is made; what the measure reads is known already.
  n.height_free =
      style.display == Display::None || (leaf ? !reads_height : own_height_free(n, nodes_));
  // Done at the end, so that the children point to a node that is complete.
  for (NodeId c : children) nodes_[static_cast<std::uint32_t>(c)].parent = index;
  return id;
}

NodeId LayoutTree::new_node(const LayoutStyle& style, std::span<const NodeId> children) {
  return make_node(style, children, false, MeasureReads::WidthAndHeight);
}

NodeId LayoutTree::new_leaf(const LayoutStyle& style, MeasureFn measure, MeasureReads reads) {
  auto id = make_node(style, {}, true, reads);
  Node& n = nodes_[static_cast<std::uint32_t>(id)];
  n.measure = std::move(measure);
  // Two measure functions cannot be compared, so keeping is provisional: compute() puts the
  // recorded questions to the new one before it trusts the cached sizes.
  if (n.kept) unchecked_.push_back(id);
  return id;
}

void LayoutTree::set_style(NodeId node, const LayoutStyle& style) {
  auto& n = at(node);
  // An equal style returns early and leaves the caches of the node and its ancestors intact, so
  // setting styles again without a change costs no layout.
  if (n.style == style) return;
  n.set(style);
  update_height_free(static_cast<std::uint32_t>(node));
  mark_dirty(node);
}

void LayoutTree::set_children(NodeId node, std::span<const NodeId> children) {
  auto index = static_cast<std::uint32_t>(node);
  // Kept sums change only for a child that has one (its descendants' sums pass through it); a
  // new subtree being built has none, so building does not drop the others.
  auto placed_now = [&](NodeId n) {
    const auto i = static_cast<std::uint32_t>(n);
    return i < placed_.size() && placed_[i].generation == generation_;
  };
  bool moved = false;
  // The old children are released first. A new list that contains some of them again would
  // otherwise fail the check for an existing parent.
  for (NodeId old : at(node).children) {
    moved = moved || placed_now(old);
    nodes_[static_cast<std::uint32_t>(old)].parent = kNoParent;
  }
  for (NodeId c : children) moved = moved || placed_now(c);
  for (NodeId c : children) {
    auto ci = static_cast<std::uint32_t>(c);
    if (ci >= count_ || ci == index) diag::panic("a layout node was given a bad child");
    if (nodes_[ci].parent != kNoParent && nodes_[ci].parent != index) {
      diag::panic("a layout node was given a child that already has a parent");
    }
    nodes_[ci].parent = index;
  }
  nodes_[index].children.assign(children.begin(), children.end());
  // A new generation makes all remembered absolute positions stale at once, without visiting them.
  if (moved) ++generation_;
  update_height_free(index);
  mark_dirty(node);
}

void LayoutTree::set_measure(NodeId node, MeasureFn measure, MeasureReads reads) {
  auto& n = at(node);
  n.measure = std::move(measure);
  n.measure_reads_height = reads == MeasureReads::WidthAndHeight;
  update_height_free(static_cast<std::uint32_t>(node));
  mark_dirty(node);
}

// Clears the node and its ancestors, whose sizes may rest on it. Siblings and descendants keep
// their caches, so the next run goes down one path and is answered early beside it.
void LayoutTree::mark_dirty(NodeId node) {
  auto index = static_cast<std::uint32_t>(at(node).parent);
  at(node).clear_cache();
  while (index != kNoParent) {
    nodes_[index].clear_cache();
    index = nodes_[index].parent;
  }
}

const LayoutStyle& LayoutTree::style(NodeId node) const {
  return at(node).style;
}

std::span<const NodeId> LayoutTree::children(NodeId node) const {
  return at(node).children;
}

std::optional<NodeId> LayoutTree::parent(NodeId node) const {
  auto p = at(node).parent;
  if (p == kNoParent) return std::nullopt;
  return static_cast<NodeId>(p);
}

std::size_t LayoutTree::node_count() const { return count_; }

void LayoutTree::compute(NodeId root, AvailableSize available, const LayoutOptions& options) {
  (void)at(root);
  // Every node is cleared, as any of them may use rems. This comes before the leaves are checked,
  // which then have no probes left to compare.
  if (options.rem_size != rem_size_) {
    // Rems are not in the cache keys.
    for (std::uint32_t i = 0; i < count_; ++i) nodes_[i].clear_cache();
    rem_size_ = options.rem_size;
  }
  // Leaves kept from the last tree keep their results only if their new measures answer alike.
  for (NodeId leaf : unchecked_) {
    Node& n = nodes_[static_cast<std::uint32_t>(leaf)];
    // One differing answer is enough to clear the leaf and its ancestors. A leaf with no recorded
    // questions passes, since none of its results came from the measure.
    const bool alike = n.measure && std::ranges::all_of(n.probes, [&](const Node::Probe& p) {
      const Measured answer = n.measure(p.known, p.avail);
      return answer.size == p.answer.size && answer.first_baseline == p.answer.first_baseline;
    });
    if (!alike) mark_dirty(leaf);
  }
  unchecked_.clear();
  Engine engine(nodes_, options);
  auto& n = nodes_[static_cast<std::uint32_t>(root)];
  // The root sits like a block in a box of the available size: an auto width fills it.
  KnownSize known;
  // With 1200 available the root becomes 1200 wide instead of as wide as its content. An absolute
  // root, or one with an aspect ratio, is left to its own sizing.
  if (n.style.width.is_auto() && available.width.is_definite() &&
      n.style.position != Position::Absolute && !n.style.aspect_ratio) {
    known.width = available.width.value;
  }
  KnownSize parent;
  if (available.width.is_definite()) parent.width = available.width.value;
  if (available.height.is_definite()) parent.height = available.height.value;
  engine.compute(root, known, available, parent, Mode::Layout, options.direction);
  // Nothing places the root, so its location is set here and positions in the tree count from its
  // corner.
  nodes_[static_cast<std::uint32_t>(root)].layout.location = {};
  // Only this subtree moved; a kept sum inside it means the root's sum is kept too.
  const auto r = static_cast<std::uint32_t>(root);
  if (r < placed_.size() && placed_[r].generation == generation_) ++generation_;
}

const NodeLayout& LayoutTree::layout(NodeId node) const { return at(node).layout; }

// Though const, this fills placed_ and placing_, so two threads must not call it on one tree at
// the same time. A position summed once is reused until the generation changes.
LayoutTree::Placement LayoutTree::placement(NodeId node) const {
  const auto index = static_cast<std::uint32_t>(node);
  (void)at(node);
  if (placed_.size() < count_) placed_.resize(count_);
  // Up to the first ancestor already summed (or the top), then down again summing.
  placing_.clear();
  // Stops at an ancestor whose sum is current. Asking for many nodes under the same parents thus
  // walks the upper levels once.
  for (std::uint32_t at = index; at != kNoParent && placed_[at].generation != generation_;
       at = nodes_[at].parent) {
    placing_.push_back(at);
  }
  // In reverse the list runs from the top down, so the parent's sum is ready when a child needs
  // it. Locations of 10 and 5 below a root at 0 give 10 and 15.
  for (auto it = placing_.rbegin(); it != placing_.rend(); ++it) {
    const Node& n = nodes_[*it];
    Placed& p = placed_[*it];
    if (n.parent == kNoParent) {
      p = {n.layout.location, static_cast<NodeId>(*it), generation_};
    } else {
      const Placed& up = placed_[n.parent];
      p = {up.origin + n.layout.location, up.top, generation_};
    }
  }
  return {placed_[index].origin, placed_[index].top};
}

void LayoutTree::clear() {
  // The nodes stay for the next tree to find what it shares with this one, and the slots past
  // them keep their lists for a tree that grows again (a scroll's trees differ by a few rows a
  // frame). Those slots let go of their measures, as the nodes they held would have.
  for (std::uint32_t i = count_; i < old_count_; ++i) nodes_[i].measure = nullptr;
  old_count_ = count_;
  count_ = 0;
  unchecked_.clear();
  // The ids are about to be given out again, so positions remembered under them must no longer
  // count as current.
  ++generation_;
}

// An estimate: it counts the slots, their lists and the position table by capacity, but not what
// the measure functions hold themselves.
std::size_t LayoutTree::held_bytes() const {
  std::size_t bytes = nodes_.capacity() * sizeof(Node) + placed_.capacity() * sizeof(Placed);
  nodes_.for_each([&](const Node& n) {
    bytes += n.children.capacity() * sizeof(NodeId) + n.probes.capacity() * sizeof(Node::Probe);
  });
  return bytes;
}

std::size_t LayoutTree::release_spare() {
  // A tree a few rows larger or smaller than the last keeps its slots; one a fraction of the
  // slots' count frees the rest.
  constexpr std::size_t kKeptSpare = 4096;
  // With 1000 nodes the limit is 4 × 1000 + 4096 = 8096 slots. Beyond it the store shrinks to 2 ×
  // 1000 + 1024 = 3024, which leaves room to grow without allocating again at once.
  if (nodes_.capacity() <= 4 * std::size_t{count_} + kKeptSpare) return 0;
  const std::size_t before = held_bytes();
  const std::size_t keep = std::size_t{count_} * 2 + kKeptSpare / 4;
  nodes_.shrink(keep);
  // Slots that were freed no longer hold a node of the last tree, and make_node must not compare a
  // new node with one created in their place.
  old_count_ = std::min<std::uint32_t>(old_count_, static_cast<std::uint32_t>(nodes_.size()));
  if (placed_.size() > nodes_.size()) placed_.resize(nodes_.size());
  placed_.shrink_to_fit();
  placing_.shrink_to_fit();
  unchecked_.shrink_to_fit();
  return before - held_bytes();
}

}  // namespace fw::layout
