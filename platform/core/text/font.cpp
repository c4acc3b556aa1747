// Fonts: LOGFONTs resolved to font files (findFontFile: fontconfig on the desktop, a fixed
// table in the browser), opened with FreeType once, and kept as sized instances whose
// glyphs are rendered (and quarter-turned) on first use.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "gdi/gdi.h"
#include "handles.h"
#include "tavrin/backend.h"
#include "tavrin/testing.h"
#include "tavrin/windows.h"
#include "text/text.h"

namespace tavrin::platform {

namespace {

constexpr int kMinPixels = 1;
constexpr int kMaxPixels = 1000;
// lfHeight 0 asks for a default size: the System font's 16-pixel cell.
constexpr int kDefaultCellHeight = 16;
constexpr int kSystemCellHeight = 16;
// Glyph bitmaps are cached up to these sizes; beyond them they are rendered per use, so
// a font of a thousand pixels costs time, not memory.
constexpr size_t kMaxCachedGlyphBytes = 128 * 1024;
constexpr size_t kGlyphCacheBudget = 32 * 1024 * 1024;
constexpr size_t kMaxInstances = 48;
constexpr size_t kMaxMatches = 256;

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// fontconfig speaks UTF-8; face names in a LOGFONT are Windows-1252.
std::string cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    char32_t c = windows1252ToUnicode(b);
    if (c < 0x20) continue;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

int roundDiv(long long num, long long den) {
  // Nearest integer, halves away from zero; den > 0.
  return int(num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den));
}

// The FreeType library, shared by every face so it outlives the last of them.
struct FtLibrary {
  FT_Library library = nullptr;
  FtLibrary() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~FtLibrary() {
    if (library) FT_Done_FreeType(library);
  }
};

// The vertical metrics Windows derives a TrueType font's cell from, in font units.
struct FaceInfo {
  int unitsPerEm = 2048;
  int winAscent = 0;
  int winDescent = 0;
  int lineHeight = 0;  // ascender − descender + line gap (hhea)
  int avgCharWidth = 0;
  int maxAdvance = 0;
  bool bold = false;
};

// A font file read table by table as FreeType asks for it. FreeType keeps what a face
// needs (a few small tables, then one glyph's outline at a time) in memory of its own;
// the rest of the file takes none. Mapped, every page around each glyph touched became
// part of the program's memory as well.
class FontFileReader {
 public:
  static std::shared_ptr<const FontFileReader> open(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
      ::close(fd);
      return nullptr;
    }
    return std::shared_ptr<const FontFileReader>(new FontFileReader(fd, size_t(st.st_size)));
  }
  ~FontFileReader() { ::close(fd_); }
  FontFileReader(const FontFileReader&) = delete;
  FontFileReader& operator=(const FontFileReader&) = delete;
  size_t size() const { return size_; }

  // A face of the file, reading through `stream`, which must outlive it.
  FT_Error openFace(FT_Library library, int index, FT_StreamRec& stream, FT_Face* face) const {
    stream = FT_StreamRec{};
    stream.size = (unsigned long)size_;
    stream.descriptor.pointer = const_cast<FontFileReader*>(this);
    stream.read = &read;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &stream;
    return FT_Open_Face(library, &args, index, face);
  }
  // `count` bytes from `offset`, as many as the file holds; the count read.
  size_t readAt(size_t offset, uint8_t* buffer, size_t count) const {
    size_t done = 0;
    while (done < count) {
      ssize_t n = ::pread(fd_, buffer + done, count - done, off_t(offset + done));
      if (n <= 0) break;
      done += size_t(n);
    }
    return done;
  }

 private:
  FontFileReader(int fd, size_t size) : fd_(fd), size_(size) {}
  static unsigned long read(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                            unsigned long count) {
    // A count of 0 asks only whether the offset can be sought to (0: yes).
    if (count == 0) return offset <= stream->size ? 0 : 1;
    const auto* self = static_cast<const FontFileReader*>(stream->descriptor.pointer);
    return (unsigned long)self->readAt(offset, buffer, count);
  }
  int fd_;
  size_t size_;
};

