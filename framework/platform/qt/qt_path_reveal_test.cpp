// Revealing a path: a file manager of the test's own on a private bus gets ShowItems; one that
// refuses, or none, gets the folder opened through a recording xdg-open first on PATH.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "framework/platform/path_reveal.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/private_bus.h"

namespace fw::platform {
namespace {

namespace fs = std::filesystem;

const QString kManager = QStringLiteral("org.freedesktop.FileManager1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

// Keeps each ShowItems call's arguments; answers with an error when told to.
class FileManager final : public QDBusVirtualObject {
 public:
  explicit FileManager(bool refuses) : refuses_(refuses) {}
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QLatin1String("ShowItems")) return false;
    {
      std::lock_guard lock(mutex);
      std::vector<std::string> call;
      for (const auto& item : message.arguments().value(0).toStringList())
        call.push_back(item.toStdString());
      call.push_back(message.arguments().value(1).toString().toStdString());
      calls.push_back(std::move(call));
    }
    connection.send(refuses_ ? message.createErrorReply(
                                   QStringLiteral("org.freedesktop.DBus.Error.Failed"), "no")
                             : message.createReply());
    return true;
  }
  std::mutex mutex;
  std::vector<std::vector<std::string>> calls;

 private:
  bool refuses_;
};

// The file manager on its own connection and thread, gone with the holder.
struct ServedManager {
  ServedManager(const std::string& address, bool refuses)
      : bus(QDBusConnection::connectToBus(QString::fromStdString(address), name)),
        manager(refuses) {
    manager.moveToThread(&thread);
    thread.start();
    registered = bus.isConnected() && bus.registerVirtualObject(kManagerPath, &manager) &&
                 bus.registerService(kManager);
  }
  ~ServedManager() {
    bus.unregisterService(kManager);
    bus.unregisterObject(kManagerPath);
    thread.quit();
    thread.wait();
    bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
  }
  std::size_t call_count() {
    std::lock_guard lock(manager.mutex);
    return manager.calls.size();
  }

  QString name = QStringLiteral("fake-file-manager");
  QDBusConnection bus;
  FileManager manager;
  QThread thread;
  bool registered = false;
};

// The revealer's calls still waiting for the bus's answer, or answered and not yet handled.
bool calls_pending() {
  return !QCoreApplication::instance()->findChildren<QDBusPendingCallWatcher*>().isEmpty();
}

std::string recorded_text(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

class PathReveal : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "velpra-reveal-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    fs::create_directories(folder / "bin");
    fs::create_directories(folder / "My Series");
    std::ofstream(folder / "My Series" / "vol 1.cbz") << "zip";
    {
      std::ofstream script(folder / "bin" / "xdg-open");
      script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record().string() << "'\n";
    }
    fs::permissions(folder / "bin" / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    const std::string with_ours = (folder / "bin").string() + ":" + (path ? path : "");
    ::setenv("PATH", with_ours.c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("XDG_CURRENT_DESKTOP");
  }
  void TearDown() override { fs::remove_all(folder); }

  fs::path record() const { return folder / "opened.txt"; }
  fs::path file() const { return folder / "My Series" / "vol 1.cbz"; }

  fs::path folder;
  fw::testing::OffscreenApp app;
};

TEST_F(PathReveal, TheFileManagerShowsTheFileSelected) {
  fw::testing::PrivateBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon is not available";
  ServedManager served(bus.address(), false);
  ASSERT_TRUE(served.registered);

  ASSERT_TRUE(reveal_path_on_desktop(file(), bus.address()));
  ASSERT_TRUE(app.run_until([&] { return served.call_count() == 1; }, 5));
  {
    std::lock_guard lock(served.manager.mutex);
    EXPECT_EQ(served.manager.calls.front(),
              (std::vector<std::string>{
                  "file://" + (folder / "My%20Series" / "vol%201.cbz").string(), ""}));
  }
  // Nothing else is opened once the file manager's answer was handled.
  ASSERT_TRUE(app.run_until([] { return !calls_pending(); }, 5));
  EXPECT_EQ(recorded_text(record()), "");
}

TEST_F(PathReveal, WithoutAFileManagerTheFolderOpens) {
  fw::testing::PrivateBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon is not available";
  for (bool refusing : {true, false}) {
    fs::remove(record());
    std::optional<ServedManager> served;
    if (refusing) served.emplace(bus.address(), true);
    ASSERT_TRUE(reveal_path_on_desktop(file(), bus.address()));
    EXPECT_TRUE(app.run_until([&] { return !recorded_text(record()).empty(); }, 5)) << refusing;
    // The folder, not the file: the desktop's opener may or may not encode the space.
    const std::string opened = recorded_text(record());
    EXPECT_TRUE(opened.starts_with("file://" + folder.string() + "/My")) << opened;
    EXPECT_EQ(opened.find("vol"), std::string::npos) << opened;
  }
}

TEST_F(PathReveal, AMissingPathAsksNothing) {
  // Refused at once: nothing waits for an answer, and nothing was opened.
  EXPECT_FALSE(reveal_path_on_desktop(folder / "gone.cbz", std::nullopt));
  EXPECT_FALSE(calls_pending());
  EXPECT_EQ(recorded_text(record()), "");
}

}  // namespace
}  // namespace fw::platform
