#pragma once
// Diagnostic texts of records for logs: "Type { field: value, … }", texts in double quotes,
// absent values as None and present ones as Some(…), lists in brackets, sets and maps in braces.
// Include it only from .cpp files: it carries the templates that print any field.

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace velpra::records {

// Appends the text in double quotes, with quotation marks, reverse solidi and control
// characters escaped.
void append_quoted(std::string& out, std::string_view text);
void append_integer(std::string& out, std::int64_t value);
void append_unsigned(std::string& out, std::uint64_t value);
// The shortest text that reads back as the same number ("1.5", "15.0").
void append_float(std::string& out, double value);
void append_float(std::string& out, float value);

namespace detail {
template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;
template <class T>
inline constexpr bool kIsPair = false;
template <class A, class B>
inline constexpr bool kIsPair<std::pair<A, B>> = true;
template <class T>
concept MapLike = std::ranges::range<T> && requires { typename T::mapped_type; };
template <class T>
concept SetLike = std::ranges::range<T> && requires { typename T::key_type; } && !MapLike<T>;
}  // namespace detail

// Appends any field value: numbers, flags, texts, paths, URLs, optionals, pairs, lists, sets,
// maps, and records or enumerations that have a debug_text of their own.
template <class T>
void append_debug(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_enum_v<T>) {
    out += debug_text(value);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    append_integer(out, value);
  } else if constexpr (std::is_integral_v<T>) {
    append_unsigned(out, value);
  } else if constexpr (std::is_floating_point_v<T>) {
    append_float(out, value);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    append_quoted(out, value);
  } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
    append_quoted(out, value.string());
  } else if constexpr (requires { value.href(); }) {
    append_quoted(out, value.href());
  } else if constexpr (detail::kIsOptional<T>) {
    if (!value) {
      out += "None";
    } else {
      out += "Some(";
      append_debug(out, *value);
      out += ')';
    }
  } else if constexpr (detail::kIsPair<T>) {
    out += '(';
    append_debug(out, value.first);
    out += ", ";
    append_debug(out, value.second);
    out += ')';
  } else if constexpr (detail::MapLike<T>) {
    out += '{';
    bool first = true;
    for (const auto& [k, v] : value) {
      out += first ? "" : ", ";
      first = false;
      append_debug(out, k);
      out += ": ";
      append_debug(out, v);
    }
    out += '}';
  } else if constexpr (detail::SetLike<T> || std::ranges::range<T>) {
    out += detail::SetLike<T> ? '{' : '[';
    bool first = true;
    for (const auto& item : value) {
      out += first ? "" : ", ";
      first = false;
      append_debug(out, item);
    }
    out += detail::SetLike<T> ? '}' : ']';
  } else {
    out += debug_text(value);
  }
}

// Writes "Type { a: 1, b: "x" }" field by field; a record without fields is "Type".
class DebugStruct {
 public:
  DebugStruct(std::string& out, std::string_view type_name) : out_(out) { out_ += type_name; }

  template <class T>
  DebugStruct& field(std::string_view name, const T& value) {
    out_ += first_ ? " { " : ", ";
    first_ = false;
    out_ += name;
    out_ += ": ";
    append_debug(out_, value);
    return *this;
  }

  void finish() {
    if (!first_) out_ += " }";
  }

 private:
  std::string& out_;
  bool first_ = true;
};

}  // namespace velpra::records
