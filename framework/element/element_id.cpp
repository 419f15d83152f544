/*
 * Builds element ids and paths, hashes them and prints them. A text is hashed once, when it is
 * constructed; `hash_value` folds that stored hash with a number for the id's kind. `child_id`
 * hashes the parent this way to pick a slot in a per-thread table of shared nodes, and the node
 * carries the finished hash for later calls. Equal ids must hash equal, so owned and borrowed
 * texts have to arrive at the same hash.
 */
#include "framework/element/element_id.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

#include "base/hash/fnv.h"

namespace fw {
namespace {

std::size_t mix(std::size_t seed, std::size_t v) { return mix_id_hash(seed, v); }

// The 4 continues the kind numbers 1 to 3 in `hash_value`, which returns this result unchanged for
// a child id.
std::size_t child_hash(std::size_t parent_hash, std::string_view name) {
  return mix(mix(4, parent_hash), id_text_hash(name));
}

}  // namespace

// Id texts are mostly a few letters ("card", "hover", "focus") and are hashed several times a
// frame: those are hashed here in line (FNV-1a) rather than through the library's call.
std::size_t id_text_hash(std::string_view s) {
  // Must split at the same length as `StaticText`'s constructor: 16 letters take FNV-1a in both,
  // 17 come here for the library's hash. Otherwise a borrowed text and its owned twin would hash
  // apart.
  if (s.size() > StaticText::kShortIdText) return std::hash<std::string_view>()(s);
  return static_cast<std::size_t>(velpra::hash::fnv1a64(s));
}

// ---- Text ---------------------------------------------------------------------------------------

ElementId::Text::Text(std::string_view text)
    : hash_(id_text_hash(text)), size_(static_cast<std::uint32_t>(text.size())) {
  if (text.size() <= kInline) {
    // An empty view may hold a null pointer, which `memcpy` must not be given even for zero bytes.
    if (!text.empty()) std::memcpy(letters_, text.data(), text.size());
    kind_ = Kind::Inline;
  } else {
    far_ = copy_letters(text.data(), text.size());
    kind_ = Kind::Heap;
  }
}

// A long static text arrives with `hashed` false and a placeholder hash of 0, so its hash is
// worked out here at run time.
ElementId::Text::Text(StaticText text)
    : hash_(text.hashed ? text.hash : id_text_hash(text.text)),
      size_(static_cast<std::uint32_t>(text.text.size())),
      kind_(Kind::Borrowed) {
  far_ = text.text.data();
}

// The copy has no terminating zero; `size_` alone bounds it, and `free_letters` needs that same
// size.
const char* ElementId::Text::copy_letters(const char* letters, std::size_t size) {
  char* copy = std::allocator<char>().allocate(size);
  std::memcpy(copy, letters, size);
  return copy;
}

void ElementId::Text::free_letters(const char* letters, std::size_t size) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): the letters were allocated here
  std::allocator<char>().deallocate(const_cast<char*>(letters), size);
}

ElementId child_id(const ElementId& parent, std::string_view name) {
  const std::size_t hash = child_hash(hash_value(parent), name);
  // The same child ids are made again every frame (a button's "hovered" and "tint"): each comes
  // from the node kept in its hash's slot when that is the same id, instead of a new node.
  thread_local std::array<std::shared_ptr<const ElementId::ChildNode>, 4096> kept;
  auto& slot = kept[hash % kept.size()];
  // A matching hash doesn't prove the same id, so name and parent are compared too. A different id
  // replaces the slot's node, while ids already made from the old node keep it alive through their
  // own shared pointers.
  if (!slot || slot->hash != hash || slot->name != name || !(slot->parent == parent)) {
    slot = std::make_shared<const ElementId::ChildNode>(
        ElementId::ChildNode{parent, std::string(name), hash});
  }
  return ElementId(ElementId::Child{slot});
}

ElementId format_element_id(std::string_view name, std::int64_t n) {
  // `("row", 3)` gives the text id "row-3", which is not equal to the pair id `ElementId("row",
  // 3)`.
  return ElementId(fmt::format("{}-{}", name, n));
}

std::string to_string(const ElementId& id) {
  struct Visitor {
    std::string operator()(const ElementId::Text& s) const { return std::string(s.view()); }
    std::string operator()(std::int64_t n) const { return std::to_string(n); }
    std::string operator()(const ElementId::Named& n) const {
      return fmt::format("{}:{}", n.name.view(), n.key);
    }
    std::string operator()(const ElementId::Child& c) const {
      return fmt::format("{}/{}", to_string(c.parent()), c.name());
    }
  };
  return std::visit(Visitor{}, id.value());
}

std::size_t hash_value(const ElementId& id) {
  struct Visitor {
    std::size_t operator()(const ElementId::Text& s) const { return mix(1, s.hash()); }
    std::size_t operator()(std::int64_t n) const { return mix(2, std::hash<std::int64_t>()(n)); }
    std::size_t operator()(const ElementId::Named& n) const {
      return mix(mix(3, n.name.hash()), std::hash<std::int64_t>()(n.key));
    }
    std::size_t operator()(const ElementId::Child& c) const { return c.hash(); }
  };
  return std::visit(Visitor{}, id.value());
}

bool GlobalElementId::starts_with(const GlobalElementId& prefix) const {
  // Must come first: `std::equal` reads as many parts of `path` as the prefix has.
  if (prefix.path.size() > path.size()) return false;
  return std::equal(prefix.path.begin(), prefix.path.end(), path.begin());
}

void assign_path(GlobalElementId& to, const GlobalElementId& from) {
  auto& parts = to.path;
  const std::size_t both = std::min(parts.size(), from.path.size());
  for (std::size_t i = 0; i < both; ++i) {
    if (!(parts[i] == from.path[i])) parts[i] = from.path[i];
  }
  // Only one side can have a tail left: 4 parts over 2 are appended from the third on, 2 over 4
  // erase the last two.
  if (parts.size() > both) {
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(both), parts.end());
  } else {
    parts.insert(parts.end(), from.path.begin() + static_cast<std::ptrdiff_t>(both),
                 from.path.end());
  }
}

std::string to_string(const GlobalElementId& id) {
  std::string out;
  for (const auto& part : id.path) {
    if (!out.empty()) out += '.';
    out += to_string(part);
  }
  return out;
}

std::size_t hash_value(const GlobalElementId& id) {
  // An empty path hashes to 0.
  std::size_t seed = 0;
  for (const auto& part : id.path) seed = mix(seed, hash_value(part));
  return seed;
}

}  // namespace fw
