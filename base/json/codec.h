#pragma once
// Describing how types are read and written: records (field descriptors), enumerations by
// text, externally tagged and untagged variants, and the codecs of optional, vector, set and
// the maps. Include this only in .cpp files; public headers declare codecs with
// VELPRA_JSON_CODEC (json.h) and define them in their .cpp with VELPRA_JSON_DEFINE_CODEC.
//
// A record, declared beside it in its .cpp:
//
//   constexpr json::Field kChapterFields[] = {
//       json::field<&Chapter::id>("id"),
//       json::field<&Chapter::volume>("volume"),               // optional: absent is empty
//       json::field<&Chapter::groups>("groups", json::Absence::Default),
//   };
//   constexpr json::Record<Chapter> kChapter{.name = "Chapter", .fields = kChapterFields};
//   VELPRA_JSON_DEFINE_CODEC(Chapter, kChapter)
//
// Rules of a record read: an object whose keys are matched whole and case-sensitively;
// unknown keys are skipped (or kept, see Record::unknown_keys); a known key a second time
// fails at once with "duplicate field `k`"; after the object the first absent Required field
// in declaration order fails with "missing field `k`". Where the record has an array form, an
// array of the field values in declaration order is read as well: when it ends early, Default
// fields take their default and the first other field fails with "invalid length i, expected
// struct T with N elements"; a longer array fails (text: "trailing characters", or "trailing
// comma"; tree: "invalid length L, expected fewer elements in array"). Any other value fails
// with "invalid type: FOUND, expected struct T".

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/json/json.h"

namespace velpra::json {

// What an absent field means.
enum class Absence : std::uint8_t {
  Auto,      // Optional for a std::optional member, Required otherwise
  Required,  // object form: "missing field `k`"; array form: must be present
  Default,   // keeps the value the record has when value-initialised, in both forms
  Optional,  // object form: empty (std::nullopt); array form: must be present, as null if need be
};

// One field of a record, made by json::field. Plain data, usable in constant expressions.
struct Field {
  std::string_view key;
  Absence absence = Absence::Required;
  bool (*read)(Reader&, void* record) = nullptr;
  void (*write)(Writer&, const void* record) = nullptr;
  const void* owner = nullptr;  // the record type; checked by VELPRA_JSON_DEFINE_CODEC
};

namespace detail {
template <class T>
inline constexpr char type_tag = 0;
template <class M>
struct MemberOf;
template <class C, class V>
struct MemberOf<V C::*> {
  using Class = C;
  using Type = V;
};
template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;
}  // namespace detail

// The field stored in data member `Member` under JSON key `key`, read and written by `Form`:
// the member type's Codec unless another form is named (any type with Codec's static read
// and write for the member type, e.g. json::Usize or a custom one with its own texts).
template <auto Member, class Form = Codec<typename detail::MemberOf<decltype(Member)>::Type>>
constexpr Field field(std::string_view key, Absence absence = Absence::Auto) {
  using C = typename detail::MemberOf<decltype(Member)>::Class;
  using V = typename detail::MemberOf<decltype(Member)>::Type;
  if (absence == Absence::Auto) {
    absence = detail::is_optional<V> ? Absence::Optional : Absence::Required;
  }
  return Field{
      key,
      absence,
      [](Reader& in, void* record) { return Form::read(in, static_cast<C*>(record)->*Member); },
      [](Writer& out, const void* record) {
        Form::write(out, static_cast<const C*>(record)->*Member);
      },
      &detail::type_tag<C>,
  };
}

namespace detail {
struct RecordShape {
  std::string_view name;
  std::span<const Field> fields;
  bool struct_variant;
  bool array_form;
  Object* unknown;  // where unknown keys are kept, or null to skip them
  Duplicates unknown_duplicates;
};
bool read_record(Reader& in, void* out, const RecordShape& shape);
void write_record(Writer& out, const void* value, std::span<const Field> fields,
                  const Object* unknown);
}  // namespace detail

template <class T>
struct Record {
  // The type's name: "Manga", or "ProxyPage::Detailed" for a struct variant.
  std::string_view name;
  // The fields in declaration order (at most 256).
  std::span<const Field> fields;
  // Names itself "struct variant <name>" instead of "struct <name>".
  bool struct_variant = false;
  // Also read from an array of the field values. A record that keeps unknown keys has none.
  bool array_form = true;
  // Keeps the keys the record does not name, with their values, in first-seen order, and
  // writes them back after the fields. Merged: a repeated key keeps its first position and
  // its last value; Kept: every occurrence is kept as written.
  Object T::*unknown_keys = nullptr;
  Duplicates unknown_duplicates = Duplicates::Merged;

