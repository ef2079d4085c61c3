// The remote frontend on one end of a socket pair, the test playing the page on the other:
// the keys and mouse it takes, and what it sends of the display and the speaker.
#include "console/frontends/remote.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "console/frontends/remote_protocol.h"
#include "console/keyboard.h"

namespace pc {
namespace {

using remote::Kind;

// Joins a console to the test by a socket pair. The test writes framed input on its own end and
// reads back what the console has sent, and Wait and Present drive the exchange.
class RemoteFrontendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    page_fd_ = fds[0];
    // The other end goes to the frontend; the test keeps fds[0] and must close it itself.
    console_ = std::make_unique<Console>(std::make_unique<VirtualClock>(), MakeRemoteFrontendOn(fds[1]));
  }
  void TearDown() override {
    // The console goes first, while the page's end is still open, so that anything written as it
    // closes has a peer.
    console_.reset();
    // A test that has closed its end sets -1; closing the number twice could hit a descriptor
    // opened since.
    if (page_fd_ >= 0) ::close(page_fd_);
  }

  void SendFromPage(const std::string& message) {
    std::string framed;
    // Each message goes out behind its length in four bytes, a length that does not count itself.
    remote::PutU32(framed, static_cast<std::uint32_t>(message.size()));
    framed += message;
    // The frame goes out in a single write, and a short write fails the test, since the reader
    // would wait for the rest.
    ASSERT_EQ(::write(page_fd_, framed.data(), framed.size()), static_cast<ssize_t>(framed.size()));
  }
  // Builds a key message: kind, modifiers, length of the code, the code, then the key up to the
  // end. The length is needed because nothing else parts the two texts: "KeyA" and "a" give 3 + 4
  // + 1 = 8 bytes.
  static std::string Key(unsigned modifiers, const std::string& code, const std::string& key) {
    std::string m;
    remote::PutU8(m, static_cast<unsigned>(Kind::Key));
    remote::PutU8(m, modifiers);
    remote::PutU8(m, static_cast<unsigned>(code.size()));
    return m + code + key;
  }
  // The messages the frontend has sent so far, and the bytes they took on the socket.
  std::vector<std::string> Received(std::size_t* bytes = nullptr) {
    std::string all;
    char buffer[65536];
    pollfd pfd{page_fd_, POLLIN, 0};
    // A timeout of zero takes what is already on the socket and does not wait for more, so the
    // caller must first have made the console send.
    while (::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN)) {
      const ssize_t n = ::read(page_fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      all.append(buffer, static_cast<std::size_t>(n));
    }
    // The byte count includes the four length bytes of each message.
    if (bytes) *bytes = all.size();
    std::vector<std::string> out;
    // Steps from frame to frame: after a message of 3 bytes at offset 0, the next length stands at
    // offset 7.
    for (std::size_t at = 0; at + 4 <= all.size();) {
      const std::uint32_t length = remote::GetU32(all, at);
      out.push_back(all.substr(at + 4, length));
      at += 4 + length;
    }
    return out;
  }
  // The first byte of a message is its kind. The order of sending is kept.
  static std::vector<std::string> OfKind(const std::vector<std::string>& messages, Kind kind) {
    std::vector<std::string> out;
    for (const std::string& m : messages) {
      if (static_cast<std::uint8_t>(m[0]) == static_cast<std::uint8_t>(kind)) out.push_back(m);
    }
    return out;
  }
  static std::string Inflate(const std::string& region) {
    // A region carries x, y, width and height in two bytes each from offset 1, and zlib data from
    // offset 9 that unpacks to one byte for each pixel.
    const unsigned w = remote::GetU16(region, 5);
    const unsigned h = remote::GetU16(region, 7);
    std::string out(static_cast<std::size_t>(w) * h, '\0');
    uLongf size = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                         reinterpret_cast<const Bytef*>(region.data() + 9), static_cast<uLong>(region.size() - 9)),
              Z_OK);
    // uncompress reports data too long for the buffer, but not data that is too short; the size it
    // writes back shows that.
    EXPECT_EQ(size, out.size());
    return out;
  }

  int page_fd_ = -1;
  std::unique_ptr<Console> console_;
};

