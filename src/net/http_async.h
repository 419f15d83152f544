#pragma once
// The HTTP client's requests as Asio operations. Each takes a completion token (a callback,
// `asio::use_awaitable`, `asio::deferred`, …); the completion runs on the handler's associated
// executor, else on the client's io_context. Cancelling through the handler's cancellation slot
// stops the transfer and completes with `Cancelled`.

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/dispatch.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <functional>
#include <memory>
#include <mutex>

#include "src/net/http_client.h"

namespace velpra::net {

using SendResult = std::expected<HttpResponse, NetworkError>;
using BytesResult = std::expected<std::string, NetworkError>;

// The body and the ETag (when visible ASCII) of a successful JSON request.
struct JsonResponse {
  std::string body;
  std::optional<std::string> etag;
};
using JsonResult = std::expected<JsonResponse, NetworkError>;

// A JSON request as remote services take it.
struct JsonRequest {
  url::Url url;
  HttpMethod method = HttpMethod::Get;
  std::optional<std::string> body;
  std::optional<std::string> bearer_token;
  std::optional<std::string> if_match;  // sent as given (already quoted)
  bool if_none_match_any = false;       // "If-None-Match: *"
};

namespace detail {

// Starts the request on the client's strand; `done` runs once, on that strand. The returned
// function cancels the transfer (from any thread; nothing once it is done).
std::function<void()> start_send(const std::shared_ptr<HttpClient>& client, HttpRequest request,
                                 std::function<void(SendResult)> done);
asio::io_context& client_io(const HttpClient& client);

HttpRequest json_request(const JsonRequest& request);
JsonResult to_json_result(SendResult result);
BytesResult to_bytes_result(SendResult result);
// Notes the outcome of a finished request for the failed-host record.
void note_outcome(const url::Url& url, const SendResult& result);

template <class Result, class Token, class Finish>
auto send_then(std::shared_ptr<HttpClient> client, HttpRequest request, Finish finish,
               Token&& token) {
  return asio::async_initiate<Token, void(Result)>(
      [](auto handler, std::shared_ptr<HttpClient> client, HttpRequest request, Finish finish) {
        using Handler = decltype(handler);
        auto slot = asio::get_associated_cancellation_slot(handler);
        auto work = asio::make_work_guard(
            asio::get_associated_executor(handler, client_io(*client).get_executor()));
        auto shared = std::make_shared<Handler>(std::move(handler));
        // The slot is taken before the request starts: with more than one I/O thread the request
        // can finish, and its awaiter end with its cancellation state, before start_send returns.
        struct Canceller {
          std::mutex mutex;
          std::function<void()> cancel;
          bool asked = false;
        };
        auto canceller = std::make_shared<Canceller>();
        if (slot.is_connected()) {
          slot.assign([canceller](asio::cancellation_type) {
            std::function<void()> cancel;
            {
              std::lock_guard lock(canceller->mutex);
              canceller->asked = true;
              cancel = canceller->cancel;
            }
            if (cancel) cancel();
          });
        }
        auto cancel = start_send(
            client, std::move(request),
            [shared, work = std::move(work), finish = std::move(finish)](SendResult r) mutable {
              auto executor = work.get_executor();
              asio::dispatch(executor, [shared, result = finish(std::move(r))]() mutable {
                (*shared)(std::move(result));
              });
              work.reset();
            });
        bool asked = false;
        {
          std::lock_guard lock(canceller->mutex);
          canceller->cancel = cancel;
          asked = canceller->asked;
        }
        // A cancellation asked for while the request was starting.
        if (asked && cancel) cancel();
      },
      token, std::move(client), std::move(request), std::move(finish));
}

}  // namespace detail

// One request under the network policy; any final status is an answer.
template <class Token>
auto async_send(std::shared_ptr<HttpClient> client, HttpRequest request, Token&& token) {
  return detail::send_then<SendResult>(
      std::move(client), std::move(request), [](SendResult r) { return r; },
      std::forward<Token>(token));
}

// One request with a body cap and an optional progress callback; a status outside 200–299 fails
// with the status. The caller notes the outcome.
template <class Token>
auto execute_request(std::shared_ptr<HttpClient> client, HttpRequest request, Token&& token) {
  return detail::send_then<SendResult>(
      std::move(client), std::move(request),
      [](SendResult r) -> SendResult {
        if (r && (r->status < 200 || r->status > 299)) {
          return std::unexpected(
              NetworkError{.kind = NetworkErrorKind::HttpStatus, .status = r->status});
        }
        return r;
      },
      std::forward<Token>(token));
}

// A JSON request: Accept "application/json", the token as a sensitive bearer header, the body as
// "application/json". Success is 200–299 with the body and the ETag.
template <class Token>
auto request_json(std::shared_ptr<HttpClient> client, const JsonRequest& request, Token&& token) {
  return detail::send_then<JsonResult>(std::move(client), detail::json_request(request),
                                       &detail::to_json_result, std::forward<Token>(token));
}

// A GET of at most `cap` body bytes; success is 200–299. Notes the outcome itself.
template <class Token>
auto fetch_bytes(std::shared_ptr<HttpClient> client, const url::Url& url, std::uint64_t cap,
                 Token&& token) {
  HttpRequest request{.url = url, .body_cap = cap};
  return detail::send_then<BytesResult>(
      std::move(client), std::move(request),
      [url](SendResult r) {
        detail::note_outcome(url, r);
        return detail::to_bytes_result(std::move(r));
      },
      std::forward<Token>(token));
}

// As `fetch_bytes`, with the Referer of the host table when `image_referer` is set.
template <class Token>
auto read_response_bytes(std::shared_ptr<HttpClient> client, const url::Url& url,
                         std::uint64_t max_bytes, bool image_referer, Token&& token) {
  HttpRequest request{.url = url, .body_cap = max_bytes, .image_referer = image_referer};
  return detail::send_then<BytesResult>(
      std::move(client), std::move(request),
      [url](SendResult r) {
        detail::note_outcome(url, r);
        return detail::to_bytes_result(std::move(r));
      },
      std::forward<Token>(token));
}

// Answers whether a host name resolves to at least one address (port 443).
using HostProbe = std::function<void(const std::string& host, std::function<void(bool)> done)>;
// The system resolver on the io_context.
HostProbe system_host_probe(asio::io_context& io);

// Resolves the record's hosts in order and clears the whole record at the first one that gives an
// address; leaves it as it is when none does. `done` gets whether it cleared the record.
void probe_failed_hosts(FailedHosts& record, HostProbe probe, std::function<void(bool)> done);

}  // namespace velpra::net
