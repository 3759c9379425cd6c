// embed_font: build-time converter from a Linux console font (PSF 1 or 2,
// gzipped or plain, 8 x 16, with a Unicode table) to the character
// generator of the emulated card's text mode: a C++ source file holding
// td::TextFont, the 256 characters of code page 437 in 9 x 16 cells.
//
//   embed_font <out.cpp> <font.psf[.gz]>...
//
// Each code page 437 character is looked up by its Unicode value in the
// fonts' tables, in the order given: the first font that has it gives it. The ninth dot of every row is blank, except for the line
// drawing characters 0xC0..0xDF, which repeat their eighth dot there so that
// lines join across cells, as a text-mode card does.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "vga/text_font.h"

namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "embed_font: %s: %s\n", path.c_str(), why.c_str());
  std::exit(1);
}

// Code page 437 as Unicode; 0x00 shows blank.
constexpr std::array<char32_t, 256> kCodePage437{
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  //
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// Look-alikes that console fonts often carry instead.
char32_t Alternative(char32_t c) {
  switch (c) {
    case 0x00DF: return 0x03B2;  // sharp s: Greek beta
    case 0x00B5: return 0x03BC;  // micro sign: Greek mu
    case 0x2219: return 0x00B7;  // bullet operator: middle dot
    case 0x00A0: return 0x0020;  // no-break space: space
    case 0x03A3: return 0x2211;  // Sigma: n-ary summation
    case 0x03A9: return 0x2126;  // Omega: ohm sign
    case 0x25BA: return 0x25B6;  // pointers: triangles
    case 0x25C4: return 0x25C0;
    default: return 0;
  }
}

struct Psf {
  int glyphCount = 0;
  int width = 0;
  int height = 0;
  int bytesPerGlyph = 0;
  std::vector<std::uint8_t> glyphs;
  std::map<char32_t, int> byCode;  // Unicode value to glyph
};

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");  // plain files read as they are
  if (f == nullptr) Fail(path, "cannot open");
  std::vector<std::uint8_t> data;
  std::array<std::uint8_t, 65536> chunk{};
  for (;;) {
    const int n = gzread(f, chunk.data(), static_cast<unsigned>(chunk.size()));
    if (n < 0) Fail(path, "cannot read (corrupt gzip data)");
    if (n == 0) break;
    data.insert(data.end(), chunk.begin(), chunk.begin() + n);
  }
  gzclose(f);
  return data;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return std::uint32_t{d[at]} | std::uint32_t{d[at + 1]} << 8 | std::uint32_t{d[at + 2]} << 16 |
         std::uint32_t{d[at + 3]} << 24;
}

// One UTF-8 sequence from `d` at `at`; false at a malformed one.
bool Utf8(const std::vector<std::uint8_t>& d, std::size_t& at, std::size_t end, char32_t& out) {
  const std::uint8_t b = d[at];
  int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0 || at + static_cast<std::size_t>(extra) >= end) return false;
  out = extra == 0 ? b : static_cast<char32_t>(b & (0x3F >> extra));
  for (int i = 1; i <= extra; ++i) out = out << 6 | (d[at + static_cast<std::size_t>(i)] & 0x3Fu);
  at += static_cast<std::size_t>(extra) + 1;
  return true;
}

