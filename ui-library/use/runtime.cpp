/*
 * Keeps the graph of signals, computed values, effects and view observers, stored as indexed nodes
 * and edges. Reads record edges through `track_read`; a change marks readers through
 * `notify_subscribers`, which runs no user code but queues effects for one deferred
 * `flush_effects`. Computed values are recomputed only when read or checked, by
 * `ensure_node_fresh` and `check_sources`. Nodes whose last handle goes wait in a release queue
 * until a flush disposes them. Everything runs on the owner thread, and user callbacks may change
 * the graph, so indices and generations are used across them instead of references.
 */
#include "ui-library/use/runtime.h"

#include <cassert>

#include "framework/app/app.h"
#include "framework/diag/panic.h"

namespace vorl::use {
namespace {

using namespace signal_node_flags;

void assert_owner_thread([[maybe_unused]] const ReactiveRuntime& rt) {
  assert(std::this_thread::get_id() == rt.owner_thread && "signals are used on the UI thread only");
}

bool is_vacant(const ReactiveNode& node) {
  return std::holds_alternative<node_kind::Vacant>(node.kind);
}

// Effects and view observers are never owned by handles.
bool is_running_effect(const ReactiveNode& node) {
  // A running effect is passed over by `notify_subscribers`, so an effect that writes a signal it
  // also reads does not queue itself again and again.
  return (node.flags & (EFFECT | RUNNING)) == (EFFECT | RUNNING);
}

void schedule_flush(ReactiveRuntime& rt, fw::App& app) {
  // One pending flush is enough, since `flush_effects` loops until the queue is empty. The flag
  // stays set during that loop, so writes made by effects add entries without deferring another
  // flush.
  if (rt.flush_scheduled) return;
  rt.flush_scheduled = true;
  // The closure shares ownership, so the runtime still exists when the deferred call comes.
  app.defer([runtime = rt.shared_from_this()](fw::App& app) { flush_effects(*runtime, app); });
}

// An edge a view kept from an earlier draw: it no longer counts.
bool is_stale(const ReactiveRuntime& rt, const ReactiveEdge& edge) {
  const auto& target = rt.nodes[edge.target];
  // Only view observers are VERSIONED. Effects and computed values drop unread edges as soon as
  // their run ends, while a view has no end-of-draw step here and keeps them until its next draw.
  return (target.flags & VERSIONED) != 0 && edge.epoch != target.epoch;
}

// After a recompute that changed the value: the readers that were only told "check" now know.
void dirty_checked_subscribers(ReactiveRuntime& rt, std::uint32_t index) {
  for (auto e = rt.nodes[index].subscribers_head; e != kNone; e = rt.edges[e].next_in_subscribers) {
    if (is_stale(rt, rt.edges[e])) continue;
    auto& target = rt.nodes[rt.edges[e].target];
    // The recompute has cleared the source's own marks, so a reader that checked it later would
    // find it clean and miss the change. DIRTY carries that news to the readers that did not
    // trigger the recompute.
    if ((target.flags & (CHECK | DIRTY)) == CHECK) target.flags |= DIRTY;
  }
}

// The app id of a runtime whose app has ended (ids start at 1): nothing drains its release queue
// any more.
constexpr std::uint64_t kEndedApp = 0;
// Set while a release after the app's end disposes: releases meanwhile wait in the queue for it.
thread_local bool disposing_after_app_end = false;

// Disposes the effects and view observers, then whatever they held, until nothing is left that
// only the graph itself keeps alive: handles captured by effects would otherwise keep the graph
// alive after its app has ended.
void dispose_at_app_end(ReactiveRuntime& rt) {
  for (;;) {
    bool any = false;
    for (std::uint32_t i = 0; i < rt.nodes.size(); ++i) {
      if (!is_vacant(rt.nodes[i]) && (rt.nodes[i].flags & EFFECT) != 0) {
        dispose_node(rt, i);
        any = true;
      }
    }
    // Disposing runs destructors that may release further handles, so the queue is emptied into a
    // local list and the borrow ends before the next disposal. The outer loop repeats until a pass
    // finds nothing.
    std::vector<std::uint32_t> released;
    {
      auto queue = rt.release_queue.borrow();
      released.swap(*queue);
    }
    for (auto index : released) {
      if (!is_vacant(rt.nodes[index]) && rt.nodes[index].refcount == 0) dispose_node(rt, index);
      any = true;
    }
    if (!any) return;
  }
}

// The app's share of its runtime.
struct RuntimeGlobal {
  std::shared_ptr<ReactiveRuntime> runtime;

