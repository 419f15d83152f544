#pragma once
// Content shared to the app (files, a title, a text, a link). It has its inbox, list and bus like
// opened links (bus.h). On Linux the desktop shares files through the command line: the paths and
// "file:" URLs of a start (the program's own, or a later one handed over) are a share of them.

#include <filesystem>
#include <optional>
#include <span>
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

// The files a start's arguments name: each path, made absolute against `cwd` when relative, and
// each "file:" URL of the local host. Options ("-…"), links of other schemes and file URLs of
// another host name no file here.
ReceivedShare share_of_arguments(std::span<const std::string> args,
                                 const std::optional<std::filesystem::path>& cwd);

// Puts the share into its inbox, from any thread; an empty share is dropped.
void push_received_share(ReceivedShare share);

// Every share delivered so far. The first call starts the delivery.
Signal<std::vector<ReceivedShare>> received_shares_list(fw::App& app);

// Appends the share to the list, then publishes it; an empty share is dropped (UI thread, inside
// an update).
void deliver_received_share(ReceivedShare share, fw::App& app);

}  // namespace vorl::use
