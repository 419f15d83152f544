/*
 * Sets two environment variables, a server address and a CA file, and checks when the hook
 * redirects an app's sources to that server. sources_after starts a new app, runs the hook on it
 * and returns the app's TestCopySources global, or null when there is none. One test follows an
 * accepted address into the built network stack, the other goes through settings that must be
 * refused.
 */
#include "app/start/testing/test_copy_sources.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "app/app_update/testing/test_copy_feed.h"
#include "app/start/services.h"
#include "framework/app/test_app.h"
#include "ui-library/testing/scratch.h"

namespace velpra::ui::start::testing {
namespace {

class TestCopySourcesTest : public ::testing::Test {
 protected:
  TestCopySourcesTest() { std::ofstream(folder / "ca.pem") << "-----BEGIN CERTIFICATE-----\n"; }
  // The environment belongs to the whole process, so a variable left set would reach the tests
  // that run later.
  ~TestCopySourcesTest() override {
    ::unsetenv(kTestSourceServerVariable.data());
    ::unsetenv(app_update::testing::kTestCaFileVariable.data());
  }
  // The app's sources after the hook ran with these variables ("" leaves one unset).
  const TestCopySources* sources_after(const std::string& server, const std::string& ca_file) {
    ::unsetenv(kTestSourceServerVariable.data());
    ::unsetenv(app_update::testing::kTestCaFileVariable.data());
    if (!server.empty()) ::setenv(kTestSourceServerVariable.data(), server.c_str(), 1);
    if (!ca_file.empty()) {
      ::setenv(app_update::testing::kTestCaFileVariable.data(), ca_file.c_str(), 1);
    }
    // A new app holds no global from the call before, so null means this run of the hook set none.
    // The returned pointer points into `t` and must not be used after the next call.
    t.reset();
    t.emplace();
    return t->update([](fw::App& app) {
      use_test_copy_sources(app);
      return app.try_global<TestCopySources>();
    });
  }

  vorl::testing::ScratchFolder folder;
  std::optional<fw::TestApp> t;
};

TEST_F(TestCopySourcesTest, ALoopbackServerTakesEverySourceAndTheProgramsStackUsesIt) {
  const auto* sources = sources_after("https://127.0.0.1:4443", (folder / "ca.pem").string());
  ASSERT_NE(sources, nullptr);
  EXPECT_EQ(sources->ca_pem, "-----BEGIN CERTIFICATE-----\n");
  EXPECT_EQ(sources->hosts.mangadex.api, "https://127.0.0.1:4443/md");
  EXPECT_EQ(sources->hosts.mangadex.covers, "https://127.0.0.1:4443/md-covers");
  EXPECT_EQ(sources->hosts.cubari.gist_content, "https://127.0.0.1:4443/gist");
  EXPECT_EQ(sources->hosts.catalog.mangakatana, "https://127.0.0.1:4443/mk");
  for (const auto& site : sources->hosts.scanlator_sites) {
    EXPECT_EQ(site.root.href(), "https://127.0.0.1:4443/" + site.source_id);
  }

  // The services step builds its stack over them; without them, over the build's own hosts.
  auto db = storage::open_memory_database();
  ASSERT_TRUE(db);
  auto database = std::make_shared<storage::LibraryDatabase>(std::move(*db));
  const auto stack_hosts = [&](fw::TestApp& app) {
    return app.update([&](fw::App& a) {
      const Services services = build_services(database, folder.path(), program_source_stack(a));
      EXPECT_TRUE(services.network.has_value());
      // A missing stack has already failed the expectation above; the default hosts keep the
      // lambda from reading it.
      return services.network ? (*services.network)->hosts : sources::SourceHosts{};
    });
  };
  EXPECT_EQ(stack_hosts(*t).mangadex.api, "https://127.0.0.1:4443/md");
  // `sources` dangles from here on. The variables are still set, but the hook isn't run on
  // `plain`, so its stack must keep the default hosts.
  t.reset();
  fw::TestApp plain;
  EXPECT_EQ(stack_hosts(plain).mangadex.api, sources::SourceHosts{}.mangadex.api);
}

TEST_F(TestCopySourcesTest, OnlyALoopbackHttpsOriginWithAReadableCaRedirects) {
  const std::string ca = (folder / "ca.pem").string();
  // Each row breaks one condition, in order: no server, plain http, a public host, a host name
  // that merely begins like a loopback address, a path, a user name, a query, text that is no URL,
  // no CA file, a missing CA file.
  const struct {
    std::string server;
    std::string ca_file;
  } cases[] = {
      {"", ca},
      {"http://127.0.0.1:4443", ca},
      {"https://api.mangadex.org", ca},
      {"https://127.0.0.2.example.org:4443", ca},
      {"https://127.0.0.1:4443/md", ca},
      {"https://user@127.0.0.1:4443", ca},
      {"https://127.0.0.1:4443/?q", ca},
      {"not an address", ca},
      {"https://127.0.0.1:4443", ""},
      {"https://127.0.0.1:4443", (folder / "missing.pem").string()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sources_after(c.server, c.ca_file), nullptr) << c.server << " " << c.ca_file;
  }
  // A lone trailing slash still counts as an origin, unlike the /md path refused above.
  EXPECT_NE(sources_after("https://localhost:4443/", ca), nullptr);
  EXPECT_NE(sources_after("https://[::1]:4443", ca), nullptr);
}

}  // namespace
}  // namespace velpra::ui::start::testing
