/*
 * Exercises the guard over real Unix sockets in scratch folders, mostly with both roles played
 * inside one process. Where the guard's own counterpart would be too well behaved, raw helpers
 * take its place: one speaks as a client with arbitrary bytes, the other holds the name and
 * answers as told. Records are read straight from the receiver or followed through a test app to
 * the bus, the links and the windows. Foreign users are imitated by changing the trusted user id,
 * and a forked child covers the real case when run as root.
 */
#include "ui-library/use/instance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "framework/app/test_app.h"
#include "ui-library/testing/fake_windows.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/use/bus.h"
#include "ui-library/use/links.h"

namespace vorl::use {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

constexpr std::string_view kId = "com.dunmar.velpra";

// Trusts the process's own user id, so two guards in one process accept each other. The 300 ms
// time-out keeps the cases that wait for it short.
GuardPlace place_in(const std::filesystem::path& folder) {
  return GuardPlace{folder, std::to_string(::getuid()), static_cast<std::uint32_t>(::getuid()),
                    300ms};
}

// The structure starts zeroed and at most one byte less than the field is copied, so the path ends
// in a NUL. A longer path would be cut, so tests need short folder names.
sockaddr_un address_of(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// Connects as a raw client, sends `bytes` (closing its sending side unless `keep_open`) and
// returns everything the other side sends until it closes or the time-out passes.
std::string talk(const std::filesystem::path& path, std::string_view bytes,
                 bool keep_open = false) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  auto address = address_of(path);
  // Passes the size of the whole structure where the guard passes an exact length; the kernel
  // reads a path name up to its NUL, so both reach the same file.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return "(no connection)";
  }
  // Much longer than the guard's 300 ms, so the guard closes first and an empty result means a
  // refusal rather than impatience here.
  timeval tv{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  while (!bytes.empty()) {
    auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // The guard may close before it has read everything, as with an oversized message; the rest is
    // then given up and the answer is still read.
    if (n <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // Closes only the sending direction: the guard sees the end of the stream while its answer can
  // still come back.
  if (!keep_open) ::shutdown(fd, SHUT_WR);
  std::string got;
  char buffer[256];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) got.append(buffer, n);
  ::close(fd);
  return got;
}

// Waits (really, with a bound) for the next record of a running guard.
std::optional<SecondInstance> next_record(Primary& primary) {
  // 400 rounds of 5 ms allow about 2 s. Polling is needed because the guard answers "ok" before it
  // puts the record into the channel, so a finished handover does not mean that the record is
  // there yet.
  for (int i = 0; i < 400; ++i) {
    if (auto record = primary.receiver.try_recv()) return record;
    std::this_thread::sleep_for(5ms);
  }
  return std::nullopt;
}

// A holder of the name that is not a guard: answers one connection with `answer`, or never.
class FakeHolder {
 public:
  FakeHolder(const std::filesystem::path& path, std::optional<std::string> answer) {
    // Binding and listening are done before the thread starts, so a client can connect as soon as
    // the constructor returns, even if accept has not been reached.
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    auto address = address_of(path);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 4);
    thread_ = std::thread([this, answer] {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buffer[4096];
      ::recv(c, buffer, sizeof buffer, 0);
      if (answer) {
        ::send(c, answer->data(), answer->size(), MSG_NOSIGNAL);
        ::close(c);
      } else {
        // Twice the 300 ms time-out of place_in, so the waiting side gives up first and does not
        // merely see the stream end.
        std::this_thread::sleep_for(600ms);
        ::close(c);
      }
    });
  }
  // Joins first, since the thread still uses the descriptor. The thread leaves accept only once a
  // client comes, so a test that makes a holder must also connect to it, or this blocks.
  ~FakeHolder() {
    thread_.join();
    ::close(fd_);
  }

 private:
  int fd_;
  std::thread thread_;
};

TEST(SingleInstance, NamesComeFromTheIdentifierAndTheUser) {
  EXPECT_EQ(sanitize_pipe_name_part("com.dunmar.velpra"), "com.dunmar.velpra");
  EXPECT_EQ(sanitize_pipe_name_part("main user"), "main_user");
  EXPECT_EQ(sanitize_pipe_name_part("caf\xC3\xA9"), "caf_");
  // The four-byte character and the slash give one "_" each.
  EXPECT_EQ(sanitize_pipe_name_part("\xF0\x9F\x98\x80/x"), "__x");
  EXPECT_EQ(sanitize_pipe_name_part(""), "app");
  EXPECT_EQ(guard_socket_path(GuardPlace{"/run/user/1000", "1000", 1000}, ""),
            "/run/user/1000/app-1000.sock");
}

TEST(SingleInstance, TheHandshakeIsOneCompactJsonLine) {
  const std::vector<std::string> args = {"a", "b \"c\""};
  EXPECT_EQ(
      handshake_message(args, std::filesystem::path("/home/u/Comics")),
      R"({"magic":"vorl-use/single-instance/1","args":["a","b \"c\""],"cwd":"/home/u/Comics"})"
      "\n");
  EXPECT_EQ(handshake_message({}, std::nullopt),
            R"({"magic":"vorl-use/single-instance/1","args":[],"cwd":null})"
            "\n");
  // A name that is not UTF-8 also goes with its bytes, escaped; the texts stay as they were.
  const std::vector<std::string> latin1 = {"caf\xE9 latin1.cbz", "100%.cbz"};
  // Only the first argument is ill-formed, yet both appear in "raw_args", and the percent sign of
  // the second becomes "%25" so that unescaping restores it.
  EXPECT_EQ(handshake_message(latin1, std::filesystem::path("/home/\xE9t\xE9")),
            "{\"magic\":\"vorl-use/single-instance/1\",\"args\":[\"caf\uFFFD latin1.cbz\","
            "\"100%.cbz\"],\"cwd\":\"/home/\uFFFDt\uFFFD\",\"raw_args\":[\"caf%E9 latin1.cbz\","
            "\"100%25.cbz\"],\"raw_cwd\":\"/home/%E9t%E9\"}\n");
}

