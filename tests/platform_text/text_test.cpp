// Fonts and text: metrics, extents, where text lands at a reference point at each
// escapement, DrawText's wrapping and alignment, background modes, odd bytes, bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "gdi/gdi.h"
#include "tavrin/framebuffer.h"
#include "tavrin/geometry.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"
#include "text/text.h"
#include "text_fixture.h"

using namespace tavrin::textfixture;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr const char* kInstructions =
    "Type the percentage of the population that is sexual and click the Plot button.";
constexpr const char* kRange = "This should be a number between 0 and 99.";

// A framebuffer with a DC over it, and fonts made for it; all released at the end.
class TextTest : public ::testing::Test {
 protected:
  // No font is selected here, so a test that does not call use() draws in the DC's default, the
  // System font. The DC keeps a pointer to fb, which is why fb has to outlive it.
  TextTest() : fb(320, 240, kWhite) { dc = makeDc(fb); }
  // The handles go straight out of the handle table, the DC first, so a font that is still
  // selected is no obstacle. This runs before the members are destroyed, while fb still exists.
  ~TextTest() override {
    destroy(dc);
    for (HFONT f : fonts) destroy(f);
  }
  // Fonts replaced by a later call stay in the list until the end of the test, so fonts.back() is
  // the one selected now; tests use that to select the same font into a second DC.
  HFONT use(const LOGFONT& lf) {
    HFONT f = makeFont(lf);
    fonts.push_back(f);
    selectFont(dc, f);
    return f;
  }
  void useArial9(int16_t escapement = 0) { use(logfont("Arial", -9, FW_NORMAL, escapement)); }
  void useSystem(int16_t escapement = 0) { use(logfont("System", 16, FW_BOLD, escapement)); }
  BOOL out(int x, int y, const char* s) {
    return TextOut(dc, int16_t(x), int16_t(y), s, int16_t(std::strlen(s)));
  }
  int width(const char* s) { return LOWORD(GetTextExtent(dc, s, int16_t(std::strlen(s)))); }
  int height(const char* s) { return HIWORD(GetTextExtent(dc, s, int16_t(std::strlen(s)))); }
  // The dirty rectangle is reset along with the pixels, so that later checks see only what was
  // drawn after this call.
  void clear(uint32_t p = kWhite) {
    std::fill(fb.pixels.begin(), fb.pixels.end(), p), fb.dirty = {};
  }

  Framebuffer fb;
  HDC dc;
  std::vector<HFONT> fonts;
};

// ---------------------------------------------------------------------------
// Fonts and metrics
// ---------------------------------------------------------------------------

struct MetricsCase {
  const char* face;
  int16_t height;
  int16_t weight;
  int tmHeight, tmAscent, tmDescent, tmWeight;
  // googletest finds this by name and prints it for a failing case, instead of the raw bytes of
  // the struct.
  friend void PrintTo(const MetricsCase& c, std::ostream* os) {
    *os << c.face << " " << c.height << " " << c.weight;
  }
};

class Metrics : public TextTest, public ::testing::WithParamInterface<MetricsCase> {};

