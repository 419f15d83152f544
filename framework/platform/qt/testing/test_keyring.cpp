/*
 * Gives a test its own secret service by running that test a second time in a new process on a
 * private D-Bus session. The outer run writes a bus configuration, starts the rerun through
 * dbus-run-session and turns its exit status and output into its own result. The rerun sees an
 * environment variable, starts the daemon in a temporary home and calls the body. Waiting is done
 * in Qt event loops, so an application object has to exist first.
 */
#include "framework/platform/qt/testing/test_keyring.h"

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
#include <fstream>
#include <string>

#include "framework/platform/qt/testing/private_bus.h"

namespace fw::testing {
namespace {

// Set in the rerun that has a D-Bus session of its own.
constexpr const char* kPrivateSession = "VELPRA_KEYRING_TEST_SESSION";
constexpr const char* kService = "org.freedesktop.secrets";

std::filesystem::path temp_folder(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

void qt_app() {
  if (QCoreApplication::instance() != nullptr) return;
  // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
  static int argc = 1;
  static char name[] = "velpra_keyring_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// Returns when the name has the wanted state or after ten seconds, without saying which; a caller
// that cares has to check.
void wait_for_service(bool registered) {
  auto bus = QDBusConnection::sessionBus();
  QEventLoop wait;
  QDBusServiceWatcher watcher(kService, bus,
                              registered ? QDBusServiceWatcher::WatchForRegistration
                                         : QDBusServiceWatcher::WatchForUnregistration);
  QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &wait, &QEventLoop::quit);
  QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &wait, &QEventLoop::quit);
  QTimer::singleShot(std::chrono::seconds(10), &wait, &QEventLoop::quit);
  // The state is asked for only after the watcher is connected, so a change between the question
  // and the loop still ends the wait.
  if (bus.interface()->isServiceRegistered(kService).value() != registered) wait.exec();
}

struct Rerun {
  // Stays -1 when popen fails. That does not decode as a normal exit, so the callers' checks fail.
  int status = -1;
  std::string output;
};

// The running test run again by itself, in a new process started through `launcher` (a command
// line prefix, may be empty).
Rerun run_this_test_again(const std::string& launcher) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // The link is resolved here because in the shell /proc/self/exe would name another program. The
  // filter is the exact suite and test name, so nothing else runs in the new process.
  const auto command = launcher + std::filesystem::read_symlink("/proc/self/exe").string() +
                       " --gtest_filter=" + test->test_suite_name() + "." + test->name() + " 2>&1";
  Rerun rerun;
  if (std::FILE* out = ::popen(command.c_str(), "r"); out != nullptr) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, out))
      rerun.output.append(buffer, n);
    rerun.status = ::pclose(out);
  }
  return rerun;
}

}  // namespace

TestKeyring::TestKeyring() {
  qt_app();
  home_ = temp_folder("velpra-keyring");
  if (home_.empty()) return;
  std::filesystem::create_directories(home_ / "data");
  std::filesystem::create_directories(home_ / "run");
  ::chmod((home_ / "run").c_str(), 0700);
  const auto command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + home_.string() +
                       " XDG_DATA_HOME=" + (home_ / "data").string() +
                       " XDG_RUNTIME_DIR=" + (home_ / "run").string() +
                       " gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1";
  // The daemon reads the password from its input; its starter returns once it runs.
  std::FILE* in = ::popen(command.c_str(), "w");
  if (in == nullptr) return;
  // pclose then closes the pipe, which ends the daemon's input, and waits for the starter.
  std::fputs("throw-away", in);
  ::pclose(in);
  // The daemon takes the Secret Service's name a moment after its starter returns.
  wait_for_service(true);
  // The bus is asked for the process id because popen gives none. An early return leaves pid_ at 0
  // and serving_ false, so stop() signals nothing.
  auto pid = QDBusConnection::sessionBus().interface()->servicePid(kService);
  if (!pid.isValid() || pid.value() == 0) return;
  pid_ = pid_t(pid.value());
  serving_ = true;
}

TestKeyring::~TestKeyring() {
  // The daemon is ended first, so it is not still using its home while the folder is removed.
  stop();
  std::error_code ignored;
  if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
}

void TestKeyring::stop() {
  if (pid_ > 0 && ::kill(pid_, SIGTERM) == 0) wait_for_service(false);
  // Clearing the id makes a second call harmless, as when the destructor follows an explicit
  // stop().
  pid_ = 0;
  serving_ = false;
}

void with_test_keyring(const std::function<void(TestKeyring&)>& body) {
  // The launcher below sets this variable, so the rerun arrives at the same call and takes this
  // branch instead of starting yet another rerun.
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
  std::ofstream(folder / "bus.conf") << bus_config(folder, BusServices::None);
  const Rerun rerun =
      run_this_test_again(std::string(kPrivateSession) + "=1 dbus-run-session --config-file=" +
                          (folder / "bus.conf").string() + " -- ");
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  // The shell reports 127 for a command it cannot find, so this check must come before the one
  // that treats a nonzero status as a failure.
  if (WIFEXITED(rerun.status) && WEXITSTATUS(rerun.status) == 127)
    GTEST_SKIP() << "No Secret Service started here: dbus-run-session (package dbus-daemon) is "
                    "missing";
  ASSERT_TRUE(WIFEXITED(rerun.status) && WEXITSTATUS(rerun.status) == 0) << rerun.output;
  // A skipped test still exits with 0, so the skip is recognized by GoogleTest's marker in the
  // output and passed on.
  if (rerun.output.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << rerun.output;
}

void without_qt_application(const std::function<void()>& body) {
  if (QCoreApplication::instance() == nullptr) {
    body();
    return;
  }
  // An earlier test of this process made one; in a process of its own the test makes none.
  const Rerun rerun = run_this_test_again("");
  ASSERT_TRUE(WIFEXITED(rerun.status) && WEXITSTATUS(rerun.status) == 0) << rerun.output;
}

void run_event_loop_until_done(const std::function<void(std::function<void()> done)>& start) {
  qt_app();
  QEventLoop loop;
  // The quit is queued, not called: done may run on another thread, or inside start before exec(),
  // where a direct quit would have no effect.
  start([&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
  loop.exec();
}

}  // namespace fw::testing
