#pragma once
// The one error of every operation on local archives and folders.

#include <string>
#include <system_error>
#include <variant>

namespace velpra::archives {

// Why an archive is refused as too large; each limit has its own text.
enum class TooLargeReason {
  TooManyPages,  // "over 3000 pages"
  TooManyBytes,  // "over 2 GB of pages"
  PageTooLarge,  // "a page is over 64 MB"
};

struct LocalError {
  // A file-system operation failed; `message` is the operating system's text.
  struct Io {
    std::string message;
  };
  // The ZIP reader refused the archive; `message` is its text.
  struct Archive {
    std::string message;
  };
  struct NoPages {};
  struct NoSuchChapter {};
  struct TooLarge {
    TooLargeReason reason = TooLargeReason::TooManyPages;
  };

  std::variant<Io, Archive, NoPages, NoSuchChapter, TooLarge> kind;

  template <class Kind>
  bool is() const {
    return std::holds_alternative<Kind>(kind);
  }
};

LocalError local_io_error(const std::error_code& error);
LocalError local_io_error_from_errno(int error_number);

// The text shown to the user: "the archive can't be read: …", "there are no pages here",
// "no such chapter in this series", "the archive is too large to open (over 3000 pages)", or
// the system's own text of an Io failure.
std::string local_archive_error_text(const LocalError& error);
inline std::string display(const LocalError& error) { return local_archive_error_text(error); }

}  // namespace velpra::archives
