#pragma once
// The source façade: series details, searches and chapter endpoint pages for any source, through
// the adapters of the network stack. Each is an Asio operation completing with
// (std::exception_ptr, std::expected<T, std::string>); the error is the text the user sees. An
// adapter that throws ends as "source adapter panicked"; only cancelling the operation itself
// completes with an exception.
// Each runs on a strand of its own: a cancel through the handler's slot may come from any thread.

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/net/spawn_on_strand.h"
#include "src/records/manifest.h"
#include "src/records/payloads.h"
#include "src/sources/network_stack.h"

namespace velpra::sources {

template <class T>
using FetchResult = std::expected<T, std::string>;

inline constexpr std::string_view kAdapterPanickedText = "source adapter panicked";
inline constexpr std::string_view kInvalidChapterText = "the chapter is not valid";

namespace detail {
asio::awaitable<FetchResult<records::ParsedManifest>> series_details(
    std::shared_ptr<const NetworkStack> stack, std::string source_id, std::string manga_id,
    bool adult);
asio::awaitable<FetchResult<records::SearchPage>> search(std::shared_ptr<const NetworkStack> stack,
                                                         std::string provider, std::string query,
                                                         bool adult,
                                                         std::optional<std::string> cursor);
asio::awaitable<FetchResult<std::vector<records::Page>>> endpoint_pages(
    std::shared_ptr<const NetworkStack> stack, std::string endpoint, std::string source_id);
}  // namespace detail

// The series `manga_id` of `source_id` with its chapters. With `adult` off, an adult-only source
// is refused with "adult content is disabled in Settings" before any request.
template <class Token>
auto fetch_series_details(std::shared_ptr<const NetworkStack> stack, std::string source_id,
                          std::string manga_id, bool adult, Token&& token) {
  auto& io = *stack->io;
  return net::spawn_on_strand(
      io,
      detail::series_details(std::move(stack), std::move(source_id), std::move(manga_id), adult),
      std::forward<Token>(token));
}

// One page of a search provider's results: "mangadex" 20 a page, the scanlator sites and the
// catalog sites theirs; a key no search exists for fails with "{key} cannot be searched.", a
// provider that asks to slow down with the rate-limit text.
template <class Token>
auto search_provider_page(std::shared_ptr<const NetworkStack> stack, std::string provider,
                          std::string query, bool adult, std::optional<std::string> cursor,
                          Token&& token) {
  auto& io = *stack->io;
  return net::spawn_on_strand(io,
                              detail::search(std::move(stack), std::move(provider),
                                             std::move(query), adult, std::move(cursor)),
                              std::forward<Token>(token));
}

template <class Token>
auto search_sources(std::shared_ptr<const NetworkStack> stack, std::string provider,
                    std::string query, bool adult, std::optional<std::string> cursor,
                    Token&& token) {
  return search_provider_page(std::move(stack), std::move(provider), std::move(query), adult,
                              std::move(cursor), std::forward<Token>(token));
}

// The pages behind a chapter endpoint of `source_id`, read through that source's client: a
// Cubari endpoint must lie on the Cubari site ("chapter endpoint is not hosted by Cubari"); an
// endpoint the source cannot read as a chapter fails with "the chapter is not valid".
template <class Token>
auto fetch_endpoint_pages(std::string endpoint, std::shared_ptr<const NetworkStack> stack,
                          std::string source_id, Token&& token) {
  auto& io = *stack->io;
  return net::spawn_on_strand(
      io, detail::endpoint_pages(std::move(stack), std::move(endpoint), std::move(source_id)),
      std::forward<Token>(token));
}

}  // namespace velpra::sources
