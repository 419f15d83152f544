// Times what a reader shows on the X server of $DISPLAY (scripts/compare-readers): runs a
// command, then reads the screen's pixels through XCB every 2 ms until what it waits for shows,
// and prints the milliseconds from just before the command started, and the command's process id:
// "<ms> <pid>", or "timeout <pid>". The command is left running.
//   reader_watch --page N [--timeout MS] -- COMMAND…   page N's marker band (bench/comic_archive.h)
//                                                       crosses the screen's middle row and the rows
//                                                       a third above and below it, at one column
//   reader_watch --changed [--timeout MS] -- COMMAND…  the screen's middle row or three columns
//                                                       differ from before the command
//   reader_watch --settle QUIET [--timeout MS] -- COMMAND…
//                                                       the screen changes and then stays still for
//                                                       QUIET ms: prints "<first> <still> <gap>
//                                                       <pid>", the first change, the last change
//                                                       and the longest time between two changes
//                                                       in between (the longest frame while moving);
//                                                       with --trace each change's time goes to
//                                                       standard error
// Exit status 0 when seen, 1 on a time-out, 2 on bad use or no X server.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/comic_archive.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Screen {
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
  int width = 0, height = 0;
};

struct Strip {
  int x, y, w, h;
};

// The strip's pixels as 0xRRGGBB, or none when the server refused.
std::optional<std::vector<std::uint32_t>> grab(const Screen& s, Strip strip) {
  const xcb_get_image_cookie_t cookie = xcb_get_image(
      s.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, s.root, static_cast<std::int16_t>(strip.x),
      static_cast<std::int16_t>(strip.y), static_cast<std::uint16_t>(strip.w),
      static_cast<std::uint16_t>(strip.h), ~0u);
  xcb_get_image_reply_t* reply = xcb_get_image_reply(s.connection, cookie, nullptr);
  if (reply == nullptr) return std::nullopt;
  const int length = xcb_get_image_data_length(reply);
  const std::uint8_t* data = xcb_get_image_data(reply);
  std::vector<std::uint32_t> pixels;
  // 24-bit depth at 32 bits a pixel, blue first.
  if (length >= strip.w * strip.h * 4) {
    pixels.resize(static_cast<std::size_t>(strip.w) * strip.h);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const std::uint8_t* p = data + i * 4;
      pixels[i] = std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
    }
  }
  std::free(reply);
  if (pixels.empty()) return std::nullopt;
  return pixels;
}

bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    const int d = static_cast<int>(a >> shift & 0xff) - static_cast<int>(b >> shift & 0xff);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

// The columns where `row` shows at least three pixels of `colour` in a row.
std::vector<int> band_columns(const std::vector<std::uint32_t>& row, std::uint32_t colour) {
  std::vector<int> columns;
  int run = 0;
  for (int x = 0; x < static_cast<int>(row.size()); ++x) {
    run = near(row[x], colour, 14) ? run + 1 : 0;
    if (run >= 3) columns.push_back(x - 1);
  }
  return columns;
}

bool page_shows(const Screen& s, std::uint32_t colour) {
  const auto middle = grab(s, {0, s.height / 2, s.width, 1});
  if (!middle) return false;
  const std::vector<int> columns = band_columns(*middle, colour);
  if (columns.empty()) return false;
  for (int x : columns) {
    const auto upper = grab(s, {x, s.height / 3, 1, 1});
    const auto lower = grab(s, {x, 2 * s.height / 3, 1, 1});
    if (upper && lower && near((*upper)[0], colour, 14) && near((*lower)[0], colour, 14)) {
      return true;
    }
  }
  return false;
}

std::vector<std::uint32_t> sample(const Screen& s) {
  std::vector<std::uint32_t> all;
  const std::vector<Strip> strips = {{0, s.height / 2, s.width, 1},
                                     {s.width / 4, 0, 1, s.height},
                                     {s.width / 2, 0, 1, s.height},
                                     {3 * s.width / 4, 0, 1, s.height}};
  for (const Strip& strip : strips) {
    if (auto pixels = grab(s, strip)) all.insert(all.end(), pixels->begin(), pixels->end());
  }
  return all;
}