struct FontFile {
  std::string path;
  int index = 0;
  std::shared_ptr<const FontFileReader> reader;
  FaceInfo info;
};

struct InstanceKey {
  std::string path;
  int index = 0;
  int ppem = 0;
  int ascent = 0;
  int descent = 0;
  int escapement = 0;
  bool embolden = false;
  bool mono = false;
  int weight = 0;
  friend bool operator==(const InstanceKey&, const InstanceKey&) = default;
};

struct Cache {
  std::shared_ptr<FtLibrary> ft = std::make_shared<FtLibrary>();
  // (lower-case family, bold, italic) → the file findFontFile chose, or none usable.
  std::map<std::tuple<std::string, bool, bool>, std::shared_ptr<const FontFile>> matches;
  std::map<std::pair<std::string, int>, std::shared_ptr<const FontFile>> files;
  std::list<std::pair<InstanceKey, std::shared_ptr<const FontInstance>>> instances;  // recent first
  std::shared_ptr<const FontInstance> system;
  size_t glyphBytes = 0;
  int filesOpened = 0;
};

Cache& cache() {
  static Cache c;
  return c;
}

std::shared_ptr<const FontFileReader> readFile(const std::string& path) {
  auto file = FontFileReader::open(path);
  if (file) ++cache().filesOpened;
  return file;
}

// Loads a font file once and reads what sizing needs; null if FreeType cannot use it as
// a scalable face.
std::shared_ptr<const FontFile> loadFile(const std::string& path, int index) {
  Cache& c = cache();
  auto key = std::make_pair(path, index);
  if (auto it = c.files.find(key); it != c.files.end()) return it->second;
  std::shared_ptr<const FontFile> result;
  if (auto data = readFile(path); data && c.ft->library) {
    auto file = std::make_shared<FontFile>();
    file->path = path;
    file->index = index;
    file->reader = std::move(data);
    FT_Face face = nullptr;
    FT_StreamRec stream;
    if (file->reader->openFace(c.ft->library, index, stream, &face) == 0) {
      if (FT_IS_SCALABLE(face) && face->units_per_EM > 0) {
        FaceInfo& info = file->info;
        info.unitsPerEm = face->units_per_EM;
        auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
          info.winAscent = os2->usWinAscent;
          info.winDescent = os2->usWinDescent;
          info.avgCharWidth = os2->xAvgCharWidth;
        } else if (face->ascender - face->descender > 0) {
          info.winAscent = face->ascender;
          info.winDescent = -face->descender;
        } else {
          info.winAscent = info.unitsPerEm * 4 / 5;
          info.winDescent = info.unitsPerEm / 5;
        }
        info.lineHeight = face->height;
        info.maxAdvance = face->max_advance_width;
        info.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ||
                    (os2 && os2->version != 0xFFFF && os2->usWeightClass >= 600);
        result = file;
      }
      FT_Done_Face(face);
    }
  }
  c.files[key] = result;
  return result;
}

// The best scalable file for a family; an unknown family gets the default sans.
std::shared_ptr<const FontFile> matchFamily(const std::string& family, bool bold, bool italic) {
  Cache& c = cache();
  auto key = std::make_tuple(lowerAscii(family), bold, italic);
  if (auto it = c.matches.find(key); it != c.matches.end()) return it->second;
  std::shared_ptr<const FontFile> result;
  std::string path;
  int index = 0;
  if (findFontFile(family, bold, italic, path, index)) result = loadFile(path, index);
  // Face names come from the program: an endless stream of new ones must not grow this.
  if (c.matches.size() >= kMaxMatches) c.matches.clear();
  c.matches[key] = result;
  return result;
}

std::shared_ptr<const FontFile> matchFace(const std::string& family, bool bold, bool italic) {
  if (!family.empty())
    if (auto f = matchFamily(family, bold, italic)) return f;
  // The match was not a usable scalable file: take the default sans instead of no text.
  return matchFamily("sans-serif", bold, italic);
}

