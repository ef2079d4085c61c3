#include "pcxview/picture_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "pcxview/pcx_decoder.h"

namespace pcx {
namespace {

// The monochrome card's graphics page has no mode number of its own.
constexpr int kHerculesPage = -1;

// The display types the program knows. Keep in the same order as the type numbers.
constexpr DisplayType kDisplayTypeTable[kDisplayTypes] = {
    {"CGA 320x200x4", 0x04, 1},
    {"CGA 640x200x2", 0x06, 2},
    {"EGA 320x200x16", 0x0D, 7},
    {"EGA 640x200x16", 0x0E, 8},
    {"EGA 640x350x2", 0x0F, 10},
    {"EGA 640x350x16", 0x10, 9},
    {"VGA 640x480x2", 0x11, 11},
    {"VGA 640x480x16", 0x12, 12},
    {"VGA 320x200x256", 0x13, 13},
    {"Hercules 720x348x2", kHerculesPage, 0},
    {"Tseng 800x600x16", 0x29, 0},
    {"Tseng 640x350x256", 0x2D, 0},
    {"Tseng 640x480x256", 0x2E, 0},
    {"Tseng 800x600x256", 0x30, 0},
    {"Paradise 800x600x16", 0x58, 0},
    {"Paradise 800x600x2", 0x59, 0},
    {"Paradise 640x400x256", 0x5E, 0},
    {"Paradise 640x480x256", 0x5F, 0},
    {"Video7 800x600x16", 0x16, 0},
    {"Video7 640x400x256", 0x1A, 0},
    {"Video7 640x480x256", 0x1B, 0},
    {"Video7 800x600x256", 0x1D, 0},
};

// The type whose palette is the 256 colours at the end of the file.
constexpr int kVga256Type = 8;

// Picture files larger than this are not read: no PCX picture a display can show comes
// near it.
constexpr off_t kMaxFileBytes = 64 * 1024 * 1024;

// On failure `error_number` says why: ENOENT for a name that names no file.
bool ReadWholeFile(const std::string& dos_name, const dosnames::DriveMap& drives,
                   std::vector<std::uint8_t>& bytes, int& error_number) {
  std::optional<std::string> path = dosnames::ResolveExistingPath(dos_name, drives);
  error_number = ENOENT;
  if (!path) return false;
  // Not blocking: a FIFO must not hold the program up before it is seen not to be a file.
  const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  error_number = errno;
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileBytes;
  error_number = ok ? 0 : S_ISDIR(st.st_mode) ? EISDIR : EFBIG;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);  // a file that shrank meanwhile gives what was there
  }
  ::close(fd);
  return ok;
}

std::size_t FirstBlank(std::string_view text, std::size_t from = 0) { return text.find(' ', from); }

}  // namespace

int ReadTailNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  std::uint32_t value = 0;  // wraps; only the low 16 bits count
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ') continue;
    if (c < '0' || c > '9') break;
    value = value * 10u + static_cast<std::uint32_t>(c - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFFu));
}

std::optional<PictureRequest> ReadCommandTail(std::string_view tail) {
  const std::size_t start = tail.find_first_not_of(" \t");
  if (start == std::string_view::npos) return std::nullopt;
  tail.remove_prefix(start);
  const std::size_t p = FirstBlank(tail);
  if (p == std::string_view::npos) return std::nullopt;
  PictureRequest request;
  request.name = std::string(tail.substr(0, p));
  if (request.name.find('.') == std::string::npos) {
    while (!request.name.empty() && request.name.back() == ' ') request.name.pop_back();
    request.name += ".PCX";
  }
  const std::size_t c1 = tail.find(',', p + 1);
  if (c1 == std::string_view::npos) return std::nullopt;
  request.type = ReadTailNumber(tail.substr(p + 1));
  const std::size_t c2 = tail.find(',', c1 + 1);
  if (c2 == std::string_view::npos) return std::nullopt;
  request.x = ReadTailNumber(tail.substr(c1 + 1));
  request.y = ReadTailNumber(tail.substr(c2 + 1));
  const std::size_t c3 = tail.find(',', c2 + 1);
  if (c3 != std::string_view::npos) {
    request.restore = true;
    request.type2 = ReadTailNumber(tail.substr(c3 + 1));
    const std::size_t c4 = tail.find(',', c3 + 1);
    request.mode2 = c4 == std::string_view::npos ? 0 : ReadTailNumber(tail.substr(c4 + 1));
  }
  return request;
}

