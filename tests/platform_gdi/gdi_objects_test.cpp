// Device contexts and GDI objects: defaults, attributes, stock objects, selection and
// deletion rules, and the live-object counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gdi/gdi.h"
#include "handles.h"
#include "kernel/kernel.h"
#include "tavrin/framebuffer.h"
#include "tavrin/geometry.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"

namespace {

using namespace tavrin::platform;
namespace tt = tavrin::testing;

// Creates or fetches device contexts and GDI objects through the public calls, then uses
// lookup<T>() to inspect the record behind each handle. The fixture gives every test a fresh 8x8
// white DC, and TearDown resets GDI and then the kernel, so what one test leaves behind is gone
// before the next. The live-object counts are shared state, so tests compare them with zero or
// with a count taken beforehand. An object has to be out of every DC before DeleteObject accepts
// it, which is why the tests select the old object back, or delete the DC, before they delete
// their own.
class GdiObjects : public ::testing::Test {
 protected:
  void SetUp() override { dc = tt::CreateTestDc(8, 8, RGB(255, 255, 255)); }
  void TearDown() override {
    resetGdi();
    resetKernel();
  }
  HDC dc = nullptr;
};

TEST_F(GdiObjects, FreshDcHasThePlatformDefaults) {
  Framebuffer fb(20, 10);
  // This value names no window; the test only needs it to come back unchanged in d->window.
  HWND window = reinterpret_cast<HWND>(uintptr_t(0x1234));
  // The requested clip of 50x50 is larger than the 20x10 framebuffer, so the DC must end up with
  // {0, 0, 20, 10}.
  HDC h = createDc(&fb, {3, 4}, {0, 0, 50, 50}, window);
  Dc* d = lookup<Dc>(h);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->pen, GetStockObject(BLACK_PEN));
  EXPECT_EQ(d->brush, GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(d->font, GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(d->palette, GetStockObject(DEFAULT_PALETTE));
  EXPECT_EQ(d->clip, (Rect{0, 0, 20, 10})) << "clip is kept inside the framebuffer";
  EXPECT_EQ(d->origin, (Point{3, 4}));
  EXPECT_EQ(d->window, window);
  EXPECT_EQ(GetTextColor(h), RGB(0, 0, 0));
  EXPECT_EQ(d->bkColor, RGB(255, 255, 255));
  EXPECT_EQ(GetBkMode(h), OPAQUE);
  EXPECT_EQ(GetMapMode(h), MM_TEXT);
  EXPECT_EQ(GetStretchBltMode(h), BLACKONWHITE);
  EXPECT_EQ(GetCurrentPosition(h), 0u);
  EXPECT_EQ(d->breakExtra, 0);
  EXPECT_EQ(d->breakCount, 0);
  // The count is taken while h is alive and includes the fixture's own DC, so the drop of exactly
  // one below is due to destroyDc alone.
  int dcs = tt::liveDcs();
  destroyDc(h);
  EXPECT_EQ(tt::liveDcs(), dcs - 1);
  EXPECT_EQ(lookup<Dc>(h), nullptr);
  destroyDc(h);  // stale: ignored
}

TEST_F(GdiObjects, StockObjectsAreStableAndDescribed) {
  struct Case {
    int index;
    Kind kind;
  };
  // Each stock index is paired with the kind of object it must give. A null handle stops the test
  // at once, because the checks after it would mean nothing.
  const Case cases[] = {
      {WHITE_BRUSH, Kind::Brush},  {LTGRAY_BRUSH, Kind::Brush},     {GRAY_BRUSH, Kind::Brush},
      {DKGRAY_BRUSH, Kind::Brush}, {BLACK_BRUSH, Kind::Brush},      {NULL_BRUSH, Kind::Brush},
      {WHITE_PEN, Kind::Pen},      {BLACK_PEN, Kind::Pen},          {NULL_PEN, Kind::Pen},
      {SYSTEM_FONT, Kind::Font},   {DEFAULT_PALETTE, Kind::Palette}};
  for (const Case& c : cases) {
    HGDIOBJ h = GetStockObject(int16_t(c.index));
    ASSERT_NE(h, nullptr) << c.index;
    // Asking twice must give the same handle, since callers compare stock handles directly, as the
    // default checks above do.
    EXPECT_EQ(GetStockObject(int16_t(c.index)), h) << c.index;
    // The kind is part of the query, so this checks what sort of object the index gives and not
    // merely that some handle came back.
    EXPECT_NE(handles().find(reinterpret_cast<uintptr_t>(h), c.kind), nullptr) << c.index;
  }
  EXPECT_EQ(lookup<Brush>(GetStockObject(LTGRAY_BRUSH))->color, RGB(192, 192, 192));
  EXPECT_EQ(lookup<Brush>(GetStockObject(DKGRAY_BRUSH))->color, RGB(64, 64, 64));
  EXPECT_TRUE(lookup<Brush>(GetStockObject(NULL_BRUSH))->hollow);
  EXPECT_EQ(lookup<Pen>(GetStockObject(NULL_PEN))->style, PS_NULL);
  EXPECT_EQ(lookup<Pen>(GetStockObject(WHITE_PEN))->color, RGB(255, 255, 255));

  const LOGFONT& lf = lookup<Font>(GetStockObject(SYSTEM_FONT))->logfont;
  EXPECT_EQ(lf.lfHeight, 16);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_STREQ(lf.lfFaceName, "System");

  const auto& entries = lookup<Palette>(GetStockObject(DEFAULT_PALETTE))->entries;
  ASSERT_EQ(entries.size(), 20u);
  // The components are unsigned bytes and cannot cancel out, so a sum of 0 proves that all three
  // are 0 and the entry is black.
  EXPECT_EQ(entries[0].peRed + entries[0].peGreen + entries[0].peBlue, 0);
  // The AND of three bytes is 255 only if each of them is 255, so the last entry is white.
  EXPECT_EQ(entries[19].peRed & entries[19].peGreen & entries[19].peBlue, 255);
  EXPECT_EQ(entries[7].peRed, 192);

  // Indices without an object give null, whether they are negative, far too large or lie in gaps
  // between indices that work.
  for (int bad : {-1, 9, 10, 14, 16, 100}) EXPECT_EQ(GetStockObject(int16_t(bad)), nullptr) << bad;
  // Checked last, when every stock object in the table has been fetched, so creating any of them
  // on demand must not raise the count either.
  EXPECT_EQ(tt::liveGdiObjects(), 0) << "stock objects are not counted";
}

TEST_F(GdiObjects, AttributeSettersReturnThePreviousValue) {
  // Each result is the value stored by the call before it, so the order of these lines matters: a
  // setter moved or removed breaks the expectation that follows.
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  EXPECT_EQ(SetBkMode(dc, OPAQUE), TRANSPARENT);
  EXPECT_EQ(SetBkMode(dc, 7), 0) << "unknown mode refused";
  EXPECT_EQ(GetBkMode(dc), OPAQUE);

  EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), RGB(0, 0, 0));
  EXPECT_EQ(SetTextColor(dc, RGB(4, 5, 6)), RGB(1, 2, 3));
  EXPECT_EQ(GetTextColor(dc), RGB(4, 5, 6));
  EXPECT_EQ(SetBkColor(dc, RGB(9, 9, 9)), RGB(255, 255, 255));
  EXPECT_EQ(SetBkColor(dc, RGB(0, 0, 0)), RGB(9, 9, 9));

