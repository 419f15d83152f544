/*
 * Ends or queries an effect through a weak runtime pointer, checking that its node is still live
 * first.
 */
#include "ui-library/use/effect.h"

namespace vorl::use {

EffectDisposer& EffectDisposer::operator=(EffectDisposer&& other) noexcept {
  if (this != &other) {
    dispose();
    runtime_ = std::move(other.runtime_);
    effect_ = other.effect_;
  }
  return *this;
}

void EffectDisposer::dispose() {
  auto runtime = runtime_.lock();
  // Cleared before disposal, so a repeated or nested call finds no runtime.
  runtime_.reset();
  if (runtime && node_is_live(*runtime, effect_)) dispose_node(*runtime, effect_.index);
}

bool EffectDisposer::is_live() const {
  auto runtime = runtime_.lock();
  return runtime && node_is_live(*runtime, effect_);
}

}  // namespace vorl::use
