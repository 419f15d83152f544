#include "framework/diag/thread_name.h"

#include <pthread.h>
#include <unistd.h>

#include <system_error>
#include <thread>

namespace fw::diag {
namespace {

thread_local std::string registered_name;
thread_local bool has_registered_name = false;

// Linux keeps 15 bytes of a thread's name; cut before a UTF-8 continuation byte.
std::string system_name(std::string_view name) {
  constexpr std::size_t kLimit = 15;
  if (name.size() <= kLimit) return std::string(name);
  std::size_t cut = kLimit;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut));
}

}  // namespace

void set_current_thread_name(std::string_view name) {
  registered_name = std::string(name);
  has_registered_name = true;
  auto short_name = system_name(name);
  ::pthread_setname_np(::pthread_self(), short_name.c_str());
}

std::string current_thread_name() {
  if (has_registered_name) return registered_name;
  return is_process_main_thread() ? "main" : "<unnamed>";
}

bool is_process_main_thread() { return ::gettid() == ::getpid(); }

std::string_view display(ThreadError error) {
  switch (error) {
    case ThreadError::CouldNotStart:
      return "the thread could not be started";
  }
  return "the thread could not be started";
}

std::expected<void, ThreadError> spawn_detached_thread(std::string name,
                                                       std::function<void()> body) {
  try {
    std::thread thread([name = std::move(name), body = std::move(body)] {
      set_current_thread_name(name);
      body();
    });
    thread.detach();
  } catch (const std::system_error&) {
    return std::unexpected(ThreadError::CouldNotStart);
  }
  return {};
}

}  // namespace fw::diag
