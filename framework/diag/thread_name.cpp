#include "framework/diag/thread_name.h"

#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <system_error>
#include <thread>

namespace fw::diag {
namespace {

// The name lives in the thread's own storage, not on the heap: a detached thread that is still
// ending when a leak check runs holds nothing that looks lost.
constexpr std::size_t kNameLimit = 63;
thread_local char registered_name[kNameLimit + 1] = {};
thread_local bool has_registered_name = false;

// The first `limit` bytes at most, cut before a UTF-8 continuation byte.
std::string_view cut_at_character(std::string_view name, std::size_t limit) {
  if (name.size() <= limit) return name;
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

}  // namespace

void set_current_thread_name(std::string_view name) {
  const auto kept = cut_at_character(name, kNameLimit);
  std::memcpy(registered_name, kept.data(), kept.size());
  registered_name[kept.size()] = '\0';
  has_registered_name = true;
  // Linux keeps 15 bytes of a thread's name.
  char system_name[16] = {};
  const auto cut = cut_at_character(name, 15);
  std::memcpy(system_name, cut.data(), cut.size());
  ::pthread_setname_np(::pthread_self(), system_name);
}

std::string current_thread_name() {
  if (has_registered_name) return std::string(registered_name);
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
    std::thread thread([name = std::move(name), body = std::move(body)]() mutable {
      set_current_thread_name(name);
      std::string().swap(name);
      body();
    });
    thread.detach();
  } catch (const std::system_error&) {
    return std::unexpected(ThreadError::CouldNotStart);
  }
  return {};
}

}  // namespace fw::diag
