#pragma once
// Node scripts for the tests that talk to a real remoteStorage server: finding node and the
// installed packages, running a script to its end, and keeping a server script running.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velpra::remote_storage::testing {

// tests/node, when node is on the PATH and the packages are installed there; else a text that
// says what is missing.
struct NodeSetup {
  std::filesystem::path folder;
  std::string missing;  // empty when usable
};
NodeSetup find_node_setup();

struct NodeRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs "node <script> <args…>" in `folder` to its end, with the extra environment ("NAME=value",
// replacing inherited values).
NodeRun run_node(const std::filesystem::path& folder, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment = {});

// A running node script; it is ended (SIGTERM) and reaped when this object goes.
class NodeServer {
 public:
  // None when node cannot be started.
  static std::unique_ptr<NodeServer> start(const std::filesystem::path& folder,
                                           const std::vector<std::string>& args);
  NodeServer(const NodeServer&) = delete;
  NodeServer& operator=(const NodeServer&) = delete;
  ~NodeServer();

  // The first line the script prints, waiting up to `limit`; none when it ends or stays silent.
  std::optional<std::string> first_line(std::chrono::milliseconds limit);
  // What the script printed on standard error so far (for failure messages).
  std::string errors();

 private:
  NodeServer(int pid, int in, int out, int err) : pid_(pid), in_(in), out_(out), err_(err) {}
  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
};

}  // namespace velpra::remote_storage::testing
