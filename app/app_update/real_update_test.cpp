// The whole self-update as a user meets it, on an X server and a session bus of the test's own:
// a test copy of the program runs from a temporary folder, reads its release feed from a loopback
// HTTPS server and replaces itself with a signed stand-in release that notes the arguments it was
// started with. A release build given the same variables never asks the feed. Skipped with a
// message where Xvfb, xdotool, the AT-SPI bus or pyatspi is missing.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_update/testing/release_files.h"
#include "app/app_update/testing/test_copy_feed.h"
#include "app/start/testing/real_program.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "src/net/testing/https_test_server.h"

namespace velpra::ui::app_update {
namespace {

using namespace std::chrono_literals;
using ui::testing::eventually;
using ui::testing::file_text;
using ui::testing::ProgramWindow;
using ui::testing::RealProgram;
namespace fs = std::filesystem;

using testing::minisign_file;

// A file that can't be read gives false without throwing: file_size then returns the largest
// possible value, which no real file matches, and if both files are missing the sizes agree but
// error is still set.
bool same_bytes(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::file_size(a, error) != fs::file_size(b, error) || error) return false;
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::vector<char> p(1 << 16), q(1 << 16);
  // The last block is usually short. That read sets eof and ends the loop, but the bytes it did
  // deliver, counted by gcount, are compared first. A file of exactly 65536 bytes takes a second
  // round that reads and compares nothing.
  while (x && y) {
    x.read(p.data(), std::streamsize(p.size()));
    y.read(q.data(), std::streamsize(q.size()));
    if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin()))
      return false;
  }
  // Both streams must have stopped at their end. A file that didn't open, or a read that broke
  // off, leaves eof unset and counts as different.
  return x.eof() && y.eof();
}

fs::perms mode_of(const fs::path& path) { return fs::status(path).permissions(); }

// The test copy sits beside the program.
fs::path test_copy_program() { return fs::path(VELPRA_PROGRAM).parent_path() / "velpra-test-copy"; }

// Each test gets a fresh folder and its own HTTPS server, which answers on the thread `serving`
// while the test body drives the program's window. A test calls serve_release first, then
// install_copy, then open_settings, which starts the copy with the variables from environment().
class RealSelfUpdate : public ::testing::Test {
 protected:
  asio::io_context io;
  // Keeps io.run() from returning while the server has nothing pending; without it the serving
  // thread could end before the program sends its first request.
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  std::optional<net::testing::HttpsTestServer> server;
  std::thread serving;
  fs::path dir;

  void SetUp() override {
    server.emplace(io);
    serving = std::thread([this] { io.run(); });
    dir = ::testing::TempDir() + "velpra-self-update-XXXXXX";
    // mkdtemp overwrites the six X in place, so it needs a writable string, and the real folder
    // name is read back from it afterwards.
    std::string pattern = dir.string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    // The program gets this file's path through environment(), so it can check the certificate of
    // the test's own server.
    std::ofstream(dir / "ca.pem") << server->ca_pem();
    // The key travels as the value of an environment variable, so the line ends of the file are
    // cut off.
    std::string key = minisign_file("test.pub.line");
    while (!key.empty() && key.back() == '\n') key.pop_back();
    key_ = key;
  }
  // The order matters: the io_context is stopped and its thread joined before the server goes, so
  // no handler can still be running on a destroyed server. Google Test calls this even when SetUp
  // failed, hence the joinable check.
  void TearDown() override {
    work.reset();
    io.stop();
    if (serving.joinable()) serving.join();
    server.reset();
    fs::remove_all(dir);
  }

  // The feed announces 0.3.2 with the stand-in release signed as `signature_file`.
  void serve_release(const std::string& signature_file) {
    // The same bytes give the announced size and the download's body, so the two agree and the
    // signature file alone decides whether the update is accepted.
    const std::string build = minisign_file("update-build");
    server->route("/latest.json",
                  net::testing::TestAnswer{.body = testing::feed_body("0.3.2",
                                                                      server->base_url() + "/velpra-0.3.2",
                                                                      build.size(),
                                                                      minisign_file(signature_file))});
    server->route("/velpra-0.3.2", net::testing::TestAnswer{.body = build});
  }

