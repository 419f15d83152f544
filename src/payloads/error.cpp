/*
 * Hands out an error's message unchanged as its display text.
 */
#include "src/payloads/error.h"

namespace velpra::payloads {

std::string display(const PayloadError& error) { return error.message; }

}  // namespace velpra::payloads
