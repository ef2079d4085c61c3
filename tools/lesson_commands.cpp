/*
 * Turns a plain lesson file into its encoded form and back. Both commands take the same path:
 * ParseArguments sorts the words, the input is read whole, cut at the end-of-file mark and split
 * into lines, the lines are coded one by one, and the result is written in a single call at the
 * end. An earlier failure returns before that call and leaves the output untouched. The first line
 * of an encoded file carries the key: encoding puts it there, and decoding reads it back through
 * KeyFromHeaderLine.
 */
#include "tools/lesson_commands.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "console/cp437.h"
#include "runner/script/lesson_codec.h"
#include "tools/whole_text_files.h"

namespace zeltool {
namespace {

// The header's number starts in column 10; columns 2 to 9 are not read.
constexpr std::size_t kHeaderNumberColumn = 10;

enum class Charset { kAuto, kCp437 };

// The options a command knows besides --help.
enum class Options { kNone, kKeyAndCharset };

// Once ParseArguments returns it, files holds exactly two names, input then output. The key is
// kept as typed, for ParseKey to judge later.
struct Arguments {
  std::vector<std::string> files;
  std::optional<std::string> key;
  Charset charset = Charset::kAuto;
};

ExitStatus BadUsage(std::string_view command, const std::string& message) {
  std::cerr << "zeltool " << command << ": " << message << "\n"
            << "Try 'zeltool --help' for more information.\n";
  return ExitStatus::kBadUsage;
}

ExitStatus Failed(std::string_view command, const std::string& message) {
  std::cerr << "zeltool " << command << ": " << message << "\n";
  return ExitStatus::kFailed;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Splits a command's words into its options and its file names. Nothing (after a
// message) on bad usage.
std::optional<Arguments> ParseArguments(std::string_view command,
                                        const std::vector<std::string>& args, Options known,
                                        ExitStatus& status) {
  const bool takes_options = known == Options::kKeyAndCharset;
  Arguments out;
  bool options_done = false;
  for (const std::string& arg : args) {
    // Only words that begin with two dashes can be options, so '-' and '-x' are file names. After
    // a bare '--' even '--key=5' is a file name.
    if (options_done || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      out.files.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (takes_options && arg.compare(0, 6, "--key=") == 0) {
      // An empty '--key=' is stored as an empty string and refused later by ParseKey. When an
      // option is repeated, the last one wins.
      out.key = arg.substr(6);
    } else if (takes_options && arg == "--charset=auto") {
      out.charset = Charset::kAuto;
    } else if (takes_options && arg == "--charset=cp437") {
      out.charset = Charset::kCp437;
    } else {
      status = BadUsage(command, "unknown option '" + arg + "'");
      return std::nullopt;
    }
  }
  if (out.files.size() != 2) {
    status =
        BadUsage(command, "expected INPUT and OUTPUT, got " + std::to_string(out.files.size()) +
                              " file name" + (out.files.size() == 1 ? "" : "s"));
    return std::nullopt;
  }
  return out;
}

// from_chars skips no blanks and takes no plus sign, and the end test refuses leftovers: '12'
// gives 12, while '+12', ' 12' and '12x' give nothing. A number too large for an int comes back
// through error.
std::optional<int> ParseKey(const std::string& text) {
  int key = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), key);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (key < 0 || key > zel::kMaxLineKey) return std::nullopt;
  return key;
}

// The first character of a line that the key cannot encode.
int UnencodableCode(const std::string& line, int key) {
  // Tries the characters one at a time, because a failed EncodeLine does not tell which character
  // stopped it. Gives -1 when each of them can be encoded by itself.
  for (char c : line) {
    if (!zel::EncodeLine(std::string(1, c), key)) return static_cast<unsigned char>(c);
  }
  return -1;
}

// The cast keeps byte 254 from reading as -2 where char is signed. An empty line is no header.
bool IsEncodedHeader(const std::string& line) {
  return !line.empty() && static_cast<unsigned char>(line[0]) == zel::kEncodedHeaderMark;
}

}  // namespace

std::string LessonCommandsHelp() {
  return "  encode [--key=N] [--charset=auto|cp437] INPUT OUTPUT\n"
         "      Write OUTPUT as an encoded lesson file holding the lines of the plain\n"
         "      lesson file INPUT. N is the key, from 0 to 252 (default " +
         std::to_string(kDefaultLineKey) +
         "); key 0 only\n"
         "      compresses runs of equal characters. Keys from 4 on cannot encode the\n"
         "      characters of codes 252 to 255 (keys 1 to 3 some of them, key 0 all), and\n"
         "      keys above 223 lose further codes below 252.\n"
         "      An INPUT saved as UTF-8 is converted to code page 437 first, as zel does\n"
         "      with plain lessons; --charset=cp437 takes its bytes as they stand.\n"
         "  decode INPUT OUTPUT\n"
         "      Write the plain lines of the encoded lesson file INPUT to OUTPUT, in code\n"
         "      page 437, with the key its header line gives.\n";
}

// Columns count from 1, so column 10 is index 9. A shorter header leaves the text empty, which
// reads as 0 and still has the offset taken off.
std::optional<int> KeyFromHeaderLine(std::string_view header) {
  std::string_view text = header.size() >= kHeaderNumberColumn
                              ? header.substr(kHeaderNumberColumn - 1)
                              : std::string_view();
  const std::size_t first = text.find_first_not_of(' ');
  text.remove_prefix(first == std::string_view::npos ? text.size() : first);
  // The longest start of the text that reads as a number: sign, digits, a decimal point
  // and more digits.
  std::size_t length = 0;
  // Finding the end by hand keeps strtod from taking forms it would otherwise accept: '1e3' gives
  // 1 and '0x10' gives 0. For '-12.5x' length goes 1, 3, 4, 5, so '-12.5' is read.
  if (length < text.size() && (text[length] == '+' || text[length] == '-')) ++length;
  const auto skip_digits = [&] {
    while (length < text.size() && text[length] >= '0' && text[length] <= '9') ++length;
  };
  skip_digits();
  if (length < text.size() && text[length] == '.') {
    ++length;
    skip_digits();
  }
  const std::string number(text.substr(0, length));
  const double value = std::strtod(number.c_str(), nullptr);          // 0 when there are no digits
  const double key = std::nearbyint(value - zel::kEncodedKeyOffset);  // halves to even
  // Tested while still a double, since converting a double that does not fit to int is undefined.
  // A digit run too long for a double becomes infinity and is refused here.
  if (!(key >= INT16_MIN && key <= INT16_MAX)) return std::nullopt;
  return static_cast<int>(key);
}

ExitStatus RunEncode(const std::vector<std::string>& args) {
  ExitStatus status = ExitStatus::kDone;
  const auto parsed = ParseArguments("encode", args, Options::kKeyAndCharset, status);
  if (!parsed) return status;
  int key = kDefaultLineKey;
  if (parsed->key) {
    const auto given = ParseKey(*parsed->key);
    if (!given)
      return BadUsage("encode",
                      "the key must be a whole number from 0 to 252, not '" + *parsed->key + "'");
    key = *given;
  }
  const std::string& input = parsed->files[0];
  const std::string& output = parsed->files[1];

  std::string error;
  auto bytes = ReadFileBytes(input, error);
  if (!bytes) return NotRead(input, error);
  *bytes = TextBeforeEndOfFileMark(std::move(*bytes));
  // The cut at the end-of-file mark comes first, so bytes after it have no say in whether the text
  // counts as UTF-8.
  if (parsed->charset == Charset::kAuto && pc::IsMultibyteUtf8(*bytes)) {
    *bytes = pc::Utf8ToCp437(*bytes);
  }
  const std::vector<std::string> plain = SplitLines(*bytes);
  // Checked after the conversion, on the bytes that would be encoded, so a UTF-8 character that
  // becomes code 254 is caught too.
  if (!plain.empty() && IsEncodedHeader(plain[0])) {
    return Failed("encode", Quoted(input) +
                                " begins with character 254, the mark of an encoded lesson file; "
                                "a plain lesson cannot begin with it");
  }

  // The header takes the first place, so plain[i] ends up as lines[i + 1]. An empty input gives a
  // file with the header alone.
  std::vector<std::string> lines{zel::EncodedHeaderLine(key)};
  for (std::size_t i = 0; i < plain.size(); ++i) {
    auto encoded = zel::EncodeLine(plain[i], key);
    if (!encoded) {
      return Failed("encode", Quoted(input) + " line " + std::to_string(i + 1) +
                                  ": the character of code " +
                                  std::to_string(UnencodableCode(plain[i], key)) +
                                  " cannot be encoded with key " + std::to_string(key));
    }
    lines.push_back(std::move(*encoded));
  }
  if (!WriteDosLines(output, lines, error))
    return NotWritten(output, error);
  return ExitStatus::kDone;
}

ExitStatus RunDecode(const std::vector<std::string>& args) {
  ExitStatus status = ExitStatus::kDone;
  const auto parsed = ParseArguments("decode", args, Options::kNone, status);
  if (!parsed) return status;
  const std::string& input = parsed->files[0];
  const std::string& output = parsed->files[1];

  std::string error;
  const auto bytes = ReadFileBytes(input, error);
  if (!bytes) return NotRead(input, error);
  const std::vector<std::string> raw = SplitLines(TextBeforeEndOfFileMark(*bytes));
  if (raw.empty() || !IsEncodedHeader(raw[0])) {
    return Failed("decode", Quoted(input) +
                                " is not an encoded lesson file (its first line does not begin "
                                "with character 254)");
  }
  const auto key = KeyFromHeaderLine(raw[0]);
  // The header may give a key outside the range ParseKey allows; whatever fits in 16 bits goes on
  // to DecodeLine.
  if (!key) return Failed("decode", Quoted(input) + ": the key in the header line is out of range");

  std::vector<std::string> lines;
  for (std::size_t i = 1; i < raw.size(); ++i) lines.push_back(zel::DecodeLine(raw[i], *key));
  if (!WriteDosLines(output, lines, error))
    return NotWritten(output, error);
  return ExitStatus::kDone;
}

}  // namespace zeltool
