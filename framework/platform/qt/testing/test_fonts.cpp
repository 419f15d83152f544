/*
 * Writes a fontconfig file that hides every font outside two folder trees and points
 * FONTCONFIG_FILE at it. The initializer at the end calls the public function during start-up,
 * which builds the one static holder; its constructor writes the file and sets the variable, and
 * its destructor removes the folder at exit. This has to happen before anything loads fontconfig,
 * which reads the variable when it initializes.
 */
#include "framework/platform/qt/testing/test_fonts.h"

#include <fmt/core.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "base/testing/testdata_dir.h"

namespace fw::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFontConfigName = "velpra-test-fonts.conf";
// fonts-dejavu-core, which scripts/setup-deps installs.
constexpr std::string_view kDejaVuFolder = "/usr/share/fonts/truetype/dejavu";
constexpr std::string_view kTestMono = "JetBrains Mono";
// Names that would otherwise reach whatever mono face the machine prefers.
constexpr std::string_view kMonoAliases[] = {"monospace", "Consolas"};

// Paths and the inherited file name go into XML text, where a bare & or < would make the
// configuration unparsable.
std::string font_xml(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Fontconfig's globs are tried on every folder it walks into as well as on each font file: a
// folder left out hides everything below it, so the folders above are let in too.
std::string accepted_folders(const fs::path& folder) {
  std::string out;
  // For /usr/share/fonts/truetype/dejavu this emits that folder, then /usr/share/fonts/truetype,
  // /usr/share/fonts, /usr/share and /usr. It stops at the root, which has no relative part; the
  // line after the loop adds the files inside.
  for (fs::path at = folder; at.has_relative_path(); at = at.parent_path()) {
    out += "      <glob>" + font_xml(at.string()) + "</glob>\n";
  }
  out += "      <glob>" + font_xml((folder / "*").string()) + "</glob>\n";
  return out;
}

// The reject glob matches everything, and fontconfig lets an accept glob win over it, so only the
// listed folders remain. The mono folder needs its own dir entry because the inherited
// configuration need not scan it.
std::string font_config_text(const std::string& inherited, const fs::path& mono_folder) {
  std::string aliases;
  for (const auto name : kMonoAliases) {
    aliases += fmt::format(
        "  <match target=\"pattern\">\n"
        "    <test name=\"family\"><string>{}</string></test>\n"
        "    <edit name=\"family\" mode=\"prepend\" binding=\"strong\"><string>{}</string></edit>\n"
        "  </match>\n",
        name, kTestMono);
  }
  return fmt::format(
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      "<fontconfig>\n"
      "  <include ignore_missing=\"yes\">{}</include>\n"
      "  <dir>{}</dir>\n"
      "  <selectfont>\n"
      "    <rejectfont><glob>*</glob></rejectfont>\n"
      "    <acceptfont>\n{}{}    </acceptfont>\n"
      "  </selectfont>\n"
      "{}</fontconfig>\n",
      font_xml(inherited), font_xml(mono_folder.string()),
      accepted_folders(fs::path(kDejaVuFolder)), accepted_folders(mono_folder), aliases);
}

// The file in a private folder of this process, removed when the process that made it ends.
class FontConfigFile {
 public:
  FontConfigFile() {
    const char* before = ::getenv("FONTCONFIG_FILE");
    // A child of a test program keeps its parent's choice.
    if (before != nullptr && fs::path(before).filename() == fs::path(kFontConfigName)) {
      // folder_ stays empty here, so the destructor leaves the parent's folder alone.
      path_ = before;
      return;
    }
    const std::string inherited =
        before != nullptr && *before != '\0' ? before : "/etc/fonts/fonts.conf";
    const char* tmp = ::getenv("TMPDIR");
    std::string folder =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/velpra-fonts-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer. On failure
    // the environment stays untouched and path_ empty.
    if (::mkdtemp(folder.data()) == nullptr) {
      std::fprintf(stderr, "test fonts: no folder for the font configuration (%s)\n",
                   std::strerror(errno));
      return;
    }
    folder_ = folder;
    // A forked child that exits normally runs this destructor on its copy; comparing process ids
    // keeps it from deleting the folder its parent still uses.
    owner_ = ::getpid();
    // Normalizing folds the ".." parts away, so the globs name the real folders and the walk up
    // does not pass through "..".
    const fs::path mono_folder =
        (fs::path(velpra_testdata_dir()) / ".." / ".." / "assets" / "fonts" / "JetBrainsMono")
            .lexically_normal();
    const fs::path file = folder_ / kFontConfigName;
    std::ofstream out(file);
    out << font_config_text(inherited, mono_folder);
    // Closing flushes the buffer, so a full disk shows up in the check that follows.
    out.close();
    if (!out) {
      std::fprintf(stderr, "test fonts: %s could not be written\n", file.c_str());
      return;
    }
    path_ = file.string();
    ::setenv("FONTCONFIG_FILE", path_.c_str(), 1);
  }
  ~FontConfigFile() {
    if (folder_.empty() || ::getpid() != owner_) return;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  FontConfigFile(const FontConfigFile&) = delete;
  FontConfigFile& operator=(const FontConfigFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  fs::path folder_;
  pid_t owner_ = 0;
  std::string path_;
};

}  // namespace

const std::string& test_font_config() {
  // A function-local static is built on the first call, so another file's initializer may call
  // this earlier and still get a finished file.
  static const FontConfigFile file;
  return file.path();
}

namespace {
[[maybe_unused]] const bool test_fonts_chosen_before_main = (test_font_config(), true);
}  // namespace

}  // namespace fw::testing
