// The window's key events as PC keys, and the layout of the display in the window.
#include "console/frontends/window_keys.h"

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/frontends/window_layout.h"
#include "console/keyboard.h"

namespace pc {
namespace {

std::string Ext(std::uint8_t code) { return ExtendedKey(code); }
std::string Ord(std::uint8_t code) { return OrdinaryKey(code); }

// One key press and what must come of it: a PC key, a command for the window, and whether text
// input from the same press still counts. The defaults let a row for a plain key stop after its
// key.
struct KeyCase {
  const char* what;
  SDL_Keycode keycode;
  SDL_Scancode scancode;
  KeyModifiers modifiers;
  // Empty for two reasons: the press means nothing, as with F11, or its character is left to the
  // text input, as with a letter.
  std::optional<std::string> key;
  WindowCommand command = WindowCommand::None;
  // Drop goes with the keys already given at key-down. Were the text of Alt+Q or Ctrl+A kept as
  // well, one press could type two keys.
  TextOfThisPress text = TextOfThisPress::Keep;
};

TEST(WindowKeys, KeyDownEventsAsPcKeys) {
  const KeyModifier alt = KeyModifier::LeftAlt;
  // Function keys count up from 59, so F5 is 59 + 4 = 63. Ctrl with a letter gives its place in
  // the alphabet, 1 for A and 26 for Z. Alt makes a code only when it is the left one without
  // Ctrl, because right Alt and Ctrl+Alt serve as AltGr and must go on typing characters;
  // Alt+Enter works from either side.
  const std::vector<KeyCase> cases = {
      {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, {}, Ord(13)},
      {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, {}, Ord(13)},
      {"Esc", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, {}, Ord(27)},
      {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, {}, Ord(8)},
      {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, {}, Ord(9)},
      {"Shift+Tab", SDLK_TAB, SDL_SCANCODE_TAB, KeyModifier::Shift, Ext(15)},
      {"F1", SDLK_F1, SDL_SCANCODE_F1, {}, Ext(59)},
      {"F5", SDLK_F5, SDL_SCANCODE_F5, {}, Ext(63)},
      {"F10", SDLK_F10, SDL_SCANCODE_F10, {}, Ext(68)},
      {"F11 is not on the PC", SDLK_F11, SDL_SCANCODE_F11, {}, std::nullopt},
      {"F12 takes a screenshot", SDLK_F12, SDL_SCANCODE_F12, {}, std::nullopt, WindowCommand::Screenshot},
      {"Up", SDLK_UP, SDL_SCANCODE_UP, {}, Ext(72)},
      {"Down", SDLK_DOWN, SDL_SCANCODE_DOWN, {}, Ext(80)},
      {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, {}, Ext(75)},
      {"Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, {}, Ext(77)},
      {"Home", SDLK_HOME, SDL_SCANCODE_HOME, {}, Ext(71)},
      {"End", SDLK_END, SDL_SCANCODE_END, {}, Ext(79)},
      {"PgUp", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, {}, Ext(73)},
      {"PgDn", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, {}, Ext(81)},
      {"Ins", SDLK_INSERT, SDL_SCANCODE_INSERT, {}, Ext(82)},
      {"Del", SDLK_DELETE, SDL_SCANCODE_DELETE, {}, Ext(83)},
      {"Shift+Up is Up", SDLK_UP, SDL_SCANCODE_UP, KeyModifier::Shift, Ext(72)},
      {"keypad 8 without NumLock", SDLK_KP_8, SDL_SCANCODE_KP_8, {}, Ext(72)},
      {"keypad . without NumLock", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, {}, Ext(83)},
      {"keypad 8 with NumLock types", SDLK_KP_8, SDL_SCANCODE_KP_8, KeyModifier::NumLock, std::nullopt},
      {"a letter types", SDLK_a, SDL_SCANCODE_A, {}, std::nullopt},
      {"Alt+Q", SDLK_q, SDL_SCANCODE_Q, alt, Ext(16), WindowCommand::None, TextOfThisPress::Drop},
      {"Alt+M", SDLK_m, SDL_SCANCODE_M, alt, Ext(50), WindowCommand::None, TextOfThisPress::Drop},
      {"Alt+1", SDLK_1, SDL_SCANCODE_1, alt, Ext(120), WindowCommand::None, TextOfThisPress::Drop},
      {"Alt+=", SDLK_EQUALS, SDL_SCANCODE_EQUALS, alt, Ext(131), WindowCommand::None, TextOfThisPress::Drop},
      {"Alt+`", SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, alt, Ext(41), WindowCommand::None, TextOfThisPress::Drop},
      {"Alt+/", SDLK_SLASH, SDL_SCANCODE_SLASH, alt, Ext(53), WindowCommand::None, TextOfThisPress::Drop},
      // A French layout prints A where the PC's Q is: ALT goes by the place.
      {"Alt on the Q place of a French layout", SDLK_a, SDL_SCANCODE_Q, alt, Ext(16), WindowCommand::None,
       TextOfThisPress::Drop},
      {"Shift+Alt+Q", SDLK_q, SDL_SCANCODE_Q, alt | KeyModifier::Shift, Ext(16), WindowCommand::None,
       TextOfThisPress::Drop},
      {"Alt+F1 is F1", SDLK_F1, SDL_SCANCODE_F1, alt, Ext(59)},
      {"Alt+Esc is Esc", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, alt, Ord(27)},
      {"Alt+Enter is fullscreen", SDLK_RETURN, SDL_SCANCODE_RETURN, alt, std::nullopt,
       WindowCommand::ToggleFullscreen},
      {"right Alt+Enter too", SDLK_RETURN, SDL_SCANCODE_RETURN, KeyModifier::RightAlt, std::nullopt,
       WindowCommand::ToggleFullscreen},
      {"AltGr+Q types (@ on a German layout)", SDLK_q, SDL_SCANCODE_Q, KeyModifier::RightAlt, std::nullopt},
      {"Ctrl+Alt+Q types (AltGr elsewhere)", SDLK_q, SDL_SCANCODE_Q, alt | KeyModifier::Ctrl, std::nullopt},
      {"Ctrl+A", SDLK_a, SDL_SCANCODE_A, KeyModifier::Ctrl, Ord(1), WindowCommand::None, TextOfThisPress::Drop},
      {"Ctrl+Z", SDLK_z, SDL_SCANCODE_Z, KeyModifier::Ctrl, Ord(26), WindowCommand::None, TextOfThisPress::Drop},
      {"Ctrl+1 is nothing", SDLK_1, SDL_SCANCODE_1, KeyModifier::Ctrl, std::nullopt},
      {"Alt alone", SDLK_LALT, SDL_SCANCODE_LALT, alt, std::nullopt},
      {"Shift alone", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KeyModifier::Shift, std::nullopt},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    const KeyDown down = TranslateKeyDown(c.keycode, c.scancode, c.modifiers);
    EXPECT_EQ(down.key, c.key);
    EXPECT_EQ(down.command, c.command);
    EXPECT_EQ(down.text, c.text);
  }
}

// Checks that Alt codes come from the key's place alone, first for chosen labels against
// AltScanCode, then by a count over the whole range of scancodes.
TEST(WindowKeys, EveryMainBlockKeyGivesItsAltCode) {
  // The US layout's key codes are the labels themselves.
  const std::vector<std::pair<SDL_Scancode, char>> places = {
      {SDL_SCANCODE_GRAVE, '`'}, {SDL_SCANCODE_MINUS, '-'}, {SDL_SCANCODE_LEFTBRACKET, '['},
      {SDL_SCANCODE_RIGHTBRACKET, ']'}, {SDL_SCANCODE_BACKSLASH, '\\'}, {SDL_SCANCODE_SEMICOLON, ';'},
      {SDL_SCANCODE_APOSTROPHE, '\''}, {SDL_SCANCODE_COMMA, ','}, {SDL_SCANCODE_PERIOD, '.'},
      {SDL_SCANCODE_0, '0'}, {SDL_SCANCODE_9, '9'}, {SDL_SCANCODE_Z, 'Z'}, {SDL_SCANCODE_P, 'P'},
  };
  for (const auto& [place, label] : places) {
    SCOPED_TRACE(std::string(1, label));
    // The key code is left unknown, so only the scancode can lead to the right answer.
    const KeyDown down = TranslateKeyDown(SDLK_UNKNOWN, place, KeyModifier::LeftAlt);
    // Must come before the next line, which reads the optional: a label without a code would
    // otherwise be read from an empty one.
    ASSERT_TRUE(AltScanCode(label));
    EXPECT_EQ(down.key, Ext(*AltScanCode(label)));
  }
  // A table entry that no scancode reaches lowers the count, and a place that wrongly gives a code
  // raises it.
  int with_code = 0;
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    if (TranslateKeyDown(SDLK_UNKNOWN, scancode, KeyModifier::LeftAlt).key) ++with_code;
  }
  EXPECT_EQ(with_code, static_cast<int>(MainBlockAltKeys().size()));
}

TEST(WindowKeys, TextInputAsCodePage437) {
  // The input is UTF-8 and one event may hold several characters, each giving its own key in
  // order. A character that can't be a key is left out alone, so "a€b" still gives a and b.
  // Control characters are dropped because keys such as Enter and Tab already come as key-downs.
  // The literal "\xff" "a" is in two parts because the hex escape would otherwise take the a as a
  // third digit.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"a", {Ord('a')}},
      {"Zz 9", {Ord('Z'), Ord('z'), Ord(' '), Ord('9')}},
      {"é", {Ord(130)}},
      {"ü", {Ord(129)}},
      {"ß", {Ord(225)}},
      {"£", {Ord(156)}},
      {"€", {}},                  // no place in the code page
      {"a€b", {Ord('a'), Ord('b')}},
      {"\x7f", {}},               // Delete comes as a key-down
      {"\x01", {}},
      {"\xff" "a", {Ord('a')}},  // not UTF-8
      {"", {}},
  };
  for (const auto& [text, keys] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(TranslateTextInput(text), keys);
  }
}

// An image size, the wished scale and shape, and the picture they must give. column_factor is how
// many window columns one image column takes, which is not the scale when the image is narrower
// than 640.
struct LayoutCase {
  int image_w, image_h, scale;
  PixelAspect aspect;
  int width_px, height_px, column_factor;
};

TEST(WindowLayout, PictureSizes) {
  // An image 320 wide is first doubled to 640, so at scale 2 its columns repeat 4 times: 320 x 4 =
  // 1280. With square pixels the rows repeat as often, 200 x 4 = 800. For the 4:3 shape the height
  // follows from the width alone: 1280 x 3 / 4 = 960, and 720 x 3 / 4 = 540 for an image of 348
  // lines.
  const std::vector<LayoutCase> cases = {
      {640, 400, 2, PixelAspect::Square, 1280, 800, 2},
      {640, 400, 2, PixelAspect::Monitor4x3, 1280, 960, 2},
      {640, 400, 1, PixelAspect::Monitor4x3, 640, 480, 1},
      {320, 200, 2, PixelAspect::Square, 1280, 800, 4},
      {320, 200, 2, PixelAspect::Monitor4x3, 1280, 960, 4},
      {640, 350, 2, PixelAspect::Square, 1280, 700, 2},
      {640, 350, 1, PixelAspect::Monitor4x3, 640, 480, 1},
      {640, 480, 3, PixelAspect::Square, 1920, 1440, 3},
      {720, 348, 1, PixelAspect::Monitor4x3, 720, 540, 1},
      {640, 200, 1, PixelAspect::Square, 640, 200, 1},
      {640, 400, 0, PixelAspect::Square, 640, 400, 1},  // at least once
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.image_w) + "x" + std::to_string(c.image_h) + " x" + std::to_string(c.scale));
    const FrameLayout layout = LayoutFor(c.image_w, c.image_h, c.scale, c.aspect);
    EXPECT_EQ(layout.width_px, c.width_px);
    EXPECT_EQ(layout.height_px, c.height_px);
    EXPECT_EQ(layout.column_factor, c.column_factor);
  }
}

