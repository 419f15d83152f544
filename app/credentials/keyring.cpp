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
            noted(service, fw::platform::keyring_delete(service, key, timeout));
          },
  };
}

}  // namespace velpra::ui::credentials
