/*
 * Demangles type names through the C++ ABI, falling back to the raw name on failure.
 */
#include "framework/diag/type_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace fw::diag {

std::string demangle(const std::type_info& type) {
  int status = 0;
  // The demangler allocates its result with malloc, hence free.
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  if (status != 0 || !name) return type.name();
  return name.get();
}

}  // namespace fw::diag
