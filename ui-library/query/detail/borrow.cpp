/*
 * Stops the program on a conflicting borrow, with a message chosen by the kind asked for.
 */
#include "ui-library/query/detail/borrow.h"

#include "framework/diag/panic.h"

namespace vorl::query::detail {

void panic_borrow_conflict(bool exclusive) {
  fw::diag::panic(exclusive ? "query state already borrowed"
                            : "query state already mutably borrowed");
}

}  // namespace vorl::query::detail
