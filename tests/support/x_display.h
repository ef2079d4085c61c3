// A private X server (Xvfb) for the tests of the window frontend, and what a person
// does at it: find a window by its title, look at it, type into it, close it. The X
// library and the PNG library are loaded when first needed, so that the test programs
// link neither; a test skips when the server or a tool is missing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zeltest {

// Pixels as 0x00RRGGBB, row by row from the top.
struct Picture {
  int width_px = 0;
  int height_px = 0;
  std::vector<std::uint32_t> rgb;
  std::uint32_t At(int x, int y) const {
    return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_px) + static_cast<std::size_t>(x)];
  }
};

// An 8-bit RGB or RGBA PNG file; nothing when it cannot be read.
std::optional<Picture> ReadPng(const std::filesystem::path& path);

// Why the window tests cannot run here, or empty when they can: Xvfb, xdotool and the
// X library are needed.
std::string WindowTestsUnavailable();

class XvfbServer {
 public:
  // A server of its own on a free display number, one screen of the given size.
  XvfbServer(int width_px = 1600, int height_px = 1200);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool started() const { return !display_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& display() const { return display_; }  // ":N"

  // The first window whose title contains `title`, waiting up to 15 seconds for it to
  // be shown; 0 when none came.
  unsigned long WaitForWindow(const std::string& title) const;
  // The window's title.
  std::string Title(unsigned long window) const;
  // The window's pixels as they are on the screen; nothing when it cannot be read.
  std::optional<Picture> Capture(unsigned long window) const;
  // Gives the window the keyboard and presses keys, each an xdotool key name
  // ("Return", "alt+x", "F1", "eacute").
  bool Press(unsigned long window, const std::vector<std::string>& keys) const;
  // Switches the server's keyboard to an XKB layout ("us", "fr"), so that letters such
  // as é are on keys of their own: xdotool only lends a spare key a letter the layout
  // lacks for the moment of the press, which a program may look up too late.
  bool SetLayout(const std::string& layout) const;
  // Types text as it stands (UTF-8).
  bool Type(unsigned long window, const std::string& text) const;
  // Moves the pointer to a point of the window and clicks a button (1 left, 3 right).
  bool Click(unsigned long window, int x, int y, int button) const;
  // Asks the window to close, as the window manager's close button does.
  bool Close(unsigned long window) const;

 private:
  int Xdotool(std::vector<std::string> args, std::string* out = nullptr) const;

  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

// A program running in the background on the server: its output goes to files, its
// status is collected by Wait. Killed if it is still running when the object goes.
class BackgroundProgram {
 public:
  BackgroundProgram(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                    const std::vector<std::string>& environment);
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  // The exit status, or -1 when the program had not ended after `timeout_s` (it is
  // then killed).
  int Wait(double timeout_s);
  bool running();
  std::string stderr_text() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path err_path_;
};

}  // namespace zeltest
