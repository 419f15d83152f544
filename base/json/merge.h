#pragma once
// Engine-internal: builds an object by the Merged rule (first position, last value) in linear
// time; objects with many keys get a hash index.

#include <string>
#include <unordered_map>

#include "base/json/value.h"

namespace velpra::json::detail {

class MergedObject {
 public:
  MergedObject() = default;
  // Continues an object that already holds one member per key.
  explicit MergedObject(Object start);
  void add(std::string key, Value value);
  Object take() { return std::move(object_); }

 private:
  Object object_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace velpra::json::detail
