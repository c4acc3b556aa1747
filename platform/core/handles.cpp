// Handle tables: slots with generations, so stale handles never reach freed objects.
#include "handles.h"

namespace tavrin::platform {

namespace {
constexpr uintptr_t kSlotMask = 0xFFFF;
}

uintptr_t HandleTable::add(std::unique_ptr<Object> object) {
  uint16_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    if (slots_.size() >= kSlotMask) return 0;
    slot = static_cast<uint16_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& s = slots_[slot];
  uintptr_t handle =
      (uintptr_t(object->kind) << 24) | (uintptr_t(s.generation) << 16) | (slot + 1u);
  object->handle = handle;
  s.object = std::move(object);
  return handle;
}

Object* HandleTable::find(uintptr_t handle, Kind kind) const {
  if (handle == 0 || (uint64_t(handle) >> 32) != 0) return nullptr;  // uintptr_t may be 32 bits
  uintptr_t index = handle & kSlotMask;
  if (index == 0 || index > slots_.size()) return nullptr;
  const Slot& s = slots_[index - 1];
  if (!s.object || s.object->handle != handle || s.object->kind != kind) return nullptr;
  return s.object.get();
}

void HandleTable::remove(uintptr_t handle) {
  uintptr_t index = handle & kSlotMask;
  if (index == 0 || index > slots_.size()) return;
  Slot& s = slots_[index - 1];
  if (!s.object || s.object->handle != handle) return;
  // Move out first: the destructor may itself look up handles.
  std::unique_ptr<Object> dying = std::move(s.object);
  ++s.generation;
  free_.push_back(static_cast<uint16_t>(index - 1));
  dying.reset();
}

int HandleTable::count(Kind kind) const {
  int n = 0;
  for (const Slot& s : slots_)
    if (s.object && s.object->kind == kind) ++n;
  return n;
}

std::vector<uintptr_t> HandleTable::live(Kind kind) const {
  std::vector<uintptr_t> out;
  for (const Slot& s : slots_)
    if (s.object && s.object->kind == kind) out.push_back(s.object->handle);
  return out;
}

void HandleTable::clear() {
  for (Slot& s : slots_) {
    if (s.object) {
      std::unique_ptr<Object> dying = std::move(s.object);
      ++s.generation;
    }
  }
  free_.clear();
  for (size_t i = slots_.size(); i-- > 0;) free_.push_back(static_cast<uint16_t>(i));
}

HandleTable& handles() {
  // Never destroyed: objects still live at exit may be released by exit-time destructors
  // of the program's own globals, after function-local statics would be gone.
  static HandleTable* table = new HandleTable;
  return *table;
}

}  // namespace tavrin::platform
