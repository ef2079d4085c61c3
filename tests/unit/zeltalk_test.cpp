// zeltalk as a process: what it hands to the speech synthesizer, found on PATH, and
// that it ends quietly with status 0 when there is none.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/zel_run.h"

namespace zeltest {
namespace {

namespace fs = std::filesystem;

const fs::path kZeltalk = fs::path(ZEL_BINARY).parent_path() / "zeltalk";

class Zeltalk : public testing::Test {
 protected:
  // A fake espeak-ng, alone on PATH, that writes its arguments one per line into a
  // file; `before` runs first (with the system's PATH).
  void InstallFakeSynthesizer(const std::string& before = "") {
    fs::create_directory(bin_);
    WriteFile(bin_ / "espeak-ng", "#!/bin/sh\nPATH=/usr/bin:/bin\n" + before +
                                      "printf '%s\\n' \"$@\" > '" + record_.string() + "'\n");
    fs::permissions(bin_ / "espeak-ng", fs::perms::owner_all, fs::perm_options::add);
  }

  // Runs zeltalk with `words` as its arguments and only the fake's folder on PATH.
  int Run(const std::vector<std::string>& words, std::string* out = nullptr) {
    fs::remove(record_);
    std::vector<std::string> argv = {"env", "PATH=" + bin_.string(), kZeltalk.string()};
    argv.insert(argv.end(), words.begin(), words.end());
    return RunCommand(argv, out, dir_.path());
  }

  // What the synthesizer was given; empty when it did not run.
  std::string Recorded() const { return fs::exists(record_) ? ReadFile(record_) : ""; }

  TempDir dir_;
  fs::path bin_ = dir_ / "bin";
  fs::path record_ = dir_ / "said.txt";
};

TEST_F(Zeltalk, SaysTheTextBetweenTheMarkersAsOneArgument) {
  InstallFakeSynthesizer();
  struct Case {
    std::vector<std::string> words;
    std::string said;  // empty: the synthesizer must not run
  };
  const Case cases[] = {
      {{"(*Good", "morning*)"}, "Good morning"},
      {{"(*Hello,", "World*)", "and", "more"}, "Hello, World"},   // case kept, the rest dropped
      {{"before", "(*to", "the", "end"}, "to the end"},           // no "*)": to the end
      {{"(*a*)", "(*b*)"}, "a"},
      {{"(*-v", "--help*)"}, "-v --help"},                       // said, not taken as options
      {{"(*it's", "$HOME", "`id`;", "x*)"}, "it's $HOME `id`; x"},  // no shell in between
      {{"(*Stra\xc3\x9f" "e*)"}, "Stra\xc3\x9f" "e"},
      {{"no", "markers"}, ""},
      {{"(**)"}, ""},
      {{"(*", "*)"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& w : c.words) joined += "[" + w + "]";
    SCOPED_TRACE(joined);
    std::string out;
    EXPECT_EQ(Run(c.words, &out), 0);
    EXPECT_EQ(out, "");
    // "--" ends the synthesizer's options before the text.
    EXPECT_EQ(Recorded(), c.said.empty() ? "" : "--\n" + c.said + "\n");
  }
}

TEST_F(Zeltalk, WaitsForTheSynthesizerAndIgnoresItsOutputAndFailure) {
  InstallFakeSynthesizer("sleep 0.3; echo noise; echo more noise >&2; trap 'exit 3' EXIT\n");
  std::string out;
  EXPECT_EQ(Run({"(*Good morning*)"}, &out), 0);
  EXPECT_EQ(Recorded(), "--\nGood morning\n");  // written after the pause: it was waited for
  EXPECT_EQ(out, "");
}

TEST_F(Zeltalk, WithoutASynthesizerOnPathItEndsQuietly) {
  fs::create_directory(bin_);
  std::string out;
  EXPECT_EQ(Run({"(*Good morning*)"}, &out), 0);
  EXPECT_EQ(out, "");
}

TEST_F(Zeltalk, HelpVersionAndUnknownOptions) {
  std::string out;
  EXPECT_EQ(Run({"--help"}, &out), 0);
  EXPECT_NE(out.find("Usage: zeltalk"), std::string::npos) << out;
  EXPECT_EQ(Run({"--version"}, &out), 0);
  EXPECT_EQ(out, "zeltalk (VEMOLI for Linux) 2.11\n");
  EXPECT_EQ(Run({"--loud", "(*x*)"}, &out), 2);
  EXPECT_NE(out.find("unknown option --loud"), std::string::npos) << out;
}

}  // namespace
}  // namespace zeltest
