#pragma once
// The reactive graph behind every signal, computed value, effect and view subscription of an app.
//
// One `ReactiveRuntime` per app, created on first use and held as a global of the app; every handle
// shares it. Each reactive thing is a node in an arena, addressed by index and generation, never by
// pointer. "Node B read node A" is an edge that sits in two intrusive lists at once: B's sources
// and A's subscribers. A write marks its direct readers dirty and readers further down "check", and
// queues the effects it reaches; computed values are recomputed lazily when read, and only when a
// source really changed; queued effects run in one flush deferred to the end of the app's current
// update. Nodes whose last handle went are disposed at the next creation, write or flush.
//
// UI thread only (asserted in debug builds). User code (computed functions, effects, value
// destructors) runs in the middle of these operations and may call back into the runtime, so no
// reference into `nodes` or `edges` is kept across such a call. Misuse stops the program with a
// fixed text: "a signal was used with an App it does not belong to", "a computed signal can't be
// set", "a computed signal read itself while computing", "computed value", "node without a value".
//
// Most code reaches the graph through `Signal` (signal.h) and the effects of effect.h; services
// that keep their own nodes use the operations below directly.

#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "ui-library/use/detail/borrow_cell.h"
#include "ui-library/use/detail/checked_vector.h"

namespace fw {
class App;
}

namespace vorl::use {

// The absent index.
inline constexpr std::uint32_t kNone = 0xFFFFFFFF;

// What a node is marked with (16 bits).
namespace signal_node_flags {
inline constexpr std::uint16_t COMPUTED = 0x01;   // computed nodes
inline constexpr std::uint16_t EFFECT = 0x02;     // effects and view observers
inline constexpr std::uint16_t RUNNING = 0x04;    // its callable runs (or its sources are linked)
inline constexpr std::uint16_t DIRTY = 0x08;      // a direct reader of a node that was written
inline constexpr std::uint16_t CHECK = 0x10;      // one of its sources may have changed
inline constexpr std::uint16_t QUEUED = 0x20;     // an effect waiting in the effect queue
inline constexpr std::uint16_t TRACKED = 0x40;    // an effect that collects its sources each run
inline constexpr std::uint16_t VERSIONED = 0x80;  // edges count only from its latest run (views)
}  // namespace signal_node_flags

// A node as seen by code that does not own it: it is the same node while the generation matches.
struct NodeRef {
  std::uint32_t index = kNone;
  std::uint32_t generation = 0;
  friend bool operator==(NodeRef, NodeRef) = default;
};

// A node's value, type-erased; a separate allocation, so a pointer to the value stays valid for the
// node's life however the arena grows.
struct ValueSlot {
  virtual ~ValueSlot() = default;
};

template <class T>
struct ValueSlotOf final : ValueSlot {
  template <class... A>
  explicit ValueSlotOf(A&&... args) : value(std::forward<A>(args)...) {}
  T value;
};

// A computed node's function: evaluates, stores the result in the slot and says whether the value
// changed (an equal result keeps the stored value). Must not throw.
class ComputeCallable {
 public:
  virtual ~ComputeCallable() = default;
  virtual bool operator()(ValueSlot& slot, fw::App& app) noexcept = 0;
};

// An effect's function, owned; returns `keep`, whether the effect stays. Must not throw.
class EffectCallable {
 public:
  EffectCallable() = default;
  template <class F>
  explicit EffectCallable(F f) : impl_(std::make_unique<Impl<F>>(std::move(f))) {}

  explicit operator bool() const { return impl_ != nullptr; }
  bool operator()(fw::App& app) const { return impl_->call(app); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual bool call(fw::App& app) noexcept = 0;
  };
  template <class F>
  struct Impl final : Base {
    explicit Impl(F callable) : f(std::move(callable)) {}
    bool call(fw::App& app) noexcept override { return f(app); }
    F f;
  };
  std::unique_ptr<Base> impl_;
};

// The kinds of node, in the order of their tags 0 to 4.
namespace node_kind {
struct Vacant {};  // the slot is on `free_nodes`
struct Plain {};   // a writable signal
struct Computed {
  std::shared_ptr<ComputeCallable> callable;  // shared, so disposal during a run spares it
};
struct Effect {
  EffectCallable callable;  // empty while the effect runs
};
struct ViewObserver {
  std::uint64_t draw_counter = ~std::uint64_t{0};  // the draw of its latest tracking run
  std::uint64_t entity_id = 0;                     // the view
};
}  // namespace node_kind

using NodeKind = std::variant<node_kind::Vacant, node_kind::Plain, node_kind::Computed,
                              node_kind::Effect, node_kind::ViewObserver>;

struct ReactiveNode {
  NodeKind kind;
  std::unique_ptr<ValueSlot> value;  // plain: T; computed: std::optional<T>; otherwise empty
  std::uint32_t refcount = 0;        // live handles; effects and view observers have none
  std::uint32_t generation = 0;      // raised at disposal, kept when the slot is reused
  std::uint32_t sources_head = kNone;
  std::uint32_t sources_cursor = kNone;  // last source confirmed in the current run
  std::uint32_t subscribers_head = kNone;
  std::uint32_t subscribers_tail = kNone;
  std::uint32_t epoch = 0;  // the runtime epoch at which its latest tracking run began
  std::uint16_t flags = 0;
};

// "target read source"; in the target's source list and the source's subscriber list.
struct ReactiveEdge {
  std::uint32_t source = kNone;
  std::uint32_t target = kNone;
  std::uint32_t prev_in_sources = kNone;
  std::uint32_t next_in_sources = kNone;
  std::uint32_t prev_in_subscribers = kNone;
  std::uint32_t next_in_subscribers = kNone;
  std::uint32_t epoch = 0;  // the target's epoch when the edge was made or last confirmed
};

// The graph of one app. Fields are open so that services and tests can look at the graph; change
// them only through the operations below.
class ReactiveRuntime : public std::enable_shared_from_this<ReactiveRuntime> {
 public:
  explicit ReactiveRuntime(std::uint64_t app_id);
  ReactiveRuntime(const ReactiveRuntime&) = delete;
  ReactiveRuntime& operator=(const ReactiveRuntime&) = delete;
  ~ReactiveRuntime();