TEST_F(RemoteFrontendTest, PageKeysBecomePcKeysAsInTheWindow) {
  // The modifier bits of a key message, which may be combined: AltGr comes as right Alt with Ctrl.
  constexpr unsigned kShift = 1, kCtrl = 2, kLeftAlt = 4, kRightAlt = 8;
  struct Case {
    unsigned modifiers;
    const char* code;
    const char* key;
    // The keys the program should read; empty where the page's key types nothing.
    std::vector<std::string> pc_keys;
  };
  const Case cases[] = {
      {0, "KeyA", "a", {"a"}},
      {kShift, "KeyA", "A", {"A"}},
      {0, "Enter", "Enter", {OrdinaryKey(keys::kEnter)}},
      {0, "Escape", "Escape", {OrdinaryKey(keys::kEsc)}},
      {0, "Backspace", "Backspace", {OrdinaryKey(keys::kBackspace)}},
      {kShift, "Tab", "Tab", {ExtendedKey(15)}},
      {0, "F1", "F1", {ExtendedKey(keys::kF1)}},
      {0, "F10", "F10", {ExtendedKey(keys::kF1 + 9)}},
      {0, "Numpad8", "ArrowUp", {ExtendedKey(keys::kUp)}},
      {0, "PageDown", "PageDown", {ExtendedKey(keys::kPgDn)}},
      // ALT goes by the key's place: on a German layout the key at Y types "z".
      {kLeftAlt, "KeyK", "k", {ExtendedKey(*AltScanCode('K'))}},
      {kLeftAlt, "KeyY", "z", {ExtendedKey(*AltScanCode('Y'))}},
      {kCtrl, "KeyC", "c", {OrdinaryKey(3)}},
      // The layout's characters in code page 437; AltGr types them too.
      {0, "Semicolon", "\xC3\xA9", {OrdinaryKey(0x82)}},
      {kRightAlt | kCtrl, "KeyQ", "@", {"@"}},
      // Keys the PC has not, and modifiers alone, type nothing.
      {0, "ShiftLeft", "Shift", {}},
      {0, "F11", "F11", {}},
      {0, "KeyA", "\xE2\x82\xAC", {}},  // the euro sign: not in the code page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    SendFromPage(Key(c.modifiers, c.code, c.key));
    SendFromPage(Key(0, "Digit0", "0"));  // a key after each, so that every wait ends
    ASSERT_EQ(console_->Wait({.what = "answer"}), WaitResult::KeyReady);
    std::vector<std::string> got;
    while (auto key = console_->ReadKey()) {
      // Reading up to the "0" empties the keyboard, so nothing is left over for the next case. No
      // case may therefore expect "0" itself.
      if (*key == "0") break;
      got.push_back(*key);
    }
    EXPECT_EQ(got, c.pc_keys);
  }
}

TEST_F(RemoteFrontendTest, ClicksReachOnlyWaitsThatWatchTheMouse) {
  // Builds a mouse message of 8 bytes: kind, action, button, x and y in two bytes each, and the
  // buttons still held.
  auto mouse = [](unsigned action, unsigned button, unsigned x, unsigned y, unsigned held) {
    std::string m;
    remote::PutU8(m, static_cast<unsigned>(Kind::Mouse));
    remote::PutU8(m, action);
    remote::PutU8(m, button);
    remote::PutU16(m, x);
    remote::PutU16(m, y);
    remote::PutU8(m, held);
    return m;
  };
  // Text mode: cells of 8 x 16 display pixels.
  SendFromPage(mouse(1, 2, 100, 50, kRightButtonHeld));
  SendFromPage(mouse(2, 2, 100, 50, 0));
  SendFromPage(Key(0, "KeyA", "a"));
  EXPECT_EQ(console_->Wait({.what = "pause", .watch = Watch::Keys}), WaitResult::KeyReady);
  // A click made during a wait for keys alone is not kept for later, although the pointer has
  // followed the mouse.
  EXPECT_FALSE(console_->TakeClick());
  // Row, then column, both from 1: 50 / 16 = 3 gives row 4, and 100 / 8 = 12 gives column 13.
  EXPECT_EQ(console_->pointer(), (PointerCell{4, 13}));
  // The key is taken out, or it would end the next wait before the click does.
  console_->ReadKey();

  // The last pixel of the display: 639 / 8 = 79 and 399 / 16 = 24, so column 80 and row 25.
  SendFromPage(mouse(0, 0, 639, 399, 0));
  SendFromPage(mouse(2, 0, 639, 399, 0));
  EXPECT_EQ(console_->Wait({.what = "pause", .watch = Watch::KeysAndMouse}), WaitResult::Click);
  EXPECT_EQ(console_->TakeClick(), MouseButton::Left);
  EXPECT_EQ(console_->pointer(), (PointerCell{25, 80}));
}

