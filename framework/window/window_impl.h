#pragma once
// The window's private records, shared by its two source files (frames and input). Not for use
// outside window/.

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "framework/accessibility/accessibility.h"
#include "framework/window/view.h"
#include "framework/window/window.h"

namespace fw {

enum class WindowPhase { Idle, Layout, Prepaint, Paint };

// A view as a child element: rendered inside its parent, or laid out in a box of its own and
// reused while unchanged (cached).
class ViewElement final : public Element {
 public:
  explicit ViewElement(AnyView view) : view_(std::move(view)) {}
  layout::NodeId request_layout(Window& window, App& app) override;
  void prepaint(const Bounds& bounds, Window& window, App& app) override;
  void paint(const Bounds& bounds, Window& window, App& app) override;

 private:
  AnyView view_;
  AnyElement element_;
  bool reused_ = false;
};

// The window's key of an element state: the global id (shared, so that the frame's lists of used
// states copy keys without allocating), the state's type and the hash of both.
struct StateKey {
  std::shared_ptr<const GlobalElementId> id;
  std::type_index type;
  std::size_t hash = 0;
};
// A key looked up without building it: the id path in force and the state's own key.
struct StateProbe {
  const GlobalElementId& parent;
  const ElementId& key;
  std::type_index type;
  std::size_t hash = 0;
};
// The hash of the key `last` under the path hashed `parent_hash` (none: the path is the whole id).
std::size_t state_hash(std::size_t parent_hash, const ElementId* last, std::type_index type);
struct StateKeyHash {
  using is_transparent = void;
  std::size_t operator()(const StateKey& k) const { return k.hash; }
  std::size_t operator()(const StateProbe& p) const { return p.hash; }
};
struct StateKeyEqual {
  using is_transparent = void;
  bool operator()(const StateKey& a, const StateKey& b) const;
  bool operator()(const StateProbe& a, const StateKey& b) const;
  bool operator()(const StateKey& a, const StateProbe& b) const { return (*this)(b, a); }
};
struct StateSlot;
using StateEntry = std::pair<const StateKey, StateSlot>;
// The hashes of an id path's prefixes as the window folds them, the whole path's last.
using PrefixHashes = std::vector<std::size_t>;
PrefixHashes prefix_hashes(const GlobalElementId& id);
using HashSpan = std::span<const std::size_t>;
// States by the hashes of their path's prefixes, then type: the states under one id prefix are
// neighbours, and placing one compares numbers instead of the ids of long shared paths. Paths
// whose hashes collide are told apart by their ids (and a prefix's range is checked by ids).
struct StateKeyOrder {
  using is_transparent = void;
  bool operator()(const StateEntry* a, const StateEntry* b) const;
  bool operator()(const StateEntry* a, HashSpan prefix) const;
  bool operator()(HashSpan prefix, const StateEntry* a) const;
};
// The map's entries in that order (its nodes never move, so the pointers stay valid).
using StateIndex = std::set<const StateEntry*, StateKeyOrder>;
struct StateSlot {
  ElementStateEntry entry;
  std::uint64_t frame = 0;  // the last frame that used it
  PrefixHashes prefixes;
  // Its place in the index: leaving it costs no search. A state made since the index was last
  // asked for is not in it yet: `pending` is its place in the window's list of those.
  StateIndex::iterator order;
  std::uint32_t pending = kNotPending;
  static constexpr std::uint32_t kNotPending = ~std::uint32_t{0};
  // Taken out of the map though a drawn frame may have used it (see `Frame::accessed`).
  bool taken = false;
};
using StateMap = std::unordered_map<StateKey, StateSlot, StateKeyHash, StateKeyEqual>;

// Positions in a frame's recorded lists.
struct FrameMarks {
  std::size_t hitboxes = 0, accessed = 0, bounds = 0, views = 0, deferred = 0, listeners = 0,
              nodes = 0, inputs = 0, accessibility = 0, layers = 0;
};

// An element's layer animation, and the last frame that drew its layer.
struct LayerSlot {
  LayerAnimation animation;
  std::uint64_t drawn = 0;
};
// A layer's path with its hash: a layer is set and entered at the window's current path, whose
// hash the window keeps, and hashing the whole path again for each look-up and insert cost more
// than the look-ups.
struct LayerProbe {
  const GlobalElementId& id;
  std::size_t hash = 0;  // hash_value(id)
};
struct LayerKey {
  GlobalElementId id;
  std::size_t hash = 0;  // hash_value(id)
};
struct LayerIdHash {
  using is_transparent = void;
  std::size_t operator()(const LayerKey& k) const { return k.hash; }
  std::size_t operator()(const LayerProbe& p) const { return p.hash; }
};
struct LayerIdEqual {
  using is_transparent = void;
  bool operator()(const LayerKey& a, const LayerKey& b) const {
    return a.hash == b.hash && a.id == b.id;
  }
  bool operator()(const LayerProbe& a, const LayerKey& b) const {
    return a.hash == b.hash && a.id == b.id;
  }
  bool operator()(const LayerKey& a, const LayerProbe& b) const { return (*this)(b, a); }
};
using LayerTable = std::unordered_map<LayerKey, LayerSlot, LayerIdHash, LayerIdEqual>;

// An animated layer drawn in a frame: its element, the layer around it, the element's bounds and
// the transform in force where it began, and what was last presented for it.
struct FrameLayer {
  // The element's shared path: a replayed layer copies it without copying the path.
  std::shared_ptr<const GlobalElementId> id;
  std::uint32_t parent = 0;  // index + 1; 0 none
  Bounds bounds;
  Transform outer;
  Transform presented;  // the whole transform added to what is drawn inside
  float opacity = 1;    // with the layers around it
  float effect = 0;
  // Its animation, found when it was drawn (the table's entries stay while their layer is drawn).
  LayerSlot* slot = nullptr;
  Transform own;  // its own part of `presented`, without the layers around it
  // The clip in force where the layer was painted: it stays put while the layer moves.
  std::optional<Bounds> outer_clip;
  std::shared_ptr<const RoundedClip> outer_rounded;  // its rounded corners
};

struct DragOffsetEntry {
  MotionTrack track;  // idle: resting on `target`
  Vec2 target;
};

// Storage kept from frame to frame goes once it far outgrows what the frames drawn now use (a
// page of thousands of cards since left); a frame a few rows larger or smaller keeps it.
inline constexpr std::size_t kSpareKept = 1024;
inline bool far_over(std::size_t held, std::size_t used) { return held > 4 * used + kSpareKept; }
// The bytes a list let go of, when it held far more room than `used`.
template <class List>
std::size_t release_spare(List& list, std::size_t used) {
  if (!far_over(list.capacity(), used)) return 0;
  const std::size_t before = list.capacity();
  if (list.empty()) {
    List().swap(list);
  } else {
    list.shrink_to_fit();
  }
  return (before - list.capacity()) * sizeof(typename List::value_type);
}
template <class Table>
std::size_t release_spare_buckets(Table& table, std::size_t used) {
  if (!far_over(table.bucket_count(), used)) return 0;
  const std::size_t before = table.bucket_count();
  table.rehash(0);
  return before > table.bucket_count() ? (before - table.bucket_count()) * sizeof(void*) : 0;
}
template <class List>
std::size_t held_bytes(const List& list) {
  return list.capacity() * sizeof(typename List::value_type);
}

// Objects of one frame in blocks that never move, so that pointers to them stay valid while the
// frame lives; clearing destroys them and keeps the blocks for the next frame.
template <class T>
class FrameBlocks {
 public:
  FrameBlocks() = default;
  FrameBlocks(const FrameBlocks&) = delete;
  FrameBlocks& operator=(const FrameBlocks&) = delete;
  ~FrameBlocks() { clear(); }
  T* push(T value) {
    const std::size_t block = size_ / kBlock;
    if (block == blocks_.size()) blocks_.push_back(std::make_unique<Slot[]>(kBlock));
    T* at = new (blocks_[block][size_ % kBlock].bytes) T(std::move(value));
    ++size_;
    return at;
  }
  void clear() {
    for (std::size_t i = 0; i < size_; ++i) {
      std::launder(reinterpret_cast<T*>(blocks_[i / kBlock][i % kBlock].bytes))->~T();
    }
    size_ = 0;
  }
  std::size_t size() const { return size_; }
  std::size_t held_bytes() const { return blocks_.size() * kBlock * sizeof(Slot); }
  // Emptied, it keeps only the blocks `used` objects fill.
  std::size_t release_spare(std::size_t used) {
    if (size_ != 0 || !far_over(blocks_.size() * kBlock, used)) return 0;
    const std::size_t keep = (used + kBlock - 1) / kBlock;
    const std::size_t freed = (blocks_.size() - keep) * kBlock * sizeof(Slot);
    blocks_.resize(keep);
    blocks_.shrink_to_fit();
    return freed;
  }

