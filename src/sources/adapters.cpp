/*
 * Puts the MangaDex, Cubari, scanlator and catalog clients behind the one SourceAdapter interface.
 * An operation checks what it can about its ids, moves its arguments into the client's coroutine,
 * awaits it and passes the result through as_text, so callers get either records or a text to
 * display. Operations a kind does not override fall back to the base class, which answers with an
 * Unsupported failure. The adapters share ownership of their clients, and standard_adapters builds
 * one for each client present in the stack.
 */
#include "src/sources/adapter.h"

// g++ 12 pairs Asio's coroutine-frame allocator with the wrong delete when it inlines; the frames
// are allocated and freed by Asio's own operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <asio/use_awaitable.hpp>
#include <cctype>

#include "src/catalog/client_async.h"
#include "src/cubari/client_async.h"
#include "src/cubari/gist_slug.h"
#include "src/mangadex/client_async.h"
#include "src/scanlators/client_async.h"
#include "src/sources/fetch.h"
#include "src/sources/network_stack.h"
#include "base/text/decimal_id.h"

namespace velpra::sources {

// The default is itself a coroutine, so the refusal arrives as the awaited result, like any client
// failure, and not as an exception.
asio::awaitable<TextResult<records::ParsedManifest>> SourceAdapter::series(std::string,
                                                                           std::string) const {
  co_return std::unexpected(display(Unsupported{"series"}));
}

// CubariAdapter keeps this default, in line with its searches, which is false for every provider.
asio::awaitable<TextResult<records::SearchPage>> SourceAdapter::search(
    std::string, std::string, bool, std::optional<std::string>) const {
  co_return std::unexpected(display(Unsupported{"search"}));
}

// CatalogAdapter keeps this default and the one for series, since it claims no source id.
asio::awaitable<TextResult<std::vector<records::Page>>> SourceAdapter::endpoint_pages(
    std::string, std::string) const {
  co_return std::unexpected(display(Unsupported{"chapter endpoints"}));
}

namespace {

// A MangaDex id: 8-4-4-4-12 hexadecimal digits.
bool is_mangadex_id(std::string_view id) {
  // Fixing the length first means the loop meets all four dash positions, so an id cannot pass by
  // ending early. An empty id is refused here.
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // One comparison refuses both a missing dash at positions 8, 13, 18 and 23 and a dash anywhere
    // else.
    if (dash != (id[i] == '-')) return false;
    // The cast is needed because isxdigit is undefined for negative values, which a plain char can
    // hold for bytes above 127. Upper and lower case digits both pass.
    if (!dash && !std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
  }
  return true;
}

// The operations ignore the source id or provider they are given, so a caller must first choose
// this adapter through reads_source or searches.
class MangaDexAdapter final : public SourceAdapter {
 public:
  explicit MangaDexAdapter(std::shared_ptr<mangadex::MangaDexClient> client)
      : client_(std::move(client)) {}

  bool reads_source(std::string_view source_id) const override {
    return source_id == mangadex::kSourceId;
  }
  bool searches(std::string_view provider) const override { return provider == "mangadex"; }

  // The client's coroutines are awaited in place: spawned apart and awaited, a request that
  // waited for the spacing on the other I/O thread found its cancellation slot freed (a crash).
  asio::awaitable<TextResult<records::ParsedManifest>> series(std::string,
                                                              std::string manga_id) const override {
    co_return as_text(co_await mangadex::detail::details(client_, std::move(manga_id)));
  }

  asio::awaitable<TextResult<records::SearchPage>> search(
      std::string, std::string query, bool adult,
      std::optional<std::string> cursor) const override {
    // The client takes the cursor before the adult flag, the reverse of this interface. This is
    // also the one adapter that passes the flag on; the other searches leave it unnamed.
    co_return as_text(
        co_await mangadex::detail::search(client_, std::move(query), std::move(cursor), adult));
  }

