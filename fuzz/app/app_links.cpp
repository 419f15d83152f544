// Links and starts from outside the program; the first byte picks the reader. A deep link as
// the desktop hands it over; the same three values written into a deep link and read back; a
// pasted link; a command line (arguments between NULs) as a start reads it; and the hand-over
// message a later start sends, over the single-instance socket of a guard this program holds.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/links/pasted_link.h"
#include "app/notify/deep_link.h"
#include "app/routes/route_query.h"
#include "app/start/entry.h"
#include "base/text/utf8.h"
#include "fuzz/scratch_folder.h"
#include "fuzz/targets.h"
#include "ui-library/use/instance.h"
#include "ui-library/use/share_target.h"

namespace velpra::fuzz {
namespace {

namespace fs = std::filesystem;
namespace vu = vorl::use;

std::vector<std::string> split_at_nul(std::string_view text) {
  std::vector<std::string> parts;
  for (std::size_t at = 0;;) {
    const std::size_t nul = text.find('\0', at);
    parts.emplace_back(text.substr(at, nul - at));
    if (nul == std::string_view::npos) return parts;
    at = nul + 1;
  }
}

void deep_link_values(std::string_view text) {
  auto parts = split_at_nul(text);
  parts.resize(3);
  // A form value comes back as UTF-8, other bytes as replacement characters.
  for (const auto& part : parts) {
    if (!velpra::text::is_valid_utf8(part)) return;
  }
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"source", parts[0]}, {"manga", parts[1]}, {"chapter", parts[2]}};
  const auto fits = [](const std::string& v) {
    return !v.empty() && v.size() <= ui::notify::kDeepLinkValueLimit;
  };
  const auto read = ui::notify::parse_app_deep_link(ui::notify::app_link("/read", pairs));
  const bool all_fit = fits(parts[0]) && fits(parts[1]) && fits(parts[2]);
  if (read.has_value() != all_fit) std::abort();
  if (read && *read != ui::reader_route_path(parts[0], parts[1], parts[2], std::nullopt)) {
    std::abort();
  }
  const auto series = ui::notify::parse_app_deep_link(
      ui::notify::app_link("/series", std::span(pairs).first(2)));
  if (series.has_value() != (fits(parts[0]) && fits(parts[1]))) std::abort();
  if (series && *series != ui::series_route_path(parts[0], parts[1])) std::abort();
}

void pasted_link(std::string_view text) {
  const auto adult = ui::links::parse_pasted_link(text, true);
  const auto plain = ui::links::parse_pasted_link(text, false);
  // Whatever follows "chapter" is looked up, and the lookup turns away what is no chapter id;
  // but something must follow.
  if (const auto* chapter = std::get_if<ui::links::PastedMangaDexChapter>(&adult)) {
    if (chapter->chapter_id.empty()) std::abort();
  }
  // Turning adult content on never takes away a link that opens without it.
  if (!std::holds_alternative<ui::links::PastedLinkError>(plain) && plain != adult) std::abort();
}

void command_line(std::string_view text) {
  const std::vector<std::string> args = split_at_nul(text);
  std::vector<const char*> argv = {"velpra"};
  for (const auto& arg : args) argv.push_back(arg.c_str());
  (void)ui::start::has_restart_flag(argv);
  for (const auto& cwd : {std::optional<fs::path>("/home/reader"), std::optional<fs::path>()}) {
    const auto share = vu::share_of_arguments(args, cwd);
    for (const auto& file : share.files) {
      if (cwd && !file.is_absolute()) std::abort();
    }
  }
  for (const auto& arg : args) (void)ui::notify::parse_app_deep_link(arg);
}

// The guard this program holds, in a private folder of its own.
struct Guard {
  Guard() {
    place.folder = folder.path();
    place.user = "fuzz";
    place.trusted_uid = static_cast<std::uint32_t>(getuid());
    // Far past any delay of a loaded machine: a message the guard drops for want of time would
    // look like one it refused.
    place.io_timeout = std::chrono::seconds(30);
    auto role = vu::single_instance_guard_at(place, "velpra-fuzz", {}, std::nullopt);
    auto* primary = std::get_if<vu::Primary>(&role);
    if (primary == nullptr) std::abort();
    receiver.emplace(std::move(primary->receiver));
    socket = vu::guard_socket_path(place, "velpra-fuzz");
  }
  ScratchFolder folder;
  vu::GuardPlace place;
  std::optional<fw::Receiver<vu::SecondInstance>> receiver;
  fs::path socket;
};

// Sends the bytes as a later start would and gives the answer.
std::string hand_over(const fs::path& socket, std::string_view message) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) std::abort();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno == EISCONN) break;  // an interrupted connect went on and is made
    if (errno != EINTR) std::abort();
  }
  // libFuzzer's timer signal interrupts blocking calls: each is tried again.
  for (std::size_t sent = 0; sent < message.size();) {
    const auto n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  std::string answer;
  char buffer[64];
  for (;;) {
    const auto n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return answer;
}

std::optional<vu::SecondInstance> handed_record(Guard& guard, std::string_view message) {
  // A message refused earlier must never have been delivered after all.
  if (guard.receiver->try_recv()) std::abort();
  const std::string answer = hand_over(guard.socket, message);
  if (answer.empty()) return std::nullopt;
  if (answer != "ok\n") std::abort();
  // The record follows the answer from the guard's thread.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto record = guard.receiver->try_recv()) return record;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  std::abort();
}

void hand_over_message(std::string_view text) {
  static Guard guard;
  const auto record = handed_record(guard, text);
  if (!record) return;
  // What a start writes of the record is taken back as the same record.
  const auto again = handed_record(guard, vu::handshake_message(record->args, record->cwd));
  if (!again || *again != *record) std::abort();
  (void)vu::share_of_arguments(record->args, record->cwd);
}

}  // namespace

void app_links(Bytes data) {
  if (data.empty()) return;
  const std::string_view text = text_of(data).substr(1);
  switch (data[0] % 5) {
    case 0:
      (void)ui::notify::parse_app_deep_link(text);
      break;
    case 1:
      deep_link_values(text);
      break;
    case 2:
      pasted_link(text);
      break;
    case 3:
      command_line(text);
      break;
    default:
      hand_over_message(text);
      break;
  }
}

}  // namespace velpra::fuzz
