// UTF-8 to Windows-1252 and back, as the backends convert the desktop's text: a table of
// cases, malformed input replaced one maximal subpart at a time, and every short input
// held to a decoder written from the definition.
#include <gtest/gtest.h>

#include <random>

#include "tavrin/backend.h"
#include "utf8_reference.h"

namespace tavrin::platform {
namespace {

// Takes ints because values such as 0xE9 can be narrowing errors in a braced list of char where
// char is signed. Appending one at a time keeps zero bytes, which a string literal would end at.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += char(b);
  return s;
}

// The expected output for one replaced sequence. Repeating it in a table row states how many
// replacements there must be, not just that some occurred.
const std::string U = bytes({kUnmappable});

// Serves both directions: the UTF-8 tests feed in utf8 and expect cp1252, and the Windows-1252
// table does the reverse. A plain literal converts only up to its first NUL, so a row with an
// embedded one must give its length.
struct Case {
  const char* name;
  std::string utf8;
  std::string cp1252;
};

TEST(Utf8To1252, Characters) {
  const Case cases[] = {
      {"ascii", "Plot 42", "Plot 42"},
      {"empty", "", ""},
      {"NUL is a character", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"latin1 letters", "\xC3\xA9\xC3\xBC\xC3\xBF", bytes({0xE9, 0xFC, 0xFF})},
      {"nbsp and inverted question mark", "\xC2\xA0\xC2\xBF", bytes({0xA0, 0xBF})},
      {"euro sign", "\xE2\x82\xAC", bytes({0x80})},
      {"smart quotes and dashes", "\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\x93\xE2\x80\x94",
       bytes({0x93, 0x94, 0x96, 0x97})},
      {"Y diaeresis, trade mark, z caron", "\xC5\xB8\xE2\x84\xA2\xC5\xBE",
       bytes({0x9F, 0x99, 0x9E})},
      {"cyrillic is unmappable", "\xD0\x96", U},
      {"CJK is unmappable", "\xE4\xB8\xAD", U},
      {"emoji (4 bytes) is one unmappable", "a\xF0\x9F\x98\x80z", "a" + U + "z"},
      {"U+10FFFF, the last code point", "\xF4\x8F\xBF\xBF", U},
      {"U+FFFD itself", "\xEF\xBF\xBD", U},
      {"C1 control U+0080 has no byte (0x80 is the euro)", "\xC2\x80", U},
      {"undefined 1252 bytes round-trip as C1", "\xC2\x81\xC2\x8D\xC2\x9D",
       bytes({0x81, 0x8D, 0x9D})},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8ToWindows1252(c.utf8), c.cp1252) << c.name;
}

// Each maximal subpart of an ill-formed sequence is one unmappable character: the bytes
// taken so far could still have begun a well-formed sequence, the next one could not.
TEST(Utf8To1252, MalformedInputOneUnmappablePerMaximalSubpart) {
  // E2 82 can still begin the euro sign, so when '5' follows, the two bytes give one U and the '5'
  // is kept. E0 80 cannot begin anything, so E0 80 80 gives three. Those truncated rows split
  // their literals because a hex escape takes in every hex digit after it, and "\x825" would be
  // one escape.
  const Case cases[] = {
      {"stray continuation byte", "a\x80z", "a" + U + "z"},
      {"two stray continuation bytes", "\x80\xBF", U + U},
      {"C0 lead: overlong slash", "\xC0\xAF", U + U},
      {"C1 lead: overlong", "\xC1\xBF", U + U},
      {"E0 overlong: E0 then 80 cannot follow", "\xE0\x80\x80", U + U + U},
      {"F0 overlong", "\xF0\x80\x80\x80", U + U + U + U},
      {"surrogate: ED then A0 cannot follow", "\xED\xA0\x80", U + U + U},
      {"last code point before the surrogates", "\xED\x9F\xBF", U},
      {"beyond U+10FFFF: F4 then 90 cannot follow", "\xF4\x90\x80\x80", U + U + U + U},
      {"F5 lead", "\xF5\x80", U + U},
      {"FF", "\xFF", U},
      {"truncated three-byte sequence then ascii",
       "\xE2\x82"
       "5",
       U + "5"},
      {"truncated four-byte sequence then ascii",
       "\xF0\x9F\x98"
       "5",
       U + "5"},
      {"truncated at end", "9\xE2", "9" + U},
      {"truncated euro then a whole one", "\xE2\x82\xE2\x82\xAC", U + bytes({0x80})},
      {"lead then a lead", "\xC3\xC3\xA9", U + bytes({0xE9})},
      {"truncated then stray", "\xE2\x82\x80\x80", U + U},
      // The Unicode Standard's own example of maximal subparts.
      {"61 F1 80 80 E1 80 C2 62 80 63 80 BF 64",
       "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + U + U + U + "b" + U + "c" + U + U + "d"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8ToWindows1252(c.utf8), c.cp1252) << c.name;
}

// Borrows only the decoding from the reference; the code point is mapped by the layer's own
// unicodeToWindows1252. Agreement therefore checks where sequences begin and end, while a wrong
// mapping shows up only in the tables. Malformed and unmappable input both give kUnmappable: C2 80
// yields one, and C0 AF yields two.
std::string viaReference(std::string_view in) {
  std::string out;
  for (auto cp : ::tavrin::testing::utf8_reference::decode(in))
    out += char(cp ? unicodeToWindows1252(*cp).value_or(kUnmappable) : kUnmappable);
  return out;
}

std::string hex(std::string_view s) {
  std::string out;
  char buf[4];
  // The cast stops a negative char from being sign-extended and printed as FFFFFFE9. Two digits, a
  // space and the terminator fill buf exactly.
  for (char c : s) snprintf(buf, sizeof buf, "%02X ", uint8_t(c)), out += buf;
  return out;
}

TEST(Utf8To1252, EveryShortInputAgreesWithTheDefinition) {
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      const std::string s = bytes({a, b});
      ASSERT_EQ(utf8ToWindows1252(s), viaReference(s)) << hex(s);
    }
  // Three and four bytes from the values where the rules change.
  const int edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                       0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  // The 25 values give 390,625 four-byte inputs. Pairs such as 8F/90 and 9F/A0 sit on either side
  // of the limits on the second byte after F4, F0, ED and E0.
  for (int a : edges)
    for (int b : edges)
      for (int c : edges)
        for (int d : edges) {
          const std::string s = bytes({a, b, c, d});
          ASSERT_EQ(utf8ToWindows1252(s), viaReference(s)) << hex(s);
          // On failure the message shows all four bytes, though only the first three were
          // converted.
          ASSERT_EQ(utf8ToWindows1252(s.substr(0, 3)), viaReference(s.substr(0, 3))) << hex(s);
        }
}

// The seed differs on each run, so a failure is replayed by putting the printed seed in place of
// the random_device call. The same standard library is needed, since distributions may differ
// between implementations.
TEST(Utf8To1252, RandomTextAgreesWithTheDefinition) {
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  // Mostly continuation and lead bytes, where the decoder's choices lie.
  std::uniform_int_distribution<int> byte(0x70, 0xFF), length(0, 24);
  for (int i = 0; i < 20000; ++i) {
    std::string s;
    for (int n = length(random); n > 0; --n) s += char(byte(random));
    ASSERT_EQ(utf8ToWindows1252(s), viaReference(s)) << hex(s) << "seed " << seed;
  }
}

TEST(Utf8To1252, UnmappableIsNeverADigitOrAscii) {
  // The program accepts a typed character only if it is a digit.
  EXPECT_GT(kUnmappable, 127);
  EXPECT_FALSE(kUnmappable >= '0' && kUnmappable <= '9');
  EXPECT_NE(kUnmappable, '?');
}

// wellFormed accepts exactly one sequence, so each byte must become a single character. Byte 0
// passes too, because the optional is tested for holding a value, not for that value being
// nonzero.
TEST(Windows1252ToUtf8, EveryByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, char(b));
    const std::string utf8 = windows1252ToUtf8(one);
    EXPECT_TRUE(::tavrin::testing::utf8_reference::wellFormed(utf8)) << "byte " << b;
    EXPECT_EQ(utf8ToWindows1252(utf8), one) << "byte " << b;
  }
}

// Pins the actual characters, since two bytes swapped alike in both directions would still
// round-trip.
TEST(Windows1252ToUtf8, Table) {
  const Case cases[] = {
      {"ascii", "abc", "abc"},
      {"euro", "\xE2\x82\xAC", bytes({0x80})},
      {"e acute", "\xC3\xA9", bytes({0xE9})},
      {"ellipsis", "\xE2\x80\xA6", bytes({0x85})},
      {"S and s caron", "\xC5\xA0\xC5\xA1", bytes({0x8A, 0x9A})},
      {"undefined byte: the C1 control", "\xC2\x90", bytes({0x90})},
      {"y diaeresis", "\xC3\xBF", bytes({0xFF})},
  };
  for (const auto& c : cases) EXPECT_EQ(windows1252ToUtf8(c.cp1252), c.utf8) << c.name;
}

}  // namespace
}  // namespace tavrin::platform