// Ascent and descent are rounded separately and then added. An em of 1000 has 905 and 212, so an
// em of 9 has 8.1 and 1.9, giving 8 + 2 = 10, and an em of 12 has 10.9 and 2.5, giving 11 + 3 =
// 14.
TEST_P(Metrics, MatchTheLogfont) {
  const MetricsCase& c = GetParam();
  use(logfont(c.face, c.height, c.weight));
  TEXTMETRIC tm{};
  ASSERT_TRUE(GetTextMetrics(dc, &tm));
  EXPECT_EQ(tm.tmHeight, c.tmHeight);
  EXPECT_EQ(tm.tmAscent, c.tmAscent);
  EXPECT_EQ(tm.tmDescent, c.tmDescent);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
  EXPECT_EQ(tm.tmWeight, c.tmWeight);
  EXPECT_GT(tm.tmAveCharWidth, 0);
  EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
  // The measured height of a text is the font's cell height, not the height of its ink: a lone "x"
  // gives the whole cell.
  EXPECT_EQ(height("x"), c.tmHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Text, Metrics,
    ::testing::Values(
        // The stock System font: a 16-pixel cell, ascent 13, like Windows 3.1's.
        MetricsCase{"System", 16, FW_BOLD, 16, 13, 3, FW_BOLD},
        // "System" keeps its look whatever weight is asked for.
        MetricsCase{"System", 0, FW_NORMAL, 16, 13, 3, FW_BOLD},
        // Negative: a 9-pixel em; Liberation Sans' cell is 2288/2048 of it, rounded per side.
        MetricsCase{"Arial", -9, FW_NORMAL, 10, 8, 2, FW_NORMAL},
        MetricsCase{"Arial", -12, FW_NORMAL, 14, 11, 3, FW_NORMAL},
        // Positive: the cell itself.
        MetricsCase{"Arial", 16, FW_NORMAL, 16, 13, 3, FW_NORMAL},
        MetricsCase{"Arial", 23, FW_BOLD, 23, 19, 4, FW_BOLD},
        // Zero: the default 16-pixel cell.
        MetricsCase{"Arial", 0, FW_NORMAL, 16, 13, 3, FW_NORMAL},
        // Absurd sizes are held to 1..1000 pixels.
        MetricsCase{"Arial", 30000, FW_NORMAL, 1000, 810, 190, FW_NORMAL},
        MetricsCase{"Arial", -30000, FW_NORMAL, 1117, 905, 212, FW_NORMAL},
        MetricsCase{"Arial", INT16_MIN, FW_NORMAL, 1117, 905, 212, FW_NORMAL},
        MetricsCase{"Arial", 1, FW_NORMAL, 1, 1, 0, FW_NORMAL}));

// Depends on the Liberation fonts being installed and on fontconfig mapping Arial to them. The
// pixel numbers expected elsewhere in these tests rest on the same mapping.
TEST(Fonts, FacesResolveThroughFontconfig) {
  auto arial = resolveFont(logfont("Arial", -9));
  auto bold = resolveFont(logfont("Arial", -9, 600));
  auto system = systemFont();
  ASSERT_TRUE(arial && bold && system);
  EXPECT_NE(arial->path().find("LiberationSans-Regular"), std::string::npos) << arial->path();
  EXPECT_NE(bold->path().find("LiberationSans-Bold"), std::string::npos) << bold->path();
  EXPECT_NE(system->path().find("LiberationSans-Bold"), std::string::npos) << system->path();
  // lfWeight below 600 stays regular.
  EXPECT_EQ(resolveFont(logfont("Arial", -9, 599))->path(), arial->path());
}

TEST(Fonts, UnknownFaceFallsBackToTheDefaultSans) {
  // The byte 0xE9 followed by the end of the name is not valid UTF-8, so this also covers a face
  // name that cannot be passed on unchanged as UTF-8.
  auto unknown = resolveFont(logfont("No Such Face \xE9", -12));
  auto sans = resolveFont(logfont("sans-serif", -12));
  auto unnamed = resolveFont(logfont("", -12));
  ASSERT_TRUE(unknown && sans && unnamed);
  EXPECT_EQ(unknown->path(), sans->path());
  EXPECT_EQ(unnamed->path(), sans->path());
  Framebuffer fb(100, 20, kWhite);
  EXPECT_FALSE(drawRun(fb, fb.bounds(), *unknown, {0, 0}, "Text", {}).empty());
  EXPECT_FALSE(inkBox(fb, kWhite).empty());
}

// The first resolve may open font files, so the counter is read only after it. From then on each
// round makes a new handle, and still has to reach the same instance without opening anything.
TEST(Fonts, InstancesAreSharedAndWarmPaintsOpenNoFiles) {
  auto a = resolveFont(logfont("Arial", -9, FW_NORMAL, 2700));
  const int opened = fontFilesOpened();
  // As the chart does on every paint: a fresh font from the same description, used, deleted.
  for (int i = 0; i < 3; ++i) {
    Framebuffer fb(60, 60, kWhite);
    HDC dc = makeDc(fb);
    HFONT f = makeFont(logfont("Arial", -9, FW_NORMAL, 2700));
    selectFont(dc, f);
    EXPECT_TRUE(TextOut(dc, 20, 0, "Mean Fitness", 12));
    // Compares addresses, not contents: two HFONTs with equal descriptions must share one
    // instance, and the deletion of the previous round's handle must not have dropped it.
    EXPECT_EQ(dcFont(*dcOf(dc)), a.get());
    destroy(dc);
    destroy(f);
  }
  EXPECT_EQ(fontFilesOpened(), opened);
  EXPECT_NE(resolveFont(logfont("Arial", -9)).get(), a.get());  // escapement is part of the key
}

TEST(Fonts, EveryDefinedCp1252ByteHasARealGlyph) {
  // Liberation Sans covers Windows-1252: no defined byte may come out as the missing-glyph box.
  auto font = resolveFont(logfont("Arial", -16));
  // A copy and not a reference, because what glyph() refers to may be overwritten by a later call,
  // as it is for very large fonts.
  const Glyph notdef = font->glyph(0x81);  // undefined in the code page: no glyph
  for (int b = 0x21; b <= 0xFF; ++b) {
    // Besides the five undefined bytes this skips DEL, the no-break space and the soft hyphen,
    // which need not have ink and would fail the size check below. Starting at 0x21 leaves out the
    // control characters and the space for the same reason.
    if (b == 0x7F || b == 0xA0 || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D ||
        b == 0xAD)
      continue;
    const Glyph& g = font->glyph(uint8_t(b));
    // A glyph counts as missing only when both its bitmap and its advance equal those of the
    // undefined byte; a real glyph may share one of the two.
    EXPECT_FALSE(g.coverage == notdef.coverage && g.advance == notdef.advance) << "byte " << b;
    EXPECT_GT(g.width * g.height, 0) << "byte " << b;
  }
  // And the accent of é shows above the plain e.
  EXPECT_LT(font->glyph(0xE9).top, font->glyph('e').top);
}

// Asked twice, the text must be identical. The expected pieces also pin its layout: a face name, a
// colon and a space, the path of the file, then another space.
TEST(Fonts, FingerprintNamesTheFilesInUse) {
  std::string fp = tavrin::testing::fontFingerprint();
  EXPECT_EQ(fp, tavrin::testing::fontFingerprint());
  EXPECT_NE(fp.find("Arial: " + resolveFont(logfont("Arial", -9))->path() + " "), std::string::npos)
      << fp;
  EXPECT_NE(fp.find("System: " + systemFont()->path() + " "), std::string::npos) << fp;
  EXPECT_NE(fp.find("freetype 2."), std::string::npos) << fp;
  EXPECT_NE(fp.find(" bytes fnv1a "), std::string::npos) << fp;
}

// ---------------------------------------------------------------------------
// Extents and justification
// ---------------------------------------------------------------------------

TEST_F(TextTest, ExtentIsTheSumOfAdvancesAndTheCellHeight) {
  useArial9();
  auto font = dcFont(*dcOf(dc));
  const char* s = "Mean Fitness";
  int sum = 0;
  // The cast matters for bytes above 0x7F, which are negative where plain char is signed.
  for (const char* p = s; *p; ++p) sum += font->advance(uint8_t(*p));
  EXPECT_EQ(width(s), sum);
  EXPECT_EQ(height(s), 10);
  // Holds only while each character advances by its own width, with no kerning between neighbours.
  EXPECT_EQ(width("iiii"), 4 * width("i"));
  // An empty text is not a failure: its width is 0 but the height is still the cell's 10. A failed
  // call returns 0 in both halves.
  EXPECT_EQ(GetTextExtent(dc, "", 0), DWORD(MAKELONG(0, 10)));
  // The ink of the measured text lies inside the measured box, and fills most of it.
  ASSERT_TRUE(out(10, 20, s));
  Rect ink = inkBox(fb, kWhite);
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 10 + sum + 1);
  // The lower bound catches a measured width that is far larger than the drawn text, which the
  // checks on the two sides would let through.
  EXPECT_GT(ink.width(), sum - 4);
  EXPECT_GE(ink.top, 20);
  EXPECT_LE(ink.bottom, 30);
}