 private:
  static constexpr std::size_t kBlock = 256;
  struct Slot {
    alignas(T) unsigned char bytes[sizeof(T)];
  };
  std::vector<std::unique_ptr<Slot[]>> blocks_;
  std::size_t size_ = 0;
};

// The listeners registered while one frame was drawn. Entries point into it; a later frame that
// replays a reused view's entries keeps the arena they live in alive (see `Frame::keep`).
struct ListenerArena {
  FrameBlocks<InputListener> input;  // pointer and key listeners
  FrameBlocks<ActionListener> actions;
  FrameBlocks<ClickListener> clicks;
  void clear() {
    input.clear();
    actions.clear();
    clicks.clear();
  }
  std::size_t release_spare(const ListenerArena& now) {
    return input.release_spare(now.input.size()) + actions.release_spare(now.actions.size()) +
           clicks.release_spare(now.clicks.size());
  }
  std::size_t held_bytes() const {
    return input.held_bytes() + actions.held_bytes() + clicks.held_bytes();
  }
};

// The copies of id paths a frame shares among its records and listeners (`shared_global_id`).
// They stay in place when the frame is cleared, so the next frame drawn into it copies its paths
// into storage it already has instead of allocating each one anew.
struct PathPool {
  std::deque<GlobalElementId> paths;  // addresses stay put as it grows
  std::size_t used = 0;
  // Unused, it keeps the paths of `used` copies.
  std::size_t release_spare(std::size_t in_use) {
    if (used != 0 || !far_over(paths.size(), in_use)) return 0;
    const std::size_t before = held_bytes();
    paths.resize(in_use);
    paths.shrink_to_fit();
    return before - held_bytes();
  }
  std::size_t held_bytes() const {
    std::size_t bytes = paths.size() * sizeof(GlobalElementId);
    for (const auto& p : paths) bytes += p.path.capacity() * sizeof(ElementId);
    return bytes;
  }
};
// A pool a later frame still shared when its own frame was cleared comes back here once the last
// holder lets go (on any thread), so that frames replaying moved views do not allocate every
// path of the next frame anew and free the old ones.
struct PathPools {
  std::mutex lock;
  std::vector<std::unique_ptr<PathPool>> spare;
  static std::shared_ptr<PathPool> take(const std::shared_ptr<PathPools>& pools);
};

struct MouseListenerEntry {
  std::optional<HitboxId> hitbox;
  std::optional<DispatchPhase> phase;
  InputListener* f = nullptr;
  const ListenerArena* arena = nullptr;  // where `f` lives
  // How far the listener's element moved since it was drawn (a cached view replayed elsewhere):
  // events reach it moved back, in the place it knows.
  Point shift;
};

struct ActionListenerEntry {
  std::string action;
  DispatchPhase phase;
  ActionListener* f = nullptr;
};

// A dispatch node's listeners, shared by the copies of the node that frames replaying its view
// make: a text field's 31 actions were copied, name by name, for every frame drawn. A copy that
// gains one more listener takes a list of its own first.
template <class T>
class SharedListeners {
 public:
  const T* begin() const { return items_ ? items_->data() : nullptr; }
  const T* end() const { return items_ ? items_->data() + items_->size() : nullptr; }
  bool empty() const { return !items_ || items_->empty(); }
  template <class... Args>
  void emplace_back(Args&&... args) {
    own().emplace_back(std::forward<Args>(args)...);
  }

