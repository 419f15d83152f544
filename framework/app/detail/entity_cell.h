#pragma once
// Storage behind entity handles. UI thread only.

#include <cstdint>
#include <memory>
#include <string_view>
#include <typeindex>
#include <utility>

namespace fw {
class App;
enum class EntityId : std::uint64_t;
}  // namespace fw

namespace fw::detail {

// A type-erased owned value (entity values, globals, events).
struct ValueBox {
  virtual ~ValueBox() = default;
};

template <class T>
struct ValueOf final : ValueBox {
  template <class... A>
  explicit ValueOf(A&&... args) : value(std::forward<A>(args)...) {}
  T value;
};

template <class T>
T& unbox(ValueBox& box) {
  return static_cast<ValueOf<T>&>(box).value;
}

// One entity. Strong handles count in `strong`; the cell itself lives as long as any handle (strong
// or weak) or its app holds it.
struct EntityCell : std::enable_shared_from_this<EntityCell> {
  EntityCell(EntityId entity_id, std::type_index value_type, std::string_view name, App* owner)
      : id(entity_id), type(value_type), type_name(name), app(owner) {}

  EntityId id;
  std::type_index type;
  std::string_view type_name;
  App* app;                         // null once the app has let the entity go or has ended
  std::unique_ptr<ValueBox> value;  // empty while reserved and once released
  std::uint32_t strong = 0;
  bool leased = false;    // being updated
  bool released = false;  // the last strong handle is gone
};

}  // namespace fw::detail
