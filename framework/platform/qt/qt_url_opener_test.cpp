#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/url_opener.h"

namespace fw::platform {
namespace {

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A recording xdg-open first on PATH stands in for the desktop's program.
TEST(UrlOpener, HandsTheAddressToTheDesktop) {
  std::string pattern = ::testing::TempDir() + "velpra-opener-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  const auto record = folder / "opened.txt";
  {
    std::ofstream script(folder / "xdg-open");
    script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record.string() << "'\n";
  }
  std::filesystem::permissions(folder / "xdg-open", std::filesystem::perms::owner_all);
  const std::string path = folder.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
  ::setenv("PATH", path.c_str(), 1);
  // No desktop portal or desktop session: xdg-open is the way.
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::unsetenv("XDG_CURRENT_DESKTOP");

  testing::OffscreenApp app;
  EXPECT_FALSE(open_url_on_desktop("not a url at all"));
  ASSERT_TRUE(open_url_on_desktop("https://example.com"));
  // The desktop starts its program detached; give it a moment to write.
  for (int i = 0; i < 100 && read_all(record).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(read_all(record), "https://example.com\n");
  std::filesystem::remove_all(folder);
}

// The reported opening waits for xdg-open's answer: a script standing in for it either succeeds or
// gives up as xdg-open does when no browser is installed.
TEST(UrlOpener, ReportsWhetherTheDesktopsProgramOpenedTheAddress) {
  std::string pattern = ::testing::TempDir() + "velpra-opener-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  {
    std::ofstream script(folder / "xdg-open");
    script << "#!/bin/sh\ncase \"$1\" in\n  https://fine.example/) exit 0 ;;\n"
              "  *) echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3 ;;\n"
              "esac\n";
  }
  std::filesystem::permissions(folder / "xdg-open", std::filesystem::perms::owner_all);
  const std::string path = folder.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
  ::setenv("PATH", path.c_str(), 1);

  testing::OffscreenApp app;
  struct Case {
    std::string_view url;
    std::optional<std::string> failure;
  };
  const Case cases[] = {
      {"https://fine.example/", std::nullopt},
      {"https://mangadex.org/settings",
       "xdg-open: no method available for opening 'https://mangadex.org/settings'"},
      {"not a url at all", "the address does not parse"},
  };
  for (const auto& c : cases) {
    std::optional<std::optional<std::string>> answer;
    open_url_on_desktop_reported(c.url, [&](std::optional<std::string> failure) {
      answer = std::move(failure);
    });
    ASSERT_TRUE(app.run_until([&] { return answer.has_value(); })) << c.url;
    EXPECT_EQ(*answer, c.failure) << c.url;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace fw::platform
