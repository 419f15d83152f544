/*
 * Builds the HTTP settings and Tamsel client that let a test talk to the fixture's own server, and
 * lists the targets that server received.
 */
#include "src/tamsel/testing/loopback.h"

namespace velpra::tamsel::testing {

net::HttpClientConfig LoopbackTest::http_config() const {
  net::HttpClientConfig config;
  config.allow_loopback = true;
  config.extra_ca_pem = server.ca_pem();
  config.timeout = std::chrono::seconds(10);
  config.connect_timeout = std::chrono::seconds(5);
  return config;
}

// The client shares the fixture's io_context, so its requests advance only while run() drives that
// context.
TamselClient LoopbackTest::client(std::string_view sub) {
  auto http = net::build_http_client(io, http_config());
  if (!http) ADD_FAILURE() << net::display(http.error());
  auto base = parse_tamsel_address(server.base_url() + std::string(sub));
  if (!base) ADD_FAILURE() << display(base.error());
  return TamselClient{std::move(*http), std::move(*base), "t0k"};
}

std::vector<std::string> LoopbackTest::targets() const {
  std::vector<std::string> out;
  for (const auto& request : server.requests()) out.push_back(request.target);
  return out;
}

}  // namespace velpra::tamsel::testing