 private:
  std::vector<T>& own() {
    if (!items_) {
      items_ = std::make_shared<std::vector<T>>();
    } else if (items_.use_count() > 1) {
      items_ = std::make_shared<std::vector<T>>(*items_);
    }
    return *items_;
  }
  std::shared_ptr<std::vector<T>> items_;
};

// A node of the dispatch tree: what an element with focus, key context or key listeners adds.
struct DispatchNode {
  std::optional<std::size_t> parent;
  std::optional<FocusId> focus;
  std::optional<FocusHandle> handle;  // the handle of `focus`, so the focused one can be handed out
  std::shared_ptr<const GlobalElementId> element;  // the element tracking the focus handle
  Bounds bounds;                                   // of that element
  bool tab_stop = false;
  int tab_index = 0;
  std::optional<std::string> context;
  // The listeners live in the arena of the frame that drew the node.
  const ListenerArena* arena = nullptr;
  SharedListeners<std::pair<DispatchPhase, InputListener*>> key_listeners;
  SharedListeners<ActionListenerEntry> actions;
  ClickListener* keyboard_click = nullptr;
};

// Hitbox ids to their places in a frame's list, in one open-addressed table kept for its
// capacity: made again for most frames, a map's node per hitbox cost more than the rest of the
// index, in allocations and in reaching nodes spread over the heap.
class HitboxPlaces {
 public:
  // Empties it; the table stays.
  void clear();
  // Adds `id` at `place` unless it is there already (the first place stays).
  void add(HitboxId id, std::uint32_t place);
  std::optional<std::uint32_t> find(HitboxId id) const;
  // Room for `n` ids without growing while they are added.
  void reserve(std::size_t n);
  std::size_t held_bytes() const { return slots_.capacity() * sizeof(Slot); }

