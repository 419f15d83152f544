#pragma once
// Readable names of C++ types, for the framework's own failure texts ("cannot update
// velpra::ui::Shell while it is already being updated").

#include <string>
#include <string_view>
#include <typeinfo>

namespace fw::diag {

// The demangled name of a type as the compiler spells it.
std::string demangle(const std::type_info& type);

// The demangled name of T, computed once.
template <class T>
std::string_view type_name() {
  static const std::string name = demangle(typeid(T));
  return name;
}

}  // namespace fw::diag
