#pragma once
// A type's hash as `std::hash<std::type_index>` gives it, without hashing the type's name each
// time: the hash is remembered by the address of the name, which is one object for each type.
// Each thread keeps its own memory of the types it hashed lately.

#include <cstddef>
#include <typeindex>

namespace fw::diag {

std::size_t type_hash(std::type_index type);

struct TypeHash {
  std::size_t operator()(std::type_index type) const { return type_hash(type); }
};

}  // namespace fw::diag
