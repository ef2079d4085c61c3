/*
 * Decodes PCX data held in memory one row at a time and turns it into colour indices or RGB bytes.
 * PcxReader::Open checks the header and fixes the geometry; after that FillPlanes unpacks the
 * coded bytes of a row into planes_, and NextRow converts them to pixels. Rows can only be read
 * forwards, because the stream position and any unfinished run carry over from one row to the
 * next. DecodePicture collects the rows into a buffer, while DrawPicture clips them and fits their
 * colours to a bitmap.
 */
#include "pcxview/pcx_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace pcx {
namespace {

// The 256-colour palette: its marker byte and 256 red, green, blue triples.
constexpr std::size_t kPalette256Bytes = 1 + 3 * 256;
// Where the 16-colour palette lies in the header.
constexpr std::size_t kHeaderPaletteOffset = 16;
// Version 3 files were written without palette information.
constexpr int kVersionWithoutPalette = 3;

// Reads a 16-bit value stored low byte first: 0x40, 0x01 gives 320. The caller makes sure that
// offset + 1 lies inside the file; Open does so with its check against kHeaderBytes.
int Word(std::span<const std::uint8_t> file, std::size_t offset) {
  return file[offset] | (file[offset + 1] << 8);
}

// A byte of one plane as the eight pixels it holds, one byte each, leftmost first in
// memory: OR-ing the planes' values, each shifted by its plane number, gives eight
// colour indices at once.
struct ExpandTables {
  std::array<std::uint64_t, 256> bits1{};  // 1 bit a pixel: 8 pixels
  std::array<std::uint32_t, 256> bits2{};  // 2 bits a pixel: 4 pixels
};

// Gives the byte of the word that lies at address `pixel` once the word is copied to memory. Pixel
// 0 of 8 is byte 0 on a little-endian machine and byte 7, the top one, on a big-endian machine.
constexpr int BytePosition(int pixel, int pixels_per_word) {
  return std::endian::native == std::endian::little ? pixel : pixels_per_word - 1 - pixel;
}

// The highest bits of a coded byte are the leftmost pixels. In bits1, 0x81 sets pixels 0 and 7 to
// 1; in bits2, 0x1B (00 01 10 11) becomes the pixels 0, 1, 2, 3.
constexpr ExpandTables MakeExpandTables() {
  ExpandTables t{};
  for (int b = 0; b < 256; ++b) {
    std::uint64_t v1 = 0;
    for (int i = 0; i < 8; ++i) {
      if (b & (0x80 >> i)) v1 |= std::uint64_t{1} << (8 * BytePosition(i, 8));
    }
    t.bits1[static_cast<std::size_t>(b)] = v1;
    std::uint32_t v2 = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint32_t index = static_cast<std::uint32_t>((b >> (6 - 2 * i)) & 3);
      v2 |= index << (8 * BytePosition(i, 4));
    }
    t.bits2[static_cast<std::size_t>(b)] = v2;
  }
  return t;
}

constexpr ExpandTables kExpand = MakeExpandTables();

}  // namespace

