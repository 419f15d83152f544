#pragma once
// Readable names of C++ types, for the framework's own failure texts ("cannot update
// velpra::ui::Shell while it is already being updated").

#include <concepts>
#include <string>
#include <string_view>
#include <typeinfo>

namespace fw::diag {

// The demangled name of a type as the compiler spells it.
std::string demangle(const std::type_info& type);

// A type known by another name than its C++ spelling says so with `kTypeName`.
template <class T>
concept OwnTypeName = requires {
  { T::kTypeName } -> std::convertible_to<std::string_view>;
};

// The name T is known by, else its demangled name, computed once.
template <class T>
std::string_view type_name() {
  if constexpr (OwnTypeName<T>) {
    return T::kTypeName;
  } else {
    static const std::string name = demangle(typeid(T));
    return name;
  }
}

}  // namespace fw::diag
