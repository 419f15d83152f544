#pragma once
// The JSON engine: reading typed records from JSON text or from a parsed value tree, writing
// them compact or indented, and parsing text into a value tree.
//
// Every type read or written has a Codec<T> with
//   static bool read(Reader& in, T& out);         // `out` arrives value-initialised (T{})
//   static void write(Writer& out, const T& value);
// This header gives the codecs of bool, std::string, the integer widths, float, double and
// Value. Records declare theirs in their own header with VELPRA_JSON_CODEC(Type) and define it
// in their .cpp from a descriptor (base/json/codec.h, which also has the codecs of optional,
// vector, maps, sets and enumerations; include it only in .cpp files).
//
// A type with its own form (a URL, for one) writes its Codec by hand against the Reader:
//   if (!in.read_str(text, "a string representing an URL")) return false;  // wrong kind
//   if (bad) { in.fail(reason + ": " + json::quoted(text)); in.locate_error(); return false; }
// and a field can name any such form instead of its type's Codec (json::field, codec.h).
//
// Reading rules shared by both sources: a record is an object (or, where it has an array form,
// an array of its field values); unknown keys are skipped (still checked for well-formedness
// when read from text); a known key given twice fails ("duplicate field `k`"); arrays and
// objects nest at most 127 deep ("recursion limit exceeded"). Reading text allows only
// whitespace after the value ("trailing characters"). Failure texts follow the Rust
// serde/serde_json conventions; from text they end with " at line L column C" (Error::display).

#include <expected>
#include <string>
#include <string_view>

#include "base/json/error.h"
#include "base/json/reader.h"
#include "base/json/value.h"
#include "base/json/writer.h"

namespace velpra::json {

template <class T>
struct Codec;  // defined per type; see above

// Parses one JSON value (whitespace around it allowed). Objects hold their keys as
// `duplicates` says: Merged for ordinary use, Kept where a repeated key must still be seen.
std::expected<Value, Error> parse(std::string_view text,
                                  Duplicates duplicates = Duplicates::Merged);

// Checks that `text` is one well-formed JSON value without building anything.
std::expected<void, Error> validate(std::string_view text);

// Writes a value tree, compact or indented (see Writer).
std::string write(const Value& value);
std::string write_indented(const Value& value, std::string_view indent = "  ", int depth = 0);

namespace detail {
using ReadFn = bool (*)(Reader&, void*);
std::expected<void, Error> read_text(std::string_view text, void* out, ReadFn fn);
std::expected<void, Error> read_tree(const Value& tree, void* out, ReadFn fn);
template <class T>
bool read_erased(Reader& in, void* out) {
  return Codec<T>::read(in, *static_cast<T*>(out));
}
}  // namespace detail

// Reads one T from JSON text; only whitespace may follow it. T must be default-constructible.
template <class T>
std::expected<T, Error> read(std::string_view text) {
  T value{};
  auto done = detail::read_text(text, &value, &detail::read_erased<T>);
  if (!done) return std::unexpected(std::move(done.error()));
  return value;
}

// Reads one T from a parsed value tree, by the same rules; failures carry no position.
template <class T>
std::expected<T, Error> read(const Value& tree) {
  T value{};
  auto done = detail::read_tree(tree, &value, &detail::read_erased<T>);
  if (!done) return std::unexpected(std::move(done.error()));
  return value;
}

// Writes one T in the compact layout: no whitespace, keys in declaration order, every key.
template <class T>
std::string write(const T& value) {
  Writer out;
  Codec<T>::write(out, value);
  return out.take();
}

// Writes one T in the indented layout (see Writer::indented).
template <class T>
std::string write_indented(const T& value, std::string_view indent = "  ", int depth = 0) {
  Writer out = Writer::indented(indent, depth);
  Codec<T>::write(out, value);
  return out.take();
}

}  // namespace velpra::json

// Declares the codec of a type in its public header; use at global namespace scope.
#define VELPRA_JSON_CODEC(Type)                                        \
  template <>                                                          \
  struct velpra::json::Codec<Type> {                                   \
    static bool read(::velpra::json::Reader& in, Type& out);           \
    static void write(::velpra::json::Writer& out, const Type& value); \
  }

VELPRA_JSON_CODEC(bool);                  // "a boolean"
VELPRA_JSON_CODEC(std::string);           // "a string"
VELPRA_JSON_CODEC(std::uint8_t);          // "u8": integers only; out of range is an invalid value
VELPRA_JSON_CODEC(std::uint16_t);         // "u16"
VELPRA_JSON_CODEC(std::uint32_t);         // "u32"
VELPRA_JSON_CODEC(std::uint64_t);         // "u64" (also size_t; a field that must say "usize"
                                          // uses the json::Usize form of codec.h)
VELPRA_JSON_CODEC(std::int8_t);           // "i8"
VELPRA_JSON_CODEC(std::int16_t);          // "i16"
VELPRA_JSON_CODEC(std::int32_t);          // "i32"
VELPRA_JSON_CODEC(std::int64_t);          // "i64"
VELPRA_JSON_CODEC(double);                // "f64": any number, an integer converted
VELPRA_JSON_CODEC(float);                 // "f32": any number, rounded to float
VELPRA_JSON_CODEC(velpra::json::Value);   // any value; objects by the Merged rule
VELPRA_JSON_CODEC(velpra::json::Object);  // "a map": members in text order, Merged rule
