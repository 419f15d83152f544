/*
 * Turns the address a user typed into a base address, builds request addresses below it and runs
 * the requests. Lists and items share fetch_pages, which loops over tamsel_url, tamsel_request, a
 * page parser and advance_paging until the last reports that nothing follows. A failure in any of
 * these steps ends the loop with a TamselError. The coroutines take their arguments by value,
 * since a reference to a caller's temporary could dangle once they are suspended.
 */
#include "src/tamsel/client.h"

// g++ 12 pairs Asio's coroutine-frame allocator with the wrong delete when it inlines; the frames
// are allocated and freed by Asio's own operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <asio/use_awaitable.hpp>
#include <string>
#include <utility>

#include "src/net/http_async.h"
#include "src/net/site_url.h"
#include "src/tamsel/client_async.h"
#include "base/text/white_space.h"

namespace velpra::tamsel {

std::expected<url::Url, TamselError> parse_tamsel_address(std::string_view address) {
  const std::string_view trimmed = text::trim_white_space(address);
  if (trimmed.empty()) return std::unexpected(errors::Address{});
  std::string text(trimmed);
  if (text.find("://") == std::string::npos) text.insert(0, "https://");
  auto parsed = url::parse(text);
  if (!parsed) return std::unexpected(errors::Address{});
  const url::Url& u = *parsed;
  // Has to come before the slash is appended to the href: behind "?list=1" the slash would land in
  // the query and not in the path.
  if (u.scheme() != "https" || u.hostname().empty() || !u.username().empty() ||
      !u.password().empty() || u.query() || u.fragment()) {
    return std::unexpected(errors::Address{});
  }
  if (u.pathname().ends_with('/')) return u;
  // The server may live below a sub-path: its requests go below that sub-path.
  auto with_slash = url::parse(std::string(u.href()) + "/");
  if (!with_slash) return std::unexpected(errors::Address{});
  return *with_slash;
}

std::expected<url::Url, TamselError> tamsel_url(const TamselClient& client, std::string_view path,
                                                const QueryPairs& query) {
  auto address = url::join(client.base, "api/v1/" + std::string(path));
  if (!address) return std::unexpected(errors::Address{});
  if (query.empty()) return *address;
  auto with_query = net::with_query(*address, url::form_urlencoded::serialize(query));
  if (!with_query) return std::unexpected(errors::Address{});
  return *with_query;
}

asio::awaitable<Result<std::string>> tamsel_request(TamselClient client, url::Url url,
                                                    net::HttpMethod method,
                                                    std::optional<std::string> body) {
  // The client is this coroutine's own copy, so its token can be moved out. The request lives in
  // the coroutine frame and stays valid while the call below is suspended.
  const net::JsonRequest request{.url = std::move(url),
                                 .method = method,
                                 .body = std::move(body),
                                 .bearer_token = std::move(client.token)};
  auto answer = co_await net::request_json(client.http, request, asio::use_awaitable);
  if (!answer) co_return std::unexpected(from_network_error(std::move(answer.error())));
  co_return std::move(answer->body);
}

namespace {

template <class T>
using PageReader = std::expected<payloads::Page<T>, payloads::PayloadError> (*)(std::string_view);

TamselError unexpected_answer(const payloads::PayloadError& error) {
  return errors::Unexpected{payloads::display(error)};
}

// The page query: the request's own pairs, then the page size and the page number.
QueryPairs page_query(const QueryPairs& own, std::uint64_t page) {
  QueryPairs pairs = own;
  pairs.emplace_back("per_page", "100");
  pairs.emplace_back("page", std::to_string(page));
  return pairs;
}

template <class T>
asio::awaitable<Result<std::vector<T>>> fetch_pages(TamselClient client, std::string path,
                                                    QueryPairs own, PageReader<T> read) {
  std::vector<T> records;
  // Holds the number of the page to ask for. advance_paging moves it on from the answer's meta, so
  // it must run once per page, after the page is read and before the next address is built.
  payloads::ListPaging paging;
  while (true) {
    auto address = tamsel_url(client, path, page_query(own, paging.page));
    if (!address) co_return std::unexpected(address.error());
    // The client is copied for each page, because tamsel_request moves the token out of the one it
    // is given.
    auto body = co_await tamsel_request(client, std::move(*address), net::HttpMethod::Get);
    if (!body) co_return std::unexpected(std::move(body.error()));
    auto page = read(*body);
    if (!page) co_return std::unexpected(unexpected_answer(page.error()));
    // A page without records adds nothing and does not end the loop, which is decided by the meta
    // alone.
    records.insert(records.end(), std::make_move_iterator(page->data.begin()),
                   std::make_move_iterator(page->data.end()));
    auto more = payloads::advance_paging(paging, page->meta);
    if (!more) co_return std::unexpected(unexpected_answer(more.error()));
    // `more` is an expected that holds a bool: the test above asks whether paging failed, this one
    // whether another page follows.
    if (!*more) break;
  }
  co_return records;
}

}  // namespace

asio::awaitable<Result<std::vector<payloads::TamselList>>> fetch_tamsel_lists(TamselClient client) {
  return fetch_pages<payloads::TamselList>(std::move(client), "lists", {},
                                           &payloads::parse_lists_page);
}

// The provider and media type filters are left to the server, and nothing is filtered again after
// reading.
asio::awaitable<Result<std::vector<payloads::ListItem>>> fetch_tamsel_items(TamselClient client,
                                                                            std::uint64_t list) {
  return fetch_pages<payloads::ListItem>(
      std::move(client), "lists/" + std::to_string(list) + "/items",
      {{"filter[provider]", "jikan"}, {"filter[media_type]", "manga"}},
      &payloads::parse_items_page);
}

}  // namespace velpra::tamsel
