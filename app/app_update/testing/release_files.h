#pragma once
// What the self-update tests serve: the committed minisign test files and a feed body naming them.

#include <fstream>
#include <sstream>
#include <string>

#include "base/testing/testdata_dir.h"

namespace velpra::ui::app_update::testing {

// A file of tests/data/minisign (the test-only key, builds and signatures).
inline std::string minisign_file(const std::string& name) {
  std::ifstream in(VELPRA_TESTDATA_DIR + "/minisign/" + name, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// `text` as a JSON string.
inline std::string json_text(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '"' || c == '\\') out += std::string("\\") + c;
    else out += c;
  }
  return out + "\"";
}

// A feed announcing `version` with one linux-x64 build of `build` at `build_url`, signed as
// `signature`.
inline std::string feed_body(const std::string& version, const std::string& build_url,
                             std::size_t build_size, const std::string& signature) {
  return R"({"version":")" + version + R"(","date":"2025-07-01","notes":"Faster.",)" +
         R"("builds":{"linux-x64":{"url":")" + build_url + R"(","size":)" +
         std::to_string(build_size) + R"(,"signature":)" + json_text(signature) + "}}}";
}

}  // namespace velpra::ui::app_update::testing
