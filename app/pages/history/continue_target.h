#pragma once
// Where "Continue" takes the reader from a history entry, and the caption that says so: the next
// chapter once the current one is read, else the page where the reader stopped. The history rows
// and the home page's continue cards share it.

#include <string>

#include "src/records/library_records.h"
#include "ui-library/router/location.h"

namespace velpra::ui::pages {

struct ContinueTarget {
  vorl::router::Location route;  // the reader
  std::string caption;           // "Next: Ch. 13", "Ch. 3 · p. 4/20" or the chapter label
};

// Whether the caption begins with "Next", as that of a next chapter does: the history row then
// adds it to its detail line and its resume button reads "Next chapter".
inline bool caption_names_next(const ContinueTarget& target) {
  return target.caption.starts_with("Next");
}

// A read chapter with a next one: that chapter from its start, "Next: Ch. {number}" (the trimmed
// number when it reads as one, else "Next: {text}"). Otherwise, with a known page count, the same
// chapter at the saved page, "{label before its first ' · '} · p. {page}/{count}"; else the same
// chapter from where the reader chooses, captioned by its label.
ContinueTarget continue_target(const records::HistoryEntry& entry);

}  // namespace velpra::ui::pages
