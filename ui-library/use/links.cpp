/*
 * Brings links and files from outside the app to its UI side. A source pushes an event into the
 * inbox of its type; the matching delivery function appends it to an app-wide list on the UI
 * thread and then publishes it. Each list function ties this together by handing its delivery
 * function to `inbox_list`. Events with nothing in them are dropped both on push and on delivery,
 * so neither list nor subscribers see them.
 */
#include "ui-library/use/links.h"

#include "base/text/utf8.h"
#include "base/url/file_url.h"
#include "base/url/url.h"
#include "ui-library/use/bus.h"
#include "ui-library/use/share_target.h"

namespace vorl::use {
namespace {

struct OpenedUrlsList {
  using Value = std::vector<std::string>;
};
struct ReceivedSharesList {
  using Value = std::vector<ReceivedShare>;
};

// A "file:" URL: besides being a link, it names a shared file.
bool is_file_url(std::string_view arg) {
  constexpr std::string_view kScheme = "file:";
  if (arg.size() < kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    const char c = arg[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kScheme[i]) return false;
  }
  return true;
}

}  // namespace

void push_opened_urls(OpenedUrls event) {
  if (event.urls.empty()) return;
  EventInbox<OpenedUrls>::get().push(std::move(event));
}

Signal<std::vector<std::string>> opened_urls_list(fw::App& app) {
  return inbox_list<OpenedUrlsList, OpenedUrls>(app, &deliver_opened_urls);
}

void deliver_opened_urls(OpenedUrls event, fw::App& app) {
  if (event.urls.empty()) return;
  // The links are copied, since the event itself is moved into `publish` below; subscribers find
  // the list already extended.
  opened_urls_list(app).update(app, [&](std::vector<std::string>& list) {
    list.insert(list.end(), event.urls.begin(), event.urls.end());
  });
  publish(std::move(event), app);
}

std::vector<std::string> links_among(std::span<const std::string> args) {
  std::vector<std::string> links;
  for (const auto& arg : args) {
    // Arguments come as the system's bytes; a link is text.
    if (arg.find("://") != std::string::npos) {
      links.push_back(velpra::text::to_valid_utf8(arg));
    }
  }
  return links;
}

void init_opened_urls(std::span<const std::string> args) {
  // `subspan(1)` needs at least one element, and the argument list may lack even the program's
  // name.
  if (args.empty()) return;
  push_opened_urls(OpenedUrls{links_among(args.subspan(1))});
}

// Unlike `init_opened_urls`, this skips no program name: every argument is a candidate, so the
// caller passes only what follows the name.
ReceivedShare share_of_arguments(std::span<const std::string> args,
                                 const std::optional<std::filesystem::path>& cwd) {
  ReceivedShare share;
  for (const std::string& arg : args) {
    if (arg.empty() || arg.front() == '-') continue;
    if (is_file_url(arg)) {
      const auto url = velpra::url::parse(arg);
      const auto path = url ? velpra::url::path_from_file_url(*url) : std::nullopt;
      if (path) share.files.emplace_back(*path);
      continue;
    }
    if (arg.find("://") != std::string::npos) continue;
    std::filesystem::path path(arg);
    if (path.is_relative()) {
      // Without the start's folder a relative name points nowhere known.
      if (!cwd) continue;
      path = *cwd / path;
    }
    // Purely lexical: "../b.txt" started from "/home/a" becomes "/home/b.txt" without touching the
    // disk, so missing files stay in and symbolic links are not resolved.
    share.files.push_back(path.lexically_normal());
  }
  return share;
}

void push_received_share(ReceivedShare share) {
  if (is_empty(share)) return;
  EventInbox<ReceivedShare>::get().push(std::move(share));
}

bool is_empty(const ReceivedShare& share) {
  return share.files.empty() && !share.title && !share.text && !share.url;
}

Signal<std::vector<ReceivedShare>> received_shares_list(fw::App& app) {
  return inbox_list<ReceivedSharesList, ReceivedShare>(app, &deliver_received_share);
}

void deliver_received_share(ReceivedShare share, fw::App& app) {
  if (is_empty(share)) return;
  received_shares_list(app).update(
      app, [&](std::vector<ReceivedShare>& list) { list.push_back(share); });
  publish(std::move(share), app);
}

}  // namespace vorl::use
