// The manual pages: mandoc finds nothing to warn about in them, and each program's
// --help names the same options as its page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/zel_run.h"

namespace {

const std::filesystem::path kPages = std::filesystem::path(ZEL_SOURCE_DIR) / "docs" / "man";

// A file that cannot be opened gives an empty string, which later shows up as a page without
// options.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The pattern must have a first group, which holds the name without its dashes. Adding "--" here
// lets help text and page source be compared, and the set drops repeats.
std::set<std::string> Matches(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
    found.insert("--" + (*it)[1].str());
  }
  return found;
}

TEST(ManPages, MandocFindsNothingToWarnAbout) {
  int pages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kPages)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::string out;
    EXPECT_EQ(zeltest::RunCommand({"mandoc", "-Tlint", "-Wwarning", entry.path().string()}, &out), 0);
    EXPECT_EQ(out, "");
    ++pages;
  }
  // Without this, an empty directory would pass, since the loop would check nothing.
  EXPECT_GE(pages, 7);
}

TEST(ManPages, HelpAndPageNameTheSameOptions) {
  // The other programs are looked for beside the main one.
  const std::filesystem::path bin = std::filesystem::path(ZEL_BINARY).parent_path();
  for (const char* program : {"zel", "zelpcx", "zeltool", "zeledit", "zeltalk"}) {
    SCOPED_TRACE(program);
    std::string help;
    ASSERT_EQ(zeltest::RunCommand({(bin / program).string(), "--help"}, &help), 0);
    const std::set<std::string> in_help = Matches(help, std::regex(R"(--([a-z][a-z0-9-]*))"));
    const std::string page = ReadFile(kPages / (std::string(program) + ".1"));
    // In mdoc source the Fl macro prints one dash itself, so "Fl -help" stands for --help.
    const std::set<std::string> in_page = Matches(page, std::regex(R"(Fl -([a-z][a-z0-9-]*))"));
    // Two empty sets would compare equal, so the help must name at least one option.
    EXPECT_FALSE(in_help.empty());
    EXPECT_EQ(in_help, in_page);
  }
}

}  // namespace
