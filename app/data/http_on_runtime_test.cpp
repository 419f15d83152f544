// The back end's HTTP client driven by the framework's I/O runtime (only the app joins the two): an
// I/O task awaits a request through await_op, and the client's completion resumes it on its strand.
#include <gtest/gtest.h>

#include "framework/io/asio_bridge.h"
#include "framework/io/io_runtime.h"
#include "src/net/http_async.h"

namespace velpra::ui::data {
namespace {

using fw::Task;
using fw::io::await_op;
using fw::io::io_context;
using fw::io::io_runtime;

TEST(HttpOnRuntime, AnIoTaskAwaitsARequest) {
  auto client = velpra::net::build_http_client(io_context(), {});
  ASSERT_TRUE(client);
  auto outcome = io_runtime()->block_on([client = *client]() -> Task<std::string> {
    auto request = velpra::net::HttpRequest{.url = *velpra::url::parse("http://example.org/")};
    auto op = await_op<void(velpra::net::SendResult)>([&](auto handler) {
      velpra::net::async_send(client, std::move(request), std::move(handler));
    });
    velpra::net::SendResult result = co_await op;
    co_return result ? std::string("sent") : velpra::net::display(result.error());
  }());
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, "only https addresses are allowed");
}

}  // namespace
}  // namespace velpra::ui::data
