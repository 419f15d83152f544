#pragma once
// The X server of a test that opens real windows, and, for one that reads them as a screen reader
// does, a private session bus with Qt's accessibility on. The process's DISPLAY and session bus
// point at them while the session lives.

#include <memory>
#include <string>

namespace fw::testing {

class Xvfb;
class PrivateBus;

struct RealWindowNeeds {
  bool xdotool = false;        // the test drives the pointer and keys
  bool screen_reader = false;  // the test reads the windows over AT-SPI
  // The windows are this process's own. Qt's platform is made once a process, so such a test
  // runs only alone; one whose windows are a started program's runs beside other tests.
  bool windows_in_this_process = true;
};

class RealWindowSession {
 public:
  explicit RealWindowSession(RealWindowNeeds needs);
  ~RealWindowSession();
  RealWindowSession(const RealWindowSession&) = delete;
  RealWindowSession& operator=(const RealWindowSession&) = delete;

  // Why the test cannot run here; empty when it can.
  const std::string& skip_reason() const { return skip_reason_; }
  const std::string& display() const;

 private:
  std::unique_ptr<Xvfb> server_;
  std::unique_ptr<PrivateBus> bus_;
  std::string skip_reason_;
};

}  // namespace fw::testing
