#pragma once
// A D-Bus of a test's own: a dbus-daemon, ended with the holder. By default it starts no services;
// with `BusServices::Session` it starts the desktop's session services on demand (the
// accessibility bus, for one), with the environment of the test at the time it was made. Its
// address is empty when no dbus-daemon could start.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace fw::testing {

enum class BusServices { None, Session };

// The configuration of a session bus listening in `folder` that lets anyone own and call any
// name, for dbus-daemon or dbus-run-session's --config-file.
std::string bus_config(const std::filesystem::path& folder, BusServices services);

class PrivateBus {
 public:
  explicit PrivateBus(BusServices services = BusServices::None);
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  std::filesystem::path folder_;
  std::string address_;
  pid_t pid_ = 0;
};

}  // namespace fw::testing
