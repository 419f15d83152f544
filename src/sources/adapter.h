#pragma once
// What one kind of source does for the source façade: read a series with its chapters, search,
// and read the page list behind a chapter's endpoint. Each kind implements what it can; the rest
// answers "this source does not support …". Failures are the texts the user sees.

#include <asio/awaitable.hpp>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/records/manifest.h"
#include "src/records/payloads.h"
#include "src/sources/source_error.h"

namespace velpra::sources {

template <class T>
using TextResult = std::expected<T, std::string>;

// The display text of a client's failure.
template <class T>
TextResult<T> as_text(std::expected<T, SourceError> result) {
  if (!result) return std::unexpected(display(result.error()));
  return std::move(*result);
}

class SourceAdapter {
 public:
  virtual ~SourceAdapter() = default;

  // Whether this adapter reads the series and chapter pages of the source id.
  virtual bool reads_source(std::string_view source_id) const = 0;
  // Whether this adapter searches for the provider key.
  virtual bool searches(std::string_view provider) const = 0;

  // The series with its chapters, in the source's order.
  virtual asio::awaitable<TextResult<records::ParsedManifest>> series(std::string source_id,
                                                                      std::string manga_id) const;
  // One page of results; `cursor` is a previous page's `next_cursor`, none for the first.
  virtual asio::awaitable<TextResult<records::SearchPage>> search(
      std::string provider, std::string query, bool adult, std::optional<std::string> cursor) const;
  // The pages behind a chapter endpoint (a group's AdapterPath).
  virtual asio::awaitable<TextResult<std::vector<records::Page>>> endpoint_pages(
      std::string source_id, std::string endpoint) const;
};

// The adapters of the clients built so far, in the order the stack asks them.
struct NetworkStack;
std::vector<std::shared_ptr<const SourceAdapter>> standard_adapters(const NetworkStack& stack);

}  // namespace velpra::sources