 private:
  struct Slot {
    HitboxId id{};
    std::uint32_t place = 0;
    std::uint32_t generation = 0;  // a slot of another generation is empty
  };
  std::size_t home(HitboxId id) const;
  std::vector<Slot> slots_;  // a power of two long
  std::size_t size_ = 0;
  std::uint32_t generation_ = 1;
};

// Hitboxes by grid cell, for finding what lies under the pointer without looking at all of them.
struct HitIndex {
  static constexpr float kCell = 64;
  bool built = false;
  int columns = 0, rows = 0;
  float left = 0, top = 0;
  std::vector<std::vector<std::uint32_t>> cells;  // indices into the hitbox list, ascending
  HitboxPlaces by_id;
  // The hitboxes' reach on screen while building; kept for its capacity (a block that large
  // made the allocator gather its small free blocks every frame).
  std::vector<Bounds> boxes;
  // Cells cover the part of `area` (the window) the hitboxes reach; points beyond it fall in
  // the edge cells, which hold every box reaching past that edge.
  void build(const std::vector<Hitbox>& hitboxes, const Bounds& area);
  // Empties it for another frame; the cells keep their storage, so a steady frame's index
  // allocates nothing for them.
  void clear();
  // Emptied, it lets go of the storage of an index of far more than `hitboxes`.
  std::size_t release_spare(std::size_t hitboxes);
  std::size_t held_bytes() const;
  const std::vector<std::uint32_t>* cell_at(Point p) const;
};

// Where a cached view was drawn, so that it can be drawn again alone inside its reused parent.
struct ViewContext {
  std::optional<AnyView> view;  // weak
  GlobalElementId path;
  Point offset, paint_offset;
  TextStyle text;
  std::vector<layout::Direction> directions;
  std::vector<ScrollHandle> scrolls;
  std::vector<std::pair<std::string, HitboxId>> groups;
  // Set at paint.
  Transform paint_transform;
  float paint_opacity = 1;
  std::shared_ptr<const HoverVariant> hover;
};

// What a cached view drew, to be reused while it has not changed.
struct ViewRecord {
  Bounds bounds, clip;
  Transform transform;
  float opacity = 1;
  FrameMarks begin, end;  // prepaint output
  std::size_t scene_begin = 0, scene_end = 0, paint_accessed_begin = 0, paint_accessed_end = 0;
  std::size_t paint_listeners_begin = 0, paint_listeners_end = 0;
  std::size_t paint_inputs_begin = 0, paint_inputs_end = 0;
  std::size_t paint_styles_begin = 0, paint_styles_end = 0;
  std::size_t paint_scrolls_begin = 0, paint_scrolls_end = 0;  // in the scene's scroll areas
  // The window cursor the view set while drawn, to be set again when it is reused.
  std::size_t cursor_sets_begin = 0;
  std::optional<Cursor> cursor;
  bool reusable = true;
  // The frame that drew it; a replay keeps it.
  std::uint64_t drawn = 0;
  // The clip in force around the view in paint; the view draws inside an open clip, and its
  // primitives and hitboxes keep their own clips, so the view can be replayed under another.
  Bounds paint_clip;
  std::shared_ptr<const RoundedClip> paint_rounded;  // the rounded corners of paint_clip
  // Nothing in it is transformed, follows its place in an animated layer, takes text input or is
  // a cached view that cannot move: it can be replayed moved, by `moved` in this frame.
  bool movable = true;
  // It left elements out of reach (`Window::with_reach`), with this focus: a focus moved or a
  // reveal asked for may need one of them, so it is replayed only while neither happened.
  bool skipped = false;
  std::optional<FocusId> skipped_focus;
  Point moved;
  // Where it hangs in the frame: the dispatch node, accessibility record and animated layer in
  // force around it; and how it was drawn (none once it was replayed moved).
  std::optional<std::size_t> dispatch_parent, accessibility_parent;
  std::uint32_t layer = 0;
  std::shared_ptr<ViewContext> context;
};

// A part [from, to) of a reused view's last prepaint output, copied to `at` in the frame being
// built.
struct Stretch {
  FrameMarks from, to, at;
};

// What a deferred layer drew, in the order deferred: its output's ranges (`end.deferred`: the
// layers it deferred itself), where it hung and whether it can be replayed moved.
struct DeferredRecord {
  ViewRecord drawn;
  std::int32_t priority = 0;
  std::optional<EntityId> view;
};

// Positions in a frame's paint lists.
struct PaintMarks {
  std::size_t scene = 0, accessed = 0, listeners = 0, inputs = 0, styles = 0, scrolls = 0;
};
inline PaintMarks paint_begin(const ViewRecord& r) {
  return {r.scene_begin,        r.paint_accessed_begin, r.paint_listeners_begin,
          r.paint_inputs_begin, r.paint_styles_begin,   r.paint_scrolls_begin};
}
inline PaintMarks paint_end(const ViewRecord& r) {
  return {r.scene_end,        r.paint_accessed_end, r.paint_listeners_end,
          r.paint_inputs_end, r.paint_styles_end,   r.paint_scrolls_end};
}

// Puts `p` as the `n`th primitive of `out` (at most one past its end), assigned over the copy
// left there by the frame before: a text's words and style keep their storage, where copying
// the scene afresh allocated them again for every text each frame.
inline Primitive& present_at(std::vector<Primitive>& out, std::size_t n, const Primitive& p) {
  if (n < out.size()) return out[n] = p;
  return out.emplace_back(p);
}

// What is in force where a reused view is replayed: the dispatch node, the open accessibility
// record, the animated layer and the clip.
struct Window::Around {
  std::optional<std::size_t> node, accessibility;
  std::uint32_t layer = 0;
  Bounds clip;
};

// A reused view with views inside it drawn anew: the parts of its old output copied around them,
// and those views, to be painted in order.
struct SplicedView {
  std::vector<Stretch> stretches;
  std::vector<std::pair<EntityId, std::unique_ptr<ViewElement>>> children;
};

// The clip a cached view draws its content in: open, so that what it records does not depend on
// the clip around it.
inline constexpr Bounds kOpenClip = {{-1e9f, -1e9f}, {2e9f, 2e9f}};

// The band of viewport widths a frame (or a view of it) was drawn for: lower ≤ width < upper in
// the total order of floats.
struct WidthBand {
  float lower = 0;
  float upper = std::numeric_limits<float>::infinity();
};

// A div's painted style; a paint-only hover look is kept beside it, in force while its hitbox is.
struct RecordedStyle {
  GlobalElementId id;
  Style style;
  std::optional<std::pair<HitboxId, Style>> hovered;
};

struct Window::Frame {
  Scene scene;
  std::vector<Hitbox> hitboxes;
  // Each hitbox's and primitive's clip within the innermost cached view drawing it, before the
  // clips around that view (same order as `hitboxes` and the scene).
  std::vector<Bounds> hitbox_clips, scene_clips;
  // Each primitive's rounded clips within that view, likewise.
  std::vector<std::shared_ptr<const RoundedClip>> scene_rounded;
  // The states it used, by their entries in the map: a reused view marks them used again without
  // looking them up or copying their keys. An entry leaves the map while a drawn frame may point
  // to it only when taken out (a stash, or one put back in its place); such a node stays, marked
  // and emptied, until both drawn frames are cleared, and its key finds the state then.
  std::vector<StateEntry*> accessed;
  // The id path is the element's shared one, which its listeners and nodes hold too.
  std::vector<std::pair<std::shared_ptr<const GlobalElementId>, Bounds>> bounds;
  // `bounds` with the paths copied out, made when first asked for.
  mutable std::optional<std::vector<std::pair<GlobalElementId, Bounds>>> bounds_copied;
  std::vector<std::pair<EntityId, std::optional<EntityId>>> views;  // drawn, with the parent view
  std::unordered_set<EntityId> noted;
  std::unordered_map<EntityId, ViewRecord> records;
  std::vector<MouseListenerEntry> listeners;
  std::vector<DispatchNode> nodes;
  std::vector<std::pair<FocusId, std::shared_ptr<InputHandler>>> inputs;
  std::vector<accessibility::Entry> accessibility;
  std::optional<Cursor> cursor;
  std::size_t cursor_sets = 0;  // calls of set_window_cursor this frame
  std::vector<RecordedStyle> styles;
  HitIndex index;
  std::vector<FrameLayer> layers;
  std::vector<DeferredRecord> deferred;             // by sequence
  WidthBand band;                                   // every width query of the frame
  // Per view that asked (or was reused); a list that keeps its capacity, so queries of a steady
  // frame allocate nothing.
  std::vector<std::pair<EntityId, WidthBand>> bands;
  WidthBand& band_of(EntityId view) {
    for (auto it = bands.rbegin(); it != bands.rend(); ++it) {
      if (it->first == view) return it->second;
    }
    return bands.emplace_back(view, WidthBand{}).second;
  }
  bool band_outside_views = false;  // a query ran outside every view
  // The listeners drawn in this frame, and the arenas of earlier frames whose listeners it
  // replays (reused views).
  std::shared_ptr<ListenerArena> arena = std::make_shared<ListenerArena>();
  std::vector<std::shared_ptr<ListenerArena>> kept_arenas;
  // The paths its records and listeners share; those of a later frame may point into it too.
  std::shared_ptr<PathPools> spare_paths = std::make_shared<PathPools>();
  std::shared_ptr<PathPool> paths = PathPools::take(spare_paths);
  // The contexts of views an earlier frame drew that no frame shares any more: a view drawn
  // anew fills one in, its lists and path assigned over storage they already have, instead of
  // allocating a context and each of its lists again.
  std::vector<std::shared_ptr<ViewContext>> spare_contexts;
  std::shared_ptr<ViewContext> take_context() {
    if (spare_contexts.empty()) return std::make_shared<ViewContext>();
    auto context = std::move(spare_contexts.back());
    spare_contexts.pop_back();
    return context;
  }
  // Keeps `from`'s arena `a` (one `from` owns or keeps) alive as long as this frame.
  void keep(const Frame& from, const ListenerArena* a) {
    if (!a || a == arena.get()) return;
    for (const auto& k : kept_arenas) {
      if (k.get() == a) return;
    }
    if (from.arena.get() == a) {
      kept_arenas.push_back(from.arena);
      return;
    }
    for (const auto& k : from.kept_arenas) {
      if (k.get() == a) {
        kept_arenas.push_back(k);
        return;
      }
    }
  }

