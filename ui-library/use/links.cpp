#include "ui-library/use/links.h"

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
  opened_urls_list(app).update(app, [&](std::vector<std::string>& list) {
    list.insert(list.end(), event.urls.begin(), event.urls.end());
  });
  publish(std::move(event), app);
}

std::vector<std::string> links_among(std::span<const std::string> args) {
  std::vector<std::string> links;
  for (const auto& arg : args) {
    if (arg.find("://") != std::string::npos) links.push_back(arg);
  }
  return links;
}

void init_opened_urls(std::span<const std::string> args) {
  if (args.empty()) return;
  push_opened_urls(OpenedUrls{links_among(args.subspan(1))});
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
