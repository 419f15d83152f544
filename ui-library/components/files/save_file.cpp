#include "ui-library/components/files/save_file.h"

#include <string>
#include <utility>

#include "base/text/utf8.h"
#include "framework/app/app.h"
#include "framework/async/blocking_io.h"
#include "framework/window/window_host.h"
#include "ui-library/components/files/fs/file_system.h"
#include "ui-library/components/files/fs/local_ops.h"

namespace vorl::components {
namespace {

constexpr std::string_view kNoDocumentSave = "saving to a document is not supported here";

SaveFileOutcome save_failure(std::string text) {
  return std::unexpected(use::DeviceError{std::move(text)});
}

fw::Task<SaveFileOutcome> device_outcome(fw::Task<SaveFileOutcome> device) {
  auto ended = co_await std::move(device).join();
  if (!ended) co_return save_failure(std::string(kNoDocumentSave));
  co_return std::move(*ended);
}

// The window a save asks in: the active one, else the most recently active.
std::optional<fw::WindowHandle> asking_window(fw::App& app) {
  if (auto active = fw::active_window(app)) return active;
  const auto stack = fw::window_stack(app);
  if (stack.empty()) return std::nullopt;
  return stack.front();
}

// The local copy, on the blocking-I/O threads with its own copies of both paths.
auto copy_file_task(std::filesystem::path source, std::filesystem::path destination) {
  return fw::blocking_io_executor().spawn(
      [source = std::move(source), destination = std::move(destination)] {
        return local_fs::copy_over(source, destination);
      });
}

}  // namespace

fw::Task<SaveFileOutcome> save_to_chosen_path(std::filesystem::path source,
                                              fw::Task<ChosenPath> answer,
                                              std::shared_ptr<FileSystem> fs,
                                              bool fs_is_app_wide) {
  auto chosen = co_await std::move(answer);
  if (!chosen) co_return std::optional<std::string>();
  const std::filesystem::path destination = std::move(*chosen);
  std::optional<std::string> saved = velpra::text::to_valid_utf8(destination.native());
  if (fs_is_app_wide || !fs) {
    auto copy = copy_file_task(source, destination);
    auto copied = co_await std::move(copy);
    if (!copied) co_return save_failure(display(copied.error()));
    co_return saved;
  }
  // Another file system knows no inodes: the same path, component by component, is the same file.
  // Dot-dot is not folded: through a link it may lead elsewhere.
  if (source == destination) co_return saved;
  auto read = fs->read(source);
  auto bytes = co_await std::move(read);
  if (!bytes) co_return save_failure(display(bytes.error()));
  auto write = fs->write(destination, std::move(*bytes));
  auto written = co_await std::move(write);
  if (!written) co_return save_failure(display(written.error()));
  co_return saved;
}

namespace {

fw::Task<SaveFileOutcome> save_file_asking(std::filesystem::path source, FileBrowserOptions options,
                                           std::optional<fw::WindowHandle> window, fw::App& app) {
  std::string suggested = options.file_name.value_or(std::string());
  if (suggested.empty()) suggested = velpra::text::to_valid_utf8(source.filename().native());
  if (!options.fs) {
    if (auto device = use::save_file_on_device(source, suggested, app))
      return app.foreground().spawn(device_outcome(app.foreground().spawn(std::move(*device))));
  }
  const auto app_fs = global_file_system(app);
  const auto fs = options.fs ? options.fs : app_fs;
  options.file_name = std::move(suggested);
  if (!window)
    return fw::Task<SaveFileOutcome>::ready(save_failure("there is no window to ask in"));
  auto answer = fw::update_window(app, *window, [&](fw::Window& w, fw::PlatformWindow&, fw::App& a) {
    return open_save_file_browser(std::move(options), w, a);
  });
  if (!answer) return fw::Task<SaveFileOutcome>::ready(save_failure("window not found"));
  return app.foreground().spawn(
      save_to_chosen_path(std::move(source), std::move(*answer), fs, fs == app_fs));
}

}  // namespace

fw::Task<SaveFileOutcome> device_save_file(std::filesystem::path source,
                                           FileBrowserOptions options, fw::App& app) {
  return save_file_asking(std::move(source), std::move(options), asking_window(app), app);
}

fw::Task<SaveFileOutcome> device_save_file_in(std::filesystem::path source,
                                              FileBrowserOptions options, fw::WindowHandle window,
                                              fw::App& app) {
  return save_file_asking(std::move(source), std::move(options), window, app);
}

}  // namespace vorl::components
