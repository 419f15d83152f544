#pragma once
// The scanlator-site client: series, chapter pages and the site search of the known sites, with
// each site's series listing kept for a while so that paging through a search asks the site once.
// The requests are Asio operations in "src/scanlators/client_async.h".

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "src/net/http_client.h"
#include "src/scanlators/listing.h"
#include "src/scanlators/site.h"

namespace velpra::scanlators {

struct ClientConfig {
  std::vector<ScanlatorSite> sites = known_scanlator_sites();
  net::HttpClientConfig http;
  // How long a fetched listing answers searches before it is fetched again.
  std::chrono::seconds listing_lifetime{300};
  // Ma listings and chapter lists come in pages; reading stops at the page marked last, at an
  // empty page, or after this many pages.
  int max_pages = 100;
  std::function<std::chrono::steady_clock::time_point()> now = [] {
    return std::chrono::steady_clock::now();
  };
};

class ScanlatorSites;

// With an HTTP client of its own.
std::expected<std::shared_ptr<ScanlatorSites>, std::string> build_scanlator_sites(
    asio::io_context& io, ClientConfig config = {});
// Sharing the program's HTTP client (`config.http` is then unused).
std::shared_ptr<ScanlatorSites> build_scanlator_sites(asio::io_context& io,
                                                      std::shared_ptr<net::HttpClient> http,
                                                      ClientConfig config = {});

std::span<const ScanlatorSite> scanlator_sites(const ScanlatorSites& client);

}  // namespace velpra::scanlators