  detail::CheckedVector<ReactiveNode> nodes;  // an index past the end stops the program
  std::vector<std::uint32_t> free_nodes;  // reused last freed first
  detail::CheckedVector<ReactiveEdge> edges;
  std::vector<std::uint32_t> free_edges;  // reused last freed first
  std::vector<std::uint32_t> scratch;     // work stack of notify_subscribers, storage kept
  std::uint32_t epoch = 0;                // tracking runs so far (wraps)
  detail::BorrowCell<std::vector<NodeRef>> effect_queue;
  detail::BorrowCell<std::vector<std::uint32_t>> release_queue;
  std::uint64_t observer_cache_key = ~std::uint64_t{0};
  std::uint32_t observer_cache_node = kNone;
  detail::BorrowCell<std::unordered_map<std::uint64_t, std::uint32_t>> observers;
  std::uint64_t app;              // the id of the app it belongs to
  std::uint32_t current = kNone;  // the computation running with tracking
  bool flush_scheduled = false;

  // Storage kept between flushes and drains, so that a steady graph allocates nothing.
  std::vector<NodeRef> flush_batch;
  std::vector<std::uint32_t> release_batch;
  std::thread::id owner_thread;
};

// The app's runtime, created (and installed as a global of the app) on first use.
std::shared_ptr<ReactiveRuntime> reactive_runtime_for_app(fw::App& app);

// A new node with refcount 0; reuses the last freed slot. Callers that hand out a handle set its
// refcount to 1 right after.
NodeRef alloc_node(ReactiveRuntime& rt, std::uint16_t flags, std::unique_ptr<ValueSlot> value,
                   NodeKind kind);

// Handle counts. At 0 the node waits in the release queue for the next drain.
inline void retain_signal_node(ReactiveRuntime& rt, std::uint32_t index) {
  ++rt.nodes[index].refcount;
}
void release_signal_node(ReactiveRuntime& rt, std::uint32_t index);

// Disposes the released nodes whose count is still 0. Stops the program when there are some and
// `app` is not the runtime's app.
void flush_released_nodes(ReactiveRuntime& rt, fw::App& app);

// Records that `target` read `source` in its current run. Reading the same sources in the same
// order as the last run reuses the existing edges and allocates nothing.
void track_dependency(ReactiveRuntime& rt, std::uint32_t source, std::uint32_t target);

// Records a tracked read of `index`: by the running computation, or else by the view being drawn
// on this thread; nothing outside both.
void track_read(ReactiveRuntime& rt, std::uint32_t index);

// Starts a tracking run of `index`: a new epoch, the cursor back at the start, RUNNING set.
void begin_tracking(ReactiveRuntime& rt, std::uint32_t index);

// Ends a tracking run: the sources not read again are unlinked, RUNNING is cleared.
void finish_tracking(ReactiveRuntime& rt, std::uint32_t index);

// Removes one edge from both lists; returns the next edge of the target's source list.
std::uint32_t unlink_edge(ReactiveRuntime& rt, std::uint32_t edge);

// Propagates a write of `index`: marks, queues the effects reached (each once) and schedules one
// flush at the end of the current update.
void notify_subscribers(ReactiveRuntime& rt, std::uint32_t index, fw::App& app);

// Brings a computed node up to date before its value is read; nothing for other nodes.
void ensure_node_fresh(ReactiveRuntime& rt, fw::App& app, std::uint32_t index);

// Whether a check-marked node really has a changed source (recomputing sources on the way).
bool check_sources(ReactiveRuntime& rt, fw::App& app, std::uint32_t index);

// Runs a computed node's function with tracking; true when its value changed.
bool recompute_node(ReactiveRuntime& rt, fw::App& app, std::uint32_t index);

// A new effect reading `sources` (linked now, never re-collected) or, when `tracked`, whatever it
// reads on each run; a tracked effect is queued at once, a watch waits for a change.
NodeRef create_watch_effect(ReactiveRuntime& rt, std::span<const std::uint32_t> sources,
                            bool tracked, EffectCallable callable, fw::App& app);

// The node standing for a view while it draws, created on first use. The first call of each new
// draw starts a new tracking run, so a view follows exactly what it read in its latest draw.
std::uint32_t view_observer_node(ReactiveRuntime& rt, std::uint64_t entity_id,
                                 std::uint64_t draw_counter);

// Runs the queued effects until none is left (the deferred flush; callable directly as well).
void flush_effects(ReactiveRuntime& rt, fw::App& app);

// Disposes a node now, and in cascade the effects left without sources. Destructors of what the
// nodes held run once the graph is consistent again.
void dispose_node(ReactiveRuntime& rt, std::uint32_t index);

// True while `node` names a live node.
bool node_is_live(const ReactiveRuntime& rt, NodeRef node);

// Stops the program unless `app` is the runtime's app.
void panic_signal_wrong_app(const ReactiveRuntime& rt, const fw::App& app);

// Stops the program with "computed value" / "node without a value".
[[noreturn]] void panic_computed_value();
[[noreturn]] void panic_node_without_value();

// The checks every write makes before it stores: the right app, then the release drain.
void begin_write(ReactiveRuntime& rt, fw::App& app);

}  // namespace vorl::use
