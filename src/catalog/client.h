#pragma once
// The catalog-site search: WeebCentral and MangaKatana, read from their search result pages.
// The requests are Asio operations in "src/catalog/client_async.h".

#include <expected>
#include <memory>
#include <string>

#include "src/catalog/series.h"
#include "src/net/http_client.h"

namespace velpra::catalog {

struct ClientConfig {
  Hosts hosts;
  net::HttpClientConfig http;
};

class CatalogSearch;

// With an HTTP client of its own.
std::expected<std::shared_ptr<CatalogSearch>, std::string> build_catalog_search(
    asio::io_context& io, ClientConfig config = {});
// Sharing the program's HTTP client (`config.http` is then unused).
std::shared_ptr<CatalogSearch> build_catalog_search(asio::io_context& io,
                                                    std::shared_ptr<net::HttpClient> http,
                                                    ClientConfig config = {});

}  // namespace velpra::catalog
