#pragma once
// The network side of the program, built once at launch: the HTTP client, the source clients,
// the image pipeline, and one adapter per kind of source through which the source façade
// ("src/sources/fetch.h") reaches them.

#include <asio/any_io_executor.hpp>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "src/downloads/downloads_manager.h"
#include "src/mangadex/client.h"
#include "src/net/http_client.h"
#include "src/sources/catalog.h"

namespace velpra::catalog {
class CatalogSearch;
}
namespace velpra::cubari {
class CubariClient;
}
namespace velpra::scanlators {
class ScanlatorSites;
}
namespace velpra::images {
class ImagePipeline;
}

namespace velpra::sources {

class SourceAdapter;

struct StackConfig {
  // The image cache lives in its "images" folder, downloads by default in its "downloads" one.
  std::filesystem::path data_folder;
  std::shared_ptr<storage::LibraryDatabase> database;  // the library, for the downloads' rows
  SourceHosts hosts;
  // The application client (20 s, 8 s, 8 MiB); the MangaDex client builds its own from it.
  net::HttpClientConfig http;
  // Spacing, clock and waits of the MangaDex client (its hosts and HTTP settings come from above).
  mangadex::ClientConfig mangadex;
};

// Shared by every task that needs the network; its members are safe to use from any thread.
struct NetworkStack {
  asio::io_context* io = nullptr;
  SourceHosts hosts;
  std::shared_ptr<net::HttpClient> http;
  std::shared_ptr<mangadex::MangaDexClient> mangadex;
  std::shared_ptr<cubari::CubariClient> cubari;
  std::shared_ptr<images::ImagePipeline> images;
  std::shared_ptr<scanlators::ScanlatorSites> scanlators;
  std::shared_ptr<catalog::CatalogSearch> catalog;
  downloads::DownloadsManager downloads;  // tasks take a copy; copies share everything
  // Asked in order; the first that serves a source id or a search provider answers for it.
  std::vector<std::shared_ptr<const SourceAdapter>> adapters;
};

// Builds the stack in order: the HTTP client ("Could not start networking: " + error), the
// MangaDex client ("Could not start the MangaDex client: " + error), the Cubari client, the image
// pipeline (file work on `blocking`), the downloads manager over the pipeline and the database,
// the scanlator-site client and the catalog-site search, the adapters. Every client but
// MangaDex's shares the HTTP client. The configuration must name the database. Nothing is kept of
// a stack that fails.
std::expected<std::shared_ptr<const NetworkStack>, std::string> build_source_stack(
    asio::io_context& io, asio::any_io_executor blocking, StackConfig config);

}  // namespace velpra::sources
