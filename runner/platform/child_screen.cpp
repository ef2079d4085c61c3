/*
 * Draws a child program's terminal output straight onto the console's text screen and queues the
 * bytes that go back to the program. Feed hands the output to libvterm, which calls through
 * Callbacks into PutGlyph, MoveCursor, MoveRect, Erase and SetAltScreen. Libvterm counts rows and
 * columns from 0 and the text screen from 1, so the drawing methods add 1 when they address a
 * cell. Typed keys and the emulator's own answers both collect in input_, in the order they arise,
 * until TakeInput empties it.
 */
#include "runner/platform/child_screen.h"

#include <vterm.h>

#include <array>
#include <cstdio>
#include <utility>

#include "console/cp437.h"
#include "console/keyboard.h"

namespace zel {
namespace {

// A terminal's eight colours in its own order (black, red, green, yellow, blue,
// magenta, cyan, white) as the PC numbers them; the bright eight follow 8 higher.
constexpr std::array<int, 8> kTerminalToPcColor = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
  int red, green, blue;
};
// The sixteen colours of the PC's colour adapter, for colours a program gives as RGB or
// from the 256-colour cube.
constexpr std::array<Rgb, 16> kPcColorRgb = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// Picks the smallest squared distance over red, green and blue. On a tie the lower number stays,
// because only a strictly smaller distance replaces the best: 255,165,0 lies 13625 from both
// colour 6 and colour 12 and gives 6.
int NearestPcColor(int red, int green, int blue) {
  int best = 0;
  // A negative distance means nothing has been measured yet, so colour 0 is taken first whatever
  // its distance.
  long best_distance = -1;
  for (int i = 0; i < 16; ++i) {
    const Rgb& c = kPcColorRgb[i];
    long d = long(c.red - red) * (c.red - red) + long(c.green - green) * (c.green - green) +
             long(c.blue - blue) * (c.blue - blue);
    if (best_distance < 0 || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

// A colour of the terminal as one of the PC's sixteen; the default colours are the ones
// the console had when the program started.
int PcColor(const VTermState* state, VTermColor color, int default_color) {
  // This test comes first because a default colour carries a concrete value too, and matching that
  // value would lose the console's own colours.
  if (VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color)) {
    return default_color;
  }
  // Only the first 16 indexes have a direct counterpart: index 9 gives entry 1, which is 4, plus
  // 8, so 12. Higher indexes go by their RGB value below.
  if (VTERM_COLOR_IS_INDEXED(&color) && color.indexed.idx < 16) {
    return kTerminalToPcColor[color.indexed.idx & 7] + (color.indexed.idx & 8);
  }
  // Converts in place; color is this function's own copy, so the caller's value keeps its default
  // and index marks.
  vterm_state_convert_color_to_rgb(state, &color);
  return NearestPcColor(color.rgb.red, color.rgb.green, color.rgb.blue);
}

// The terminal keys of the PC's extended keys, by scan code.
struct ExtendedKeyEntry {
  std::uint8_t scan_code;
  VTermKey key;
  VTermModifier modifier;
};
// F11 and F12 stand here because their codes lie outside the runs of ten that kFunctionKeyBase
// describes.
constexpr ExtendedKeyEntry kExtendedKeys[] = {
    {pc::keys::kHome, VTERM_KEY_HOME, VTERM_MOD_NONE},
    {pc::keys::kUp, VTERM_KEY_UP, VTERM_MOD_NONE},
    {pc::keys::kPgUp, VTERM_KEY_PAGEUP, VTERM_MOD_NONE},
    {pc::keys::kLeft, VTERM_KEY_LEFT, VTERM_MOD_NONE},
    {pc::keys::kRight, VTERM_KEY_RIGHT, VTERM_MOD_NONE},
    {pc::keys::kEnd, VTERM_KEY_END, VTERM_MOD_NONE},
    {pc::keys::kDown, VTERM_KEY_DOWN, VTERM_MOD_NONE},
    {pc::keys::kPgDn, VTERM_KEY_PAGEDOWN, VTERM_MOD_NONE},
    {pc::keys::kIns, VTERM_KEY_INS, VTERM_MOD_NONE},
    {pc::keys::kDel, VTERM_KEY_DEL, VTERM_MOD_NONE},
    {15, VTERM_KEY_TAB, VTERM_MOD_SHIFT},  // Shift+Tab
    {115, VTERM_KEY_LEFT, VTERM_MOD_CTRL},
    {116, VTERM_KEY_RIGHT, VTERM_MOD_CTRL},
    {117, VTERM_KEY_END, VTERM_MOD_CTRL},
    {118, VTERM_KEY_PAGEDOWN, VTERM_MOD_CTRL},
    {119, VTERM_KEY_HOME, VTERM_MOD_CTRL},
    {132, VTERM_KEY_PAGEUP, VTERM_MOD_CTRL},
    {133, VTermKey(VTERM_KEY_FUNCTION(11)), VTERM_MOD_NONE},
    {134, VTermKey(VTERM_KEY_FUNCTION(12)), VTERM_MOD_NONE},
};

// The PC's scan codes of F1 to F10 alone, with Shift, with Ctrl and with ALT.
constexpr std::uint8_t kFunctionKeyBase[] = {59, 84, 94, 104};
// Runs parallel to kFunctionKeyBase: SendKey uses one index for both, so an entry added to one
// needs its partner in the other.
constexpr VTermModifier kFunctionKeyModifier[] = {VTERM_MOD_NONE, VTERM_MOD_SHIFT, VTERM_MOD_CTRL,
                                                  VTERM_MOD_ALT};

}  // namespace

// Adapts libvterm's C callbacks to the methods of ChildScreen. The user pointer is the object the
// constructor registered, and a return of 1 tells the emulator that the event was dealt with.
struct ChildScreen::Callbacks {
  static ChildScreen& Self(void* user) { return *static_cast<ChildScreen*>(user); }

  static int PutGlyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    // A screen cell holds one character, so combining marks after the first code point are
    // dropped, and a zero code point is drawn as a space.
    char32_t code_point = info->chars[0] != 0 ? info->chars[0] : U' ';
    Self(user).PutGlyph(code_point, info->width, pos.row, pos.col);
    return 1;
  }
  static int MoveCursor(VTermPos pos, VTermPos, int, void* user) {
    Self(user).MoveCursor(pos.row, pos.col);
    return 1;
  }
  // The end row and column of a rectangle are exclusive, so plain subtraction gives its size.
  static int MoveRect(VTermRect dest, VTermRect src, void* user) {
    Self(user).MoveRect(dest.start_row, dest.start_col, src.start_row, src.start_col,
                        src.end_row - src.start_row, src.end_col - src.start_col);
    return 1;
  }
  static int Erase(VTermRect rect, int, void* user) {
    Self(user).Erase(rect.start_row, rect.end_row, rect.start_col, rect.end_col);
    return 1;
  }
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    ChildScreen& self = Self(user);
    // SetAltScreen and SetCursorVisible do not look at attached_, so properties set during the
    // constructor's reset have to be stopped here. The return is still 1, since 0 would make the
    // emulator refuse the property.
    if (!self.attached_) return 1;
    if (prop == VTERM_PROP_CURSORVISIBLE) self.screen_.SetCursorVisible(value->boolean != 0);
    if (prop == VTERM_PROP_ALTSCREEN) self.SetAltScreen(value->boolean != 0);
    return 1;
  }
  // Receives the answers to the program's queries as well as the sequences that vterm_keyboard_key
  // produces for SendKey.
  static void Output(const char* bytes, std::size_t length, void* user) {
    Self(user).input_.append(bytes, length);
  }