  EXPECT_EQ(SetStretchBltMode(dc, COLORONCOLOR), BLACKONWHITE);
  EXPECT_EQ(SetStretchBltMode(dc, WHITEONBLACK), COLORONCOLOR);
  // A refused mode returns 0 and leaves the stored one alone, so the getter below still finds
  // WHITEONBLACK.
  EXPECT_EQ(SetStretchBltMode(dc, 0), 0);
  EXPECT_EQ(SetStretchBltMode(dc, 9), 0);
  EXPECT_EQ(GetStretchBltMode(dc), WHITEONBLACK);

  // Setting the only mode there is succeeds, and reports that same mode as the previous one.
  EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_TEXT);
  EXPECT_EQ(SetMapMode(dc, 2), 0) << "only MM_TEXT exists";
  EXPECT_EQ(GetMapMode(dc), MM_TEXT);
}

TEST_F(GdiObjects, CallsOnABadDcFail) {
  // This handle was valid once; it shows that deleting a DC makes its old handle useless rather
  // than leaving it pointing at something.
  HDC stale = tt::CreateTestDc(2, 2, 0);
  tt::DeleteTestDc(stale);
  // A live handle, but of a pen: being in use is not enough, the kind has to match too.
  HDC wrongKind = reinterpret_cast<HDC>(GetStockObject(BLACK_PEN));
  // The four ways a handle can be bad: null, stale, of the wrong kind, and a number that was never
  // handed out.
  for (HDC bad : {HDC(nullptr), stale, wrongKind, reinterpret_cast<HDC>(uintptr_t(0xDEADBEEF))}) {
    EXPECT_EQ(SetBkMode(bad, TRANSPARENT), 0);
    EXPECT_EQ(GetBkMode(bad), 0);
    // 0 is also RGB(0, 0, 0), so a caller cannot tell a failed colour call from black by its
    // result alone.
    EXPECT_EQ(SetTextColor(bad, RGB(1, 1, 1)), 0u);
    EXPECT_EQ(GetTextColor(bad), 0u);
    EXPECT_EQ(SetBkColor(bad, RGB(1, 1, 1)), 0u);
    EXPECT_EQ(SetMapMode(bad, MM_TEXT), 0);
    EXPECT_EQ(SetStretchBltMode(bad, COLORONCOLOR), 0);
    EXPECT_EQ(GetStretchBltMode(bad), 0);
    EXPECT_EQ(SelectObject(bad, GetStockObject(WHITE_PEN)), nullptr);
    EXPECT_EQ(SelectPalette(bad, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE),
              nullptr);
    EXPECT_EQ(RealizePalette(bad), 0u);
    EXPECT_EQ(MoveTo(bad, 1, 1), 0u);
    EXPECT_FALSE(LineTo(bad, 2, 2));
    EXPECT_FALSE(Rectangle(bad, 0, 0, 2, 2));
    // GetPixel can signal failure unmistakably, because RGB leaves the top byte 0 and no colour
    // equals 0xFFFFFFFF.
    EXPECT_EQ(GetPixel(bad, 0, 0), 0xFFFFFFFFu);
  }
}

