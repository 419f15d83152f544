#pragma once
// The system alert sound ("bell"): what a field plays when a key has nothing to act on. The real
// one rings the X server's bell (platform/qt/qt_bell.h); tests count rings with
// testing/fake_bell.h. Without an installed bell, beeps are silent.

#include <memory>

namespace fw {
class App;
}

namespace fw::platform {

class Bell {
 public:
  virtual ~Bell() = default;
  // Plays the alert once. UI thread.
  virtual void ring() = 0;
};

}  // namespace fw::platform

namespace fw {

// Installs the app's bell (a global of the app).
void set_bell(App& app, std::shared_ptr<platform::Bell> bell);
// Plays the alert sound, or nothing when no bell is installed.
void beep(App& app);

}  // namespace fw
