/*
 * Serves a value tree already in memory through the Reader interface. next_ points at the value
 * that is due; a successful value operation consumes it through take, and next_element or next_key
 * sets it again from the innermost frame on stack_. A type mismatch is reported while next_ still
 * points at the offending value. Callers must advance and then consume one value, because next_ is
 * dereferenced without a null check.
 */
#include "base/json/tree_reader.h"

#include <fmt/format.h>

#include "base/json/messages.h"

namespace velpra::json::detail {

// peek reads the kind off the alternative's index.
static_assert(
    std::is_same_v<std::variant_alternative_t<static_cast<int>(Kind::Null), decltype(Value::data)>,
                   std::nullptr_t>);
static_assert(std::is_same_v<
              std::variant_alternative_t<static_cast<int>(Kind::String), decltype(Value::data)>,
              std::string>);
static_assert(
    std::is_same_v<
        std::variant_alternative_t<static_cast<int>(Kind::Object), decltype(Value::data)>, Object>);

const Value* TreeReader::take() {
  const Value* v = next_;
  next_ = nullptr;
  return v;
}

bool TreeReader::peek(Kind& kind) {
  // Kinds are in the order of Value's alternatives.
  kind = static_cast<Kind>(next_->data.index());
  return true;
}

bool TreeReader::read_null(std::string_view expecting) {
  if (!next_->is_null()) {
    fail_invalid_type(expecting);
    return false;
  }
  take();
  return true;
}

bool TreeReader::read_bool(bool& out, std::string_view expecting) {
  const bool* b = next_->as_bool();
  if (!b) {
    fail_invalid_type(expecting);
    return false;
  }
  out = *b;
  take();
  return true;
}

bool TreeReader::read_number(Number& out, std::string_view expecting) {
  const Number* n = next_->as_number();
  if (!n) {
    fail_invalid_type(expecting);
    return false;
  }
  out = *n;
  take();
  return true;
}

// The view points into the tree's own string, so it holds only while that string lives unchanged;
// read_string copies the text for a caller that must own it.
bool TreeReader::read_str(std::string_view& out, std::string_view expecting) {
  const std::string* s = next_->as_string();
  if (!s) {
    fail_invalid_type(expecting);
    return false;
  }
  out = *s;
  take();
  return true;
}

bool TreeReader::read_string(std::string& out, std::string_view expecting) {
  std::string_view view;
  if (!read_str(view, expecting)) return false;
  out.assign(view);
  return true;
}

// A value other than null stays due, so the caller can go on to read it.
bool TreeReader::read_null_if_present(bool& was_null) {
  was_null = next_->is_null();
  if (was_null) take();
  return true;
}

// remaining_depth_ starts at kMaxDepth + 1, so kMaxDepth containers can be open at once; one more
// brings it to 0 and fails before anything is pushed.
bool TreeReader::open(const Value* container) {
  if (--remaining_depth_ == 0) {
    set_error(std::string(kRecursionLimit), std::nullopt);
    return false;
  }
  take();
  stack_[++top_] = Frame{container, 0};
  return true;
}

bool TreeReader::begin_array(std::string_view expecting) {
  if (!next_->as_array()) {
    fail_invalid_type(expecting);
    return false;
  }
  return open(next_);
}

bool TreeReader::next_element(bool& more) {
  Frame& f = stack_[top_];
  const Array& array = *f.container->as_array();
  more = f.index < array.size();
  // index moves past the element as it is handed out: with two elements it goes 0, 1, 2, and the
  // third call gives more = false.
  if (more) next_ = &array[f.index++];
  return true;
}

// Elements not yet handed out are an error: ending after 2 of 3 reports length 3.
bool TreeReader::end_array() {
  const Frame& f = stack_[top_];
  const std::size_t size = f.container->as_array()->size();
  if (f.index < size) {
    set_error(fmt::format("invalid length {}, expected fewer elements in array", size),
              std::nullopt);
    return false;
  }
  --top_;
  ++remaining_depth_;
  return true;
}

bool TreeReader::begin_object(std::string_view expecting) {
  if (!next_->as_object()) {
    fail_invalid_type(expecting);
    return false;
  }
  return open(next_);
}

bool TreeReader::next_key(std::string_view& key, bool& more) {
  Frame& f = stack_[top_];
  const Object& object = *f.container->as_object();
  more = f.index < object.size();
  if (more) {
    const Member& m = object[f.index++];
    key = m.key;
    next_ = &m.value;
  }
  return true;
}

bool TreeReader::end_object() {
  const Frame& f = stack_[top_];
  const std::size_t size = f.container->as_object()->size();
  if (f.index < size) {
    set_error(fmt::format("invalid length {}, expected fewer elements in map", size), std::nullopt);
    return false;
  }
  --top_;
  ++remaining_depth_;
  return true;
}

bool TreeReader::skip_value() {
  take();
  return true;
}

bool TreeReader::read_value(Value& out, Duplicates duplicates) {
  const Value* v = take();
  // With Merged, {"a":1,"b":2,"a":3} comes out as {"a":3,"b":2}; Kept copies all three members.
  out = duplicates == Duplicates::Kept ? *v : merged_copy(*v);
  return true;
}

// Nothing is copied: out points into the tree and is valid only while the tree lives.
bool TreeReader::buffer_value(Value&, const Value*& out) {
  out = take();
  return true;
}

void TreeReader::fail_invalid_type(std::string_view expecting) {
  set_error(invalid_type(found_text(*next_), expecting), std::nullopt);
}

}  // namespace velpra::json::detail