  // A MangaDex group's endpoint is its chapter id, looked up on the image servers.
  asio::awaitable<TextResult<std::vector<records::Page>>> endpoint_pages(
      std::string, std::string endpoint) const override {
    // A malformed id is answered here, before the client is asked for anything.
    if (!is_mangadex_id(endpoint)) co_return std::unexpected(std::string(kInvalidChapterText));
    co_return as_text(co_await mangadex::detail::pages(client_, std::move(endpoint)));
  }

 private:
  std::shared_ptr<mangadex::MangaDexClient> client_;
};

// Gist manifests and every gallery or site the Cubari proxy serves.
class CubariAdapter final : public SourceAdapter {
 public:
  CubariAdapter(std::shared_ptr<cubari::CubariClient> client, cubari::Hosts hosts)
      : client_(std::move(client)), hosts_(std::move(hosts)) {}

  bool reads_source(std::string_view source_id) const override {
    auto kind = source_kind(source_id);
    // An unknown id has no kind, and an empty optional equals neither value, so it is refused
    // without a separate test.
    return kind == SourceKind::CubariManifest || kind == SourceKind::CubariProxy;
  }
  bool searches(std::string_view) const override { return false; }

  // A manifest series is named by its manifest's address; a proxy series by its word, ":" and
  // its slug.
  asio::awaitable<TextResult<records::ParsedManifest>> series(std::string source_id,
                                                              std::string manga_id) const override {
    if (source_id == cubari::kManifestSourceId) {
      auto address = url::parse(manga_id);
      // An address that does not parse is reported as a series that was not found.
      if (!address) co_return std::unexpected(display(NotFound{}));
      auto op = cubari::fetch_gist_manifest(client_, std::move(*address), asio::use_awaitable);
      // An awaitable cannot be copied, so one kept in a variable has to be moved into co_await.
      co_return as_text(co_await std::move(op));
    }
    // Relies on reads_source having accepted the id: whatever is not the manifest id is taken to
    // start with the proxy prefix, and substr throws for an id shorter than that prefix.
    std::string word = source_id.substr(cubari::kProxySourcePrefix.size());
    if (!manga_id.starts_with(word + ":")) co_return std::unexpected(display(NotFound{}));
    // Only the word and its first colon are cut, so with the word "nhentai" the id "nhentai:12:3"
    // gives the slug "12:3". This must come before the call below, which moves word away.
    std::string slug = manga_id.substr(word.size() + 1);
    auto op = cubari::resolve_cubari_proxy(client_, std::move(word), std::move(slug),
                                           asio::use_awaitable);
    co_return as_text(co_await std::move(op));
  }

  asio::awaitable<TextResult<std::vector<records::Page>>> endpoint_pages(
      std::string, std::string endpoint) const override {
    // The resolved address serves only as a check against the known hosts; the client receives the
    // endpoint as it was written.
    auto address = cubari::resolve_chapter_endpoint(endpoint, hosts_);
    if (!address) {
      // The not-hosted text is kept because it tells the user something specific. Any other reason
      // is replaced by the general invalid-chapter text.
      co_return std::unexpected(address.error() == cubari::kNotHostedText
                                    ? address.error()
                                    : std::string(kInvalidChapterText));
    }
    auto op =
        cubari::fetch_cubari_endpoint_pages(client_, std::move(endpoint), asio::use_awaitable);
    co_return as_text(co_await std::move(op));
  }

 private:
  std::shared_ptr<cubari::CubariClient> client_;
  cubari::Hosts hosts_;
};

// The guya-style and Ma-style scanlator sites: series, their listing search, Ma chapter pages.
class ScanlatorAdapter final : public SourceAdapter {
 public:
  explicit ScanlatorAdapter(std::shared_ptr<scanlators::ScanlatorSites> client)
      : client_(std::move(client)) {}

