// DibImage: reading the bitmap file into its block, and the palette and painting built
// on the block. Every use of the block is bracketed by Lock and Unlock.
#include "picture/dib_image.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

constinit DibImage BackgroundPicture;

namespace {

constexpr DWORD kFileHeaderBytes = 14;
constexpr DWORD kInfoHeaderBytes = 40;
// No header version is longer; the output calls take a larger biSize for a broken header.
constexpr DWORD kMaxInfoHeaderBytes = 4096;
// The file is read in pieces that never cross a 64 KB boundary of the block.
constexpr DWORD kPieceBytes = 32768;
constexpr WORD kPaletteVersion = 0x300;

// Offsets of the fields used, from the start of the block, whatever biSize says.
constexpr DWORD kSizeAt = 0;
constexpr DWORD kWidthAt = 4;
constexpr DWORD kHeightAt = 8;
constexpr DWORD kPlanesAt = 12;
constexpr DWORD kBitCountAt = 14;
constexpr DWORD kCompressionAt = 16;
constexpr DWORD kSizeImageAt = 20;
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
  DWORD colorTable = 0;  // offsets from the start of the block
  DWORD pixels = 0;
};

const char* compressionName(DWORD compression) {
  switch (compression) {
    case BI_RGB: return "BI_RGB";
    case BI_RLE8: return "BI_RLE8";
    case BI_RLE4: return "BI_RLE4";
    case 3: return "BI_BITFIELDS";
    case 4: return "BI_JPEG";
    case 5: return "BI_PNG";
    default: return "unknown";
  }
}

template <typename... Args>
std::string format(const char* pattern, Args... args) {
  char text[160];
  std::snprintf(text, sizeof text, pattern, args...);
  return text;
}

// The header's values are used as they stand, and the output calls read the header, the
// colour table and the pixel rows on the header's word alone. So a bitmap is used only when
// all of these hold, which keeps every read inside the block and is what the output calls
// accept; otherwise the answer says which one fails:
//   1. the block holds the 40-byte info header, and biSize is 40 to 4096 (a shorter
//      header is another format, whose fields do not lie at these offsets);
//   2. biPlanes is 1;
//   3. biWidth and biHeight, all 32 bits, are 1 to 32767, so their low 16 bits, which give
//      the sizes here, are also what the output calls see (a negative height would be a
//      top-down picture);
//   4. biBitCount, all 16 bits, is 1, 4, 8 or 24, and biCompression is BI_RGB, or
//      BI_RLE8 at 8 bits or BI_RLE4 at 4 bits with a biSizeImage that gives the length of
//      the runs (their size cannot be known from the header otherwise);
//   5. biClrUsed, all 32 bits, is at most 16381, so the working palette block of
//      (n + 2) × 4 bytes fits in 16 bits; to be painted, at most the 2, 16 or 256 colours
//      that 1, 4 or 8 bits can name (a palette takes a longer table whole);
//   6. biSize + 4 × NumColors() + the pixels end within the block: biHeight rows, each
//      padded to a multiple of 4 bytes, the last one too (the output calls read whole
//      rows, padding included), or biSizeImage bytes of runs.
// Sums are taken in 64 bits, so no header value can wrap them.
enum class Use { Palette, Painting };

std::string whyRefused(const BYTE* block, DWORD blockBytes, UINT colors, Layout& layout, Use use) {
  if (blockBytes < kInfoHeaderBytes) return "the file is too short to hold a bitmap info header";
  const DWORD infoBytes = readDword(block + kSizeAt);
  const auto width = LONG(readDword(block + kWidthAt));
  const auto height = LONG(readDword(block + kHeightAt));
  const WORD planes = readWord(block + kPlanesAt);
  const WORD bitCount = readWord(block + kBitCountAt);
  const DWORD compression = readDword(block + kCompressionAt);
  const DWORD imageBytes = readDword(block + kSizeImageAt);
  const DWORD used = readDword(block + kClrUsedAt);
  if (infoBytes < kInfoHeaderBytes || infoBytes > kMaxInfoHeaderBytes)
    return format("its info header is not a BITMAPINFOHEADER (biSize %lu)",
                  (unsigned long)infoBytes);
  if (planes != 1) return format("biPlanes is %u, not 1", unsigned(planes));
  if (width < 1 || width > INT16_MAX) return format("its width %ld is not 1 to 32767", long(width));
  if (height < 0) return "it is stored top-down (a negative biHeight), which is not supported";
  if (height < 1 || height > INT16_MAX)
    return format("its height %ld is not 1 to 32767", long(height));
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)
    return format("%u bits per pixel are not supported (1, 4, 8 or 24)", unsigned(bitCount));
  const bool runs =
      (compression == BI_RLE8 && bitCount == 8) || (compression == BI_RLE4 && bitCount == 4);
  if (compression != BI_RGB && !runs)
    return format("compression %lu (%s) is not supported at %u bits per pixel",
                  (unsigned long)compression, compressionName(compression), unsigned(bitCount));
  if (runs && imageBytes == 0)
    return "its run-length encoded pixels give no length (biSizeImage 0)";
  const DWORD maxColors = use == Use::Palette || bitCount == 24 ? kMaxColors : DWORD(1) << bitCount;
  if (used > maxColors)
    return format("biClrUsed %lu is more than the %lu colours it may have", (unsigned long)used,
                  (unsigned long)maxColors);

  const uint64_t stride = (uint64_t(width) * bitCount + 31) / 32 * 4;
  const uint64_t pixels = uint64_t(infoBytes) + 4 * uint64_t(colors);
  const uint64_t pixelBytes = runs ? uint64_t(imageBytes) : stride * uint64_t(height);
  if (pixels + pixelBytes > blockBytes) {
    const auto missing = (unsigned long long)(pixels + pixelBytes - blockBytes);
    return format("the file ends %llu byte%s before its pixels do", missing,
                  missing == 1 ? "" : "s");
  }

  layout.width = int16_t(width);
  layout.height = int16_t(height);
  layout.colorTable = infoBytes;
  layout.pixels = DWORD(pixels);
  return {};
}

bool describesOnlyItsBlock(const BYTE* block, DWORD blockBytes, UINT colors, Layout& layout,
                           Use use) {
  return whyRefused(block, blockBytes, colors, layout, use).empty();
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
  if (!describesOnlyItsBlock(address, GlobalSize(handle), colors, layout, Use::Palette)) {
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
  if (!describesOnlyItsBlock(address, GlobalSize(handle), NumColors(), layout, Use::Painting)) {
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

std::string DibImage::WhyUnusable() {
  if (!handle) return "no picture is held";
  if (!Lock()) return "its memory cannot be locked";
  Layout layout;
  std::string why = whyRefused(address, GlobalSize(handle), NumColors(), layout, Use::Painting);
  Unlock();
  return why;
}
