/*
 * Turns a typed account address into its storage endpoints in one pass: the address is checked and
 * split, a descriptor URL is built from its parts, the body is fetched, and the link in it is
 * read. Each step runs only if the one before succeeded, so a malformed address fails before any
 * request is sent. The parsing steps return an empty optional, and only the coroutine turns that
 * into an error kind.
 */
#include "src/remote_storage/discovery.h"

// g++ 12 pairs Asio's coroutine-frame allocator with the wrong delete when it inlines; the frames
// are allocated and freed by Asio's own operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// g++ 12 sees the error variant moved out of a coroutine frame as uninitialised (a false alarm).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <asio/use_awaitable.hpp>

#include "base/text/white_space.h"
#include "base/url/form_urlencoded.h"
#include "src/net/http_async.h"
#include "src/payloads/webfinger.h"

namespace velpra::remote_storage {
namespace {

constexpr std::size_t kMaxPartLength = 253;

bool is_address_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.' || c == '_' || c == '~';
}

bool is_address_part(std::string_view part) {
  if (part.empty() || part.size() > kMaxPartLength) return false;
  for (char c : part) {
    if (!is_address_char(c)) return false;
  }
  return true;
}

std::optional<url::Url> descriptor_url(const UserAddress& address, std::uint16_t port) {
  std::string text = "https://" + address.host;
  if (port != 443) text += ":" + std::to_string(port);
  text += "/.well-known/webfinger?";
  text +=
      url::form_urlencoded::serialize({{"resource", "acct:" + address.user + "@" + address.host}});
  auto url = url::parse(text);
  // Passing the character checks does not prove that the host forms a valid URL; the caller
  // reports this case as InvalidAddress too.
  if (!url) return std::nullopt;
  return std::move(*url);
}

}  // namespace

std::optional<UserAddress> parse_storage_address(std::string_view address) {
  address = text::trim_white_space(address);
  auto at = address.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  UserAddress out{std::string(address.substr(0, at)), std::string(address.substr(at + 1))};
  for (char& c : out.host) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (!is_address_part(out.user) || !is_address_part(out.host)) return std::nullopt;
  if (out.host.find('.') == std::string::npos || out.host.starts_with('.')) return std::nullopt;
  return out;
}

std::optional<StorageEndpoints> read_storage_link(std::string_view descriptor) {
  auto found = payloads::discover_storage(descriptor);
  if (!found) return std::nullopt;
  return StorageEndpoints{std::move(found->storage_root), std::move(found->authorization_endpoint)};
}

// The client and the address are taken by value, so the coroutine frame owns them while the
// request is suspended.
asio::awaitable<Result<StorageEndpoints>> discover_storage(std::shared_ptr<net::HttpClient> client,
                                                           std::string address,
                                                           std::uint16_t port) {
  auto parsed = parse_storage_address(address);
  if (!parsed) co_return std::unexpected(InvalidAddress{});
  auto url = descriptor_url(*parsed, port);
  if (!url) co_return std::unexpected(InvalidAddress{});
  auto body = co_await net::fetch_bytes(client, *url, net::client_config(*client).default_body_cap,
                                        asio::use_awaitable);
  if (!body) {
    // Only a 404 means that the host answered without an account; other statuses, such as 500,
    // keep the network error inside Unreachable.
    if (body.error().kind == net::NetworkErrorKind::HttpStatus && body.error().status == 404) {
      co_return std::unexpected(NoStorage{parsed->host});
    }
    co_return std::unexpected(Unreachable{std::move(body.error())});
  }
  auto endpoints = read_storage_link(*body);
  if (!endpoints) co_return std::unexpected(NoStorage{parsed->host});
  co_return std::move(*endpoints);
}

}  // namespace velpra::remote_storage
