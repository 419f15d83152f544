#pragma once
// One visitor made of several lambdas, for std::visit over a variant of error or event kinds.

namespace velpra {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Spelled out: aggregate deduction of a pack of bases is not given by every compiler.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace velpra
