/*
 * Both panic entry points lead to run_panic, which describes the failure in a PanicInfo, fetches
 * the installed hook from a mutex-guarded slot, runs it or the default writer, and aborts. An
 * empty slot stands for the default hook, so taking a hook just empties it.
 */
#include "framework/diag/panic.h"

#include <execinfo.h>
#include <fmt/core.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "framework/diag/thread_name.h"

namespace fw::diag {
namespace {

void write_default(const PanicInfo& info) {
  auto text = default_panic_text(info);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

struct HookSlot {
  std::mutex mutex;
  std::shared_ptr<const PanicHook> hook;
};

HookSlot& hook_slot() {
  static HookSlot slot;
  return slot;
}

// Kept per thread: a second panic on the same thread aborts at once, while another thread's panic
// still reaches the hook.
thread_local bool panicking = false;

[[noreturn]] void run_panic(std::optional<std::string_view> message, std::source_location where) {
  if (panicking) {
    std::fputs("thread panicked while processing panic. aborting.\n", stderr);
    std::abort();
  }
  panicking = true;
  // A local string, because PanicInfo only views the name while the hook runs.
  auto name = current_thread_name();
  PanicInfo info{name, where.file_name(), where.line(), where.column(), message};
  std::shared_ptr<const PanicHook> hook;
  {
    auto& slot = hook_slot();
    // The pointer is copied under the lock and called after it, so a hook may itself take or
    // install hooks without deadlock, and one replaced meanwhile lives until its call ends.
    std::lock_guard lock(slot.mutex);
    hook = slot.hook;
  }
  if (hook && *hook) {
    (*hook)(info);
  } else {
    write_default(info);
  }
  std::abort();
}

}  // namespace

std::string_view message_or_default(const PanicInfo& info) {
  return info.message ? *info.message : std::string_view("(no message)");
}

std::string default_panic_text(const PanicInfo& info) {
  return fmt::format("thread '{}' panicked at {}:{}:{}:\n{}\n", info.thread_name, info.file,
                     info.line, info.column, message_or_default(info));
}

PanicHook take_panic_hook() {
  auto& slot = hook_slot();
  std::shared_ptr<const PanicHook> taken;
  {
    std::lock_guard lock(slot.mutex);
    taken = std::move(slot.hook);
  }
  // Copied, not moved: a panic on another thread may still be running the shared hook.
  if (taken && *taken) return *taken;
  return write_default;
}

void set_panic_hook(PanicHook hook) {
  auto installed = std::make_shared<const PanicHook>(std::move(hook));
  auto& slot = hook_slot();
  std::lock_guard lock(slot.mutex);
  slot.hook = std::move(installed);
}

void panic(std::string_view message, std::source_location where) { run_panic(message, where); }

void panic_without_message(std::source_location where) { run_panic(std::nullopt, where); }

std::string capture_backtrace() {
  constexpr int kMaxFrames = 64;
  void* frames[kMaxFrames];
  int count = ::backtrace(frames, kMaxFrames);
  // The symbols come as one malloc'd block, released by a single free. If that allocation fails,
  // raw addresses are printed instead.
  std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count),
                                                       &std::free);
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (symbols) {
      text += fmt::format("{:>4}: {}\n", i, symbols.get()[i]);
    } else {
      text += fmt::format("{:>4}: {}\n", i, frames[i]);
    }
  }
  return text;
}

}  // namespace fw::diag
