// The portal's file chooser against a fake portal served on a private bus.
#include "framework/platform/qt/portal_file_chooser.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>
#include <chrono>
#include <mutex>

#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/private_bus.h"

namespace fw::platform {
namespace {

using namespace std::chrono_literals;
using Paths = std::vector<std::filesystem::path>;

// One call as the portal received it, with the filters already unpacked so that a test can compare
// plain values.
struct ChooserCall {
  QString method, parent, title;
  QVariantMap options;
  // The D-Bus type of the filter list, taken before the first element is read because it depends
  // on the reading position.
  QString filter_signature;
  std::vector<std::pair<QString, QStringList>> filters;  // name and glob patterns
  QString current_filter;                                // its name
};

// Walks one (sa(us)) by hand instead of using the operators of PortalFilter, so an error shared by
// writer and reader cannot hide.
std::pair<QString, QStringList> read_filter(const QDBusArgument& in) {
  std::pair<QString, QStringList> filter;
  in.beginStructure();
  in >> filter.first;
  in.beginArray();
  while (!in.atEnd()) {
    uint kind = 0;
    QString pattern;
    in.beginStructure();
    in >> kind >> pattern;
    in.endStructure();
    // A rule of another kind is read but not kept; skipping the read would put the rest of the
    // array out of step.
    if (kind == 0) filter.second << pattern;
  }
  in.endArray();
  in.endStructure();
  return filter;
}

// The portal's side: records OpenFile and SaveFile and answers each at once with the scripted
// response; answers the chooser's version; or, as a portal without a chooser backend, knows no
// chooser at all.
class FakePortal final : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  // Returning true means a reply was sent; false leaves QtDBus to answer with an error. The lock
  // is held throughout because the test thread changes the script and reads the calls under the
  // same mutex.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    std::lock_guard lock(mutex);
    // Comes first, so without a backend the version query is refused as well as the two chooser
    // methods.
    if (!backend) {
      connection.send(message.createErrorReply(
          "org.freedesktop.DBus.Error.UnknownMethod",
          "No such interface \"org.freedesktop.portal.FileChooser\""));
      return true;
    }
    if (message.member() == QLatin1String("Get")) {
      // The Get method of D-Bus properties returns a variant, hence the extra QDBusVariant around
      // the number.
      connection.send(message.createReply(QVariant::fromValue(QDBusVariant(version))));
      return true;
    }
    if (message.member() != QLatin1String("OpenFile") &&
        message.member() != QLatin1String("SaveFile"))
      return false;
    const auto args = message.arguments();
    ChooserCall call;
    call.method = message.member();
    call.parent = args.value(0).toString();
    call.title = args.value(1).toString();
    call.options = qdbus_cast<QVariantMap>(args.value(2).value<QDBusArgument>());
    if (call.options.contains("filters")) {
      const auto filters = call.options.value("filters").value<QDBusArgument>();
      call.filter_signature = filters.currentSignature();
      filters.beginArray();
      while (!filters.atEnd()) call.filters.push_back(read_filter(filters));
      filters.endArray();
    }
    if (call.options.contains("current_filter"))
      call.current_filter =
          read_filter(call.options.value("current_filter").value<QDBusArgument>()).first;
    // Derives the same path as the chooser does, from the caller's unique name and its token:
    // ":1.5" with velpra0 ends in 1_5/velpra0. As the returned handle then equals the expected
    // path, the chooser keeps its first subscription.
    QString sender = message.service().mid(1);
    sender.replace('.', '_');
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                             .arg(sender, call.options.value("handle_token").toString());
    // Recorded before anything is sent, so a test that has its answer also finds the call in the
    // list.
    calls.push_back(call);
    connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
    // Sent straight after the reply, which works only because the chooser listens before it calls.
    auto response = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
    QVariantMap results;
    // Without URIs the key is missing altogether, which the chooser must read as an empty list.
    if (!uris.isEmpty()) results.insert("uris", uris);
    response << code << results;
    connection.send(response);
    return true;
  }
  std::mutex mutex;
  std::vector<ChooserCall> calls;
  bool backend = true;
  // High enough for folders, which need 3, until a test lowers it.
  uint version = 4;
  // A cancel, unless respond() sets something else.
  uint code = 1;
  QStringList uris;
};

