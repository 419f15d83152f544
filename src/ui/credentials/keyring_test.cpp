/*
 * Exercises the keyring store against a real gnome-keyring-daemon that belongs to the test. A test
 * that needs one passes its body to with_test_keyring(), which reruns the same test binary,
 * filtered to that one test, under a separate D-Bus session; an environment variable tells the
 * rerun to start a TestKeyring and call the body. The outer run turns the rerun's exit status and
 * output into its own pass, failure or skip. The Qt application is created only in the rerun,
 * which leaves the outer process free to test the case without one.
 */
#include "src/ui/credentials/keyring.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "framework/platform/qt/testing/private_bus.h"
#include "src/log/log_file.h"

namespace velpra::ui::credentials {
namespace {

using remote_storage::TokenKept;
using remote_storage::TokenStore;

// Set in the rerun that has a D-Bus session of its own.
constexpr const char* kPrivateSession = "VELPRA_KEYRING_TEST_SESSION";

// mkdtemp replaces the six X characters in place, so the pattern has to be a writable string. An
// empty path means that no folder was made.
std::filesystem::path temp_folder(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// QCoreApplication keeps a reference to argc and uses argv for its whole life, so all of them are
// static. Repeated calls reuse the one application.
void qt_app() {
  static int argc = 1;
  static char name[] = "velpra_ui_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// A GNOME keyring of the test's own on the session bus: a throw-away home, unlocked with a
// throw-away password.
class TestKeyring {
 public:
  // Each early return leaves serving_ false, which the caller turns into a skip. The application
  // must exist before the bus is used.
  TestKeyring() {
    qt_app();
    home_ = temp_folder("velpra-keyring");
    if (home_.empty()) return;
    std::filesystem::create_directories(home_ / "data");
    std::filesystem::create_directories(home_ / "run");
    ::chmod((home_ / "run").c_str(), 0700);
    // Home, data and runtime folders all point into the temporary folder, so the daemon's files go
    // away with it.
    const auto command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + home_.string() +
                         " XDG_DATA_HOME=" + (home_ / "data").string() +
                         " XDG_RUNTIME_DIR=" + (home_ / "run").string() +
                         " gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1";
    // The daemon reads the password from its input; its starter returns once it runs.
    std::FILE* in = ::popen(command.c_str(), "w");
    if (in == nullptr) return;
    std::fputs("throw-away", in);
    ::pclose(in);
    // The daemon takes the Secret Service's name a moment after its starter returns.
    wait_for_service(true);
    // The process id is asked from the bus, because popen only knows the shell that launched the
    // daemon. No owner of the name means that the wait ran out.
    auto pid = QDBusConnection::sessionBus().interface()->servicePid(kService);
    if (!pid.isValid() || pid.value() == 0) return;
    pid_ = pid_t(pid.value());
    serving_ = true;
  }
  ~TestKeyring() {
    stop();
    std::error_code ignored;
    if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
  }
  TestKeyring(const TestKeyring&) = delete;
  TestKeyring& operator=(const TestKeyring&) = delete;

  bool serving() const { return serving_; }
  // Ends the daemon and returns once the bus has seen it go.
  void stop() {
    // A pid of 0 would make kill signal the test's own process group, hence the check. Clearing
    // pid_ afterwards turns the destructor's call into a no-op when a test has already stopped the
    // daemon.
    if (pid_ > 0 && ::kill(pid_, SIGTERM) == 0) wait_for_service(false);
    pid_ = 0;
    serving_ = false;
  }

 private:
  static constexpr const char* kService = "org.freedesktop.secrets";

  // Returns when the name reaches the wanted state or after ten seconds, without telling which, so
  // a caller that cares has to check for itself.
  static void wait_for_service(bool registered) {
    auto bus = QDBusConnection::sessionBus();
    QEventLoop wait;
    QDBusServiceWatcher watcher(kService, bus,
                                registered ? QDBusServiceWatcher::WatchForRegistration
                                           : QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &wait, &QEventLoop::quit);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &wait, &QEventLoop::quit);
    QTimer::singleShot(std::chrono::seconds(10), &wait, &QEventLoop::quit);
    // The state is asked after the watcher is connected, so a change that falls between the
    // question and the loop is still delivered. If the state is already right, no signal would
    // come and the loop is skipped.
    if (bus.interface()->isServiceRegistered(kService).value() != registered) wait.exec();
  }

  std::filesystem::path home_;
  pid_t pid_ = 0;
  bool serving_ = false;
};

// Runs `body` against a keyring of its own. The test reruns itself under dbus-run-session on a
// bus that starts no services, so the user's own keyring is never touched and no other keyring
// is started in its place.
void with_test_keyring(const std::function<void(TestKeyring&)>& body) {
  // Only the presence of the variable counts. It also ends the recursion: the rerun takes this
  // branch and never launches another.
  if (std::getenv(kPrivateSession) != nullptr) {
    TestKeyring keyring;
    if (!keyring.serving())
      GTEST_SKIP() << "No Secret Service started here: gnome-keyring-daemon (package "
                      "gnome-keyring) did not serve org.freedesktop.secrets";
    body(keyring);
    return;
  }
  const auto folder = temp_folder("velpra-keyring-bus");
  ASSERT_FALSE(folder.empty());
  std::ofstream(folder / "bus.conf")
      << fw::testing::bus_config(folder, fw::testing::BusServices::None);
  // The suite and test name of the running test become the filter, so the rerun executes just this
  // one.
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const auto command = std::string(kPrivateSession) +
                       "=1 dbus-run-session --config-file=" + (folder / "bus.conf").string() +
                       " -- " + std::filesystem::read_symlink("/proc/self/exe").string() +
                       " --gtest_filter=" + test->test_suite_name() + "." + test->name() + " 2>&1";
  std::string output;
  // Stays -1 when popen fails, which does not count as a normal exit and so fails the assertion
  // below.
  int status = -1;
  if (std::FILE* out = ::popen(command.c_str(), "r"); out != nullptr) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, out)) output.append(buffer, n);
    status = ::pclose(out);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  // The shell exits with 127 when it cannot find a command.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
    GTEST_SKIP() << "No Secret Service started here: dbus-run-session (package dbus-daemon) is "
                    "missing";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  // A skipped test still exits with 0, so only the output shows that the body did not run; without
  // this the outer test would pass.
  if (output.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << output;
}

// Applies only while no other test in this process has created a Qt application.
TEST(DesktopKeyring, WithoutTheApplicationTheTokenLastsTheSession) {
  if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "a Qt application runs here";
  TokenStore store(desktop_keyring(std::string(kCubariSyncService)));
  EXPECT_EQ(store.keep("rs", "t1"), TokenKept::ThisSessionOnly);
  EXPECT_EQ(store.token("rs"), "t1");
  // A second store finds nothing, which shows that the first one held the token itself.
  EXPECT_FALSE(TokenStore(desktop_keyring(std::string(kCubariSyncService))).token("rs"));
}

TEST(DesktopKeyring, KeepsTheTokenBetweenStoresUntilForgotten) {
  with_test_keyring([](TestKeyring&) {
    // The non-ASCII letter and the spaces check that the bytes come back exactly as they were
    // written.
    const std::string token = "t0k-\xc3\xb8 with spaces";
    EXPECT_EQ(TokenStore(desktop_keyring(std::string(kCubariSyncService))).keep("rs", token),
              TokenKept::BetweenRuns);
    TokenStore next(desktop_keyring(std::string(kCubariSyncService)));
    EXPECT_EQ(next.token("rs"), token);
    EXPECT_FALSE(next.token("tamsel"));
    next.forget("rs");
    // Read straight from the keyring as well, so the check does not depend on what a TokenStore
    // remembers.
    EXPECT_FALSE(desktop_keyring(std::string(kCubariSyncService)).read("rs"));
    EXPECT_FALSE(TokenStore(desktop_keyring(std::string(kCubariSyncService))).token("rs"));
  });
}

TEST(DesktopKeyring, AnswersCallsFromOtherThreads) {
  with_test_keyring([](TestKeyring&) {
    bool stored = false;
    std::optional<std::string> read;
    QEventLoop loop;
    std::thread worker([&] {
      auto keyring = desktop_keyring(std::string(kCubariSyncService));
      stored = keyring.write("tamsel", "list-token");
      read = keyring.read("tamsel");
      keyring.erase("tamsel");
      // Queued to the main thread, where the loop lives, so it quits only from inside exec().
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // The worker's keyring jobs run on this thread; without the loop they would never start and
    // each call would time out.
    loop.exec();
    // Joined before stored and read are looked at, so the worker's writes to them are complete.
    worker.join();
    EXPECT_TRUE(stored);
    EXPECT_EQ(read, "list-token");
    EXPECT_FALSE(desktop_keyring(std::string(kCubariSyncService)).read("tamsel"));
  });
}

TEST(DesktopKeyring, WithTheServiceGoneTheTokenLastsTheSession) {
  with_test_keyring([](TestKeyring& keyring) {
    ASSERT_EQ(TokenStore(desktop_keyring(std::string(kCubariSyncService))).keep("rs", "t1"),
              TokenKept::BetweenRuns);
    keyring.stop();
    const auto log_path = temp_folder("velpra-keyring-log") / "velpra.log";
    ASSERT_TRUE(log::process_log().open(log_path));
    // A shorter limit than the default bounds the wait should a call to the stopped service get no
    // answer.
    TokenStore store(desktop_keyring(std::string(kCubariSyncService), std::chrono::seconds(5)));
    EXPECT_FALSE(store.token("rs"));
    const std::string token = "sekrit-2f9c";
    EXPECT_EQ(store.keep("rs", token), TokenKept::ThisSessionOnly);
    EXPECT_EQ(store.token("rs"), token);
    // Flushed first, so that the file read below holds the warning.
    log::process_log().flush();
    std::ifstream file(log_path);
    const std::string logged(std::istreambuf_iterator<char>(file), {});
    EXPECT_NE(logged.find("could not keep the access token"), std::string::npos) << logged;
    // The token is a distinctive text, so finding it anywhere in the log would mean that the
    // secret had been written there.
    EXPECT_EQ(logged.find(token), std::string::npos) << logged;
    std::filesystem::remove_all(log_path.parent_path());
  });
}

}  // namespace
}  // namespace velpra::ui::credentials
