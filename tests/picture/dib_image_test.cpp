// DibImage: reading files into the block, the lock discipline, colour counts and palettes,
// painting whole, in part and stretched, and refusing headers that overstate the block.
#include "picture/dib_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bmp_files.h"
#include "tavrin/framebuffer.h"
#include "tavrin/testing.h"

namespace {

using namespace picture_test;
using tavrin::testing::Image;

// This colour and kSentinelPixel are the same one in two forms: a COLORREF, with red in the low
// byte, fills the DC, and the other is what pixels read back from an Image are compared with.
// Changing one without the other makes every untouched pixel look painted.
constexpr COLORREF kSentinel = RGB(1, 2, 3);
constexpr uint32_t kSentinelPixel = tavrin::testing::rgb(1, 2, 3);

// An offscreen DC filled with the sentinel colour, deleted at the end of the scope.
class TestDc {
 public:
  // The fill happens at creation, so a pixel that still shows the sentinel has not been painted
  // since, or has been painted in exactly that colour.
  TestDc(int16_t width, int16_t height)
      : dc_(tavrin::testing::CreateTestDc(width, height, kSentinel)) {}
  ~TestDc() { tavrin::testing::DeleteTestDc(dc_); }
  // The destructor deletes the DC, so a copy would delete the same one a second time.
  TestDc(const TestDc&) = delete;
  TestDc& operator=(const TestDc&) = delete;
  // Lets a TestDc be passed straight to Paint and to the GDI calls, which take an HDC.
  operator HDC() const { return dc_; }
  Image image() const { return tavrin::testing::TestDcImage(dc_); }