TEST(SingleInstance, ArgumentsAndAFolderThatAreNotUtf8ArriveWithTheirBytes) {
  vorl::testing::ScratchFolder folder;
  const auto place = place_in(folder.path());
  auto first = single_instance_guard_at(place, kId, {}, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<Primary>(first));
  // The first name forces the escaped list for all four. The last one already contains "%E9" as
  // plain text and must not come back as the byte 0xE9.
  const std::vector<std::string> args = {"caf\xE9 latin1.cbz", "100%.cbz", "\xC3\xA9t\xC3\xA9",
                                         "file:///b/caf%E9.cbz"};
  const std::filesystem::path cwd("/home/u/\xE9t\xE9");
  EXPECT_TRUE(std::holds_alternative<HandedOver>(single_instance_guard_at(place, kId, args, cwd)));
  // The comparison is by bytes, so a replacement character in any argument or in the folder would
  // fail it.
  EXPECT_EQ(next_record(std::get<Primary>(first)), (SecondInstance{args, cwd}));
}

TEST(SingleInstance, ALaterStartHandsItsArgumentsToTheRunningInstance) {
  vorl::testing::ScratchFolder folder;
  const auto place = place_in(folder.path());
  auto first = single_instance_guard_at(place, kId, {}, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<Primary>(first));
  // One argument with "://" and one without, to tell links from plain names.
  const std::vector<std::string> args = {"a://b", "notes.txt"};
  auto second = single_instance_guard_at(place, kId, args, std::filesystem::path("/work"));
  EXPECT_TRUE(std::holds_alternative<HandedOver>(second));

  fw::TestApp t;
  std::vector<SecondInstance> published;
  auto subscription = subscribe<SecondInstance>(
      [&](const auto&, const SecondInstance& record, fw::App&) { published.push_back(record); },
      t.app());
  auto links = t.update([](fw::App& app) { return opened_urls_list(app); });
  // The role is handed to the app only after the second start has finished, so this also shows
  // that a record waits in the channel until somebody receives.
  t.update([&](fw::App& app) { on_second_instance(std::move(first), app); });
  ASSERT_TRUE(t.run_until([&] { return !published.empty(); }));
  // Lets remaining work finish before the count is checked, so that a record published twice would
  // be seen.
  t.run_until_parked();
  EXPECT_THAT(published, ElementsAre(SecondInstance{args, std::filesystem::path("/work")}));
  EXPECT_EQ(links.get_untracked(t.app()).back(), "a://b");
}

