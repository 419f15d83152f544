/*
 * Routes a series, search or endpoint-page request to the first adapter in the stack that claims
 * its source or provider. Each coroutine takes the stack by value, which keeps the adapters alive
 * across suspension while it holds a bare pointer to one. The adapter's own errors pass through
 * unchanged, a thrown fault becomes the panicked text, and a cancellation is thrown on to the
 * caller.
 */
#include "src/sources/fetch.h"

// g++ 12 pairs Asio's coroutine-frame allocator with the wrong delete when it inlines; the frames
// are allocated and freed by Asio's own operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <fmt/format.h>

#include <asio/error.hpp>
#include <system_error>

#include "src/sources/adapter.h"

namespace velpra::sources {
namespace {

// Whether the exception is the cancellation of the awaiting operation, which is no fault of the
// adapter and ends the façade's operation too.
bool is_cancellation(std::exception_ptr e) {
  try {
    // An exception_ptr shows its type only when rethrown; anything but operation_aborted, even
    // another system_error, counts as a fault.
    std::rethrow_exception(std::move(e));
  } catch (const std::system_error& error) {
    return error.code() == asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

// List order decides when two adapters claim the same source; null means none does.
const SourceAdapter* reader_of(const NetworkStack& stack, std::string_view source_id) {
  for (const auto& adapter : stack.adapters) {
    if (adapter->reads_source(source_id)) return adapter.get();
  }
  return nullptr;
}

const SourceAdapter* searcher_of(const NetworkStack& stack, std::string_view provider) {
  for (const auto& adapter : stack.adapters) {
    if (adapter->searches(provider)) return adapter.get();
  }
  return nullptr;
}

std::string unknown_source_text(std::string_view source_id) {
  // Local is a known kind, so it gets a text of its own; other ids that no adapter reads are
  // reported by name, as in "unknown source: cubari-proxy:nope".
  if (source_kind(source_id) == SourceKind::Local) {
    return display(Unsupported{"reading over the network"});
  }
  return fmt::format("unknown source: {}", source_id);
}

template <class T>
FetchResult<T> panicked() {
  return std::unexpected(std::string(kAdapterPanickedText));
}

}  // namespace

namespace detail {

asio::awaitable<FetchResult<records::ParsedManifest>> series_details(
    std::shared_ptr<const NetworkStack> stack, std::string source_id, std::string manga_id,
    bool adult) {
  // Tested before the lookup, so the refusal does not depend on an adapter reading the source.
  if (!adult && is_adult_only_source(source_id)) {
    co_return std::unexpected(std::string(kAdultDisabledText));
  }
  const SourceAdapter* adapter = reader_of(*stack, source_id);
  if (!adapter) co_return std::unexpected(unknown_source_text(source_id));
  std::exception_ptr thrown;
  try {
    // The call sits inside the try so that a throw while the operation is being made is caught
    // too. The operation is named first because g++ 12 destroys temporaries of a co_await
    // expression twice.
    auto op = adapter->series(std::move(source_id), std::move(manga_id));
    co_return co_await std::move(op);
  } catch (...) {
    thrown = std::current_exception();
  }
  if (is_cancellation(thrown)) std::rethrow_exception(thrown);
  co_return panicked<records::ParsedManifest>();
}

asio::awaitable<FetchResult<records::SearchPage>> search(std::shared_ptr<const NetworkStack> stack,
                                                         std::string provider, std::string query,
                                                         bool adult,
                                                         std::optional<std::string> cursor) {
  const SourceAdapter* adapter = searcher_of(*stack, provider);
  if (!adapter) co_return std::unexpected(cannot_search_text(provider));
  std::exception_ptr thrown;
  try {
    // Unlike series_details, a search with `adult` off is not refused here; the flag goes on to
    // the adapter.
    auto op = adapter->search(std::move(provider), std::move(query), adult, std::move(cursor));
    co_return co_await std::move(op);
  } catch (...) {
    thrown = std::current_exception();
  }
  if (is_cancellation(thrown)) std::rethrow_exception(thrown);
  co_return panicked<records::SearchPage>();
}

asio::awaitable<FetchResult<std::vector<records::Page>>> endpoint_pages(
    std::shared_ptr<const NetworkStack> stack, std::string endpoint, std::string source_id) {
  const SourceAdapter* adapter = reader_of(*stack, source_id);
  if (!adapter) co_return std::unexpected(unknown_source_text(source_id));
  std::exception_ptr thrown;
  try {
    // The adapter takes the source before the endpoint, the reverse of this function; both are
    // strings, so swapped arguments would still compile.
    auto op = adapter->endpoint_pages(std::move(source_id), std::move(endpoint));
    co_return co_await std::move(op);
  } catch (...) {
    thrown = std::current_exception();
  }
  if (is_cancellation(thrown)) std::rethrow_exception(thrown);
  co_return panicked<std::vector<records::Page>>();
}

}  // namespace detail
}  // namespace velpra::sources