  // Scrolling goes through moverect and erase, which keep the cells where they belong.
  static constexpr VTermStateCallbacks kState = {
      .putglyph = &PutGlyph,
      .movecursor = &MoveCursor,
      .scrollrect = nullptr,
      .moverect = &MoveRect,
      .erase = &Erase,
      .initpen = nullptr,
      .setpenattr = nullptr,
      .settermprop = &SetTermProp,
      .bell = nullptr,
      .resize = nullptr,
      .setlineinfo = nullptr,
  };
};

// Defined here because vterm_free needs vterm.h, while the header only declares VTerm.
void ChildScreen::VTermDeleter::operator()(VTerm* vt) const { vterm_free(vt); }

// The header declares rows_ and cols_ before vt_, and members are initialised in that order, so
// both are set when vterm_new reads them.
ChildScreen::ChildScreen(pc::TextScreen& screen)
    : screen_(screen),
      rows_(pc::TextScreen::kRows),
      cols_(screen.width_cols()),
      default_attr_(screen.attribute()),
      vt_(vterm_new(rows_, cols_)) {
  VTerm* vt = vt_.get();
  vterm_set_utf8(vt, 1);
  // The emulator keeps this bare pointer for its callbacks, so the object must stay at its
  // address; the deleted copy operations see to that.
  vterm_output_set_callback(vt, &Callbacks::Output, this);
  VTermState* state = vterm_obtain_state(vt);
  vterm_state_set_callbacks(state, &Callbacks::kState, this);
  // The reset must come after the callbacks are registered and before attached_ is set: the
  // drawing callbacks then do nothing and the lesson's text survives.
  vterm_state_reset(state, 1);
  attached_ = true;
  // A terminal starts with its cursor shown, here where the lesson's text stopped.
  screen_.SetCursorVisible(true);
  char locate[32];
  // The cursor sequence counts from 1 as the text screen does, so no offset is added. Feeding it
  // moves the emulator's cursor, which would otherwise start at the top left.
  std::snprintf(locate, sizeof locate, "\x1b[%d;%dH", screen_.cursor_row(), screen_.cursor_col());
  Feed(locate);
}