TEST(SingleInstance, ADeliveredStartBringsTheActiveOrElseTheFirstWindowForward) {
  struct Case {
    const char* what;
    std::vector<WindowId> open;
    std::optional<WindowId> active;
    std::vector<std::string> requests;
  };
  // The requests are compared in order: the app is activated before the window.
  const Case cases[] = {
      {"the active window", {8, 9}, 9, {"activate app", "activate 9"}},
      {"no active window: the first", {8, 9}, std::nullopt, {"activate app", "activate 8"}},
      {"no window at all", {}, std::nullopt, {"activate app"}},
  };
  for (const auto& c : cases) {
    // A new app and new windows for each case, so no request or record carries over to the next.
    fw::TestApp t;
    auto windows = std::make_shared<vorl::testing::FakeWindows>();
    for (WindowId id : c.open) windows->window_map[id] = {};
    windows->active = c.active;
    std::vector<SecondInstance> published;
    auto subscription = subscribe<SecondInstance>(
        [&](const auto&, const SecondInstance& record, fw::App&) { published.push_back(record); },
        t.app());
    auto links = t.update([&](fw::App& app) {
      // Must be set before the delivery, which looks the window system up in the app.
      set_window_system(app, windows);
      return opened_urls_list(app);
    });
    // Calls the delivery directly, without a socket or a guard. With no arguments the record is
    // still published, while the list of links stays empty.
    t.update([](fw::App& app) { deliver_second_instance(SecondInstance{{}, std::nullopt}, app); });
    t.run_until_parked();
    EXPECT_EQ(windows->requests, c.requests) << c.what;
    EXPECT_THAT(published, ElementsAre(SecondInstance{{}, std::nullopt})) << c.what;
    EXPECT_TRUE(links.get_untracked(t.app()).empty()) << c.what << ": a start without links";
  }
}

TEST(SingleInstance, MalformedMessagesAreClosedWithoutAnAnswer) {
  vorl::testing::ScratchFolder folder;
  const auto place = place_in(folder.path());
  // One guard serves all the cases, so each later answer also shows that the rejections before it
  // did not end the accept loop.
  auto role = single_instance_guard_at(place, kId, {}, std::nullopt);
  auto& primary = std::get<Primary>(role);
  const auto path = guard_socket_path(place, kId);
  // The correct magic goes into the other JSON objects, so each of them is rejected for the reason
  // its label names.
  const std::string magic = R"("magic":"vorl-use/single-instance/1")";
  struct Case {
    const char* what;
    std::string message;
    bool keep_open = false;
  };
  // Two cases depend on how a line is read. The one without a line feed is complete JSON and would
  // be accepted if the sender closed its side; kept open, it runs into the 300 ms time-out. The
  // oversized one has 1,100,000 letters against a limit of 1,048,576 bytes, so the line is cut
  // inside a string and no longer parses.
  const Case cases[] = {
      {"another magic", R"({"magic":"vorl-use/single-instance/2","args":[]})"
                        "\n"},
      {"an argument that is a number", "{" + magic +
                                           R"(,"args":["a",1]})"
                                           "\n"},
      {"no args", "{" + magic + "}\n"},
      {"not JSON", "hello\n"},
      {"trailing text", "{" + magic +
                            R"(,"args":[]} x)"
                            "\n"},
      {"not UTF-8", "{" + magic + ",\"args\":[\"\xff\"]}\n"},
      {"fewer raw arguments than arguments", "{" + magic +
                                                 R"(,"args":["a","b"],"raw_args":["a"]})"
                                                 "\n"},
      {"a raw argument that is not a text", "{" + magic +
                                                R"(,"args":["a"],"raw_args":[null]})"
                                                "\n"},
      {"no line feed, the connection kept open", "{" + magic + R"(,"args":[]})", true},
      {"over 1 MiB", "{" + magic + R"(,"args":[")" + std::string(1'100'000, 'x') + "\"]}\n"},
  };
  for (const auto& c : cases) {
    // An empty text means connected and closed without an answer; a failed connect would give "(no
    // connection)" and fail the comparison.
    EXPECT_EQ(talk(path, c.message, c.keep_open), "") << c.what;
  }
  // A "cwd" that is a number does not reject the message; the folder just stays unknown.
  EXPECT_EQ(talk(path, "{" + magic +
                           R"(,"args":["ok"],"cwd":7})"
                           "\n"),
            "ok\n");
  // Records arrive in order, so if this is the first one, none of the messages above produced any.
  EXPECT_EQ(next_record(primary), (SecondInstance{{"ok"}, std::nullopt}))
      << "no rejected message reached the running instance";
}

