#include "ui-library/components/files/places.h"

#include <gtest/gtest.h>

namespace vorl::components {
namespace {

std::vector<std::string> labels(const std::vector<Place>& places) {
  std::vector<std::string> out;
  for (const auto& p : places) out.push_back(p.label);
  return out;
}

TEST(Places, DefaultPlacesFromTheirSources) {
  PlaceSources none;
  auto only_root = default_places(none);
  ASSERT_EQ(only_root.size(), 1u);
  EXPECT_EQ(only_root[0], (Place{"/", "File System", "i-lucide-hard-drive", "Drives"}));

  PlaceSources full;
  full.home = "/home/ann";
  full.desktop = "/home/ann/Desktop";
  full.documents = "/home/ann/";  // equal to home: left out
  full.downloads = std::nullopt;
  full.pictures = "/home/ann/Bilder";
  full.volumes = {"/media/ann/USB STICK"};
  auto places = default_places(full);
  EXPECT_EQ(labels(places),
            (std::vector<std::string>{"Home", "Desktop", "Pictures", "File System", "USB STICK"}));
  EXPECT_EQ(places[0], (Place{"/home/ann", "Home", "i-lucide-house", std::nullopt}));
  EXPECT_EQ(places[2].icon, "i-lucide-image");
  EXPECT_EQ(places[4],
            (Place{"/media/ann/USB STICK", "USB STICK", "i-lucide-hard-drive", "Drives"}));
}

TEST(Places, LocalSourcesReadHomeFromTheEnvironment) {
  const char* saved = std::getenv("HOME");
  std::string kept = saved ? saved : "";
  ::setenv("HOME", "/tmp/some-home", 1);
  EXPECT_EQ(local_place_sources().home, std::filesystem::path("/tmp/some-home"));
  ::unsetenv("HOME");
  EXPECT_TRUE(local_place_sources().home.has_value());  // the account's home folder
  if (saved) ::setenv("HOME", kept.c_str(), 1);
}

}  // namespace
}  // namespace vorl::components
