#pragma once
// Content shared to the app (files, a title, a text, a link). It has its inbox, list and bus like
// opened links (bus.h); nothing in this program pushes shares yet, so the list stays empty.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ui-library/use/signal.h"

namespace fw {
class App;
}

namespace vorl::use {

struct ReceivedShare {
  std::vector<std::filesystem::path> files;
  std::optional<std::string> title;
  std::optional<std::string> text;
  std::optional<std::string> url;
  friend bool operator==(const ReceivedShare&, const ReceivedShare&) = default;
};

// No files and none of the three texts.
bool is_empty(const ReceivedShare& share);

// Every share delivered so far. The first call starts the delivery.
Signal<std::vector<ReceivedShare>> received_shares_list(fw::App& app);

// Appends the share to the list, then publishes it; an empty share is dropped (UI thread, inside
// an update).
void deliver_received_share(ReceivedShare share, fw::App& app);

}  // namespace vorl::use