// Turns an upright glyph bitmap a quarter turn counter-clockwise `quarter` times about
// the pen corner, pixel for pixel. Upright pixel (i, j) from the pen lands at
// 90°: (j, −i−1); 180°: (−i−1, −j−1); 270°: (−j−1, i).
void rotateGlyph(Glyph& g, int quarter) {
  if (quarter == 0) return;
  const int w = g.width, h = g.height;
  std::vector<uint8_t> out(g.coverage.size());
  Glyph r;
  switch (quarter) {
    case 1:
      r.width = h, r.height = w, r.left = g.top, r.top = -g.left - w;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          out[size_t(w - 1 - x) * size_t(h) + size_t(y)] = g.coverage[size_t(y) * w + x];
      break;
    case 2:
      r.width = w, r.height = h, r.left = -g.left - w, r.top = -g.top - h;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          out[size_t(h - 1 - y) * size_t(w) + size_t(w - 1 - x)] = g.coverage[size_t(y) * w + x];
      break;
    default:
      r.width = h, r.height = w, r.left = -g.top - h, r.top = g.left;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          out[size_t(x) * size_t(h) + size_t(h - 1 - y)] = g.coverage[size_t(y) * w + x];
      break;
  }
  g.width = r.width, g.height = r.height, g.left = r.left, g.top = r.top;
  g.coverage = std::move(out);
}

}  // namespace

struct FontInstance::Impl {
  std::shared_ptr<FtLibrary> ft;
  std::shared_ptr<const FontFile> file;
  FT_StreamRec stream{};  // the face reads the file through it
  FT_Face face = nullptr;
  int ppem = 0;
  int escapement = 0;
  Direction angle;
  bool embolden = false;
  bool mono = false;
  FontMetrics metrics;
  mutable std::array<int, 256> advances;
  mutable std::array<std::unique_ptr<Glyph>, 256> glyphs;
  mutable Glyph scratch;
  mutable size_t cachedBytes = 0;

  Impl() { advances.fill(-1); }
  ~Impl() {
    cache().glyphBytes -= std::min(cache().glyphBytes, cachedBytes);
    if (face) FT_Done_Face(face);
  }

