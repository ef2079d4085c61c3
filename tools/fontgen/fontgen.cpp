// Builds the PC character generator's glyphs from the Linux console fonts at build
// time: for each DOS code page and cell height it takes every glyph from the first listed
// console font (PSF1 or PSF2, gzip-compressed or not) whose Unicode table names the
// glyph's character, and draws the few that none of them has from the unifont .hex
// file, fitted into 8 pixels by the cell height. Writes a C++ source with the tables.
//
//   fontgen OUT.cpp --unifont=FILE --height=8 FONT... --height=14 FONT... --height=16 FONT...
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"

namespace {

constexpr int kGlyphWidthPx = 8;
constexpr int kCodes = 256;

using GlyphRows = std::vector<std::uint8_t>;  // one byte per row, bit 7 the leftmost pixel

bool ReadCompressed(const std::string& path, std::string& data, std::string& error) {
  gzFile file = gzopen(path.c_str(), "rb");  // reads uncompressed files as they are
  if (!file) {
    error = "cannot open " + path;
    return false;
  }
  data.clear();
  char buffer[1 << 16];
  int n;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<std::size_t>(n));
  bool ok = n == 0;
  gzclose(file);
  if (!ok) error = "cannot read " + path;
  return ok;
}

std::uint32_t Le32(std::string_view data, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(data[at + static_cast<std::size_t>(i)]);
  return v;
}

// The glyphs of a console font by the Unicode characters its table gives them.
struct ConsoleFont {
  int height_px = 0;
  std::map<char32_t, GlyphRows> by_char;
};