  // The pointer converts to true when the site is listed. Reading and searching use the same list,
  // so a site's source id is also its provider key.
  bool reads_source(std::string_view source_id) const override { return site(source_id); }
  bool searches(std::string_view provider) const override { return site(provider); }

  asio::awaitable<TextResult<records::ParsedManifest>> series(std::string source_id,
                                                              std::string manga_id) const override {
    auto op = scanlators::fetch_scanlator_series(client_, std::move(source_id), std::move(manga_id),
                                                 asio::use_awaitable);
    co_return as_text(co_await std::move(op));
  }

  asio::awaitable<TextResult<records::SearchPage>> search(
      std::string provider, std::string query, bool,
      std::optional<std::string> cursor) const override {
    auto op = scanlators::search_scanlator_site(client_, std::move(provider), std::move(query),
                                                std::move(cursor), asio::use_awaitable);
    co_return as_text(co_await std::move(op));
  }

  // A Ma group's endpoint is its chapter id; Guya chapters carry their pages.
  asio::awaitable<TextResult<std::vector<records::Page>>> endpoint_pages(
      std::string source_id, std::string endpoint) const override {
    const auto* found = site(source_id);
    // The leading plus is tested separately, so "+12" is refused whatever the number parser makes
    // of it. Sites of another style, and ids that match no site, go to the client unchecked. The
    // test has to precede the call below, which moves both strings.
    if (found && found->api == scanlators::SiteApi::Ma &&
        (!text::parse_decimal_id(endpoint) || endpoint.starts_with('+'))) {
      co_return std::unexpected(std::string(kInvalidChapterText));
    }
    auto op = scanlators::fetch_scanlator_pages(client_, std::move(source_id), std::move(endpoint),
                                                asio::use_awaitable);
    co_return as_text(co_await std::move(op));
  }

 private:
  // Returns null for an id that names no site, so callers must test the result before using it.
  const scanlators::ScanlatorSite* site(std::string_view source_id) const {
    return scanlators::find_scanlator_site(scanlators::scanlator_sites(*client_), source_id);
  }
  std::shared_ptr<scanlators::ScanlatorSites> client_;
};

// The catalog sites' search; their series are read through the Cubari proxy.
class CatalogAdapter final : public SourceAdapter {
 public:
  explicit CatalogAdapter(std::shared_ptr<catalog::CatalogSearch> client)
      : client_(std::move(client)) {}

  bool reads_source(std::string_view) const override { return false; }
  bool searches(std::string_view provider) const override {
    return provider == catalog::kWeebCentralKind || provider == catalog::kMangaKatanaKind;
  }

  asio::awaitable<TextResult<records::SearchPage>> search(
      std::string provider, std::string query, bool,
      std::optional<std::string> cursor) const override {
    auto op = catalog::search_catalog(client_, std::move(provider), std::move(query),
                                      std::move(cursor), asio::use_awaitable);
    co_return as_text(co_await std::move(op));
  }

 private:
  std::shared_ptr<catalog::CatalogSearch> client_;
};

}  // namespace

// A null client adds no adapter, so its sources and providers are simply not claimed by anything
// in the list. The order is MangaDex, Cubari, scanlators, catalog.
std::vector<std::shared_ptr<const SourceAdapter>> standard_adapters(const NetworkStack& stack) {
  std::vector<std::shared_ptr<const SourceAdapter>> out;
  if (stack.mangadex) out.push_back(std::make_shared<MangaDexAdapter>(stack.mangadex));
  if (stack.cubari) {
    // The adapter stores its own copy of the hosts, so later changes to the stack's hosts do not
    // reach it.
    out.push_back(std::make_shared<CubariAdapter>(stack.cubari, stack.hosts.cubari));
  }
  if (stack.scanlators) out.push_back(std::make_shared<ScanlatorAdapter>(stack.scanlators));
  if (stack.catalog) out.push_back(std::make_shared<CatalogAdapter>(stack.catalog));
  return out;
}

}  // namespace velpra::sources
