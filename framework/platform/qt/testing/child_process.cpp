#include "framework/platform/qt/testing/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fw::testing {

bool ChildProcess::start(const std::vector<std::string>& argv) {
  // Closed on exec, so that a child started meanwhile from another thread does not keep it open.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  out = fds[0];
  return pid > 0;
}

bool ChildProcess::finished() {
  if (status >= 0) return true;
  int s = 0;
  if (waitpid(pid, &s, WNOHANG) != pid) return false;
  status = WIFEXITED(s) ? WEXITSTATUS(s) : 128;
  return true;
}

std::string ChildProcess::output() {
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = read(out, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  close(out);
  return text;
}

}  // namespace fw::testing