  void render(uint8_t byte, Glyph& g) const {
    g = Glyph{};
    const FT_Int32 flags = mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
    FT_UInt index = FT_Get_Char_Index(face, FT_ULong(windows1252ToUnicode(byte)));
    if (FT_Load_Glyph(face, index, flags) != 0 &&
        (index == 0 || FT_Load_Glyph(face, 0, flags) != 0))
      return;
    FT_GlyphSlot slot = face->glyph;
    if (embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Embolden(slot);
    // The untransformed advance: the pen moves along the escapement by whole pixels.
    g.advance = int((slot->metrics.horiAdvance + 32) >> 6);
    if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return;
    const FT_Bitmap& bm = slot->bitmap;
    g.width = int(bm.width);
    g.height = int(bm.rows);
    g.left = slot->bitmap_left;
    g.top = -slot->bitmap_top;
    g.coverage.assign(size_t(g.width) * size_t(g.height), 0);
    for (int y = 0; y < g.height; ++y) {
      const unsigned char* src = bm.buffer + ptrdiff_t(y) * bm.pitch;
      uint8_t* dst = g.coverage.data() + size_t(y) * size_t(g.width);
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        for (int x = 0; x < g.width; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        std::memcpy(dst, src, size_t(g.width));
      }
    }
    if (angle.quarter > 0) rotateGlyph(g, angle.quarter);
  }
};

FontInstance::FontInstance(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FontInstance::~FontInstance() = default;

const FontMetrics& FontInstance::metrics() const { return impl_->metrics; }
int FontInstance::escapement() const { return impl_->escapement; }
int FontInstance::pixelSize() const { return impl_->ppem; }
bool FontInstance::monochrome() const { return impl_->mono; }
const std::string& FontInstance::path() const { return impl_->file->path; }

int FontInstance::advance(uint8_t byte) const {
  int a = impl_->advances[byte];
  return a >= 0 ? a : glyph(byte).advance;
}

const Glyph& FontInstance::glyph(uint8_t byte) const {
  Impl& m = *impl_;
  if (m.glyphs[byte]) return *m.glyphs[byte];
  auto g = std::make_unique<Glyph>();
  m.render(byte, *g);
  m.advances[byte] = std::max(0, g->advance);
  size_t bytes = g->coverage.size() + sizeof(Glyph);
  Cache& c = cache();
  if (bytes <= kMaxCachedGlyphBytes && c.glyphBytes + bytes <= kGlyphCacheBudget) {
    c.glyphBytes += bytes;
    m.cachedBytes += bytes;
    m.glyphs[byte] = std::move(g);
    return *m.glyphs[byte];
  }
  m.scratch = std::move(*g);
  return m.scratch;
}

namespace {

bool isSystemFace(const std::string& lowerFace) { return lowerFace == "system"; }

std::shared_ptr<const FontInstance> resolve(const LOGFONT& lf) {
  Cache& c = cache();
  std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
  const bool system = isSystemFace(lowerAscii(face));
  const bool bold = system || lf.lfWeight >= 600;
  const bool italic = lf.lfItalic != 0;
  // The System font is a bold sans of Arial's proportions; Liberation Sans stands in.
  std::string family = system ? "Liberation Sans" : cp1252ToUtf8(face);
  auto file = matchFace(family.empty() ? "sans-serif" : family, bold, italic);
  if (!file || !c.ft->library) return nullptr;

  const FaceInfo& info = file->info;
  const int cellUnits = std::max(1, info.winAscent + info.winDescent);
  int height = lf.lfHeight;
  if (height == 0) height = system ? kSystemCellHeight : kDefaultCellHeight;
  InstanceKey key;
  key.path = file->path;
  key.index = file->index;
  if (height < 0) {
    // A character height: the em square is that many pixels, the cell follows the font.
    key.ppem = std::clamp(-height, kMinPixels, kMaxPixels);
    key.ascent = roundDiv(1LL * key.ppem * info.winAscent, info.unitsPerEm);
    key.descent = roundDiv(1LL * key.ppem * info.winDescent, info.unitsPerEm);
  } else {
    // A cell height: exactly that many pixels from the top of the cell to its bottom.
    int cell = std::clamp(height, kMinPixels, kMaxPixels);
    key.ppem =
        std::clamp(roundDiv(1LL * cell * info.unitsPerEm, cellUnits), kMinPixels, kMaxPixels);
    key.ascent = roundDiv(1LL * cell * info.winAscent, cellUnits);
    key.descent = cell - key.ascent;
  }
  if (key.ascent + key.descent < 1) key.ascent = 1;
  key.escapement = ((lf.lfEscapement % 3600) + 3600) % 3600;
  key.embolden = bold && !info.bold;
  // Windows 3.x drew all text without smoothing: every face is rendered bilevel.
  key.mono = true;
  key.weight = bold ? FW_BOLD : FW_NORMAL;

  for (auto it = c.instances.begin(); it != c.instances.end(); ++it) {
    if (it->first == key) {
      c.instances.splice(c.instances.begin(), c.instances, it);
      return it->second;
    }
  }

  auto impl = std::make_unique<FontInstance::Impl>();
  impl->ft = c.ft;
  impl->file = file;
  if (file->reader->openFace(c.ft->library, file->index, impl->stream, &impl->face) != 0) {
    impl->face = nullptr;
    return nullptr;
  }
  if (FT_Set_Pixel_Sizes(impl->face, 0, FT_UInt(key.ppem)) != 0) return nullptr;
  impl->ppem = key.ppem;
  impl->escapement = key.escapement;
  impl->angle = directionOf(key.escapement);
  impl->embolden = key.embolden;
  impl->mono = key.mono;
  if (impl->angle.quarter < 0) {
    // Other angles are left to FreeType's outline transform (y up, so this turns
    // counter-clockwise on the screen too).
    FT_Matrix m;
    m.xx = FT_Fixed(std::lround(impl->angle.cos * 65536.0));
    m.xy = FT_Fixed(std::lround(-impl->angle.sin * 65536.0));
    m.yx = FT_Fixed(std::lround(impl->angle.sin * 65536.0));
    m.yy = FT_Fixed(std::lround(impl->angle.cos * 65536.0));
    FT_Set_Transform(impl->face, &m, nullptr);
  }
  FontMetrics& fm = impl->metrics;
  fm.ascent = key.ascent;
  fm.descent = key.descent;
  fm.height = key.ascent + key.descent;
  fm.internalLeading = std::max(0, fm.height - key.ppem);
  fm.externalLeading =
      system
          ? 0
          : std::max(0, roundDiv(1LL * key.ppem * (info.lineHeight - cellUnits), info.unitsPerEm));
  fm.weight = key.weight;
  fm.maxCharWidth =
      roundDiv(1LL * key.ppem * info.maxAdvance, info.unitsPerEm) + (key.embolden ? 1 : 0);

  auto instance = std::make_shared<const FontInstance>(std::move(impl));
  // The average width as Windows gives it for TrueType: from the OS/2 table, else 'x'.
  fm.aveCharWidth = info.avgCharWidth > 0
                        ? roundDiv(1LL * key.ppem * info.avgCharWidth, info.unitsPerEm)
                        : instance->advance('x');
  if (fm.aveCharWidth < 1) fm.aveCharWidth = 1;

  c.instances.emplace_front(key, instance);
  if (c.instances.size() > kMaxInstances) c.instances.pop_back();
  return instance;
}

}  // namespace

std::shared_ptr<const FontInstance> resolveFont(const LOGFONT& logfont) { return resolve(logfont); }

std::shared_ptr<const FontInstance> systemFont() {
  Cache& c = cache();
  if (!c.system) {
    LOGFONT lf{};
    lf.lfHeight = kSystemCellHeight;
    lf.lfWeight = FW_BOLD;
    std::strcpy(lf.lfFaceName, "System");
    c.system = resolve(lf);
  }
  return c.system;
}

const FontInstance* dcFont(Dc& dc) {
  if (Font* font = lookup<Font>(dc.font)) {
    if (!font->instance) font->instance = resolveFont(font->logfont);
    if (font->instance) return font->instance.get();
  }
  return systemFont().get();
}

void clearFontCaches() {
  Cache& c = cache();
  c.instances.clear();
  c.system.reset();
}

int fontFilesOpened() { return cache().filesOpened; }

}  // namespace tavrin::platform

namespace tavrin::testing {

// Which font files (and which FreeType) pictures of text were made with: golden images
// only match when this does.
std::string fontFingerprint() {
  using namespace tavrin::platform;
  std::string out;
  FT_Int major = 0, minor = 0, patch = 0;
  if (cache().ft->library) FT_Library_Version(cache().ft->library, &major, &minor, &patch);
  out += "freetype " + std::to_string(major) + "." + std::to_string(minor) + "." +
         std::to_string(patch);
  for (const char* face : {"Arial", "System"}) {
    LOGFONT lf{};
    lf.lfHeight = -9;
    lf.lfWeight = FW_NORMAL;
    std::strcpy(lf.lfFaceName, face);
    auto font = resolveFont(lf);
    out += "; ";
    out += face;
    out += ": ";
    if (!font) {
      out += "none";
      continue;
    }
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    size_t size = 0;
    for (const auto& [k, f] : cache().files) {
      if (f && f->path == font->path()) {
        std::vector<uint8_t> bytes(f->reader->size());
        size = f->reader->readAt(0, bytes.data(), bytes.size());
        for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
        break;
      }
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    out += font->path() + " " + std::to_string(size) + " bytes fnv1a " + hex;
  }
  return out;
}

}  // namespace tavrin::testing
