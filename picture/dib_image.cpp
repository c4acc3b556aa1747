// DibImage: reading the bitmap file into its block, and the palette and painting built
// on the block. Every use of the block is bracketed by Lock and Unlock.
#include "picture/dib_image.h"

#include <algorithm>
#include <cstdint>

constinit DibImage BackgroundPicture;

namespace {

constexpr DWORD kFileHeaderBytes = 14;
constexpr DWORD kInfoHeaderBytes = 40;
// The file is read in pieces that never cross a 64 KB boundary of the block.
constexpr DWORD kPieceBytes = 32768;
constexpr WORD kPaletteVersion = 0x300;

// Offsets of the fields used, from the start of the block, whatever biSize says.
constexpr DWORD kSizeAt = 0;
constexpr DWORD kWidthAt = 4;
constexpr DWORD kHeightAt = 8;
constexpr DWORD kBitCountAt = 14;
constexpr DWORD kCompressionAt = 16;
constexpr DWORD kClrUsedAt = 32;

// The most colours whose working palette block, (n + 2) × 4 bytes, fits in 16 bits.
constexpr DWORD kMaxColors = 0xFFFF / 4 - 2;

// _llseek origins.
constexpr int16_t kFromStart = 0;
constexpr int16_t kFromEnd = 2;

// The file is little-endian and the fields need not be aligned.
WORD readWord(const BYTE* at) { return WORD(at[0] | (at[1] << 8)); }
DWORD readDword(const BYTE* at) {
  return DWORD(at[0]) | (DWORD(at[1]) << 8) | (DWORD(at[2]) << 16) | (DWORD(at[3]) << 24);
}

// Where the parts of a held bitmap lie.
struct Layout {
  int16_t width = 0;
  int16_t height = 0;
  DWORD colorTable = 0;   // offsets from the start of the block
  DWORD pixels = 0;
};

// The header's values are used as they stand, and the output calls read the header, the
// colour table and the pixel rows on the header's word alone. So a bitmap is used only when
// all of these hold, which keeps every read inside the block:
//   1. the block holds the 40-byte info header, and biSize is at least 40 (a shorter
//      header is another format, whose fields do not lie at these offsets);
//   2. biWidth and biHeight, all 32 bits, are 1 to 32767, so their low 16 bits, which give
//      the sizes here, are also what the output calls see;
//   3. biBitCount, all 16 bits, is 1, 4, 8 or 24, and biCompression is BI_RGB (the size
//      of compressed pixels cannot be known from the header);
//   4. biClrUsed, all 32 bits, is at most 16381, so the working palette block of
//      (n + 2) × 4 bytes fits in 16 bits;
//   5. biSize + 4 × NumColors() + biHeight rows of pixels end within the block, each row
//      padded to a multiple of 4 bytes, the last one too (the output calls read whole
//      rows, padding included).
// Sums are taken in 64 bits, so no header value can wrap them.
bool describesOnlyItsBlock(const BYTE* block, DWORD blockBytes, UINT colors, Layout& layout) {
  if (blockBytes < kInfoHeaderBytes) return false;
  const DWORD infoBytes = readDword(block + kSizeAt);
  const auto width = LONG(readDword(block + kWidthAt));
  const auto height = LONG(readDword(block + kHeightAt));
  const WORD bitCount = readWord(block + kBitCountAt);
  if (infoBytes < kInfoHeaderBytes) return false;
  if (width < 1 || width > INT16_MAX || height < 1 || height > INT16_MAX) return false;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) return false;
  if (readDword(block + kCompressionAt) != BI_RGB) return false;
  if (readDword(block + kClrUsedAt) > kMaxColors) return false;

  const uint64_t stride = (uint64_t(width) * bitCount + 31) / 32 * 4;
  const uint64_t pixels = uint64_t(infoBytes) + 4 * uint64_t(colors);
  if (pixels + stride * uint64_t(height) > blockBytes) return false;

  layout.width = int16_t(width);
  layout.height = int16_t(height);
  layout.colorTable = infoBytes;
  layout.pixels = DWORD(pixels);
  return true;
}

}  // namespace

DibImage::~DibImage() { Free(); }

UINT DibImage::Lock() {
  if (!handle) return 0;
  if (address) return 1;
  address = static_cast<BYTE*>(GlobalLock(handle));
  return address ? 1 : 0;
}

UINT DibImage::Unlock() {
  if (!address) return 1;
  address = nullptr;
  if (!handle) return 0;
  return GlobalUnlock(handle) == 0 ? 1 : 0;
}

UINT DibImage::Free() {
  if (!handle) return 0;
  Unlock();
  GlobalFree(handle);
  handle = nullptr;
  return 1;
}

