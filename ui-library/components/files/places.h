#pragma once
// The default places of the file dialog's sidebar: the home folder, the user folders, the file
// system's root and removable volumes.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vorl::components {

struct Place {
  std::filesystem::path path;
  std::string label;
  std::string icon;
  std::optional<std::string> group;  // heading; absent for the entries at the top

  friend bool operator==(const Place&, const Place&) = default;
};

// What the default places are made from, gathered from the system by local_place_sources.
struct PlaceSources {
  std::optional<std::filesystem::path> home;
  std::optional<std::filesystem::path> desktop;
  std::optional<std::filesystem::path> documents;
  std::optional<std::filesystem::path> downloads;
  std::optional<std::filesystem::path> pictures;
  std::vector<std::filesystem::path> volumes;  // folders of mounted removable volumes, in order
};

// "Home", then Desktop, Documents, Downloads and Pictures (each left out when unset or equal to
// the home folder), then in the group "Drives" "/" as "File System" and each volume by its folder
// name. Candidates only: nothing is checked on disk here.
std::vector<Place> default_places(const PlaceSources& sources);

// $HOME (else the account's home folder), the desktop's user folders, and the folders directly
// inside /media/<user> and /run/media/<user>, sorted by name. Blocking (reads two folders).
PlaceSources local_place_sources();

// default_places(local_place_sources()).
std::vector<Place> default_places();

}  // namespace vorl::components
