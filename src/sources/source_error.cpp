/*
 * Turns a source error into the sentence shown to the user, with one call operator for each kind
 * of failure.
 */
#include "src/sources/source_error.h"

namespace velpra::sources {

std::string display(const SourceError& error) {
  struct Text {
    std::string operator()(const Unsupported& e) const {
      return "this source does not support " + e.what;
    }
    std::string operator()(const Rejected& e) const {
      return "the source rejected the request: " + e.message;
    }
    std::string operator()(const RateLimited&) const { return std::string(kRateLimitedText); }
    std::string operator()(const NetworkFailure& e) const {
      return "network request failed: " + net::display(e.error);
    }
    std::string operator()(const InvalidResponse& e) const {
      return "source response was invalid: " + e.message;
    }
    std::string operator()(const NotFound&) const { return "source item was not found"; }
  };
  // std::visit needs an overload for each alternative, so a kind added to SourceError without a
  // text here does not compile.
  return std::visit(Text{}, error);
}

}  // namespace velpra::sources
