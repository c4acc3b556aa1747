// KERNEL internals the rest of the layer uses: bounds of the memory blocks handed out,
// and teardown between test sessions.
#pragma once

#include <cstddef>
#include <optional>

namespace tavrin::platform {

// Bytes from `p` to the end of the live global or local block whose memory contains it
// (0 when `p` is exactly the end), or nullopt when `p` lies in no such block. Readers of
// caller-given structures use it never to read past the end of the program's own block.
std::optional<size_t> bytesToBlockEnd(const void* p);

// Frees every global and local block and closes every file the program opened. The
// move-on-unlock switch is a test's setting and stays as it is.
void resetKernel();

// Closes every file _lopen opened (part of resetKernel).
void closeAllFiles();

int liveGlobalBlockCount();
int liveLocalBlockCount();
void setMoveBlocksOnUnlock(bool on);

}  // namespace tavrin::platform
