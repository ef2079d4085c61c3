// zeltool run as a process: encode and decode, and how it refuses bad usage and files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Drives the zeltool binary through encode and decode and checks exit status, both output streams
// and the bytes of the files written. Each test gets a fresh temporary folder, puts its input
// there, and calls Run, which spawns the program, waits for it and reads back what it printed.
// Files carry the state between steps: encode's output is the next decode's input, so a test
// checks the first status before it trusts the second result. POSIX leaves it to the program to
// declare environ, which Run hands on to the child.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// An exit_status of -1 means the program did not start or did not exit by itself, and so matches
// no status a test expects.
struct Outcome {
  int exit_status = -1;
  std::string out;
  std::string err;
};

// Binary mode and stream buffer iterators keep every byte, blanks and line ends included. A file
// that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// child process opens it.
void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class ZeltoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so it needs a writable string, and dir_ is set from
    // it only after the call.
    std::string pattern = (fs::temp_directory_path() / "zeltool_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // With an error code passed in, a failed removal does not throw out of the teardown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string File(const std::string& name) const { return (dir_ / name).string(); }

  // Runs zeltool with the arguments, its output and error output caught in files.
  Outcome Run(const std::vector<std::string>& args) const {
    // These two names lie in the test's own folder, so a test must not use them for its data.
    // O_TRUNC below makes each run start them empty.
    const std::string out_path = File("stdout.txt");
    const std::string err_path = File("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With /dev/null as its input, a program that reads standard input meets the end of file at
    // once instead of hanging the test.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> words{ZELTOOL_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    // argv points into the strings of `words`, so that vector must be complete first: growing it
    // later could move the strings. The null pointer ends the list, as posix_spawn requires.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    Outcome outcome;
    // posix_spawn returns the error number itself. When it fails there is no child to wait for,
    // hence the return before waitpid.
    const int spawned = posix_spawn(&pid, ZELTOOL_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << ZELTOOL_BINARY;
      return outcome;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and is reported as -1.
    outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = ReadAll(out_path);
    outcome.err = ReadAll(err_path);
    return outcome;
  }

  fs::path dir_;
};

TEST_F(ZeltoolTest, EncodeThenDecodeGivesTheLinesBack) {
  // CR LF, LF and CR line ends, a last line without one before the Ctrl+Z that ends
  // the text, runs, trailing blanks, control and code page 437 characters (bytes that
  // are not UTF-8).
  const std::string plain =
      "@LAB:START\r\n"
      "Hello, World! (.INF 2) {}[]~\r\n"
      "----------------------------------------\n"
      "\xDB\xDB\xDB\xDB\xDB \xB0\xB1\xB2 \x01\x02\t|\n"
      "\n"
      "one\rtwo\n"
      "trailing blanks      \n"
      "last\x1A"
      "after the end mark\r\n";
  // Each line end comes back as CR LF, so the lone CR splits "one" and "two". The text stops at
  // 0x1A, and "last" gains a line end.
  const std::string expected =
      "@LAB:START\r\n"
      "Hello, World! (.INF 2) {}[]~\r\n"
      "----------------------------------------\r\n"
      "\xDB\xDB\xDB\xDB\xDB \xB0\xB1\xB2 \x01\x02\t|\r\n"
      "\r\n"
      "one\r\ntwo\r\n"
      "trailing blanks      \r\n"
      "last\r\n";
  WriteAll(File("plain.zel"), plain);
  struct Case {
    std::vector<std::string> key_option;
    std::string header_number;
  };
  // The header number is 1000 plus the key, so without an option 1077 shows the default key of 77.
  const Case cases[] = {
      {{}, "1077"}, {{"--key=0"}, "1000"}, {{"--key=1"}, "1001"}, {{"--key=200"}, "1200"}};
  for (const auto& c : cases) {
    std::vector<std::string> args{"encode"};
    args.insert(args.end(), c.key_option.begin(), c.key_option.end());
    args.insert(args.end(), {File("plain.zel"), File("coded.zel")});
    const Outcome encoded = Run(args);
    ASSERT_EQ(encoded.exit_status, 0) << c.header_number << ": " << encoded.err;
    const std::string coded = ReadAll(File("coded.zel"));
    // The 15 bytes are the marker 0xFE, eight characters, four digits and CR LF.
    EXPECT_EQ(coded.substr(0, 15), "\xFEVEMOLI  " + c.header_number + "\r\n");
    EXPECT_LT(coded.size(), expected.size()) << "the run of dashes is compressed";
    // Key 0 shifts nothing, so there the text may stay readable.
    if (c.header_number != "1000") {
      EXPECT_EQ(coded.find("Hello"), std::string::npos) << "the text is shifted";
    }

    const Outcome decoded = Run({"decode", File("coded.zel"), File("back.zel")});
    ASSERT_EQ(decoded.exit_status, 0) << decoded.err;
    EXPECT_EQ(ReadAll(File("back.zel")), expected) << c.header_number;
  }
}

// The two UTF-8 characters become the single bytes 0x82 and 0xDB. With --charset=cp437 the same
// input bytes pass through unchanged, and only the line end differs.
TEST_F(ZeltoolTest, EncodeConvertsUtf8InputToTheCodePageUnlessToldNotTo) {
  WriteAll(File("utf8.zel"), "Caf\xC3\xA9 \xE2\x96\x88\n");
  ASSERT_EQ(Run({"encode", File("utf8.zel"), File("coded.zel")}).exit_status, 0);
  ASSERT_EQ(Run({"decode", File("coded.zel"), File("back.zel")}).exit_status, 0);
  EXPECT_EQ(ReadAll(File("back.zel")), "Caf\x82 \xDB\r\n");

  ASSERT_EQ(Run({"encode", "--charset=cp437", File("utf8.zel"), File("coded.zel")}).exit_status, 0);
  ASSERT_EQ(Run({"decode", File("coded.zel"), File("back.zel")}).exit_status, 0);
  EXPECT_EQ(ReadAll(File("back.zel")), "Caf\xC3\xA9 \xE2\x96\x88\r\n");
}

TEST_F(ZeltoolTest, DecodeReadsTheHeaderNumberAsTheLoaderDoes) {
  struct Case {
    std::string header;
    std::string decoded;  // of the line "gd"
  };
  // The number is read after the marker and eight characters of any kind, and the key is that
  // number less 1000. For 1006, "g" (103) becomes 97, "a", and "d" (100) becomes 94, "^". With key
  // -1000, 103 + 1000 = 1103, which modulo 256 is 79, "O". The literals are split after \xFE
  // because a following digit or letter A to F would be taken into the escape.
  const Case cases[] = {
      {"\xFEVEMOLI  1006", "a^"},
      {"\xFE"
       "ABCDEFGH   1005.6xyz",
       "a^"},  // blanks skipped, rounded, stops at x
      {"\xFE"
       "ABCDEFGH1006.5",
       "a^"},  // a half goes to the even key 6
      {"\xFE"
       "12345678"
       "1007-3",
       "`]"},  // stops at the second sign
      {"\xFE"
       "12345678",
       "OL"},  // no number: key -1000, wrapping
      {"\xFE", "OL"},
  };
  for (const auto& c : cases) {
    WriteAll(File("coded.zel"), c.header + "\r\ngd\r\n");
    const Outcome decoded = Run({"decode", File("coded.zel"), File("back.zel")});
    ASSERT_EQ(decoded.exit_status, 0) << c.header << ": " << decoded.err;
    EXPECT_EQ(ReadAll(File("back.zel")), c.decoded + "\r\n") << c.header;
  }
  WriteAll(File("coded.zel"), "\xFEVEMOLI  99999\r\ngd\r\n");
  const Outcome out_of_range = Run({"decode", File("coded.zel"), File("back.zel")});
  EXPECT_EQ(out_of_range.exit_status, 1);
  EXPECT_NE(out_of_range.err.find("out of range"), std::string::npos) << out_of_range.err;
}

TEST_F(ZeltoolTest, BadUsageExitsWithStatusTwoAndWritesNothing) {
  // The input exists, so a refusal comes from the arguments and not from a missing file.
  WriteAll(File("plain.zel"), "line\n");
  const std::string in = File("plain.zel");
  const std::string out = File("out.zel");
  const std::vector<std::string> cases[] = {
      {},
      {"frobnicate", in, out},
      {"encode"},
      {"encode", in},
      {"encode", in, out, out},
      {"encode", "--key=253", in, out},
      {"encode", "--key=-1", in, out},
      {"encode", "--key=7x", in, out},
      {"encode", "--key=", in, out},
      {"encode", "--charset=latin1", in, out},
      {"encode", "--bogus", in, out},
      {"decode", in},
      {"decode", "--key=5", in, out},
  };
  // All cases share one output path, so a file written by one case would fail the later ones as
  // well.
  for (const auto& args : cases) {
    std::string line;
    for (const auto& word : args) line += word + " ";
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.exit_status, 2) << line;
    EXPECT_NE(outcome.err.find("zeltool"), std::string::npos) << line;
    EXPECT_FALSE(fs::exists(out)) << line;
  }
  // Without a command the usage is on standard output too.
  EXPECT_NE(Run({}).out.find("encode"), std::string::npos);
}

// Status 4 stands for an input that cannot be read and 6 for an output that cannot be written.
TEST_F(ZeltoolTest, FilesThatCannotBeReadOrWrittenAreNamedWithTheirOwnStatus) {
  WriteAll(File("plain.zel"), "line\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"encode", File("missing.zel"), File("out.zel")}, 4,
       "zeltool: " + File("missing.zel") + ": cannot read: No such file or directory\n"},
      {{"decode", File("missing.zel"), File("out.zel")}, 4,
       "zeltool: " + File("missing.zel") + ": cannot read: No such file or directory\n"},
      {{"encode", dir_.string(), File("out.zel")}, 4, "zeltool: " + dir_.string() + ": cannot read: "},
      {{"encode", File("plain.zel"), File("no/such/folder/out.zel")}, 6,
       "zeltool: " + File("no/such/folder/out.zel") + ": cannot write: "},
      {{"encode", File("plain.zel"), File("plain.zel/out.zel")}, 6,
       "zeltool: " + File("plain.zel/out.zel") + ": cannot write: Not a directory\n"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Run(c.args);
    EXPECT_EQ(outcome.exit_status, c.status) << c.message;
    // Only the start is compared, because some cases leave out the system's error text after the
    // colon.
    EXPECT_TRUE(outcome.err.starts_with(c.message)) << outcome.err;
    EXPECT_FALSE(fs::exists(File("out.zel")));
  }
}

// Contents that are refused give status 1, unlike bad usage with 2, and leave no output file
// behind.
TEST_F(ZeltoolTest, RefusesContentsItCannotHandle) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string message;
  };
  const Case cases[] = {
      {{"decode"}, "@LAB:START\r\nText\r\n", "not an encoded lesson file"},
      {{"decode"}, "", "not an encoded lesson file"},
      {{"encode"}, "\xFEVEMOLI  1077\r\nx\r\n", "character 254"},
      // Key 77 cannot encode code 254; key 1 can.
      {{"encode"}, "first\r\nA \xFE bullet\r\n", "line 2: the character of code 254"},
  };
  for (const auto& c : cases) {
    WriteAll(File("in.zel"), c.input);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {File("in.zel"), File("out.zel")});
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.exit_status, 1) << c.message;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    EXPECT_FALSE(fs::exists(File("out.zel"))) << c.message;
  }
  // This reuses in.zel as the last case left it, so the case with code 254 in its text must stay
  // last in the table.
  EXPECT_EQ(Run({"encode", "--key=1", File("in.zel"), File("out.zel")}).exit_status, 0);
}

TEST_F(ZeltoolTest, HelpAndVersion) {
  const Outcome help = Run({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  for (const char* word : {"encode", "decode", "--key=N", "default 77"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  // After a command, --help prints the same text as it does alone.
  EXPECT_EQ(Run({"encode", "--help"}).out, help.out);
  const Outcome version = Run({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the version number open.
  EXPECT_EQ(version.out.rfind("zeltool ", 0), 0u) << version.out;
}

}  // namespace
