#pragma once
// Helpers for the payload reader tests: the outcome of a read as one comparable text.

#include <expected>
#include <string>
#include <string_view>

#include "src/payloads/error.h"

namespace velpra::payloads::testing {

// The message without the " at line L column C" that texts read from a body end with.
std::string without_position(std::string_view message);

// "ok" for a record, else the error's message without its position.
template <class T>
std::string outcome(const std::expected<T, PayloadError>& result) {
  return result ? std::string("ok") : without_position(result.error().message);
}

// The test data file's bytes.
std::string read_test_file(std::string_view name);

}  // namespace velpra::payloads::testing
