/*
 * Checks the panic text, the hook chain, and how thread names are stored, shortened and defaulted.
 * A panic ends the process, so those cases run in death-test children whose standard error is
 * matched against a pattern. Names are set only on fresh threads, which leaves the main thread
 * with its default.
 */
#include "framework/diag/panic.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <thread>

#include "framework/diag/thread_name.h"

namespace fw::diag {
namespace {

TEST(Panic, DefaultTextNamesThreadLocationAndMessage) {
  PanicInfo info{"main", "src/a.cpp", 12, 5, "broken invariant"};
  EXPECT_EQ(default_panic_text(info),
            "thread 'main' panicked at src/a.cpp:12:5:\nbroken invariant\n");
  info.message.reset();
  EXPECT_EQ(message_or_default(info), "(no message)");
}

TEST(PanicDeathTest, StopsTheProgramThroughTheHookChain) {
  // This style runs the test binary anew for each child instead of continuing from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(panic("a signal was used with an App it does not belong to"),
               "thread 'main' panicked at .*panic_test.cpp:[0-9]+:[0-9]+:\na signal was used "
               "with an App it does not belong to");
  // The hook is replaced only in the child. The pattern wants the PANIC line before the default
  // text, so the new hook must run first and then pass the info on.
  EXPECT_DEATH(
      {
        auto previous = take_panic_hook();
        set_panic_hook([previous](const PanicInfo& info) {
          // The views need not end in a null byte, so they are copied into strings for %s.
          std::fprintf(stderr, "PANIC  thread '%s' at %s:%u:%u: %s\n",
                       std::string(info.thread_name).c_str(), std::string(info.file).c_str(),
                       info.line, info.column, std::string(message_or_default(info)).c_str());
          previous(info);
        });
        std::thread worker([] { panic_without_message(); });
        worker.join();
      },
      "PANIC  thread '<unnamed>' at .*panic_test.cpp:[0-9]+:[0-9]+: \\(no message\\)\n"
      "thread '<unnamed>' panicked at .*\n\\(no message\\)");
}

TEST(ThreadName, RegistryKeepsTheFullNameAndTheSystemAShortOne) {
  EXPECT_EQ(current_thread_name(), "main");
  std::string inside;
  char system_name[16] = {};
  std::thread named([&] {
    set_current_thread_name("single-instance-io");
    inside = current_thread_name();
    pthread_getname_np(pthread_self(), system_name, sizeof system_name);
  });
  named.join();
  EXPECT_EQ(inside, "single-instance-io");
  // The full name has 18 bytes; the system's copy keeps the first 15.
  EXPECT_STREQ(system_name, "single-instance");

  std::string unnamed;
  std::thread([&] { unnamed = current_thread_name(); }).join();
  EXPECT_EQ(unnamed, "<unnamed>");

  // The cut never splits a character: "é" takes the 15th and 16th bytes here.
  std::thread([&] {
    set_current_thread_name("notificationsXé");
    pthread_getname_np(pthread_self(), system_name, sizeof system_name);
  }).join();
  // Byte index 15 is the second half of "é", so the cut steps back from 15 to 14.
  EXPECT_STREQ(system_name, "notificationsX");

  // The registry keeps 63 bytes, cut the same way: "é" takes the 63rd and 64th bytes.
  const std::string long_name = std::string(62, 'n') + "é";
  std::string kept;
  std::thread([&] {
    set_current_thread_name(long_name);
    kept = current_thread_name();
  }).join();
  EXPECT_EQ(kept, std::string(62, 'n'));
}

TEST(ThreadName, DetachedNamedThreads) {
  std::mutex mutex;
  std::condition_variable done;
  std::string name;
  ASSERT_TRUE(spawn_detached_thread("notification", [&] {
                // Notifying with the mutex held keeps the waiter from returning, and destroying
                // `done`, during the call.
                std::lock_guard lock(mutex);
                name = current_thread_name();
                done.notify_all();
              }).has_value());
  std::unique_lock lock(mutex);
  // The predicate also covers a thread that finished before the wait began.
  ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return !name.empty(); }));
  EXPECT_EQ(name, "notification");
}

}  // namespace
}  // namespace fw::diag
