#pragma once
// Failures of the list-server client and of the list-server sync pass, each with the text the
// user sees.

#include <string>
#include <string_view>
#include <variant>

#include "src/net/http_client.h"
#include "src/storage/error.h"

namespace velpra::tamsel {

// What a token must allow for the client to work; the settings page shows it too.
inline constexpr std::string_view kTokenScopes = "read:lists, read:items and write:items";
// The address shown to users as an example of a server's address.
inline constexpr std::string_view kExampleAddress = "https://tamsel.example.com";

namespace errors {
// The address is empty or unusable, or a request address could not be formed.
struct Address {};
// The server answered 401 or 403.
struct Token {};
// The server answered 429.
struct SlowDown {};
// The server answered 422; `status` is "422 Unprocessable Entity".
struct Refused {
  std::string status;
};
// Any other failure of the network layer, other statuses (404 among them) included.
struct Network {
  net::NetworkError error;
};
// The answer is not JSON, or not of the expected form; `message` is the reader's.
struct Unexpected {
  std::string message;
};
// A library-database call of the sync pass failed.
struct Database {
  storage::StorageError error;
};
}  // namespace errors

using TamselError = std::variant<errors::Address, errors::Token, errors::SlowDown, errors::Refused,
                                 errors::Network, errors::Unexpected, errors::Database>;

// "enter the address of your Tamsel, like https://tamsel.example.com", "Tamsel did not accept
// the token: …", "Tamsel asked Velpra to slow down", "Tamsel refused the change (422 …)", the
// network or database error's own text, or "Tamsel answered in a way Velpra does not
// understand: " and the reader's message.
std::string display(const TamselError& error);

// The error a failed request gives: 401 and 403 Token, 422 Refused, 429 SlowDown, anything else
// the network error unchanged.
TamselError from_network_error(net::NetworkError error);

// Whether the error is the network layer's HTTP status `status`.
bool is_http_status(const TamselError& error, std::uint16_t status);

}  // namespace velpra::tamsel
