/*
 * Runs the restore and the browser sign-in as coroutines on the UI thread, each awaiting its
 * network steps one after the other and passing a single outcome to deliver. The steps are
 * closures over the shared network stack, and await_awaitable turns the Asio coroutine behind each
 * into a task the UI side can await. A step's answer has two layers of failure, the task's own and
 * the remote storage's, and both tasks check them in that order. The controller is held weakly
 * throughout, so a running task doesn't keep it alive.
 */
#include "app/sync/cubari_tasks.h"

#include <exception>
#include <utility>

#include "app/data/source_tasks.h"
#include "base/text/case_mapping.h"
#include "framework/io/asio_bridge.h"
#include "framework/log/log.h"
#include "src/net/spawn_on_strand.h"
#include "ui-library/router/links.h"
#include "ui-library/use/device.h"

// g++ 12 gives a coroutine's frame type a linkage of its own, whatever the linkage of the types
// it holds (GCC bug 101118), and warns outside the main file (so in every file of a unity batch)
// when a frame holds a lambda or a type of an anonymous namespace; no frame is named across files.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace velpra::ui::sync {
namespace {

constexpr std::string_view kTarget = "velpra::ui::sync";

// The value in a form Asio can hand over (its completion needs a default value).
template <class T>
asio::awaitable<std::optional<T>> optional_of(asio::awaitable<T> work) {
  co_return co_await std::move(work);
}

// Awaits an Asio coroutine of the remote-storage client on a strand of the network side's
// io_context.
template <class T>
fw::Task<T> await_awaitable(asio::io_context& io, asio::awaitable<T> work) {
  // The handler resumes this task with either an exception or a value. `io` is held by reference,
  // so the io_context must outlive the wait.
  auto [thrown, value] =
      co_await fw::io::await_op<void(std::exception_ptr, std::optional<T>)>([&](auto handler) {
        // `work` is captured by reference but lives in this coroutine's frame, which stays in
        // place while the task is suspended.
        net::spawn_on_strand(io, optional_of(std::move(work)), std::move(handler));
      });
  // An exception thrown on the strand is raised again here, in the awaiting task. Past this line
  // the work has returned normally, so the optional holds a value.
  if (thrown) std::rethrow_exception(thrown);
  co_return *std::move(value);
}

void deliver(fw::AsyncApp& cx, const std::weak_ptr<CubariSyncHandler>& handler,
             std::function<void(CubariSyncHandler&, fw::App&)> hand) {
  (void)cx.update([&](fw::App& app) {
    // The lock keeps the controller alive for the length of the call, even if the call makes its
    // owner let go of it.
    if (auto live = handler.lock()) hand(*live, app);
  });
}

fw::Task<void> restore(fw::AsyncApp cx, std::weak_ptr<CubariSyncHandler> handler,
                       fw::Task<std::optional<std::string>> token_read, std::string address,
                       std::expected<CubariSteps, std::string> steps) {
  const std::optional<std::string> token = co_await std::move(token_read);
  // Stands when there is no token. The token is looked at before `steps`, so a user who never
  // signed in gets NotSignedIn even when the network side failed to start.
  RestoreOutcome outcome = NotSignedIn{};
  if (token && !steps) {
    outcome = TaskFailed{steps.error()};
  } else if (token) {
    // The outer error is the text of a failed task and becomes TaskFailed; the inner one is the
    // storage's own error and is passed on with its type, so the controller can tell them apart.
    auto found = co_await data::await_on_io(steps->discover(address));
    if (!found) {
      outcome = TaskFailed{std::move(found.error())};
    } else if (!*found) {
      outcome = std::move(found->error());
    } else {
      // Discovery supplies just the endpoints. The stored token is handed on as it was read,
      // without being tried against the server here.
      outcome = CubariConnection{**std::move(found), std::move(address), *token};
    }
  }
  deliver(cx, handler,
          [&](CubariSyncHandler& live, fw::App& app) { live.restored(std::move(outcome), app); });
}

// The keep-running request, taken only while the download queue is idle (it has its own then).
std::optional<vorl::use::KeepRunningHandle> keep_running_unless_busy(fw::AsyncApp& cx,
                                                                     const SignInContext& context) {
  // A missing queue_busy counts as an idle queue. `busy` itself is empty when the app is gone, and
  // then no request is made either.
  const auto busy =
      cx.update([&](fw::App& app) { return context.queue_busy && context.queue_busy(app); });
  if (!busy || *busy) return std::nullopt;
  vorl::use::KeepRunningRequest request;
  request.kind = 0;
  request.title = std::string(kSignInTitle);
  request.detail = std::string(kSignInDetail);
  auto handle = vorl::use::begin_keep_running(std::move(request));
  // A refusal is logged and the sign-in goes on without the request.
  if (!handle) {
    fw::log::warn(kTarget, "could not keep the sign-in running error={}",
                  vorl::use::display(handle.error()));
    return std::nullopt;
  }
  return std::move(*handle);
}

fw::Task<SignInResult> sign_in(fw::AsyncApp cx, std::string address, CubariSteps steps,
                               SignInContext context) {
  auto begun = co_await data::await_on_io(steps.begin_sign_in(address));
  if (!begun) co_return std::unexpected(std::move(begun.error()));
  if (!*begun) co_return std::unexpected(remote_storage_error_text(begun->error()));
  remote_storage::PendingSignIn pending = **std::move(begun);
  // The address and the endpoints are copied out now because await_sign_in takes `pending` over
  // below, and the endpoints are needed again for the result.
  const std::string authorize(pending.authorize_url.href());
  const remote_storage::StorageEndpoints endpoints = pending.endpoints;

  // Ends with this task, whichever way it ends.
  const auto keep_running = keep_running_unless_busy(cx, context);
  // Nobody could finish a sign-in whose page never opened: it ends now rather than after 300 s.
  const auto opened = cx.update(
      [&](fw::App& app) { return !context.open_url || context.open_url(authorize, app); });
  // Only a definite refusal ends the sign-in: a missing open_url counts as opened. Returning here
  // also destroys `pending` and the keep-running request.
  if (opened && !*opened) {
    fw::log::warn(kTarget, "could not open the browser for the sign-in");
    co_return std::unexpected(std::string(kBrowserNotOpened));
  }
  auto token = co_await data::await_on_io(steps.await_sign_in(std::move(pending)));
  if (!token) co_return std::unexpected(std::move(token.error()));
  if (!*token) co_return std::unexpected(remote_storage_error_text(token->error()));
  co_return CubariConnection{endpoints, std::move(address), **std::move(token)};
}

fw::Task<void> sign_in_and_deliver(fw::AsyncApp cx, std::weak_ptr<CubariSyncHandler> handler,
                                   std::string address,
                                   std::expected<CubariSteps, std::string> steps,
                                   SignInContext context) {
  // The empty text is a placeholder: when there are steps, the result of sign_in replaces it
  // before anything is delivered.
  SignInResult outcome = std::unexpected(steps ? std::string() : steps.error());
  if (steps)
    outcome = co_await sign_in(cx, std::move(address), *std::move(steps), std::move(context));
  // By now sign_in has returned and its locals are destroyed, so the keep-running request has
  // ended before the controller hears the outcome.
  deliver(cx, handler,
          [&](CubariSyncHandler& live, fw::App& app) { live.signed_in(std::move(outcome), app); });
}

}  // namespace