TEST(WindowLayout, RowsOfThe4x3ShapeRepeatEvenlyAndCoverTheImage) {
  const FrameLayout layout = LayoutFor(640, 400, 2, PixelAspect::Monitor4x3);
  std::vector<int> repeats(400, 0);
  // Counts how many window rows show each image row. ImageRow must stay within 0 to 399 here,
  // since it indexes the vector directly.
  for (int y = 0; y < layout.height_px; ++y) ++repeats[static_cast<std::size_t>(layout.ImageRow(y))];
  // 960 rows shared by 400 can't come out even, so some rows show twice and others three times. A
  // row left out would count 0 and fail.
  for (int count : repeats) {
    EXPECT_GE(count, 2);  // 960 / 400 = 2.4
    EXPECT_LE(count, 3);
  }
  EXPECT_EQ(layout.ImageRow(0), 0);
  EXPECT_EQ(layout.ImageRow(layout.height_px - 1), 399);
}

TEST(WindowLayout, ScaleFitsTheRoom) {
  // The last two numbers are the room. The wished scale is kept if its picture fits, else a
  // smaller one is taken. 4:3 at scale 3 needs 1920 x 1440, so it falls to 2, and at scale 2 it
  // needs 960 rows, so a room of 900 brings it to 1. A picture exactly as large as the room fits,
  // as in the last case with 16 x 640 = 10240.
  EXPECT_EQ(FittingScale(640, 400, 2, PixelAspect::Monitor4x3, 1600, 1200), 2);
  EXPECT_EQ(FittingScale(640, 400, 3, PixelAspect::Monitor4x3, 1600, 1200), 2);
  EXPECT_EQ(FittingScale(640, 400, 2, PixelAspect::Monitor4x3, 1280, 900), 1);
  EXPECT_EQ(FittingScale(640, 400, 2, PixelAspect::Square, 1280, 900), 2);
  EXPECT_EQ(FittingScale(640, 400, 4, PixelAspect::Square, 100, 100), 1);  // never below 1
  EXPECT_EQ(FittingScale(640, 400, 16, PixelAspect::Square, 10240, 6400), 16);
}

