// The portal's save dialog against a fake portal served on a private bus.
#include "framework/platform/qt/portal_save_dialog.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QThread>
#include <chrono>
#include <mutex>

#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/private_bus.h"

namespace fw::platform {
namespace {

using namespace std::chrono_literals;

// What the fake portal read from one SaveFile call, kept for the test to check after the answers
// are in.
struct SaveFileCall {
  QString parent, title, name, token;
  QByteArray folder;
  QString filter_signature;
  QStringList patterns;
};

// The glob patterns of the first filter of an a(sa(us)) argument.
QStringList filter_patterns(const QDBusArgument& filters) {
  QStringList out;
  filters.beginArray();
  // With an empty array there is no structure to open, so the result stays empty. Later filters
  // are not read.
  if (!filters.atEnd()) {
    filters.beginStructure();
    QString name;
    filters >> name;
    filters.beginArray();
    // Each rule's structure is closed before the next is opened, because the argument is a cursor
    // that moves only forward.
    while (!filters.atEnd()) {
      uint kind = 0;
      QString pattern;
      filters.beginStructure();
      filters >> kind >> pattern;
      filters.endStructure();
      out << pattern;
    }
    filters.endArray();
    filters.endStructure();
  }
  return out;
}

// The portal's side: records SaveFile and answers it at once with the scripted response.
class FakePortal final : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // Returning false tells QtDBus the message was not handled, and the caller then gets an error
    // reply.
    if (message.member() != QLatin1String("SaveFile")) return false;
    const auto args = message.arguments();
    SaveFileCall call;
    call.parent = args.value(0).toString();
    call.title = args.value(1).toString();
    // Nested maps arrive marshalled, so they need the cast before lookup.
    const auto options = qdbus_cast<QVariantMap>(args.value(2).value<QDBusArgument>());
    call.name = options.value("current_name").toString();
    call.token = options.value("handle_token").toString();
    call.folder = options.value("current_folder").toByteArray();
    if (options.contains("filters")) {
      const auto filters = options.value("filters").value<QDBusArgument>();
      // Taken before filter_patterns() moves the cursor, since the signature is that of the
      // element at the current position.
      call.filter_signature = filters.currentSignature();
      call.patterns = filter_patterns(filters);
    }
    // Builds the request path by the same rule as the client: ":1.7" becomes "1_7", followed by
    // the token. A difference here would leave the client waiting.
    QString sender = message.service().mid(1);
    sender.replace('.', '_');
    const QString path =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, call.token);
    {
      std::lock_guard lock(mutex);
      calls.push_back(call);
    }
    // The reply goes out first and the signal right behind it, so a client that began to listen
    // only after the reply could miss its answer.
    connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
    auto response =
        QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
    QVariantMap results;
    // Without URIs the key is left out altogether, as in the cancelled and ended cases.
    if (!uris.isEmpty()) results.insert("uris", uris);
    response << code << results;
    connection.send(response);
    return true;
  }
  std::mutex mutex;
  std::vector<SaveFileCall> calls;
  uint code = 0;
  QStringList uris;
};

// Asks and waits on the test's thread. The limit of 10 s turns a lost answer into a test failure
// instead of a hang.
SaveDialogAnswer answer_of(SaveDialogs& dialogs, const SaveDialogRequest& request) {
  auto answer = dialogs.ask(request).recv_blocking(10s);
  EXPECT_TRUE(answer.has_value());
  if (!answer) return std::unexpected(SaveDialogError{.detail = "no answer"});
  return std::move(*answer);
}

const SaveDialogRequest kRequest{.title = "Save as CBZ",
                                 .start_folder = "/home/reader/Downloads",
                                 .suggested_name = "Kestrel Bay 3.cbz",
                                 .extension = "cbz",
                                 .filter_label = "CBZ archive",
                                 .parent_window = "x11:3a00004"};