TEST_F(RemoteFrontendTest, SendsTheWholeScreenFirstThenOnlyWhatChanged) {
  console_->screen().Print("Hello");
  console_->Present();
  std::vector<std::string> first = Received();
  ASSERT_EQ(OfKind(first, Kind::Mode).size(), 1u);
  const std::string mode = OfKind(first, Kind::Mode)[0];
  // 80 columns of 8 pixels and 25 rows of 16 lines.
  EXPECT_EQ(remote::GetU16(mode, 1), 640u);
  EXPECT_EQ(remote::GetU16(mode, 3), 400u);
  ASSERT_EQ(OfKind(first, Kind::Palette).size(), 1u);
  std::vector<std::string> regions = OfKind(first, Kind::Region);
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_EQ(Inflate(regions[0]).size(), 640u * 400u);

  // A typed character: one cell's region and the cursor's move, in a few dozen bytes.
  console_->screen().SetCursorVisible(true);
  console_->Present();
  // Discards what showing the cursor sent, so that the bytes measured below belong to the "!"
  // alone.
  Received();
  console_->screen().Print("!");
  console_->Present();
  std::size_t bytes = 0;
  std::vector<std::string> next = Received(&bytes);
  EXPECT_TRUE(OfKind(next, Kind::Mode).empty());
  regions = OfKind(next, Kind::Region);
  ASSERT_EQ(regions.size(), 1u);
  // Within the cell of column 6, row 1: pixels 40 to 47, lines 0 to 15.
  const unsigned x = remote::GetU16(regions[0], 1);
  const unsigned w = remote::GetU16(regions[0], 5);
  // The region may be narrower than the cell but must not reach outside it.
  EXPECT_GE(x, 40u);
  EXPECT_LE(x + w, 48u);
  EXPECT_EQ(remote::GetU16(regions[0], 3), 0u);
  EXPECT_EQ(remote::GetU16(regions[0], 7), 16u);
  EXPECT_EQ(OfKind(next, Kind::Cursor).size(), 1u);
  EXPECT_LT(bytes, 200u);

  // Nothing changed: nothing is sent.
  console_->Present();
  EXPECT_TRUE(Received().empty());
}

TEST_F(RemoteFrontendTest, MusicGoesOutAsTones) {
  // MB plays in the background; T120 and L4 make the C a quarter note at 120 beats a minute.
  ASSERT_EQ(console_->Play("MBT120L4C"), PlayResult::Ok);
  std::vector<std::string> sounds = OfKind(Received(), Kind::Sound);
  ASSERT_EQ(sounds.size(), 1u);
  // One tone in the message. Its frequency follows from offset 4 as the bits of a float.
  EXPECT_EQ(remote::GetU16(sounds[0], 2), 1u);
  float freq = 0;
  const std::uint32_t bits = remote::GetU32(sounds[0], 4);
  // Copying the bytes turns the bits into a float; a converting cast would change the value
  // instead.
  std::memcpy(&freq, &bits, sizeof freq);
  EXPECT_NEAR(freq, 523.25, 0.01);
}

// The Text messages sent so far: each part's payload, in order.
std::vector<std::pair<int, std::string>> TextParts(const std::vector<std::string>& messages) {
  std::vector<std::pair<int, std::string>> out;
  for (const std::string& m : messages) {
    if (static_cast<std::uint8_t>(m[0]) == static_cast<std::uint8_t>(Kind::Text)) {
      // The second byte tells the part: 0 for the lines of the screen, 1 for the answer as typed
      // so far. The text starts after it.
      out.emplace_back(static_cast<std::uint8_t>(m[1]), m.substr(2));
    }
  }
  return out;
}

