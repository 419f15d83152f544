#pragma once
// Names of threads as the program reports them. The operating system keeps at most 15 bytes of a
// thread's name, so the longer name lives in this registry and the system gets a shortened copy.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace fw::diag {

// Names the calling thread: up to 63 bytes for current_thread_name(), the first 15 for the
// operating system (each cut at a character boundary).
void set_current_thread_name(std::string_view name);

// The calling thread's name as set above; otherwise "main" on the process's main thread and
// "<unnamed>" on any other.
std::string current_thread_name();

// True on the process's main thread.
bool is_process_main_thread();

enum class ThreadError { CouldNotStart };
std::string_view display(ThreadError error);

// Starts a named thread that nobody waits for, so it never holds back the end of the process.
std::expected<void, ThreadError> spawn_detached_thread(std::string name,
                                                       std::function<void()> body);

}  // namespace fw::diag