TEST_F(TextTest, JustificationSpreadsExtraOverTheBreaks) {
  useSystem();
  const int plain = width("a b c d");
  // The text has three spaces. The extra is divided over `count` breaks, and the remainder is not
  // lost: 7 over 3 still adds 7 in total. With a count of 1 each space gets the full 9, hence 27,
  // and with a count of 0 the extra is ignored.
  struct {
    int16_t extra, count;
    int added;
  } cases[] = {{0, 0, 0}, {6, 3, 6}, {7, 3, 7}, {5, 3, 5}, {-3, 3, -3}, {4, 0, 0}, {9, 1, 27}};
  for (auto c : cases) {
    EXPECT_EQ(SetTextJustification(dc, c.extra, c.count), 1);
    EXPECT_EQ(width("a b c d"), plain + c.added) << c.extra << "/" << c.count;
  }
  SetTextJustification(dc, 0, 0);
  EXPECT_EQ(width("a b c d"), plain);
  EXPECT_EQ(width("abc"), width("abc"));
}

TEST_F(TextTest, JustificationMovesTheTextAfterABreak) {
  useSystem();
  out(0, 0, "a b");
  // The window begins after the space, so the box holds the ink of the "b" alone.
  Rect plain = inkBox(fb, kWhite, {width("a "), 0, 320, 16});
  clear();
  SetTextJustification(dc, 6, 1);
  out(0, 0, "a b");
  // The width is measured again with the justification in force, so the window itself starts 6
  // pixels further right, still just before the "b".
  Rect spread = inkBox(fb, kWhite, {width("a "), 0, 320, 16});
  SetTextJustification(dc, 0, 0);
  EXPECT_EQ(spread, plain.offset(6, 0));
}

// ---------------------------------------------------------------------------
// TextOut at a reference point
// ---------------------------------------------------------------------------

TEST_F(TextTest, UprightTextHangsBelowTheReferencePoint) {
  useSystem();
  ASSERT_TRUE(out(30, 40, "HHH"));
  Rect ink = inkBox(fb, kWhite);
  // Capitals sit on the baseline at y + ascent (13) and reach up to the cap height.
  EXPECT_EQ(ink.bottom, 40 + 13);
  EXPECT_GE(ink.top, 40 + 2);
  EXPECT_LE(ink.top, 40 + 4);
  EXPECT_GE(ink.left, 30);
  EXPECT_LE(ink.left, 32);
  EXPECT_LE(ink.right, 30 + width("HHH"));
  // The dirty rectangle must contain the ink but may be larger; text outside it would not be known
  // as changed.
  EXPECT_TRUE(fb.dirty.intersect(ink) == ink);
}

struct TurnCase {
  // In tenths of a degree, counterclockwise: 900 is a quarter turn and reads upward.
  int16_t escapement;
  // Where upright pixel (i, j) of a run drawn at the origin goes when the run is drawn at
  // (130, 130) with the escapement.
  Point (*map)(int i, int j);
  friend void PrintTo(const TurnCase& c, std::ostream* os) { *os << "escapement " << c.escapement; }
};

class Escapement : public TextTest, public ::testing::WithParamInterface<TurnCase> {};

// Quarter turns are exact: the turned text is the upright text's pixels, moved.
TEST_P(Escapement, QuarterTurnsArePixelExact) {
  const TurnCase& c = GetParam();
  // Upright and turned text are drawn on separate surfaces and then compared pixel by pixel
  // through c.map. The turned one is 260 pixels square with its reference in the middle, so that
  // the 120 × 20 source fits whichever way it is turned.
  for (auto face : {logfont("System", 16, FW_BOLD), logfont("Arial", -9)}) {
    Framebuffer upright(120, 20, kWhite);
    HDC up = makeDc(upright);
    HFONT f0 = makeFont(face);
    selectFont(up, f0);
    ASSERT_TRUE(TextOut(up, 0, 0, "Mean Fitness", 12));
    LOGFONT turnedFont = face;
    turnedFont.lfEscapement = c.escapement;
    Framebuffer turned(260, 260, kWhite);
    HDC down = makeDc(turned);
    HFONT f1 = makeFont(turnedFont);
    selectFont(down, f1);
    ASSERT_TRUE(TextOut(down, 130, 130, "Mean Fitness", 12));
    // Counts the text pixels, since two blank surfaces would also match everywhere.
    int inked = 0;
    for (int j = 0; j < upright.height; ++j)
      for (int i = 0; i < upright.width; ++i) {
        Point p = c.map(i, j);
        ASSERT_TRUE(turned.bounds().contains(p));
        ASSERT_EQ(turned.at(p.x, p.y), upright.at(i, j)) << "upright (" << i << ", " << j << ")";
        inked += upright.at(i, j) != kWhite;
      }
    EXPECT_GT(inked, 100);
    // Nothing else was drawn.
    Rect a = inkBox(upright, kWhite), b = inkBox(turned, kWhite);
    // The loop above looked only at the places the upright pixels map to, so stray ink elsewhere
    // shows up here, as a larger box. Areas are compared because a quarter turn swaps width and
    // height.
    EXPECT_EQ(a.width() * a.height(), b.width() * b.height());
    destroy(up);
    destroy(down);
    destroy(f0);
    destroy(f1);
  }
}