ChildScreen::~ChildScreen() = default;

// The emulator keeps its parsing state between calls, so a control sequence or a UTF-8 character
// may be split across two of them.
void ChildScreen::Feed(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vt_.get(), bytes.data(), bytes.size());
}

// Builds the PC attribute byte from the emulator's current pen: bit 7 blinking, bits 4 to 6
// background, bits 0 to 3 foreground. With console colours 0x07, bold red text gives 4 + 8 = 12 on
// 0, so 0x0C; reversed as well, 12 becomes the background, loses its bright bit and gives 0x40.
std::uint8_t ChildScreen::PenAttribute(PenUse use) const {
  const VTermState* state = vterm_obtain_state(vt_.get());
  VTermValue fg_value{}, bg_value{}, bold{}, blink{}, reverse{};
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg_value);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg_value);
  vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &bold);
  vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &blink);
  vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &reverse);
  int fg = PcColor(state, fg_value.color, default_attr_ & 0x0F);
  int bg = PcColor(state, bg_value.color, (default_attr_ >> 4) & 0x07);
  // Bold shows as the bright form of a colour, as terminals do.
  if (bold.boolean && fg < 8) fg += 8;
  // Erased cells keep the plain background even while reverse is on. The swap follows the bold
  // step, so the brightened colour is the one that moves to the background.
  if (use == PenUse::Text && reverse.boolean) std::swap(fg, bg);
  // The console's own blinking lasts only while the program leaves the foreground at its default;
  // a chosen colour ends it unless the program asks for blinking.
  bool blinking =
      blink.boolean || (VTERM_COLOR_IS_DEFAULT_FG(&fg_value.color) && (default_attr_ & 0x80) != 0);
  // The PC has eight background colours when bit 7 means blinking.
  return static_cast<std::uint8_t>((blinking ? 0x80 : 0) | ((bg & 7) << 4) | (fg & 15));
}

void ChildScreen::PutGlyph(char32_t code_point, int width, int row, int col) {
  if (!attached_ || row < 0 || row >= rows_ || col < 0 || col >= cols_) return;
  std::uint8_t attr = PenAttribute(PenUse::Text);
  std::uint8_t ch = pc::UnicodeToCp437(code_point).value_or('?');
  if (ch < 32 || ch == 127) ch = '?';  // the program wrote no such control as text
  screen_.SetCell(row + 1, col + 1, pc::Cell{ch, attr});
  // A wide character takes two cells on a terminal; the second stays blank.
  for (int extra = 1; extra < width && col + extra < cols_; ++extra) {
    screen_.SetCell(row + 1, col + extra + 1, pc::Cell{' ', attr});
  }
}

void ChildScreen::MoveRect(int dest_row, int dest_col, int src_row, int src_col, int rows,
                           int cols) {
  if (!attached_ || rows <= 0 || cols <= 0) return;
  // The source is copied out whole before anything is written, because the two rectangles overlap
  // when text scrolls by a line and direct copying could overwrite cells not yet read.
  std::vector<pc::Cell> block;
  block.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) block.push_back(screen_.cell(src_row + r + 1, src_col + c + 1));
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      int row = dest_row + r, col = dest_col + c;
      // Only the destination is clipped; the source has to lie on the screen already.
      if (row < 0 || row >= rows_ || col < 0 || col >= cols_) continue;
      screen_.SetCell(row + 1, col + 1, block[static_cast<std::size_t>(r * cols + c)]);
    }
  }
}

void ChildScreen::Erase(int start_row, int end_row, int start_col, int end_col) {
  if (!attached_) return;
  // Blanks take the pen's current background, so a program that sets a colour and clears the
  // screen gets that colour.
  const pc::Cell blank{' ', PenAttribute(PenUse::Erase)};
  for (int row = std::max(start_row, 0); row < std::min(end_row, rows_); ++row) {
    for (int col = std::max(start_col, 0); col < std::min(end_col, cols_); ++col) {
      screen_.SetCell(row + 1, col + 1, blank);
    }
  }
}