  // Calls `f(list, now_list)` for each list whose storage the frame keeps from frame to frame.
  template <class Self, class F>
  static void each_list(Self& self, const Frame& now, F&& f) {
    f(self.scene.primitives, now.scene.primitives);
    f(self.scene.scrolls, now.scene.scrolls);
    f(self.hitboxes, now.hitboxes);
    f(self.hitbox_clips, now.hitbox_clips);
    f(self.scene_clips, now.scene_clips);
    f(self.scene_rounded, now.scene_rounded);
    f(self.accessed, now.accessed);
    f(self.bounds, now.bounds);
    f(self.views, now.views);
    f(self.listeners, now.listeners);
    f(self.nodes, now.nodes);
    f(self.inputs, now.inputs);
    f(self.accessibility, now.accessibility);
    f(self.styles, now.styles);
    f(self.layers, now.layers);
    f(self.deferred, now.deferred);
  }
  // Cleared, it lets go of the storage of lists far longer than `now`'s; the bytes let go of.
  std::size_t release_spare(const Frame& now);
  std::size_t held_bytes() const;

  void clear() {
    band = {};
    bands.clear();
    band_outside_views = false;
    layers.clear();
    deferred.clear();
    scene.primitives.clear();
    scene.scrolls.clear();
    hitboxes.clear();
    hitbox_clips.clear();
    scene_clips.clear();
    scene_rounded.clear();
    accessed.clear();
    bounds.clear();
    bounds_copied.reset();
    views.clear();
    noted.clear();
    // A frame draws a few dozen views anew; more spares would only hold memory.
    constexpr std::size_t kSpareContexts = 64;
    for (auto& [view, record] : records) {
      if (spare_contexts.size() == kSpareContexts) break;
      if (record.context && record.context.use_count() == 1) {
        // Kept for their storage alone: what they share goes now, as it did with the record.
        record.context->view.reset();
        record.context->scrolls.clear();
        record.context->hover.reset();
        spare_contexts.push_back(std::move(record.context));
      }
    }
    records.clear();
    listeners.clear();
    nodes.clear();
    inputs.clear();
    accessibility.clear();
    cursor.reset();
    cursor_sets = 0;
    styles.clear();
    index.clear();
    // The entries that pointed into the arenas are gone; an arena a later frame still replays
    // from stays with that frame, and this one starts a new arena.
    kept_arenas.clear();
    if (arena.use_count() == 1) {
      arena->clear();
    } else {
      arena = std::make_shared<ListenerArena>();
    }
    // Last: the records and listeners just dropped held the paths.
    if (paths.use_count() == 1) {
      paths->used = 0;
    } else {
      paths = PathPools::take(spare_paths);
    }
  }
};

struct Window::Deferred {
  AnyElement element;
  std::int32_t priority = 0;
  std::size_t sequence = 0;
  Point offset;
  GlobalElementId path;
  TextStyle text;
  std::vector<layout::Direction> directions;
  std::optional<EntityId> view;
  std::optional<std::size_t> dispatch_parent;       // the logical ancestor for keys and focus
  std::optional<std::size_t> accessibility_parent;  // the Open record its nodes hang under
  // Deferred by a reused view: the last frame's layer of that sequence, replayed moved by
  // `shift`; `part` is where its prepaint output landed, for its paint.
  std::optional<std::size_t> replay;
  Point shift;
  Stretch part;
};

// Where a cached view is to be drawn ahead (`Window::draw_ahead`): what was in force there in
// the frame that asked.
struct AheadPlace {
  AnyView view;
  Bounds bounds;
  std::uint64_t frame = 0;  // the last frame it holds for
  GlobalElementId path;
  TextStyle text;
  std::vector<layout::Direction> directions;
  std::vector<ScrollHandle> scrolls;
  std::vector<std::pair<std::string, HitboxId>> groups;
  Point offset;
  Bounds clip;
  float opacity = 1;
  std::optional<EntityId> parent;  // the view it is drawn in
  std::shared_ptr<const HoverVariant> hover;
  std::function<void(Window&)> before, after;
  // The frame that asked, when, and where the view asking was then: the frames after that
  // replay that view in place still ask, within `kAheadKept` of the ask.
  std::uint64_t asked = 0;
  Instant asked_at{};
  Point parent_origin;
};

// A view drawn ahead: the context it was drawn in, which the frame replaying it must have too,
// and its own entry and the views inside it in the ahead frame's list.
struct AheadView {
  GlobalElementId path;
  TextStyle text;
  std::vector<layout::Direction> directions;
  std::vector<ScrollHandle> scrolls;
  std::vector<std::pair<std::string, HitboxId>> groups;
  std::shared_ptr<const HoverVariant> hover;  // the hover look it was painted inside
  std::size_t views_begin = 0, views_end = 0;
};

struct FocusListenerEntry {
  std::uint64_t id = 0;
  bool active = false;  // from the end of the update that made it
  std::function<void(const FocusChange&, Window&, App&)> f;  // none once dropped
};
// The focus listeners in the order they were made (so by id). A dropped one is emptied in place
// and the list compacted once half of it is dropped, so that a page's many links subscribing and
// leaving cost a search each, not a pass over the list.
struct FocusListeners {
  std::vector<FocusListenerEntry> entries;
  std::size_t dropped = 0;
  FocusListenerEntry* find(std::uint64_t id) {
    auto at = std::lower_bound(entries.begin(), entries.end(), id,
                               [](const FocusListenerEntry& e, std::uint64_t v) { return e.id < v; });
    return at != entries.end() && at->id == id && at->f ? &*at : nullptr;
  }
  void drop(std::uint64_t id) {
    auto* e = find(id);
    if (!e) return;
    e->f = nullptr;
    e->active = false;
    if (2 * ++dropped > entries.size()) {
      std::erase_if(entries, [](const FocusListenerEntry& x) { return !x.f; });
      dropped = 0;
    }
  }
};

struct Window::Impl {
  App* app = nullptr;
  std::weak_ptr<App> weak_app;
  Subscription notifications;
  std::optional<AnyView> root;
  layout::LayoutTree tree;
  std::unordered_map<std::uint32_t, Point> root_origins;
  Frame rendered, next;
  // Cached views drawn between frames, ahead of the frame that brings them into reach, in a
  // frame of their own that is never presented; that frame replays them as it replays views of
  // the last one, and what it does not use goes at its end.
  Frame ahead;
  std::unordered_map<EntityId, AheadView> ahead_views;
  // Entities to the views drawn ahead that render from them (and the views themselves).
  std::unordered_map<EntityId, std::vector<EntityId>> ahead_watch;
  // The view a view drawn ahead was drawn in; none for those asked for.
  std::unordered_map<EntityId, std::optional<EntityId>> ahead_parent;
  // What is asked for and still holds, by view.
  std::unordered_map<EntityId, AheadPlace> ahead_places;
  // Views asked for since the last frame, drawn or not: a view's states are used once a frame.
  std::unordered_set<EntityId> ahead_tried;
  // The `after` hooks of the views drawn ahead since the last frame, run at the end of the next.
  std::vector<std::function<void(Window&)>> ahead_after;
  // This frame's views replayed from `ahead`, with the hover look they were painted inside.
  std::unordered_map<EntityId, std::shared_ptr<const HoverVariant>> replayed_ahead;
  bool drawing_ahead = false;
  // The views rendered as the frame's tree was laid out, by the layout node each stands at (in
  // the order the nodes were made): a subtree left out of reach still counts its views drawn.
  struct LaidOutView {
    std::uint32_t node;
    EntityId view;
    std::optional<EntityId> parent;
  };
  std::vector<LaidOutView> laid_out_views;
  // A view drawn ahead lays out in a tree of its own: the frame's tree stays as it was drawn.
  layout::LayoutTree ahead_tree;
  layout::LayoutTree& layout_tree() { return drawing_ahead ? ahead_tree : tree; }
  // Nothing drawn ahead is replayed any more (a change it may have drawn with); the frame it
  // was drawn into stays until the next frame ends, as one may be replaying from it.
  void forget_ahead() {
    ahead_parent.clear();
    ahead_views.clear();
    ahead_watch.clear();
  }
  // At the end of a frame: what was drawn ahead for it has served.
  void let_go_ahead() {
    if (!ahead_tried.empty()) ahead.clear();
    ahead_tried.clear();
    forget_ahead();
    replayed_ahead.clear();
  }
  // The frame a replayed view's record comes from.
  const Frame& replay_source(EntityId view) const {
    return replayed_ahead.contains(view) ? ahead : rendered;
  }
  // The frame before `rendered` and the states `rendered` did not use are still to go.
  bool spent_pending = false;
  // They go when the caller has presented the frame (release_spent), not at its end.
  bool release_after_present = false;
  // Element states in one map; each records the last frame that used it, and the frame's end
  // drops those it did not use. The index lets a subtree's states be found without the others.
  StateMap states;
  // Only taking, keeping or putting back a subtree's states asks for the index, and a frame
  // makes thousands of states none of those ask about: states join it in one sorted batch when
  // it is asked for, not one by one as they are made.
  StateIndex state_order;
  std::vector<StateEntry*> unindexed;
  // Puts the states made since into the index.
  StateIndex& index();
  // How many states the frame `used_frame` has used so far: when that is all of them, the end
  // of the frame has none to drop and need not look.
  std::uint64_t used_frame = 0;
  std::size_t used_count = 0;
  void count_use(std::uint64_t frame) {
    if (frame != used_frame) used_frame = frame, used_count = 0;
    ++used_count;
  }
  // Takes `at` out of the index and the count, before it leaves the map.
  void unindex(StateMap::iterator at);
  std::vector<StateMap::node_type> dropped_states;  // kept for its capacity
  // Taken nodes, emptied, that this frame's and the last frame's records may point to.
  std::vector<StateMap::node_type> retired_states, retired_before;
  // Drops what `dropped_states` holds; a taken node's entry goes, the node is retired.
  void clear_dropped();
  // Once the frame before is cleared: the storage kept for frames far larger than the last one
  // drawn goes, handed back to the system when that was much.
  void release_spare();
  // The frame a state used now counts for: the one being drawn, or between frames the next one.
  std::uint64_t building_frame(std::uint64_t drawn) const {
    return phase == WindowPhase::Idle ? drawn + 1 : drawn;
  }
  // Marks a state used in `frame` and lists it with the frame's used states (once per frame).
  void use_state(StateMap::value_type& state, std::uint64_t frame);
  StateMap::iterator add_state(StateKey key, StateSlot slot);
  // To `dropped_states`. `unused`: the last drawn frame did not use it, so no record points to it.
  void remove_state(StateMap::iterator at, bool unused = false);
  // The clips of a cached view's primitives (or hitboxes) in the last frame within that view
  // alone, in order; valid until the next call. Those of the views inside it in `anew` (drawn
  // anew, not replayed) are left as they were recorded.
  const std::vector<Bounds>& relative_clips(const Frame& last, const ViewRecord& view, bool scene,
                                            std::span<const EntityId> anew = {});
  std::vector<Bounds> clip_scratch;
  // The rounded clips of a cached view's primitives in the last frame within that view alone,
  // as `relative_clips` gives the rectangles; empty when none of them has one.
  const std::vector<std::shared_ptr<const RoundedClip>>& relative_rounded(
      const Frame& last, const ViewRecord& view, std::span<const EntityId> anew = {});
  std::vector<std::shared_ptr<const RoundedClip>> rounded_scratch;
  // Copies of `relative_clips` held while the views drawn anew inside a reused view are drawn
  // (which may hold copies of their own): one a depth, kept with their storage, so a frame that
  // replays a large view does not allocate its clips again.
  class HeldClips {
   public:
    HeldClips(Impl& im, const Frame& last, const ViewRecord& view, bool scene,
              std::span<const EntityId> anew)
        : im_(im) {
      if (im.held_depth == im.held_clips.size()) im.held_clips.emplace_back();
      clips_ = &im.held_clips[im.held_depth++];
      *clips_ = im.relative_clips(last, view, scene, anew);
      if (im.held_depth > im.held_rounded.size()) im.held_rounded.emplace_back();
      rounded_ = &im.held_rounded[im.held_depth - 1];
      if (scene) {
        *rounded_ = im.relative_rounded(last, view, anew);
      } else {
        rounded_->clear();
      }
    }
    ~HeldClips() { --im_.held_depth; }
    HeldClips(const HeldClips&) = delete;
    HeldClips& operator=(const HeldClips&) = delete;
    const std::vector<Bounds>& clips() const { return *clips_; }
    const std::vector<std::shared_ptr<const RoundedClip>>& rounded() const { return *rounded_; }