TEST_F(GdiObjects, CreatedObjectsCarryTheirDescription) {
  HPEN wide = CreatePen(PS_SOLID, 3, RGB(10, 20, 30));
  HPEN zero = CreatePen(PS_SOLID, 0, RGB(1, 1, 1));
  HPEN none = CreatePen(PS_NULL, 1, 0);
  ASSERT_TRUE(wide && zero && none);
  EXPECT_EQ(lookup<Pen>(wide)->width, 3);
  EXPECT_EQ(lookup<Pen>(wide)->color, RGB(10, 20, 30));
  EXPECT_EQ(lookup<Pen>(zero)->width, 1) << "width 0 is one pixel";
  EXPECT_EQ(lookup<Pen>(none)->style, PS_NULL);
  EXPECT_EQ(CreatePen(PS_SOLID, -1, 0), nullptr);
  EXPECT_EQ(CreatePen(77, 1, 0), nullptr);

  HBRUSH brush = CreateSolidBrush(RGB(7, 8, 9));
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(lookup<Brush>(brush)->color, RGB(7, 8, 9));

  LOGFONT lf{};
  lf.lfHeight = -9;
  lf.lfEscapement = 2700;
  // Every byte of the name is filled, so the stored copy has to give up its last character for a
  // terminator; the length expected below is therefore LF_FACESIZE - 1.
  std::memset(lf.lfFaceName, 'A', sizeof lf.lfFaceName);  // no terminator given
  HFONT font = CreateFontIndirect(&lf);
  ASSERT_NE(font, nullptr);
  lf.lfHeight = 99;  // the font keeps its own copy
  const LOGFONT& kept = lookup<Font>(font)->logfont;
  EXPECT_EQ(kept.lfHeight, -9);
  EXPECT_EQ(kept.lfEscapement, 2700);
  EXPECT_EQ(std::strlen(kept.lfFaceName), size_t(LF_FACESIZE - 1));
  EXPECT_EQ(CreateFontIndirect(nullptr), nullptr);

  // Three pens, one brush and one font are alive. The two refused pens and the refused font must
  // not have been counted.
  EXPECT_EQ(tt::liveGdiObjects(), 5);
  for (HGDIOBJ o : {HGDIOBJ(wide), HGDIOBJ(zero), HGDIOBJ(none), HGDIOBJ(brush), HGDIOBJ(font)})
    EXPECT_TRUE(DeleteObject(o));
  EXPECT_EQ(tt::liveGdiObjects(), 0);
}

