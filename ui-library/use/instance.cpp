/*
 * Settles at launch whether this process listens for later starts or hands its arguments to the
 * instance that already does. Binding a Unix socket name decides: the winner starts a detached
 * accept thread, and a start that finds the name taken connects, sends one JSON line and waits for
 * "ok". Each exchange runs on a thread of its own, so a slow peer costs only a bounded wait.
 * Accepted records pass from the accept thread through a channel to a coroutine, which delivers
 * them to the app. A lock file keeps racing starts apart until the socket listens or a connection
 * stands.
 */
#include "ui-library/use/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

#include "base/json/json.h"
#include "base/text/utf8.h"
#include "base/text/white_space.h"
#include "framework/app/app.h"
#include "framework/diag/thread_name.h"
#include "ui-library/use/bus.h"
#include "ui-library/use/links.h"
#include "ui-library/use/share_target.h"
#include "ui-library/use/window_system.h"

namespace vorl::use {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMessageLimit = 1'048'576;
constexpr std::size_t kReadBuffer = 8192;
constexpr int kAttempts = 3;
// 60 waits of 50 ms give a busy holder about 3 s in one attempt.
constexpr int kBusyWaits = 60;
constexpr auto kBusyWait = 50ms;

// Sole owner of a file descriptor: it can be moved but not copied, and the last owner closes it.
// -1 stands for empty, which is also what a failed socket, open or accept4 returns, so their
// results can be wrapped directly and then tested.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  // The source is left at -1, so its destructor closes nothing.
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    // Without this test a self-move would close the descriptor that it is meant to keep.
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  // Lends the number; the Fd still owns it, so the borrower must not close it or keep it longer
  // than the Fd lives.
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    // The field becomes -1 before the close, so a second reset, or the destructor after a reset,
    // does not close a number the system may have given out again.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

// lstat looks at the name itself, so a symbolic link fails the directory test even when it points
// to a fit folder. The mask 077 picks the group and other bits: 0700 leaves 0 and passes, 0750
// leaves 050 and fails.
bool private_folder_of(const std::filesystem::path& folder, std::uint32_t uid) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

// Unset, empty and relative values all count as absent; a relative one would make the socket's
// place depend on the working directory of each start.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

// The kernel supplies these credentials, recorded when the peer connected or began to listen, so
// nothing the peer writes can change them. An empty result compares unequal to every user id, so
// callers that test with != also refuse when the lookup fails.
std::optional<std::uint32_t> peer_uid(int fd) {
  struct ucred cred {};
  socklen_t length = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return std::nullopt;
  return cred.uid;
}

// tv_usec must stay below one second, hence the split: 3000 ms becomes 3 s and 0 µs, 300 ms
// becomes 0 s and 300000 µs. A zero time-out would mean waiting without end. The limit holds for
// each single send or receive, not for a whole exchange; run_bounded limits that.
void set_io_timeouts(int fd, std::chrono::milliseconds timeout) {
  struct timeval tv {};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // A peer that has closed would otherwise raise SIGPIPE, whose default action ends the process;
    // with the flag, send fails and the caller gets false.
    const auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // send may take only part of the bytes, so the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Bytes up to and including the first line feed, or to the end of the stream, at most `limit` of
// them (a longer line is cut there). Nothing on a read error or time-out.
std::optional<std::string> read_line(int fd, std::size_t limit) {
  std::string line;
  char buffer[kReadBuffer];
  while (line.size() < limit) {
    // Never asks for more than the limit still allows: with 1 MiB and 8 KiB reads, 128 full reads
    // reach the limit exactly and end the loop.
    const std::size_t want = std::min(sizeof buffer, limit - line.size());
    const auto n = ::recv(fd, buffer, want, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    // End of the stream is not an error: what has arrived counts as the line, even if it is empty.
    // That is why an "ok" without a line feed is understood.
    if (n == 0) break;
    std::string_view got(buffer, static_cast<std::size_t>(n));
    if (const auto lf = got.find('\n'); lf != std::string_view::npos) {
      // Bytes that came in the same read after the line feed are dropped; a connection carries one
      // line each way.
      line.append(got.substr(0, lf + 1));
      return line;
    }
    line.append(got);
  }
  return line;
}

// The text without its trailing white space, when it is UTF-8.
std::optional<std::string_view> trimmed_line(std::string_view line) {
  if (!velpra::text::is_valid_utf8(line)) return std::nullopt;
  const auto core = velpra::text::trim_white_space(line);
  // Leading white space is kept on purpose: the length is the offset of the trimmed core plus its
  // size. For " ok\n" that is 1 + 2, giving " ok", which then does not equal "ok".
  return line.substr(0, static_cast<std::size_t>(core.data() - line.data()) + core.size());
}

// Turns a line into a record or rejects it whole. A wrong magic or a malformed argument list
// rejects it, while an absent or odd "cwd" only leaves the folder unknown.
std::optional<SecondInstance> parse_handshake(std::string_view line) {
  auto text = trimmed_line(line);
  if (!text) return std::nullopt;
  auto value = velpra::json::parse(*text);
  if (!value || !value->as_object()) return std::nullopt;
  const auto* magic = value->find("magic");
  if (magic == nullptr || magic->as_string() == nullptr ||
      *magic->as_string() != single_instance_magic) {
    return std::nullopt;
  }
  const auto* args = value->find("args");
  if (args == nullptr || args->as_array() == nullptr) return std::nullopt;
  SecondInstance record;
  for (const auto& arg : *args->as_array()) {
    if (arg.as_string() == nullptr) return std::nullopt;
    record.args.push_back(*arg.as_string());
  }
  if (const auto* raw = value->find("raw_args"); raw != nullptr) {
    const auto* list = raw->as_array();
    // The raw list replaces the texts position by position, so the lengths must agree before any
    // index is used.
    if (list == nullptr || list->size() != record.args.size()) return std::nullopt;
    for (std::size_t i = 0; i < list->size(); ++i) {
      const auto* arg = (*list)[i].as_string();
      if (arg == nullptr) return std::nullopt;
      // Only raw entries are unescaped. A plain argument such as "caf%E9" keeps its percent sign,
      // because without "raw_args" nothing was escaped.
      record.args[i] = velpra::text::unescape_ill_formed(*arg);
    }
  }
  if (const auto* cwd = value->find("cwd"); cwd != nullptr && cwd->as_string() != nullptr) {
    record.cwd = std::filesystem::path(*cwd->as_string());
    // "raw_cwd" is looked at only beside a "cwd" that is a text; alone it has no effect.
    if (const auto* raw = value->find("raw_cwd"); raw != nullptr && raw->as_string() != nullptr) {
      record.cwd = std::filesystem::path(velpra::text::unescape_ill_formed(*raw->as_string()));
    }
  }
  return record;
}

// The running instance's side of one connection: the record of an accepted message, which has
// been answered "ok"; nothing for a rejected one, which gets no answer.
std::optional<SecondInstance> single_instance_server(Fd connection, const GuardPlace& place) {
  // Comes before the first read, so a peer of another user is turned away without its message
  // being looked at.
  if (peer_uid(connection.get()) != place.trusted_uid) return std::nullopt;
  auto line = read_line(connection.get(), kMessageLimit);
  if (!line) return std::nullopt;
  auto record = parse_handshake(*line);
  if (!record) return std::nullopt;
  // When the answer cannot be sent, the record is dropped as well: the other side got no "ok" and
  // starts normally with its own arguments, so they are not handled twice.
  if (!send_all(connection.get(), "ok\n")) return std::nullopt;
  return record;
}

// A later start's side: true when the running instance answered "ok".
bool single_instance_client(Fd connection, const std::string& message) {
  if (!send_all(connection.get(), message)) return false;
  // The answer has no size limit: the holder is of the same user, and the wait is bounded.
  auto answer = read_line(connection.get(), std::numeric_limits<std::size_t>::max());
  if (!answer) return false;
  auto text = trimmed_line(*answer);
  return text && *text == "ok";
}

// Runs `work` on a thread named "single-instance-io" and waits for its outcome at most `timeout`;
// a late outcome is dropped. Nothing when the thread cannot start or does not finish in time.
template <class T, class F>
std::optional<T> run_bounded(F work, std::chrono::milliseconds timeout) {
  // There are two layers of optional: the outer one from the receiver tells whether an outcome
  // came in time, the inner one is what the work itself returned. Both collapse into one empty
  // result at the end.
  auto [sender, receiver] = fw::oneshot<std::optional<T>>();
  auto shared = std::make_shared<fw::OneshotSender<std::optional<T>>>(std::move(sender));
  auto started = fw::diag::spawn_detached_thread(
      "single-instance-io", [shared, work = std::move(work)]() mutable { shared->send(work()); });
  if (!started) return std::nullopt;
  // Gives up this side's share of the sender, so that it lives only as long as the thread's
  // closure.
  shared.reset();
  auto outcome = receiver.recv_blocking(timeout);
  if (!outcome) return std::nullopt;
  return std::move(*outcome);
}

// Serves connections one after another; later starts wait in the socket's queue meanwhile. It ends
// when accept4 fails for good or when a record can no longer be sent into the channel.
void accept_loop(Fd listener, std::filesystem::path path, GuardPlace place,
                 fw::Sender<SecondInstance> sender) {
  for (;;) {
    Fd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    // Wrapping a -1 makes no system call, so errno is still the one accept4 set. An interrupted
    // call or a client that left the queue early concerns one connection only, and the loop goes
    // on.
    if (!connection) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    set_io_timeouts(connection.get(), place.io_timeout);
    // The closure owns the connection, because after a time-out the abandoned thread may still be
    // using it while this loop serves the next client. The shared pointer also keeps the closure
    // copyable, which a captured Fd would not.
    auto handler = [connection = std::make_shared<Fd>(std::move(connection)), place]() mutable {
      return single_instance_server(std::move(*connection), place);
    };
    // The socket time-outs start afresh with every receive; this bounds the exchange as a whole,
    // so a client that sends a byte now and then cannot hold up the queue.
    auto record = run_bounded<SecondInstance>(std::move(handler), place.io_timeout);
    if (!record) continue;
    if (!sender.send(std::move(*record))) break;
  }
  // The name goes before the socket closes, so that it never removes a later holder's name.
  ::unlink(path.c_str());
}

struct SocketAddress {
  sockaddr_un address{};
  socklen_t length = 0;
};

// The longest path accepted is one byte shorter than sun_path, which leaves room for the final
// NUL.
std::optional<SocketAddress> socket_address(const std::filesystem::path& path) {
  SocketAddress out;
  out.address.sun_family = AF_UNIX;
  const auto& text = path.native();
  // A path that does not fit would be cut, or taken for the abstract namespace when empty.
  if (text.empty() || text.size() >= sizeof out.address.sun_path) return std::nullopt;
  std::memcpy(out.address.sun_path, text.c_str(), text.size() + 1);
  // The length covers the family field, the text and its NUL: for "/run/user/1000/app-1000.sock"
  // that is 2 + 28 + 1 = 31 on Linux.
  out.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + text.size() + 1);
  return out;
}

// Must run while the caller still holds the lock. Between bind and listen a connect is refused,
// which another start would take for a dead holder and remove the name.
InstanceRole start_server(Fd listener, const std::filesystem::path& path, const GuardPlace& place) {
  if (::listen(listener.get(), SOMAXCONN) != 0) return Unguarded{};
  // The channel exists before the first connection, so a start that arrives before
  // on_second_instance is called waits there.
  auto [sender, receiver] = fw::unbounded_channel<SecondInstance>();
  // If the thread does not start, this pointer still holds the listener, and the name is removed
  // before the socket closes. If it does start, accept_loop moves the descriptor out and releasing
  // the pointer closes nothing.
  auto shared = std::make_shared<Fd>(std::move(listener));
  auto started = fw::diag::spawn_detached_thread(
      "single-instance", [shared, path, place, sender = std::move(sender)]() mutable {
        accept_loop(std::move(*shared), std::move(path), std::move(place), std::move(sender));
      });
  if (!started) {
    ::unlink(path.c_str());
    return Unguarded{};
  }
  return Primary{std::move(receiver)};
}

// The receiver is taken by value, so it lives in the coroutine across every wait. The loop ends
// when the channel has no more to give or when the app is gone.
fw::Task<void> deliver_second_instances(fw::Receiver<SecondInstance> receiver, fw::AsyncApp cx) {
  for (;;) {
    auto record = co_await receiver.recv();
    if (!record) co_return;
    auto delivered =
        cx.update([&](fw::App& app) { deliver_second_instance(std::move(*record), app); });
    // A later start that arrives while the program quits has no window to go to.
    if (!delivered) co_return;
  }
}

}  // namespace

std::optional<GuardPlace> default_guard_place() {
  const std::uint32_t uid = ::getuid();
  GuardPlace place{{}, std::to_string(uid), uid};
  if (auto runtime = absolute_env("XDG_RUNTIME_DIR"); runtime && private_folder_of(*runtime, uid)) {
    place.folder = *runtime;
    return place;
  }
  // Reached also when XDG_RUNTIME_DIR is set but its folder fails the check.
  auto base = absolute_env("TMPDIR").value_or("/tmp");
  auto folder = base / ("vorl-use-" + std::to_string(uid));
  ::mkdir(folder.c_str(), 0700);
  // The result of mkdir goes unread because it fails whenever an earlier start made the folder;
  // this check decides for new and existing folders alike.
  if (!private_folder_of(folder, uid)) return std::nullopt;
  place.folder = folder;
  return place;
}

// Replaces "/" too, so an identifier cannot lead out of the folder. Different texts can give the
// same name: "main user" and "main_user" would share one guard.
std::string sanitize_pipe_name_part(std::string_view text) {
  if (text.empty()) return "app";
  // Made valid first, because the step below trusts the lead byte for the character's length. In
  // "caf\xC3\xA9" the byte 0xC3 is below 0xE0, so one "_" is written and two bytes are skipped.
  const auto valid = velpra::text::to_valid_utf8(text);
  std::string out;
  for (std::size_t i = 0; i < valid.size();) {
    const auto b = static_cast<unsigned char>(valid[i]);
    const bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                      b == '-' || b == '.' || b == '_';
    out.push_back(keep ? static_cast<char>(b) : '_');
    // One "_" per character, however many bytes it has.
    i += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  }
  return out;
}

std::filesystem::path guard_socket_path(const GuardPlace& place, std::string_view app_id) {
  return place.folder /
         (sanitize_pipe_name_part(app_id) + "-" + sanitize_pipe_name_part(place.user) + ".sock");
}

std::string handshake_message(std::span<const std::string> args,
                              const std::optional<std::filesystem::path>& cwd) {
  velpra::json::Writer out;
  out.begin_object();
  out.key("magic");
  out.string(single_instance_magic);
  out.key("args");
  out.begin_array();
  for (const auto& arg : args) out.string(velpra::text::to_valid_utf8(arg));
  out.end_array();
  out.key("cwd");
  if (cwd) {
    out.string(velpra::text::to_valid_utf8(cwd->native()));
  } else {
    out.null();
  }
  // A file name need not be UTF-8: its bytes go escaped beside the texts, which stay as they
  // always were for a running instance that knows only them.
  const bool raw_args = !std::ranges::all_of(args, velpra::text::is_valid_utf8);
  if (raw_args) {
    out.key("raw_args");
    out.begin_array();
    for (const auto& arg : args) out.string(velpra::text::escape_ill_formed(arg));
    out.end_array();
  }
  if (cwd && !velpra::text::is_valid_utf8(cwd->native())) {
    out.key("raw_cwd");
    out.string(velpra::text::escape_ill_formed(cwd->native()));
  }
  out.end_object();
  // The line feed ends the message for read_line. JSON strings cannot hold a bare one, so an
  // argument that contains a line feed does not cut the message short.
  return out.take() + "\n";
}

// The kernel lists the arguments each followed by a NUL. For "app\0x\0" the first piece ends at 3
// and is skipped as the program, "x" ends at 5, and start becomes 6, the size, which ends the
// loop. Two NULs in a row yield an empty argument, which is kept. An unreadable file gives an
// empty list.
std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> args;
  std::size_t start = 0;
  bool program = true;
  while (start < all.size()) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    if (!program) args.push_back(all.substr(start, end - start));
    program = false;
    start = end + 1;
  }
  return args;
}