TEST(WindowLayout, ScaledImageRepeatsEachPixel) {
  RgbImage image{2, 2, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}};
  const FrameLayout layout = LayoutFor(2, 2, 1, PixelAspect::Square);  // widened to 640
  ASSERT_EQ(layout.column_factor, 320);
  // The caller provides the whole output, one 32-bit value for each window pixel, with the rows
  // end to end and no padding.
  std::vector<std::uint32_t> out(static_cast<std::size_t>(layout.width_px * layout.height_px));
  ScaleImage(image, layout, out.data());
  EXPECT_EQ(out[0], 0x010203u);
  EXPECT_EQ(out[319], 0x010203u);
  EXPECT_EQ(out[320], 0x040506u);
  // The start of window row 320, the first that shows the second image row: each image row is
  // repeated 320 times, as the columns are. Colours are packed with red in the high byte of the
  // three.
  EXPECT_EQ(out[static_cast<std::size_t>(320 * 640)], 0x070809u);
  EXPECT_EQ(out.back(), 0x0A0B0Cu);
}

TEST(WindowLayout, PlacedInABiggerOutputAtAWholeMultipleCentred) {
  const FrameLayout layout = LayoutFor(640, 400, 1, PixelAspect::Monitor4x3);  // 640 x 480
  EXPECT_EQ(PlaceInOutput(layout, 640, 480), (PixelRect{0, 0, 640, 480}));
  // The multiple is the smaller of 1920 / 640 = 3 and 1080 / 480 = 2, rounded down, so the picture
  // is 1280 x 960. What is left over is halved for the corner: (1920 - 1280) / 2 = 320 and (1080 -
  // 960) / 2 = 60.
  EXPECT_EQ(PlaceInOutput(layout, 1920, 1080), (PixelRect{320, 60, 1280, 960}));
  EXPECT_EQ(PlaceInOutput(layout, 1000, 700), (PixelRect{180, 110, 640, 480}));
  EXPECT_EQ(PlaceInOutput(layout, 1920, 1200), (PixelRect{320, 120, 1280, 960}));
  // Smaller than the picture: shrunk with its shape.
  EXPECT_EQ(PlaceInOutput(layout, 320, 480), (PixelRect{0, 120, 320, 240}));
  // The tighter side decides: 240 / 480 halves both sides to 320 x 240, which leaves 160 columns
  // on the left.
  EXPECT_EQ(PlaceInOutput(layout, 640, 240), (PixelRect{160, 0, 320, 240}));
}

