#pragma once
// A GNOME keyring of a test's own, on a D-Bus of its own: a throw-away home, unlocked with a
// throw-away password, so the user's own keyring is never touched and no other keyring is
// started in its place. Needs gnome-keyring-daemon and dbus-run-session; the test is skipped
// without them.

#include <sys/types.h>

#include <filesystem>
#include <functional>

namespace fw::testing {

class TestKeyring {
 public:
  // Starts the daemon on the session bus; a Qt application is made first when none runs.
  TestKeyring();
  ~TestKeyring();
  TestKeyring(const TestKeyring&) = delete;
  TestKeyring& operator=(const TestKeyring&) = delete;

  bool serving() const { return serving_; }
  // Ends the daemon and returns once the bus has seen it go.
  void stop();

 private:
  std::filesystem::path home_;
  pid_t pid_ = 0;
  bool serving_ = false;
};

// Runs `body` against a keyring of its own. The running test is run again by itself under
// dbus-run-session on a bus that starts no services; `body` runs there. Call it from a test body
// only.
void with_test_keyring(const std::function<void(TestKeyring&)>& body);

// Runs `body` where no Qt application runs, so that nothing reaches a keyring: here when none was
// made in this process yet, otherwise in the running test run again by itself. Call it from a
// test body only.
void without_qt_application(const std::function<void()>& body);

// Runs the application's event loop until `done` is called from any thread.
void run_event_loop_until_done(const std::function<void(std::function<void()> done)>& start);

}  // namespace fw::testing
