// PCX pictures: the 128-byte header, the run-length coded rows, and the two palettes (16
// colours in the header, 256 after a marker byte at the end of the file).
//
// Supported: versions 0 to 5; 1 bit per pixel in 1 to 4 planes, 2, 4 or 8 bits per pixel
// in one plane (colour indices), and 8 bits per pixel in 3 or 4 planes (red, green, blue
// and an ignored fourth plane). Rows are coded one after the other as one stream: a run
// that passes the end of a row (or of a plane within it) goes on into the next, as
// several writers produce them; the padding bytes of a row beyond its pixels (an odd
// bytes-per-line count too) are decoded and dropped. A file that ends early gives the
// rows that were complete.
//
// The reader works on the file's bytes in memory and never reads outside them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "console/bitmap.h"
#include "console/video_adapter.h"

namespace pcx {

inline constexpr std::size_t kHeaderBytes = 128;
// The first byte of every PCX file.
inline constexpr std::uint8_t kPcxMarker = 10;
// The byte in front of the 768-byte palette at the end of a 256-colour file.
inline constexpr std::uint8_t kPalette256Marker = 12;

enum class PixelFormat {
  Indexed,  // colour indices, 2 to 256 colours
  Rgb,      // red, green and blue bytes per pixel
};

struct PcxHeader {
  int version = 0;
  int encoding = 1;  // 1 run-length coded, 0 stored as they are
  int bits_per_pixel = 1;
  int planes = 1;
  int x_min = 0;
  int y_min = 0;
  int x_max = 0;
  int y_max = 0;
  int bytes_per_line = 0;  // per plane
  std::array<pc::Rgb, 16> palette16{};
};

enum class PcxStatus {
  Ok,
  NotPcx,       // too short for a header, or the first byte is not the PCX marker
  BadHeader,    // an unknown version or encoding, no pixels, too few bytes per line
  Unsupported,  // a depth and plane count this reader does not know
};

class PcxReader {
 public:
  // Reads the header of the file's bytes, which must outlive the reader.
  static PcxStatus Open(std::span<const std::uint8_t> file, PcxReader& reader);

  const PcxHeader& header() const { return header_; }
  int width_px() const { return width_px_; }
  int height_px() const { return height_px_; }
  PixelFormat format() const { return format_; }
  int colors() const { return colors_; }  // colour indices of an indexed picture

  // Bytes that NextRow writes: one index per pixel, or three bytes per pixel for RGB.
  std::size_t row_bytes_out() const;

  // Decodes the next row into `out` (at least row_bytes_out() bytes). False when the
  // file ended before the row was complete, or all rows have been read.
  bool NextRow(std::uint8_t* out);
  // Decodes the next row and drops it, for rows above the screen.
  bool SkipRow();
  int rows_read() const { return rows_read_; }

 private:
  bool FillPlanes();

  std::span<const std::uint8_t> data_;  // the coded rows, up to the 256-colour palette
  std::size_t pos_ = 0;
  PcxHeader header_;
  int width_px_ = 0;
  int height_px_ = 0;
  PixelFormat format_ = PixelFormat::Indexed;
  int colors_ = 2;
  std::size_t plane_row_bytes_ = 0;  // planes x bytes per line
  std::vector<std::uint8_t> planes_;  // the row as coded, plane after plane
  int run_left_ = 0;                  // of a run that went on past the last row
  std::uint8_t run_value_ = 0;
  int rows_read_ = 0;
};

// The file's 16-colour header palette as colours. Nothing for a version 3 file (written
// without palette information) and for RGB pictures. The two colours of a 1-bit picture
// whose header gives both the same colour (left blank by the writer) are black and white.
std::optional<std::array<pc::Rgb, 16>> HeaderPalette(std::span<const std::uint8_t> file);

// The 256-colour palette at the end of the file, after its marker byte. Nothing when the
// file is too short to hold a header and a palette or the marker byte is not there.
std::optional<std::array<pc::Rgb, 256>> TrailingPalette(std::span<const std::uint8_t> file);

// A whole picture decoded, for checks and measurements.
struct DecodedPicture {
  int width_px = 0;
  int height_px = 0;
  PixelFormat format = PixelFormat::Indexed;
  int rows_complete = 0;
  std::vector<std::uint8_t> pixels;  // row by row; rows past rows_complete are 0
};

// Pictures of more pixels than this are refused by DecodePicture (the drawing below
// decodes row by row and needs no such limit).
inline constexpr std::size_t kMaxDecodedPixels = 16u * 1024u * 1024u;

PcxStatus DecodePicture(std::span<const std::uint8_t> file, DecodedPicture& picture);

// Draws the picture with its upper-left corner at (x, y) into the bitmap, clipped at its
// edges; rows are decoded only down to the bitmap's last row. Indexed pixels are written
// as they are (the bitmap keeps the indices its colours have); RGB pixels take the index
// of the nearest colour of `palette` among the bitmap's colours. Returns the status of
// the header; a file that ends early draws the rows that were complete.
PcxStatus DrawPicture(std::span<const std::uint8_t> file, pc::Bitmap& bitmap, int x, int y,
                      const pc::VideoAdapter& palette);

}  // namespace pcx