TEST(PortalSaveDialog, AsksThePortalAndGivesItsAnswer) {
  testing::offscreen_platform();
  testing::PrivateBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon is not available";
  auto server_bus =
      QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "portal-server");
  ASSERT_TRUE(server_bus.isConnected());
  FakePortal portal;
  QThread portal_thread;
  // The test thread sits in recv_blocking() without an event loop, so the portal handles its
  // messages on another thread.
  portal.moveToThread(&portal_thread);
  portal_thread.start();
  ASSERT_TRUE(server_bus.registerVirtualObject("/org/freedesktop/portal/desktop", &portal));
  ASSERT_TRUE(server_bus.registerService("org.freedesktop.portal.Desktop"));

  auto dialogs = make_portal_save_dialogs(bus.address());
  struct Case {
    uint code;
    QStringList uris;
    SaveDialogAnswer answer;
  };
  // In order: a chosen file whose escaped spaces must be decoded, a cancel that is an empty path
  // and no error, a dialog ended otherwise, and a URI that is not a local file.
  const Case cases[] = {
      {0, {"file:///home/reader/Downloads/Kestrel%20Bay%203.cbz"},
       std::optional<std::filesystem::path>("/home/reader/Downloads/Kestrel Bay 3.cbz")},
      {1, {}, std::optional<std::filesystem::path>()},
      {2, {}, std::unexpected(SaveDialogError{SaveDialogErrorKind::Failed, "the dialog was ended"})},
      {0, {"https://example.org/x.cbz"},
       std::unexpected(SaveDialogError{SaveDialogErrorKind::Failed,
                                       "the chosen file is not on this machine"})},
  };
  for (const auto& c : cases) {
    {
      // The script is set before the request is made, so the portal answers with this case's
      // values.
      std::lock_guard lock(portal.mutex);
      portal.code = c.code;
      portal.uris = c.uris;
    }
    const auto answer = answer_of(*dialogs, kRequest);
    // Must stop the test on a mismatch: the lines below read the value or the error on both sides.
    ASSERT_EQ(answer.has_value(), c.answer.has_value()) << c.code;
    if (answer) {
      EXPECT_EQ(*answer, *c.answer);
    } else {
      EXPECT_EQ(answer.error().kind, c.answer.error().kind);
      EXPECT_EQ(answer.error().detail, c.answer.error().detail);
    }
  }
  {
    std::lock_guard lock(portal.mutex);
    // One SaveFile for each of the four cases: none was skipped or sent twice.
    ASSERT_EQ(portal.calls.size(), std::size(cases));
    const auto& call = portal.calls.front();
    EXPECT_EQ(call.parent, "x11:3a00004");
    EXPECT_EQ(call.title, "Save as CBZ");
    EXPECT_EQ(call.name, "Kestrel Bay 3.cbz");
    // 22 characters and the terminating zero, which has to be part of the byte string.
    EXPECT_EQ(call.folder, QByteArray("/home/reader/Downloads\0", 23));
    EXPECT_EQ(call.filter_signature, "a(sa(us))");
    EXPECT_EQ(call.patterns, QStringList{"*.cbz"});
    EXPECT_NE(portal.calls[0].token, portal.calls[1].token) << "each request has its own path";
  }
  // The client goes first, while the bus and the portal still stand; then the object is
  // unregistered before its thread ends.
  dialogs.reset();
  server_bus.unregisterObject("/org/freedesktop/portal/desktop");
  portal_thread.quit();
  portal_thread.wait();
  // Lets go of this variable's reference to the connection before its name is dropped.
  server_bus = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus("portal-server");
}

// Nobody owns the portal's name on this bus, so SaveFile fails with an error that no_portal() must
// recognise.
TEST(PortalSaveDialog, WithoutAPortalTheAnswerSaysThereIsNoDialog) {
  testing::offscreen_platform();
  testing::PrivateBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon is not available";
  auto dialogs = make_portal_save_dialogs(bus.address());
  const auto answer = answer_of(*dialogs, kRequest);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, SaveDialogErrorKind::NoDialog) << display(answer.error());
}

}  // namespace
}  // namespace fw::platform
