#pragma once
// The one error of the remoteStorage client: discovery, browser sign-in and documents. The
// alternatives stand in this order; each displays the text the user sees.

#include <string>
#include <variant>

#include "src/net/http_client.h"

namespace velpra::remote_storage {

struct InvalidAddress {};  // "enter the address as user@provider, for example " + kExampleAddress
struct NoStorage {
  std::string host;  // host + " has no remoteStorage for this address"
  friend bool operator==(const NoStorage&, const NoStorage&) = default;
};
struct Unreachable {
  net::NetworkError error;  // "the storage provider could not be reached: " + its text
  friend bool operator==(const Unreachable&, const Unreachable&) = default;
};
struct BadAnswer {};  // "the storage provider's answer could not be read"
struct Denied {};     // "access was not granted"
struct Expired {};    // "access has expired; sign in again"
struct Conflict {};   // "the document changed on the server meanwhile"
struct TimedOut {};   // "the sign-in was not finished in time"
struct WaitFailed {
  std::string system_error;  // "could not wait for the sign-in: " + the system's text
  friend bool operator==(const WaitFailed&, const WaitFailed&) = default;
};

inline bool operator==(InvalidAddress, InvalidAddress) { return true; }
inline bool operator==(BadAnswer, BadAnswer) { return true; }
inline bool operator==(Denied, Denied) { return true; }
inline bool operator==(Expired, Expired) { return true; }
inline bool operator==(Conflict, Conflict) { return true; }
inline bool operator==(TimedOut, TimedOut) { return true; }

using RemoteStorageError = std::variant<InvalidAddress, NoStorage, Unreachable, BadAnswer, Denied,
                                        Expired, Conflict, TimedOut, WaitFailed>;

// A conditional write or delete met another version of the document.
inline bool is_conflict(const RemoteStorageError& error) {
  return std::holds_alternative<Conflict>(error);
}

inline constexpr std::string_view kExampleAddress = "ann@5apps.com";

std::string display(const RemoteStorageError& error);

// Whether the error is `Unreachable` with this HTTP status.
bool is_http_status(const RemoteStorageError& error, std::uint16_t status);

}  // namespace velpra::remote_storage
