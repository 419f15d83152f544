#pragma once
// A kept result of a page's order, handed out again while its inputs stay the same. Inputs name
// the query lists they read by their shared pointers, so a list is the same only when it is the
// same object: a refetch delivers a new list and orders anew even when its content is equal, and
// holding the pointer keeps the old list alive, so a new list can never reuse its address. UI
// thread only.

#include <memory>
#include <optional>
#include <utility>

namespace velpra::ui::pages {

// An input that names a list by the object without keeping it alive: a replaced list is freed
// by its last owner (the query frees a large one off the UI thread), never by the memo. The
// watch keeps the shared block, so a new list can still never take its place.
template <class T>
class SameObject {
 public:
  SameObject(const std::shared_ptr<const T>& object) : object_(object) {}  // NOLINT: a key
  friend bool operator==(const SameObject& a, const SameObject& b) {
    return !a.object_.owner_before(b.object_) && !b.object_.owner_before(a.object_);
  }

 private:
  std::weak_ptr<const T> object_;
};

template <class Inputs, class Result>
class MemoCell {
 public:
  // The kept result when `inputs` equals the kept inputs; otherwise `compute()`, kept with
  // `inputs` when `keep` is true. A page passes `keep` false while one of its queries has no
  // data yet: the stand-in empty list is a fresh one at every call, so nothing is kept for it.
  template <class Compute>
  std::shared_ptr<const Result> get(Inputs inputs, bool keep, Compute&& compute) {
    if (keep && kept_ && kept_->first == inputs) return kept_->second;
    auto result = std::make_shared<const Result>(std::forward<Compute>(compute)());
    if (keep) {
      kept_.emplace(std::move(inputs), result);
    } else {
      kept_.reset();
    }
    return result;
  }

  // Drops the kept result; the next call computes anew.
  void clear() { kept_.reset(); }

 private:
  std::optional<std::pair<Inputs, std::shared_ptr<const Result>>> kept_;
};

}  // namespace velpra::ui::pages
