#pragma once
// The asset cache: results of slow loads (decoded pictures, rasterised documents), shared by
// everything that asks for the same key and immutable once made. A key is the loader's type and a
// 64-bit hash of what it loads. Asking for an asset that is not there starts its load on the
// background executor and answers "pending"; the view that asked depends on the load, so it draws
// again when the result is in. A result nothing holds any more (no scene of any window draws it)
// goes at the next sweep, and comes back by loading again. UI thread only.
//
// Queued loads (pictures) wait their turn: at most kMaxQueuedLoadsAtOnce run at once, the most
// recently asked first, and one that no window asked for in its latest frame is dropped before it
// starts (what waited for it hears of it, so a view still showing it asks again).

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/app/app.h"
#include "framework/window/window.h"

namespace fw {

// A load's result: the shared value, or why it failed (failures are kept too, until removed).
template <class T>
using AssetResult = std::expected<std::shared_ptr<const T>, std::string>;

struct AssetKey {
  std::type_index loader;
  std::uint64_t hash = 0;
  friend bool operator==(const AssetKey&, const AssetKey&) = default;
};
struct AssetKeyHash {
  std::size_t operator()(const AssetKey& k) const {
    return k.loader.hash_code() * 31 + std::hash<std::uint64_t>{}(k.hash);
  }
};

namespace detail {

template <class T>
struct AssetSlot {
  std::optional<AssetResult<T>> result;
  Task<void> task;
};

// Given to a queued load when it starts; letting go of it frees its turn.
using AssetTurn = std::shared_ptr<void>;

struct AssetEntry {
  std::shared_ptr<void> entity;          // the Entity<AssetSlot<T>>
  std::function<bool(App&)> releasable;  // loaded, and held by nothing but the cache
  // Moves the loaded value out of the entry, so that its memory can be freed elsewhere.
  std::function<std::shared_ptr<const void>(App&)> take_value;
  // Queued loads only: what starts it (empty once started), the frame of each window's last ask
  // and the order of the last ask among all asks.
  std::move_only_function<void(App&, AssetTurn)> start;
  EntityId entity_id{};
  std::vector<std::pair<const Window*, std::uint64_t>> asked;
  std::uint64_t last_ask = 0;
  bool waiting = false;
};

struct AssetQueue {
  std::size_t running = 0;
  bool pump_scheduled = false;
  std::uint64_t started = 0, dropped = 0;
};

struct AssetCache {
  std::unordered_map<AssetKey, AssetEntry, AssetKeyHash> entries;
  // Queued loads waiting for their turn, and the latest frame each window asked in.
  std::vector<AssetKey> waiting;
  std::unordered_map<const Window*, std::uint64_t> latest_frames;
  std::uint64_t asks = 0;
  std::shared_ptr<AssetQueue> queue = std::make_shared<AssetQueue>();
};

// Notes an ask of a queued entry by `window` and gives the queue a turn when it can run more.
void note_queued_ask(App& app, AssetCache& cache, const AssetKey& key, AssetEntry& entry,
                     const Window& window);

template <class T>
detail::AssetEntry make_asset_entry(std::shared_ptr<Entity<AssetSlot<T>>> entity) {
  std::weak_ptr<Entity<AssetSlot<T>>> weak_entity = entity;
  return detail::AssetEntry{entity, [weak_entity](App& a) {
                              auto e = weak_entity.lock();
                              if (!e) return true;
                              const auto& r = e->read(a).result;
                              return r && r->has_value() && r->value().use_count() == 1;
                            },
                            [weak_entity](App& a) -> std::shared_ptr<const void> {
                              auto e = weak_entity.lock();
                              if (!e) return nullptr;
                              return e->update(a, [](AssetSlot<T>& slot, auto&) {
                                std::shared_ptr<const void> value;
                                if (slot.result && slot.result->has_value()) {
                                  value = std::move(slot.result->value());
                                }
                                slot.result.reset();
                                return value;
                              });
                            },
                            {}, entity->id()};
}

}  // namespace detail

// How many queued loads run at once.
inline constexpr std::size_t kMaxQueuedLoadsAtOnce = 3;

// Queued loads started and dropped unstarted so far (for tests and benchmarks).
struct QueuedLoadCounts {
  std::uint64_t started = 0;
  std::uint64_t dropped = 0;
  std::size_t running = 0;
  std::size_t waiting = 0;
};
QueuedLoadCounts queued_load_counts(App& app);

// The asset `Loader` keeps under `hash`: its result when loaded, none while it loads. The first
// ask runs `load()` on the background executor. The view being drawn draws again when a pending
// load ends.
template <class Loader, class T>
std::optional<AssetResult<T>> use_asset(Window& window, App& app, std::uint64_t hash,
                                        std::move_only_function<AssetResult<T>()> load);

// The same for a load that waits its turn in the queue (see the top of this file).
template <class Loader, class T>
std::optional<AssetResult<T>> use_queued_asset(Window& window, App& app, std::uint64_t hash,
                                               std::move_only_function<AssetResult<T>()> load);

// Whether the asset's load has ended (made or failed), asking for nothing and starting nothing.
// The view being drawn depends on a pending one, so it draws again when the load ends.
template <class Loader, class T>
bool asset_loaded(Window& window, App& app, std::uint64_t hash);

// Forgets the asset, so the next ask loads it again.
template <class Loader>
void remove_asset(App& app, std::uint64_t hash);

// True while the cache holds the asset (pending or loaded).
template <class Loader>
bool has_asset(App& app, std::uint64_t hash);

// Drops loaded results that nothing but the cache holds; returns how many went. Their memory is
// freed on the background executor: a picture's pages can take a millisecond or more to unmap.
std::size_t release_unused_assets(App& app);

// ---------------------------------------------------------------------------------------------

template <class Loader, class T>
std::optional<AssetResult<T>> use_asset(Window& window, App& app, std::uint64_t hash,
                                        std::move_only_function<AssetResult<T>()> load) {
  using Slot = detail::AssetSlot<T>;
  auto& cache = app.global_or_default<detail::AssetCache>();
  AssetKey key{typeid(Loader), hash};
  auto found = cache.entries.find(key);
  if (found == cache.entries.end()) {
    auto entity = std::make_shared<Entity<Slot>>(app.new_entity<Slot>(Slot{}));
    // Started here, not from the awaiting task's first run, which waits a turn of the loop.
    auto job = app.background().spawn(std::move(load));
    entity->update(app, [&](Slot& slot, Context<Slot>& cx) {
      slot.task = cx.spawn([job = std::move(job)](WeakEntity<Slot> weak,
                                                  AsyncApp async) mutable -> Task<void> {
        AssetResult<T> result = co_await std::move(job);
        static_cast<void>(weak.update(async, [&](Slot& s, Context<Slot>& c) {
          s.result = std::move(result);
          c.notify();
        }));
      });
    });
    found = cache.entries.emplace(key, detail::make_asset_entry<T>(entity)).first;
  }
  auto& entity = *std::static_pointer_cast<Entity<Slot>>(found->second.entity);
  window.depend_on(entity.id());
  return entity.read(app).result;
}

template <class Loader, class T>
std::optional<AssetResult<T>> use_queued_asset(Window& window, App& app, std::uint64_t hash,
                                               std::move_only_function<AssetResult<T>()> load) {
  using Slot = detail::AssetSlot<T>;
  auto& cache = app.global_or_default<detail::AssetCache>();
  AssetKey key{typeid(Loader), hash};
  auto found = cache.entries.find(key);
  if (found == cache.entries.end()) {
    auto entity = std::make_shared<Entity<Slot>>(app.new_entity<Slot>(Slot{}));
    detail::AssetEntry entry = detail::make_asset_entry<T>(entity);
    std::weak_ptr<Entity<Slot>> weak_entity = entity;
    entry.start = [weak_entity, load = std::move(load)](App& a, detail::AssetTurn turn) mutable {
      auto e = weak_entity.lock();
      if (!e) return;
      // Started with its turn, not from the awaiting task's first run a turn of the loop later.
      auto job = a.background().spawn(std::move(load));
      e->update(a, [&](Slot& slot, Context<Slot>& cx) {
        slot.task = cx.spawn([job = std::move(job), turn = std::move(turn)](
                                 WeakEntity<Slot> weak, AsyncApp async) mutable -> Task<void> {
          AssetResult<T> result = co_await std::move(job);
          turn.reset();  // the next load may start
          static_cast<void>(weak.update(async, [&](Slot& s, Context<Slot>& c) {
            s.result = std::move(result);
            c.notify();
          }));
        });
      });
    };
    found = cache.entries.emplace(key, std::move(entry)).first;
  }
  auto& entity = *std::static_pointer_cast<Entity<Slot>>(found->second.entity);
  window.depend_on(entity.id());
  detail::note_queued_ask(app, cache, key, found->second, window);
  return entity.read(app).result;
}

template <class Loader, class T>
bool asset_loaded(Window& window, App& app, std::uint64_t hash) {
  auto* cache = app.try_global<detail::AssetCache>();
  if (!cache) return false;
  auto found = cache->entries.find(AssetKey{typeid(Loader), hash});
  if (found == cache->entries.end()) return false;
  auto& entity = *std::static_pointer_cast<Entity<detail::AssetSlot<T>>>(found->second.entity);
  if (entity.read(app).result.has_value()) return true;
  window.depend_on(entity.id());
  return false;
}

template <class Loader>
void remove_asset(App& app, std::uint64_t hash) {
  if (auto* cache = app.try_global<detail::AssetCache>()) {
    cache->entries.erase(AssetKey{typeid(Loader), hash});
  }
}

template <class Loader>
bool has_asset(App& app, std::uint64_t hash) {
  auto* cache = app.try_global<detail::AssetCache>();
  return cache && cache->entries.contains(AssetKey{typeid(Loader), hash});
}

}  // namespace fw
