#pragma once
// The two tasks of the Cubari sync's controller: the restore at launch, which brings back the
// account signed in before from its stored token and address, and the browser sign-in. Both run
// on the UI thread, hand their network steps to the I/O runtime one at a time, and end by handing
// one outcome to the controller, dropped silently when the controller is gone. Dropping a task's
// handle cancels it: its keep-running request ends and its outcome never arrives.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/start/services.h"
#include "framework/app/app.h"
#include "framework/async/task.h"
#include "src/remote_storage/discovery.h"
#include "src/remote_storage/documents.h"
#include "src/remote_storage/sign_in.h"

namespace velpra::ui::sync {

inline constexpr std::string_view kSignInTitle = "Signing in";
inline constexpr std::string_view kSignInDetail = "Waiting for the browser to come back to Velpra";
// The sign-in's outcome when the authorization page could not be opened.
inline constexpr std::string_view kBrowserNotOpened = "The browser could not be opened to sign in";

// The error as the user sees it: its text with the first letter upper case.
std::string remote_storage_error_text(const remote_storage::RemoteStorageError& error);

// A signed-in account: what discovery found, the address and the access token.
struct CubariConnection {
  remote_storage::StorageEndpoints endpoints;
  std::string address;
  std::string token;
};

// No token was stored: nobody signed in before.
struct NotSignedIn {};
// A failure of the task itself (or of the network side's start), as its text.
struct TaskFailed {
  std::string text;
};
using RestoreOutcome =
    std::variant<NotSignedIn, remote_storage::RemoteStorageError, TaskFailed, CubariConnection>;
// The connection, or the text the user sees (first letter upper case).
using SignInResult = std::expected<CubariConnection, std::string>;

// What the controller does with the outcomes. UI thread.
class CubariSyncHandler {
 public:
  virtual ~CubariSyncHandler() = default;
  virtual void restored(RestoreOutcome outcome, fw::App& app) = 0;
  virtual void signed_in(SignInResult outcome, fw::App& app) = 0;
};

// The network steps, each run on the I/O runtime.
struct CubariSteps {
  std::function<fw::Task<remote_storage::Result<remote_storage::StorageEndpoints>>(std::string)>
      discover;
  std::function<fw::Task<remote_storage::Result<remote_storage::PendingSignIn>>(std::string)>
      begin_sign_in;
  std::function<fw::Task<remote_storage::Result<std::string>>(remote_storage::PendingSignIn)>
      await_sign_in;
};

// The steps over the network side's HTTP client (the browser's wait capped at 300 s), or the text
// of why there is no network side.
std::expected<CubariSteps, std::string> program_cubari_steps(const start::Services& services);

// What the sign-in asks of the rest of the program.
struct SignInContext {
  // Whether the download queue has work (then the sign-in takes no keep-running request).
  std::function<bool(fw::App&)> queue_busy;
  // Sends the authorisation address to the browser.
  std::function<bool(std::string_view, fw::App&)> open_url;
};

// The program's context: the queue as the installed download queue reports it (idle when none
// is installed) and the desktop's URL opener.
SignInContext program_sign_in_context(std::function<bool(fw::App&)> queue_busy = {});

// Starts the restore on the UI thread: waits for the token read; without a token the outcome is
// NotSignedIn and nothing is asked of the network; otherwise the account is discovered again.
[[nodiscard]] fw::Task<void> start_cubari_restore(fw::App& app,
                                                  std::weak_ptr<CubariSyncHandler> handler,
                                                  fw::Task<std::optional<std::string>> token_read,
                                                  std::string address,
                                                  std::expected<CubariSteps, std::string> steps);

// Starts a browser sign-in of `address` on the UI thread. Keep the handle while it runs; a new
// sign-in replaces it.
[[nodiscard]] fw::Task<void> start_cubari_sign_in(fw::App& app,
                                                  std::weak_ptr<CubariSyncHandler> handler,
                                                  std::string address,
                                                  std::expected<CubariSteps, std::string> steps,
                                                  SignInContext context);

}  // namespace velpra::ui::sync
