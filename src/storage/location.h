#pragma once
// Where the library database and the rest of Velpra's data live. On Linux that is
// $XDG_DATA_HOME/velpra (by default ~/.local/share/velpra), or, when a file "portable.txt"
// stands beside the program, a folder "data" beside it. Never a temporary folder: without a
// home folder there is no data folder, and the database runs in memory.

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace velpra::storage {

inline constexpr std::string_view kDatabaseFileName = "velpra.sqlite3";
inline constexpr std::string_view kPortableMarker = "portable.txt";
inline constexpr std::string_view kPortableWarning =
    "the portable data folder can't be made; using app data";

// The portable-folder decision: the folder in use, or none; `failure` is set when a
// "portable.txt" was found but its "data" folder could not be made.
struct PortableDecision {
  std::optional<std::filesystem::path> folder;
  std::error_code failure;
};

// The decision for a program folder: when "portable.txt" there is anything but a folder (links
// followed), the folder "data" beside it is created with its missing parents and is the portable
// folder; when it cannot be made, kPortableWarning is logged with the error.
PortableDecision decide_portable_folder(const std::filesystem::path& program_folder);

// The process's decision, made once on first use from the folder of the running program and
// never changed afterwards. Safe from any thread.
const PortableDecision& portable_decision();

// The process's portable data folder, or none.
const std::optional<std::filesystem::path>& portable_data_folder();

// The data folder when no portable folder is in use: "velpra" in $XDG_DATA_HOME when that is
// an absolute path, else in ".local/share" of the home folder. None without a home folder.
// Inputs absent or empty count as unset.
std::optional<std::filesystem::path> app_data_folder(std::optional<std::string_view> xdg_data_home,
                                                     std::optional<std::string_view> home);

// The folder that holds the database file: the portable folder, else the app data folder of
// this process's environment (HOME, then the account's home folder). None without either.
std::optional<std::filesystem::path> data_folder();

// The database file, "velpra.sqlite3" in the data folder. Nothing is created here.
std::optional<std::filesystem::path> database_path();

// Deletes a database file and then its "-wal", "-shm" and "-journal" files. Every failure,
// a missing file included, is ignored.
void remove_database_files(const std::filesystem::path& path);

}  // namespace velpra::storage
