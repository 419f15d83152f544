#pragma once
// The Cubari client: series through Cubari's proxy, gist manifests and the page lists behind
// chapter endpoints. The requests are Asio operations in "src/cubari/client_async.h".

#include <expected>
#include <memory>
#include <string>

#include "src/cubari/series.h"
#include "src/net/http_client.h"

namespace velpra::cubari {

struct ClientConfig {
  Hosts hosts;
  net::HttpClientConfig http;
};

class CubariClient;

std::expected<std::shared_ptr<CubariClient>, std::string> build_cubari_client(
    asio::io_context& io, ClientConfig config = {});

// A client on an HTTP client it shares with others (`config.http` is not used).
std::shared_ptr<CubariClient> make_cubari_client(asio::io_context& io, ClientConfig config,
                                                 std::shared_ptr<net::HttpClient> http);

}  // namespace velpra::cubari
