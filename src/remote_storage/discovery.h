#pragma once
// Discovery: the address the user types (user@host) turned into the account's storage root and
// authorisation endpoint, through the host's WebFinger descriptor.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "src/net/http_client.h"
#include "src/remote_storage/documents.h"

namespace velpra::remote_storage {

struct StorageEndpoints {
  url::Url root;       // the storage root (the remoteStorage link's "href")
  url::Url authorize;  // the authorisation endpoint of the implicit grant
};

struct UserAddress {
  std::string user;  // as typed
  std::string host;  // ASCII letters lower-cased
  friend bool operator==(const UserAddress&, const UserAddress&) = default;
};

// Trimmed and split at the last "@"; user and host are 1 to 253 of ASCII letters, digits and
// "+-._~", the host holds a "." and does not begin with one. None otherwise.
std::optional<UserAddress> parse_storage_address(std::string_view address);

// The endpoints of the descriptor's first remoteStorage link (both https); none when that link
// is unusable, later links are not tried.
std::optional<StorageEndpoints> read_storage_link(std::string_view descriptor);

// Asks https://<host>/.well-known/webfinger for "acct:<user>@<host>" (one request). An address
// that does not read is `InvalidAddress`; 404 or a descriptor without a usable link is
// `NoStorage`; any other failure `Unreachable`. `port` is for tests on the loopback server.
asio::awaitable<Result<StorageEndpoints>> discover_storage(std::shared_ptr<net::HttpClient> client,
                                                           std::string address,
                                                           std::uint16_t port = 443);

}  // namespace velpra::remote_storage
