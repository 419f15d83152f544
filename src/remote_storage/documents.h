#pragma once
// Documents and folders of a remoteStorage account: reads, conditional writes and deletes, and
// folder listings, with the bearer token of the sign-in. Every write is conditional on an ETag
// (or on the document not existing yet), so two devices never overwrite each other unseen.

#include <asio/awaitable.hpp>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/url/url.h"
#include "src/net/http_client.h"
#include "src/remote_storage/error.h"

namespace velpra::remote_storage {

// What every call carries, only read for the length of the call.
struct StorageAccess {
  std::shared_ptr<net::HttpClient> client;
  url::Url root;  // the storage root found by discovery
  std::string token;
};

// One document of a folder listing.
struct FolderItem {
  std::string name;  // the member name inside the folder
  std::string etag;  // normal form; empty when the listing gave none
  friend bool operator==(const FolderItem&, const FolderItem&) = default;
};

// A document's body and its ETag (normal form), when the server gave a readable one.
struct StoredDocument {
  std::string body;
  std::optional<std::string> etag;
};

// The condition of a request: none, or an expected ETag. An expected ETag (the empty one too)
// is sent as If-Match; "expected, without ETag" as If-None-Match "*" (the document must not
// exist yet).
struct Condition {
  bool expected = false;
  std::optional<std::string> etag;
};
inline Condition no_condition() { return {}; }
inline Condition expecting(std::optional<std::string> etag) { return {true, std::move(etag)}; }

template <class T>
using Result = std::expected<T, RemoteStorageError>;

// Trimmed, every leading "W/" removed, then every double quote at either end removed: a weak
// ETag is kept and sent back as a strong one.
std::string normalize_etag(std::string_view text);

// The document's URL below the root: the path's parts appended as percent-encoded segments (a
// final "/" kept for folders). None when the root cannot take a path, or when a part is "." or
// "..", or a part other than the last is empty.
std::optional<url::Url> document_url(const url::Url& root, std::string_view path);

// The documents of a folder listing (the "items" object, or the whole object without one),
// folders and "@" names left out, sorted by name then ETag. None when it is no listing.
std::optional<std::vector<FolderItem>> parse_folder_listing(std::string_view bytes);

// The request every operation sends: bearer token, JSON Accept and body type, the condition.
// A path that gives no URL is `BadAnswer` with nothing sent; 401 and 403 are `Expired`, 412
// `Conflict`, every other failure `Unreachable`.
asio::awaitable<Result<StoredDocument>> send_storage_request(const StorageAccess& access,
                                                             net::HttpMethod method,
                                                             std::string path,
                                                             std::optional<std::string> body,
                                                             Condition condition);

// The body and ETag; a missing document fails with `Unreachable` and HTTP 404.
asio::awaitable<Result<StoredDocument>> get_document(const StorageAccess& access, std::string path);
// Writes the JSON body, conditional on the expected ETag, or on the document not existing when
// none is given; gives the new ETag.
asio::awaitable<Result<std::optional<std::string>>> put_document(
    const StorageAccess& access, std::string path, std::string body,
    std::optional<std::string> expected_etag);
// Deletes under the same condition rule; a document already gone counts as deleted.
asio::awaitable<Result<void>> delete_document(const StorageAccess& access, std::string path,
                                              std::optional<std::string> expected_etag);
// The folder's documents sorted by name; a folder the server does not know lists empty.
asio::awaitable<Result<std::vector<FolderItem>>> list_folder(const StorageAccess& access,
                                                             std::string folder_path);

}  // namespace velpra::remote_storage
