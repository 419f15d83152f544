#pragma once
// Links handed to the app from outside its windows: the program's own command line, the command
// line of a later start (see instance.h), the platform's hook for links the system opens with the
// running app, and the app's own notification handlers. Each source pushes its links as one
// `OpenedUrls` event into the inbox (bus.h); on the UI thread the links are appended to the app's
// list of opened links and the event is published on the `OpenedUrls` bus.

#include <span>
#include <string>
#include <vector>

#include "ui-library/use/signal.h"

namespace fw {
class App;
}

namespace vorl::use {

struct OpenedUrls {
  std::vector<std::string> urls;  // in the order their source gave them; never empty once pushed
  friend bool operator==(const OpenedUrls&, const OpenedUrls&) = default;
};

// Queues the event from any thread; an event without links is dropped.
void push_opened_urls(OpenedUrls event);

// Every link delivered so far, in arrival order. The first call starts the delivery.
Signal<std::vector<std::string>> opened_urls_list(fw::App& app);

// Appends the links to the list, then publishes the event (UI thread, inside an update).
void deliver_opened_urls(OpenedUrls event, fw::App& app);

// The arguments that contain "://" anywhere, in order, "file:" URLs among them (which are also
// shared files, `share_of_arguments`; no page opens from them).
std::vector<std::string> links_among(std::span<const std::string> args);

// At launch: pushes the links among the program's arguments (`args` starts with the program) as
// one event, which waits until the first `opened_urls_list`. The platform's hook for links opened
// with the running app, once the framework has one, is `push_opened_urls` itself.
void init_opened_urls(std::span<const std::string> args);

}  // namespace vorl::use
