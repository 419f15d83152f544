/*
 * Reads a server address and a CA file from the environment and publishes them as one global,
 * which the stack builder picks up if it is made afterwards. The global is set only after both
 * checks pass, so hosts never arrive without their CA.
 */
#include "app/start/testing/test_copy_sources.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/app_update/testing/test_copy_feed.h"
#include "app/start/services.h"
#include "framework/app/app.h"
#include "framework/log/log.h"

namespace velpra::ui::start::testing {
namespace {

constexpr std::string_view kTestCopyTarget = "velpra::ui::services";

std::string environment_text(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());  // NOLINT(concurrency-mt-unsafe)
  return value == nullptr ? std::string() : std::string(value);
}

// Only a server on this machine may stand in for the sources.
bool is_loopback_origin(const url::Url& address) {
  const std::string_view host = address.hostname();
  return address.scheme() == "https" && address.pathname() == "/" && !address.query() &&
         address.username().empty() &&
         (host == "127.0.0.1" || host == "localhost" || host == "[::1]");
}

}  // namespace

void use_test_copy_sources(fw::App& app) {
  const std::string server = environment_text(kTestSourceServerVariable);
  if (server.empty()) return;
  const auto address = url::parse(server);
  if (!address || !is_loopback_origin(*address)) {
    fw::log::warn(kTestCopyTarget, "the test copy's source server is not a loopback https origin");
    return;
  }
  // An unset variable gives an empty path, which fails to open and ends in the same warning.
  std::ifstream ca(environment_text(app_update::testing::kTestCaFileVariable), std::ios::binary);
  if (!ca) {
    fw::log::warn(kTestCopyTarget, "the test copy's CA file can't be read");
    return;
  }
  TestCopySources test_copy;
  // The origin has no trailing slash, so appending "/md" gives a single one.
  test_copy.hosts = source_hosts_below(address->origin());
  test_copy.ca_pem.assign(std::istreambuf_iterator<char>(ca), {});
  app.set_global(std::move(test_copy));
}

}  // namespace velpra::ui::start::testing
