#pragma once
// Stopping the program on a broken invariant. `panic` runs the installed panic hook and then
// aborts the process; nothing unwinds and nothing recovers, so locks can never be seen "poisoned".
// The hook chain lets a log writer record every panic before the earlier hook (by default: a text
// on standard error) runs.

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace fw::diag {

// What a panic hook is told. The views are valid only during the hook's call.
struct PanicInfo {
  std::string_view thread_name;  // see current_thread_name()
  std::string_view file;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::optional<std::string_view> message;  // absent when the panic carried no text
};

// The message, or "(no message)" when the panic carried none.
std::string_view message_or_default(const PanicInfo& info);

// The default hook's text: "thread 'NAME' panicked at FILE:LINE:COLUMN:\nMESSAGE\n".
std::string default_panic_text(const PanicInfo& info);

using PanicHook = std::function<void(const PanicInfo&)>;

// Takes the installed hook out and returns it; the default hook is installed in its place. Chain a
// hook by taking the current one and installing one that calls it last. Any thread.
PanicHook take_panic_hook();

// Installs `hook` as the process's panic hook. Any thread.
void set_panic_hook(PanicHook hook);

// Stops the program: runs the panic hook on this thread, then aborts. A panic inside the hook
// aborts at once.
[[noreturn]] void panic(std::string_view message,
                        std::source_location where = std::source_location::current());

// The same without a message (the hook sees none).
[[noreturn]] void panic_without_message(
    std::source_location where = std::source_location::current());

// A text of the calling thread's stack, one frame per line.
std::string capture_backtrace();

}  // namespace fw::diag
