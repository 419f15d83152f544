#include "src/remote_storage/error.h"

#include "base/variant/overloaded.h"

namespace velpra::remote_storage {

std::string display(const RemoteStorageError& error) {
  return std::visit(
      Overloaded{
          [](const InvalidAddress&) {
            return "enter the address as user@provider, for example " +
                   std::string(kExampleAddress);
          },
          [](const NoRemoteStorage& e) {
            return e.host + " has no remoteStorage for this address";
          },
          [](const Unreachable& e) {
            return "the storage provider could not be reached: " + net::display(e.error);
          },
          [](const Unreadable&) -> std::string {
            return "the storage provider's answer could not be read";
          },
          [](const AccessDenied&) -> std::string { return "access was not granted"; },
          [](const AccessExpired&) -> std::string { return "access has expired; sign in again"; },
          [](const Conflict&) -> std::string {
            return "the document changed on the server meanwhile";
          },
          [](const SignInTimeout&) -> std::string {
            return "the sign-in was not finished in time";
          },
          [](const SignInWait& e) { return "could not wait for the sign-in: " + e.system_error; },
      },
      error);
}

bool is_http_status(const RemoteStorageError& error, std::uint16_t status) {
  auto* unreachable = std::get_if<Unreachable>(&error);
  return unreachable && unreachable->error.kind == net::NetworkErrorKind::HttpStatus &&
         unreachable->error.status == status;
}

}  // namespace velpra::remote_storage