// The reader is reset first, so one object can be opened on several files in turn without keeping
// a position or a run from the last. It keeps a view of the bytes, not a copy.
PcxStatus PcxReader::Open(std::span<const std::uint8_t> file, PcxReader& reader) {
  reader = PcxReader();
  if (file.size() < kHeaderBytes || file[0] != kPcxMarker) return PcxStatus::NotPcx;
  PcxHeader& h = reader.header_;
  h.version = file[1];
  h.encoding = file[2];
  h.bits_per_pixel = file[3];
  h.x_min = Word(file, 4);
  h.y_min = Word(file, 6);
  h.x_max = Word(file, 8);
  h.y_max = Word(file, 10);
  for (std::size_t i = 0; i < 16; ++i) {
    const std::size_t at = kHeaderPaletteOffset + 3 * i;
    h.palette16[i] = {file[at], file[at + 1], file[at + 2]};
  }
  h.planes = file[65];
  h.bytes_per_line = Word(file, 66);
  if (h.version > 5 || h.encoding > 1) return PcxStatus::BadHeader;

  const int bpp = h.bits_per_pixel;
  const int planes = h.planes;
  // Each plane adds one bit to the index, so 4 planes of 1 bit give 16 colours. RGB pictures have
  // no indices and report 0 colours.
  if (bpp == 1 && planes >= 1 && planes <= 4) {
    reader.colors_ = 1 << planes;
  } else if ((bpp == 2 || bpp == 4 || bpp == 8) && planes == 1) {
    reader.colors_ = 1 << bpp;
  } else if (bpp == 8 && (planes == 3 || planes == 4)) {
    reader.format_ = PixelFormat::Rgb;
    reader.colors_ = 0;
  } else {
    return PcxStatus::Unsupported;
  }

  // Both corners belong to the picture, so x from 0 to 319 is 320 pixels. The cap below (40 bytes
  // a line hold 320 pixels at 1 bit) also keeps NextRow's reads within each plane's share of the
  // row.
  const int width = h.x_max - h.x_min + 1;
  const int height = h.y_max - h.y_min + 1;
  if (width <= 0 || height <= 0 || h.bytes_per_line == 0) return PcxStatus::BadHeader;
  // A line shorter than the picture is wide holds the pixels it has room for.
  reader.width_px_ = std::min(width, h.bytes_per_line * 8 / bpp);
  reader.height_px_ = height;
  if (reader.width_px_ <= 0) return PcxStatus::BadHeader;

  std::size_t data_end = file.size();
  // The palette is cut off so that its bytes are not decoded as pixels when the rows end early.
  // TrailingPalette has checked that a header and a palette both fit, so data_end stays at or
  // above kHeaderBytes.
  if (bpp == 8 && planes == 1 && TrailingPalette(file)) data_end -= kPalette256Bytes;
  reader.data_ = file.subspan(kHeaderBytes, data_end - kHeaderBytes);
  reader.plane_row_bytes_ = static_cast<std::size_t>(planes) * static_cast<std::size_t>(h.bytes_per_line);
  reader.planes_.assign(reader.plane_row_bytes_ + 8, 0);  // room for whole words at the end
  return PcxStatus::Ok;
}

// Uses the capped width, without the padding, and counts three bytes a pixel for RGB even when the
// file has a fourth plane.
std::size_t PcxReader::row_bytes_out() const {
  const std::size_t width = static_cast<std::size_t>(width_px_);
  return format_ == PixelFormat::Rgb ? 3 * width : width;
}

// Unpacks the next plane_row_bytes_ bytes of the stream into planes_, paying no attention to where
// one plane ends and the next begins. rows_read_ counts complete rows only; after a false return
// planes_ may hold part of a row.
bool PcxReader::FillPlanes() {
  if (rows_read_ >= height_px_) return false;
  std::uint8_t* row = planes_.data();
  const std::size_t need = plane_row_bytes_;
  std::size_t filled = 0;
  const std::uint8_t* data = data_.data();
  const std::size_t end = data_.size();
  std::size_t pos = pos_;
  if (header_.encoding == 0) {
    const std::size_t n = std::min(need, end - pos);
    std::memcpy(row, data + pos, n);
    pos_ = pos + n;
    if (n < need) return false;
    ++rows_read_;
    return true;
  }
  // A run left over from the row before (a run may cross the end of a row).
  if (run_left_ > 0) {
    // One run may cover several rows. With rows of 20 bytes, a run of 63 fills three of them and
    // leaves 3 bytes for the fourth, each call taking at most one row's worth.
    const std::size_t n = std::min(static_cast<std::size_t>(run_left_), need);
    std::memset(row, run_value_, n);
    filled = n;
    run_left_ -= static_cast<int>(n);
  }
  while (filled < need) {
    // Past this test data[pos + 1] is known to exist, which the run code below relies on. A single
    // last byte without both top bits set is still a pixel byte and may complete the row.
    if (end - pos < 2) {
      // The last byte of the file, or none: a run's count there has no value.
      if (pos >= end || (data[pos] & 0xC0) == 0xC0) {
        pos_ = end;
        return false;
      }
      row[filled++] = data[pos++];
      continue;
    }
    const std::uint8_t b = data[pos];
    // Only a byte with both top bits set starts a run: 0xC5, 0x07 stands for five bytes of 7,
    // while 0x3F stands for itself.
    if ((b & 0xC0) != 0xC0) {
      row[filled++] = b;
      ++pos;
      continue;
    }
    // The count may be 0 (byte 0xC0). Such a pair is consumed and writes nothing, and the loop
    // goes on with the byte after it.
    const std::size_t count = b & 0x3F;
    const std::uint8_t value = data[pos + 1];
    pos += 2;
    if (count == 1) {  // a byte that could not stand alone, the most frequent run
      row[filled++] = value;
      continue;
    }
    // Cuts the run at the end of the row: with 38 of 40 bytes filled, a run of 5 writes 2 here and
    // leaves 3 in run_left_ for the next call.
    const std::size_t n = std::min(count, need - filled);
    // Runs are short (at most 63 bytes): whole words of the value are stored, the last
    // one reaching at most 7 bytes past the run, into bytes written next or into the
    // row's spare room.
    const std::uint64_t word = 0x0101010101010101u * value;
    for (std::size_t k = 0; k < n; k += 8) std::memcpy(row + filled + k, &word, 8);
    // Advances by the run's length, not by the bytes stored. A run of 10 stores two words, 16
    // bytes, and the next write starts over the 6 surplus ones.
    filled += n;
    if (n < count) {
      run_left_ = static_cast<int>(count - n);
      run_value_ = value;
    }
  }
  pos_ = pos;
  ++rows_read_;
  return true;
}

