#pragma once
// Element ids. An element's local id is a text, an integer, a (name, key) pair, or a child id made
// from another id joined with a name. Its global id is the path of the local ids of it and of its
// ancestors that have ids, from the window's root; equal local ids under different parents are
// different global ids. Ids compare structurally, as wholes. A text id, like a pair's name, owns
// its text, or borrows it when it lives as long as the program; both are the same id.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/hash/fnv.h"

namespace fw {

// A text in static storage (a string literal or a constant): it outlives every id, so an id keeps
// it by reference. Only a constant expression makes one, which is what keeps a passing buffer out.
// A short text's hash is worked out here, when the program is compiled.
struct StaticText {
  consteval StaticText(const char* text) : StaticText(std::string_view(text)) {}
  consteval StaticText(std::string_view text)
      : text(text),
        hash(text.size() <= kShortIdText ? velpra::hash::fnv1a64(text) : 0),
        hashed(text.size() <= kShortIdText) {}
  std::string_view text;
  std::size_t hash = 0;
  bool hashed = false;
  // Texts up to this long hash in line (FNV-1a); longer ones through the library's hash.
  static constexpr std::size_t kShortIdText = 16;
};

// The hash of an id's text (the same for every id kind that holds a text).
std::size_t id_text_hash(std::string_view text);

class ElementId {
 public:
  // The text of a text id, owned or borrowed from static storage; it hashes and compares by its
  // letters alone. It keeps its letters' hash, worked out once: ids are hashed and compared many
  // times a frame, and most comparisons of unequal texts end at the hashes. A short owned text
  // lives in the id itself, so copying it allocates nothing.
  class Text {
   public:
    explicit Text(std::string_view text);
    explicit Text(const std::string& text) : Text(std::string_view(text)) {}
    explicit Text(const char* text) : Text(std::string_view(text)) {}
    explicit Text(StaticText text);
    Text(const Text& other) : hash_(other.hash_), size_(other.size_), kind_(other.kind_) {
      if (kind_ == Kind::Heap) {
        far_ = copy_letters(other.far_, size_);
      } else {
        std::memcpy(letters_, other.letters_, kInline);
      }
    }
    Text(Text&& other) noexcept : hash_(other.hash_), size_(other.size_), kind_(other.kind_) {
      std::memcpy(letters_, other.letters_, kInline);
      if (other.kind_ == Kind::Heap) other.leave_empty();  // its letters are now this text's
    }
    Text& operator=(const Text& other) {
      if (this != &other) *this = Text(other);
      return *this;
    }
    Text& operator=(Text&& other) noexcept {
      if (this != &other) {
        release();
        hash_ = other.hash_;
        size_ = other.size_;
        kind_ = other.kind_;
        std::memcpy(letters_, other.letters_, kInline);
        if (other.kind_ == Kind::Heap) other.leave_empty();
      }
      return *this;
    }
    ~Text() { release(); }

    std::string_view view() const { return {data(), size_}; }
    bool borrowed() const { return kind_ == Kind::Borrowed; }
    std::size_t hash() const { return hash_; }
    friend bool operator==(const Text& a, const Text& b) {
      if (a.hash_ != b.hash_ || a.size_ != b.size_) return false;
      const char* x = a.data();
      const char* y = b.data();
      return x == y || a.size_ == 0 || std::memcmp(x, y, a.size_) == 0;
    }
    friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }

   private:
    enum class Kind : std::uint8_t { Inline, Borrowed, Heap };
    static constexpr std::size_t kInline = 16;
    const char* data() const { return kind_ == Kind::Inline ? letters_ : far_; }
    static const char* copy_letters(const char* letters, std::size_t size);
    static void free_letters(const char* letters, std::size_t size);
    void release() {
      if (kind_ == Kind::Heap) free_letters(far_, size_);
    }
    void leave_empty() {
      kind_ = Kind::Inline;
      size_ = 0;
      hash_ = velpra::hash::kFnv1a64OffsetBasis;  // of no letters
    }

    union {
      char letters_[kInline]{};  // an owned text this short
      const char* far_;          // the borrowed letters, or the owned ones on the heap
    };
    std::size_t hash_ = 0;
    std::uint32_t size_ = 0;
    Kind kind_ = Kind::Inline;
  };
  struct Named {
    Text name;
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

  ElementId(const std::string& text) : value_(Text(std::string_view(text))) {}
  ElementId(std::string_view text) : value_(Text(text)) {}
  ElementId(const char* text) : value_(Text(std::string_view(text))) {}
  // Keeps the text by reference, no copy.
  explicit ElementId(StaticText text) : value_(Text(text)) {}
  ElementId(std::int64_t number) : value_(number) {}
  ElementId(int number) : value_(static_cast<std::int64_t>(number)) {}
  ElementId(std::string_view name, std::int64_t key) : value_(Named{Text(name), key}) {}
  ElementId(const char* name, std::int64_t key) : value_(Named{Text(name), key}) {}
  // Keeps the name by reference, no copy.
  ElementId(StaticText name, std::int64_t key) : value_(Named{Text(name), key}) {}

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

// Makes `to` the path `from`, copying only the parts that differ: a path written over one kept from
// an earlier frame mostly begins as it did, and equal parts are quicker to compare than to copy.
void assign_path(GlobalElementId& to, const GlobalElementId& from);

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
