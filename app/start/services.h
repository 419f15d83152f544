#pragma once
// The application's hub: the library database, the network side (or why there is none) and the
// data folders, installed once at launch and read by every view and fetch. Cheap to copy; copies
// share everything.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "src/sources/network_stack.h"
#include "src/storage/database.h"

namespace fw {
class App;
}

namespace velpra::ui::start {

using SharedNetworkStack = std::shared_ptr<const sources::NetworkStack>;

struct Services {
  std::shared_ptr<storage::LibraryDatabase> storage;
  // The network side, or the text of why it could not be built (it stays so for the run).
  std::expected<SharedNetworkStack, std::string> network;
  std::filesystem::path local_folder;     // the data folder's "local"
  std::filesystem::path archives_folder;  // the data folder's "archives"
  // The data folder when the program runs portable ("portable.txt" beside it); none otherwise.
  std::optional<std::filesystem::path> portable_folder;
};

// Builds the network side over a data folder and the database.
using SourceStackBuilder = std::function<std::expected<SharedNetworkStack, std::string>(
    const std::filesystem::path& data_folder, std::shared_ptr<storage::LibraryDatabase>)>;

// The program's builder: the I/O runtime's io_context, file work on a pool of its own, the HTTP
// client at 20 s / 8 s / 8 MiB, images in "images" (1 GiB, 64 MiB), downloads in "downloads".
SourceStackBuilder program_source_stack();

// The source hosts and the extra CA a test copy of the program (a test target, never the release
// build) is given as a global before the launch steps run: its sources then answer from a
// loopback server whose certificate that CA signed.
struct TestCopySources {
  sources::SourceHosts hosts;
  std::string ca_pem;
};
// The program's builder, with the test copy's hosts and CA in place of the build's when the app
// holds them.
SourceStackBuilder program_source_stack(fw::App& app);

// Builds the hub; a network side that cannot be built is logged as "networking is unavailable"
// with its text, and the hub holds that text. The folders are not created here.
Services build_services(std::shared_ptr<storage::LibraryDatabase> database,
                        const std::filesystem::path& data_folder,
                        const SourceStackBuilder& build_stack = program_source_stack());

// Builds and installs the hub as the app's global. UI thread, once, at launch.
void install_services(fw::App& app, std::shared_ptr<storage::LibraryDatabase> database,
                      const std::filesystem::path& data_folder,
                      const SourceStackBuilder& build_stack = program_source_stack());

// A copy of the installed hub; stops the program naming `Services` when it is not installed.
Services app_services(fw::App& app);

}  // namespace velpra::ui::start