// A fake portal on a private bus, and a chooser that talks to it.
class PortalFileChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::offscreen_platform();
    if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon is not available";
    server_bus = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "portal-server");
    ASSERT_TRUE(server_bus.isConnected());
    // The portal answers on its own thread, since the test thread blocks while it waits for an
    // answer.
    portal.moveToThread(&portal_thread);
    portal_thread.start();
    // Nothing connects yet: the chooser opens its connection on the first ask().
    chooser = make_portal_file_chooser(bus.address());
  }
  // The chooser goes first, so its listener stops while the bus and the portal still exist. This
  // also runs after a skipped SetUp, when the chooser is null and the portal thread was never
  // started.
  void TearDown() override {
    chooser.reset();
    if (portal_thread.isRunning()) {
      server_bus.unregisterObject("/org/freedesktop/portal/desktop");
      portal_thread.quit();
      portal_thread.wait();
    }
    // A connection closes only when no QDBusConnection refers to it, so this copy is dropped
    // before the name is disconnected.
    server_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus("portal-server");
  }
  // Kept out of SetUp so that a test can first ask with nobody on the bus. The object is
  // registered before the service name, so whoever finds the name also finds the object.
  void serve() {
    ASSERT_TRUE(server_bus.registerVirtualObject("/org/freedesktop/portal/desktop", &portal));
    ASSERT_TRUE(server_bus.registerService("org.freedesktop.portal.Desktop"));
  }
  // Scripts the answer for all later requests, until it is called again.
  void respond(uint code, QStringList uris = {}) {
    std::lock_guard lock(portal.mutex);
    portal.code = code;
    portal.uris = std::move(uris);
  }
  // Two results are nested here: the outer one says whether an answer came within the time, the
  // inner one is the answer itself. The wait is longer than the 5 seconds of one portal call, so a
  // single timeout would still be reported as an answer.
  ChooserAnswer ask(const FileChooserRequest& request) {
    auto answer = chooser->ask(request).recv_blocking(10s);
    EXPECT_TRUE(answer.has_value()) << "the chooser never answered";
    if (!answer) return std::unexpected(ChooserError{.detail = "no answer"});
    return std::move(*answer);
  }
  std::vector<ChooserCall> calls() {
    std::lock_guard lock(portal.mutex);
    return portal.calls;
  }

  // Members are destroyed in reverse order, so the bus goes last.
  testing::PrivateBus bus;
  QDBusConnection server_bus{QString()};
  FakePortal portal;
  QThread portal_thread;
  std::shared_ptr<FileChooser> chooser;
};

TEST_F(PortalFileChooserTest, AnOpenRequestArrivesWithItsOptions) {
  serve();
  const FileChooserRequest request{
      .multiple = true,
      .title = "Open files",
      .accept_label = "Add to the library",
      .filters = {{"Supported files", {extension_glob("cbz"), extension_glob("zip")}},
                  {"All files", {"*"}}},
      .current_filter = 0,
      .start_folder = "/srv/comics",
      .parent_window = "x11:3a00004"};
  // A cancel is enough, since this test looks at what was sent; it counts as a value, so the
  // assertions on ask() hold.
  respond(1);
  ASSERT_TRUE(ask(request));
  const auto got = calls();
  ASSERT_EQ(got.size(), 1u);
  const auto& call = got.front();
  EXPECT_EQ(call.method, "OpenFile");
  EXPECT_EQ(call.parent, "x11:3a00004");
  EXPECT_EQ(call.title, "Open files");
  EXPECT_EQ(call.options.value("accept_label").toString(), "Add to the library");
  EXPECT_EQ(call.options.value("multiple"), QVariant(true));
  // The request does not set modal, so this checks its default.
  EXPECT_EQ(call.options.value("modal"), QVariant(true));
  EXPECT_FALSE(call.options.contains("directory"));
  // The length is given because a plain C string would end before the NUL: 11 bytes of path and 1
  // zero make 12.
  EXPECT_EQ(call.options.value("current_folder").toByteArray(), QByteArray("/srv/comics\0", 12));
  EXPECT_EQ(call.filter_signature, "a(sa(us))");
  using Filter = std::pair<QString, QStringList>;
  EXPECT_EQ(call.filters, (std::vector<Filter>{{"Supported files", {"*.[cC][bB][zZ]", "*.[zZ][iI][pP]"}},
                                               {"All files", {"*"}}}));
  // Index 0 of the request arrives as the first filter itself, recognised here by its name.
  EXPECT_EQ(call.current_filter, "Supported files");

  // A folder asks for folders; a save carries the name and the folder as bytes with their NUL.
  ASSERT_TRUE(ask({.pick = ChooserPick::Folders, .title = "Select a folder"}));
  ASSERT_TRUE(ask({.save = true,
                   .title = "Save as",
                   .start_folder = "/home/reader/caf\xe9",
                   .suggested_name = "Kestrel Bay 3.cbz"}));
  const auto later = calls();
  ASSERT_EQ(later.size(), 3u);
  EXPECT_EQ(later[1].method, "OpenFile");
  EXPECT_EQ(later[1].options.value("directory"), QVariant(true));
  EXPECT_EQ(later[2].method, "SaveFile");
  EXPECT_EQ(later[2].options.value("current_name").toString(), "Kestrel Bay 3.cbz");
  // 17 bytes of path and the NUL make 18. The byte E9 alone is not UTF-8, so a conversion to text
  // on the way would change it.
  EXPECT_EQ(later[2].options.value("current_folder").toByteArray(),
            QByteArray("/home/reader/caf\xe9\0", 18));
  EXPECT_FALSE(later[2].options.contains("filters"));
  EXPECT_NE(later[0].options.value("handle_token"), later[1].options.value("handle_token"))
      << "each request has its own path";
}