// Whether at least 8 sampled pixels differ by more than `tolerance` in a channel.
bool changed(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& now,
             int tolerance = 24) {
  if (before.size() != now.size()) return !now.empty();
  std::size_t differing = 0;
  for (std::size_t i = 0; i < now.size(); ++i) {
    differing += near(before[i], now[i], tolerance) ? 0 : 1;
  }
  return differing >= 8;
}

int usage() {
  std::fprintf(stderr,
               "usage: reader_watch (--page N | --changed | --settle QUIET_MS) [--timeout MS] -- "
               "COMMAND...\n");
  return 2;
}

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<int> page;
  bool watch_change = false;
  std::optional<long> settle_ms;
  bool trace = false;
  long timeout_ms = 10'000;
  int at = 1;
  for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) {
    if (std::strcmp(argv[at], "--page") == 0 && at + 1 < argc) {
      page = std::atoi(argv[++at]);
    } else if (std::strcmp(argv[at], "--changed") == 0) {
      watch_change = true;
    } else if (std::strcmp(argv[at], "--trace") == 0) {
      trace = true;
    } else if (std::strcmp(argv[at], "--settle") == 0 && at + 1 < argc) {
      settle_ms = std::atol(argv[++at]);
    } else if (std::strcmp(argv[at], "--timeout") == 0 && at + 1 < argc) {
      timeout_ms = std::atol(argv[++at]);
    } else {
      return usage();
    }
  }
  const int modes = int{page.has_value()} + int{watch_change} + int{settle_ms.has_value()};
  if (at + 1 >= argc || modes != 1 || (page && *page < 1)) return usage();
  char** command = argv + at + 1;

  Screen s;
  s.connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(s.connection)) {
    std::fprintf(stderr, "reader_watch: no X server at $DISPLAY\n");
    return 2;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(s.connection)).data;
  s.root = screen->root;
  s.width = screen->width_in_pixels;
  s.height = screen->height_in_pixels;
  const std::uint32_t colour = page ? velpra::bench::page_marker_colour(*page - 1) : 0;
  std::vector<std::uint32_t> before = page ? std::vector<std::uint32_t>{} : sample(s);

  const auto began = Clock::now();
  const pid_t child = ::fork();
  if (child < 0) return 2;
  if (child == 0) {
    // Of its own, and holding none of the watcher's output: a caller reading it to its end must
    // not wait for a reader that keeps running.
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    ::execvp(command[0], command);
    ::_exit(127);
  }
  const auto deadline = began + std::chrono::milliseconds(timeout_ms);
  auto next = began;
  if (settle_ms) {
    // Each sample against the one before: the times of the first and last change, and the
    // longest stretch between two changes.
    std::optional<Clock::time_point> first, last;
    double gap = 0;
    while (Clock::now() < deadline) {
      std::vector<std::uint32_t> now = sample(s);
      const auto at_sample = Clock::now();
      // Any change at all: the last steps of a fade move each pixel by one or two levels.
      if (changed(before, now, 0)) {
        if (last) gap = std::max(gap, ms_between(*last, at_sample));
        if (!first) first = at_sample;
        last = at_sample;
        if (trace) std::fprintf(stderr, "%.1f\n", ms_between(began, at_sample));
        before = std::move(now);
      } else if (last && ms_between(*last, at_sample) >= static_cast<double>(*settle_ms)) {
        std::printf("%.1f %.1f %.1f %d\n", ms_between(began, *first), ms_between(began, *last),
                    gap, static_cast<int>(child));
        xcb_disconnect(s.connection);
        return 0;
      }
      ::waitpid(child, nullptr, WNOHANG);
      next += std::chrono::milliseconds(2);
      std::this_thread::sleep_until(std::max(next, Clock::now()));
    }
    std::printf("timeout %d\n", static_cast<int>(child));
    xcb_disconnect(s.connection);
    return 1;
  }
  while (Clock::now() < deadline) {
    const bool seen = page ? page_shows(s, colour) : changed(before, sample(s));
    if (seen) {
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
      std::printf("%.1f %d\n", ms, static_cast<int>(child));
      xcb_disconnect(s.connection);
      return 0;
    }
    // A command that ends (xdotool) is reaped as it goes.
    ::waitpid(child, nullptr, WNOHANG);
    next += std::chrono::milliseconds(2);
    std::this_thread::sleep_until(next);
  }
  std::printf("timeout %d\n", static_cast<int>(child));
  xcb_disconnect(s.connection);
  return 1;
}
