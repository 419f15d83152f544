// The JSON reader under every document: the value tree in both key modes must agree on what is
// JSON, the validator (a grammar check that leaves numbers and escapes unread) must accept all
// of it, and a tree must write to text that reads back as the same tree.

#include "base/json/json.h"

#include <cstdlib>

#include "fuzz/targets.h"

namespace velpra::fuzz {

void json(Bytes data) {
  const std::string_view text = text_of(data);
  const auto merged = velpra::json::parse(text);
  const auto kept = velpra::json::parse(text, velpra::json::Duplicates::Kept);
  const bool valid = velpra::json::validate(text).has_value();
  if (merged.has_value() != kept.has_value() || (merged && !valid)) std::abort();
  if (!kept) return;
  for (const std::string& written :
       {velpra::json::write(*kept), velpra::json::write_indented(*kept)}) {
    const auto again = velpra::json::parse(written, velpra::json::Duplicates::Kept);
    if (!again || *again != *kept) std::abort();
  }
  if (velpra::json::merged_copy(*kept) != *merged) std::abort();
}

}  // namespace velpra::fuzz