   private:
    Impl& im_;
    std::vector<Bounds>* clips_;
    std::vector<std::shared_ptr<const RoundedClip>>* rounded_;
  };
  std::deque<std::vector<Bounds>> held_clips;  // its elements stay put as it grows
  std::deque<std::vector<std::shared_ptr<const RoundedClip>>> held_rounded;
  std::size_t held_depth = 0;
  std::unordered_set<EntityId> dirty;
  // Views with a dirty view inside them: reused, with that view drawn anew in its place.
  std::unordered_set<EntityId> dirty_within;
  std::unordered_map<EntityId, SplicedView> spliced;  // this frame's, from prepaint to paint
  // Marks the last frame's used states [from, to) used in `frame` again; `landed_state` then
  // tells where the key at an old index (or a range's end) landed in this frame's list.
  void use_states_again(const Frame& last, std::size_t from, std::size_t to, std::uint64_t frame);
  std::size_t landed_state(std::size_t i, std::size_t from, std::size_t to) const {
    return accessed_at[std::clamp(i, from, to) - from];
  }
  std::vector<std::size_t> accessed_at;
  std::vector<Stretch> stretch_scratch;
  // Where the frame being built has got to in each list.
  FrameMarks marks() const {
    return {next.hitboxes.size(), next.accessed.size(), next.bounds.size(),
            next.views.size(),    deferred.size(),      next.listeners.size(),
            next.nodes.size(),    next.inputs.size(),   next.accessibility.size(),
            next.layers.size()};
  }
  // Entities each view depends on; a list (deduplicated after each frame) so that re-rendering
  // a view and depending on the same entities again allocates nothing.
  std::unordered_map<EntityId, std::vector<EntityId>> view_deps;
  // The views of the last frame that depend on each entity, as (entity, view) by entity: remade
  // each frame in one list, where a table of lists cost a pass over its scattered nodes to
  // empty them and another to drop the empty ones.
  std::vector<std::pair<EntityId, EntityId>> dependents;
  std::unordered_map<EntityId, std::optional<EntityId>> view_parent;
  std::unordered_map<EntityId, std::uint64_t> render_counts;
  // Views that read the focus when they last rendered; or a read outside every view.
  std::unordered_set<EntityId> focus_readers;
  bool focus_read_outside_views = false;
  std::vector<EntityId> view_stack;
  std::vector<std::unique_ptr<App::ViewScope>> view_scopes;
  std::vector<Deferred> deferred;
  std::size_t deferred_sequence = 0;
  std::unordered_set<HitboxId> hovered;
  std::uint64_t next_hitbox = 1;
  // Hitboxes of the last drawn frame whose hover looks are painted as variants: a hover change
  // presents again. And those whose hover changes are told to a listener between frames.
  std::unordered_set<HitboxId> hover_painted;
  std::unordered_map<HitboxId, Window::HoverWatch> hover_watches;
  bool presented_stale = false;  // drawn or hovered otherwise since the scene was read
  // While set, hitboxes that moved under or out from under the pointer keep their hover until
  // then (`settle_hover`).
  std::optional<Instant> hover_settle_at;
  Task<void> hover_settle;
  WindowPhase phase = WindowPhase::Idle;
  std::vector<EntityId> dirty_after_frame;
  bool redraw_after_frame = false;
  // Of the last drawn frame, once asked for; a stale one stays for its storage, which the next
  // build reuses.
  mutable accessibility::Tree accessibility_tree;
  mutable bool accessibility_tree_built = false;
  std::vector<std::size_t> accessibility_open;  // Open records not yet closed, this frame

