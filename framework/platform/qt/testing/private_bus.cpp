#include "framework/platform/qt/testing/private_bus.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace fw::testing {
namespace {

// Whether the process runs still: an exited daemon not reaped yet counts as gone.
bool running(int pid) {
  if (::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto name_end = line.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= line.size() || line[name_end + 2] != 'Z';
}

}  // namespace

std::string bus_config(const std::filesystem::path& folder, BusServices services) {
  return "<busconfig><type>session</type><listen>unix:dir=" + folder.string() +
         "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow "
         "send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow "
         "own=\"*\"/></policy>" +
         (services == BusServices::Session ? "<standard_session_servicedirs/>" : "") +
         "</busconfig>";
}

PrivateBus::PrivateBus(BusServices services) {
  char pattern[] = "/tmp/fw-dbus-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return;
  folder_ = pattern;
  std::ofstream(folder_ / "bus.conf") << bus_config(folder_, services);
  const auto command = "dbus-daemon --fork --print-address=1 --print-pid=1 --config-file=" +
                       (folder_ / "bus.conf").string() + " 2>/dev/null";
  std::FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return;
  char line[512];
  if (std::fgets(line, sizeof line, out) != nullptr) address_ = std::string(line);
  if (std::fgets(line, sizeof line, out) != nullptr) pid_ = std::atoi(line);
  ::pclose(out);
  while (!address_.empty() && address_.back() == '\n') address_.pop_back();
}

PrivateBus::~PrivateBus() {
  if (pid_ > 0 && ::kill(pid_, SIGTERM) == 0) {
    // Gone before its folder goes: a daemon unlinking its socket while the folder was emptied
    // made the removal fail, and left the folder behind.
    for (int waited = 0; waited < 400 && running(pid_); ++waited) ::usleep(5'000);
  }
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

}  // namespace fw::testing