  bool read(Reader& in, T& out) const {
    return detail::read_record(in, &out,
                               {name, fields, struct_variant, array_form && !unknown_keys,
                                unknown_keys ? &(out.*unknown_keys) : nullptr, unknown_duplicates});
  }
  void write(Writer& out, const T& value) const {
    detail::write_record(out, &value, fields, unknown_keys ? &(value.*unknown_keys) : nullptr);
  }
};

// ---------------------------------------------------------------------------------------
// Forms of standard types.

// An unsigned 64-bit integer whose failures name "usize" instead of "u64".
struct Usize {
  static bool read(Reader& in, std::uint64_t& out);
  static void write(Writer& out, std::uint64_t value);
};

// A 32-bit float read as Codec<float> reads it and written in fixed notation at every size.
struct FixedFloat {
  static bool read(Reader& in, float& out);
  static void write(Writer& out, float value);
};

// null, or a value read by Form. Codec<std::optional<T>> uses the element's Codec.
template <class T, class Form = Codec<T>>
struct OptionalOf {
  static bool read(Reader& in, std::optional<T>& out) {
    bool was_null = false;
    if (!in.read_null_if_present(was_null)) return false;
    if (was_null) {
      out.reset();
      return true;
    }
    return Form::read(in, out.emplace());
  }
  static void write(Writer& out, const std::optional<T>& value) {
    if (value) {
      Form::write(out, *value);
    } else {
      out.null();
    }
  }
};
template <class T>
struct Codec<std::optional<T>> : OptionalOf<T> {};

// An array whose elements are read by Form, in order ("a sequence" on another kind).
template <class T, class Form = Codec<T>>
struct VectorOf {
  static bool read(Reader& in, std::vector<T>& out) {
    if (!in.begin_array("a sequence")) return false;
    out.clear();
    for (;;) {
      bool more = false;
      if (!in.next_element(more)) return false;
      if (!more) break;
      bool ok;
      if constexpr (std::is_same_v<T, bool>) {
        bool b = false;
        ok = Form::read(in, b);
        out.push_back(b);
      } else {
        ok = Form::read(in, out.emplace_back());
      }
      if (!ok) {
        in.leave_array_after_error();
        return false;
      }
    }
    return in.end_array();
  }
  static void write(Writer& out, const std::vector<T>& value) {
    out.begin_array();
    for (const auto& v : value) Form::write(out, v);
    out.end_array();
  }
};
template <class T>
struct Codec<std::vector<T>> : VectorOf<T> {};

// An array of elements kept as a set: a repeated element counts once; written in set order.
template <class T>
struct Codec<std::set<T>> {
  static bool read(Reader& in, std::set<T>& out) {
    if (!in.begin_array("a sequence")) return false;
    out.clear();
    for (;;) {
      bool more = false;
      if (!in.next_element(more)) return false;
      if (!more) break;
      T item{};
      if (!Codec<T>::read(in, item)) {
        in.leave_array_after_error();
        return false;
      }
      out.insert(std::move(item));
    }
    return in.end_array();
  }
  static void write(Writer& out, const std::set<T>& value) {
    out.begin_array();
    for (const auto& v : value) Codec<T>::write(out, v);
    out.end_array();
  }
};

// An object read into a map from its keys to values read by Form ("a map" on another kind);
// a key given twice keeps the later value. std::map holds keys in byte order.
template <class M, class Form = Codec<typename M::mapped_type>>
struct MapOf {
  static bool read(Reader& in, M& out) {
    if (!in.begin_object("a map")) return false;
    out.clear();
    for (;;) {
      bool more = false;
      std::string_view key;
      if (!in.next_key(key, more)) return false;
      if (!more) break;
      std::string name(key);
      typename M::mapped_type value{};
      if (!Form::read(in, value)) {
        in.leave_object_after_error();
        return false;
      }
      out.insert_or_assign(std::move(name), std::move(value));
    }
    return in.end_object();
  }
  static void write(Writer& out, const M& value) {
    out.begin_object();
    for (const auto& [k, v] : value) {
      out.key(k);
      Form::write(out, v);
    }
    out.end_object();
  }
};
template <class V>
struct Codec<std::map<std::string, V>> : MapOf<std::map<std::string, V>> {};
template <class V>
struct Codec<std::unordered_map<std::string, V>> : MapOf<std::unordered_map<std::string, V>> {};

// A unit (the payload of a unit variant): null ("unit"); from a tree also an empty object.
template <>
struct Codec<std::monostate> {
  static bool read(Reader& in, std::monostate& out);
  static void write(Writer& out, const std::monostate& value);
};

// ---------------------------------------------------------------------------------------
// Enumerations.

namespace detail {
// "unknown variant `x`, expected ..." with each variant's texts (its name and its aliases,
// in byte order) listed in variant order.
std::string unknown_variant(std::string_view given,
                            const std::vector<std::vector<std::string_view>>& variants);
// Reads the tag of an externally tagged value: a string (bare), or the single key of an
// object (then the payload is next, and close_tag comes after it). `match` maps a text to a
// variant index or -1; `expected` gives the variants' texts for the unknown-variant message.
template <class Match, class Expected>
bool open_tag(Reader& in, Match match, Expected expected, int& index, bool& bare) {
  Kind kind;
  if (!in.peek(kind)) return false;
  std::string_view tag;
  if (kind == Kind::String) {
    bare = true;
    if (!in.read_str(tag, "variant identifier")) return false;
  } else if (kind == Kind::Object) {
    bare = false;
    bool more = false;
    if (!in.begin_object("variant identifier") || !in.next_key(tag, more)) return false;
    if (!more) {
      in.fail("invalid value: map, expected map with a single key");
      in.locate_error();
      return false;
    }
  } else {
    in.fail_invalid_type("variant identifier");
    return false;
  }
  index = match(tag);
  if (index < 0) {
    in.fail(unknown_variant(tag, expected()));
    in.locate_error();
    return false;
  }
  return true;
}
bool close_tag(Reader& in);
}  // namespace detail

// The text of one variant of an enumeration; an alias is read but never written.
template <class E>
struct EnumText {
  E value;
  std::string_view text;
  bool alias = false;
};
inline constexpr bool kAlias = true;

// An enumeration of unit variants named by text, case-sensitively: a string, or an object
// whose only key is such a text with null as its value. Written as the variant's first
// non-alias text.
template <class E>
struct Enum {
  std::span<const EnumText<E>> texts;