TEST(SingleInstance, ALaterStartTrustsOnlyTheAnswerOk) {
  struct Case {
    const char* what;
    std::optional<std::string> answer;
    bool handed_over;
  };
  // Only white space after the word is forgiven. A missing line feed is fine once the stream has
  // ended, while a blank in front or a longer word is not.
  const Case cases[] = {
      {"ok", "ok\n", true},
      {"ok, carriage return", "ok\r\n", true},
      {"ok and the end of the stream", "ok", true},
      {"a blank before ok", " ok\n", false},
      {"another word", "okay\n", false},
      {"ok and many blanks", "ok" + std::string(30, ' ') + "\n", true},
      {"no answer in time", std::nullopt, false},
  };
  for (const auto& c : cases) {
    // A separate folder for each case, because the fake holder leaves its socket file behind and
    // the next one could not bind to the same name.
    vorl::testing::ScratchFolder folder;
    const auto place = place_in(folder.path());
    // Has to exist before the guard runs; otherwise the guard would find the name free and become
    // the holder itself.
    FakeHolder holder(guard_socket_path(place, kId), c.answer);
    auto role = single_instance_guard_at(place, kId, {}, std::nullopt);
    EXPECT_EQ(std::holds_alternative<HandedOver>(role), c.handed_over) << c.what;
    // A failed handover ends as Unguarded and not as Primary, since the name still belongs to the
    // holder.
    EXPECT_EQ(std::holds_alternative<Unguarded>(role), !c.handed_over) << c.what;
  }
}

TEST(SingleInstance, ANameLeftBehindByAnEndedHolderIsTakenOver) {
  vorl::testing::ScratchFolder folder;
  const auto place = place_in(folder.path());
  const auto path = guard_socket_path(place, kId);
  // Bound but never listening, then closed: closing a socket does not remove its file, so this
  // leaves what a crashed instance would. The guard's connect is refused, it unlinks the name, and
  // its second attempt binds.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  auto address = address_of(path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  // Checks the starting condition, since without the leftover file the guard would succeed on its
  // first bind and the test would show nothing.
  ASSERT_TRUE(std::filesystem::exists(path));
  auto role = single_instance_guard_at(place, kId, {}, std::nullopt);
  EXPECT_TRUE(std::holds_alternative<Primary>(role));
}

