#include "framework/platform/qt/testing/private_bus.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace fw::testing {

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
  if (pid_ > 0) ::kill(pid_, SIGTERM);
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

}  // namespace fw::testing
