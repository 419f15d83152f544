/*
 * Strips the position from error texts and loads test data files, so that tests can compare a
 * message apart from where reading stopped.
 */
#include "src/payloads/testing/read_result.h"

#include <fstream>
#include <iterator>
#include <regex>

namespace velpra::payloads::testing {

std::string without_position(std::string_view message) {
  // Compiled on the first call and kept for later ones.
  static const std::regex position(" at line [0-9]+ column [0-9]+$");
  return std::regex_replace(std::string(message), position, "");
}

std::string read_test_file(std::string_view name) {
  std::ifstream in(std::string(VELPRA_TESTDATA_DIR) + "/payloads/" + std::string(name),
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace velpra::payloads::testing
