/*
 * Turns chooser errors into messages and file extensions into glob patterns.
 */
#include "framework/platform/file_chooser.h"

namespace fw::platform {

std::string display(const ChooserError& error) {
  switch (error.kind) {
    case ChooserErrorKind::Unavailable:
      return "no file chooser: " + error.detail;
    case ChooserErrorKind::Failed:
      break;
  }
  return "the file chooser failed: " + error.detail;
}

std::string extension_glob(std::string_view extension) {
  std::string glob = "*.";
  for (const char c : extension) {
    if (c >= 'a' && c <= 'z') {
      // An ASCII letter becomes a class of both cases, lower case first: "c" adds "[cC]".
      glob += {'[', c, static_cast<char>(c - 'a' + 'A'), ']'};
    } else if (c >= 'A' && c <= 'Z') {
      glob += {'[', static_cast<char>(c - 'A' + 'a'), c, ']'};
    } else if (c == '*' || c == '?' || c == '[') {
      // A class of one character takes away its glob meaning: "*" becomes "[*]".
      glob += {'[', c, ']'};
    } else {
      glob += c;
    }
  }
  return glob;
}

}  // namespace fw::platform
