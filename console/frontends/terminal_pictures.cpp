#include "console/frontends/terminal_pictures.h"

#include <chafa.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <memory>

namespace pc {
namespace {

// The picture library and the runtime it brings are loaded when the terminal first
// draws a graphics screen, not when a program starts: loading them costs more than a
// whole headless run of a short lesson. Without them the terminal shows only the text
// of a graphics screen.
#define ZEL_CHAFA_FUNCTIONS(X) X(chafa_canvas_config_new) X(chafa_canvas_config_set_canvas_mode) X(chafa_canvas_config_set_cell_geometry) X(chafa_canvas_config_set_dither_mode) X(chafa_canvas_config_set_geometry) X(chafa_canvas_config_set_pixel_mode) X(chafa_canvas_config_set_preprocessing_enabled) X(chafa_canvas_config_set_symbol_map) X(chafa_canvas_config_set_work_factor) X(chafa_canvas_config_unref) X(chafa_canvas_draw_all_pixels) X(chafa_canvas_get_char_at) X(chafa_canvas_get_raw_colors_at) X(chafa_canvas_new) X(chafa_canvas_print) X(chafa_canvas_unref) X(chafa_symbol_map_add_by_tags) X(chafa_symbol_map_new) X(chafa_symbol_map_unref) X(chafa_term_db_detect) X(chafa_term_db_get_default) X(chafa_term_db_get_fallback_info) X(chafa_term_info_have_seq) X(chafa_term_info_unref) X(g_string_free)
struct ChafaLibrary {
#define ZEL_CHAFA_POINTER(name) decltype(&::name) name = nullptr;
  ZEL_CHAFA_FUNCTIONS(ZEL_CHAFA_POINTER)
#undef ZEL_CHAFA_POINTER
};

const ChafaLibrary* LoadedChafa() {
  static const ChafaLibrary* const loaded = []() -> const ChafaLibrary* {
    void* handle = ::dlopen("libchafa.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    static ChafaLibrary library;
    bool found = true;
#define ZEL_CHAFA_SYMBOL(name) \
  found = found && (library.name = reinterpret_cast<decltype(library.name)>(::dlsym(handle, #name))) != nullptr;
    ZEL_CHAFA_FUNCTIONS(ZEL_CHAFA_SYMBOL)
#undef ZEL_CHAFA_SYMBOL
    return found ? &library : nullptr;
  }();
  return loaded;
}

const ChafaLibrary& Chafa() { return *LoadedChafa(); }


// The pixels a symbol is chosen on, across and down a cell.
constexpr int kSymbolPx = 8;
// A pixel of the drawing counts this many times more than one of the background when
// a box of pixels becomes one, so that a thin line survives being scaled down.
constexpr int kInkWeight = 8;

struct ChafaDeleter {
  void operator()(ChafaCanvasConfig* p) const { Chafa().chafa_canvas_config_unref(p); }
  void operator()(ChafaCanvas* p) const { Chafa().chafa_canvas_unref(p); }
  void operator()(ChafaSymbolMap* p) const { Chafa().chafa_symbol_map_unref(p); }
  void operator()(ChafaTermInfo* p) const { Chafa().chafa_term_info_unref(p); }
  void operator()(GString* p) const { Chafa().g_string_free(p, TRUE); }
};
template <typename T>
using Owned = std::unique_ptr<T, ChafaDeleter>;

// The colour that wins a box of pixels: the drawing over the background, and among the
// colours of the drawing the rarest, so that a line beside a filled area keeps its
// colour too.
Rgb BoxColour(const RgbImage& picture, int x0, int x1, int y0, int y1, Rgb background) {
  struct Count {
    Rgb rgb;
    int pixels;
  };
  std::array<Count, 16> inks{};
  std::size_t used = 0;
  int background_pixels = 0;
  int ink_pixels = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const Rgb rgb = picture.At(x, y);
      if (rgb == background) {
        ++background_pixels;
        continue;
      }
      ++ink_pixels;
      std::size_t i = 0;
      while (i < used && !(inks[i].rgb == rgb)) ++i;
      if (i == used) {
        if (used == inks.size()) continue;  // a box of more colours than that: the first ones
        inks[used++] = {rgb, 0};
      }
      ++inks[i].pixels;
    }
  }
  if (used == 0 || ink_pixels * kInkWeight < background_pixels) return background;
  return std::min_element(inks.begin(), inks.begin() + static_cast<std::ptrdiff_t>(used),
                          [](const Count& a, const Count& b) { return a.pixels < b.pixels; })
      ->rgb;
}

// `picture` as RGBA bytes of `width` x `height` pixels, each the winner of its box.
std::vector<std::uint8_t> Resampled(const RgbImage& picture, int width, int height, Rgb background) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  const int pw = std::max(picture.width_px, 1);
  const int ph = std::max(picture.height_px, 1);
  // The box of picture columns under each column of the result.
  std::vector<std::array<int, 2>> columns(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    const int x0 = std::min(x * pw / width, pw - 1);
    columns[static_cast<std::size_t>(x)] = {x0, std::max(x0 + 1, (x + 1) * pw / width)};
  }
  std::size_t at = 0;
  for (int y = 0; y < height; ++y) {
    const int y0 = std::min(y * ph / height, ph - 1);
    const int y1 = std::max(y0 + 1, (y + 1) * ph / height);
    for (const auto& [x0, x1] : columns) {
      Rgb rgb = background;
      if (!picture.pixels.empty()) {
        rgb = x1 - x0 == 1 && y1 - y0 == 1 ? picture.At(x0, y0) : BoxColour(picture, x0, x1, y0, y1, background);
      }
      out[at++] = rgb.r;
      out[at++] = rgb.g;
      out[at++] = rgb.b;
      out[at++] = 0xFF;
    }
  }
  return out;
}

ChafaSymbolTags TagsOf(SymbolSet symbols) {
  const auto common = static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID |
                                                   CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER |
                                                   CHAFA_SYMBOL_TAG_QUAD | CHAFA_SYMBOL_TAG_HALF);
  switch (symbols) {
    case SymbolSet::Blocks:
      return common;
    case SymbolSet::Sextants:
      return static_cast<ChafaSymbolTags>(common | CHAFA_SYMBOL_TAG_SEXTANT | CHAFA_SYMBOL_TAG_DIAGONAL);
    case SymbolSet::Ascii:
      break;
  }
  return static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_ASCII | CHAFA_SYMBOL_TAG_SPACE);
}

Owned<ChafaCanvasConfig> NewConfig(int cols, int rows) {
  Owned<ChafaCanvasConfig> config(Chafa().chafa_canvas_config_new());
  Chafa().chafa_canvas_config_set_geometry(config.get(), cols, rows);
  Chafa().chafa_canvas_config_set_canvas_mode(config.get(), CHAFA_CANVAS_MODE_TRUECOLOR);
  Chafa().chafa_canvas_config_set_dither_mode(config.get(), CHAFA_DITHER_MODE_NONE);
  Chafa().chafa_canvas_config_set_preprocessing_enabled(config.get(), FALSE);
  return config;
}

Rgb Unpacked(guint32 packed) {
  return {static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 8),
          static_cast<std::uint8_t>(packed)};
}

int Distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r;
  const int dg = a.g - b.g;
  const int db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// A colour the library mixed for a part of a cell, as the nearest of the colours drawn
// there: the display shows none but its palette's, and a thin line mixed with the
// background would fade. Only a part of nothing but background stays background.
Rgb Snapped(Rgb mixed, const std::vector<Rgb>& present, Rgb background) {
  if (mixed == background || present.empty()) return mixed == background ? mixed : background;
  return *std::min_element(present.begin(), present.end(),
                           [&](Rgb a, Rgb b) { return Distance(a, mixed) < Distance(b, mixed); });
}

}  // namespace

std::vector<SymbolCell> PictureAsSymbols(const RgbImage& picture, Rgb background, int cols, int rows,
                                         SymbolSet symbols) {
  std::vector<SymbolCell> cells;
  if (cols <= 0 || rows <= 0 || !LoadedChafa()) return cells;
  const int width = cols * kSymbolPx;
  const int height = rows * kSymbolPx;
  const std::vector<std::uint8_t> rgba = Resampled(picture, width, height, background);

  Owned<ChafaSymbolMap> map(Chafa().chafa_symbol_map_new());
  Chafa().chafa_symbol_map_add_by_tags(map.get(), TagsOf(symbols));
  Owned<ChafaCanvasConfig> config = NewConfig(cols, rows);
  Chafa().chafa_canvas_config_set_symbol_map(config.get(), map.get());
  Chafa().chafa_canvas_config_set_work_factor(config.get(), 0.5f);
  Owned<ChafaCanvas> canvas(Chafa().chafa_canvas_new(config.get()));
  Chafa().chafa_canvas_draw_all_pixels(canvas.get(), CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), width, height,
                               width * 4);
  cells.reserve(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
  std::vector<Rgb> present;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      // The colours of the cell's pixels but the background.
      present.clear();
      for (int py = y * kSymbolPx; py < (y + 1) * kSymbolPx; ++py) {
        for (int px = x * kSymbolPx; px < (x + 1) * kSymbolPx; ++px) {
          const std::uint8_t* p = &rgba[(static_cast<std::size_t>(py) * static_cast<std::size_t>(width) +
                                         static_cast<std::size_t>(px)) * 4];
          const Rgb rgb{p[0], p[1], p[2]};
          if (rgb != background && std::find(present.begin(), present.end(), rgb) == present.end()) {
            present.push_back(rgb);
          }
        }
      }
      gint fg = 0;
      gint bg = 0;
      Chafa().chafa_canvas_get_raw_colors_at(canvas.get(), x, y, &fg, &bg);
      SymbolCell cell{Chafa().chafa_canvas_get_char_at(canvas.get(), x, y), Snapped(Unpacked(static_cast<guint32>(fg)), present, background),
                      Snapped(Unpacked(static_cast<guint32>(bg)), present, background)};
      if (cell.glyph == U' ') cell.fg = cell.bg;
      cells.push_back(cell);
    }
  }
  return cells;
}

