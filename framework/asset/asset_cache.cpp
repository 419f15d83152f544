#include "framework/asset/asset_cache.h"

#include <algorithm>

namespace fw {
namespace detail {
namespace {

void pump_asset_queue(App& app);

void schedule_asset_pump(const std::shared_ptr<AssetQueue>& queue, AsyncApp async) {
  if (queue->pump_scheduled) return;
  queue->pump_scheduled = true;
  // After the frame being drawn: all of its asks are in, so the most recent go first.
  async.foreground()
      .spawn([async]() -> Task<void> {
        static_cast<void>(async.update([](App& app) { pump_asset_queue(app); }));
        co_return;
      })
      .detach();
}

// Asked for in the latest frame of a window that asked for it.
bool still_asked(const AssetCache& cache, const AssetEntry& entry) {
  return std::any_of(entry.asked.begin(), entry.asked.end(), [&](const auto& ask) {
    auto latest = cache.latest_frames.find(ask.first);
    return latest != cache.latest_frames.end() && latest->second == ask.second;
  });
}

AssetTurn take_turn(App& app, const std::shared_ptr<AssetQueue>& queue) {
  ++queue->running;
  ++queue->started;
  return AssetTurn(static_cast<void*>(queue.get()), [queue, async = app.to_async()](void*) {
    --queue->running;
    schedule_asset_pump(queue, async);
  });
}

void pump_asset_queue(App& app) {
  auto* cache = app.try_global<AssetCache>();
  if (!cache) return;
  std::shared_ptr<AssetQueue> queue = cache->queue;
  queue->pump_scheduled = false;
  auto& waiting = cache->waiting;
  while (queue->running < kMaxQueuedLoadsAtOnce && !waiting.empty()) {
    auto order = [&](const AssetKey& key) -> std::uint64_t {
      auto found = cache->entries.find(key);
      return found == cache->entries.end() ? 0 : found->second.last_ask;
    };
    auto next = std::max_element(waiting.begin(), waiting.end(), [&](const auto& a, const auto& b) {
      return order(a) < order(b);
    });
    const AssetKey key = *next;
    *next = waiting.back();
    waiting.pop_back();
    auto found = cache->entries.find(key);
    if (found == cache->entries.end() || !found->second.start) continue;
    AssetEntry& entry = found->second;
    entry.waiting = false;
    if (!still_asked(*cache, entry)) {
      // Nothing draws it any more: it goes unstarted. A view still showing it (one drawn from
      // its cache without asking again) hears of it and asks again.
      ++queue->dropped;
      app.notify(entry.entity_id);
      cache->entries.erase(found);
      continue;
    }
    auto start = std::move(entry.start);
    entry.start = nullptr;
    start(app, take_turn(app, queue));
  }
}

}  // namespace

void note_queued_ask(App& app, AssetCache& cache, const AssetKey& key, AssetEntry& entry,
                     const Window& window) {
  const std::uint64_t frame = window.frame_number();
  // A window's frames only go up; a new window at a dead one's address starts again.
  cache.latest_frames[&window] = frame;
  auto mine = std::find_if(entry.asked.begin(), entry.asked.end(),
                           [&](const auto& ask) { return ask.first == &window; });
  if (mine == entry.asked.end()) {
    entry.asked.emplace_back(&window, frame);
  } else {
    mine->second = frame;
  }
  entry.last_ask = ++cache.asks;
  if (!entry.start) return;  // running or done
  if (!entry.waiting) {
    entry.waiting = true;
    cache.waiting.push_back(key);
  }
  if (cache.queue->running < kMaxQueuedLoadsAtOnce) schedule_asset_pump(cache.queue, app.to_async());
}

}  // namespace detail

QueuedLoadCounts queued_load_counts(App& app) {
  auto* cache = app.try_global<detail::AssetCache>();
  if (!cache) return {};
  return {cache->queue->started, cache->queue->dropped, cache->queue->running,
          cache->waiting.size()};
}

std::size_t release_unused_assets(App& app) {
  auto* cache = app.try_global<detail::AssetCache>();
  if (!cache) return 0;
  std::vector<std::shared_ptr<const void>> freed;
  auto released = std::erase_if(cache->entries, [&](const auto& kv) {
    if (!kv.second.releasable(app)) return false;
    if (auto value = kv.second.take_value(app)) freed.push_back(std::move(value));
    return true;
  });
  // Pixel buffers have pages of their own (fw::run_application's allocator setting), so
  // freeing them gives the memory back without trimming the heap.
  if (!freed.empty()) app.background().release(std::move(freed));
  return released;
}

}  // namespace fw
