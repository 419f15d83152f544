#pragma once
// The single-instance guard: one running instance per application identifier and user. The first
// start listens on a Unix socket in the user's private runtime folder; a later start connects,
// sends its arguments and working directory as one JSON line, waits for "ok" and ends. In the
// running instance each accepted start becomes a `SecondInstance` on the UI thread: its links go
// to the opened links (links.h), the app comes to the front and the record is published on the bus.
//
// Only the same user is trusted, in both directions: the socket lives in a folder that must be the
// user's own and private (mode 0700), its name comes from the real user id (never from the
// environment), and each side checks the other's user id (SO_PEERCRED) before anything is sent. The
// running instance reads at most 1 MiB of a message; neither side waits more than 3 s for the
// other.
//
// Whatever goes wrong, the guard never stops the program: it reports `Unguarded`, and the caller
// starts as an ordinary instance that receives nothing. Nothing is logged.
//
// The message, client to running instance: a compact JSON object {"magic":…,"args":[…],"cwd":…}
// and a line feed; "magic" is `single_instance_magic`, "cwd" is null when unknown. Arguments and
// the folder are texts there (bytes that are not UTF-8 as U+FFFD); when one of them is not UTF-8,
// "raw_args" (every argument) or "raw_cwd" follows with its bytes, escaped as
// velpra::text::escape_ill_formed does, and the running instance takes those. The answer is "ok"
// and a line feed, sent only for an accepted message: a message that is not UTF-8 or JSON, has
// another magic, or an "args" (or "raw_args") that is not an array of texts (as long as "args")
// is closed without an answer.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/async/channel.h"

namespace fw {
class App;
}

namespace vorl::use {

inline constexpr std::string_view single_instance_magic = "vorl-use/single-instance/1";

// A later start, as the running instance receives it.
struct SecondInstance {
  std::vector<std::string> args;             // after the program path, in order, as bytes
  std::optional<std::filesystem::path> cwd;  // its working directory, when it sent one
  friend bool operator==(const SecondInstance&, const SecondInstance&) = default;
};

// This process holds the guard; later starts arrive on the receiver.
struct Primary {
  fw::Receiver<SecondInstance> receiver;
};
// Another instance took this start's arguments; the caller should end the process.
struct HandedOver {};
// No guard: the caller starts normally and receives nothing.
struct Unguarded {};

using InstanceRole = std::variant<Unguarded, Primary, HandedOver>;

// Where the guard's socket lives and whom it trusts.
struct GuardPlace {
  std::filesystem::path folder;   // private to the user
  std::string user;               // the user part of the socket's name
  std::uint32_t trusted_uid = 0;  // the only peer user id accepted, on both sides
  std::chrono::milliseconds io_timeout = std::chrono::seconds(3);
};

// $XDG_RUNTIME_DIR when it is an absolute path to a folder of the real user with no access for
// others; otherwise "vorl-use-<uid>" under $TMPDIR (or /tmp), made with mode 0700 and checked the
// same way; nothing when neither is fit. The user part is the real user id.
std::optional<GuardPlace> default_guard_place();

// Keeps ASCII letters, digits, "-", "." and "_"; every other character becomes one "_". An empty
// text becomes "app".
std::string sanitize_pipe_name_part(std::string_view text);

// The socket: "<sanitized id>-<sanitized user>.sock" in the place's folder.
std::filesystem::path guard_socket_path(const GuardPlace& place, std::string_view app_id);

// The handshake line a later start sends (with its final line feed).
std::string handshake_message(std::span<const std::string> args,
                              const std::optional<std::filesystem::path>& cwd);

// The process's arguments after the program path and its working directory, with their bytes,
// then `single_instance_guard`. Call once, before the app starts.
InstanceRole guard_single_instance(std::string_view app_id);

// The guard at the default place; `Unguarded` when there is none.
InstanceRole single_instance_guard(std::string_view app_id, std::span<const std::string> args,
                                   const std::optional<std::filesystem::path>& cwd);

// The guard at a given place. Blocks the caller for at most about 3 s of busy waits and 3 s of
// handshake.
InstanceRole single_instance_guard_at(const GuardPlace& place, std::string_view app_id,
                                      std::span<const std::string> args,
                                      const std::optional<std::filesystem::path>& cwd);

// The program's arguments after its path, as the system gave them (a file name need not be
// UTF-8).
std::vector<std::string> process_arguments();

// At launch, on the UI thread: for `Primary`, delivers every later start for the app's life; the
// other roles do nothing.
void on_second_instance(InstanceRole role, fw::App& app);

// One later start on the UI thread: its "://" arguments are pushed as opened links and the files it
// names as a share, the app and its active (or first) window are brought to the front, and the
// record is published on the bus.
void deliver_second_instance(SecondInstance record, fw::App& app);

}  // namespace vorl::use
