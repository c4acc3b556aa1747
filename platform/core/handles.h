// Handle tables: every handle the layer gives out names a live object of one kind,
// so a null, stale or wrong-kind handle is recognised and the call fails cleanly.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tavrin::platform {

enum class Kind : uint8_t {
  Window = 1,
  Dc,
  Pen,
  Brush,
  Font,
  Palette,
  GlobalBlock,
  Instance,
  Cursor,
};

// Base of everything a handle can name.
struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const Kind kind;
  uintptr_t handle = 0;  // set by the table when the object is registered
};

// A handle is (kind << 24 | generation << 16 | slot + 1); it is never dereferenced.
class HandleTable {
 public:
  // Takes ownership; returns the new handle.
  uintptr_t add(std::unique_ptr<Object> object);
  // The object behind a handle if it is live and of that kind, else null.
  Object* find(uintptr_t handle, Kind kind) const;
  // Destroys the object and makes its handle stale.
  void remove(uintptr_t handle);
  // Number of live objects of a kind.
  int count(Kind kind) const;
  // Handles of the live objects of a kind, in slot order.
  std::vector<uintptr_t> live(Kind kind) const;
  // Destroys every object (test teardown).
  void clear();

  template <typename T>
  T* get(const void* handle) const {
    return static_cast<T*>(find(reinterpret_cast<uintptr_t>(handle), T::kKind));
  }

 private:
  struct Slot {
    std::unique_ptr<Object> object;
    uint8_t generation = 0;
  };
  std::vector<Slot> slots_;
  std::vector<uint16_t> free_;
};

HandleTable& handles();

template <typename T>
T* lookup(const void* handle) {
  return handles().get<T>(handle);
}

template <typename H>
H toHandle(const Object* object) {
  return object ? reinterpret_cast<H>(object->handle) : H{};
}

}  // namespace tavrin::platform
