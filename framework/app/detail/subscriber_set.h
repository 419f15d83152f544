#pragma once
// Callbacks registered under keys, called in registration order. Callbacks may subscribe and
// unsubscribe (themselves included) while they run: a callback added during a call round waits for
// the next round, one removed before its turn is skipped, and a callback is never destroyed while
// it runs. UI thread only.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "framework/app/subscription.h"

namespace fw::detail {

template <class Key, class Hash, class... Args>
class SubscriberSet {
 public:
  // Returns false to end the subscription.
  using Callback = std::move_only_function<bool(Args...)>;

  Subscription insert(const Key& key, Callback callback) {
    auto entry = std::make_shared<Entry>(std::move(callback));
    inner_->map[key].push_back(entry);
    std::weak_ptr<Inner> weak_inner = inner_;
    std::weak_ptr<Entry> weak_entry = entry;
    return Subscription([weak_inner, weak_entry, key] {
      auto entry = weak_entry.lock();
      if (!entry) return;
      entry->active = false;
      if (auto inner = weak_inner.lock()) inner->erase(key, entry.get());
    });
  }

  // Calls every active subscriber of `key` that was there when the round began.
  template <class... CallArgs>
  void emit(const Key& key, CallArgs&&... args) {
    auto found = inner_->map.find(key);
    if (found == inner_->map.end()) return;
    // The round works on its own list, so the callbacks may change the set freely.
    auto round = std::move(found->second);
    found->second.clear();
    for (auto& entry : round) {
      if (!entry->active) continue;
      if (!entry->callback(args...)) entry->active = false;
    }
    std::erase_if(round, [](const auto& entry) { return !entry->active; });
    auto& slot = inner_->map[key];
    round.insert(round.end(), std::make_move_iterator(slot.begin()),
                 std::make_move_iterator(slot.end()));
    if (round.empty()) {
      inner_->map.erase(key);
    } else {
      slot = std::move(round);
    }
  }

  // Ends every subscription under `key`.
  void remove_key(const Key& key) {
    auto found = inner_->map.find(key);
    if (found == inner_->map.end()) return;
    auto entries = std::move(found->second);
    inner_->map.erase(found);
    for (auto& entry : entries) entry->active = false;
  }

  bool has(const Key& key) const { return inner_->map.contains(key); }

  void clear() {
    auto map = std::move(inner_->map);
    inner_->map.clear();
    for (auto& [key, entries] : map) {
      for (auto& entry : entries) entry->active = false;
    }
  }

 private:
  struct Entry {
    explicit Entry(Callback cb) : callback(std::move(cb)) {}
    Callback callback;
    bool active = true;
  };
  struct Inner {
    std::unordered_map<Key, std::vector<std::shared_ptr<Entry>>, Hash> map;
    void erase(const Key& key, Entry* entry) {
      auto found = map.find(key);
      if (found == map.end()) return;
      std::erase_if(found->second, [entry](const auto& e) { return e.get() == entry; });
      if (found->second.empty()) map.erase(found);
    }
  };

  std::shared_ptr<Inner> inner_ = std::make_shared<Inner>();
};

}  // namespace fw::detail
