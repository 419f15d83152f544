/*
 * Caches type hashes in a per-thread table of 64 slots, indexed by the name's address.
 */
#include "framework/diag/type_hash.h"

#include <array>
#include <cstdint>

namespace fw::diag {

std::size_t type_hash(std::type_index type) {
  struct Slot {
    const char* name = nullptr;
    std::size_t hash = 0;
  };
  thread_local std::array<Slot, 64> slots;
  const char* name = type.name();
  Slot& slot = slots[(reinterpret_cast<std::uintptr_t>(name) >> 3) % slots.size()];
  // Types sharing a slot replace each other; comparing names prevents returning another type's
  // hash.
  if (slot.name != name) slot = {name, type.hash_code()};
  return slot.hash;
}

}  // namespace fw::diag