InstanceRole guard_single_instance(std::string_view app_id) {
  std::error_code error;
  // The overload with an error code does not throw, for instance when the working directory has
  // been deleted; the folder is then sent as null.
  auto folder = std::filesystem::current_path(error);
  std::optional<std::filesystem::path> cwd;
  if (!error && !folder.empty()) cwd = std::move(folder);
  return single_instance_guard(app_id, process_arguments(), cwd);
}

InstanceRole single_instance_guard(std::string_view app_id, std::span<const std::string> args,
                                   const std::optional<std::filesystem::path>& cwd) {
  auto place = default_guard_place();
  if (!place) return Unguarded{};
  return single_instance_guard_at(*place, app_id, args, cwd);
}

InstanceRole single_instance_guard_at(const GuardPlace& place, std::string_view app_id,
                                      std::span<const std::string> args,
                                      const std::optional<std::filesystem::path>& cwd) {
  const auto path = guard_socket_path(place, app_id);
  const auto address = socket_address(path);
  if (!address) return Unguarded{};
  // Starts racing each other decide one at a time, so that a stale name is never removed after
  // another start has just taken it.
  auto lock_path = path;
  // Appends to the file name, giving "….sock.lock". The lock file is left in place: were it
  // removed, two starts could hold locks on two different files of the same name.
  lock_path += ".lock";
  // Closing the descriptor releases the lock, so each return below lets the next start in, and so
  // does the end of the process.
  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock || ::flock(lock.get(), LOCK_EX) != 0) return Unguarded{};
  const auto* raw = reinterpret_cast<const sockaddr*>(&address->address);

  // A further attempt happens only after a holder proved to be gone and its name is free again.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener) return Unguarded{};
    // bind both creates the name and tests for it: it fails with EADDRINUSE when the file exists,
    // even if no process listens there. Only the connect below tells a live holder from a leftover
    // name.
    if (::bind(listener.get(), raw, address->length) == 0) {
      return start_server(std::move(listener), path, place);
    }
    if (errno != EADDRINUSE) return Unguarded{};

    // Non-blocking, because a blocking connect would sleep inside the kernel while the holder's
    // queue is full; this way it returns EAGAIN and the wait can be counted.
    Fd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!client) return Unguarded{};
    int busy_waits = 0;
    enum class Outcome { Connected, HolderGone, Failed } outcome = Outcome::Failed;
    for (;;) {
      if (::connect(client.get(), raw, address->length) == 0) {
        outcome = Outcome::Connected;
        break;
      }
      if (errno == EINTR) continue;
      // The counter moves only on EAGAIN. After the 60th sleep the next EAGAIN falls through with
      // the outcome still Failed, and the name is left alone because its holder is alive.
      if (errno == EAGAIN && busy_waits++ < kBusyWaits) {
        std::this_thread::sleep_for(kBusyWait);
        continue;
      }
      if (errno == ECONNREFUSED) {
        // Nobody listens: the holder is gone and left its name behind.
        ::unlink(path.c_str());
        outcome = Outcome::HolderGone;
      } else if (errno == ENOENT) {
        // The name vanished between bind and connect, as when an ending holder removes it, so
        // there is nothing to unlink.
        outcome = Outcome::HolderGone;
      }
      break;
    }
    if (outcome == Outcome::HolderGone) continue;
    if (outcome == Outcome::Failed) return Unguarded{};

    // The role is settled, so other starts need not wait for this handshake.
    lock.reset();
    ::fcntl(client.get(), F_SETFL, ::fcntl(client.get(), F_GETFL) & ~O_NONBLOCK);
    // Never hand arguments and the working directory to a holder of another user.
    if (peer_uid(client.get()) != place.trusted_uid) return Unguarded{};
    // These time-outs act only on a blocking socket, which is why O_NONBLOCK was cleared;
    // otherwise the read of the answer would fail at once.
    set_io_timeouts(client.get(), place.io_timeout);
    // The message is built here and owned by the closure, since the thread may outlive this call
    // and the caller's arguments after a time-out.
    auto handshake = [connection = std::make_shared<Fd>(std::move(client)),
                      message = handshake_message(args, cwd)]() mutable {
      return std::optional<bool>(single_instance_client(std::move(*connection), message));
    };
    auto handed = run_bounded<bool>(std::move(handshake), place.io_timeout);
    // No outcome in time and an answer other than "ok" are treated alike: the program starts
    // normally rather than lose its arguments.
    if (handed && *handed) return HandedOver{};
    return Unguarded{};
  }
  return Unguarded{};
}

void on_second_instance(InstanceRole role, fw::App& app) {
  auto* primary = std::get_if<Primary>(&role);
  if (primary == nullptr) return;
  app.foreground()
      .spawn(deliver_second_instances(std::move(primary->receiver), app.to_async()))
      .detach();
}

// The record is moved into publish last, because the links and the share are read from it first.
// Without a window system the activation is skipped and the rest still happens.
void deliver_second_instance(SecondInstance record, fw::App& app) {
  push_opened_urls(OpenedUrls{links_among(record.args)});
  push_received_share(share_of_arguments(record.args, record.cwd));
  if (auto* windows = window_system(app)) {
    windows->activate_app();
    auto window = windows->active_window();
    if (!window) {
      auto all = windows->windows();
      if (!all.empty()) window = all.front();
    }
    if (window) windows->activate_window(*window);
  }
  publish(std::move(record), app);
}

}  // namespace vorl::use