  bool read(Reader& in, E& out) const {
    int index = -1;
    bool bare = true;
    auto match = [this](std::string_view tag) {
      for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].text == tag) return static_cast<int>(i);
      }
      return -1;
    };
    if (!detail::open_tag(
            in, match, [this] { return expected(); }, index, bare))
      return false;
    out = texts[static_cast<std::size_t>(index)].value;
    if (bare) return true;
    std::monostate unit;
    if (!Codec<std::monostate>::read(in, unit)) return false;
    return detail::close_tag(in);
  }
  void write(Writer& out, const E& value) const {
    for (const EnumText<E>& t : texts) {
      if (t.value == value && !t.alias) {
        out.string(t.text);
        return;
      }
    }
    out.null();  // a value without a text is a programming error; keep the output JSON
  }

 private:
  std::vector<std::vector<std::string_view>> expected() const {
    std::vector<E> order;
    std::vector<std::vector<std::string_view>> names;
    for (const EnumText<E>& t : texts) {
      std::size_t i = 0;
      while (i < order.size() && !(order[i] == t.value)) ++i;
      if (i == order.size()) {
        order.push_back(t.value);
        names.emplace_back();
      }
      names[i].push_back(t.text);
    }
    return names;
  }
};

namespace detail {
template <class... A>
std::variant<A...>& variant_base(std::variant<A...>& v) {
  return v;
}
template <class... A>
const std::variant<A...>& variant_base(const std::variant<A...>& v) {
  return v;
}
template <class V>
using VariantBase = std::remove_cvref_t<decltype(variant_base(std::declval<V&>()))>;
}  // namespace detail

enum class VariantKind : std::uint8_t { Unit, Newtype, Struct };

// One variant of an externally tagged type V (a std::variant, or a type derived from one):
// its name and the alternative of V it holds.
template <class V>
struct Alternative {
  std::string_view name;
  std::size_t index;
  VariantKind kind;
  bool (*read)(Reader&, V&);
  void (*write)(Writer&, const V&);
  void (*make)(V&);  // holds the alternative, value-initialised
};

// The variant holding alternative I of V under `name`: a unit variant when the alternative is
// std::monostate, else a newtype variant read by the alternative's Codec.
template <class V, std::size_t I>
constexpr Alternative<V> alternative(std::string_view name,
                                     VariantKind kind = VariantKind::Newtype) {
  using Alt = std::variant_alternative_t<I, detail::VariantBase<V>>;
  if (std::is_same_v<Alt, std::monostate>) kind = VariantKind::Unit;
  return Alternative<V>{name,
                        I,
                        kind,
                        [](Reader& in, V& out) {
                          return Codec<Alt>::read(in,
                                                  detail::variant_base(out).template emplace<I>());
                        },
                        [](Writer& out, const V& value) {
                          Codec<Alt>::write(out, std::get<I>(detail::variant_base(value)));
                        },
                        [](V& out) { detail::variant_base(out).template emplace<I>(); }};
}

