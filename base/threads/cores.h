#pragma once
// How many threads' worth of work the process can run at once.

#include <cstddef>

namespace velpra::threads {

// The cores this process may run on: fewer than the machine has under an affinity mask (a
// container, taskset), at least 1.
std::size_t usable_cores();

}  // namespace velpra::threads
