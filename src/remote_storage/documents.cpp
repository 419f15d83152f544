/*
 * Turns paths below an account's storage root into authorised HTTP requests and turns the answers
 * back into documents, ETags and listings. Reads, writes, deletes and listings all go through
 * `send_storage_request`, which builds the URL, attaches token and condition, awaits the client
 * and maps its failure to the shared error type. ETags are normalised when they arrive and quoted
 * again when they leave, so callers compare and store the bare form. No state is kept between
 * calls. The access object is held by reference across suspension, so the caller must keep it
 * alive until the awaited operation ends.
 */
#include "src/remote_storage/documents.h"

// g++ 12 pairs Asio's coroutine-frame allocator with the wrong delete when it inlines; the frames
// are allocated and freed by Asio's own operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <algorithm>
#include <asio/use_awaitable.hpp>

#include "base/json/json.h"
#include "base/text/white_space.h"
#include "src/net/http_async.h"
#include "src/sync/listing_etags.h"

namespace velpra::remote_storage {
namespace {

// The bytes a path segment of a web URL must not hold as they are.
bool needs_escape(unsigned char byte) {
  // Every byte of a multi-byte UTF-8 character is escaped on its own, so "é" (C3 A9) becomes
  // "%C3%A9".
  if (byte < 0x20 || byte >= 0x7F) return true;
  // A raw "?" or "#" would end the path early, and a raw "%" could be read as an escape: "b%c" has
  // to leave as "b%25c". A character not listed here, such as "^", is left to the URL parser.
  switch (byte) {
    case ' ':
    case '"':
    case '#':
    case '%':
    case '/':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '`':
    case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

void append_segment(std::string& out, std::string_view part) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The byte must be unsigned: a negative char shifted right would index before the start of
  // `kHex`.
  for (unsigned char byte : part) {
    if (needs_escape(byte)) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += static_cast<char>(byte);
    }
  }
}

// Only an HTTP status can mean expired or conflict. Everything else, 404 included, keeps its
// network error inside `Unreachable`, where `is_http_status` can still find the status.
RemoteStorageError from_network(net::NetworkError error) {
  if (error.kind == net::NetworkErrorKind::HttpStatus) {
    if (error.status == 401 || error.status == 403) return Expired{};
    if (error.status == 412) return Conflict{};
  }
  return Unreachable{std::move(error)};
}

net::JsonRequest storage_request(const StorageAccess& access, net::HttpMethod method, url::Url url,
                                 std::optional<std::string> body, const Condition& condition) {
  net::JsonRequest request{.url = std::move(url),
                           .method = method,
                           .body = std::move(body),
                           .bearer_token = access.token};
  if (condition.expected) {
    if (condition.etag) {
      // Normalising before quoting keeps a tag from being quoted twice: abc and W/"abc" both leave
      // as "abc" in one pair of quotes.
      request.if_match = "\"" + normalize_etag(*condition.etag) + "\"";
    } else {
      // The "*" matches any existing version, so a server that honours it answers 412 when the
      // document is already there, which becomes `Conflict`.
      request.if_none_match_any = true;
    }
  }
  return request;
}

}  // namespace

std::string normalize_etag(std::string_view text) {
  // The order of the steps decides the result: weak marks are removed only outside the quotes.
  // W/W/"x" gives x, but "W/x" in quotes gives W/x, and a second pass would shorten that to x.
  text = text::trim_white_space(text);
  while (text.starts_with("W/")) text.remove_prefix(2);
  while (text.starts_with('"')) text.remove_prefix(1);
  while (text.ends_with('"')) text.remove_suffix(1);
  return std::string(text);
}

std::optional<url::Url> document_url(const url::Url& root, std::string_view path) {
  if (root.has_opaque_path()) return std::nullopt;
  std::string suffix;
  if (auto query = root.query()) suffix += "?" + std::string(*query);
  if (auto fragment = root.fragment()) suffix += "#" + std::string(*fragment);
  std::string_view href = root.href();
  std::string_view root_path = root.pathname();
  std::string text(href.substr(0, href.size() - root_path.size() - suffix.size()));
  // Roots ".../s/u" and ".../s/u/" give the same document URLs, because the loop puts a slash
  // before each part.
  if (root_path.ends_with('/')) root_path.remove_suffix(1);
  text += root_path;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = path.find('/', start);
    std::string_view part =
        path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    bool last = slash == std::string_view::npos;
    // Dot parts are refused before parsing, since a URL parser would resolve them and could climb
    // above the root. A part like "%2e%2e" cannot do so either: its "%" is escaped first. An empty
    // last part is what a folder path such as "velpra/v1/" ends in.
    if (part == "." || part == ".." || (part.empty() && !last)) return std::nullopt;
    text += '/';
    append_segment(text, part);
    if (last) break;
    start = slash + 1;
  }
  // The root's query goes back behind the whole path: root ".../s?k=1" and path "d" give
  // ".../s/d?k=1".
  text += suffix;
  auto url = url::parse(text);
  if (!url) return std::nullopt;
  return std::move(*url);
}