// Coded rows have no fixed length, so the start of the next row is known only after decoding this
// one. Skipping saves just the conversion to pixels.
bool PcxReader::SkipRow() { return FillPlanes(); }

// Nothing is written to `out` when the result is false. Within planes_ the planes lie
// bytes_per_line apart, so any padding is stepped over by using bpl, not the width, as the
// distance.
bool PcxReader::NextRow(std::uint8_t* out) {
  if (!FillPlanes()) return false;
  const std::size_t width = static_cast<std::size_t>(width_px_);
  const std::size_t bpl = static_cast<std::size_t>(header_.bytes_per_line);
  const std::uint8_t* row = planes_.data();
  const int bpp = header_.bits_per_pixel;
  const int planes = header_.planes;

  if (format_ == PixelFormat::Rgb) {
    const std::uint8_t* r = row;
    const std::uint8_t* g = row + bpl;
    const std::uint8_t* b = row + 2 * bpl;
    for (std::size_t i = 0; i < width; ++i) {
      out[3 * i] = r[i];
      out[3 * i + 1] = g[i];
      out[3 * i + 2] = b[i];
    }
    return true;
  }
  switch (bpp) {
    case 8:
      std::memcpy(out, row, width);
      return true;
    case 4:
      for (std::size_t i = 0; i < width; ++i) {
        // The high half of the byte is the left pixel: 0xA3 gives 10, then 3.
        const std::uint8_t byte = row[i >> 1];
        out[i] = (i & 1) ? (byte & 0x0F) : (byte >> 4);
      }
      return true;
    case 2: {
      // Whole bytes go through the table, and the last one to three pixels are written singly so
      // that nothing lands past the width. At width 6, one table entry gives pixels 0 to 3, and
      // pixels 4 and 5 come from the second byte with shifts of 6 and 4.
      const std::size_t whole = width / 4;
      for (std::size_t j = 0; j < whole; ++j) {
        const std::uint32_t v = kExpand.bits2[row[j]];
        std::memcpy(out + 4 * j, &v, 4);
      }
      for (std::size_t i = 4 * whole; i < width; ++i) out[i] = (row[i >> 2] >> (6 - 2 * (i & 3))) & 3;
      return true;
    }
    default:
      break;
  }
  // One bit a pixel in 1 to 4 planes.
  const std::size_t bytes = (width + 7) / 8;
  const std::size_t whole = width / 8;
  for (std::size_t j = 0; j < bytes; ++j) {
    std::uint64_t v = kExpand.bits1[row[j]];
    // Each byte of a table entry is 0 or 1, so a shift of at most 3 stays within its own pixel. A
    // pixel set in planes 0 and 2 gets index 1 + 4 = 5.
    for (int p = 1; p < planes; ++p) v |= kExpand.bits1[row[static_cast<std::size_t>(p) * bpl + j]] << p;
    if (j < whole) {
      std::memcpy(out + 8 * j, &v, 8);
    } else {
      // The last byte may hold fewer than eight pixels of the picture: at width 10 only 2 of its 8
      // are copied, because `out` need not have room for the rest.
      std::uint8_t last[8];
      std::memcpy(last, &v, 8);
      std::memcpy(out + 8 * j, last, width - 8 * j);
    }
  }
  return true;
}