std::string PictureAsPixelImage(const RgbImage& picture, Rgb background, int cols, int rows, int cell_width_px,
                                int cell_height_px, PixelProtocol protocol) {
  if (cols <= 0 || rows <= 0 || picture.width_px <= 0 || picture.height_px <= 0 || !LoadedChafa()) return {};
  Owned<ChafaCanvasConfig> config = NewConfig(cols, rows);
  // Sixel images in the 256 colours of the terminal palette, each of the PC's colours
  // near one of them: a palette made for each picture may leave out a colour drawn on a
  // small part of it.
  if (protocol == PixelProtocol::Sixel) Chafa().chafa_canvas_config_set_canvas_mode(config.get(), CHAFA_CANVAS_MODE_INDEXED_256);
  Chafa().chafa_canvas_config_set_cell_geometry(config.get(), cell_width_px, cell_height_px);
  Chafa().chafa_canvas_config_set_pixel_mode(config.get(), protocol == PixelProtocol::Sixel   ? CHAFA_PIXEL_MODE_SIXELS
                                                   : protocol == PixelProtocol::Kitty ? CHAFA_PIXEL_MODE_KITTY
                                                                                      : CHAFA_PIXEL_MODE_ITERM2);
  Owned<ChafaCanvas> canvas(Chafa().chafa_canvas_new(config.get()));
  // Brought to the image's size here, the drawing winning over the background, so
  // that the library has nothing left to scale and a thin line keeps its colour.
  const int width = cols * cell_width_px;
  const int height = protocol == PixelProtocol::Sixel ? std::max(rows * cell_height_px / 6 * 6, 6)
                                                      : rows * cell_height_px;
  const std::vector<std::uint8_t> rgba = Resampled(picture, width, height, background);
  Chafa().chafa_canvas_draw_all_pixels(canvas.get(), CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), width, height, width * 4);
  Owned<ChafaTermInfo> info(Chafa().chafa_term_db_get_fallback_info(Chafa().chafa_term_db_get_default()));
  Owned<GString> printed(Chafa().chafa_canvas_print(canvas.get(), info.get()));
  return std::string(printed->str, printed->len);
}

std::optional<PixelProtocol> ImageProtocolOfEnvironment(char** envp) {
  if (!LoadedChafa()) return std::nullopt;
  Owned<ChafaTermInfo> info(Chafa().chafa_term_db_detect(Chafa().chafa_term_db_get_default(), envp));
  if (!info) return std::nullopt;
  if (Chafa().chafa_term_info_have_seq(info.get(), CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) return PixelProtocol::Kitty;
  if (Chafa().chafa_term_info_have_seq(info.get(), CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE)) return PixelProtocol::Iterm;
  return std::nullopt;
}

}  // namespace pc