const DisplayType& DisplayTypeRow(int type) { return kDisplayTypeTable[type]; }

int PictureDisplay::SelectDisplayType(int type) {
  if (type < 0 || type >= kDisplayTypes || kDisplayTypeTable[type].console_mode == 0) {
    return kTypeRefused;
  }
  type_ = type;
  return kOk;
}

int PictureDisplay::SetMode(int mode) {
  if (mode == 0) {
    console_.SelectTextMode(pc::TextScreen::kMaxCols);
    return kOk;
  }
  // No type selected yet: there is no mode to switch to.
  if (mode != 1 || !type_) return kModeRefused;
  const int wanted = kDisplayTypeTable[*type_].console_mode;
  if (console_.mode() == wanted) return kOk;
  return console_.SelectMode(wanted) == pc::ModeStatus::Ok ? kOk : kModeRefused;
}

const std::vector<std::uint8_t>* PictureDisplay::File(const std::string& file_name) {
  if (!read_file_ || read_name_ != file_name) {
    read_name_ = file_name;
    read_file_.emplace();
    if (!ReadWholeFile(file_name, drives_, *read_file_, read_error_)) read_file_.reset();
  }
  return read_file_ ? &*read_file_ : nullptr;
}

std::string PictureDisplay::FileFailure() const {
  if (read_error_ == 0) return "not a PCX picture";
  if (read_error_ == ENOENT) return "not found";
  return std::string("cannot read: ") + std::strerror(read_error_);
}

int PictureDisplay::LoadFilePalette(const std::string& file_name) {
  const std::vector<std::uint8_t>* bytes = type_ ? File(file_name) : nullptr;
  if (bytes == nullptr) return kFileFailed;
  const std::vector<std::uint8_t>& file = *bytes;
  pc::VideoAdapter& video = console_.video();
  if (*type_ == kVga256Type) {
    auto palette = TrailingPalette(file);
    if (!palette) return kNoPalette;
    for (int i = 0; i < 256; ++i) video.SetPaletteRgb(i, (*palette)[static_cast<std::size_t>(i)]);
    return kOk;
  }
  auto palette = HeaderPalette(file);
  if (!palette) return kNoPalette;
  // The colours past the mode's own are refused by the adapter and stay as they were.
  for (int i = 0; i < 16; ++i) video.SetPaletteRgb(i, (*palette)[static_cast<std::size_t>(i)]);
  return kOk;
}

int PictureDisplay::DisplayFile(const std::string& file_name, int x, int y) {
  const std::vector<std::uint8_t>* file = File(file_name);
  if (file == nullptr) return kFileFailed;
  if (!console_.video().mode().graphics()) return kModeRefused;
  pc::Bitmap& bitmap = console_.bitmap();
  return DrawPicture(*file, bitmap, x, y, console_.video()) == PcxStatus::Ok ? kOk : kFileFailed;
}

PictureOutcome RunPictureProgram(pc::Console& console, std::string_view tail,
                                 const dosnames::DriveMap& drives) {
  std::optional<PictureRequest> request = ReadCommandTail(tail);
  if (!request) return {PictureOutcome::Kind::BadTail, {}};
  PictureOutcome outcome;
  PictureDisplay display(console, drives);
  if (display.SelectDisplayType(request->type) == PictureDisplay::kOk &&
      display.SetMode(1) == PictureDisplay::kOk) {
    // The picture is drawn whether or not the file had a palette to load.
    display.LoadFilePalette(request->name);
    if (display.DisplayFile(request->name, request->x, request->y) != PictureDisplay::kOk) {
      outcome = {PictureOutcome::Kind::FileFailed, request->name + ": " + display.FileFailure()};
    }
  } else {
    outcome = {PictureOutcome::Kind::TypeRefused,
               "display type " + std::to_string(request->type) + " cannot be shown here"};
  }
  if (!request->restore) return outcome;
  // Polls the keyboard until a key has been pressed; the key is taken.
  while (!console.ReadKey()) console.Wait({.what = "key", .watch = pc::Watch::Keys});
  display.SelectDisplayType(request->type2);
  display.SetMode(request->mode2);
  return outcome;
}

}  // namespace pcx
