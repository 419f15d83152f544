#pragma once
// Builders whose setters return the builder itself as an rvalue (`Button`, `fw::Div`) cannot be
// assigned back to the variable they came from: a move into itself empties a vector. `take`
// moves the result into a new value first, so `x = take(std::move(x).with_icon(…))` is safe.

#include <type_traits>
#include <utility>

namespace velpra::ui::pages::series {

template <class T>
std::decay_t<T> take(T&& built) {
  return std::decay_t<T>(std::forward<T>(built));
}

}  // namespace velpra::ui::pages::series
