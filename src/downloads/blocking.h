#pragma once
// Inside the downloads' coroutines: running a blocking job on the file executor and resuming on
// the coroutine's own executor. A job once handed over runs to its end even when the coroutine is
// cancelled meanwhile.

#include <asio/awaitable.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <type_traits>
#include <utility>

namespace velpra::downloads::detail {

// Boxed, so that an error code as the result is a value and not a failure to throw.
template <class R>
struct Boxed {
  R value;
};

template <class F>
struct BlockingInit {
  template <class Handler>
  void operator()(Handler handler, asio::any_io_executor blocking, F job) const {
    auto work = asio::make_work_guard(asio::get_associated_executor(handler));
    asio::post(blocking, [handler = std::move(handler), job = std::move(job),
                          work = std::move(work)]() mutable {
      Boxed<std::invoke_result_t<F&>> result{job()};
      auto resume = work.get_executor();
      asio::post(resume, [handler = std::move(handler), result = std::move(result)]() mutable {
        std::move(handler)(std::move(result));
      });
      work.reset();
    });
  }
};

// g++ 12 gives a coroutine's frame type a linkage of its own, whatever the linkage of the types
// it holds (GCC bug 101118), and warns outside the main file (so in every file of a unity batch)
// when a frame holds a lambda or a type of an anonymous namespace; no frame is named across files.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
// The job's result, computed on `blocking`.
template <class F>
asio::awaitable<std::invoke_result_t<F&>> on_blocking(asio::any_io_executor blocking, F job) {
  using R = std::invoke_result_t<F&>;
  auto op = asio::async_initiate<const asio::use_awaitable_t<>&, void(Boxed<R>)>(
      BlockingInit<F>{}, asio::use_awaitable, std::move(blocking), std::move(job));
  Boxed<R> result = co_await std::move(op);
  co_return std::move(result.value);
}
#pragma GCC diagnostic pop

}  // namespace velpra::downloads::detail
