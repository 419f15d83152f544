#pragma once
// SIGTERM and SIGINT end the program the way closing its last window does: quit hooks run and
// pending settings are written, then it exits with status 0. A logout must not lose the last
// changes.

namespace fw {
class App;
}

namespace velpra::ui::start {

// Blocks SIGTERM and SIGINT in the calling thread and so in every thread it starts later. Call
// first in main, before any thread exists.
void block_termination_signals();

// Waits for those signals on a thread of its own and asks the app to quit at each. Once per
// process; the signals must have been blocked first. UI thread.
void quit_on_termination_signals(fw::App& app);

}  // namespace velpra::ui::start