// An externally tagged variant type: {"Name": payload}; a unit variant also as "Name". A bare
// name of a variant with a payload fails with "invalid type: unit variant, expected newtype
// variant" (or "struct variant").
template <class V>
struct Tagged {
  std::span<const Alternative<V>> alternatives;

  bool read(Reader& in, V& out) const {
    int index = -1;
    bool bare = true;
    auto match = [this](std::string_view tag) {
      for (std::size_t i = 0; i < alternatives.size(); ++i) {
        if (alternatives[i].name == tag) return static_cast<int>(i);
      }
      return -1;
    };
    auto expected = [this] {
      std::vector<std::vector<std::string_view>> names;
      for (const auto& a : alternatives) names.push_back({a.name});
      return names;
    };
    if (!detail::open_tag(in, match, expected, index, bare)) return false;
    const Alternative<V>& alt = alternatives[static_cast<std::size_t>(index)];
    if (bare) {
      if (alt.kind == VariantKind::Unit) {
        alt.make(out);
        return true;
      }
      in.fail(alt.kind == VariantKind::Struct
                  ? "invalid type: unit variant, expected struct variant"
                  : "invalid type: unit variant, expected newtype variant");
      in.locate_error();
      return false;
    }
    return alt.read(in, out) && detail::close_tag(in);
  }
  void write(Writer& out, const V& value) const {
    const std::size_t active = detail::variant_base(value).index();
    for (const auto& a : alternatives) {
      if (a.index != active) continue;
      if (a.kind == VariantKind::Unit) {
        out.string(a.name);
      } else {
        out.begin_object();
        out.key(a.name);
        a.write(out, value);
        out.end_object();
      }
      return;
    }
    out.null();
  }
};

// An untagged variant type V (a std::variant, or a type derived from one): the value is read
// whole, then each alternative's Codec is tried on it in order and the first that reads it
// wins; when none does: "data did not match any variant of untagged enum <name>". Written as
// the active alternative.
template <class V>
struct Untagged {
  std::string_view name;

  bool read(Reader& in, V& out) const {
    Value storage;
    const Value* node = nullptr;
    if (!in.buffer_value(storage, node)) return false;
    if (try_from<0>(*node, out)) return true;
    in.fail("data did not match any variant of untagged enum " + std::string(name));
    return false;
  }
  void write(Writer& out, const V& value) const {
    std::visit(
        [&out](const auto& alt) { Codec<std::remove_cvref_t<decltype(alt)>>::write(out, alt); },
        detail::variant_base(value));
  }

 private:
  template <std::size_t I>
  static bool try_from(const Value& node, V& out) {
    using Base = detail::VariantBase<V>;
    if constexpr (I == std::variant_size_v<Base>) {
      return false;
    } else {
      using Alt = std::variant_alternative_t<I, Base>;
      Alt alt{};
      if (detail::read_tree(node, &alt, &detail::read_erased<Alt>)) {
        detail::variant_base(out).template emplace<I>(std::move(alt));
        return true;
      }
      return try_from<I + 1>(node, out);
    }
  }
};

namespace detail {
template <class T>
constexpr bool belongs(const Record<T>& record) {
  if (record.fields.size() > 256) return false;
  for (const Field& f : record.fields) {
    if (f.owner != &type_tag<T>) return false;
  }
  return true;
}
template <class D>
constexpr bool belongs(const D&) {
  return true;
}
}  // namespace detail

}  // namespace velpra::json

// Defines the codec declared with VELPRA_JSON_CODEC(Type) from a constexpr descriptor
// (Record, Enum, Tagged or Untagged); use at global namespace scope in the type's .cpp.
#define VELPRA_JSON_DEFINE_CODEC(Type, descriptor)                                        \
  static_assert(::velpra::json::detail::belongs(descriptor),                              \
                "a field of another record, or more than 256 fields");                    \
  bool velpra::json::Codec<Type>::read(::velpra::json::Reader& in, Type& out) {           \
    return (descriptor).read(in, out);                                                    \
  }                                                                                       \
  void velpra::json::Codec<Type>::write(::velpra::json::Writer& out, const Type& value) { \
    (descriptor).write(out, value);                                                       \
  }
