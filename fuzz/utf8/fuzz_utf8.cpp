// Arbitrary bytes as the UTF-8 a desktop or a browser hands the layer: the reader must
// agree with the decoder written from the definition (one byte per code point or per
// maximal invalid subpart), and Windows-1252 text must come back through UTF-8 unchanged.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tavrin/backend.h"
#include "utf8_reference.h"

namespace {

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_utf8: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrin::platform;
  namespace reference = tavrin::testing::utf8_reference;
  // Read straight from libFuzzer's buffer, which ends where the input does.
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string out = utf8ToWindows1252(in);

  const auto decoded = reference::decode(in);
  require(out.size() == decoded.size(), "not one byte per code point or invalid subpart");
  bool allInCodePage = true;
  for (size_t i = 0; i < decoded.size(); ++i) {
    const auto byte = decoded[i] ? unicodeToWindows1252(*decoded[i]) : std::nullopt;
    allInCodePage = allInCodePage && byte;
    require(uint8_t(out[i]) == byte.value_or(kUnmappable), "a byte differs from the reference");
  }

  // What the reader gives is Windows-1252 text, which survives UTF-8 and back.
  const std::string utf8 = windows1252ToUtf8(out);
  require(utf8ToWindows1252(utf8) == out, "the reader's output does not round-trip");
  // Valid UTF-8 of Windows-1252 characters comes back byte for byte.
  if (allInCodePage) require(utf8 == in, "valid Windows-1252 text did not come back");
  // And the same bytes read as Windows-1252 go out and back.
  require(utf8ToWindows1252(windows1252ToUtf8(in)) == in, "Windows-1252 bytes did not round-trip");
  return 0;
}