std::optional<std::vector<FolderItem>> parse_folder_listing(std::string_view bytes) {
  auto tree = json::parse(bytes);
  if (!tree || !tree->as_object()) return std::nullopt;
  // This points into `tree`, which must outlive its use below.
  const json::Object* listing = tree->as_object();
  // An "items" member of the wrong type makes the listing invalid; there is no fall-back to the
  // top-level object, which would list "items" itself as a document.
  if (const json::Value* items = tree->find("items")) {
    listing = items->as_object();
    if (!listing) return std::nullopt;
  }
  std::vector<FolderItem> out;
  // Each ETag once in normal form: the form is not idempotent ("W/x" in quotes gives W/x).
  for (auto& listed : sync::listing_etags(*listing)) {
    out.push_back({std::move(listed.name), std::move(listed.etag)});
  }
  std::sort(out.begin(), out.end(), [](const FolderItem& a, const FolderItem& b) {
    return std::tie(a.name, a.etag) < std::tie(b.name, b.etag);
  });
  return out;
}

asio::awaitable<Result<StoredDocument>> send_storage_request(const StorageAccess& access,
                                                             net::HttpMethod method,
                                                             std::string path,
                                                             std::optional<std::string> body,
                                                             Condition condition) {
  auto url = document_url(access.root, path);
  if (!url) co_return std::unexpected(BadAnswer{});
  // Named, not a temporary: g++ 12 destroys temporaries of a co_await expression twice.
  net::JsonRequest request =
      storage_request(access, method, std::move(*url), std::move(body), condition);
  auto answer = co_await net::request_json(access.client, request, asio::use_awaitable);
  if (!answer) co_return std::unexpected(from_network(std::move(answer.error())));
  StoredDocument document{.body = std::move(answer->body)};
  // A missing ETag stays empty as an optional and is not turned into an empty string, since
  // `expecting` treats the two differently.
  if (answer->etag) document.etag = normalize_etag(*answer->etag);
  co_return document;
}

asio::awaitable<Result<StoredDocument>> get_document(const StorageAccess& access,
                                                     std::string path) {
  // Body and condition are named locals because they would otherwise be temporaries of the
  // `co_await` expression below.
  std::optional<std::string> body;
  Condition condition = no_condition();
  co_return co_await send_storage_request(access, net::HttpMethod::Get, std::move(path),
                                          std::move(body), std::move(condition));
}

asio::awaitable<Result<std::optional<std::string>>> put_document(
    const StorageAccess& access, std::string path, std::string body,
    std::optional<std::string> expected_etag) {
  std::optional<std::string> sent_body = std::move(body);
  // Passing no ETag still sets a condition: the write may then only create the document.
  Condition condition = expecting(std::move(expected_etag));
  auto sent = co_await send_storage_request(access, net::HttpMethod::Put, std::move(path),
                                            std::move(sent_body), std::move(condition));
  if (!sent) co_return std::unexpected(std::move(sent.error()));
  // A successful write can still give no ETag. A caller that passes that empty value to the next
  // write asks to create the document, not to replace it.
  co_return std::move(sent->etag);
}

asio::awaitable<Result<void>> delete_document(const StorageAccess& access, std::string path,
                                              std::optional<std::string> expected_etag) {
  std::optional<std::string> body;
  // Without an ETag the delete carries If-None-Match "*", so a document that does exist is
  // reported as `Conflict` and stays.
  Condition condition = expecting(std::move(expected_etag));
  auto sent = co_await send_storage_request(access, net::HttpMethod::Delete, std::move(path),
                                            std::move(body), std::move(condition));
  // A 404 arrives as `Unreachable`, so it has to be picked out here before the other failures are
  // passed on.
  if (!sent && !is_http_status(sent.error(), 404))
    co_return std::unexpected(std::move(sent.error()));
  co_return Result<void>{};
}

asio::awaitable<Result<std::vector<FolderItem>>> list_folder(const StorageAccess& access,
                                                             std::string folder_path) {
  std::optional<std::string> body;
  Condition condition = no_condition();
  auto sent = co_await send_storage_request(access, net::HttpMethod::Get, std::move(folder_path),
                                            std::move(body), std::move(condition));
  if (!sent) {
    // Only 404 means an empty folder. An expired token or a lost connection must stay an error, or
    // the caller would take every document for deleted.
    if (is_http_status(sent.error(), 404)) co_return std::vector<FolderItem>{};
    co_return std::unexpected(std::move(sent.error()));
  }
  auto items = parse_folder_listing(sent->body);
  if (!items) co_return std::unexpected(BadAnswer{});
  co_return std::move(*items);
}

}  // namespace velpra::remote_storage