 private:
  HDC dc_;
};

// Every pixel: inside `area` what `expected` says, elsewhere the sentinel. Names the first
// pixel that differs.
::testing::AssertionResult paintedOnly(const Image& image, RECT area,
                                       const std::function<uint32_t(int x, int y)>& expected) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // The right and bottom edges are excluded, as in GDI: RECT{0, 0, 21, 13} covers columns 0 to
      // 20 and rows 0 to 12.
      const bool inside = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
      // The callback gets image coordinates, not ones relative to the area, so callers subtract
      // the destination's corner themselves. It is called for pixels inside the area alone, so it
      // may index a picture no larger than that.
      const uint32_t want = inside ? expected(x, y) : kSentinelPixel;
      if (image.at(x, y) != want) {
        char message[128];
        std::snprintf(message, sizeof message, "pixel (%d, %d) is %06X, expected %06X%s", x, y,
                      image.at(x, y), want, inside ? "" : " (outside the painted area)");
        return ::testing::AssertionFailure() << message;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult untouched(const Image& image) {
  // The rectangle is empty, so no pixel counts as inside and each is compared with the sentinel.
  // The callback's 0 is therefore never used.
  return paintedOnly(image, RECT{0, 0, 0, 0}, [](int, int) { return 0u; });
}

::testing::AssertionResult sentinelOutside(const Image& image, RECT area) {
  // The callback answers with the pixel the image already has, so the comparison inside the area
  // cannot fail and just the surroundings are checked.
  return paintedOnly(image, area, [&](int x, int y) { return image.at(x, y); });
}

std::vector<uint8_t> patternBytes(size_t count, uint32_t seed) {
  // Differs at every position within a piece and between pieces, so a piece read to the
  // wrong place or twice shows.
  std::vector<uint8_t> bytes(count);
  uint32_t state = seed;
  for (size_t i = 0; i < count; ++i) {
    // The multiplication wraps modulo 2^32, which unsigned arithmetic defines. The top byte is
    // taken below because the low bits of such a generator repeat quickly; with an odd multiplier
    // and an odd increment the lowest bit simply alternates.
    state = state * 1664525u + 1013904223u;
    bytes[i] = uint8_t(state >> 24);
  }
  return bytes;
}

std::vector<uint8_t> withFileHeader(const std::vector<uint8_t>& body) {
  // Load skips 14 bytes, the length of a BITMAPFILEHEADER, so the body starts at offset 0 of the
  // block. The filler carries no valid signature, which is enough because Load does not examine
  // it.
  std::vector<uint8_t> file(14, 'Z');
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

void putDword(std::vector<uint8_t>& file, size_t at, uint32_t value) {
  // Stores the low byte first, as BMP fields are laid out: 44 becomes 2C 00 00 00. There is no
  // range check, so the caller must make sure that at + 4 does not pass the end of the file.
  for (int i = 0; i < 4; ++i) file[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// Every test runs with blocks moving to fresh memory whenever they are fully unlocked (the
// old memory freed), so a pointer kept past an Unlock is caught; and each leaves no global
// block, GDI object or DC behind once the bitmap is freed.
class DibImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Switched on before the test body loads anything, so each full unlock in the test moves the
    // block.
    tavrin::testing::setMoveBlocksOnUnlock(true);
    // Counts taken here are baselines. The tests compare against them instead of against zero, so
    // objects that existed before the test do not disturb the result.
    blocks_ = tavrin::testing::liveGlobalBlocks();
    locals_ = tavrin::testing::liveLocalBlocks();
    gdiObjects_ = tavrin::testing::liveGdiObjects();
    dcs_ = tavrin::testing::liveDcs();
  }
  void TearDown() override {
    // The member's destructor runs after TearDown, so the bitmap has to be freed by hand before
    // the blocks are counted. DCs and pictures local to the test body are already gone by now.
    dib.Free();
    EXPECT_EQ(tavrin::testing::liveGlobalBlocks(), blocks_);
    EXPECT_EQ(tavrin::testing::liveLocalBlocks(), locals_) << "the palette's working block";
    EXPECT_EQ(tavrin::testing::liveGdiObjects(), gdiObjects_);
    EXPECT_EQ(tavrin::testing::liveDcs(), dcs_);
    // The setting is not part of the fixture object, so it is put back by hand and does not carry
    // over into whatever runs next.
    tavrin::testing::setMoveBlocksOnUnlock(false);
  }

  // Counts blocks allocated since SetUp, so a loaded dib contributes one and a freed one nothing.
  int blocksHeld() const { return tavrin::testing::liveGlobalBlocks() - blocks_; }
  int objectsMade() const { return tavrin::testing::liveGdiObjects() - gdiObjects_; }

  // The block as it stands, read between a Lock and an Unlock.
  std::vector<uint8_t> blockContents() {
    std::vector<uint8_t> bytes;
    // Returns an empty vector when there is nothing to lock. Do not call this while a test relies
    // on dib.address: locks do not nest, so the Unlock below would end the test's own lock and
    // clear the address.
    if (!dib.Lock()) return bytes;
    // Takes GlobalSize as the exact length of the loaded data, which
    // LargeFilesArriveIntactInPiecesAndSegments checks separately.
    bytes.assign(dib.address, dib.address + GlobalSize(dib.handle));
    dib.Unlock();
    return bytes;
  }

  TempDir dir;
  DibImage dib;

 private:
  int blocks_ = 0;
  int locals_ = 0;
  int gdiObjects_ = 0;
  int dcs_ = 0;
};

// --- The file holder ----------------------------------------------------------

TEST_F(DibImageTest, NewObjectHoldsNothing) {
  EXPECT_EQ(dib.handle, nullptr);
  EXPECT_EQ(dib.address, nullptr);
  // Without a block, Lock and Free report 0 while Unlock reports 1: having nothing to unlock
  // counts as success, but having nothing to free does not.
  EXPECT_EQ(dib.Lock(), 0);
  EXPECT_EQ(dib.Free(), 0);
  EXPECT_EQ(dib.Unlock(), 1);
  EXPECT_EQ(dib.NumColors(), 0);
  EXPECT_EQ(dib.BuildPalette(), nullptr);
  TestDc dc(8, 8);
  EXPECT_EQ(dib.Paint(dc), 0);
  EXPECT_TRUE(untouched(dc.image()));
  // BLACKONWHITE is a DC's default mode. Paint sets COLORONCOLOR when it does its work, so finding
  // the default shows that it returned before touching the DC.
  EXPECT_EQ(GetStretchBltMode(dc), BLACKONWHITE);
}

// BackgroundPicture is a global object outside the fixture. No test here loads it, so its Free
// must find nothing and return 0.
TEST_F(DibImageTest, ProgramsPictureIsEmptyBeforeItIsLoaded) {
  EXPECT_EQ(BackgroundPicture.handle, nullptr);
  EXPECT_EQ(BackgroundPicture.address, nullptr);
  EXPECT_EQ(BackgroundPicture.Free(), 0);
}

TEST_F(DibImageTest, MissingFileLoadsNothing) {
  EXPECT_EQ(dib.Load(dir.path("BKGND.BMP").c_str()), 0);
  EXPECT_EQ(dib.handle, nullptr);
  EXPECT_EQ(dib.address, nullptr);
  EXPECT_EQ(blocksHeld(), 0);
}

TEST_F(DibImageTest, FileShorterThanItsFileHeaderLoadsNothing) {
  // The sizes are an empty file, a single byte, and 13 bytes, one less than the file header.
  // Unlike the 14-byte file in the next test, these must leave no block at all.
  for (size_t size : {0, 1, 13}) {
    SCOPED_TRACE(size);
    const std::string path = dir.write("short.bmp", std::vector<uint8_t>(size, 'B'));
    EXPECT_EQ(dib.Load(path.c_str()), 0);
    EXPECT_EQ(dib.handle, nullptr);
    EXPECT_EQ(blocksHeld(), 0);
  }
}

TEST_F(DibImageTest, FileOfOnlyAFileHeaderKeepsItsEmptyBlockUntilFree) {
  const std::string path = dir.write("header.bmp", std::vector<uint8_t>(14, 'B'));
  // A result of 0 does not prove that there is no handle. With 14 bytes the header is complete and
  // zero bytes remain, so a block of size 0 is allocated and kept, and it still has to be freed.
  EXPECT_EQ(dib.Load(path.c_str()), 0);
  ASSERT_NE(dib.handle, nullptr);
  EXPECT_EQ(dib.address, nullptr);
  EXPECT_EQ(GlobalSize(dib.handle), 0u);
  EXPECT_EQ(blocksHeld(), 1);
  // A block of zero bytes cannot be locked, so the methods that need the contents fail here just
  // as they do on a new object, even though the handle is set.
  EXPECT_EQ(dib.Lock(), 0);
  EXPECT_EQ(dib.address, nullptr);
  EXPECT_EQ(dib.BuildPalette(), nullptr);
  TestDc dc(4, 4);
  EXPECT_EQ(dib.Paint(dc), 0);

  // Free goes by the handle and not by whether Load succeeded, so it reports 1 for the empty block
  // and 0 once the handle is gone.
  EXPECT_EQ(dib.Free(), 1);
  EXPECT_EQ(dib.handle, nullptr);
  EXPECT_EQ(blocksHeld(), 0);
  EXPECT_EQ(dib.Free(), 0);
}

TEST_F(DibImageTest, FileHeaderIsNotExamined) {
  struct Case {
    const char* name;
    std::vector<uint8_t> fileHeader;
    std::vector<uint8_t> body;
  };
  // The last case claims a file size of 0xFFFFFFFF and a pixel offset of 9, which lies inside the
  // file header itself. The body must arrive whole regardless, and the bodies are of different
  // lengths so that a block left from the case before would show.
  const Case cases[] = {
      {"zeros, one byte after", std::vector<uint8_t>(14, 0), {0x7F}},
      {"no signature", std::vector<uint8_t>(14, 'X'), patternBytes(40, 1)},
      {"signature, sizes and offset that lie",
       {'B', 'M', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 9, 0, 0, 0},
       patternBytes(100, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = c.fileHeader;
    file.insert(file.end(), c.body.begin(), c.body.end());
    ASSERT_EQ(dib.Load(dir.write("any.bmp", file).c_str()), 1);
    EXPECT_EQ(dib.address, nullptr) << "the block stays locked after Load";
    EXPECT_EQ(blockContents(), c.body);
  }
  // Three loads went through the same object without a Free between them, so a count of one shows
  // that each load released its predecessor.
  EXPECT_EQ(blocksHeld(), 1);
}

TEST_F(DibImageTest, LargeFilesArriveIntactInPiecesAndSegments) {
  // One byte below, at and above 32768 and 65536, where a read in pieces or a step across a 64K
  // segment is likeliest to drop or repeat a byte. The last size, 208953, spans several segments
  // and ends partway through one.
  const size_t sizes[] = {32767, 32768, 32769, 65535, 65536, 65537, 3 * 65536 + 12345};
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    // Seeding with the size gives each round different bytes, so contents left from the previous
    // round cannot pass.
    const std::vector<uint8_t> body = patternBytes(size, uint32_t(size));
    ASSERT_EQ(dib.Load(dir.write("large.bmp", withFileHeader(body)).c_str()), 1);
    EXPECT_EQ(GlobalSize(dib.handle), size);
    const std::vector<uint8_t> held = blockContents();
    // This must stop the test on a difference, because std::mismatch below walks the body for as
    // many bytes as the block holds and would run past the end of a shorter body.
    ASSERT_EQ(held.size(), body.size());
    EXPECT_TRUE(held == body) << "first difference at "
                              << (std::mismatch(held.begin(), held.end(), body.begin()).first -
                                  held.begin());
  }
}

TEST_F(DibImageTest, SecondLoadReplacesTheFirst) {
  // The second file is far shorter than the first, 50 bytes after 70000, so reusing the old block
  // without resizing it would show in the length as well as in the contents.
  const std::vector<uint8_t> first = patternBytes(70000, 1), second = patternBytes(50, 2);
  ASSERT_EQ(dib.Load(dir.write("a.bmp", withFileHeader(first)).c_str()), 1);
  ASSERT_EQ(dib.Load(dir.write("b.bmp", withFileHeader(second)).c_str()), 1);
  EXPECT_EQ(blocksHeld(), 1);
  EXPECT_EQ(blockContents(), second);
}

TEST_F(DibImageTest, SecondLoadReleasesTheFirstEvenWhenTheNewFileCannotBeRead) {
  const std::string good = dir.write("good.bmp", withFileHeader(patternBytes(1000, 3)));
  const std::string shortFile = dir.write("short.bmp", std::vector<uint8_t>(5, 'B'));
  // One file cannot be opened and the other opens but ends inside its file header. Both ways of
  // failing must leave the object empty instead of still holding the good picture.
  for (const std::string& bad : {dir.path("missing.bmp"), shortFile}) {
    SCOPED_TRACE(bad);
    ASSERT_EQ(dib.Load(good.c_str()), 1);
    ASSERT_EQ(dib.Lock(), 1);  // also when it was locked at the time
    EXPECT_EQ(dib.Load(bad.c_str()), 0);
    EXPECT_EQ(dib.handle, nullptr);
    EXPECT_EQ(dib.address, nullptr);
    EXPECT_EQ(blocksHeld(), 0);
  }
}

// Descriptors this process holds open (Linux lists them under /proc/self/fd).
int openFiles() {
  int count = 0;
  // The iterator itself holds a descriptor open while it walks the directory, and that one is
  // counted too. It appears in each reading alike, so counts can be compared with one another but
  // are not exact by themselves.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

TEST_F(DibImageTest, EveryLoadClosesItsFile) {
  const int before = openFiles();
  // The three files leave Load at different points: a short file header, nothing after the header,
  // and a complete read in more than one piece. Each way out has to close the file.
  const std::vector<uint8_t> files[] = {std::vector<uint8_t>(5, 'B'), std::vector<uint8_t>(14, 'B'),
                                        withFileHeader(patternBytes(70000, 9))};
  for (const auto& file : files) {
    SCOPED_TRACE(file.size());
    // The result is ignored on purpose, since the first two files make Load return 0.
    dib.Load(dir.write("f.bmp", file).c_str());
    EXPECT_EQ(openFiles(), before);
  }
}

TEST_F(DibImageTest, LocksDoNotNest) {
  ASSERT_EQ(dib.Load(dir.write("a.bmp", withFileHeader(patternBytes(64, 4))).c_str()), 1);
  ASSERT_EQ(dib.Lock(), 1);
  BYTE* const address = dib.address;
  ASSERT_NE(address, nullptr);
  // The second Lock succeeds without adding to the block's lock count and leaves the address as it
  // was. One Unlock therefore releases the block however many times Lock was called, so nested
  // code must not unlock for its caller.
  ASSERT_EQ(dib.Lock(), 1);
  EXPECT_EQ(dib.address, address);
  EXPECT_EQ(dib.Unlock(), 1);
  EXPECT_EQ(dib.address, nullptr);
  // One lock of our own, and its unlock reports the block free again: DibImage held none.
  ASSERT_NE(GlobalLock(dib.handle), nullptr);
  EXPECT_EQ(GlobalUnlock(dib.handle), FALSE);
}

TEST_F(DibImageTest, UnlockOnAnUnlockedObjectChangesNothing) {
  ASSERT_EQ(dib.Load(dir.write("a.bmp", withFileHeader(patternBytes(64, 5))).c_str()), 1);
  const HGLOBAL handle = dib.handle;
  EXPECT_EQ(dib.Unlock(), 1);
  EXPECT_EQ(dib.Unlock(), 1);
  EXPECT_EQ(dib.handle, handle);
  EXPECT_EQ(dib.address, nullptr);
  ASSERT_NE(GlobalLock(handle), nullptr);
  // GlobalUnlock returns FALSE when the count reaches zero. The two extra Unlock calls above must
  // have been answered from the object's own state, without calling down to the block.
  EXPECT_EQ(GlobalUnlock(handle), FALSE) << "Unlock must not have touched the lock count";
  EXPECT_EQ(blockContents(), patternBytes(64, 5));
}

TEST_F(DibImageTest, BlockMayMoveBetweenUsesAndKeepsItsContents) {
  const std::vector<uint8_t> body = patternBytes(4000, 6);
  ASSERT_EQ(dib.Load(dir.write("a.bmp", withFileHeader(body)).c_str()), 1);
  ASSERT_EQ(dib.Lock(), 1);
  const BYTE* first = dib.address;
  dib.Unlock();
  ASSERT_EQ(dib.Lock(), 1);
  // The old address is compared and not read, since its memory has been freed. Code using DibImage
  // must likewise fetch the address again after each Lock.
  EXPECT_NE(dib.address, first) << "blocks are expected to move on every unlock in these tests";
  EXPECT_EQ(std::memcmp(dib.address, body.data(), body.size()), 0);
  dib.Unlock();
}

TEST_F(DibImageTest, FreeReleasesALockedBlock) {
  ASSERT_EQ(dib.Load(dir.write("a.bmp", withFileHeader(patternBytes(64, 7))).c_str()), 1);
  ASSERT_EQ(dib.Lock(), 1);
  // Free must give up the lock as well as the memory; the caller does not need to call Unlock
  // first, and the address is cleared along with the handle.
  EXPECT_EQ(dib.Free(), 1);
  EXPECT_EQ(dib.handle, nullptr);
  EXPECT_EQ(dib.address, nullptr);
  EXPECT_EQ(blocksHeld(), 0);
  EXPECT_EQ(dib.Free(), 0);
}

TEST_F(DibImageTest, DestructorFrees) {
  {
    // The inner scope ends the object's life before the count is taken, and no Free is called, so
    // the release can come from the destructor alone.
    DibImage local;
    ASSERT_EQ(local.Load(dir.write("a.bmp", withFileHeader(patternBytes(100000, 8))).c_str()), 1);
    EXPECT_EQ(blocksHeld(), 1);
  }
  EXPECT_EQ(blocksHeld(), 0);
}

// --- Colour tables ------------------------------------------------------------

struct ColorCase {
  const char* name;
  uint16_t bitCount;
  uint32_t tableSize;  // entries in the file (0: as many as the depth has values)
  // Goes into the header as biClrUsed. Zero leaves the number of colours to the bit depth, for
  // example 16 at four bits.
  uint32_t clrUsed;
  UINT colors;  // NumColors
};

// GoogleTest finds this overload by argument lookup and prints the case's name in failures instead
// of the raw bytes of the struct.
void PrintTo(const ColorCase& c, std::ostream* out) { *out << c.name; }

class ColorTableTest : public DibImageTest, public ::testing::WithParamInterface<ColorCase> {};

// The pixels are found where the count says (after biSize + 4 × NumColors) only if the
// picture paints right, and the palette is made of the table's colours.
TEST_P(ColorTableTest, CountsEntriesAndFindsThePixelsAfterThem) {
  const ColorCase& c = GetParam();
  // A width of 21 needs row padding at each depth used: 3 bytes grow to 4 at one bit, 11 to 12 at
  // four, 21 to 24 at eight and 63 to 64 at twenty-four. With six entries the pixels start at 40 +
  // 4 × 6 = 64; counting 16 entries instead would start reading 40 bytes too late.
  const Picture picture = makePicture(21, 13, c.bitCount, c.tableSize, c.clrUsed);
  ASSERT_EQ(picture.colors.size(), c.colors) << "the case's file must hold the table it names";
  ASSERT_EQ(dib.Load(dir.write("p.bmp", picture.file()).c_str()), 1);

  ASSERT_EQ(dib.Lock(), 1);
  EXPECT_EQ(dib.NumColors(), c.colors);
  dib.Unlock();
  EXPECT_EQ(dib.NumColors(), 0) << "NumColors reads the block only while it is locked";

  // Called with the block unlocked: BuildPalette takes its own lock and gives it back, which the
  // null address on the next line confirms.
  const HPALETTE palette = dib.BuildPalette();
  EXPECT_EQ(dib.address, nullptr);
  // With no colours the result may be null or a palette without entries, so nothing is required of
  // it here and the later steps test the handle first.
  if (c.colors > 0) {
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(objectsMade(), 1);
  }

  TestDc dc(30, 20);
  if (palette) {
    // Realising a palette reports how many entries it has.
    const HPALETTE stock = SelectPalette(dc, palette, FALSE);
    EXPECT_EQ(RealizePalette(dc), c.colors);
    // The stock palette goes back in before the paint and the delete, because DeleteObject fails
    // for a palette that is still selected into a DC.
    SelectPalette(dc, stock, FALSE);
  }
  EXPECT_EQ(dib.Paint(dc, nullptr, nullptr, palette), 13);
  EXPECT_EQ(dib.address, nullptr);
  // The DC is 9 columns wider and 7 rows taller than the picture, so pixels painted too far to the
  // right or below would replace sentinels and be reported.
  EXPECT_TRUE(paintedOnly(dc.image(), RECT{0, 0, 21, 13},
                          [&](int x, int y) { return picture.colorAt(x, y); }));
  if (palette) {
    EXPECT_TRUE(DeleteObject(palette));
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, ColorTableTest,
                         ::testing::Values(ColorCase{"OneBit", 1, 0, 0, 2},
                                           ColorCase{"FourBits", 4, 0, 0, 16},
                                           ColorCase{"FourBitsSixUsed", 4, 6, 6, 6},
                                           ColorCase{"EightBitsAllUsed", 8, 0, 0, 256},
                                           ColorCase{"EightBitsSixteenUsed", 8, 16, 16, 16},
                                           ColorCase{"TwentyFourBits", 24, 0, 0, 0},
                                           ColorCase{"TwentyFourBitsWithATable", 24, 5, 5, 5}),
                         [](const ::testing::TestParamInfo<ColorCase>& info) {
                           // Test names must be unique and made of letters and digits, so case
                           // names are written without spaces.
                           return std::string(info.param.name);
                         });

TEST_F(DibImageTest, ColorCountIsTheLowWordOfAnUnusedCount) {
  // NumColors as such takes biClrUsed's low 16 bits; such a header is refused for use below.
  Picture picture = makePicture(4, 4, 8, 16, 0x10010);
  ASSERT_EQ(dib.Load(dir.write("p.bmp", picture.file()).c_str()), 1);
  ASSERT_EQ(dib.Lock(), 1);
  // 0x10010 is 65552, and its low word, 0x0010, is 16, which happens to match the table in the
  // file.
  EXPECT_EQ(dib.NumColors(), 16);
  dib.Unlock();
}

TEST_F(DibImageTest, NumColorsReadsNothingPastAShortBlock) {
  // Sixteen bytes hold biSize 40, width 4, height 4, one plane and 8 bits per pixel, but end
  // before biClrUsed at offset 32. Judging by the bit count alone would give 256; the answer must
  // be 0 because the header is incomplete.
  const std::vector<uint8_t> body = {40, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 1, 0, 8, 0};
  ASSERT_EQ(dib.Load(dir.write("p.bmp", withFileHeader(body)).c_str()), 1);
  ASSERT_EQ(dib.Lock(), 1);
  EXPECT_EQ(dib.NumColors(), 0);
  dib.Unlock();
}

// Entries of a palette, as many as it has, read back by realising it in a DC.
UINT paletteEntries(HPALETTE palette) {
  TestDc dc(1, 1);
  const HPALETTE stock = SelectPalette(dc, palette, FALSE);
  const UINT entries = RealizePalette(dc);
  // Puts the stock palette back before returning, so that the caller can delete the one it passed
  // in.
  SelectPalette(dc, stock, FALSE);
  return entries;
}

TEST_F(DibImageTest, PaletteTakesEveryEntryOfALongColorTable) {
  // More entries than the pixels can name; the largest table whose working block,
  // (n + 2) × 4 bytes, still fits in 16 bits; and one entry more, which does not.
  struct Case {
    uint32_t entries;
    UINT expected;
  };
  // For 16381 entries the working block takes 16383 × 4 = 65532 bytes; for 16382 it would take
  // 65536, which is 0 in 16 bits. 300 is more than the 256 values of an 8-bit pixel and is still
  // accepted, as the file really holds that many entries.
  for (const Case c : {Case{300, 300}, Case{16381, 16381}, Case{16382, 0}}) {
    SCOPED_TRACE(c.entries);
    ASSERT_EQ(
        dib.Load(dir.write("p.bmp", makePicture(16, 8, 8, c.entries, c.entries).file()).c_str()),
        1);
    const HPALETTE palette = dib.BuildPalette();
    EXPECT_EQ(dib.address, nullptr);
    if (c.expected == 0) {
      EXPECT_EQ(palette, nullptr);
      // There is no palette to count or delete in this case.
      continue;
    }
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(paletteEntries(palette), c.expected);
    EXPECT_TRUE(DeleteObject(palette));
  }
}

TEST_F(DibImageTest, TwentyFourBitPictureAsksForAPaletteOfNoEntries) {
  ASSERT_EQ(dib.Load(dir.write("p.bmp", makePicture(5, 5, 24).file()).c_str()), 1);
  const HPALETTE palette = dib.BuildPalette();
  // Either answer is accepted: null, or a palette with no entries. A palette that was made must be
  // deleted, or TearDown finds a GDI object left over.
  if (palette) {
    EXPECT_EQ(paletteEntries(palette), 0);
    EXPECT_TRUE(DeleteObject(palette));
  }
}

// --- Painting -----------------------------------------------------------------

// A 24-bit picture 120 × 100 whose every pixel names its place.
class PaintTest : public DibImageTest {
 protected:
  void SetUp() override {
    // The base SetUp must run before the load. If the picture were loaded first, its block would
    // be part of the baseline, and TearDown would find one block too few after freeing it.
    DibImageTest::SetUp();
    ASSERT_EQ(dib.Load(dir.write("p.bmp", picture.file()).c_str()), 1);
  }
  const Picture picture = makePicture(120, 100, 24);
};

TEST_F(PaintTest, WholePictureAtTheOriginPixelForPixel) {
  TestDc dc(160, 130);
  EXPECT_EQ(dib.Paint(dc), 100);
  EXPECT_EQ(dib.address, nullptr);
  EXPECT_TRUE(paintedOnly(dc.image(), RECT{0, 0, 120, 100},
                          [&](int x, int y) { return picture.colorAt(x, y); }));
}

TEST_F(PaintTest, SourceRectangleCountsRowsFromTheTop) {
  TestDc dc(160, 130);
  // The area is 100 × 50, with 20 rows of the picture above it and 30 below, so counting from the
  // wrong end would show other rows. Bitmap rows are stored bottom first: the rectangle's last
  // row, 69, is stored row 30. Without a destination the part is painted at its own coordinates,
  // not at the origin.
  const RECT source{10, 20, 110, 70};
  EXPECT_EQ(dib.Paint(dc, nullptr, &source), 100) << "all scan lines of the picture are passed";
  EXPECT_TRUE(paintedOnly(dc.image(), source, [&](int x, int y) { return picture.colorAt(x, y); }));
}

TEST_F(PaintTest, DestinationOfTheSourcesSizeElsewhere) {
  TestDc dc(160, 130);
  const RECT source{10, 20, 110, 70}, destination{30, 5, 130, 55};
  // Both rectangles are 100 × 50, so nothing is scaled and the result is again the whole picture's
  // 100 scan lines, not the 50 that are shown.
  EXPECT_EQ(dib.Paint(dc, &destination, &source), 100);
  // Maps a DC pixel back to the picture: the destination's corner (30, 5) must show the source's
  // corner (10, 20).
  EXPECT_TRUE(paintedOnly(dc.image(), destination,
                          [&](int x, int y) { return picture.colorAt(x - 30 + 10, y - 5 + 20); }));
}

TEST_F(PaintTest, OtherSizeStretchesWithColorOnColor) {
  TestDc dc(160, 130);
  ASSERT_EQ(GetStretchBltMode(dc), BLACKONWHITE);
  const RECT source{10, 20, 60, 45}, destination{4, 6, 104, 56};  // twice as wide and high
  EXPECT_EQ(dib.Paint(dc, &destination, &source), 25) << "the source's scan lines";
  EXPECT_EQ(GetStretchBltMode(dc), COLORONCOLOR);
  // Each source pixel covers a 2 × 2 block: columns 4 and 5 both show picture column 10, and the
  // last column, 103, shows 10 + 99 / 2 = 59.
  EXPECT_TRUE(paintedOnly(dc.image(), destination, [&](int x, int y) {
    return picture.colorAt(10 + (x - 4) / 2, 20 + (y - 6) / 2);
  }));
}

TEST_F(PaintTest, WholePictureStretchedWhenOnlyTheDestinationIsGiven) {
  TestDc dc(130, 60);
  const RECT destination{0, 0, 60, 50};  // half as wide and high
  // When the sizes differ the result is the number of source rows. No source is given, so that is
  // the full height of 100 and not the destination's 50.
  EXPECT_EQ(dib.Paint(dc, &destination), 100);
  const Image image = dc.image();
  // Which of each 2 × 2 pixels survives is the stretch's choice; that it is one of them is not.
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 60; ++x) {
      const uint32_t p = image.at(x, y);
      // A pixel of this picture carries its column in red and its row in green, with 0x5A in blue.
      // The picture is 120 × 100, so both coordinates fit in a byte.
      const int sx = int(p >> 16), sy = int((p >> 8) & 0xFF);
      // DC pixel (3, 4), for example, may show picture column 6 or 7 and row 8 or 9, since both
      // halve to the right place.
      ASSERT_TRUE(sx / 2 == x && sy / 2 == y && (p & 0xFF) == 0x5A)
          << "pixel (" << x << ", " << y << ") shows the picture's (" << sx << ", " << sy << ")";
    }
  }
  EXPECT_TRUE(sentinelOutside(image, destination));
}

TEST_F(PaintTest, UnscaledPaintAlsoLeavesColorOnColorSet) {
  TestDc dc(160, 130);
  // Starts from a mode that is neither the default nor the expected one, so the check below can
  // pass only if Paint set the mode itself. Paint does not restore the earlier mode; callers that
  // need it must save it.
  SetStretchBltMode(dc, WHITEONBLACK);
  EXPECT_EQ(dib.Paint(dc), 100);
  EXPECT_EQ(GetStretchBltMode(dc), COLORONCOLOR);
}

TEST_F(PaintTest, SourceReachingPastThePictureShowsOnlyThePicture) {
  TestDc dc(160, 130);
  // The rectangle goes 10 pixels beyond the picture on each side. As source and destination are
  // equal there is no shift, so the picture must land at the origin with sentinels around it. The
  // return value is left unchecked.
  const RECT source{-10, -10, 130, 110};
  dib.Paint(dc, &source, &source);
  EXPECT_TRUE(paintedOnly(dc.image(), RECT{0, 0, 120, 100},
                          [&](int x, int y) { return picture.colorAt(x, y); }));
  EXPECT_EQ(dib.address, nullptr);
}

TEST_F(PaintTest, PaletteIsSelectedForThePaintOnly) {
  const Picture indexed = makePicture(16, 8, 8), another = makePicture(4, 4, 4);
  DibImage picture8, picture4;
  ASSERT_EQ(picture8.Load(dir.write("8.bmp", indexed.file()).c_str()), 1);
  ASSERT_EQ(picture4.Load(dir.write("4.bmp", another.file()).c_str()), 1);
  // dcsOwn stands for a palette the DC already held before Paint was called. It comes from a
  // second picture so that the two handles can be told apart.
  const HPALETTE palette = picture8.BuildPalette(), dcsOwn = picture4.BuildPalette();
  ASSERT_NE(palette, nullptr);
  ASSERT_NE(dcsOwn, nullptr);
  ASSERT_NE(palette, dcsOwn);

  TestDc dc(160, 130);
  const HPALETTE stock = SelectPalette(dc, dcsOwn, FALSE);
  EXPECT_EQ(picture8.Paint(dc, nullptr, nullptr, palette), 8);
  EXPECT_TRUE(paintedOnly(dc.image(), RECT{0, 0, 16, 8},
                          [&](int x, int y) { return indexed.colorAt(x, y); }));
  // The DC holds what it held before the paint, and the picture's palette is free again.
  EXPECT_EQ(SelectPalette(dc, stock, FALSE), dcsOwn);
  EXPECT_TRUE(DeleteObject(palette)) << "the picture's palette is still selected";
  EXPECT_TRUE(DeleteObject(dcsOwn));
}

TEST_F(PaintTest, WithoutAPaletteTheDcsOwnStaysSelected) {
  // This picture is never painted; it only supplies a palette for the DC to hold while the 24-bit
  // fixture picture is painted without one.
  DibImage indexed;
  ASSERT_EQ(indexed.Load(dir.write("i.bmp", makePicture(16, 8, 8).file()).c_str()), 1);
  const HPALETTE mine = indexed.BuildPalette();
  ASSERT_NE(mine, nullptr);

  TestDc dc(160, 130);
  const HPALETTE stock = SelectPalette(dc, mine, FALSE);
  EXPECT_EQ(dib.Paint(dc), 100);
  EXPECT_EQ(SelectPalette(dc, stock, FALSE), mine);
  EXPECT_TRUE(DeleteObject(mine));
}

TEST_F(PaintTest, RepeatedPaintsLeakNothing) {
  const HPALETTE palette = dib.BuildPalette();
  TestDc dc(160, 130);
  // The second rectangle turns 100 × 50 into 37 × 91, narrower but taller. Together with the two
  // other calls, the loop goes through the whole, partial and stretched paints.
  const RECT source{10, 20, 110, 70}, stretched{0, 0, 37, 91};
  for (int i = 0; i < 20; ++i) {
    dib.Paint(dc, nullptr, nullptr, palette);
    dib.Paint(dc, nullptr, &source, palette);
    dib.Paint(dc, &stretched, &source, palette);
  }
  // The palette may be null for a 24-bit picture, so the expected count depends on it. One object
  // left behind per paint would add up to 60 here.
  EXPECT_EQ(objectsMade(), palette ? 1 : 0);
  EXPECT_EQ(dib.address, nullptr);
  if (palette) {
    EXPECT_TRUE(DeleteObject(palette));
  }
}

// --- Headers that describe more than the block holds --------------------------

struct FileCase {
  const char* name;
  const char* reason;  // what WhyUnusable says, in part
  // A function instead of ready bytes, so a file is built when its own test runs and not while the
  // cases are being registered.
  std::function<std::vector<uint8_t>()> file;
};

std::string caseName(const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; }
void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

// An 8-bit picture 16 × 8 (rows of 16 bytes, no padding) with a full table, and a 24-bit
// one 15 × 6 (rows of 45 bytes and 3 of padding).
Picture eightBits() { return makePicture(16, 8, 8); }
Picture twentyFourBits() { return makePicture(15, 6, 24); }

// Changes the header after the pixels have been made, so the two disagree. The picture is taken by
// value and each case starts from an unbent one.
std::vector<uint8_t> bent(Picture p, const std::function<void(Header&)>& bend) {
  bend(p.header);
  return p.file();
}
std::vector<uint8_t> cut(std::vector<uint8_t> file, size_t bytes) {
  // Cutting off more than there is gives an empty file; without the test the unsigned subtraction
  // would wrap to a huge size.
  file.resize(file.size() > bytes ? file.size() - bytes : 0);
  return file;
}
// Writes a field of the info header without changing the file's layout.
std::vector<uint8_t> poked(std::vector<uint8_t> file, size_t blockOffset, uint32_t value) {
  // The offset counts from the info header, hence the 14 bytes of file header added. Needed for
  // biSize, because file() lays the table out to match a changed biSize, as withLongerInfoHeader
  // relies on, and the header would then be true.
  putDword(file, 14 + blockOffset, value);
  return file;
}

class RefusedTest : public DibImageTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(RefusedTest, NoPaletteAndNoPaint) {
  // Load succeeds for each of these files, because headers are judged when the picture is used and
  // not when it is read.
  ASSERT_EQ(dib.Load(dir.write("bad.bmp", GetParam().file()).c_str()), 1)
      << "files are read whatever they hold";
  EXPECT_EQ(dib.BuildPalette(), nullptr);
  EXPECT_EQ(objectsMade(), 0);
  // Refusing is an early way out, and it must give back the lock just as success does. The same is
  // checked after WhyUnusable and after the paints.
  EXPECT_EQ(dib.address, nullptr);
  const std::string why = dib.WhyUnusable();
  EXPECT_NE(why.find(GetParam().reason), std::string::npos) << why;
  EXPECT_EQ(dib.address, nullptr);

  TestDc dc(40, 30);
  // A stock object needs no deletion, so a valid palette handle can be passed without affecting
  // the object count.
  const HPALETTE stock = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  // The source is 8 × 4 and lies within the undamaged pictures' bounds, so the refusal must come
  // from the header. The destination differs in size, so the stretching path is tried as well as
  // the unscaled one.
  const RECT source{1, 1, 9, 5}, destination{0, 0, 33, 21};
  EXPECT_EQ(dib.Paint(dc), 0);
  EXPECT_EQ(dib.Paint(dc, nullptr, &source), 0);
  EXPECT_EQ(dib.Paint(dc, &destination, &source, stock), 0);
  EXPECT_EQ(dib.Paint(dc, &destination), 0);
  EXPECT_EQ(dib.address, nullptr);
  EXPECT_TRUE(untouched(dc.image()));
  EXPECT_EQ(GetStretchBltMode(dc), BLACKONWHITE) << "a refused paint does nothing to the DC";
}

// A sound 8-bit block is 40 + 1024 + 128 = 1192 bytes. With biSize 44 the pixels would end at
// 1196, hence 4 bytes missing. Width 17 needs rows of 20 bytes, 160 in all instead of 128, and
// height 9 needs 144. The 24-bit picture needs 6 × 48 = 288 bytes: losing just the 3 padding bytes
// of the last stored row is already refused.
INSTANTIATE_TEST_SUITE_P(
    Headers, RefusedTest,
    ::testing::Values(
        FileCase{"BlockShorterThanTheInfoHeader", "too short to hold a bitmap info header",
                 [] { return cut(eightBits().file(), 1024 + 128 + 1); }},
        FileCase{"OneByteBlock", "too short to hold a bitmap info header",
                 [] { return withFileHeader({40}); }},
        FileCase{"InfoHeaderLengthBelow40", "not a BITMAPINFOHEADER (biSize 12)",
                 [] { return poked(eightBits().file(), 0, 12); }},
        FileCase{"InfoHeaderLengthPushesPixelsPastTheEnd",
                 "the file ends 4 bytes before its pixels do",
                 [] { return poked(eightBits().file(), 0, 44); }},
        FileCase{"InfoHeaderLengthPastTheBlock", "not a BITMAPINFOHEADER (biSize 2147483647)",
                 [] { return poked(eightBits().file(), 0, 0x7FFFFFFF); }},
        FileCase{"InfoHeaderLengthThatWrapsIn32Bits", "not a BITMAPINFOHEADER",
                 [] { return poked(eightBits().file(), 0, 0xFFFFFC00); }},
        FileCase{"WidthZero", "width 0 is not 1 to 32767",
                 [] { return bent(eightBits(), [](Header& h) { h.width = 0; }); }},
        FileCase{"WidthNegative", "width -16 is not",
                 [] { return bent(eightBits(), [](Header& h) { h.width = -16; }); }},
        FileCase{"WidthWithHighBits", "width 65552 is not",
                 [] { return bent(eightBits(), [](Header& h) { h.width = 0x10010; }); }},
        FileCase{"WidthPastTheBlock", "before its pixels do",
                 [] { return bent(eightBits(), [](Header& h) { h.width = 17; }); }},
        FileCase{"HeightZero", "height 0 is not",
                 [] { return bent(eightBits(), [](Header& h) { h.height = 0; }); }},
        FileCase{"HeightNegative", "top-down",
                 [] { return bent(eightBits(), [](Header& h) { h.height = -8; }); }},
        FileCase{"HeightWithHighBits", "height 65544 is not",
                 [] { return bent(eightBits(), [](Header& h) { h.height = 0x10008; }); }},
        FileCase{"HeightPastTheBlock", "before its pixels do",
                 [] { return bent(eightBits(), [](Header& h) { h.height = 9; }); }},
        FileCase{
            "HugePicture", "before its pixels do",
            [] { return bent(twentyFourBits(), [](Header& h) { h.width = h.height = 32767; }); }},
        FileCase{"BitCountZero", "0 bits per pixel",
                 [] { return bent(eightBits(), [](Header& h) { h.bitCount = 0; }); }},
        FileCase{"BitCountSixteen", "16 bits per pixel",
                 [] { return bent(eightBits(), [](Header& h) { h.bitCount = 16; }); }},
        FileCase{"BitCountThirtyTwo", "32 bits per pixel",
                 [] { return bent(eightBits(), [](Header& h) { h.bitCount = 32; }); }},
        FileCase{"BitCountWithAHighByte", "264 bits per pixel",
                 [] { return bent(eightBits(), [](Header& h) { h.bitCount = 0x108; }); }},
        FileCase{"MoreBitsThanThePixelsHold", "before its pixels do",
                 [] {
                   return bent(makePicture(16, 8, 4), [](Header& h) {
                     h.bitCount = 8;
                     // Keeps the count at the 16 entries the file holds, so that the shortfall
                     // lies in the pixels: 16 × 8 = 128 bytes are needed at eight bits and the
                     // four-bit picture has 64.
                     h.clrUsed = 16;
                   });
                 }},
        FileCase{
            "RunsOfEightBitsAtFour", "compression 1 (BI_RLE8) is not supported at 4 bits per pixel",
            [] { return bent(makePicture(16, 8, 4), [](Header& h) { h.compression = BI_RLE8; }); }},
        FileCase{"RunsOfFourBitsAtEight",
                 "compression 2 (BI_RLE4) is not supported at 8 bits per pixel",
                 [] { return bent(eightBits(), [](Header& h) { h.compression = BI_RLE4; }); }},
        FileCase{"BitFields", "compression 3 (BI_BITFIELDS) is not supported",
                 [] { return bent(twentyFourBits(), [](Header& h) { h.compression = 3; }); }},
        FileCase{"RunsWithoutALength", "no length (biSizeImage 0)",
                 [] {
                   // The size of run-length data cannot be worked out from width, height and
                   // depth, so a compressed picture must state it in biSizeImage, and zero is
                   // refused.
                   return bent(eightBits(),
                               [](Header& h) { h.compression = BI_RLE8, h.sizeImage = 0; });
                 }},
        FileCase{"RunsPastTheEnd", "the file ends 1 byte before its pixels do",
                 [] {
                   return bent(eightBits(), [](Header& h) {
                     // Claims 129 bytes where the block has 128 after the colour table, hence the
                     // 1 byte in the message.
                     h.compression = BI_RLE8, h.sizeImage = 16 * 8 + 1;
                   });
                 }},
        FileCase{"TwoPlanes", "biPlanes is 2, not 1",
                 [] { return bent(eightBits(), [](Header& h) { h.planes = 2; }); }},
        FileCase{"ColorCountPastTheBlock", "biClrUsed 300 is more than the 256 colours",
                 [] { return bent(eightBits(), [](Header& h) { h.clrUsed = 300; }); }},
        FileCase{"ColorCountWithHighBits", "biClrUsed 65792",
                 [] { return bent(eightBits(), [](Header& h) { h.clrUsed = 0x10100; }); }},
        FileCase{"ColorCountOfAllOnes", "biClrUsed 4294967295",
                 [] { return bent(eightBits(), [](Header& h) { h.clrUsed = 0xFFFFFFFF; }); }},
        FileCase{"ColorCountTooLargeForTheWorkingBlock", "biClrUsed 16382",
                 [] { return makePicture(16, 8, 8, 16382, 16382).file(); }},
        FileCase{"EightBitPixelsOneByteShort", "the file ends 1 byte before its pixels do",
                 [] { return cut(eightBits().file(), 1); }},
        FileCase{"TwentyFourBitLastRowShortByItsPadding", "the file ends 3 bytes before",
                 [] { return cut(twentyFourBits().file(), 3); }},
        FileCase{"TwentyFourBitLastRowShortByMoreThanPadding", "the file ends 4 bytes before",
                 [] { return cut(twentyFourBits().file(), 4); }},
        FileCase{"NoPixelsAtAll", "the file ends 128 bytes before",
                 [] { return cut(eightBits().file(), 128); }}),
    caseName);

// Files that tell the truth about themselves paint as before, however unusual.
struct HonestCase {
  const char* name;
  std::function<Picture()> picture;
  // Returns the file unchanged, so a case that needs no alteration can leave this member out.
  std::function<std::vector<uint8_t>(std::vector<uint8_t>)> alter = [](std::vector<uint8_t> f) {
    return f;
  };
};

void PrintTo(const HonestCase& c, std::ostream* out) { *out << c.name; }

class HonestTest : public DibImageTest, public ::testing::WithParamInterface<HonestCase> {};

TEST_P(HonestTest, Paints) {
  const Picture picture = GetParam().picture();
  ASSERT_EQ(dib.Load(dir.write("ok.bmp", GetParam().alter(picture.file())).c_str()), 1);
  const int16_t width = int16_t(picture.header.width), height = int16_t(picture.header.height);

  // An empty string means the picture can be used. It must agree with Paint, which is expected to
  // succeed below.
  EXPECT_EQ(dib.WhyUnusable(), "");
  const HPALETTE palette = dib.BuildPalette();
  if (!picture.colors.empty()) {
    EXPECT_NE(palette, nullptr);
  }
  // A margin of sentinel pixels around the picture where there is room for one.
  TestDc dc(int16_t(std::min(width + 4, 32767)), int16_t(std::min(height + 4, 32767)));
  EXPECT_EQ(dib.Paint(dc, nullptr, nullptr, palette), height);
  EXPECT_TRUE(paintedOnly(dc.image(), RECT{0, 0, width, height},
                          [&](int x, int y) { return picture.colorAt(x, y); }));
  if (palette) {
    EXPECT_TRUE(DeleteObject(palette));
  }
}

Picture withLongerInfoHeader() {
  Picture p = eightBits();
  // Moves the colour table from offset 40 to 108 of the block. The colours come out right only if
  // the table and the pixels are located by biSize and not by a fixed header length.
  p.header.biSize = 108;
  return p;
}

// The extremes reach the largest accepted width and height. A row of 32767 one-bit pixels takes
// 4096 bytes; 32767 rows of one pixel take 4 bytes each, 131068 in all, so that picture crosses
// 64K boundaries. Seven pixels at four bits take 3.5 bytes, leaving half a byte unused.
INSTANTIATE_TEST_SUITE_P(
    Headers, HonestTest,
    ::testing::Values(HonestCase{"LongerInfoHeader", withLongerInfoHeader},
                      HonestCase{"BytesAfterThePixels", eightBits,
                                 [](std::vector<uint8_t> f) {
                                   // A block longer than the picture needs is accepted; what
                                   // counts is that it is not shorter.
                                   f.insert(f.end(), 100, 0xEE);
                                   return f;
                                 }},
                      HonestCase{"OnePixel", [] { return makePicture(1, 1, 1); }},
                      HonestCase{"TwentyFourBitsWithPadding", twentyFourBits},
                      HonestCase{"OddWidthFourBits", [] { return makePicture(7, 3, 4); }},
                      HonestCase{"Widest", [] { return makePicture(32767, 1, 1); }},
                      HonestCase{"Tallest", [] { return makePicture(1, 32767, 1); }}),
    [](const ::testing::TestParamInfo<HonestCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// --- Run-length encoded pictures ------------------------------------------------

// A picture of runs, and what it must show: rows from the top, one hex digit (the colour
// index) per pixel. Index 0 is where the runs leave pixels out.
struct RunCase {
  const char* name;
  uint16_t bitCount;
  std::vector<uint8_t> runs;
  // The order is the reverse of the runs, which begin with the bottom row. All strings of a case
  // must have the same length, as the first alone sets the picture's width.
  std::vector<const char*> rows;
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

Picture runPicture(const RunCase& c) {
  Picture p;
  p.header.width = int32_t(std::strlen(c.rows[0]));
  p.header.height = int32_t(c.rows.size());
  p.header.bitCount = c.bitCount;
  p.header.compression = c.bitCount == 8 ? BI_RLE8 : BI_RLE4;
  p.header.clrUsed = 16;
  for (uint32_t i = 0; i < 16; ++i) p.colors.push_back(tableColor(i));
  // The encoded bytes take the place of pixel rows and are not checked here, so a case may supply
  // data that is cut short or overflows.
  p.pixels = c.runs;
  return p;
}

class RunTest : public DibImageTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunTest, PaintsItsPixels) {
  const RunCase& c = GetParam();
  const Picture picture = runPicture(c);
  ASSERT_EQ(dib.Load(dir.write("runs.bmp", picture.file()).c_str()), 1);
  EXPECT_EQ(dib.WhyUnusable(), "");
  const int16_t width = int16_t(picture.header.width), height = int16_t(picture.header.height);
  auto expected = [&](int x, int y) {
    const char digit = c.rows[size_t(y)][x];
    // Turns a hex digit into a table index, '7' into 7 and 'A' into 10. Letters in the rows must
    // be upper case.
    return picture.colors[uint32_t(digit <= '9' ? digit - '0' : digit - 'A' + 10)];
  };
  // The margin of 3 pixels catches runs that overflow their row or climb past the top one and are
  // written outside the picture.
  TestDc dc(int16_t(width + 3), int16_t(height + 3));
  EXPECT_EQ(dib.Paint(dc), height);
  EXPECT_TRUE(paintedOnly(dc.image(), RECT{0, 0, width, height}, expected));
  // Stretched to twice the size, each pixel becomes a 2 × 2 block.
  TestDc big(int16_t(2 * width + 3), int16_t(2 * height + 3));
  const RECT twice{0, 0, int16_t(2 * width), int16_t(2 * height)};
  // The whole picture is the source, so the result stays its own height although twice as many
  // rows are painted.
  EXPECT_EQ(dib.Paint(big, &twice), height);
  EXPECT_TRUE(
      paintedOnly(big.image(), twice, [&](int x, int y) { return expected(x / 2, y / 2); }));
}

// A pair is a count and a value: 3, 1 gives three pixels of 1. After a zero, 0 ends the row, 1
// ends the picture, 2 is followed by a move right and up, and a larger number announces that many
// literal pixels, padded to an even byte count. In the delta case one pixel is painted, the
// position moves from column 1 by 2 right and 1 up, and the 2 lands in column 3 of the middle row.
// At four bits the value holds two pixels used in turn, so 5, 0x12 gives 12121.
INSTANTIATE_TEST_SUITE_P(
    Pictures, RunTest,
    ::testing::Values(
        RunCase{"EightBitRunsAndEndsOfLine",
                8,
                {3, 1, 1, 2, 0, 0, 4, 3, 0, 0, 2, 4, 2, 5, 0, 1},
                {"4455", "3333", "1112"}},
        RunCase{"EightBitAbsoluteRunPaddedToAWord",
                8,
                {0, 3, 7, 8, 9, 0xEE, 1, 0xA, 0, 0, 0, 4, 1, 2, 3, 4, 0, 1},
                {"0000", "1234", "789A"}},
        RunCase{"EightBitDeltaSkipsRightAndUp",
                8,
                {1, 1, 0, 2, 2, 1, 1, 2, 0, 1},
                {"0000", "0002", "1000"}},
        RunCase{"EndOfPictureStopsDecoding", 8, {4, 1, 0, 1, 4, 2}, {"0000", "0000", "1111"}},
        RunCase{"NoEndOfPictureAtTheEndOfTheData", 8, {4, 1, 0, 0, 4, 2}, {"0000", "2222", "1111"}},
        RunCase{"RunOverflowingARowIsCutNotWrapped",
                8,
                {6, 1, 1, 2, 0, 0, 1, 3, 0, 1},
                {"0000", "3000", "1111"}},
        RunCase{"AbsoluteRunOverflowingARowIsCut",
                8,
                {0, 5, 1, 2, 3, 4, 5, 0, 1, 6, 0, 1},
                {"0000", "0000", "1234"}},
        RunCase{"RunsPastTheTopRowAreDropped",
                8,
                {4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 0, 4, 4, 0, 0, 4, 5, 0, 1},
                {"3333", "2222", "1111"}},
        RunCase{"DeltaPastTheRightEnd",
                8,
                {1, 1, 0, 2, 9, 0, 1, 5, 0, 0, 1, 6, 0, 1},
                {"0000", "6000", "1000"}},
        RunCase{"DeltaPastTheTop", 8, {1, 1, 0, 2, 0, 5, 1, 2, 0, 1}, {"0000", "0000", "1000"}},
        RunCase{"CutShortInsideAPair", 8, {4, 1, 0, 0, 2}, {"0000", "0000", "1111"}},
        RunCase{"CutShortInsideAnAbsoluteRun", 8, {2, 1, 0, 4, 5, 6}, {"0000", "0000", "1100"}},
        RunCase{"CutShortInsideADelta", 8, {1, 1, 0, 2, 1}, {"0000", "0000", "1000"}},
        RunCase{"FourBitRunsAlternateTheirTwoPixels",
                4,
                {5, 0x12, 0, 0, 3, 0x34, 0, 1},
                {"34300", "12121"}},
        RunCase{"FourBitAbsoluteRunsPaddedToAWord",
                4,
                {0, 5, 0x12, 0x34, 0x50, 0xEE, 0, 0, 0, 3, 0x67, 0x80, 0, 1},
                {"67800", "12345"}},
        RunCase{"FourBitDeltaAndARunOverflowingTheRow",
                4,
                {7, 0xAB, 0, 0, 0, 2, 2, 0, 2, 0xCD, 0, 1},
                {"00CD0", "ABABA"}},
        RunCase{"FourBitAbsoluteRunOverflowingTheRowAndCutShort",
                4,
                {0, 7, 0x12, 0x34, 0x56, 0x70, 0, 0, 0, 4, 0x9A},
                {"00000", "12345"}}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

}  // namespace
