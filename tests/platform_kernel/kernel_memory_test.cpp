// Global and local memory: lock counts, empty and huge blocks, the free rules, blocks
// moving on unlock, and the block bounds the DIB and palette readers rely on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "gdi/gdi.h"
#include "handles.h"
#include "kernel/kernel.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro and Clang through __has_feature; both ways set the
// one name that guards the death test below.
#define TAVRIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVRIN_ASAN 1
#endif
#endif

namespace {

using namespace tavrin::platform;
namespace tt = tavrin::testing;

// Follows global and local blocks from allocation to release: global ones are reached by handle
// and locked to get an address, local ones are known by their address alone. Lock counts decide
// whether a global block may be freed or moved, and bytesToBlockEnd() tells how much of a block
// lies behind a pointer. The block counts and the switch that moves blocks on unlock are shared by
// the tests, so SetUp records a starting count, and TearDown turns the switch off and releases
// what is left.
class Memory : public ::testing::Test {
 protected:
  void SetUp() override { blocks = tt::liveGlobalBlocks(); }
  void TearDown() override {
    tt::setMoveBlocksOnUnlock(false);
    resetKernel();
    resetGdi();
  }
  int blocks = 0;
};

TEST_F(Memory, AMovableBlockCountsItsLocks) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 100);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(tt::liveGlobalBlocks(), blocks + 1);
  EXPECT_EQ(GlobalSize(h), 100u);
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0) << i;
  p[99] = 42;
  EXPECT_EQ(GlobalLock(h), p) << "a locked block stays where it is";
  // The result tells whether locks remain: two locks were taken, so the count goes from 2 to 1
  // (true), then to 0 (false).
  EXPECT_TRUE(GlobalUnlock(h)) << "still locked once";
  EXPECT_FALSE(GlobalUnlock(h)) << "no longer locked";
  EXPECT_FALSE(GlobalUnlock(h)) << "unlocking an unlocked block changes nothing";
  EXPECT_EQ(static_cast<uint8_t*>(GlobalLock(h))[99], 42);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(tt::liveGlobalBlocks(), blocks);
}

TEST_F(Memory, AnEmptyBlockHasAHandleButCannotBeLocked) {
  // The handle is a real one that counts as a live block and has to be freed, even though there is
  // no memory to lock.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(tt::liveGlobalBlocks(), blocks);
}

TEST_F(Memory, HugeBlocksFail) {
  // The limit is 16 MiB, 16u << 20 = 16777216 bytes; the first size is just one byte over it, and
  // the block below is exactly that large.
  for (DWORD bytes : {DWORD(16u << 20) + 1, DWORD(0x7FFFFFFF), DWORD(0xFFFFFFFF)})
    EXPECT_EQ(GlobalAlloc(GHND, bytes), nullptr) << bytes;
  EXPECT_EQ(tt::liveGlobalBlocks(), blocks);
  HGLOBAL big = GlobalAlloc(GMEM_MOVEABLE, 16u << 20);
  EXPECT_NE(big, nullptr) << "the largest block there is";
  EXPECT_EQ(GlobalFree(big), nullptr);
}

TEST_F(Memory, ALockedBlockIsNotFreed) {
  HGLOBAL h = GlobalAlloc(GHND, 16);
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  // GlobalFree returns null on success and the handle itself when it refuses, so a non-null result
  // means the block still exists.
  EXPECT_EQ(GlobalFree(h), h) << "refused while its address is held";
  p[15] = 7;  // still valid memory
  EXPECT_EQ(GlobalSize(h), 16u);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(tt::liveGlobalBlocks(), blocks);
}

TEST_F(Memory, BadHandlesFailEverywhere) {
  HGLOBAL stale = GlobalAlloc(GHND, 8);
  GlobalFree(stale);
  HGLOBAL pen = GetStockObject(BLACK_PEN);
  // The address of a local variable is a valid pointer, but no handle.
  int local;
  for (HGLOBAL bad : {HGLOBAL(nullptr), stale, pen, HGLOBAL(&local)}) {
    EXPECT_EQ(GlobalLock(bad), nullptr);
    EXPECT_FALSE(GlobalUnlock(bad));
    EXPECT_EQ(GlobalSize(bad), 0u);
    // For the null handle this result looks the same as success.
    EXPECT_EQ(GlobalFree(bad), bad);
  }
  EXPECT_NE(lookup<Pen>(pen), nullptr) << "GlobalFree leaves other kinds alone";
}

