/*
 * Builds Io errors from system error codes and turns each kind of LocalError into its text, with a
 * table of reasons for archives that are too large.
 */
#include "src/archives/local_error.h"

#include <cstring>

#include "base/variant/overloaded.h"

namespace velpra::archives {
namespace {

std::string_view reason_text(TooLargeReason reason) {
  switch (reason) {
    case TooLargeReason::TooManyPages:
      return "over 3000 pages";
    case TooLargeReason::TooManyBytes:
      return "over 2 GB of pages";
    case TooLargeReason::PageTooLarge:
      return "a page is over 64 MB";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn when a new reason lacks a text.
  return "";
}

}  // namespace

LocalError local_io_error(const std::error_code& error) {
  return LocalError{LocalError::Io{error.message()}};
}

LocalError local_io_error_from_errno(int error_number) {
  // errno values are POSIX codes, which the generic category describes: ENOENT gives "No such file
  // or directory".
  return local_io_error(std::error_code(error_number, std::generic_category()));
}

std::string local_archive_error_text(const LocalError& error) {
  // std::visit needs one return type from all the lambdas, hence the explicit std::string around
  // the literals.
  return std::visit(
      Overloaded{
          [](const LocalError::Io& e) { return e.message; },
          [](const LocalError::Archive& e) { return "the archive can't be read: " + e.message; },
          [](const LocalError::NoPages&) { return std::string("there are no pages here"); },
          [](const LocalError::NoSuchChapter&) {
            return std::string("no such chapter in this series");
          },
          [](const LocalError::TooLarge& e) {
            return "the archive is too large to open (" + std::string(reason_text(e.reason)) + ")";
          },
      },
      error.kind);
}

}  // namespace velpra::archives
