#include "console/frontends/terminal_keys.h"

#include <cstdint>

#include "console/cp437.h"
#include "console/keyboard.h"

namespace pc {
namespace {

constexpr char kEscByte = 0x1B;
constexpr char kDelByte = 0x7F;
// The PC reports Shift+Tab as an extended key with this code.
constexpr std::uint8_t kBackTab = 15;
// The PC reports Ctrl+2 (the terminal's NUL byte) as an extended key with this code.
constexpr std::uint8_t kCtrl2 = 3;
// No key's sequence is longer; anything longer is noise and is dropped.
constexpr std::size_t kMaxSequenceBytes = 32;

enum class Step { Key, Swallow, NeedMore, Report };

struct Parsed {
  Step step;
  std::size_t length = 0;  // bytes taken (Key, Swallow, Report)
  std::string key = {};
  std::optional<TerminalReport> report = {};
};

Parsed Key(std::size_t length, std::string key) { return {Step::Key, length, std::move(key)}; }
Parsed Swallow(std::size_t length) { return {Step::Swallow, length}; }
Parsed NeedMore() { return {Step::NeedMore}; }
Parsed Report(std::size_t length, TerminalReport report) { return {Step::Report, length, {}, std::move(report)}; }

// The numbers of a parameter list "n;n;n"; nothing when a part is not a number.
std::optional<std::vector<int>> Numbers(std::string_view params) {
  std::vector<int> numbers;
  int n = 0;
  bool digits = false;
  for (char c : params) {
    if (c == ';') {
      if (!digits) return std::nullopt;
      numbers.push_back(n);
      n = 0;
      digits = false;
    } else if (c >= '0' && c <= '9') {
      if (n > 100000) return std::nullopt;
      n = n * 10 + (c - '0');
      digits = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  numbers.push_back(n);
  return numbers;
}

// The SGR mouse report "ESC [ < b ; x ; y M" (pressed or moved) or "... m" (released).
// Bit 5 of b marks a motion; 64 and up are the wheel, which is no button here.
std::optional<TerminalReport> MouseReport(std::string_view params, char final_byte) {
  std::optional<std::vector<int>> n = Numbers(params);
  if (!n || n->size() != 3) return std::nullopt;
  const int code = (*n)[0];
  if (code >= 64) return std::nullopt;
  TerminalReport report{TerminalReport::Kind::MousePress, code & 3, (*n)[2], (*n)[1]};
  if (final_byte == 'm') {
    report.kind = TerminalReport::Kind::MouseRelease;
  } else if (code & 32) {
    report.kind = TerminalReport::Kind::MouseMotion;
  }
  return report;
}

std::optional<std::string> FunctionKey(int number) {  // 1 to 10
  if (number < 1 || number > 10) return std::nullopt;
  return ExtendedKey(static_cast<std::uint8_t>(keys::kF1 + number - 1));
}

// The keys whose final letter is the same after CSI and after SS3: the cursor keys,
// Home and End, and F1 to F4 in their short forms.
std::optional<std::string> FinalLetterKey(char final_byte) {
  switch (final_byte) {
    case 'A': return ExtendedKey(keys::kUp);
    case 'B': return ExtendedKey(keys::kDown);
    case 'C': return ExtendedKey(keys::kRight);
    case 'D': return ExtendedKey(keys::kLeft);
    case 'H': return ExtendedKey(keys::kHome);
    case 'F': return ExtendedKey(keys::kEnd);
    case 'P': return FunctionKey(1);
    case 'Q': return FunctionKey(2);
    case 'R': return FunctionKey(3);
    case 'S': return FunctionKey(4);
    default: return std::nullopt;
  }
}

// "ESC [ n ~": the editing keys and the function keys by number.
std::optional<std::string> TildeKey(int number) {
  switch (number) {
    case 1: case 7: return ExtendedKey(keys::kHome);
    case 2: return ExtendedKey(keys::kIns);
    case 3: return ExtendedKey(keys::kDel);
    case 4: case 8: return ExtendedKey(keys::kEnd);
    case 5: return ExtendedKey(keys::kPgUp);
    case 6: return ExtendedKey(keys::kPgDn);
    case 11: case 12: case 13: case 14: case 15: return FunctionKey(number - 10);
    case 17: case 18: case 19: case 20: case 21: return FunctionKey(number - 11);
    default: return std::nullopt;
  }
}

// The first number of a parameter list such as "1;5" (modifiers are ignored); 0 when
// there is none.
int FirstParameter(std::string_view params) {
  int n = 0;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    if (n > 1000) return 0;
  }
  return n;
}

// The end of a sequence that runs from `start` over parameter and intermediate bytes
// to one final byte: the index of the final byte, or nothing yet. A byte that cannot
// be part of it ends the sequence unfinished; `broken_at` says where.
struct SequenceEnd {
  std::optional<std::size_t> final_at;
  std::optional<std::size_t> broken_at;
};

SequenceEnd FindFinal(std::string_view b, std::size_t start) {
  for (std::size_t i = start; i < b.size(); ++i) {
    const auto c = static_cast<unsigned char>(b[i]);
    if (c >= 0x40 && c <= 0x7E) return {i, std::nullopt};
    if (c < 0x20 || c > 0x3F) return {std::nullopt, i};
  }
  return {};
}

Parsed ParseCsi(std::string_view b) {  // b starts with "ESC ["
  if (b.size() < 3) return NeedMore();
  if (b[2] == '[') {
    // The linux console's F1 to F5: "ESC [ [ A" to "ESC [ [ E".
    if (b.size() < 4) return NeedMore();
    if (b[3] >= 'A' && b[3] <= 'E') return Key(4, *FunctionKey(b[3] - 'A' + 1));
    const auto c = static_cast<unsigned char>(b[3]);
    return Swallow(c >= 0x20 && c < 0x7F ? 4 : 3);
  }
  SequenceEnd end = FindFinal(b, 2);
  if (end.broken_at) return Swallow(*end.broken_at);
  if (!end.final_at) return b.size() > kMaxSequenceBytes ? Swallow(b.size()) : NeedMore();
  const std::size_t length = *end.final_at + 1;
  std::string_view params = b.substr(2, *end.final_at - 2);
  const char final_byte = b[*end.final_at];
  if (!params.empty() && params[0] == '<' && (final_byte == 'M' || final_byte == 'm')) {
    if (auto report = MouseReport(params.substr(1), final_byte)) return Report(length, *report);
    return Swallow(length);
  }
  if (!params.empty() && params[0] == '?' && final_byte == 'c') {
    if (auto numbers = Numbers(params.substr(1))) {
      return Report(length, {TerminalReport::Kind::DeviceAttributes, 0, 0, 0, *numbers});
    }
    return Swallow(length);
  }
  if (params.size() > 2 && params[0] == '?' && params.back() == '$' && final_byte == 'y') {
    if (auto numbers = Numbers(params.substr(1, params.size() - 2)); numbers && numbers->size() == 2) {
      return Report(length, {TerminalReport::Kind::ModeReport, 0, 0, 0, *numbers});
    }
    return Swallow(length);
  }
  if (final_byte == 't') {
    // A window report: "6;h;w" the cell's size in pixels.
    if (auto numbers = Numbers(params); numbers && numbers->size() == 3) {
      return Report(length, {TerminalReport::Kind::WindowReport, 0, 0, 0, *numbers});
    }
    return Swallow(length);
  }
  if (!params.empty() && (params[0] < '0' || params[0] > ';')) return Swallow(length);  // private
  std::optional<std::string> key;
  if (final_byte == '~') {
    key = TildeKey(FirstParameter(params));
  } else if (final_byte == 'Z') {
    key = ExtendedKey(kBackTab);
  } else {
    key = FinalLetterKey(final_byte);
  }
  return key ? Key(length, *key) : Swallow(length);
}

Parsed ParseSs3(std::string_view b) {  // b starts with "ESC O"
  if (b.size() < 3) return NeedMore();
  SequenceEnd end = FindFinal(b, 2);
  if (end.broken_at) return Swallow(*end.broken_at);
  if (!end.final_at) return b.size() > kMaxSequenceBytes ? Swallow(b.size()) : NeedMore();
  const std::size_t length = *end.final_at + 1;
  const char final_byte = b[*end.final_at];
  if (final_byte == 'M') return Key(length, OrdinaryKey(keys::kEnter));  // keypad Enter
  std::optional<std::string> key = FinalLetterKey(final_byte);
  return key ? Key(length, *key) : Swallow(length);
}

Parsed ParseEscape(std::string_view b) {  // b starts with ESC
  if (b.size() < 2) return NeedMore();
  if (b[1] == '[') return ParseCsi(b);
  if (b[1] == 'O') return ParseSs3(b);
  // ALT with a key of the main block arrives as ESC and the key.
  const auto c = static_cast<unsigned char>(b[1]);
  if (c > 0x20 && c < 0x7F) {
    if (auto code = AltScanCode(static_cast<char>(c))) return Key(2, ExtendedKey(*code));
  }
  // Anything else after ESC (another ESC, Enter, a character outside the main block)
  // was typed after the Esc key.
  return Key(1, OrdinaryKey(keys::kEsc));
}

Parsed ParseUtf8(std::string_view b) {
  const auto lead = static_cast<unsigned char>(b[0]);
  std::size_t length;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else {
    return Swallow(1);
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= b.size()) return NeedMore();
    if ((static_cast<unsigned char>(b[i]) & 0xC0) != 0x80) return Swallow(i);
  }
  std::size_t pos = 0;
  std::optional<char32_t> cp = DecodeUtf8(b, pos);
  if (!cp) return Swallow(length);
  std::optional<std::uint8_t> code = UnicodeToCp437(*cp);
  if (!code) return Swallow(length);  // no place in the code page
  return Key(length, OrdinaryKey(*code));
}

Parsed ParseOne(std::string_view b) {
  const char c = b[0];
  const auto u = static_cast<unsigned char>(c);
  if (c == kEscByte) return ParseEscape(b);
  if (c == kDelByte || c == keys::kBackspace) return Key(1, OrdinaryKey(keys::kBackspace));
  if (c == '\r' || c == '\n') return Key(1, OrdinaryKey(keys::kEnter));
  if (c == 0) return Key(1, ExtendedKey(kCtrl2));
  if (u < 0x80) return Key(1, OrdinaryKey(u));  // Tab and the other Ctrl keys as they come
  return ParseUtf8(b);
}

}  // namespace

std::vector<std::string> TerminalKeyDecoder::Feed(std::string_view bytes, double now_s) {
  if (bytes.empty()) return {};
  pending_.append(bytes);
  pending_since_s_ = now_s;
  return Decode();
}

std::vector<std::string> TerminalKeyDecoder::Decode() {
  std::vector<std::string> keys;
  std::string_view rest = pending_;
  while (!rest.empty()) {
    Parsed p = ParseOne(rest);
    if (p.step == Step::NeedMore) break;
    if (p.step == Step::Key) keys.push_back(std::move(p.key));
    if (p.step == Step::Report) reports_.push_back(std::move(*p.report));
    rest.remove_prefix(p.length);
  }
  pending_.erase(0, pending_.size() - rest.size());
  return keys;
}

std::optional<double> TerminalKeyDecoder::deadline_s() const {
  if (pending_.empty()) return std::nullopt;
  return pending_since_s_ + kSequenceTimeout_s;
}

std::vector<std::string> TerminalKeyDecoder::Expire(double now_s) {
  std::optional<double> deadline = deadline_s();
  if (!deadline || now_s < *deadline) return {};
  std::string unfinished = std::move(pending_);
  pending_.clear();
  // What the bytes are on their own: ESC is the Esc key, and ESC with the letter that
  // would have begun a sequence is that ALT key. The rest of a cut-off sequence or
  // character is dropped.
  if (unfinished.size() == 1 && unfinished[0] == kEscByte) return {OrdinaryKey(keys::kEsc)};
  if (unfinished.size() == 2 && unfinished[0] == kEscByte) {
    if (auto code = AltScanCode(unfinished[1])) return {ExtendedKey(*code)};
  }
  return {};
}

}  // namespace pc
