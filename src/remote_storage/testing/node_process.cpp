/*
 * Starts node as a child process with pipes on its three standard streams, for two uses.
 * `run_node` drains both outputs until they end and then collects the exit code. `NodeServer`
 * keeps the child and its pipes open so a test can read from it, and its destructor stops and
 * reaps it. Both rely on `spawn_node`, which leaves the parent just its own ends of the pipes.
 */
#include "src/remote_storage/testing/node_process.h"

#include "base/testing/testdata_dir.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace velpra::remote_storage::testing {
namespace {

std::optional<std::filesystem::path> node_binary() {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(path);
  while (!rest.empty()) {
    auto colon = rest.find(':');
    // For "/a:/b" this tries "/a/node", then "/b/node"; without a further colon `substr` takes all
    // that remains.
    std::filesystem::path candidate = std::filesystem::path(std::string(rest.substr(0, colon))) / "node";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

// The parent's side of a started child. Whoever receives it has to close the three descriptors and
// wait for the pid.
struct Spawned {
  int pid = -1;
  int in = -1;
  int out = -1;
  int err = -1;
};

std::optional<Spawned> spawn_node(const std::filesystem::path& folder,
                                  const std::vector<std::string>& args,
                                  const std::vector<std::string>& extra_environment) {
  auto node = node_binary();
  if (!node) return std::nullopt;
  int in[2], out[2], err[2];
  // Close-on-exec keeps the child from inheriting the raw pipe ends. If it held the write end of
  // its own input, closing ours would never give it an end of file. The duplicates on 0, 1 and 2
  // do not carry the flag.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // The change of folder happens in the child alone, so script paths in `args` are relative to
  // `folder`.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<std::string> argv_text{node->string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into `argv_text`, which must not grow or change from here until the
  // spawn.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The extra entries replace inherited ones of the same name.
  std::vector<std::string> env_text(extra_environment);
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    // The name includes its "=", so an extra "AB=1" does not displace an inherited "A=0".
    std::string_view name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const auto& extra : extra_environment) replaced = replaced || extra.starts_with(name);
    if (!replaced) env_text.emplace_back(entry);
  }
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  int failed = posix_spawn(&pid, node->c_str(), &actions, nullptr, argv.data(), envp.data());
  // The parent then gives up the child's ends. While it held a write end of the outputs, reading
  // them would never reach the end.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (failed != 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    return std::nullopt;
  }
  return Spawned{pid, in[1], out[0], err[0]};
}

// Reads once from a descriptor that poll found ready; false at its end.
bool read_some(int fd, std::string& into) {
  char buffer[4096];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  into.append(buffer, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

NodeSetup find_node_setup() {
  std::filesystem::path folder = std::filesystem::path(VELPRA_TESTDATA_DIR).parent_path() / "node";
  if (!node_binary()) return {folder, "node is not on the PATH"};
  for (const char* package : {"armadietto", "remotestoragejs"}) {
    // Looking for package.json means a bare folder does not count as an installed package.
    if (!std::filesystem::exists(folder / "node_modules" / package / "package.json")) {
      return {folder, std::string("the npm package ") + package +
                          " is not installed in tests/node (scripts/setup-deps installs it)"};
    }
  }
  return {folder, ""};
}

NodeRun run_node(const std::filesystem::path& folder, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment) {
  NodeRun run;
  auto spawned = spawn_node(folder, args, environment);
  if (!spawned) return run;
  ::close(spawned->in);
  // Both outputs are watched together: reading one to its end first could block the child on a
  // full pipe for the other.
  pollfd fds[2] = {{spawned->out, POLLIN, 0}, {spawned->err, POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    // The minute limits silence, not the whole run; it starts again after each output.
    if (::poll(fds, 2, 60'000) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      // Any event counts, since a closed pipe may report a hang-up without POLLIN. At its end the
      // entry becomes -1, which poll skips, and the loop stops once both are.
      if (fds[i].fd >= 0 && fds[i].revents != 0 && !read_some(fds[i].fd, *sinks[i])) fds[i].fd = -1;
    }
  }
  ::close(spawned->out);
  ::close(spawned->err);
  int status = 0;
  ::waitpid(spawned->pid, &status, 0);
  // A script killed by a signal gives -1, the same as one that could not be started.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::unique_ptr<NodeServer> NodeServer::start(const std::filesystem::path& folder,
                                              const std::vector<std::string>& args) {
  auto spawned = spawn_node(folder, args, {});
  if (!spawned) return nullptr;
  // The constructor is private, which rules out `make_unique`.
  return std::unique_ptr<NodeServer>(
      new NodeServer(spawned->pid, spawned->in, spawned->out, spawned->err));
}

NodeServer::~NodeServer() {
  // The outputs are closed only after the wait, so the script can still print while it shuts down
  // without hitting a broken pipe.
  if (pid_ < 0) return;
  ::close(in_);
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  ::close(out_);
  ::close(err_);
}

std::optional<std::string> NodeServer::first_line(std::chrono::milliseconds limit) {
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto newline = text.find('\n'); newline != std::string::npos) return text.substr(0, newline);
    pollfd p{out_, POLLIN, 0};
    // Waiting in steps of 100 ms lets the loop recheck the deadline while the script is silent.
    if (::poll(&p, 1, 100) <= 0) continue;
    char c[512];
    ssize_t n = ::read(out_, c, sizeof c);
    if (n <= 0) return std::nullopt;
    text.append(c, static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

std::string NodeServer::errors() {
  std::string text;
  pollfd p{err_, POLLIN, 0};
  // A zero timeout returns at once when nothing is waiting. What is read is consumed, so a later
  // call gives only newer text.
  while (::poll(&p, 1, 0) > 0 && read_some(err_, text)) {
  }
  return text;
}

}  // namespace velpra::remote_storage::testing