  explicit RuntimeGlobal(std::shared_ptr<ReactiveRuntime> rt) : runtime(std::move(rt)) {}
  RuntimeGlobal(RuntimeGlobal&&) noexcept = default;
  RuntimeGlobal& operator=(RuntimeGlobal&&) = delete;
  ~RuntimeGlobal() {
    // A moved-from object holds no runtime; without this test the temporary given to `set_global`
    // would be swept as if the app had ended.
    if (!runtime) return;
    dispose_at_app_end(*runtime);
    // Set only after the sweep: until then releases are merely queued and the loop above picks
    // them up. From here on `release_signal_node` has to sweep by itself.
    runtime->app = kEndedApp;
  }
};

}  // namespace

namespace detail {
[[noreturn]] void panic_computed_set() { fw::diag::panic("a computed signal can't be set"); }
}  // namespace detail

ReactiveRuntime::ReactiveRuntime(std::uint64_t app_id)
    : app(app_id), owner_thread(std::this_thread::get_id()) {}

ReactiveRuntime::~ReactiveRuntime() = default;

// Creates the runtime on first use and returns that same one for the app afterwards. The thread of
// the first call becomes the owner thread.
std::shared_ptr<ReactiveRuntime> reactive_runtime_for_app(fw::App& app) {
  if (auto* global = app.try_global<RuntimeGlobal>()) return global->runtime;
  auto runtime = std::make_shared<ReactiveRuntime>(app.id().value);
  app.set_global(RuntimeGlobal(runtime));
  return runtime;
}

void panic_computed_value() { fw::diag::panic("computed value"); }
void panic_node_without_value() { fw::diag::panic("node without a value"); }

// Returns normally when the ids match. Once the app has ended the runtime's id is 0, which matches
// no app.
void panic_signal_wrong_app(const ReactiveRuntime& rt, const fw::App& app) {
  if (rt.app != app.id().value) {
    fw::diag::panic("a signal was used with an App it does not belong to");
  }
}

void begin_write(ReactiveRuntime& rt, fw::App& app) {
  assert_owner_thread(rt);
  panic_signal_wrong_app(rt, app);
  // Released nodes go first, so that the write does not mark readers which no handle holds any
  // more.
  flush_released_nodes(rt, app);
}

NodeRef alloc_node(ReactiveRuntime& rt, std::uint16_t flags, std::unique_ptr<ValueSlot> value,
                   NodeKind kind) {
  assert_owner_thread(rt);
  std::uint32_t index;
  // A reused slot keeps the generation that `dispose_node` raised, so a `NodeRef` to its former
  // occupant no longer matches.
  if (!rt.free_nodes.empty()) {
    index = rt.free_nodes.back();
    rt.free_nodes.pop_back();
  } else {
    index = static_cast<std::uint32_t>(rt.nodes.size());
    rt.nodes.emplace_back();
  }
  auto& node = rt.nodes[index];
  // A vacant slot holds nothing, so no user destructor runs here.
  node.kind = std::move(kind);
  node.value = std::move(value);
  node.refcount = 0;
  node.sources_head = node.sources_cursor = kNone;
  node.subscribers_head = node.subscribers_tail = kNone;
  node.epoch = 0;
  node.flags = flags;
  return {index, node.generation};
}

void release_signal_node(ReactiveRuntime& rt, std::uint32_t index) {
  assert_owner_thread(rt);
  auto& node = rt.nodes[index];
  assert(node.refcount > 0);
  if (--node.refcount != 0) return;
  // Only queued, because this may run inside a value's destructor, in the middle of other graph
  // work. `flush_released_nodes` disposes the node later, if its count is still zero.
  rt.release_queue.borrow()->push_back(index);
  // A handle let go after the app's end (an entity released with the others) takes its node, and
  // what the node's value holds, with it: a value holding a handle of this runtime would keep the
  // runtime alive, and itself with it.
  if (rt.app == kEndedApp && !disposing_after_app_end) {
    disposing_after_app_end = true;
    dispose_at_app_end(rt);
    disposing_after_app_end = false;
  }
}

void flush_released_nodes(ReactiveRuntime& rt, fw::App& app) {
  if (rt.release_queue.borrow()->empty()) return;
  panic_signal_wrong_app(rt, app);
  // The buffer is taken out to reuse its capacity. A nested call made from a destructor then works
  // on a buffer of its own and can't disturb the batch being walked.
  auto batch = std::move(rt.release_batch);
  for (;;) {
    batch.clear();
    {
      // The borrow ends before anything is disposed, since destructors push to this same queue;
      // the loop then collects what they added.
      auto queue = rt.release_queue.borrow();
      batch.swap(*queue);
    }
    if (batch.empty()) break;
    for (auto index : batch) {
      // An index disposed meanwhile may have been reused; effects are never owned by handles.
      const auto& node = rt.nodes[index];
      if (!is_vacant(node) && node.refcount == 0 && (node.flags & EFFECT) == 0) {
        dispose_node(rt, index);
      }
    }
  }
  rt.release_batch = std::move(batch);
}

void begin_tracking(ReactiveRuntime& rt, std::uint32_t index) {
  auto& node = rt.nodes[index];
  node.sources_cursor = kNone;
  // A new epoch tells edges read in this run from those left over from the previous one.
  node.epoch = ++rt.epoch;
  // The marks are cleared before the run, not after it, so a computed value whose source is
  // written while it computes stays marked and is recomputed at the next read.
  node.flags = static_cast<std::uint16_t>((node.flags & ~(RUNNING | DIRTY | CHECK)) | RUNNING);
}

// Records that `target` read `source`, reusing the edges of the previous run while the order of
// reads stays the same. The cursor names the last edge confirmed in this run. Say the last run
// read A, B, C and this one reads A, C: A's edge is renewed, a new edge for C goes in before B's,
// and `finish_tracking` then unlinks B and the old C. A stable set of reads allocates nothing.
void track_dependency(ReactiveRuntime& rt, std::uint32_t source, std::uint32_t target) {
  auto cursor = rt.nodes[target].sources_cursor;
  if (cursor != kNone && rt.edges[cursor].source == source) return;
  auto candidate =
      cursor == kNone ? rt.nodes[target].sources_head : rt.edges[cursor].next_in_sources;
  auto target_epoch = rt.nodes[target].epoch;
  if (candidate != kNone && rt.edges[candidate].source == source) {
    rt.edges[candidate].epoch = target_epoch;
    rt.nodes[target].sources_cursor = candidate;
    return;
  }
  auto tail = rt.nodes[source].subscribers_tail;
  // Catches repeated reads such as A, B, A, where the cursor has moved past A. If another reader
  // has subscribed to the source since, a second edge is made; `notify_subscribers` still queues
  // the target only once.
  if (tail != kNone && rt.edges[tail].target == target && rt.edges[tail].epoch == target_epoch) {
    return;
  }
  std::uint32_t edge;
  if (!rt.free_edges.empty()) {
    edge = rt.free_edges.back();
    rt.free_edges.pop_back();
  } else {
    edge = static_cast<std::uint32_t>(rt.edges.size());
    rt.edges.emplace_back();
  }
  rt.edges[edge] = ReactiveEdge{source, target, cursor, candidate, tail, kNone, target_epoch};
  if (cursor == kNone) {
    rt.nodes[target].sources_head = edge;
  } else {
    rt.edges[cursor].next_in_sources = edge;
  }
  if (candidate != kNone) rt.edges[candidate].prev_in_sources = edge;
  rt.nodes[target].sources_cursor = edge;
  if (tail == kNone) {
    rt.nodes[source].subscribers_head = edge;
  } else {
    rt.edges[tail].next_in_subscribers = edge;
  }
  rt.nodes[source].subscribers_tail = edge;
}

void track_read(ReactiveRuntime& rt, std::uint32_t index) {
  assert_owner_thread(rt);
  auto subscriber = rt.current;
  if (subscriber == kNone) {
    // Outside any computation a read counts for the view being drawn; with no view either, it
    // leaves no edge.
    const auto& drawing = fw::drawing_context();
    if (!drawing.view) return;
    subscriber = view_observer_node(rt, fw::to_u64(*drawing.view), drawing.draw_counter);
  }
  track_dependency(rt, index, subscriber);
}

void finish_tracking(ReactiveRuntime& rt, std::uint32_t index) {
  // Edges up to the cursor were read in this run; everything after it is left over and goes. A
  // cursor of `kNone` means nothing was read, so the whole list goes.
  auto cursor = rt.nodes[index].sources_cursor;
  auto edge = cursor == kNone ? rt.nodes[index].sources_head : rt.edges[cursor].next_in_sources;
  while (edge != kNone) edge = unlink_edge(rt, edge);
  rt.nodes[index].flags &= static_cast<std::uint16_t>(~RUNNING);
}

// Takes the edge out of both lists it belongs to, its target's sources and its source's
// subscribers, and returns the next source edge so that callers can go on walking.
std::uint32_t unlink_edge(ReactiveRuntime& rt, std::uint32_t edge) {
  // A copy, because the slot is reset and freed before the last use below.
  const auto e = rt.edges[edge];
  auto& target = rt.nodes[e.target];
  if (e.prev_in_sources == kNone) {
    target.sources_head = e.next_in_sources;
  } else {
    rt.edges[e.prev_in_sources].next_in_sources = e.next_in_sources;
  }
  if (e.next_in_sources != kNone) rt.edges[e.next_in_sources].prev_in_sources = e.prev_in_sources;
  // The cursor must never name a freed edge, wherever in the list it stands (a view's cursor can
  // sit before stale edges).
  if (target.sources_cursor == edge) target.sources_cursor = e.prev_in_sources;
  auto& source = rt.nodes[e.source];
  if (e.prev_in_subscribers == kNone) {
    source.subscribers_head = e.next_in_subscribers;
  } else {
    rt.edges[e.prev_in_subscribers].next_in_subscribers = e.next_in_subscribers;
  }
  if (e.next_in_subscribers == kNone) {
    source.subscribers_tail = e.prev_in_subscribers;
  } else {
    rt.edges[e.next_in_subscribers].prev_in_subscribers = e.prev_in_subscribers;
  }
  rt.edges[edge] = ReactiveEdge{};
  rt.free_edges.push_back(edge);
  return e.next_in_sources;
}

// Marks direct readers DIRTY and everything behind them CHECK, meaning a source further up may
// have changed. For a signal S read by computed B, which effect E reads, a write to S makes B
// DIRTY and E CHECK, and E is queued. No value is recomputed here.
void notify_subscribers(ReactiveRuntime& rt, std::uint32_t index, fw::App& app) {
  bool grew;
  {
    auto queue = rt.effect_queue.borrow();
    const auto before = queue->size();
    auto scratch = std::move(rt.scratch);
    auto walk = [&](std::uint32_t first, std::uint16_t mark) {
      for (auto e = first; e != kNone; e = rt.edges[e].next_in_subscribers) {
        const auto& edge = rt.edges[e];
        auto& target = rt.nodes[edge.target];
        if (is_stale(rt, edge) || is_running_effect(target)) continue;
        const bool marked = (target.flags & (DIRTY | CHECK)) != 0;
        target.flags |= mark;
        // The readers behind an already marked node were marked along with it, so the walk stops.
        // The mark itself was still added above, which turns CHECK into DIRTY where needed.
        if (marked) continue;
        if ((target.flags & EFFECT) != 0) {
          if ((target.flags & QUEUED) == 0) {
            target.flags |= QUEUED;
            queue->push_back({edge.target, target.generation});
          }
        } else if ((target.flags & COMPUTED) != 0 && target.subscribers_head != kNone) {
          scratch.push_back(target.subscribers_head);
        }
      }
    };
    walk(rt.nodes[index].subscribers_head, DIRTY);
    // A stack of subscriber lists replaces recursion, so a long chain of computed values does not
    // deepen the call stack.
    while (!scratch.empty()) {
      auto first = scratch.back();
      scratch.pop_back();
      walk(first, CHECK);
    }
    rt.scratch = std::move(scratch);
    grew = queue->size() > before;
  }
  // Scheduled only after the borrow of the queue has ended, and only if an effect was added.
  if (grew) schedule_flush(rt, app);
}

// Brings a node up to date before its value is read: unmarked nodes return at once, CHECK nodes
// are verified first, DIRTY ones are recomputed.
void ensure_node_fresh(ReactiveRuntime& rt, fw::App& app, std::uint32_t index) {
  assert_owner_thread(rt);
  const auto flags = rt.nodes[index].flags;
  if ((flags & RUNNING) != 0) fw::diag::panic("a computed signal read itself while computing");
  if ((flags & DIRTY) == 0) {
    if ((flags & CHECK) == 0) return;
    if (!check_sources(rt, app, index)) {
      rt.nodes[index].flags &= static_cast<std::uint16_t>(~CHECK);
      return;
    }
  }
  if (recompute_node(rt, app, index)) dirty_checked_subscribers(rt, index);
}

// Tells whether a source really changed, recomputing marked computed sources on the way. If S goes
// from 2 to 4 and B is "S is even", B is recomputed, stays true and reports no change, so an
// effect that reads only B does not run.
bool check_sources(ReactiveRuntime& rt, fw::App& app, std::uint32_t index) {
  for (auto e = rt.nodes[index].sources_head; e != kNone; e = rt.edges[e].next_in_sources) {
    if ((rt.nodes[index].flags & DIRTY) != 0) return true;
    if (is_stale(rt, rt.edges[e])) continue;
    const auto source = rt.edges[e].source;
    const auto flags = rt.nodes[source].flags;
    // A plain signal needs no check: its change marks direct readers DIRTY, which the test at the
    // top of the loop sees.
    if ((flags & COMPUTED) == 0 || (flags & (DIRTY | CHECK)) == 0) continue;
    if ((flags & DIRTY) == 0 && !check_sources(rt, app, source)) {
      rt.nodes[source].flags &= static_cast<std::uint16_t>(~CHECK);
      continue;
    }
    if (recompute_node(rt, app, source)) {
      dirty_checked_subscribers(rt, source);
      return true;
    }
  }
  return (rt.nodes[index].flags & DIRTY) != 0;
}

bool recompute_node(ReactiveRuntime& rt, fw::App& app, std::uint32_t index) {
  begin_tracking(rt, index);
  auto& node = rt.nodes[index];
  auto* computed = std::get_if<node_kind::Computed>(&node.kind);
  if (computed == nullptr) {
    fw::diag::panic("internal error: entered unreachable code: not a computed node");
  }
  if (!node.value) panic_node_without_value();
  // Callable and value are fetched before the call, and only the index is used after it, since the
  // callback may create nodes and so grow the node list.
  auto callable = computed->callable;
  auto& slot = *node.value;
  // Computations nest when one reads another that is out of date, so the outer reader is put back
  // afterwards.
  const auto saved = rt.current;
  rt.current = index;
  const bool changed = (*callable)(slot, app);
  rt.current = saved;
  finish_tracking(rt, index);
  return changed;
}

NodeRef create_watch_effect(ReactiveRuntime& rt, std::span<const std::uint32_t> sources,
                            bool tracked, EffectCallable callable, fw::App& app) {
  // A tracked effect starts queued and finds its sources by running. An untracked one has the
  // fixed `sources` and first runs when one of them changes.
  const std::uint16_t initial = tracked ? (EFFECT | DIRTY | QUEUED | TRACKED) : EFFECT;
  auto node = alloc_node(rt, initial, nullptr, node_kind::Effect{std::move(callable)});
  begin_tracking(rt, node.index);
  for (auto source : sources) track_dependency(rt, source, node.index);
  // `begin_tracking` was needed for the epoch and cursor, but it also set RUNNING and cleared
  // DIRTY; this restores the intended flags.
  rt.nodes[node.index].flags = initial;
  if (tracked) {
    rt.effect_queue.borrow()->push_back(node);
    schedule_flush(rt, app);
  }
  return node;
}

std::uint32_t view_observer_node(ReactiveRuntime& rt, std::uint64_t entity_id,
                                 std::uint64_t draw_counter) {
  std::uint32_t index;
  // A draw usually reads many signals for the same view, so the last observer is remembered to
  // save the map lookup.
  if (rt.observer_cache_key == entity_id) {
    index = rt.observer_cache_node;
  } else {
    {
      auto observers = rt.observers.borrow();
      auto found = observers->find(entity_id);
      if (found == observers->end()) {
        index = alloc_node(rt, EFFECT | VERSIONED, nullptr,
                           node_kind::ViewObserver{~std::uint64_t{0}, entity_id})
                    .index;
        observers->emplace(entity_id, index);
      } else {
        index = found->second;
      }
    }
    rt.observer_cache_key = entity_id;
    rt.observer_cache_node = index;
  }
  auto* view = std::get_if<node_kind::ViewObserver>(&rt.nodes[index].kind);
  // True for the first read of each draw, including a new observer's, whose counter starts at the
  // largest value. The new epoch then makes all kept edges stale until this draw reads them again.
  if (view != nullptr && view->draw_counter != draw_counter) {
    view->draw_counter = draw_counter;
    // What the draw before last read and the last draw did not: gone for good now.
    finish_tracking(rt, index);
    auto& node = rt.nodes[index];
    node.sources_cursor = kNone;
    node.epoch = ++rt.epoch;
    // The draw under way reads current values, so an earlier mark needs no further redraw. A queue
    // entry may remain; `flush_effects` finds no mark and passes over it.
    node.flags &= static_cast<std::uint16_t>(~(RUNNING | DIRTY | CHECK));
  }
  return index;
}

void flush_effects(ReactiveRuntime& rt, fw::App& app) {
  assert_owner_thread(rt);
  for (;;) {
    flush_released_nodes(rt, app);
    auto batch = std::move(rt.flush_batch);
    batch.clear();
    {
      auto queue = rt.effect_queue.borrow();
      batch.swap(*queue);
    }
    if (batch.empty()) {
      rt.flush_batch = std::move(batch);
      // Cleared only once the queue is empty, so the next write can schedule a flush again.
      rt.flush_scheduled = false;
      return;
    }
    for (const auto entry : batch) {
      if (!node_is_live(rt, entry)) continue;
      const auto index = entry.index;
      rt.nodes[index].flags &= static_cast<std::uint16_t>(~QUEUED);
      const auto flags = rt.nodes[index].flags;
      const bool run =
          (flags & DIRTY) != 0 || ((flags & CHECK) != 0 && check_sources(rt, app, index));
      // `check_sources` runs user callbacks, which may have disposed this node or let its slot be
      // reused.
      if (!node_is_live(rt, entry)) continue;
      rt.nodes[index].flags &= static_cast<std::uint16_t>(~(DIRTY | CHECK));
      if (!run) continue;

      if (auto* effect = std::get_if<node_kind::Effect>(&rt.nodes[index].kind)) {
        if (!effect->callable) continue;
        // The callable is moved out for the run, so disposing the effect from inside it does not
        // destroy the code being executed.
        auto callable = std::exchange(effect->callable, EffectCallable());
        const bool tracked = (rt.nodes[index].flags & TRACKED) != 0;
        const auto saved = rt.current;
        if (tracked) {
          begin_tracking(rt, index);
          rt.current = index;
        } else {
          rt.nodes[index].flags |= RUNNING;
          // An untracked effect keeps its fixed sources: reads in its callback must not add edges
          // to it or to an outer reader.
          rt.current = kNone;
        }
        const bool keep = callable(app);
        rt.current = saved;
        // Disposed during its own run: `callable` goes at the end of this scope, after the run.
        if (!node_is_live(rt, entry)) continue;
        if (tracked) {
          finish_tracking(rt, index);
        } else {
          rt.nodes[index].flags &= static_cast<std::uint16_t>(~RUNNING);
        }
        std::get<node_kind::Effect>(rt.nodes[index].kind).callable = std::move(callable);
        // An effect left without sources could never be triggered again, so it goes, just like one
        // whose callable returned false.
        if (!keep || rt.nodes[index].sources_head == kNone) dispose_node(rt, index);
      } else if (auto* view = std::get_if<node_kind::ViewObserver>(&rt.nodes[index].kind)) {
        const fw::EntityId entity{view->entity_id};
        // A view is not redrawn here, only notified. Observers of entities that are gone are
        // removed at this point, when a signal they read changes.
        if (app.entity_alive(entity)) {
          app.notify(entity);
        } else {
          dispose_node(rt, index);
        }
      }
    }
    batch.clear();
    rt.flush_batch = std::move(batch);
  }
}

// Removes a node and every idle effect or view observer that thereby loses its last source. A work
// list replaces recursion; an index can land in it twice, which the vacancy test absorbs. The node
// must have no handles left.
void dispose_node(ReactiveRuntime& rt, std::uint32_t index) {
  assert_owner_thread(rt);
  std::vector<std::uint32_t> work{index};
  std::vector<std::pair<NodeKind, std::unique_ptr<ValueSlot>>> destroy;
  while (!work.empty()) {
    const auto n = work.back();
    work.pop_back();
    if (is_vacant(rt.nodes[n])) continue;
    assert(rt.nodes[n].refcount == 0);
    while (rt.nodes[n].sources_head != kNone) unlink_edge(rt, rt.nodes[n].sources_head);
    while (rt.nodes[n].subscribers_head != kNone) {
      const auto edge = rt.nodes[n].subscribers_head;
      const auto target = rt.edges[edge].target;
      unlink_edge(rt, edge);
      const auto& t = rt.nodes[target];
      // A running effect is spared, because it may still read other signals; `flush_effects`
      // decides about it after the run.
      if ((t.flags & EFFECT) != 0 && (t.flags & RUNNING) == 0 && t.sources_head == kNone) {
        work.push_back(target);
      }
    }
    auto& node = rt.nodes[n];
    if (auto* view = std::get_if<node_kind::ViewObserver>(&node.kind)) {
      rt.observers.borrow()->erase(view->entity_id);
      if (rt.observer_cache_node == n) {
        rt.observer_cache_key = ~std::uint64_t{0};
        rt.observer_cache_node = kNone;
      }
    }
    // Kind and value are moved aside rather than destroyed, so that destructors, which can call
    // back into the runtime, meet a graph whose links and free list are already consistent.
    destroy.emplace_back(std::exchange(node.kind, node_kind::Vacant{}), std::move(node.value));
    node.value.reset();
    node.flags = 0;
    node.refcount = 0;
    node.sources_cursor = kNone;
    // Queue entries and other references to the old occupant stop matching from here on.
    ++node.generation;
    rt.free_nodes.push_back(n);
  }
  // User destructors run only now; what they release lands in the release queue.
  for (auto& entry : destroy) {
    entry.first = node_kind::Vacant{};
    entry.second.reset();
  }
}

// The generation tells a reused slot from the node the reference was made for; index and vacancy
// cover references that never named an occupied slot.
bool node_is_live(const ReactiveRuntime& rt, NodeRef node) {
  return node.index < rt.nodes.size() && rt.nodes[node.index].generation == node.generation &&
         !is_vacant(rt.nodes[node.index]);
}

}  // namespace vorl::use