// Goes through Open, so a file the reader refuses gives no palette either. A 256-colour picture
// still gets the 16 entries of its header.
std::optional<std::array<pc::Rgb, 16>> HeaderPalette(std::span<const std::uint8_t> file) {
  PcxReader reader;
  if (PcxReader::Open(file, reader) != PcxStatus::Ok) return std::nullopt;
  if (reader.header().version == kVersionWithoutPalette || reader.format() == PixelFormat::Rgb) {
    return std::nullopt;
  }
  std::array<pc::Rgb, 16> palette = reader.header().palette16;
  if (reader.colors() == 2 && palette[0] == palette[1]) {
    palette[0] = {0, 0, 0};
    palette[1] = {0xFF, 0xFF, 0xFF};
  }
  return palette;
}

std::optional<std::array<pc::Rgb, 256>> TrailingPalette(std::span<const std::uint8_t> file) {
  // The shortest file accepted is 128 + 769 = 897 bytes, which puts the marker right after the
  // header. The depth is not looked at here; Open tests it before it relies on the result.
  if (file.size() < kHeaderBytes + kPalette256Bytes) return std::nullopt;
  const std::size_t at = file.size() - kPalette256Bytes;
  if (file[at] != kPalette256Marker) return std::nullopt;
  std::array<pc::Rgb, 256> palette{};
  for (std::size_t i = 0; i < 256; ++i) {
    const std::size_t c = at + 1 + 3 * i;
    palette[i] = {file[c], file[c + 1], file[c + 2]};
  }
  return palette;
}

PcxStatus DecodePicture(std::span<const std::uint8_t> file, DecodedPicture& picture) {
  // The pixel buffer of an earlier picture is used again.
  std::vector<std::uint8_t> pixels = std::move(picture.pixels);
  picture = DecodedPicture();
  PcxReader reader;
  if (PcxStatus status = PcxReader::Open(file, reader); status != PcxStatus::Ok) return status;
  const std::size_t row_bytes = reader.row_bytes_out();
  const std::size_t height = static_cast<std::size_t>(reader.height_px());
  // Checked before the buffer is sized, since a short file can state a huge picture. The limit
  // counts pixels, so an RGB picture may take three times as many bytes. On this return `picture`
  // is left empty.
  if (static_cast<std::size_t>(reader.width_px()) * height > kMaxDecodedPixels) return PcxStatus::BadHeader;
  picture.width_px = reader.width_px();
  picture.height_px = reader.height_px();
  picture.format = reader.format();
  // Each complete row is written whole; the rows after them are 0.
  pixels.resize(row_bytes * height);
  for (std::size_t y = 0; y < height; ++y) {
    if (!reader.NextRow(pixels.data() + y * row_bytes)) break;
    picture.rows_complete = static_cast<int>(y) + 1;
  }
  // resize keeps what a reused buffer held before, so without this the rows that were not decoded
  // would show parts of the earlier picture.
  std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(picture.rows_complete) * row_bytes),
            pixels.end(), 0);
  picture.pixels = std::move(pixels);
  return PcxStatus::Ok;
}

