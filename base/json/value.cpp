/*
 * Builds and compares numbers, finds members by key, and folds repeated object keys into one
 * member. merged_copy rebuilds a tree from the leaves up, passing each object's members through
 * MergedObject, which searches linearly while small and through an index from kIndexFrom members
 * on.
 */
#include "base/json/value.h"

#include "base/json/merge.h"

namespace velpra::json {

Number Number::of(std::uint64_t value) { return Number{Kind::Unsigned, value, 0, 0}; }

// Zero and above go to the unsigned overload, so a signed 5 and an unsigned 5 compare equal.
Number Number::of(std::int64_t value) {
  if (value >= 0) return of(static_cast<std::uint64_t>(value));
  return Number{Kind::Negative, 0, value, 0};
}

Number Number::of(double value) { return Number{Kind::Float, 0, 0, value}; }

double Number::to_double() const {
  switch (kind) {
    case Kind::Unsigned:
      return static_cast<double>(unsigned_value);
    case Kind::Negative:
      return static_cast<double>(negative_value);
    case Kind::Float:
      break;
  }
  return float_value;
}

// Kinds must match first: an Unsigned 1 and a Float 1.0 differ. A NaN is unequal even to itself.
bool Number::operator==(const Number& other) const {
  if (kind != other.kind) return false;
  switch (kind) {
    case Kind::Unsigned:
      return unsigned_value == other.unsigned_value;
    case Kind::Negative:
      return negative_value == other.negative_value;
    case Kind::Float:
      break;
  }
  return float_value == other.float_value;
}

const Value* Value::find(std::string_view key) const {
  const Object* object = as_object();
  if (!object) return nullptr;
  for (const Member& m : *object) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

void merge_member(Object& object, std::string key, Value value) {
  for (Member& m : object) {
    if (m.key == key) {
      m.value = std::move(value);
      return;
    }
  }
  object.push_back(Member{std::move(key), std::move(value)});
}

Value merged_copy(const Value& value) {
  if (const Array* array = value.as_array()) {
    Array out;
    out.reserve(array->size());
    for (const Value& v : *array) out.push_back(merged_copy(v));
    return Value(std::move(out));
  }
  if (const Object* object = value.as_object()) {
    detail::MergedObject out;
    for (const Member& m : *object) out.add(m.key, merged_copy(m.value));
    return Value(out.take());
  }
  return value;
}

namespace detail {

namespace {
// Below this many members a linear search beats building an index.
constexpr std::size_t kIndexFrom = 16;
}  // namespace

// If start repeats a key, emplace keeps the entry already there, so the index names the first
// occurrence.
MergedObject::MergedObject(Object start) : object_(std::move(start)) {
  if (object_.size() >= kIndexFrom) {
    for (std::size_t i = 0; i < object_.size(); ++i) index_.emplace(object_[i].key, i);
  }
}

void MergedObject::add(std::string key, Value value) {
  if (object_.size() < kIndexFrom) {
    for (Member& m : object_) {
      if (m.key == key) {
        m.value = std::move(value);
        return;
      }
    }
    object_.push_back(Member{std::move(key), std::move(value)});
    // Adding the 16th member indexes positions 0 to 15; from then on each add goes through the
    // index.
    if (object_.size() == kIndexFrom) {
      for (std::size_t i = 0; i < object_.size(); ++i) index_.emplace(object_[i].key, i);
    }
    return;
  }
  // size() is the position a new member will take. key is passed as an lvalue so that it is still
  // intact for the push_back below.
  auto [it, inserted] = index_.try_emplace(key, object_.size());
  if (!inserted) {
    object_[it->second].value = std::move(value);
    return;
  }
  object_.push_back(Member{std::move(key), std::move(value)});
}

}  // namespace detail
}  // namespace velpra::json