INSTANTIATE_TEST_SUITE_P(Text, Escapement,
                         ::testing::Values(TurnCase{0,
                                                    [](int i, int j) {
                                                      return Point{130 + i, 130 + j};
                                                    }},
                                           // Reads upward, the body to the right.
                                           TurnCase{900,
                                                    [](int i, int j) {
                                                      // The 129 comes from pixels having an extent:
                                                      // upright column 0 covers [0, 1), which turns into
                                                      // [129, 130) above the reference, so its index is
                                                      // 129. As an example, (10, 3) goes to (133, 119).
                                                      return Point{130 + j, 129 - i};
                                                    }},
                                           TurnCase{1800,
                                                    [](int i, int j) {
                                                      return Point{129 - i, 129 - j};
                                                    }},
                                           // Reads downward, the body to the left.
                                           TurnCase{2700,
                                                    [](int i, int j) {
                                                      // The body extends left from the reference, so it is
                                                      // now the rows that count down from 129: (10, 3)
                                                      // goes to (126, 140).
                                                      return Point{129 - j, 130 + i};
                                                    }},
                                           // Escapements are taken modulo a full turn.
                                           TurnCase{-900,
                                                    [](int i, int j) {
                                                      // The same mapping as for 2700, since -900 + 3600 =
                                                      // 2700.
                                                      return Point{129 - j, 130 + i};
                                                    }},
                                           TurnCase{3600, [](int i, int j) {
                                                      return Point{130 + i, 130 + j};
                                                    }}));

TEST_F(TextTest, YTitleFillsTheStripBesideTheAxis) {
  // As the chart writes its downward title: at x = measured height + 2, y = top + band.
  useArial9(2700);
  const char* title = "Mean Fitness";
  const int w = width(title), h = height(title);
  EXPECT_EQ(h, 10);
  // With a height of 10 the reference is at x = 12, and the body to its left fills x from 2 up to
  // 12.
  ASSERT_TRUE(out(h + 2, 55, title));
  Rect ink = inkBox(fb, kWhite);
  EXPECT_GE(ink.left, 2);
  EXPECT_LE(ink.right, h + 2);
  EXPECT_GE(ink.top, 55);
  EXPECT_LE(ink.bottom, 55 + w + 1);
  EXPECT_GT(ink.height(), w - 4);
  // The baseline lies ascent (8) to the left of the reference: capitals' feet are at
  // x = 12 − 8 = 4 and their tops face the plot, toward +x.
  EXPECT_EQ(ink.left, h + 2 - 8 - 0) << "no descenders in 'Mean Fitness'";
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  // The text runs downward, so the first width("M") rows from y = 55 hold the M and nothing else.
  Rect m = inkBox(fb, kWhite, {0, 55, 40, 55 + width("M")});
  EXPECT_EQ(m.left, h + 2 - tm.tmAscent);
  EXPECT_GT(m.right, h + 2 - 3);
}

TEST_F(TextTest, OtherAnglesRunAlongTheEscapement) {
  useArial9(450);
  // The width is measured along the baseline and does not depend on the angle, which is why it can
  // be scaled by 0.7071 (the cosine of 45°) below.
  const int w = width("Generations");
  ASSERT_TRUE(out(50, 150, "Generations"));
  Rect ink = inkBox(fb, kWhite);
  ASSERT_FALSE(ink.empty());
  // Up and to the right at 45°: about w/√2 each way (plus a little of the glyphs' own
  // height), starting near the reference point.
  EXPECT_NEAR(ink.width(), w * 0.7071 + 3, 5);
  EXPECT_NEAR(ink.height(), w * 0.7071 + 3, 5);
  EXPECT_GE(ink.left, 50 - 1);
  // The reference is the corner of the cell and not the baseline, so at 45° the first letters hang
  // somewhat below it; 10 pixels leave room for that.
  EXPECT_LE(ink.bottom, 150 + 10);
  EXPECT_LT(ink.top, 150 - w / 2);
}