namespace {

// The index among the first `colors` of the adapter's colours nearest to an RGB colour.
class NearestColor {
 public:
  // Copies the colours once, so later changes to the adapter's palette are not seen. The cap at
  // 256 fits both the array and the byte-sized result.
  NearestColor(const pc::VideoAdapter& adapter, int colors) : colors_(std::min(colors, 256)) {
    for (int i = 0; i < colors_; ++i) palette_[static_cast<std::size_t>(i)] = adapter.ColorRgb(i);
  }
  // Remembers the last colour asked for, so a stretch of equal pixels costs one search. The
  // distance is the sum of the squared differences, at most 3 x 255 x 255 = 195075, and on a tie
  // the lowest index wins.
  std::uint8_t operator()(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const std::uint32_t key = (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
    if (key == last_key_) return last_index_;
    int best = 0;
    int best_distance = std::numeric_limits<int>::max();
    for (int i = 0; i < colors_; ++i) {
      const pc::Rgb c = palette_[static_cast<std::size_t>(i)];
      const int dr = c.r - r, dg = c.g - g, db = c.b - b;
      const int distance = dr * dr + dg * dg + db * db;
      if (distance < best_distance) {
        best_distance = distance;
        best = i;
      }
    }
    last_key_ = key;
    last_index_ = static_cast<std::uint8_t>(best);
    return last_index_;
  }

 private:
  int colors_;
  std::array<pc::Rgb, 256> palette_{};
  // Real keys use 24 bits, so this start value matches no colour and the first call always
  // searches.
  std::uint32_t last_key_ = 0xFFFFFFFF;
  std::uint8_t last_index_ = 0;
};

}  // namespace

PcxStatus DrawPicture(std::span<const std::uint8_t> file, pc::Bitmap& bitmap, int x, int y,
                      const pc::VideoAdapter& palette) {
  PcxReader reader;
  if (PcxStatus status = PcxReader::Open(file, reader); status != PcxStatus::Ok) return status;
  if (bitmap.width <= 0 || bitmap.height <= 0) return PcxStatus::Ok;
  // The columns of the picture that land on the bitmap.
  const long first_col = std::max(0L, -static_cast<long>(x));
  // Columns are counted in the picture. For a picture and a bitmap both 320 wide, x = -10 gives
  // columns 10 to 319, and x = 300 gives columns 0 to 19.
  const long last_col = std::min(static_cast<long>(reader.width_px()), static_cast<long>(bitmap.width) - x);
  const long last_row = std::min(static_cast<long>(reader.height_px()), static_cast<long>(bitmap.height) - y);
  if (first_col >= last_col || last_row <= 0) return PcxStatus::Ok;

  std::vector<std::uint8_t> row(reader.row_bytes_out() + 8);
  NearestColor nearest(palette, bitmap.colors);
  // An index beyond the bitmap's colours keeps only its low bits: 18 on a 16-colour bitmap becomes
  // 2. Copied unchanged, it would name a colour the bitmap does not have.
  const bool wrap = reader.format() == PixelFormat::Indexed && reader.colors() > bitmap.colors;
  const std::uint8_t mask = static_cast<std::uint8_t>(bitmap.colors - 1);  // 2, 4, 16 or 256 colours
  for (long r = 0; r < last_row; ++r) {
    const long screen_y = y + r;
    // Rows above the bitmap still have to pass through the decoder to reach the visible ones; with
    // y = -5 the first five are skipped.
    if (screen_y < 0) {
      if (!reader.SkipRow()) break;
      continue;
    }
    if (!reader.NextRow(row.data())) break;
    // x + first_col is never negative: it is 0 when the left edge is cut off, else x itself.
    std::uint8_t* dest = bitmap.pixels.data() + static_cast<std::size_t>(screen_y) * static_cast<std::size_t>(bitmap.width) +
                         static_cast<std::size_t>(x + first_col);
    const std::size_t count = static_cast<std::size_t>(last_col - first_col);
    if (reader.format() == PixelFormat::Rgb) {
      const std::uint8_t* src = row.data() + 3 * static_cast<std::size_t>(first_col);
      for (std::size_t i = 0; i < count; ++i) dest[i] = nearest(src[3 * i], src[3 * i + 1], src[3 * i + 2]);
    } else if (wrap) {
      const std::uint8_t* src = row.data() + first_col;
      for (std::size_t i = 0; i < count; ++i) dest[i] = src[i] & mask;
    } else {
      std::memcpy(dest, row.data() + first_col, count);
    }
  }
  return PcxStatus::Ok;
}

}  // namespace pcx