UINT DibImage::Load(LPCSTR path) {
  Free();
  const HFILE file = _lopen(path, OF_READ);
  if (file == HFILE_ERROR) return 0;

  BYTE fileHeader[kFileHeaderBytes];  // not examined: the info header says all that is used
  if (_lread(file, fileHeader, kFileHeaderBytes) != kFileHeaderBytes) {
    _lclose(file);
    return 0;
  }
  // Below 14 the seek failed (-1) or the file shrank since its first bytes were read.
  const LONG fileBytes = _llseek(file, 0, kFromEnd);
  if (fileBytes < LONG(kFileHeaderBytes)) {
    _lclose(file);
    return 0;
  }
  const DWORD blockBytes = DWORD(fileBytes) - kFileHeaderBytes;

  // Kept at once, so that a block which cannot be locked is still released by Free.
  handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, blockBytes);
  if (!handle || !Lock()) {
    _lclose(file);
    return 0;
  }

  // Straight into the block, piece by piece. Each piece goes to its own place whatever
  // the reads return, so a short read leaves the rest of its piece zero.
  _llseek(file, LONG(kFileHeaderBytes), kFromStart);
  BYTE* position = address;
  for (DWORD total = 0; total < blockBytes;) {
    const DWORD count = std::min(blockBytes - total, kPieceBytes);
    _lread(file, position, UINT(count));
    position += count;
    total += count;
  }
  _lclose(file);
  Unlock();
  return 1;
}

UINT DibImage::NumColors() {
  if (!address || GlobalSize(handle) < kInfoHeaderBytes) return 0;
  const DWORD used = readDword(address + kClrUsedAt);
  if (used != 0) return LOWORD(used);
  switch (LOBYTE(readWord(address + kBitCountAt))) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;  // 24 bits per pixel: no colour table
  }
}

HPALETTE DibImage::BuildPalette() {
  if (!Lock()) return nullptr;
  const UINT colors = NumColors();
  Layout layout;
  if (!describesOnlyItsBlock(address, GlobalSize(handle), colors, layout)) {
    Unlock();
    return nullptr;
  }

  // A fixed block: the handle is its address. The head is palVersion and palNumEntries.
  const auto workingBytes = UINT((colors + 2) * 4);
  auto* logical = static_cast<LOGPALETTE*>(LocalAlloc(LMEM_ZEROINIT, workingBytes));
  if (!logical) {
    Unlock();
    return nullptr;
  }
  auto* entries = reinterpret_cast<PALETTEENTRY*>(reinterpret_cast<BYTE*>(logical) + 4);
  const BYTE* table = address + layout.colorTable;
  for (UINT i = 0; i < colors; ++i) {
    const BYTE* quad = table + 4 * size_t(i);  // blue, green, red, reserved
    entries[i] = PALETTEENTRY{quad[2], quad[1], quad[0], 0};
  }
  logical->palVersion = kPaletteVersion;
  logical->palNumEntries = WORD(colors);
  const HPALETTE palette = CreatePalette(logical);

  LocalFree(logical);
  Unlock();
  return palette;
}

int16_t DibImage::Paint(HDC dc, const RECT* destination, const RECT* source, HPALETTE palette) {
  if (!Lock()) return 0;
  Layout layout;
  if (!describesOnlyItsBlock(address, GlobalSize(handle), NumColors(), layout)) {
    Unlock();
    return 0;
  }

  RECT from;
  if (source) {
    from = *source;
  } else {
    SetRect(&from, 0, 0, layout.width, layout.height);
  }
  const RECT to = destination ? *destination : from;

  HPALETTE previous = nullptr;
  if (palette) {
    previous = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
  }
  SetStretchBltMode(dc, COLORONCOLOR);

  // Rectangles are top-down; the bitmap's rows are stored bottom-up.
  const auto fromWidth = int16_t(from.right - from.left);
  const auto fromHeight = int16_t(from.bottom - from.top);
  const auto toWidth = int16_t(to.right - to.left);
  const auto toHeight = int16_t(to.bottom - to.top);
  const auto fromRow = int16_t(layout.height - from.bottom);
  const auto* info = reinterpret_cast<const BITMAPINFO*>(address);
  const BYTE* pixels = address + layout.pixels;
  int16_t scans;
  if (toWidth == fromWidth && toHeight == fromHeight) {
    scans = SetDIBitsToDevice(dc, to.left, to.top, toWidth, toHeight, from.left, fromRow, 0,
                              UINT(layout.height), pixels, info, DIB_RGB_COLORS);
  } else {
    scans = StretchDIBits(dc, to.left, to.top, toWidth, toHeight, from.left, fromRow, fromWidth,
                          fromHeight, pixels, info, DIB_RGB_COLORS, SRCCOPY);
  }

  Unlock();
  if (previous) SelectPalette(dc, previous, FALSE);
  return scans;
}
