// The wire protocol between a lesson's console (the remote frontend, in zel) and the
// web page that shows it, relayed by zelserve. Every message is one kind byte and its
// payload; numbers are little-endian. Over the socket between zel and zelserve each
// message is preceded by its length (kind and payload) as 4 bytes; over the WebSocket
// each message is one binary frame. zelserve passes the kinds it knows, checked, and
// ends the session on anything else.
//
// From the console to the page:
//   Mode     u16 width_px, u16 height_px, u8 mode, u8 columns, u8 rows: the display's size
//            changed; a full Region follows.
//   Palette  u16 count, then count x (u8 r, u8 g, u8 b): the colours that pixel indices
//            name from now on (at most 256).
//   Region   u16 x, u16 y, u16 w, u16 h, then w * h palette indices, row by row,
//            compressed with deflate in the zlib format (DecompressionStream "deflate").
//   Cursor   u8 visible, u16 x, u16 y, u16 w, u16 h, u8 index: the text cursor's lines in
//            display pixels and its colour; it blinks 8 frames on, 8 off at 70 frames a
//            second.
//   Blink    u16 cell_w, u16 cell_h, u16 count, then count x (u16 x, u16 y, u8 index):
//            the cells of blinking text and their background colour, which covers them
//            for 16 frames in every 32.
//   Sound    u8 how (0 queued after what sounds, 1 a beep over it), u16 count, then
//            count x (f32 freq_hz, f32 sound_s, f32 silence_s); a frequency of 0 is a rest.
//   Wait     u8 watch (0 nothing, 1 keys, 2 keys and mouse), then the wait's name in
//            ASCII ("answer", "line", "pause", "menu", ...): the lesson waits for the student.
//   Text     u8 part, then UTF-8 text. Part 0: the screen's new lines as a reader takes
//            them (console/transcript.h), each ended by a line feed, an empty line for a
//            cleared screen; sent at each new wait before the Wait message, and at the
//            end. Part 1: the whole of the answer being typed so far, sent as a typing
//            wait ("answer", "line") starts and whenever it changes.
//   Ended    (from zelserve only) u8 why (0 the lesson ended, 1 it failed or was
//            stopped, 2 the server is full, 3 a bad message), then a line in UTF-8.
// From the page to the console:
//   Key      u8 modifiers (bits as KeyModifier: shift, ctrl, left alt, right alt, num
//            lock), u8 code_len, the key's place (KeyboardEvent.code), then the key's
//            meaning (KeyboardEvent.key) in UTF-8.
//   Mouse    u8 action (0 move, 1 press, 2 release), u8 button (0 left, 2 right), u16 x,
//            u16 y in display pixels, u8 buttons held (1 left, 2 right).
//   Size     u16 width, u16 height: the page's view of the screen in CSS pixels.
//   Typed    UTF-8 text typed on a device keyboard that gives characters, not keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc::remote {

enum class Kind : std::uint8_t {
  Mode = 0x01,
  Palette = 0x02,
  Region = 0x03,
  Cursor = 0x04,
  Blink = 0x05,
  Sound = 0x06,
  Wait = 0x07,
  Text = 0x08,
  Ended = 0x10,
  Key = 0x81,
  Mouse = 0x82,
  Size = 0x83,
  Typed = 0x84,
};

enum class TextPart : std::uint8_t { Lines = 0, Typed = 1 };

enum class EndReason : std::uint8_t { Finished = 0, Stopped = 1, Full = 2, BadMessage = 3 };

// The environment variable that names the descriptor of the inherited socket.
inline constexpr const char* kSocketVariable = "ZEL_REMOTE_SOCKET";

// Limits. A page's message is small; the console's largest is a whole screen.
inline constexpr std::size_t kMaxInputMessage = 80;
inline constexpr std::size_t kMaxKeyPart = 32;   // code and key each
inline constexpr std::size_t kMaxTyped = 64;
inline constexpr std::size_t kMaxOutputMessage = 4u << 20;
inline constexpr std::size_t kLengthBytes = 4;

// Whether a message from the page has a known kind and the size and shape of it.
// Returns an empty string when it does, else what is wrong with it.
inline std::string CheckInputMessage(std::string_view m) {
  if (m.empty()) return "an empty message";
  if (m.size() > kMaxInputMessage) return "a message of " + std::to_string(m.size()) + " bytes";
  const std::size_t payload = m.size() - 1;
  switch (static_cast<Kind>(static_cast<std::uint8_t>(m[0]))) {
    case Kind::Key: {
      if (payload < 2) return "a short key message";
      const std::size_t code_len = static_cast<std::uint8_t>(m[2]);
      if (code_len > kMaxKeyPart || 2 + code_len > payload) return "a key message with a bad length";
      if (payload - 2 - code_len > kMaxKeyPart) return "a key message with a long key";
      return {};
    }
    case Kind::Mouse:
      if (payload != 7) return "a mouse message of the wrong size";
      if (static_cast<std::uint8_t>(m[1]) > 2) return "an unknown mouse action";
      return {};
    case Kind::Size:
      return payload == 4 ? std::string() : "a size message of the wrong size";
    case Kind::Typed:
      return payload <= kMaxTyped ? std::string() : "a long typed text";
    default:
      return "a message of unknown kind " + std::to_string(static_cast<std::uint8_t>(m[0]));
  }
}

// Appends numbers in the protocol's byte order.
inline void PutU8(std::string& out, unsigned v) { out.push_back(static_cast<char>(v & 0xFF)); }
inline void PutU16(std::string& out, unsigned v) {
  PutU8(out, v);
  PutU8(out, v >> 8);
}
inline void PutU32(std::string& out, std::uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}
inline unsigned GetU16(std::string_view m, std::size_t at) {
  return static_cast<unsigned>(static_cast<std::uint8_t>(m[at])) |
         static_cast<unsigned>(static_cast<std::uint8_t>(m[at + 1])) << 8;
}
inline std::uint32_t GetU32(std::string_view m, std::size_t at) {
  return static_cast<std::uint32_t>(GetU16(m, at)) | static_cast<std::uint32_t>(GetU16(m, at + 2)) << 16;
}

}  // namespace pc::remote
