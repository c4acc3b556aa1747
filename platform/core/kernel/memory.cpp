// KERNEL memory: movable and fixed global blocks with lock counts, fixed local blocks,
// and the block bounds that protect readers of the program's own buffers.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "handles.h"
#include "kernel/kernel.h"
#include "tavrin/windows.h"

namespace tavrin::platform {

namespace {

// The largest global block the platform gives: 16 MB, as in 386 enhanced mode.
constexpr DWORD kMaxGlobalBytes = 16u << 20;
// Memory not asked to be zeroed gets this, so that code relying on zeros shows up.
constexpr uint8_t kUninitialised = 0xA5;

struct MemoryState {
  // Start address → size of every block's memory, global and local, for bounds lookups.
  std::map<uintptr_t, size_t> regions;
  std::map<uintptr_t, std::unique_ptr<uint8_t[]>> locals;
  bool moveOnUnlock = false;
};

// Never destroyed: exit-time destructors of the program's globals may still free blocks.
MemoryState& state() {
  static MemoryState* s = new MemoryState;
  return *s;
}

std::unique_ptr<uint8_t[]> allocate(size_t bytes, bool zero) {
  std::unique_ptr<uint8_t[]> memory(new (std::nothrow) uint8_t[bytes]);
  if (memory && bytes) std::memset(memory.get(), zero ? 0 : kUninitialised, bytes);
  return memory;
}

struct GlobalBlock : Object {
  static constexpr Kind kKind = Kind::GlobalBlock;
  GlobalBlock() : Object(kKind) {}
  ~GlobalBlock() override {
    if (memory) state().regions.erase(reinterpret_cast<uintptr_t>(memory.get()));
  }

  std::unique_ptr<uint8_t[]> memory;  // null for a block of 0 bytes
  size_t size = 0;
  bool movable = false;
  int locks = 0;

  void adopt(std::unique_ptr<uint8_t[]> fresh) {
    if (memory) state().regions.erase(reinterpret_cast<uintptr_t>(memory.get()));
    memory = std::move(fresh);
    if (memory) state().regions[reinterpret_cast<uintptr_t>(memory.get())] = size;
  }
};

GlobalBlock* block(HGLOBAL handle) { return lookup<GlobalBlock>(handle); }

}  // namespace

std::optional<size_t> bytesToBlockEnd(const void* p) {
  if (!p) return std::nullopt;
  const auto& regions = state().regions;
  uintptr_t address = reinterpret_cast<uintptr_t>(p);
  auto it = regions.upper_bound(address);
  if (it == regions.begin()) return std::nullopt;
  --it;
  uintptr_t end = it->first + it->second;
  if (address > end) return std::nullopt;
  return size_t(end - address);
}

void resetKernel() {
  for (uintptr_t h : handles().live(Kind::GlobalBlock)) handles().remove(h);
  MemoryState& s = state();
  for (const auto& [address, memory] : s.locals) s.regions.erase(address);
  s.locals.clear();
  closeAllFiles();
}

int liveGlobalBlockCount() { return handles().count(Kind::GlobalBlock); }
int liveLocalBlockCount() { return int(state().locals.size()); }
void setMoveBlocksOnUnlock(bool on) { state().moveOnUnlock = on; }

}  // namespace tavrin::platform

using namespace tavrin::platform;

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
  if (bytes > kMaxGlobalBytes) return nullptr;
  auto b = std::make_unique<GlobalBlock>();
  b->size = bytes;
  b->movable = (flags & GMEM_MOVEABLE) != 0;
  // A block of 0 bytes exists as a handle only, like a discarded block: it cannot be locked.
  if (bytes) {
    auto memory = allocate(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (!memory) return nullptr;
    b->adopt(std::move(memory));
  }
  return reinterpret_cast<HGLOBAL>(handles().add(std::move(b)));
}

LPVOID GlobalLock(HGLOBAL handle) {
  GlobalBlock* b = block(handle);
  if (!b || !b->memory) return nullptr;
  ++b->locks;
  return b->memory.get();
}

BOOL GlobalUnlock(HGLOBAL handle) {
  GlobalBlock* b = block(handle);
  if (!b || b->locks == 0) return FALSE;
  if (--b->locks > 0) return TRUE;
  if (b->movable && b->memory && state().moveOnUnlock) {
    // Move to fresh memory and free the old, so that a pointer kept past here is caught.
    auto fresh = allocate(b->size, false);
    if (fresh) {
      std::memcpy(fresh.get(), b->memory.get(), b->size);
      b->adopt(std::move(fresh));
    }
  }
  return FALSE;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
  GlobalBlock* b = block(handle);
  if (!handle) return nullptr;
  // A locked block stays: someone still holds its address, and freeing it would leave
  // that pointer dangling. The caller unlocks first, as the program does.
  if (!b || b->locks > 0) return handle;
  handles().remove(b->handle);
  return nullptr;
}

DWORD GlobalSize(HGLOBAL handle) {
  GlobalBlock* b = block(handle);
  return b ? DWORD(b->size) : 0;
}

HLOCAL LocalAlloc(UINT flags, UINT bytes) {
  // Only fixed local blocks exist here, whose handle is their address.
  constexpr UINT kLocalMoveable = 0x0002;
  if (flags & kLocalMoveable) return nullptr;
  auto memory = allocate(bytes, (flags & LMEM_ZEROINIT) != 0);
  if (!memory) return nullptr;
  MemoryState& s = state();
  uintptr_t address = reinterpret_cast<uintptr_t>(memory.get());
  s.regions[address] = bytes;
  s.locals[address] = std::move(memory);
  return reinterpret_cast<HLOCAL>(address);
}

HLOCAL LocalFree(HLOCAL handle) {
  if (!handle) return nullptr;
  MemoryState& s = state();
  auto it = s.locals.find(reinterpret_cast<uintptr_t>(handle));
  if (it == s.locals.end()) return handle;
  s.regions.erase(it->first);
  s.locals.erase(it);
  return nullptr;
}
