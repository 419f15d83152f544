#pragma once
// Element ids. An element's local id is a text, an integer, a (name, key) pair, or a child id made
// from another id joined with a name. Its global id is the path of the local ids of it and of its
// ancestors that have ids, from the window's root; equal local ids under different parents are
// different global ids. Ids compare structurally, as wholes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fw {

class ElementId {
 public:
  struct Named {
    std::string name;
    std::int64_t key = 0;
    friend bool operator==(const Named&, const Named&) = default;
  };
  struct Child {
    std::shared_ptr<const ElementId> parent;
    std::string name;
    // The parent's hash, kept so that hashing and comparing a child id does not walk its
    // parents each time (ids are hashed and compared for every keyed state, every frame).
    std::size_t parent_hash = 0;
    friend bool operator==(const Child& a, const Child& b) {
      return a.name == b.name &&
             (a.parent == b.parent || (a.parent_hash == b.parent_hash && *a.parent == *b.parent));
    }
  };

  ElementId(std::string text) : value_(std::move(text)) {}
  ElementId(std::string_view text) : value_(std::string(text)) {}
  ElementId(const char* text) : value_(std::string(text)) {}
  ElementId(std::int64_t number) : value_(number) {}
  ElementId(int number) : value_(static_cast<std::int64_t>(number)) {}
  ElementId(std::string_view name, std::int64_t key) : value_(Named{std::string(name), key}) {}

  const std::variant<std::string, std::int64_t, Named, Child>& value() const { return value_; }

  friend bool operator==(const ElementId&, const ElementId&) = default;

 private:
  friend ElementId child_id(const ElementId& parent, std::string_view name);
  explicit ElementId(Child child) : value_(std::move(child)) {}
  std::variant<std::string, std::int64_t, Named, Child> value_;
};

// The id `name` under `parent`: never equal to a plain text id, nor to the same name under another
// parent.
ElementId child_id(const ElementId& parent, std::string_view name);

// The text id "name-N".
ElementId format_element_id(std::string_view name, std::int64_t n);

// "name", "42", "name:7", "parent/name" (for messages and the inspector).
std::string to_string(const ElementId& id);

std::size_t hash_value(const ElementId& id);

// The path of ids from the window's root.
struct GlobalElementId {
  std::vector<ElementId> path;
  friend bool operator==(const GlobalElementId&, const GlobalElementId&) = default;

  bool starts_with(const GlobalElementId& prefix) const;
};

// "a.b.c".
std::string to_string(const GlobalElementId& id);
std::size_t hash_value(const GlobalElementId& id);

}  // namespace fw

template <>
struct std::hash<fw::ElementId> {
  std::size_t operator()(const fw::ElementId& id) const { return fw::hash_value(id); }
};
template <>
struct std::hash<fw::GlobalElementId> {
  std::size_t operator()(const fw::GlobalElementId& id) const { return fw::hash_value(id); }
};