bool ParsePsf(const std::string& path, std::string_view data, ConsoleFont& font, std::string& error) {
  auto bad = [&](std::string_view why) {
    error = path + ": " + std::string(why);
    return false;
  };
  std::size_t glyphs = 0, glyph_bytes = 0, row_bytes = 1, table_at = 0;
  int width_px = 8;
  bool psf2 = false;
  if (data.size() >= 4 && static_cast<std::uint8_t>(data[0]) == 0x36 && static_cast<std::uint8_t>(data[1]) == 0x04) {
    const auto mode = static_cast<std::uint8_t>(data[2]);
    glyph_bytes = static_cast<std::uint8_t>(data[3]);
    font.height_px = static_cast<int>(glyph_bytes);
    glyphs = (mode & 0x01) ? 512 : 256;
    if (!(mode & 0x02)) return bad("the font has no Unicode table");
    table_at = 4 + glyphs * glyph_bytes;
  } else if (data.size() >= 32 && Le32(data, 0) == 0x864ab572u) {
    psf2 = true;
    const std::uint32_t header = Le32(data, 8), flags = Le32(data, 12);
    glyphs = Le32(data, 16);
    glyph_bytes = Le32(data, 20);
    font.height_px = static_cast<int>(Le32(data, 24));
    width_px = static_cast<int>(Le32(data, 28));
    if (!(flags & 1)) return bad("the font has no Unicode table");
    if (width_px != kGlyphWidthPx) return bad("the font is not 8 pixels wide");
    row_bytes = 1;
    if (glyph_bytes != static_cast<std::size_t>(font.height_px) || glyphs > 4096) return bad("bad glyph size");
    table_at = header + glyphs * glyph_bytes;
    if (header < 32) return bad("bad header");
  } else {
    return bad("not a PSF console font");
  }
  if (font.height_px < 1 || font.height_px > 32 || table_at > data.size()) return bad("truncated font");
  const std::size_t glyphs_at = psf2 ? Le32(data, 8) : 4;

  std::size_t at = table_at;
  for (std::size_t g = 0; g < glyphs && at < data.size(); ++g) {
    GlyphRows rows(glyph_bytes / row_bytes);
    for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = static_cast<std::uint8_t>(data[glyphs_at + g * glyph_bytes + r * row_bytes]);
    bool in_sequence = false;  // combining sequences follow a separator; only single characters count
    if (psf2) {
      while (at < data.size()) {
        const auto b = static_cast<std::uint8_t>(data[at]);
        if (b == 0xFF) { ++at; break; }
        if (b == 0xFE) { in_sequence = true; ++at; continue; }
        std::optional<char32_t> c = pc::DecodeUtf8(data, at);
        if (!c) return bad("bad UTF-8 in the Unicode table");
        if (!in_sequence) font.by_char.emplace(*c, rows);
      }
    } else {
      while (at + 1 < data.size()) {
        const std::uint16_t v = static_cast<std::uint16_t>(static_cast<std::uint8_t>(data[at]) |
                                                           (static_cast<std::uint8_t>(data[at + 1]) << 8));
        at += 2;
        if (v == 0xFFFF) break;
        if (v == 0xFFFE) { in_sequence = true; continue; }
        if (!in_sequence) font.by_char.emplace(v, rows);
      }
    }
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// unifont's glyphs are 16 rows of 8 or 16 pixels; only the characters asked for are kept.
std::map<char32_t, std::vector<std::uint16_t>> ReadUnifont(std::string_view text,
                                                           const std::vector<char32_t>& wanted) {
  std::map<char32_t, std::vector<std::uint16_t>> found;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    char32_t code = 0;
    bool ok = colon > 0 && colon <= 6;
    for (std::size_t i = 0; ok && i < colon; ++i) {
      int d = HexDigit(line[i]);
      ok = d >= 0;
      code = code * 16 + static_cast<char32_t>(d);
    }
    if (!ok) continue;
    bool want = false;
    for (char32_t w : wanted) want = want || w == code;
    if (!want) continue;
    std::string hex = line.substr(colon + 1);
    while (!hex.empty() && (hex.back() == '\r' || hex.back() == ' ')) hex.pop_back();
    const bool wide = hex.size() == 64;
    if (hex.size() != 32 && !wide) continue;
    std::vector<std::uint16_t> rows(16);
    const std::size_t digits = wide ? 4 : 2;
    for (std::size_t r = 0; r < 16 && ok; ++r) {
      std::uint16_t v = 0;
      for (std::size_t i = 0; i < digits && ok; ++i) {
        int d = HexDigit(hex[r * digits + i]);
        ok = d >= 0;
        v = static_cast<std::uint16_t>(v * 16 + d);
      }
      // A 16-pixel glyph is narrowed to 8 by joining each pair of columns.
      if (wide) {
        std::uint16_t narrow = 0;
        for (int c = 0; c < 8; ++c) {
          if (v & (0xC000 >> (2 * c))) narrow = static_cast<std::uint16_t>(narrow | (0x80 >> c));
        }
        v = narrow;
      }
      rows[r] = v;
    }
    if (ok) found[code] = rows;
  }
  return found;
}

// Fits a 16-row unifont glyph into the cell height: 16 as it stands, 14 without its
// top and bottom rows (they are the blank margin in unifont), 8 by joining row pairs.
GlyphRows FitUnifont(const std::vector<std::uint16_t>& rows16, int height_px) {
  GlyphRows out(static_cast<std::size_t>(height_px), 0);
  for (int r = 0; r < height_px; ++r) {
    std::uint16_t v;
    if (height_px == 16) v = rows16[static_cast<std::size_t>(r)];
    else if (height_px == 14) v = rows16[static_cast<std::size_t>(r + 1)];
    else v = static_cast<std::uint16_t>(rows16[static_cast<std::size_t>(2 * r)] | rows16[static_cast<std::size_t>(2 * r + 1)]);
    out[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(v);
  }
  return out;
}

// The characters a console font may file a code's glyph under: its own, then the
// triangles that fonts often give in place of the PC's pointers.
std::vector<char32_t> CharsOfCode(std::uint8_t code) {
  const char32_t c = pc::Cp437ToUnicode(code);
  if (c == 0x25BA) return {c, 0x25B6};  // black right-pointing pointer, or triangle
  if (c == 0x25C4) return {c, 0x25C0};  // black left-pointing pointer, or triangle
  return {c};
}

bool IsBlank(const GlyphRows& rows) {
  for (std::uint8_t row : rows) {
    if (row != 0) return false;
  }
  return true;
}

struct HeightJob {
  int height_px = 0;
  std::vector<std::string> fonts;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: fontgen OUT.cpp --unifont=FILE --height=N FONT... [--height=N FONT...]\n";
    return 2;
  }
  const std::string out_path = argv[1];
  std::string unifont_path;
  std::vector<HeightJob> jobs;
  for (int i = 2; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--unifont=")) {
      unifont_path = std::string(arg.substr(10));
    } else if (arg.starts_with("--height=")) {
      int h = std::atoi(std::string(arg.substr(9)).c_str());
      if (h != 8 && h != 14 && h != 16) {
        std::cerr << "fontgen: cell heights are 8, 14 or 16, not " << arg.substr(9) << "\n";
        return 2;
      }
      jobs.push_back({h, {}});
    } else if (!jobs.empty()) {
      jobs.back().fonts.emplace_back(arg);
    } else {
      std::cerr << "fontgen: a font file before --height: " << arg << "\n";
      return 2;
    }
  }

  std::string error;
  std::map<int, std::vector<ConsoleFont>> fonts_of_height;
  for (const HeightJob& job : jobs) {
    auto& fonts = fonts_of_height[job.height_px];
    for (const std::string& path : job.fonts) {
      std::string data;
      ConsoleFont font;
      if (!ReadCompressed(path, data, error) || !ParsePsf(path, data, font, error)) {
        std::cerr << "fontgen: " << error << "\n";
        return 1;
      }
      if (font.height_px != job.height_px) {
        std::cerr << "fontgen: " << path << " has " << font.height_px << " rows, not " << job.height_px << "\n";
        return 1;
      }
      fonts.push_back(std::move(font));
    }
  }

  // One glyph table per code page and cell height.
  const std::span<const int> code_pages = pc::KnownCodePages();
  std::map<int, std::vector<std::array<GlyphRows, kCodes>>> tables;
  std::map<int, std::vector<std::vector<int>>> missing;  // codes no console font has
  for (const int code_page : code_pages) {
    if (!pc::SetCodePage(code_page)) {
      std::cerr << "fontgen: the C library cannot convert code page " << code_page << "\n";
      return 1;
    }
    for (const auto& [height_px, fonts] : fonts_of_height) {
      auto& table = tables[height_px].emplace_back();
      auto& lacking = missing[height_px].emplace_back();
      for (int code = 0; code < kCodes; ++code) {
        for (char32_t c : CharsOfCode(static_cast<std::uint8_t>(code))) {
          // Some fonts file an empty placeholder under a character they cannot draw.
          const bool blank_char = c == 0x0020 || c == 0x00A0;
          for (const ConsoleFont& font : fonts) {
            auto it = font.by_char.find(c);
            if (it != font.by_char.end() && (blank_char || !IsBlank(it->second))) {
              table[static_cast<std::size_t>(code)] = it->second;
              break;
            }
          }
          if (!table[static_cast<std::size_t>(code)].empty()) break;
        }
        if (table[static_cast<std::size_t>(code)].empty()) lacking.push_back(code);
      }
    }
  }

  std::vector<char32_t> wanted;
  for (std::size_t page = 0; page < code_pages.size(); ++page) {
    pc::SetCodePage(code_pages[page]);
    for (const auto& [h, lacking] : missing) {
      for (int code : lacking[page]) wanted.push_back(pc::Cp437ToUnicode(static_cast<std::uint8_t>(code)));
    }
  }
  if (!wanted.empty()) {
    std::string text;
    if (unifont_path.empty() || !ReadCompressed(unifont_path, text, error)) {
      std::cerr << "fontgen: the console fonts lack some glyphs and unifont cannot be read: "
                << (unifont_path.empty() ? "no --unifont given" : error) << "\n";
      return 1;
    }
    auto unifont = ReadUnifont(text, wanted);
    for (std::size_t page = 0; page < code_pages.size(); ++page) {
      pc::SetCodePage(code_pages[page]);
      for (const auto& [h, lacking] : missing) {
        std::string listed;
        for (int code : lacking[page]) {
          auto it = unifont.find(pc::Cp437ToUnicode(static_cast<std::uint8_t>(code)));
          if (it == unifont.end()) {
            std::cerr << "fontgen: no font has the glyph of code " << code << " in code page "
                      << code_pages[page] << "\n";
            return 1;
          }
          tables[h][page][static_cast<std::size_t>(code)] = FitUnifont(it->second, h);
          listed += " " + std::to_string(code);
        }
        if (!listed.empty()) {
          std::cerr << "fontgen: code page " << code_pages[page] << ", " << h
                    << "-row glyphs from unifont for codes" << listed << "\n";
        }
      }
    }
  }

  std::ostringstream src;
  src << "// Generated by fontgen from the Linux console fonts and unifont; do not edit.\n"
         "#include <cstdint>\n\nnamespace pc::detail {\n";
  for (const auto& [h, pages] : tables) {
    const std::string type = "const std::uint8_t kGlyphRows" + std::to_string(h) + "[" +
                             std::to_string(pages.size()) + "][" + std::to_string(kCodes * h) + "]";
    src << "\nextern " << type << ";\n" << type << " = {\n";
    for (std::size_t page = 0; page < pages.size(); ++page) {
      src << "  {  // code page " << code_pages[page] << "\n";
      for (int code = 0; code < kCodes; ++code) {
        src << "   ";
        for (std::uint8_t row : pages[page][static_cast<std::size_t>(code)]) {
          char buf[8];
          std::snprintf(buf, sizeof buf, " 0x%02X,", row);
          src << buf;
        }
        src << "  // " << code << "\n";
      }
      src << "  },\n";
    }
    src << "};\n";
  }
  src << "\n}  // namespace pc::detail\n";

  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out << src.str();
  if (!out) {
    std::cerr << "fontgen: cannot write " << out_path << "\n";
    return 1;
  }
  return 0;
}
