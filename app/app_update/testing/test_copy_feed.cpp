/*
 * Fills the app's TestCopyFeed from three environment variables, setting it only after the feed
 * has parsed and the CA file has opened, so a failure at either step leaves the app unchanged.
 */
#include "app/app_update/testing/test_copy_feed.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "app/app_update/app_update.h"
#include "framework/app/app.h"
#include "framework/log/log.h"

namespace velpra::ui::app_update::testing {
namespace {

// A std::string must not be built from a null pointer, so an unset variable becomes empty text.
std::string variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());  // NOLINT(concurrency-mt-unsafe)
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

void use_test_copy_feed(fw::App& app) {
  auto feed = release_feed_from(variable(kTestFeedUrlVariable), variable(kTestReleaseKeyVariable));
  if (!feed) return;
  std::ifstream ca(variable(kTestCaFileVariable), std::ios::binary);
  if (!ca) {
    fw::log::warn("velpra::ui::app_update", "the test copy's CA file can't be read");
    return;
  }
  TestCopyFeed test_copy{.feed = std::move(*feed), .http = {}};
  test_copy.http.allow_loopback = true;
  test_copy.http.extra_ca_pem.assign(std::istreambuf_iterator<char>(ca), {});
  app.set_global(std::move(test_copy));
}

}  // namespace velpra::ui::app_update::testing