TEST_F(Memory, FixedBlocksNeverMove) {
  // Switched on before the block is made, so only GMEM_FIXED can be what keeps it in place.
  tt::setMoveBlocksOnUnlock(true);
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, 8);
  void* p = GlobalLock(h);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalLock(h), p);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST_F(Memory, MovableBlocksMoveOnFullUnlockKeepingTheirContents) {
  HGLOBAL h = GlobalAlloc(GHND, 64);
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  GlobalUnlock(h);
  EXPECT_EQ(GlobalLock(h), p) << "switch off: the block stays";
  GlobalUnlock(h);

  tt::setMoveBlocksOnUnlock(true);
  // The lock count runs 1, 2, 1, 2, 1, 0 from here to the unlock that moves the block; the address
  // may change only at that last step.
  p = static_cast<uint8_t*>(GlobalLock(h));
  std::memcpy(p, "picture", 8);
  GlobalLock(h);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalLock(h), p) << "not moved while still locked";
  GlobalUnlock(h);
  GlobalUnlock(h);  // fully unlocked: moves
  auto* q = static_cast<uint8_t*>(GlobalLock(h));
  EXPECT_NE(q, p);
  EXPECT_STREQ(reinterpret_cast<char*>(q), "picture");
  EXPECT_EQ(bytesToBlockEnd(p), std::nullopt) << "the old memory belongs to no block";
  // 64 - 10 = 54 bytes remain, so the bounds have followed the block to its new address.
  EXPECT_EQ(bytesToBlockEnd(q + 10), 54u);
  GlobalUnlock(h);
  GlobalFree(h);
}

#ifdef TAVRIN_ASAN
TEST_F(Memory, APointerKeptPastUnlockIsCaught) {
  tt::setMoveBlocksOnUnlock(true);
  HGLOBAL h = GlobalAlloc(GHND, 64);
  // The volatile types keep the compiler from dropping the read below, whose value nobody uses.
  auto* volatile p = static_cast<volatile uint8_t*>(GlobalLock(h));
  GlobalUnlock(h);
  // The statement runs in a child process, so the expected crash does not end the test program.
  EXPECT_DEATH((void)p[3], "heap-use-after-free");
}
#endif

TEST_F(Memory, BlockBoundsAreKnownForGlobalAndLocalBlocks) {
  HGLOBAL h = GlobalAlloc(GHND, 40);
  auto* g = static_cast<uint8_t*>(GlobalLock(h));
  EXPECT_EQ(bytesToBlockEnd(g), 40u);
  EXPECT_EQ(bytesToBlockEnd(g + 39), 1u);
  // The end of a block gives 0, while memory outside any block gives no value; callers can tell
  // "no bytes left" from "bounds unknown".
  EXPECT_EQ(bytesToBlockEnd(g + 40), 0u) << "the end itself";
  auto* l = static_cast<uint8_t*>(LocalAlloc(LMEM_ZEROINIT, 12));
  EXPECT_EQ(bytesToBlockEnd(l + 4), 8u);
  int onStack = 0;
  EXPECT_EQ(bytesToBlockEnd(&onStack), std::nullopt);
  EXPECT_EQ(bytesToBlockEnd(nullptr), std::nullopt);
  GlobalUnlock(h);
  GlobalFree(h);
  LocalFree(l);
  // The freed pointers serve only as addresses to look up; nothing is read through them.
  EXPECT_EQ(bytesToBlockEnd(g), std::nullopt);
  EXPECT_EQ(bytesToBlockEnd(l), std::nullopt);
}

TEST_F(Memory, LocalBlocksAreFixedAndFreedOnlyByTheirAddress) {
  int locals = tt::liveLocalBlocks();
  auto* p = static_cast<uint8_t*>(LocalAlloc(LMEM_ZEROINIT, 1028));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 1028; ++i) ASSERT_EQ(p[i], 0);
  EXPECT_EQ(tt::liveLocalBlocks(), locals + 1);
  int onStack = 0;
  // As with GlobalFree, the argument comes back when the call refuses and null when the block was
  // freed.
  EXPECT_EQ(LocalFree(&onStack), &onStack) << "not from LocalAlloc";
  EXPECT_EQ(LocalFree(p + 1), p + 1) << "inside a block, not its address";
  EXPECT_EQ(LocalFree(p), nullptr);
  EXPECT_EQ(LocalFree(p), p) << "already freed";
  EXPECT_EQ(LocalFree(nullptr), nullptr);
  EXPECT_EQ(LocalAlloc(0x0002 /* LMEM_MOVEABLE */, 8), nullptr) << "only fixed blocks";
  HLOCAL empty = LocalAlloc(LPTR, 0);
  EXPECT_NE(empty, nullptr);
  EXPECT_EQ(LocalFree(empty), nullptr);
  EXPECT_EQ(tt::liveLocalBlocks(), locals);
}

TEST_F(Memory, ResetFreesEveryBlock) {
  // A locked block, which GlobalFree would refuse, and an empty one: the reset has to release
  // both, whatever their lock count or size.
  GlobalLock(GlobalAlloc(GHND, 10));
  GlobalAlloc(GHND, 0);
  auto* local = static_cast<uint8_t*>(LocalAlloc(LPTR, 10));
  resetKernel();
  EXPECT_EQ(tt::liveGlobalBlocks(), 0);
  EXPECT_EQ(tt::liveLocalBlocks(), 0);
  EXPECT_EQ(bytesToBlockEnd(local), std::nullopt);
  EXPECT_EQ(LocalFree(local), local) << "already gone";
}

}  // namespace
