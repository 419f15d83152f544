#pragma once
// A desktop notification server for tests, on a test's private bus: it keeps every Notify call,
// answers with identifiers 1, 2, …, reports the capabilities it is given, can refuse one call, and
// sends the server's signals when the test clicks or closes a notification for the user. Needs
// the Qt application object (the offscreen platform makes it). This header stays free of Qt.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fw::testing {

struct NotifyCall {
  std::string app_name;
  std::uint32_t replaces = 0;
  std::string icon;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
  std::map<std::string, std::string> text_hints;  // the hints whose values are texts
  std::int32_t timeout = 0;
};

class FakeNotificationServer {
 public:
  FakeNotificationServer(const std::string& bus_address, std::vector<std::string> capabilities = {
                                                             "actions", "body"});
  ~FakeNotificationServer();
  FakeNotificationServer(const FakeNotificationServer&) = delete;
  FakeNotificationServer& operator=(const FakeNotificationServer&) = delete;

  // False when the server could not take its name on the bus.
  bool registered() const;
  std::vector<NotifyCall> calls() const;
  int capability_queries() const;
  // The next Notify call is answered with this error (and not kept).
  void fail_next_notify(std::string message);

  // The user clicked the notification ("default") or one of its actions.
  void invoke_action(std::uint32_t id, const std::string& key);
  // The notification was closed (2: dismissed by the user).
  void close(std::uint32_t id, std::uint32_t reason = 2);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace fw::testing
