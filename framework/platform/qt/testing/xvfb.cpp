#include "framework/platform/qt/testing/xvfb.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <random>

namespace fw::testing {
namespace {

// Whether a client reaches the server of display `number` on its local socket.
bool answers(int number) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  // The abstract name first, as clients try it; then the file.
  std::memcpy(address.sun_path + 1, path.data(), path.size());
  bool reached = ::connect(fd, reinterpret_cast<sockaddr*>(&address),
                           socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size())) == 0;
  if (!reached) {
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    reached = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ::close(fd);
  return reached;
}

}  // namespace

Xvfb::Xvfb() {
  // Each server asks for a number of its own, drawn from a wide range: many tests start and end
  // servers at once, and a scan from :0 up has them race for the same few numbers while one is
  // still shutting down. A number taken meanwhile only costs another try.
  std::random_device seed;
  std::mt19937 pick(seed() ^ static_cast<unsigned>(::getpid()));
  std::uniform_int_distribution<int> numbers(1000, 29999);
  for (int attempt = 0; attempt < 8 && display_.empty(); ++attempt) start(numbers(pick));
}

void Xvfb::start(int number) {
  // Closed on exec: servers started at once from other threads must not hold this pipe open, or
  // a server that could not start leaves its reader waiting for as long as they run.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    fcntl(fds[1], F_SETFD, 0);  // this one is the server's
    const std::string display = ":" + std::to_string(number);
    const std::string fd = std::to_string(fds[1]);
    // -noreset: by default the server resets when its last client leaves, and a program
    // connecting meanwhile (a test's first window, after a probe or a tool's quick visit) is
    // turned away.
    execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
           "1280x1024x24", "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return;
  }
  // It writes the display number once it is ready, and nothing when it could not start.
  std::string written;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') written += c;
  close(fds[0]);
  if (written == std::to_string(number) && waitpid(pid, nullptr, WNOHANG) == 0 &&
      answers(number)) {
    pid_ = pid;
    display_ = ":" + written;
    return;
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

Xvfb::~Xvfb() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace fw::testing
