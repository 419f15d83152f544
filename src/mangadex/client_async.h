#pragma once
// The MangaDex client's requests as Asio operations. Each completes with
// (std::exception_ptr, result): an exception is a fault of the client, which callers report as
// such; every expected failure is a `SourceError` in the result.
// Each runs on a strand of its own: a cancel through the handler's slot may come from any thread.

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>

#include "src/mangadex/client.h"
#include "src/net/spawn_on_strand.h"

namespace velpra::mangadex {

template <class T>
using Result = std::expected<T, sources::SourceError>;

namespace detail {
asio::io_context& client_io(const MangaDexClient& client);
asio::awaitable<Result<std::vector<records::Chapter>>> feed(std::shared_ptr<MangaDexClient> c,
                                                            std::string id);
asio::awaitable<Result<records::ParsedManifest>> details(std::shared_ptr<MangaDexClient> c,
                                                         std::string id);
asio::awaitable<Result<payloads::MangaEntity>> entity(std::shared_ptr<MangaDexClient> c,
                                                      std::string id);
asio::awaitable<Result<SearchPage>> search(std::shared_ptr<MangaDexClient> c, std::string query,
                                           std::optional<std::string> cursor, bool adult);
asio::awaitable<Result<std::vector<records::Page>>> pages(std::shared_ptr<MangaDexClient> c,
                                                          std::string chapter_id);
asio::awaitable<Result<ChapterLinkTarget>> link_target(std::shared_ptr<MangaDexClient> c,
                                                       std::string chapter_id);
asio::awaitable<Result<std::string>> sign_in(std::shared_ptr<MangaDexClient> c,
                                             Credentials credentials);
asio::awaitable<Result<std::vector<FollowedSeries>>> follows(std::shared_ptr<MangaDexClient> c,
                                                             std::string token);
}  // namespace detail

// The chapter feed of a series, English, in pages of 100, already folded and ordered.
template <class Token>
auto fetch_mangadex_feed(std::shared_ptr<MangaDexClient> c, std::string id, Token&& token) {
  auto& io = detail::client_io(*c);
  return net::spawn_on_strand(io, detail::feed(std::move(c), std::move(id)),
                              std::forward<Token>(token));
}

// The series with its chapters.
template <class Token>
auto fetch_series_details(std::shared_ptr<MangaDexClient> c, std::string id, Token&& token) {
  auto& io = detail::client_io(*c);
  return net::spawn_on_strand(io, detail::details(std::move(c), std::move(id)),
                              std::forward<Token>(token));
}

// The series entity alone (its links hold the MyAnimeList id).
template <class Token>
auto fetch_mangadex_entity(std::shared_ptr<MangaDexClient> c, std::string id, Token&& token) {
  auto& io = detail::client_io(*c);
  return net::spawn_on_strand(io, detail::entity(std::move(c), std::move(id)),
                              std::forward<Token>(token));
}

// One page of 20 title-search results; `cursor` is the offset text of a previous page's cursor.
template <class Token>
auto search_mangadex(std::shared_ptr<MangaDexClient> c, std::string query,
                     std::optional<std::string> cursor, bool adult, Token&& token) {
  auto& io = detail::client_io(*c);
  return net::spawn_on_strand(
      io, detail::search(std::move(c), std::move(query), std::move(cursor), adult),
      std::forward<Token>(token));
}

// The page images of one MangaDex chapter, from the image-server lookup.
template <class Token>
auto fetch_mangadex_pages(std::shared_ptr<MangaDexClient> c, std::string chapter_id,
                          Token&& token) {
  auto& io = detail::client_io(*c);
  return net::spawn_on_strand(io, detail::pages(std::move(c), std::move(chapter_id)),
                              std::forward<Token>(token));
}

// The series, chapter id and number a chapter link leads to.
template <class Token>
auto fetch_chapter_link_target(std::shared_ptr<MangaDexClient> c, std::string chapter_id,
                               Token&& token) {
  auto& io = detail::client_io(*c);
  return net::spawn_on_strand(io, detail::link_target(std::move(c), std::move(chapter_id)),
                              std::forward<Token>(token));
}

// Signs in with a personal client; gives the access token.
template <class Token>
auto sign_in_mangadex(std::shared_ptr<MangaDexClient> c, Credentials credentials, Token&& token) {
  auto& io = detail::client_io(*c);
  return net::spawn_on_strand(io, detail::sign_in(std::move(c), std::move(credentials)),
                              std::forward<Token>(token));
}

// The signed-in user's followed series with their reading statuses; any failed request fails
// the whole fetch.
template <class Token>
auto fetch_mangadex_follows(std::shared_ptr<MangaDexClient> c, std::string access_token,
                            Token&& token) {
  auto& io = detail::client_io(*c);
  return net::spawn_on_strand(io, detail::follows(std::move(c), std::move(access_token)),
                              std::forward<Token>(token));
}

}  // namespace velpra::mangadex
