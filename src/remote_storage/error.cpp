/*
 * Gives each alternative of the error variant its user text and tests an error for one HTTP
 * status, which callers use to single out cases such as 404.
 */
#include "src/remote_storage/error.h"

#include "base/variant/overloaded.h"

namespace velpra::remote_storage {

std::string display(const RemoteStorageError& error) {
  // There is no catch-all, so a new alternative does not compile until it has a text here. The
  // lambdas that return a bare literal name `std::string` because `std::visit` needs one return
  // type from all of them.
  return std::visit(
      Overloaded{
          [](const InvalidAddress&) {
            return "enter the address as user@provider, for example " +
                   std::string(kExampleAddress);
          },
          [](const NoStorage& e) { return e.host + " has no remoteStorage for this address"; },
          [](const Unreachable& e) {
            return "the storage provider could not be reached: " + net::display(e.error);
          },
          [](const BadAnswer&) -> std::string {
            return "the storage provider's answer could not be read";
          },
          [](const Denied&) -> std::string { return "access was not granted"; },
          [](const Expired&) -> std::string { return "access has expired; sign in again"; },
          [](const Conflict&) -> std::string {
            return "the document changed on the server meanwhile";
          },
          [](const TimedOut&) -> std::string { return "the sign-in was not finished in time"; },
          [](const WaitFailed& e) { return "could not wait for the sign-in: " + e.system_error; },
      },
      error);
}

bool is_http_status(const RemoteStorageError& error, std::uint16_t status) {
  // `get_if` gives null for any other alternative. The kind is checked before the status, which
  // counts only for an HTTP failure.
  auto* unreachable = std::get_if<Unreachable>(&error);
  return unreachable && unreachable->error.kind == net::NetworkErrorKind::HttpStatus &&
         unreachable->error.status == status;
}

}  // namespace velpra::remote_storage
