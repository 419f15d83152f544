/*
 * Turns a chapter id into a reader location, or into the text of why there is none. The id's shape
 * and the network are checked before a request is built; the fetch then runs on the I/O runtime,
 * and its outcome returns to the waiting coroutine through a oneshot channel. Failures come in
 * layers, each turned into text: no outcome sent, a fetch task that failed, and an error answered
 * by the source.
 */
#include "app/links/chapter_link.h"

#include <charconv>
#include <exception>
#include <tuple>

#include "app/data/source_tasks.h"
#include "app/routes/route_query.h"
#include "framework/async/channel.h"
#include "framework/io/asio_bridge.h"
#include "framework/io/io_runtime.h"

namespace velpra::ui::links {
namespace {

using Fetched = mangadex::Result<mangadex::ChapterLinkTarget>;

// The text form of a UUID: 32 hex digits and 4 hyphens.
constexpr std::size_t kMangaDexIdLength = 36;

fw::Task<Fetched> fetch_link_target_on_io(std::shared_ptr<mangadex::MangaDexClient> client,
                                          std::string chapter_id) {
  // Bridges the client's completion handler to co_await; the client and id live in this
  // coroutine's frame until the handler is called.
  auto [thrown, result] = co_await fw::io::await_op<void(std::exception_ptr, Fetched)>(
      [&](auto handler) {
        mangadex::fetch_chapter_link_target(std::move(client), std::move(chapter_id),
                                            std::move(handler));
      });
  // Rethrown so that the task itself fails, which the join in forward_link_outcome turns into a
  // TaskError value.
  if (thrown) std::rethrow_exception(thrown);
  co_return std::move(result);
}

// Detached, so a caller that stops waiting leaves the fetch running to its end.
fw::Task<void> forward_link_outcome(fw::Task<Fetched> fetch,
                                    fw::OneshotSender<std::expected<Fetched, fw::TaskError>> out) {
  auto outcome = co_await std::move(fetch).join();
  out.send(std::move(outcome));
}

// The client wraps the link's own two failures as invalid answers; they read as themselves.
std::string link_error_text(const sources::SourceError& error) {
  if (const auto* invalid = std::get_if<sources::InvalidResponse>(&error)) {
    // Matched by the exact message text, so the client must report these two with the same
    // constants.
    if (invalid->message == mangadex::kNoMangaRelationText ||
        invalid->message == mangadex::kUnreadableChapterText) {
      return invalid->message;
    }
  }
  return sources::display(error);
}

bool is_hex_or_hyphen(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
}

}  // namespace

bool is_mangadex_chapter_id(std::string_view id) {
  if (id.size() != kMangaDexIdLength) return false;
  for (char c : id) {
    if (!is_hex_or_hyphen(c)) return false;
  }
  return true;
}

std::string chapter_reference(std::string_view number, std::string_view chapter_id) {
  std::string_view digits = number;
  // from_chars takes a leading "-" but no "+"; a sign is allowed once.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // The size comparison tells whether a "+" was removed: "-5" passes, "+-5" does not and falls
  // back to the id, as does an empty number.
  if (!digits.empty() && !(digits.starts_with('-') && digits.size() < number.size())) {
    double value = 0;
    const char* end = digits.data() + digits.size();
    // The value is only a test. The whole text must be read, so "12.5a" stops at "a" and gives the
    // id, as does a number out of range for a double.
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    if (error == std::errc() && stop == end) return "ch-" + std::string(number);
  }
  return std::string(chapter_id);
}

fw::Task<LinkRoute> resolve_fetched_link(fw::Task<Fetched> fetch) {
  auto [sender, receiver] = fw::oneshot<std::expected<Fetched, fw::TaskError>>();
  fw::io::run_on_io(forward_link_outcome(fw::io::run_on_io(std::move(fetch)), std::move(sender)))
      .detach();
  auto outcome = co_await std::move(receiver);
  // The channel ended without an outcome, which is reported as a cancelled task.
  if (!outcome) {
    co_return std::unexpected(std::string(data::kBackgroundTaskFailed) +
                              fw::display(fw::TaskError{fw::TaskErrorKind::Cancelled, {}}));
  }
  // The fetch task ended by an exception or a cancellation, so there is no answer from the source
  // to look at.
  if (!*outcome) {
    co_return std::unexpected(std::string(data::kBackgroundTaskFailed) +
                              fw::display(outcome->error()));
  }
  auto& fetched = **outcome;
  if (!fetched) co_return std::unexpected(link_error_text(fetched.error()));
  const auto& target = *fetched;
  co_return reader_route_path("mangadex", target.series.text,
                              chapter_reference(target.number, target.chapter.text), std::nullopt);
}

fw::Task<LinkRoute> resolve_link_route(start::Services services, std::string chapter_id) {
  // Checked before the network, so a malformed id gets the same text with or without one.
  if (!is_mangadex_chapter_id(chapter_id)) {
    co_return std::unexpected(std::string(kInvalidChapterText));
  }
  if (!services.network) co_return std::unexpected(services.network.error());
  co_return co_await resolve_fetched_link(
      fetch_link_target_on_io((*services.network)->mangadex, std::move(chapter_id)));
}

}  // namespace velpra::ui::links