TEST_F(GdiObjects, CreatePaletteChecksVersionAndCopiesEntries) {
  // A LOGPALETTE has a variable length: a 4-byte head (version and entry count, 16 bits each)
  // followed by 4 bytes per entry. Three entries take 4 + 3 * 4 = 16 bytes, so raw storage is used
  // instead of a plain LOGPALETTE variable.
  std::vector<uint8_t> storage(4 + 3 * 4);
  auto* lp = reinterpret_cast<LOGPALETTE*>(storage.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 3;
  // Every component gets its own multiple of the index, so swapped channels or shifted entries
  // would show: entry 2 must read back as 20, 40, 60.
  for (int i = 0; i < 3; ++i) lp->palPalEntry[i] = {BYTE(i * 10), BYTE(i * 20), BYTE(i * 30), 0};
  HPALETTE p = CreatePalette(lp);
  ASSERT_NE(p, nullptr);
  const auto& e = lookup<Palette>(p)->entries;
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[2].peRed, 20);
  EXPECT_EQ(e[2].peGreen, 40);
  EXPECT_EQ(e[2].peBlue, 60);

  lp->palNumEntries = 0;
  HPALETTE empty = CreatePalette(lp);
  ASSERT_NE(empty, nullptr) << "a palette of no entries is allowed";
  EXPECT_TRUE(lookup<Palette>(empty)->entries.empty());

  // Only the version differs from the call that just succeeded, so the refusal can have no other
  // cause.
  lp->palVersion = 0x200;
  EXPECT_EQ(CreatePalette(lp), nullptr);
  EXPECT_EQ(CreatePalette(nullptr), nullptr);
  EXPECT_TRUE(DeleteObject(p));
  EXPECT_TRUE(DeleteObject(empty));
}

TEST_F(GdiObjects, CreatePaletteNeverReadsPastTheLocalBlockItLiesIn) {
  // Head and two entries in the block, but the head announces three.
  auto* lp = static_cast<LOGPALETTE*>(LocalAlloc(LMEM_ZEROINIT, 4 + 2 * 4));
  ASSERT_NE(lp, nullptr);
  lp->palVersion = 0x300;
  lp->palNumEntries = 3;
  // Three entries would need 4 + 3 * 4 = 16 bytes, but the block has only 12, so the call must
  // refuse instead of reading on.
  EXPECT_EQ(CreatePalette(lp), nullptr);
  // Two entries need 4 + 2 * 4 = 12 bytes and fill the block exactly; this guards against a bounds
  // check that is one entry too strict.
  lp->palNumEntries = 2;
  HPALETTE p = CreatePalette(lp);
  EXPECT_NE(p, nullptr);
  EXPECT_TRUE(DeleteObject(p));
  EXPECT_EQ(LocalFree(lp), nullptr);
}

