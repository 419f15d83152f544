#pragma once
// Element ids. An element's local id is a text, an integer, a (name, key) pair, or a child id made
// from another id joined with a name. Its global id is the path of the local ids of it and of its
// ancestors that have ids, from the window's root; equal local ids under different parents are
// different global ids. Ids compare structurally, as wholes. A text id owns its text, or borrows
// it when it lives as long as the program; both are the same id.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fw {

// A text in static storage (a string literal or a constant): it outlives every id, so an id keeps
// it by reference. Only a constant expression makes one, which is what keeps a passing buffer out.
struct StaticText {
  consteval StaticText(const char* text) : text(text) {}
  consteval StaticText(std::string_view text) : text(text) {}
  std::string_view text;
};

class ElementId {
 public:
  // The text of a text id, owned or borrowed from static storage; it hashes and compares by its
  // letters alone.
  class Text {
   public:
    Text(std::string text) : text_(std::move(text)) {}
    explicit Text(StaticText text) : text_(text.text) {}
    std::string_view view() const {
      if (const auto* borrowed = std::get_if<std::string_view>(&text_)) return *borrowed;
      return *std::get_if<std::string>(&text_);
    }
    bool borrowed() const { return std::holds_alternative<std::string_view>(text_); }
    friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }

   private:
    std::variant<std::string, std::string_view> text_;
  };
  struct Named {
    std::string name;
    std::int64_t key = 0;
    friend bool operator==(const Named&, const Named&) = default;
  };
  // A child id keeps its parent and name in one shared node, so that copying it (ids are copied
  // into every id path) is a count increase and the id stays small. The node keeps the id's
  // hash, so hashing and comparing a child id does not walk its parents.
  struct ChildNode;
  struct Child {
    std::shared_ptr<const ChildNode> node;
    const ElementId& parent() const;
    const std::string& name() const;
    std::size_t hash() const;
    friend bool operator==(const Child& a, const Child& b);
  };

  ElementId(std::string text) : value_(Text(std::move(text))) {}
  ElementId(std::string_view text) : value_(Text(std::string(text))) {}
  ElementId(const char* text) : value_(Text(std::string(text))) {}
  // Keeps the text by reference, no copy.
  explicit ElementId(StaticText text) : value_(Text(text)) {}
  ElementId(std::int64_t number) : value_(number) {}
  ElementId(int number) : value_(static_cast<std::int64_t>(number)) {}
  ElementId(std::string_view name, std::int64_t key) : value_(Named{std::string(name), key}) {}

  const std::variant<Text, std::int64_t, Named, Child>& value() const { return value_; }

  friend bool operator==(const ElementId&, const ElementId&) = default;

 private:
  friend ElementId child_id(const ElementId& parent, std::string_view name);
  explicit ElementId(Child child) : value_(std::move(child)) {}
  std::variant<Text, std::int64_t, Named, Child> value_;
};

struct ElementId::ChildNode {
  ElementId parent;
  std::string name;
  std::size_t hash = 0;  // of the child id
};
inline const ElementId& ElementId::Child::parent() const { return node->parent; }
inline const std::string& ElementId::Child::name() const { return node->name; }
inline std::size_t ElementId::Child::hash() const { return node->hash; }
inline bool operator==(const ElementId::Child& a, const ElementId::Child& b) {
  if (a.node == b.node) return true;
  return a.node->hash == b.node->hash && a.node->name == b.node->name &&
         a.node->parent == b.node->parent;
}

// The id `name` under `parent`: never equal to a plain text id, nor to the same name under another
// parent.
ElementId child_id(const ElementId& parent, std::string_view name);

// The text id "name-N".
ElementId format_element_id(std::string_view name, std::int64_t n);

// "name", "42", "name:7", "parent/name" (for messages and the inspector).
std::string to_string(const ElementId& id);

std::size_t hash_value(const ElementId& id);

// The step that folds one more part into a hash of ids (a path's hash folds its parts in order).
inline std::size_t mix_id_hash(std::size_t seed, std::size_t v) {
  return seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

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