Psf Parse(const std::string& path, const std::vector<std::uint8_t>& d) {
  Psf psf;
  std::size_t table = 0;
  bool hasTable = false;
  bool version2 = false;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    const std::uint8_t mode = d[2];
    psf.glyphCount = (mode & 0x01) != 0 ? 512 : 256;
    hasTable = (mode & 0x06) != 0;
    psf.width = 8;
    psf.height = d[3];
    psf.bytesPerGlyph = d[3];
    table = 4;
  } else if (d.size() >= 32 && Le32(d, 0) == 0x864AB572u) {
    version2 = true;
    table = Le32(d, 8);
    hasTable = (Le32(d, 12) & 1) != 0;
    psf.glyphCount = static_cast<int>(Le32(d, 16));
    psf.bytesPerGlyph = static_cast<int>(Le32(d, 20));
    psf.height = static_cast<int>(Le32(d, 24));
    psf.width = static_cast<int>(Le32(d, 28));
  } else {
    Fail(path, "not a PSF console font");
  }
  if (psf.width != 8 || psf.height != td::kGlyphHeight || psf.bytesPerGlyph != psf.height)
    Fail(path, "must be an 8 x 16 font, is " + std::to_string(psf.width) + " x " + std::to_string(psf.height));
  if (!hasTable) Fail(path, "has no Unicode table");
  const std::size_t glyphBytes = static_cast<std::size_t>(psf.glyphCount) * psf.bytesPerGlyph;
  if (table + glyphBytes > d.size()) Fail(path, "shorter than its glyphs");
  psf.glyphs.assign(d.begin() + static_cast<std::ptrdiff_t>(table),
                    d.begin() + static_cast<std::ptrdiff_t>(table + glyphBytes));

  // The table: for each glyph, the values it shows, then a terminator;
  // sequences (combining characters) after a separator are skipped.
  std::size_t at = table + glyphBytes;
  for (int g = 0; g < psf.glyphCount; ++g) {
    bool inSequence = false;
    for (;;) {
      if (version2) {
        if (at >= d.size()) Fail(path, "Unicode table ends early");
        if (d[at] == 0xFF) { ++at; break; }
        if (d[at] == 0xFE) { inSequence = true; ++at; continue; }
        char32_t c = 0;
        if (!Utf8(d, at, d.size(), c)) Fail(path, "malformed UTF-8 in the Unicode table");
        if (!inSequence) psf.byCode.emplace(c, g);
      } else {
        if (at + 2 > d.size()) Fail(path, "Unicode table ends early");
        const char32_t c = d[at] | d[at + 1] << 8;
        at += 2;
        if (c == 0xFFFF) break;
        if (c == 0xFFFE) { inSequence = true; continue; }
        if (!inSequence) psf.byCode.emplace(c, g);
      }
    }
  }
  return psf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: embed_font <out.cpp> <font.psf[.gz]>...\n");
    return 2;
  }
  std::vector<std::string> names;
  std::vector<Psf> fonts;
  for (int i = 2; i < argc; ++i) {
    names.emplace_back(argv[i]);
    fonts.push_back(Parse(names.back(), ReadAll(names.back())));
  }

  std::array<td::GlyphRows, 256> font{};
  std::string missing;
  for (int code = 0; code < 256; ++code) {
    const char32_t want = kCodePage437[static_cast<std::size_t>(code)];
    if (want == 0) continue;  // blank
    const std::uint8_t* rows = nullptr;
    for (const Psf& psf : fonts) {
      auto found = psf.byCode.find(want);
      if (found == psf.byCode.end() && Alternative(want) != 0) found = psf.byCode.find(Alternative(want));
      if (found == psf.byCode.end()) continue;
      rows = &psf.glyphs[static_cast<std::size_t>(found->second) * psf.bytesPerGlyph];
      break;
    }
    if (rows == nullptr) {
      // The dialogue's characters (printable ASCII) must all be there.
      if (code >= 0x20 && code < 0x7F) Fail(names[0], "has no glyph for '" + std::string(1, char(code)) + "'");
      char hex[8];
      std::snprintf(hex, sizeof hex, " %02X", code);
      missing += hex;
      continue;  // shown blank
    }
    const bool lineDrawing = code >= 0xC0 && code <= 0xDF;
    for (int y = 0; y < td::kGlyphHeight; ++y) {
      const std::uint16_t eight = rows[y];
      font[static_cast<std::size_t>(code)][static_cast<std::size_t>(y)] =
          static_cast<std::uint16_t>(eight << 1 | (lineDrawing ? (eight & 1) : 0));
    }
  }

  std::ofstream out(argv[1]);
  out << "// Generated by tools/embed_font from";
  for (const std::string& name : names) out << " " << name.substr(name.find_last_of('/') + 1);
  out << "; do not edit.\n";
  if (!missing.empty()) out << "// Not in the fonts, shown blank:" << missing << "\n";
  out << "#include \"vga/text_font.h\"\n\nnamespace td {\n\n"
      << "const std::array<GlyphRows, 256> TextFont{{\n";
  for (int code = 0; code < 256; ++code) {
    out << "    {{";
    for (int y = 0; y < td::kGlyphHeight; ++y) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%03X", font[static_cast<std::size_t>(code)][static_cast<std::size_t>(y)]);
      out << (y ? ", " : "") << hex;
    }
    out << "}},\n";
  }
  out << "}};\n\n}  // namespace td\n";
  out.close();
  if (!out) Fail(argv[1], "cannot write");
  return 0;
}