TEST(SingleInstance, AHolderThatStaysBusyLeavesTheStartUnguardedAndKeepsItsName) {
  vorl::testing::ScratchFolder folder;
  const auto place = place_in(folder.path());
  const auto path = guard_socket_path(place, kId);
  int holder = ::socket(AF_UNIX, SOCK_STREAM, 0);
  auto address = address_of(path);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A backlog of 0 keeps the queue as short as the system allows.
  ASSERT_EQ(::listen(holder, 0), 0);
  // A holder that accepts nobody: its queue fills, and every later connection is refused as busy.
  std::vector<int> waiting;
  // Connects until the system reports a full queue, so the test does not depend on how many
  // connections a backlog of 0 admits; 64 is only an upper bound.
  for (int i = 0; i < 64; ++i) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      // Confirms that a full queue shows as EAGAIN, the error on which the guard waits and
      // retries.
      ASSERT_EQ(errno, EAGAIN);
      break;
    }
    waiting.push_back(fd);
  }
  const std::vector<std::string> args = {"a://b"};
  // Takes about 3 s, because the guard uses up all of its 60 waits of 50 ms before it gives up.
  auto role = single_instance_guard_at(place, kId, args, std::nullopt);
  EXPECT_TRUE(std::holds_alternative<Unguarded>(role));
  EXPECT_TRUE(std::filesystem::exists(path)) << "a busy holder is not taken for a gone one";
  for (int fd : waiting) ::close(fd);
  ::close(holder);
}

TEST(SingleInstance, PeersOfAnotherUserAreRefusedInBothDirections) {
  vorl::testing::ScratchFolder folder;
  auto trusting_another = place_in(folder.path());
  // No second account is needed: the real peer has this process's user id, which now differs from
  // the trusted one. Taking the name still succeeds, since user ids are compared only once a
  // connection exists.
  trusting_another.trusted_uid = ::getuid() + 1;
  auto role = single_instance_guard_at(trusting_another, kId, {}, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<Primary>(role));
  const std::vector<std::string> args = {"secret://x"};
  // This start trusts its own user and so sends its message, but the other side closes without an
  // "ok".
  EXPECT_TRUE(std::holds_alternative<Unguarded>(
      single_instance_guard_at(place_in(folder.path()), kId, args, std::nullopt)))
      << "the running instance refuses a peer of another user";

  vorl::testing::ScratchFolder other;
  auto running = single_instance_guard_at(place_in(other.path()), kId, {}, std::nullopt);
  auto& primary = std::get<Primary>(running);
  auto suspicious = place_in(other.path());
  // Now the later start is the one that distrusts. It closes after connecting and before sending,
  // so the running instance reads an empty line and rejects it.
  suspicious.trusted_uid = ::getuid() + 1;
  EXPECT_TRUE(std::holds_alternative<Unguarded>(
      single_instance_guard_at(suspicious, kId, args, std::nullopt)))
      << "a later start refuses a holder of another user";
  EXPECT_EQ(talk(guard_socket_path(place_in(other.path()), kId),
                 handshake_message(std::vector<std::string>{"mine"}, std::nullopt)),
            "ok\n");
  EXPECT_EQ(next_record(primary), (SecondInstance{{"mine"}, std::nullopt}))
      << "nothing was sent to the holder it refused";
}

// The folder and the socket are opened to everyone so that the child can connect at all. Otherwise
// talk would return "(no connection)", which is not "ok" either, and the test would pass without
// the guard having checked anything.
TEST(SingleInstance, ARealPeerOfAnotherUserGetsNoAnswer) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
  vorl::testing::ScratchFolder folder;
  ::chmod(folder.path().c_str(), 0755);
  const auto place = place_in(folder.path());
  auto role = single_instance_guard_at(place, kId, {}, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<Primary>(role));
  const auto path = guard_socket_path(place, kId);
  ::chmod(path.c_str(), 0777);
  const auto message = handshake_message({}, std::nullopt);
  // Only the forking thread exists in the child; the guard's accept thread goes on in the parent
  // and serves the connection from there.
  const pid_t child = ::fork();
  // The child leaves through _exit, so destructors and exit handlers of the copied test state do
  // not run twice.
  if (child == 0) {
    // The exit codes keep the outcomes apart: 2 when the user could not be changed, 1 when the
    // guard answered, 0 when it did not. A failed setuid is thus not taken for a refusal.
    if (::setuid(65534) != 0) ::_exit(2);
    ::_exit(talk(path, message) == "ok\n" ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by a signal has no exit code, so this is checked before the code is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the peer of another user was answered";
}

}  // namespace
}  // namespace vorl::use
