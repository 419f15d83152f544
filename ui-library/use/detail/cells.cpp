/*
 * Holds the panics behind the borrow, index and thread-slot checks, so those headers need neither
 * fmt nor the panic header.
 */
#include <fmt/core.h>

#include "framework/diag/panic.h"
#include "ui-library/use/detail/borrow_cell.h"
#include "ui-library/use/detail/checked_vector.h"
#include "ui-library/use/detail/thread_slot.h"

namespace vorl::use::detail {

void panic_already_borrowed() { fw::diag::panic("already borrowed"); }

// Index 3 into 3 elements already ends here, as the last valid index is 2.
void panic_index_out_of_bounds(std::size_t len, std::size_t index) {
  fw::diag::panic(fmt::format("index out of bounds: the len is {} but the index is {}", len, index));
}

void panic_thread_slot_gone(std::string_view what) {
  fw::diag::panic(fmt::format("{} was used while its thread was ending", what));
}

}  // namespace vorl::use::detail