TEST_F(GdiObjects, SelectObjectReturnsThePreviousOfItsKind) {
  HPEN red = CreatePen(PS_SOLID, 2, RGB(255, 0, 0));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  LOGFONT lf{};
  HFONT font = CreateFontIndirect(&lf);
  // SelectObject works out from the handle which slot of the DC to change, so each first selection
  // returns the default of that kind and leaves the other kinds alone.
  EXPECT_EQ(SelectObject(dc, red), GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(dc, blue), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(SelectObject(dc, font), GetStockObject(SYSTEM_FONT));
  // Putting stock objects back returns our own handles and also frees them from the DC; without
  // this the deletions at the end would be refused.
  EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_PEN)), red);
  EXPECT_EQ(SelectObject(dc, GetStockObject(NULL_BRUSH)), blue);
  EXPECT_EQ(SelectObject(dc, GetStockObject(SYSTEM_FONT)), font);
  // Palettes are selected by SelectPalette only; bad objects select nothing.
  EXPECT_EQ(SelectObject(dc, GetStockObject(DEFAULT_PALETTE)), nullptr);
  EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
  // A DC handle is live too, but it is not a kind of object that can be selected.
  EXPECT_EQ(SelectObject(dc, reinterpret_cast<HGDIOBJ>(dc)), nullptr);
  // The refused selections must not have disturbed the pen chosen before them.
  EXPECT_EQ(lookup<Dc>(dc)->pen, GetStockObject(WHITE_PEN));
  for (HGDIOBJ o : {HGDIOBJ(red), HGDIOBJ(blue), HGDIOBJ(font)}) EXPECT_TRUE(DeleteObject(o));
}

TEST_F(GdiObjects, DeleteObjectSparesStockAndSelectedObjects) {
  HDC second = tt::CreateTestDc(4, 4, 0);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  SelectObject(dc, pen);
  SelectObject(second, pen);
  // A refused deletion changes nothing: the pen stays alive and selected, and can be deleted once
  // no DC holds it.
  EXPECT_FALSE(DeleteObject(pen)) << "selected into two DCs";
  SelectObject(dc, GetStockObject(BLACK_PEN));
  EXPECT_FALSE(DeleteObject(pen)) << "still selected into one";
  EXPECT_NE(lookup<Pen>(pen), nullptr);
  tt::DeleteTestDc(second);  // destroying a DC deselects its objects
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_FALSE(DeleteObject(pen)) << "stale";
  EXPECT_EQ(lookup<Pen>(pen), nullptr);

  for (int stock : {WHITE_BRUSH, NULL_BRUSH, BLACK_PEN, NULL_PEN, SYSTEM_FONT, DEFAULT_PALETTE}) {
    HGDIOBJ h = GetStockObject(int16_t(stock));
    // The refusal has to leave the object in place, so the next line fetches it again and expects
    // the same handle.
    EXPECT_FALSE(DeleteObject(h)) << stock;
    EXPECT_EQ(GetStockObject(int16_t(stock)), h) << stock;
  }
  EXPECT_FALSE(DeleteObject(nullptr));
  EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(dc))) << "a DC is no GDI object";
  EXPECT_NE(lookup<Dc>(dc), nullptr);

  // The temporary vector lives until the end of this full expression, long enough for
  // CreatePalette to read the head. With no entries announced, nothing beyond it is needed.
  HPALETTE palette = CreatePalette(std::vector<LOGPALETTE>{{0x300, 0, {}}}.data());
  HPALETTE previous = SelectPalette(dc, palette, FALSE);
  EXPECT_EQ(previous, GetStockObject(DEFAULT_PALETTE));
  // Palettes follow the same rule as pens although they are selected by another call: no deletion
  // while a DC holds them.
  EXPECT_FALSE(DeleteObject(palette));
  EXPECT_EQ(SelectPalette(dc, previous, FALSE), palette);
  EXPECT_TRUE(DeleteObject(palette));
}