TEST_F(TextTest, OriginAndClipOfTheDcApply) {
  useSystem();
  Framebuffer other(320, 240, kWhite);
  HDC moved = makeDc(other, {30, 40}, {0, 0, 320, 240});
  selectFont(moved, fonts.back());
  // The same place reached in two ways: (35, 48) on a DC without an origin, and (5, 8) on one with
  // its origin at (30, 40). The surfaces must then match exactly.
  out(35, 48, "Origin");
  ASSERT_TRUE(TextOut(moved, 5, 8, "Origin", 6));
  EXPECT_EQ(other.pixels, fb.pixels);
  // A clip stops text at its edge; what is left in it is unchanged.
  Framebuffer clipped(320, 240, kWhite);
  HDC narrow = makeDc(clipped, {}, {0, 0, 50, 240});
  selectFont(narrow, fonts.back());
  ASSERT_TRUE(TextOut(narrow, 35, 48, "Origin", 6));
  EXPECT_LE(inkBox(clipped, kWhite).right, 50);
  // A clip may only cut. If it shifted or reshaped the text, the columns left of 50 would differ
  // from the unclipped drawing.
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 50; ++x) ASSERT_EQ(clipped.at(x, y), fb.at(x, y));
  EXPECT_LE(clipped.dirty.right, 50);
  // The DCs go before the local framebuffers they point at; the font they share belongs to the
  // fixture and stays.
  destroy(moved);
  destroy(narrow);
}

// ---------------------------------------------------------------------------
// Background modes and blending
// ---------------------------------------------------------------------------

TEST_F(TextTest, OpaqueFillsTheCellTransparentLeavesTheBackground) {
  struct {
    int16_t escapement;
    // Where the cell lies for a reference at (100, 100): below and right when upright, to the left
    // and downward at 2700, to the right and upward at 900. The turned cells have width and height
    // swapped.
    Rect (*cell)(int w, int h);
  } cases[] = {
      {0,
       [](int w, int h) {
         return Rect{100, 100, 100 + w, 100 + h};
       }},
      {2700,
       [](int w, int h) {
         return Rect{100 - h, 100, 100, 100 + w};
       }},
      {900,
       [](int w, int h) {
         return Rect{100, 100 - w, 100 + h, 100};
       }},
  };
  for (auto c : cases) {
    useArial9(c.escapement);
    const int w = width("Fitness"), h = height("Fitness");
    const Rect cell = c.cell(w, h);
    // A checkered background, so untouched pixels are told from filled ones.
    auto checker = [](int x, int y) { return ((x + y) & 1) ? 0x00FF00u : 0x0000FFu; };
    auto paint = [&] {
      for (int y = 0; y < fb.height; ++y)
        for (int x = 0; x < fb.width; ++x) fb.row(y)[x] = checker(x, y);
      // Must come after the repainting, so that the dirty rectangle checked later is that of the
      // text alone.
      fb.dirty = {};
    };
    Dc* d = dcOf(dc);
    // RGB() keeps red in the low byte, while framebuffer pixels have it in the high one. That is
    // why this yellow is 0xFFFF00 and the red 0xFF0000 in the checks below.
    d->bkColor = RGB(255, 255, 0);
    d->textColor = RGB(255, 0, 0);

    paint();
    d->bkMode = OPAQUE;
    ASSERT_TRUE(out(100, 100, "Fitness"));
    for (int y = 0; y < fb.height; ++y)
      for (int x = 0; x < fb.width; ++x) {
        uint32_t p = fb.at(x, y);
        if (!cell.contains({x, y})) {
          ASSERT_EQ(p, checker(x, y)) << x << "," << y << " esc " << c.escapement;
        } else {
          // Red text blended over yellow: red is full, blue none.
          ASSERT_EQ(p & 0xFF00FFu, 0xFF0000u) << x << "," << y;
        }
      }
    // Equality, not containment: opaque text changes its whole cell, so the dirty rectangle has to
    // be just that.
    EXPECT_EQ(fb.dirty, cell);

    paint();
    d->bkMode = TRANSPARENT;
    ASSERT_TRUE(out(100, 100, "Fitness"));
    int changed = 0, partial = 0;
    for (int y = 0; y < fb.height; ++y)
      for (int x = 0; x < fb.width; ++x) {
        uint32_t p = fb.at(x, y);
        // Neither checker colour is red, so a pixel that still equals the pattern was not inked.
        if (p == checker(x, y)) continue;
        ++changed;
        ASSERT_TRUE(cell.contains({x, y})) << x << "," << y;
        if (p != 0xFF0000u) ++partial;
      }
    EXPECT_GT(changed, 20);
    EXPECT_EQ(partial, 0) << "text is drawn bilevel, ink or nothing";
  }
}

TEST_F(TextTest, EveryFontIsDrawnBilevel) {
  // Windows 3.x drew no text with smoothing: black on white gives black and white only,
  // upright, quarter-turned and at any other angle.
  struct {
    LOGFONT lf;
  } cases[] = {{logfont("System", 16, FW_BOLD)},
               {logfont("Arial", -9)},
               {logfont("Arial", -9, FW_NORMAL, 900)},
               {logfont("Arial", -12, FW_NORMAL, 450)},
               {logfont("Liberation Serif", 20)}};
  for (auto c : cases) {
    clear();
    use(c.lf);
    out(100, 100, "Type the percentage");
    int black = 0, others = 0;
    // Anything that is neither black nor white would be a blended edge pixel. The count of black
    // ones guards against a case that passes because nothing was drawn.
    for (uint32_t p : fb.pixels) black += p == kBlack, others += p != kWhite && p != kBlack;
    EXPECT_GT(black, 20) << c.lf.lfFaceName << " " << c.lf.lfEscapement;
    EXPECT_EQ(others, 0) << c.lf.lfFaceName << " " << c.lf.lfEscapement;
  }
}

// ---------------------------------------------------------------------------
// DrawText
// ---------------------------------------------------------------------------

std::vector<std::string> linesOf(const FontInstance& font, const std::string& text, int w,
                                 bool wrap = true, bool single = false) {
  std::vector<std::string> out;
  // A TextLine holds offsets into the text, with the end exclusive. Spaces at a break and the
  // line-end characters fall outside the ranges, so the strings compared do not contain them.
  for (TextLine l : breakLines(font, text, w, wrap, single, {}))
    out.push_back(text.substr(l.begin, l.end - l.begin));
  return out;
}