  // Input.
  std::vector<std::size_t> node_stack;  // dispatch nodes being built
  std::optional<std::size_t> captured;  // the owner hash of the hitbox that captured the pointer
  Duration double_click_interval = std::chrono::milliseconds(400);
  float double_click_distance = 5;
  struct LastPress {
    MouseButton button = MouseButton::Left;
    Point position;
    Instant at{};
    std::optional<Duration> timestamp;  // the platform's, when it gave one
    int count = 0;
  };
  std::optional<LastPress> last_press;
  std::vector<std::pair<GlobalElementId, MouseDownEvent>> presses;
  std::optional<FocusHandle> pending_focus;
  std::optional<FocusHandle> focused_handle;  // set when focused through a handle
  std::optional<std::pair<ActiveDrag, Point>> drag_source;  // pressed, not moved far yet
  std::optional<ActiveDrag> drag;
  AnyElement drag_preview;  // this frame's
  bool reveal_focus = false;
  std::optional<FocusId> reveal_target;  // an element to bring into view, focused or not
  // Where a focused element stood in the tab order when the focus left it or it left the frame,
  // newest last: once it is gone (a removed row's menu button), the focus goes on from there
  // instead of from the top of the window.
  using TabAnchor = Window::TabAnchor;
  std::vector<TabAnchor> tab_anchors;
  void keep_tab_anchor(TabAnchor anchor) {
    std::erase_if(tab_anchors, [&](const TabAnchor& a) { return a.id == anchor.id; });
    if (tab_anchors.size() == 4) tab_anchors.erase(tab_anchors.begin());
    tab_anchors.push_back(std::move(anchor));
  }
  const TabAnchor* tab_anchor(FocusId id) const {
    for (const TabAnchor& a : tab_anchors) {
      if (a.id == id) return &a;
    }
    return nullptr;
  }
  // The elements the focus left, newest last: focus given back to one that is gone (a menu
  // closed under the dialog its item opened) goes back along them.
  std::vector<FocusId> focus_left;
  // The focused element drawn in the last frame, to tell when it leaves the frame.
  std::optional<FocusId> focus_drawn;
  std::shared_ptr<FocusListeners> focus_listeners = std::make_shared<FocusListeners>();
  std::uint64_t next_focus_listener = 1;
  std::shared_ptr<int> alive = std::make_shared<int>(0);  // callbacks find the window through it

  // Layer animation.
  LayerTable layer_table;
  // A drawn layer's animation: the one it found when drawn, else looked up.
  LayerSlot* slot_of(const FrameLayer& layer) {
    if (layer.slot) return layer.slot;
    auto found = layer_table.find(LayerProbe{*layer.id, hash_value(*layer.id)});
    return found == layer_table.end() ? nullptr : &found->second;
  }
  std::unordered_map<GlobalElementId, DragOffsetEntry> drag_offsets;
  std::vector<std::move_only_function<void(Window&, App&)>> next_frame, next_frame_running;
  Scene presented;
  std::size_t paint_layer_cursor = 0;
};

}  // namespace fw