void ChildScreen::MoveCursor(int row, int col) {
  // While attached_ is false the console's cursor stays put, which lets the constructor read its
  // position after the reset.
  if (!attached_ || row < 0 || row >= rows_ || col < 0 || col >= cols_) return;
  screen_.Locate(row + 1, col + 1);
}

// Saves the main screen's cells on entering the other screen and puts them back on leaving. A
// repeated switch in the same direction does nothing, so a second "on" cannot replace the saved
// lesson with the full-screen program's picture.
void ChildScreen::SetAltScreen(bool on) {
  if (on && !saved_main_screen_) {
    std::vector<pc::Cell> cells;
    cells.reserve(static_cast<std::size_t>(rows_ * cols_));
    for (int row = 1; row <= rows_; ++row) {
      for (int col = 1; col <= cols_; ++col) cells.push_back(screen_.cell(row, col));
    }
    saved_main_screen_ = std::move(cells);
  } else if (!on && saved_main_screen_) {
    // The cells were saved row by row, so a single running index follows the same two loops.
    std::size_t i = 0;
    for (int row = 1; row <= rows_; ++row) {
      for (int col = 1; col <= cols_; ++col) screen_.SetCell(row, col, (*saved_main_screen_)[i++]);
    }
    // Empties the optional, so that the next switch saves the screen afresh.
    saved_main_screen_.reset();
  }
}

// Takes one byte for an ordinary key, or a 0 and a scan code for an extended one; any other length
// queues nothing. Keys given to the emulator come back as bytes through Callbacks::Output, the
// rest are appended to input_ directly.
void ChildScreen::SendKey(std::string_view pc_key) {
  VTerm* vt = vt_.get();
  if (pc_key.size() == 1) {
    const auto code = static_cast<std::uint8_t>(pc_key[0]);
    switch (code) {
      case pc::keys::kEnter:
        vterm_keyboard_key(vt, VTERM_KEY_ENTER, VTERM_MOD_NONE);
        return;
      case pc::keys::kBackspace:
        vterm_keyboard_key(vt, VTERM_KEY_BACKSPACE, VTERM_MOD_NONE);
        return;
      case pc::keys::kTab:
        vterm_keyboard_key(vt, VTERM_KEY_TAB, VTERM_MOD_NONE);
        return;
      case pc::keys::kEsc:
        vterm_keyboard_key(vt, VTERM_KEY_ESCAPE, VTERM_MOD_NONE);
        return;
      default:
        break;
    }
    // Other control keys (Ctrl+C is code 3) and ASCII go as they are.
    if (code < 0x80) {
      input_ += static_cast<char>(code);
    } else {
      // In code page 437 the code 0x82 is é, which is queued as the two bytes C3 A9.
      pc::AppendUtf8(input_, pc::Cp437ToUnicode(code));
    }
    return;
  }
  if (pc_key.size() != 2 || pc_key[0] != '\0') return;
  const auto scan_code = static_cast<std::uint8_t>(pc_key[1]);
  // Each base starts a run of ten codes: 86 falls in the run from 84, and 86 - 84 + 1 = 3 with the
  // second modifier makes Shift+F3.
  for (std::size_t i = 0; i < std::size(kFunctionKeyBase); ++i) {
    if (scan_code >= kFunctionKeyBase[i] && scan_code < kFunctionKeyBase[i] + 10) {
      vterm_keyboard_key(vt, VTermKey(VTERM_KEY_FUNCTION(scan_code - kFunctionKeyBase[i] + 1)),
                         kFunctionKeyModifier[i]);
      return;
    }
  }
  for (const ExtendedKeyEntry& entry : kExtendedKeys) {
    if (entry.scan_code == scan_code) {
      vterm_keyboard_key(vt, entry.key, entry.modifier);
      return;
    }
  }
  // Reached only by codes that neither the function keys nor the table claimed; a code missing
  // here too queues nothing.
  for (const pc::AltKey& alt : pc::MainBlockAltKeys()) {
    if (alt.code == scan_code) {
      // ALT with a key: a terminal sends ESC before the key, in lower case.
      char key =
          alt.name >= 'A' && alt.name <= 'Z' ? static_cast<char>(alt.name - 'A' + 'a') : alt.name;
      input_ += '\x1b';
      input_ += key;
      return;
    }
  }
}

void ChildScreen::SendEndOfInput(char kill_char, char eof_char) {
  // The order matters: an end-of-file character typed after unfinished text only hands that text
  // to the reader and does not end the input.
  input_ += kill_char;
  input_ += eof_char;
}

// Leaves input_ empty, so no byte is handed out twice.
std::string ChildScreen::TakeInput() { return std::exchange(input_, std::string()); }

}  // namespace zel
