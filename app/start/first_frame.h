#pragma once
// How long the program took to show itself: "first frame after N ms" under "velpra::start", from
// the start of main to the main window's first frame, drawn and presented.

namespace fw {
class App;
class Window;
}  // namespace fw

namespace velpra::ui::start {

// Notes the start; called first thing in main.
void note_program_start();

// Logs the line once `window` has presented its first frame.
void log_first_frame(fw::Window& window, fw::App& app);

}  // namespace velpra::ui::start