TEST_F(GdiObjects, RealizePaletteCountsEntriesAndChangesNoPixel) {
  HDC h = tt::CreateTestDc(3, 3, RGB(12, 34, 56));
  // Filling with 0x7F gives entries of 127, 127, 127, far from the image colour 12, 34, 56, so
  // pixels recoloured from the palette would differ from the earlier image.
  std::vector<uint8_t> storage(4 + 5 * 4, 0x7F);
  auto* lp = reinterpret_cast<LOGPALETTE*>(storage.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 5;
  HPALETTE p = CreatePalette(lp);
  // Without a palette of its own the DC realizes the stock one, whose 20 entries are all counted.
  EXPECT_EQ(RealizePalette(h), 20u) << "the default palette";
  SelectPalette(h, p, FALSE);
  tt::Image before = tt::TestDcImage(h);
  EXPECT_EQ(RealizePalette(h), 5u);
  EXPECT_EQ(tt::TestDcImage(h).pixels, before.pixels);
  EXPECT_EQ(SelectPalette(h, nullptr, FALSE), nullptr) << "null palette refused";
  // The null selection was refused, so p is still selected here; deleting the DC first is what
  // lets DeleteObject succeed.
  tt::DeleteTestDc(h);
  EXPECT_TRUE(DeleteObject(p));
}

TEST_F(GdiObjects, APaintLikeSequenceLeavesTheCountsWhereTheyStarted) {
  // The starting counts include the fixture's DC, so the test compares with them and not with
  // zero.
  int objects = tt::liveGdiObjects(), dcs = tt::liveDcs();
  for (int round = 0; round < 3; ++round) {
    HDC h = tt::CreateTestDc(16, 16, RGB(255, 255, 255));
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(255, 0, 0));
    HGDIOBJ oldPen = SelectObject(h, pen);
    LOGFONT lf{};
    lf.lfHeight = -9;
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ oldFont = SelectObject(h, font);
    MoveTo(h, 1, 1);
    LineTo(h, 10, 10);
    SelectObject(h, oldPen);
    EXPECT_TRUE(DeleteObject(pen));
    // SelectObject puts the old font back and returns ours, which is then free to be deleted; the
    // nested call has to run first, and it does, being the argument.
    EXPECT_TRUE(DeleteObject(SelectObject(h, oldFont)));
    EXPECT_EQ(tt::liveGdiObjects(), objects);
    tt::DeleteTestDc(h);
  }
  EXPECT_EQ(tt::liveDcs(), dcs);
}

TEST_F(GdiObjects, TestDcsOwnTheirFramebuffer) {
  HDC h = tt::CreateTestDc(3, 2, RGB(1, 2, 3));
  ASSERT_NE(h, nullptr);
  tt::Image image = tt::TestDcImage(h);
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  // The last pixel of a 3x2 image, at column 2 and row 1, shows that the fill colour reached the
  // far corner.
  EXPECT_EQ(image.at(2, 1), tt::rgb(1, 2, 3));
  EXPECT_EQ(tt::CreateTestDc(0, 5, 0), nullptr);
  EXPECT_EQ(tt::CreateTestDc(5, -1, 0), nullptr);
  // A bad DC gives an image without pixels, so callers can test for emptiness.
  EXPECT_EQ(tt::TestDcImage(nullptr).pixels.size(), 0u);

  Framebuffer fb(2, 2);
  HDC window = createDc(&fb, {0, 0}, fb.bounds(), nullptr);
  tt::DeleteTestDc(window);
  EXPECT_NE(lookup<Dc>(window), nullptr) << "only test DCs are deleted that way";
  tt::DeleteTestDc(h);
  EXPECT_EQ(lookup<Dc>(h), nullptr);
}

TEST_F(GdiObjects, ResetDestroysEveryDcAndObjectButKeepsStockUsable) {
  // The handles are dropped on purpose: resetGdi has to find and destroy objects that nobody
  // deletes.
  CreatePen(PS_SOLID, 1, 0);
  CreateSolidBrush(0);
  tt::CreateTestDc(2, 2, 0);
  resetGdi();
  EXPECT_EQ(tt::liveGdiObjects(), 0);
  EXPECT_EQ(tt::liveDcs(), 0);
  EXPECT_EQ(lookup<Dc>(dc), nullptr);
  // Even a cleared handle table only costs new stock handles.
  handles().clear();
  // With the table cleared, any stock handle fetched earlier is worthless, so the pen must be
  // asked for again and be made anew without being counted.
  HGDIOBJ pen = GetStockObject(BLACK_PEN);
  ASSERT_NE(lookup<Pen>(pen), nullptr);
  EXPECT_EQ(tt::liveGdiObjects(), 0);
  HDC h = tt::CreateTestDc(2, 2, 0);
  // A new DC must take up the renewed stock pen as its default, not a handle remembered from
  // before the table was cleared.
  EXPECT_EQ(lookup<Dc>(h)->pen, pen);
}

}  // namespace
