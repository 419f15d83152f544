#pragma once
// The desktop's keyring (the Secret Service on Linux): secrets filed under a service name and a
// key. The keyring keeps them; nothing is ever written to a file in its place. Served by Qt
// (platform/qt/qt_keyring.cpp); it needs the running Qt application, whose thread does the
// keyring's work.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace fw::platform {

enum class KeyringErrorKind {
  NoKeyring,  // no application, or no keyring on this desktop
  NotFound,   // nothing filed under that key
  NoAnswer,   // the keyring did not answer in time (an unlock prompt left open)
  Refused,    // the user or the keyring refused access
  Failed,     // any other failure of the keyring
};

struct KeyringError {
  KeyringErrorKind kind = KeyringErrorKind::Failed;
  std::string detail;  // the keyring's own text; names the key at most, never the secret
};

// "no keyring: <detail>" and so on, for logs and messages.
std::string display(const KeyringError& error);

// The calls may come from any thread and return once the keyring has answered or `timeout` has
// passed; on the application's thread they wait in a local event loop.
inline constexpr std::chrono::milliseconds kKeyringTimeout = std::chrono::minutes(1);

std::expected<std::string, KeyringError> keyring_read(
    std::string_view service, std::string_view key,
    std::chrono::milliseconds timeout = kKeyringTimeout);

std::expected<void, KeyringError> keyring_write(
    std::string_view service, std::string_view key, std::string_view secret,
    std::chrono::milliseconds timeout = kKeyringTimeout);

// Removing a key that holds nothing succeeds.
std::expected<void, KeyringError> keyring_delete(
    std::string_view service, std::string_view key,
    std::chrono::milliseconds timeout = kKeyringTimeout);

}  // namespace fw::platform