  // A copy of `program` in a folder of its own, as a user's portable install.
  fs::path install_copy(const fs::path& program, const std::string& folder) {
    // The folder of its own keeps the files that an update leaves beside the program, such as the
    // \".pamrel-old\" one, inside `dir`, where TearDown removes them.
    const fs::path exe = dir / folder / "velpra";
    fs::create_directories(exe.parent_path());
    fs::copy_file(program, exe);
    fs::permissions(exe, fs::perms(0755));
    return exe;
  }

  std::vector<std::pair<std::string, std::string>> environment() const {
    return {{std::string(testing::kTestFeedUrlVariable), server->base_url() + "/latest.json"},
            {std::string(testing::kTestReleaseKeyVariable), key_},
            {std::string(testing::kTestCaFileVariable), (dir / "ca.pem").string()},
            {"VELPRA_TEST_MARKER", (dir / "marker").string()}};
  }

  // Adds one for each request whose path is the feed's; the download of the build has another path
  // and isn't counted.
  std::size_t feed_requests() const {
    std::size_t n = 0;
    for (const auto& request : server->requests()) n += request.path() == "/latest.json";
    return n;
  }

  // Starts `exe` and opens Settings; none when a screen reader can't look (`skip` says why).
  std::optional<ProgramWindow> open_settings(RealProgram& program, const fs::path& exe,
                                             pid_t& pid, std::string& skip) {
    // The pid goes out through the reference before anything can fail. An empty result with `skip`
    // filled in means the test can't run here, and one with `skip` empty is a real failure, so
    // callers look at `skip` first.
    pid = program.start({}, exe.string(), environment());
    if (pid <= 0) return std::nullopt;
    const auto window = program.wait_window("^Home · Velpra$", 30s);
    if (!window) return std::nullopt;
    bool no_pyatspi = false;
    const auto settings = program.seen("Settings", no_pyatspi);
    if (no_pyatspi) skip = "python3-pyatspi is not installed";
    if (!settings) return std::nullopt;
    program.click_centre(*settings);
    // This wait only proves that the click changed the title. The window returned is the one found
    // under its Home title.
    if (!program.wait_window("^Settings · Velpra$", 5s)) return std::nullopt;
    return ProgramWindow{program, *window};
  }

  std::string key_;
};

