#pragma once
// Failures of the payload readers: one message text, as the source clients show it after
// "source response was invalid: " and the list-server client after its own words.

#include <string>

namespace velpra::payloads {

struct PayloadError {
  std::string message;  // for answers read from text, ends with " at line {} column {}"
};

// The text shown for the error.
std::string display(const PayloadError& error);

}  // namespace velpra::payloads