std::string remote_storage_error_text(const remote_storage::RemoteStorageError& error) {
  return text::uppercase_first(remote_storage::display(error));
}

std::expected<CubariSteps, std::string> program_cubari_steps(const start::Services& services) {
  if (!services.network) return std::unexpected(services.network.error());
  // Each closure keeps its own copy of the stack handle. await_awaitable takes the io_context by
  // reference, so the steps have to be kept while one of their tasks runs; restore and sign_in
  // hold them in their own frames.
  const start::SharedNetworkStack stack = *services.network;
  CubariSteps steps;
  steps.discover = [stack](std::string address) {
    return await_awaitable(*stack->io,
                           remote_storage::discover_storage(stack->http, std::move(address)));
  };
  steps.begin_sign_in = [stack](std::string address) {
    return await_awaitable(*stack->io,
                           remote_storage::begin_browser_sign_in(stack->http, std::move(address)));
  };
  steps.await_sign_in = [stack](remote_storage::PendingSignIn pending) {
    return await_awaitable(*stack->io, remote_storage::await_sign_in(std::move(pending)));
  };
  return steps;
}

SignInContext program_sign_in_context(std::function<bool(fw::App&)> queue_busy) {
  SignInContext context;
  context.queue_busy = std::move(queue_busy);
  context.open_url = [](std::string_view url, fw::App& app) {
    return vorl::router::open_external_url(url, app);
  };
  return context;
}

fw::Task<void> start_cubari_restore(fw::App& app, std::weak_ptr<CubariSyncHandler> handler,
                                    fw::Task<std::optional<std::string>> token_read,
                                    std::string address,
                                    std::expected<CubariSteps, std::string> steps) {
  // The arguments are moved into the coroutine's frame, so the caller's copies may go as soon as
  // this returns. The spawned task's handle goes to the caller, who decides how long it runs.
  const fw::AsyncApp cx = app.to_async();
  return cx.foreground().spawn(
      restore(cx, std::move(handler), std::move(token_read), std::move(address), std::move(steps)));
}

fw::Task<void> start_cubari_sign_in(fw::App& app, std::weak_ptr<CubariSyncHandler> handler,
                                    std::string address,
                                    std::expected<CubariSteps, std::string> steps,
                                    SignInContext context) {
  const fw::AsyncApp cx = app.to_async();
  return cx.foreground().spawn(sign_in_and_deliver(cx, std::move(handler), std::move(address),
                                                   std::move(steps), std::move(context)));
}

}  // namespace velpra::ui::sync

#pragma GCC diagnostic pop
