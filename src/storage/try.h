#pragma once
// Early return on failure for functions of the storage module that return
// std::expected<T, StorageError>. For the module's own .cpp files only.

#include <expected>
#include <utility>

#include "src/storage/error.h"

// Runs expr (a std::expected<T, StorageError>); on failure returns its error from the
// enclosing function.
#define VELPRA_TRY(expr)                                             \
  do {                                                               \
    if (auto velpra_try_result_ = (expr); !velpra_try_result_) {     \
      return std::unexpected(std::move(velpra_try_result_.error())); \
    }                                                                \
  } while (false)

#define VELPRA_TRY_CONCAT_(a, b) a##b
#define VELPRA_TRY_NAME_(line) VELPRA_TRY_CONCAT_(velpra_try_value_, line)

// Runs expr; on failure returns its error, else moves its value into the declaration:
// VELPRA_TRY_ASSIGN(auto rows, connection.query_list<std::string>(...));
#define VELPRA_TRY_ASSIGN(declaration, expr)                               \
  auto VELPRA_TRY_NAME_(__LINE__) = (expr);                                \
  if (!VELPRA_TRY_NAME_(__LINE__)) {                                       \
    return std::unexpected(std::move(VELPRA_TRY_NAME_(__LINE__).error())); \
  }                                                                        \
  declaration = std::move(*VELPRA_TRY_NAME_(__LINE__))

namespace velpra::storage {

// The outcome without its value.
template <class T>
std::expected<void, StorageError> as_void(std::expected<T, StorageError> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return {};
}

}  // namespace velpra::storage
