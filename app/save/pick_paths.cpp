/*
 * Turns the file picker's callback-style answer into a task, giving nothing when no picker is
 * installed.
 */
#include "app/save/pick_paths.h"

#include <utility>

#include "ui-library/components/input/file_picker.h"

namespace velpra::ui::save {

fw::Task<std::optional<std::vector<std::filesystem::path>>> pick_paths(
    vorl::components::FileBrowserOptions options, fw::Window& window, fw::App& app) {
  using Picked = std::optional<std::vector<std::filesystem::path>>;
  const vorl::components::FilePicker* picker = vorl::components::file_picker(app);
  if (picker == nullptr) return fw::Task<Picked>::ready(Picked{});
  // The receiver is a parameter, not a capture: a coroutine keeps its parameters, while captures
  // would die with this temporary lambda.
  return [](fw::OneshotReceiver<vorl::components::FilePickAnswer> receiver) -> fw::Task<Picked> {
    auto got = co_await std::move(receiver);
    if (!got || !*got) co_return std::nullopt;
    co_return std::move(**got);
  }((*picker)(options, window));
}

}  // namespace velpra::ui::save