TEST(LineBreaking, WrapsAtSpacesAndCutsLongWords) {
  auto font = systemFont();
  // The limits are measured with the font itself, so the cases are exact to the pixel: "aaa bbb"
  // fits in aaaBbb and must wrap when one pixel is taken away.
  const int aaa = runWidth(*font, "aaa", {});
  const int aaaBbb = runWidth(*font, "aaa bbb", {});
  // Precondition of the second case: if "bbb" did not fit on the narrower line, it would be cut
  // instead of merely moved down.
  ASSERT_LT(runWidth(*font, "bbb", {}), aaaBbb - 1);
  using L = std::vector<std::string>;
  // Several spaces at a break vanish together, and "\r\n" is one line end, while a lone "\r" or
  // "\n" is one as well. A line end at the very end starts no further line, but two in a row leave
  // an empty one, and an empty text has no lines at all.
  struct {
    std::string text;
    int width;
    L lines;
  } cases[] = {
      {"aaa bbb", aaaBbb, {"aaa bbb"}},
      {"aaa bbb", aaaBbb - 1, {"aaa", "bbb"}},
      {"aaa  aaa   aaa", aaa, {"aaa", "aaa", "aaa"}},
      {"aaa bbb ", aaaBbb, {"aaa bbb"}},                // trailing spaces hang
      {"  aaa", 1000, {"  aaa"}},                       // leading spaces stay
      {"aaaaaaaaaa", aaa, {"aaa", "aaa", "aaa", "a"}},  // a word wider than the line
      {"x aaaaaaaaaa", aaa, {"x", "aaa", "aaa", "aaa", "a"}},
      {"aaa", 0, {"a", "a", "a"}},  // no room: a character a line
      {"a\r\nb\nc\rd", 1000, {"a", "b", "c", "d"}},
      {"a\n\nb", 1000, {"a", "", "b"}},
      {"a\n", 1000, {"a"}},
      {"", 100, {}},
  };
  for (auto& c : cases)
    EXPECT_EQ(linesOf(*font, c.text, c.width), c.lines) << c.text << " in " << c.width;
  // Without wrapping only line ends break; a single line keeps even those.
  EXPECT_EQ(linesOf(*font, "aaa bbb\nccc", 1, false), (L{"aaa bbb", "ccc"}));
  EXPECT_EQ(linesOf(*font, "aaa bbb\nccc", 1, false, true), (L{"aaa bbb\nccc"}));
}

TEST(LineBreaking, TheInstructionTextsWrapGreedily) {
  auto font = systemFont();
  using L = std::vector<std::string>;
  // 200 is the width of the rectangles from x = 50 to 250 that these texts are drawn in. Greedy
  // means that each line takes as many words as fit, with no balancing against the next.
  EXPECT_EQ(
      linesOf(*font, kInstructions, 200),
      (L{"Type the percentage of the", "population that is sexual", "and click the Plot button."}));
  EXPECT_EQ(linesOf(*font, kRange, 200), (L{"This should be a number", "between 0 and 99."}));
}

