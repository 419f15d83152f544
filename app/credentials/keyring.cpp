#include "app/credentials/keyring.h"

#include "framework/log/log.h"
#include "framework/platform/keyring.h"

namespace velpra::ui::credentials {
namespace {

using fw::platform::KeyringError;
using fw::platform::KeyringErrorKind;

// The keyring's error texts name the key at most, never the secret.
void log_warning(std::string_view service, std::string_view message, const KeyringError& error) {
  fw::log::warn("velpra::ui::credentials", "{} error={} service={}", message,
                fw::platform::display(error), service);
}

// Every call that finds no keyring at all says so.
template <typename T>
const std::expected<T, KeyringError>& noted(std::string_view service,
                                            const std::expected<T, KeyringError>& answer) {
  if (!answer && answer.error().kind == KeyringErrorKind::NoKeyring)
    log_warning(service, "no credential store", answer.error());
  return answer;
}

}  // namespace

remote_storage::SecretStore desktop_keyring(std::string service,
                                            std::chrono::milliseconds timeout) {
  return {
      .read = [service, timeout](std::string_view key) -> std::optional<std::string> {
        auto secret = fw::platform::keyring_read(service, key, timeout);
        noted(service, secret);
        // Nothing filed is the usual answer before a first sign-in; anything else would sign the
        // user out with no word of why.
        if (!secret && secret.error().kind != KeyringErrorKind::NoKeyring &&
            secret.error().kind != KeyringErrorKind::NotFound)
          log_warning(service, "could not read the access token", secret.error());
        if (!secret) return std::nullopt;
        return std::move(*secret);
      },
      .write =
          [service, timeout](std::string_view key, std::string_view secret) {
            const auto written = fw::platform::keyring_write(service, key, secret, timeout);
            noted(service, written);
            if (!written && written.error().kind != KeyringErrorKind::NoKeyring)
              log_warning(service, "could not keep the access token", written.error());
            return written.has_value();
          },
      .erase =
          [service, timeout](std::string_view key) {
            const auto erased = fw::platform::keyring_delete(service, key, timeout);
            noted(service, erased);
            // The token stays in the keyring though the account was signed out of.
            if (!erased && erased.error().kind != KeyringErrorKind::NoKeyring)
              log_warning(service, "could not forget the access token", erased.error());
          },
  };
}

}  // namespace velpra::ui::credentials