TEST_F(PortalFileChooserTest, ResponsesBecomeChosenCancelledOrFailed) {
  serve();
  struct Case {
    uint code;
    QStringList uris;
    ChooserAnswer answer;
  };
  // The second and third cases must stay distinct: code 0 without URIs is an empty list, code 1 is
  // no list at all. The last one has the code for success but a web address, which names no local
  // file.
  const Case cases[] = {
      {0,
       {"file:///home/reader/Kestrel%20Bay%203.cbz", "file:///home/reader/caf%E9.cbz"},
       std::optional(Paths{"/home/reader/Kestrel Bay 3.cbz", "/home/reader/caf\xe9.cbz"})},
      {0, {}, std::optional(Paths{})},
      {1, {}, std::optional<Paths>()},
      {2, {}, std::unexpected(ChooserError{ChooserErrorKind::Failed, "the chooser ended the request"})},
      {0,
       {"https://example.org/x.cbz"},
       std::unexpected(
           ChooserError{ChooserErrorKind::Failed, "the chosen file is not on this machine"})},
  };
  for (const auto& c : cases) {
    respond(c.code, c.uris);
    const auto answer = ask({.multiple = true});
    // Checked first and fatally, because the lines below read either the value or the error of
    // both sides.
    ASSERT_EQ(answer.has_value(), c.answer.has_value()) << c.code;
    if (answer) {
      EXPECT_EQ(*answer, *c.answer) << c.code;
    } else {
      EXPECT_EQ(answer.error().kind, c.answer.error().kind) << c.code;
      EXPECT_EQ(answer.error().detail, c.answer.error().detail);
    }
  }
}

// The steps build on each other: no service, then a service without a backend, then a chooser of
// version 2.
TEST_F(PortalFileChooserTest, WhatNoChooserCanServeIsUnavailable) {
  // True only for an error of kind Unavailable; a cancel or a Failed error gives false.
  const auto unavailable = [&](const FileChooserRequest& request) {
    const auto answer = ask(request);
    return !answer && answer.error().kind == ChooserErrorKind::Unavailable;
  };
  // Nobody on the bus.
  EXPECT_TRUE(unavailable({}));
  EXPECT_TRUE(unavailable({.save = true}));
  serve();
  {
    std::lock_guard lock(portal.mutex);
    portal.backend = false;
  }
  EXPECT_TRUE(unavailable({}));
  EXPECT_TRUE(unavailable({.pick = ChooserPick::Folders}));
  {
    std::lock_guard lock(portal.mutex);
    portal.backend = true;
    // One below the first version that can choose folders.
    portal.version = 2;
  }
  EXPECT_TRUE(unavailable({.pick = ChooserPick::Folders}));
  // Refused in ask() itself, so the portal never hears of it.
  EXPECT_TRUE(unavailable({.pick = ChooserPick::FilesAndFolders}));
  // The fake portal records only OpenFile and SaveFile calls it accepts, so the version queries
  // and the refused calls above do not count.
  EXPECT_TRUE(calls().empty()) << "nothing was shown";
  respond(1);
  EXPECT_FALSE(unavailable({})) << "version 2 still opens files";
}

// An ASCII letter becomes a pair in brackets, lower case first, while digits and dots stay as they
// are. The glob characters *, ? and [ are put in brackets to match themselves, and bytes outside
// ASCII are copied without a case pair.
TEST(ExtensionGlob, MatchesTheExtensionInAnyCase) {
  EXPECT_EQ(extension_glob("cbz"), "*.[cC][bB][zZ]");
  EXPECT_EQ(extension_glob("Mp4"), "*.[mM][pP]4");
  EXPECT_EQ(extension_glob("tar.gz"), "*.[tT][aA][rR].[gG][zZ]");
  EXPECT_EQ(extension_glob("a*?[b"), "*.[aA][*][?][[][bB]");
  EXPECT_EQ(extension_glob("caf\xc3\xa9"), "*.[cC][aA][fF]\xc3\xa9");
}

}  // namespace
}  // namespace fw::platform
