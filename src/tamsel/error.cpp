/*
 * Puts every TamselError into words and sorts network errors into the kinds a user can act on.
 * Statuses 401, 403, 422 and 429 get kinds of their own in from_network_error, and everything else
 * stays whole inside errors::Network, where is_http_status can still find the status.
 */
#include "src/tamsel/error.h"

#include <fmt/format.h>

namespace velpra::tamsel {

std::string display(const TamselError& error) {
  // std::visit needs an overload for each alternative, so a new kind of error does not compile
  // until it has a text here.
  struct Text {
    std::string operator()(const errors::Address&) const {
      return fmt::format("enter the address of your Tamsel, like {}", kExampleAddress);
    }
    std::string operator()(const errors::Token&) const {
      return fmt::format("Tamsel did not accept the token: check it, and that it allows {}",
                         kTokenScopes);
    }
    std::string operator()(const errors::SlowDown&) const {
      return "Tamsel asked Velpra to slow down";
    }
    std::string operator()(const errors::Refused& e) const {
      return "Tamsel refused the change (" + e.status + ")";
    }
    std::string operator()(const errors::Network& e) const { return net::display(e.error); }
    std::string operator()(const errors::Unexpected& e) const {
      return "Tamsel answered in a way Velpra does not understand: " + e.message;
    }
    std::string operator()(const errors::Database& e) const { return storage::display(e.error); }
  };
  return std::visit(Text{}, error);
}

TamselError from_network_error(net::NetworkError error) {
  if (error.kind == net::NetworkErrorKind::HttpStatus) {
    switch (error.status) {
      case 401:
      case 403:
        return errors::Token{};
      case 422:
        // Keeps the status as text with its reason, such as "422 Unprocessable Entity", for
        // display to put in brackets.
        return errors::Refused{net::status_with_reason(error.status)};
      case 429:
        return errors::SlowDown{};
      default:
        break;
    }
  }
  return errors::Network{std::move(error)};
}

// False for a status that from_network_error turned into another kind: after a 401, asking for 401
// gives false.
bool is_http_status(const TamselError& error, std::uint16_t status) {
  const auto* network = std::get_if<errors::Network>(&error);
  return network && network->error.kind == net::NetworkErrorKind::HttpStatus &&
         network->error.status == status;
}

}  // namespace velpra::tamsel