TEST_F(RemoteFrontendTest, SendsTheLinesForAReaderAndTheAnswerAsItIsTyped) {
  using Parts = std::vector<std::pair<int, std::string>>;
  TextScreen& screen = console_->screen();
  // Sends a key so that the wait ends, and takes it out again. The key is not printed, so the
  // answer on the screen is what the test itself prints.
  auto wait = [&](std::string_view what, WaitStart start) {
    SendFromPage(Key(0, "KeyA", "a"));
    ASSERT_EQ(console_->Wait({.what = what, .start = start}), WaitResult::KeyReady);
    console_->ReadKey();
  };
  screen.Print("What is your name?");
  screen.NewLine();
  screen.Print("Name: ");
  wait("answer", WaitStart::New);
  // The lines come before the wait is told, and the empty answer with them.
  std::vector<std::string> first = Received();
  // The blank after "Name:" is cut off at the line's end, and a hint for the reader is added after
  // the lines of the screen.
  EXPECT_EQ(TextParts(first), (Parts{{0, "What is your name?\nName:\n(type the answer, then press Enter)\n"}, {1, ""}}));
  ASSERT_FALSE(OfKind(first, Kind::Wait).empty());
  // Compares the places of the first Text and the first Wait message; a reader must have the
  // question before it hears of the wait.
  EXPECT_LT(std::find(first.begin(), first.end(), OfKind(first, Kind::Text)[0]) - first.begin(),
            std::find(first.begin(), first.end(), OfKind(first, Kind::Wait)[0]) - first.begin());

  screen.Print("Ad\x82");
  wait("answer", WaitStart::Continued);
  // The whole answer is sent again and not just the new letters. Byte 0x82 of code page 437 goes
  // out as the UTF-8 form of é.
  EXPECT_EQ(TextParts(Received()), (Parts{{1, "Ad\u00e9"}}));
  wait("answer", WaitStart::Continued);  // nothing typed: nothing sent
  EXPECT_EQ(TextParts(Received()), Parts{});
  screen.Locate(2, 9);  // Backspace: the cursor goes back over the blanked cell
  // "Name: " takes six columns, so the answer starts in column 7 and its third letter stands in
  // column 9. Blanking that cell with the cursor on it leaves "Ad".
  screen.SetCell(2, 9, {' ', screen.attribute()});
  wait("answer", WaitStart::Continued);
  EXPECT_EQ(TextParts(Received()), (Parts{{1, "Ad"}}));

  // An answer that wraps past the last column, on the bottom row, which scrolls.
  screen.Locate(25, 78);
  wait("line", WaitStart::New);
  Received();
  // "xy" fills columns 78 and 79, "z" fills column 80, and "w" wraps, which scrolls the start of
  // the answer up a row. The parts sent must still join into one answer.
  for (const char* typed : {"xy", "z", "w"}) {
    screen.Print(typed);
    wait("line", WaitStart::Continued);
  }
  Parts typed = TextParts(Received());
  EXPECT_EQ(typed, (Parts{{1, "xy"}, {1, "xyz"}, {1, "xyzw"}}));

  // What appears after the last wait goes out at the end.
  screen.NewLine();
  screen.Print("Goodbye.");
  console_->Shutdown();
  Parts end = TextParts(Received());
  ASSERT_FALSE(end.empty());
  EXPECT_EQ(end.back().first, 0);
  // Just the end is compared, since the part may hold other lines before the last one.
  EXPECT_TRUE(end.back().second.ends_with("\nGoodbye.\n")) << end.back().second;
}

TEST_F(RemoteFrontendTest, AGonePageClosesTheConsole) {
  ::close(page_fd_);
  // Keeps TearDown from closing the descriptor a second time.
  page_fd_ = -1;
  EXPECT_THROW(console_->Wait({.what = "pause"}), FrontendClosed);
}

TEST_F(RemoteFrontendTest, InputMessagesAreChecked) {
  // Lengths are given because a literal holding zero bytes would otherwise end at the first one.
  // Among the refused messages are a key whose code claims 9 bytes where 4 follow, a mouse action
  // of 3, and 65 bytes after "\x84", where 64 are still accepted.
  const struct {
    std::string message;
    bool good;
  } cases[] = {
      {Key(0, "KeyA", "a"), true},
      {std::string("\x81\x00", 2), false},
      {std::string("\x81\x00\x09" "KeyA", 7), false},
      {std::string("\x82\x00\x00\x01\x00\x01\x00\x00", 8), true},
      {std::string("\x82\x03\x00\x01\x00\x01\x00\x00", 8), false},
      {std::string("\x83\x01\x00\x01\x00", 5), true},
      {std::string("\x83\x01\x00", 3), false},
      {std::string("\x84") + std::string(64, 'a'), true},
      {std::string("\x84") + std::string(65, 'a'), false},
      {std::string("\x01\x00", 2), false},
      {std::string(), false},
  };
  for (const auto& c : cases) {
    // The check returns the complaint as text, so an empty string means the message is accepted.
    EXPECT_EQ(remote::CheckInputMessage(c.message).empty(), c.good) << remote::CheckInputMessage(c.message);
  }
}

}  // namespace
}  // namespace pc