TEST_F(RealSelfUpdate, ChecksDownloadsReplacesItselfAndRestartsIntoTheNewRelease) {
  if (!fs::exists(test_copy_program())) GTEST_SKIP() << "the test copy of the program is not built";
  fw::testing::RealWindowSession session({.xdotool = true, .screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  serve_release("update-build.minisig");
  const fs::path exe = install_copy(test_copy_program(), "portable");
  // Taken before the update, because afterwards the file at this path is a different one whose
  // mode has to match.
  const fs::perms mode = mode_of(exe);

  RealProgram program(session.display());
  ASSERT_TRUE(program.ready());
  pid_t pid = 0;
  // GTEST_SKIP and ASSERT return without a value and so work only in void functions; open_settings
  // hands its reason back as text and the skip happens here.
  std::string skip;
  auto run = open_settings(program, exe, pid, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(run) << "the test copy's settings page did not open";

  const auto check = run->reach("Check for updates");
  ASSERT_TRUE(check) << "no \"Check for updates\" in reach";
  program.click_centre(*check);
  ASSERT_TRUE(run->shown("Velpra 0.3.2 is here")) << "the update dialog did not open";
  ASSERT_TRUE(run->press("Update now"));
  ASSERT_TRUE(run->shown(
      "Ready to go: Velpra 0.3.2 is installed and starts the next time you open the app.", 30))
      << "the update was not put in place";
  ASSERT_TRUE(run->press("Restart now"));

  // `pid` is the copy started by the test. The restarted release is seen only through its marker
  // file.
  EXPECT_EQ(RealProgram::wait_exit(pid, 15s), 0) << "the first process did not leave with 0";
  const fs::path marker = dir / "marker";
  // The file exists for a moment before its text is written, so the wait also asks for a size
  // above zero.
  ASSERT_TRUE(eventually([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }, 10s))
      << "the new release was not started";
  // The whole text is compared, so an extra argument or a missing \"--restart\" fails.
  EXPECT_EQ(file_text(marker), "--restart\n");
  // The path the user starts now holds the served build byte for byte, while the old program is
  // kept under the \".pamrel-old\" name and the temporary \".pamrel-new\" is gone.
  EXPECT_EQ(file_text(exe), minisign_file("update-build"));
  EXPECT_EQ(mode_of(exe), mode);
  EXPECT_TRUE(same_bytes(fs::path(exe.string() + ".pamrel-old"), test_copy_program()))
      << "\".pamrel-old\" is not the old program";
  EXPECT_FALSE(fs::exists(exe.string() + ".pamrel-new"));
  // One click, one request: a check at startup or a second look at the feed during the install
  // would raise the count to 2.
  EXPECT_EQ(feed_requests(), 1u);
}

// Follows the same steps as the successful update up to \"Update now\", with only the signature
// changed, so the refusal can't come from anything else in the feed.
TEST_F(RealSelfUpdate, ASignatureForAnotherVersionIsRefusedAndTheProgramStays) {
  if (!fs::exists(test_copy_program())) GTEST_SKIP() << "the test copy of the program is not built";
  fw::testing::RealWindowSession session({.xdotool = true, .screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  // Genuinely signed, but for the running version: a downgrade under a higher number.
  serve_release("update-build-0.3.1.minisig");
  const fs::path exe = install_copy(test_copy_program(), "portable");

  RealProgram program(session.display());
  ASSERT_TRUE(program.ready());
  pid_t pid = 0;
  std::string skip;
  auto run = open_settings(program, exe, pid, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(run) << "the test copy's settings page did not open";

  const auto check = run->reach("Check for updates");
  ASSERT_TRUE(check) << "no \"Check for updates\" in reach";
  program.click_centre(*check);
  // The offer still appears, since the announced 0.3.2 is newer; the signature is refused only
  // once the update is asked for.
  ASSERT_TRUE(run->shown("Velpra 0.3.2 is here"));
  ASSERT_TRUE(run->press("Update now"));
  EXPECT_TRUE(run->shown("The update didn't install: the update's signature doesn't match "
                         "Velpra's release key, so it wasn't installed",
                         30));
  // A refusal must leave no trace: the program's bytes are unchanged, neither side file remains
  // and the served build was never started.
  EXPECT_TRUE(same_bytes(exe, test_copy_program())) << "the program was changed";
  EXPECT_FALSE(fs::exists(exe.string() + ".pamrel-old"));
  EXPECT_FALSE(fs::exists(exe.string() + ".pamrel-new"));
  EXPECT_FALSE(fs::exists(dir / "marker"));

  // No restart took place, so the program is still running and the test has to end it; a clean
  // exit code is expected after SIGTERM too.
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(RealProgram::wait_exit(pid, 10s), 0);
}

// Runs the program itself in place of the test copy, with the same variables and a valid newer
// release on offer, so silence on the server shows that the variables had no effect.
TEST_F(RealSelfUpdate, TheReleaseBuildIgnoresTheTestVariables) {
  fw::testing::RealWindowSession session({.xdotool = true, .screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  serve_release("update-build.minisig");
  const fs::path exe = install_copy(VELPRA_PROGRAM, "release");

  RealProgram program(session.display());
  ASSERT_TRUE(program.ready());
  pid_t pid = 0;
  std::string skip;
  auto run = open_settings(program, exe, pid, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(run) << "the program's settings page did not open";

  // A build without a feed keeps its button off.
  const auto check = run->reach("Check for updates");
  ASSERT_TRUE(check) << "no \"Check for updates\" in reach";
  program.click_centre(*check);
  // A request that never comes can't be waited for, so the click gets two seconds to cause one.
  std::this_thread::sleep_for(2s);
  // Looks at every path, not just the feed's, so any contact with the server fails the test.
  EXPECT_TRUE(server->requests().empty());
  EXPECT_FALSE(run->shown("Velpra 0.3.2 is here", 0));

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(RealProgram::wait_exit(pid, 10s), 0);
}

}  // namespace
}  // namespace velpra::ui::app_update