struct WrapCase {
  const char* text;
  RECT rect;
  // The number of 16-pixel lines expected, which fixes the returned height: 3 lines make 48.
  int lines;
  friend void PrintTo(const WrapCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class InstructionText : public TextTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(InstructionText, WrapsInsideItsRectangle) {
  const WrapCase& c = GetParam();
  dcOf(dc)->bkMode = TRANSPARENT;
  RECT r = c.rect;
  // No font is selected, so the lines have the System font's height. The result is the height of
  // the text, not that of the rectangle, which is 64 for the first case.
  EXPECT_EQ(DrawText(dc, c.text, -1, &r, DT_WORDBREAK), c.lines * 16);
  EXPECT_EQ(std::memcmp(&r, &c.rect, sizeof r), 0) << "DrawText leaves the rectangle alone";
  Rect box = Rect::from(c.rect);
  Rect ink = inkBox(fb, kWhite);
  EXPECT_GE(ink.left, box.left);
  EXPECT_LE(ink.left, box.left + 2);
  EXPECT_LE(ink.right, box.right);
  EXPECT_GE(ink.top, box.top);
  EXPECT_LE(ink.bottom, box.top + 16 * c.lines);
  // Every line band has ink, and each line is the one TextOut draws at its place.
  auto font = systemFont();
  // Rebuilds the picture from the parts DrawText should be using, breakLines and drawRun, a line
  // every 16 pixels. Comparing whole surfaces then also catches ink outside the rectangle.
  Framebuffer expected(320, 240, kWhite);
  int y = box.top;
  for (TextLine l : breakLines(*font, c.text, box.width(), true, false, {})) {
    EXPECT_FALSE(inkBox(fb, kWhite, {box.left, y, box.right, y + 16}).empty());
    drawRun(expected, expected.bounds(), *font, {box.left, y},
            std::string_view(c.text).substr(l.begin, l.end - l.begin), {});
    y += 16;
  }
  EXPECT_EQ(fb.pixels, expected.pixels);
}

INSTANTIATE_TEST_SUITE_P(Text, InstructionText,
                         ::testing::Values(WrapCase{kInstructions, {50, 56, 250, 120}, 3},
                                           WrapCase{kRange, {50, 126, 250, 200}, 2}));

TEST_F(TextTest, DrawTextAlignsASingleLine) {
  useSystem();
  const char* s = "Please Wait";
  const int w = width(s);
  // The rectangle below is 256 × 220 at (20, 30). Centring the 16-pixel line vertically gives y =
  // 30 + 102 = 132, and placing it at the bottom gives 250 - 16 = 234.
  struct {
    UINT format;
    int x, y;
  } cases[] = {
      {DT_SINGLELINE, 20, 30},
      {DT_SINGLELINE | DT_CENTER, 20 + (256 - w) / 2, 30},
      {DT_SINGLELINE | DT_RIGHT, 276 - w, 30},
      {DT_SINGLELINE | DT_VCENTER | DT_CENTER, 20 + (256 - w) / 2, 30 + (220 - 16) / 2},
      {DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, 276 - w, 250 - 16},
      // Vertical placement is for single lines only.
      {DT_VCENTER | DT_CENTER, 20 + (256 - w) / 2, 30},
  };
  // The fixture's surface is 240 high and the rectangle reaches down to 250, so text at the bottom
  // needs a taller one.
  Framebuffer big(320, 260, kWhite);
  HDC bigDc = makeDc(big);
  selectFont(bigDc, fonts.back());
  Framebuffer expected(320, 260, kWhite);
  for (auto c : cases) {
    std::fill(big.pixels.begin(), big.pixels.end(), kWhite);
    std::fill(expected.pixels.begin(), expected.pixels.end(), kWhite);
    RECT r{20, 30, 276, 250};
    EXPECT_EQ(DrawText(bigDc, s, -1, &r, c.format), 16);
    TextStyle style;
    style.opaque = true;
    drawRun(expected, expected.bounds(), *systemFont(), {c.x, c.y}, s, style);
    EXPECT_EQ(big.pixels, expected.pixels) << "format " << c.format;
  }
  destroy(bigDc);
}

TEST_F(TextTest, DrawTextClipsToItsRectangleUnlessNoClip) {
  useSystem();
  dcOf(dc)->bkMode = TRANSPARENT;
  // Smaller than the text in both directions: 30 pixels wide, and 10 high for a 16-pixel line. One
  // drawing therefore tests the right and the bottom edge of the clip.
  RECT r{10, 10, 40, 20};
  DrawText(dc, "Clipped text", -1, &r, DT_SINGLELINE);
  Rect ink = inkBox(fb, kWhite);
  EXPECT_FALSE(ink.empty());
  EXPECT_TRUE(Rect({10, 10, 40, 20}).intersect(ink) == ink)
      << ink.left << "," << ink.top << "," << ink.right << "," << ink.bottom;
  EXPECT_TRUE(Rect({10, 10, 40, 20}).intersect(fb.dirty) == fb.dirty);
  clear();
  DrawText(dc, "Clipped text", -1, &r, DT_SINGLELINE | DT_NOCLIP);
  ink = inkBox(fb, kWhite);
  EXPECT_GT(ink.right, 40);
  // The baseline is at 10 + 13 = 23, so unclipped letters reach below the rectangle's bottom at
  // 20.
  EXPECT_GT(ink.bottom, 20);
}

TEST_F(TextTest, CalcRectMeasuresWithoutDrawing) {
  useSystem();
  RECT r{50, 56, 250, 120};
  EXPECT_EQ(DrawText(dc, kInstructions, -1, &r, DT_WORDBREAK | DT_CALCRECT), 48);
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.top, 56);
  EXPECT_EQ(r.bottom, 56 + 48);
  // The right edge is moved in from 250 to the end of the widest line. For the single line further
  // down it moves outward instead, past the 10 it was given.
  EXPECT_EQ(r.right, 50 + width("Type the percentage of the"));
  RECT one{0, 0, 10, 10};
  EXPECT_EQ(DrawText(dc, "Please Wait", -1, &one, DT_SINGLELINE | DT_CALCRECT), 16);
  EXPECT_EQ(one.right, width("Please Wait"));
  EXPECT_EQ(one.bottom, 16);
  EXPECT_TRUE(inkBox(fb, kWhite).empty());
}

TEST_F(TextTest, DrawTextShowsMnemonicsUnderlined) {
  useSystem();
  RECT r{0, 0, 200, 20};
  DrawText(dc, "&Plot", -1, &r, DT_SINGLELINE);
  Framebuffer plain(320, 240, kWhite);
  TextStyle style;
  style.opaque = true;
  drawRun(plain, plain.bounds(), *systemFont(), {0, 0}, "Plot", style);
  // The same letters, and an underline under the P one pixel below the baseline.
  int differing = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      if (fb.at(x, y) != plain.at(x, y)) {
        ++differing;
        // Capitals end with row 12, as the ascent is 13. Row 13 therefore stays free and the
        // underline is in row 14.
        EXPECT_EQ(y, 14);
        EXPECT_LT(x, width("P"));
      }
  // Requires a real stroke; a few stray pixels in that row would pass the position checks.
  EXPECT_GT(differing, 4);
  clear();
  DrawText(dc, "A&&B", -1, &r, DT_SINGLELINE);
  Framebuffer amp(320, 240, kWhite);
  drawRun(amp, amp.bounds(), *systemFont(), {0, 0}, "A&B", style);
  EXPECT_EQ(fb.pixels, amp.pixels);
  clear();
  // With DT_NOPREFIX a single ampersand is ordinary text, so it must look the same as the doubled
  // one did without the flag.
  DrawText(dc, "A&B", -1, &r, DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(fb.pixels, amp.pixels);
}

TEST_F(TextTest, DrawTextExpandsTabsOnlyWhenAsked) {
  useSystem();
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  RECT r{0, 0, 300, 20};
  DrawText(dc, "a\tb", -1, &r, DT_SINGLELINE | DT_EXPANDTABS);
  Rect b = inkBox(fb, kWhite, {width("a") + 1, 0, 320, 16});
  // Tab stops are 8 average character widths apart. The "a" ends before the first one, so the "b"
  // starts there, give or take the blank space at its left side.
  EXPECT_GE(b.left, 8 * tm.tmAveCharWidth);
  EXPECT_LE(b.left, 8 * tm.tmAveCharWidth + 2);
}

// ---------------------------------------------------------------------------
// Bad input
// ---------------------------------------------------------------------------

TEST_F(TextTest, BadHandlesAndLengthsFail) {
  useSystem();
  RECT r{0, 0, 100, 100};
  TEXTMETRIC tm;
  // A live handle of the wrong kind: the lookup has to check the type as well as whether the
  // handle exists.
  HDC notADc = reinterpret_cast<HDC>(fonts.back());
  // Made and destroyed at once, so the value was a valid DC a moment ago and must be refused now.
  HDC stale = makeDc(fb);
  destroy(stale);
  for (HDC bad : {HDC(nullptr), notADc, stale}) {
    EXPECT_FALSE(TextOut(bad, 0, 0, "x", 1));
    EXPECT_EQ(GetTextExtent(bad, "x", 1), 0u);
    EXPECT_EQ(SetTextJustification(bad, 1, 1), 0);
    EXPECT_FALSE(GetTextMetrics(bad, &tm));
    EXPECT_EQ(DrawText(bad, "x", -1, &r, 0), 0);
  }
  EXPECT_FALSE(TextOut(dc, 0, 0, "x", -1));
  EXPECT_FALSE(TextOut(dc, 0, 0, nullptr, 3));
  // A null text is accepted when its length is 0, since there is nothing to read.
  EXPECT_TRUE(TextOut(dc, 0, 0, nullptr, 0));
  EXPECT_EQ(GetTextExtent(dc, "x", -1), 0u);
  // Only -1 means that the text ends at its NUL; the other negative lengths are refused, down to
  // the smallest value an int16_t can hold.
  EXPECT_EQ(DrawText(dc, "x", -2, &r, 0), 0);
  EXPECT_EQ(DrawText(dc, "x", INT16_MIN, &r, 0), 0);
  EXPECT_EQ(DrawText(dc, nullptr, 1, &r, 0), 0);
  EXPECT_EQ(DrawText(dc, "x", 1, nullptr, 0), 0);
  EXPECT_FALSE(GetTextMetrics(dc, nullptr));
  // The calls that failed must also have left the surface untouched.
  EXPECT_TRUE(inkBox(fb, kWhite).empty());
}

TEST_F(TextTest, AnyBytesDrawAndMeasureWithinTheirLength) {
  useSystem();
  // Every byte value, control characters and NUL included, in a buffer with no terminator
  // (the sanitizer build catches a read past its end).
  auto bytes = std::make_unique<char[]>(256);
  for (int i = 0; i < 256; ++i) bytes[size_t(i)] = char(i);
  EXPECT_TRUE(TextOut(dc, 0, 0, bytes.get(), 256));
  EXPECT_GT(LOWORD(GetTextExtent(dc, bytes.get(), 256)), 256);
  RECT r{0, 20, 320, 240};
  EXPECT_GT(DrawText(dc, bytes.get(), 256, &r, DT_WORDBREAK), 16);
  // Starts one byte later and is one byte shorter, so it ends exactly at the end of the buffer
  // again.
  EXPECT_GT(DrawText(dc, bytes.get() + 1, 255, &r, DT_WORDBREAK | DT_EXPANDTABS), 16);
  // A text longer than any coordinate: the extent saturates instead of wrapping.
  std::string longText(32767, 'W');
  EXPECT_EQ(LOWORD(GetTextExtent(dc, longText.data(), 32767)), 0x7FFF);
  // Starts far to the left, so that the visible part comes from the middle of the run and not from
  // its first letters.
  EXPECT_TRUE(TextOut(dc, -5000, 100, longText.data(), 32767));
  // A character a line in a rectangle one pixel wide: the height saturates too.
  RECT narrow{0, 0, 1, 240};
  // 32767 lines of 16 pixels would be 524272, which the return type cannot hold.
  EXPECT_EQ(DrawText(dc, longText.data(), 32767, &narrow, DT_WORDBREAK), 0x7FFF);
}

TEST_F(TextTest, HugeFontsDrawWithoutCachingTheirGlyphs) {
  // The height is held to an em of 1000 pixels, so the ascent is 905 and the baseline is at -400 +
  // 905 = 505, well below the 240 rows of the surface.
  use(logfont("Arial", -30000));
  ASSERT_TRUE(out(-100, -400, "W"));
  Rect ink = inkBox(fb, kWhite);
  EXPECT_EQ(ink, fb.bounds()) << "a 1000-pixel W covers the whole of this small surface";
  auto font = dcFont(*dcOf(dc));
  // Equal addresses mean that the second call reused the storage of the first. A reference from
  // glyph() is therefore good only until the next call at such sizes, and `first` must not be read
  // as a W any more.
  const Glyph* first = &font->glyph('W');
  const Glyph* second = &font->glyph('M');
  EXPECT_EQ(first, second) << "glyphs this large are rendered per use, not kept";
  // Going back to an ordinary size checks that the huge font left nothing behind that stops other
  // text from drawing.
  use(logfont("Arial", 0));
  EXPECT_TRUE(out(0, 0, "Default"));
}

}  // namespace
