/*
 * Builds the network objects one after another and hands them out as one shared, read-only stack.
 * The order follows what each part needs: the HTTP client comes before the clients that share it,
 * the image pipeline before the downloads manager, and the adapters last. An early return drops
 * the partly filled stack, and with it the parts built so far.
 */
#include "src/sources/network_stack.h"

#include "src/catalog/client.h"
#include "src/cubari/client.h"
#include "src/images/image_pipeline.h"
#include "src/scanlators/client.h"
#include "src/sources/adapter.h"

namespace velpra::sources {

std::expected<std::shared_ptr<const NetworkStack>, std::string> build_source_stack(
    asio::io_context& io, asio::any_io_executor blocking, StackConfig config) {
  auto stack = std::make_shared<NetworkStack>();
  stack->io = &io;
  stack->hosts = config.hosts;
  auto http = net::build_http_client(io, config.http);
  if (!http) return std::unexpected("Could not start networking: " + net::display(http.error()));
  stack->http = std::move(*http);

  // config.mangadex is moved because it is not read again; the host lists and HTTP settings are
  // copied over whatever it held.
  mangadex::ClientConfig md = std::move(config.mangadex);
  md.hosts = config.hosts.mangadex;
  md.http = config.http;
  auto mangadex = mangadex::build_mangadex_client(io, std::move(md));
  if (!mangadex) return std::unexpected("Could not start the MangaDex client: " + mangadex.error());
  stack->mangadex = std::move(*mangadex);

  stack->cubari = cubari::make_cubari_client(io, cubari::ClientConfig{.hosts = config.hosts.cubari},
                                             stack->http);
  stack->images = images::make_image_pipeline(
      io, std::move(blocking), stack->http,
      images::ImagePipelineConfig{.folder = config.data_folder / "images"});
  stack->downloads = downloads::build_downloads_manager(config.data_folder / "downloads",
                                                        stack->images, config.database);
  stack->scanlators = scanlators::build_scanlator_sites(
      io, stack->http, scanlators::ClientConfig{.sites = config.hosts.scanlator_sites});
  stack->catalog = catalog::build_catalog_search(
      io, stack->http, catalog::ClientConfig{.hosts = config.hosts.catalog});
  // The adapters are made from the stack itself, so its clients must already be set here.
  stack->adapters = standard_adapters(*stack);
  return stack;
}

}  // namespace velpra::sources