TEST(WindowLayout, PointerCells) {
  // With 80 columns a cell covers 1280 / 80 = 16 window columns and, as each image line shows
  // twice, 16 x 2 = 32 window rows. So 15,31 is the last point of the first cell and 16,32 the
  // first of the cell at row 2, column 2. With 40 columns the cells are twice as wide.
  const FrameLayout layout = LayoutFor(640, 400, 2, PixelAspect::Square);  // 1280 x 800
  const PixelRect placed = PlaceInOutput(layout, 1280, 800);
  struct Case {
    int x, y, cols, cell_h;
    TextCell cell;
  };
  const std::vector<Case> cases = {
      {0, 0, 80, 16, {1, 1}},
      {15, 31, 80, 16, {1, 1}},
      {16, 32, 80, 16, {2, 2}},
      {1279, 799, 80, 16, {25, 80}},
      {1279, 799, 40, 16, {25, 40}},
      {-50, -50, 80, 16, {1, 1}},          // off the picture: kept on the screen
      {5000, 5000, 80, 16, {25, 80}},
      {640, 400, 80, 16, {13, 41}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(CellAtOutputPoint(layout, placed, c.x, c.y, c.cols, c.cell_h), c.cell);
  }
  // Mode 9: 640 x 350 with 14-line cells; the 25 rows fill it.
  const FrameLayout ega = LayoutFor(640, 350, 1, PixelAspect::Monitor4x3);  // 640 x 480
  const PixelRect ega_placed = PlaceInOutput(ega, 640, 480);
  EXPECT_EQ(CellAtOutputPoint(ega, ega_placed, 0, 479, 80, 14), (TextCell{25, 1}));
  EXPECT_EQ(CellAtOutputPoint(ega, ega_placed, 639, 20, 80, 14), (TextCell{2, 80}));
}

}  // namespace
}  // namespace pc
