#pragma once
// The scanlator-site client's requests as Asio operations. Each completes with
// (std::exception_ptr, result): an exception is a fault of the client; every expected failure is
// a `SourceError` in the result (HTTP 429 the rate-limit error, 404 not found, a source id that
// names no known site "this source does not support …").
// Each runs on a strand of its own: a cancel through the handler's slot may come from any thread.

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <optional>

#include "src/net/spawn_on_strand.h"
#include "src/records/manifest.h"
#include "src/records/payloads.h"
#include "src/scanlators/client.h"
#include "src/sources/source_error.h"

namespace velpra::scanlators {

template <class T>
using Result = std::expected<T, sources::SourceError>;

using Listing = std::shared_ptr<const std::vector<ListingSearchRecord>>;

namespace detail {
asio::io_context& client_io(const ScanlatorSites& client);
asio::awaitable<Result<records::ParsedManifest>> series(std::shared_ptr<ScanlatorSites> c,
                                                        std::string source_id, std::string slug);
asio::awaitable<Result<Listing>> listing(std::shared_ptr<ScanlatorSites> c, std::string source_id);
asio::awaitable<Result<records::SearchPage>> search(std::shared_ptr<ScanlatorSites> c,
                                                    std::string source_id, std::string query,
                                                    std::optional<std::string> cursor);
asio::awaitable<Result<std::vector<records::Page>>> pages(std::shared_ptr<ScanlatorSites> c,
                                                          std::string source_id,
                                                          std::string chapter_id);
}  // namespace detail

// The series `slug` of a site with its chapters in number order. Guya sites give each group's
// page images directly; Ma sites give each group the chapter id to fetch its pages with.
template <class Token>
auto fetch_scanlator_series(std::shared_ptr<ScanlatorSites> c, std::string source_id,
                            std::string slug, Token&& token) {
  auto& io = detail::client_io(*c);
  return net::spawn_on_strand(io,
                              detail::series(std::move(c), std::move(source_id), std::move(slug)),
                              std::forward<Token>(token));
}

// The site's series listing: the kept one while it is younger than the configured lifetime,
// else fetched afresh (every page of a Ma listing). Callers that come while a fetch is in flight
// wait for it and share its outcome; a failure is not kept, so the next call fetches again.
// Cancelling a caller (its handler's cancellation slot) ends only that caller, with `Cancelled`;
// the fetch goes on for the others. Searches take their listing the same way.
template <class Token>
auto fetch_scanlator_listing(std::shared_ptr<ScanlatorSites> c, std::string source_id,
                             Token&& token) {
  auto& io = detail::client_io(*c);
  return net::spawn_on_strand(io, detail::listing(std::move(c), std::move(source_id)),
                              std::forward<Token>(token));
}

// One page of 30 search results from the site's listing; `cursor` is a previous page's
// `next_cursor` (absent for the first page).
template <class Token>
auto search_scanlator_site(std::shared_ptr<ScanlatorSites> c, std::string source_id,
                           std::string query, std::optional<std::string> cursor, Token&& token) {
  auto& io = detail::client_io(*c);
  return net::spawn_on_strand(
      io, detail::search(std::move(c), std::move(source_id), std::move(query), std::move(cursor)),
      std::forward<Token>(token));
}

// The pages of a Ma chapter by its id, in page-number order. Guya chapters carry their pages in
// the series, so a Guya site does not support this.
template <class Token>
auto fetch_scanlator_pages(std::shared_ptr<ScanlatorSites> c, std::string source_id,
                           std::string chapter_id, Token&& token) {
  auto& io = detail::client_io(*c);
  return net::spawn_on_strand(
      io, detail::pages(std::move(c), std::move(source_id), std::move(chapter_id)),
      std::forward<Token>(token));
}

}  // namespace velpra::scanlators
