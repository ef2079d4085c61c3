// The author's guide under docs/: every lesson it shows runs headless here, and what it
// prints beside the lesson (the screen, a result file, a picture) must be what zel gives.
//
// In the Markdown a ```zel block is a lesson. Before it, a fenced block after
// <!-- file NAME --> is a file of the lesson's folder and one after <!-- bank NAME --> the
// source of a question bank NAME; <!-- copy PATH --> copies a file of the source tree
// (a picture, an image) into the folder. After it, <!-- keys SCRIPT --> gives the key script
// and <!-- args WORDS --> the command tail (default LESSON); then a ```screen block holds
// the screen when the run stops (rows left out at the end are empty), a fenced block after
// <!-- result NAME --> a file the run wrote (blanks at the ends of its lines left out), and an image line ![..](images/NAME.png) the
// display. Every run starts at 09:00:00 on 12-21-2026 with seed 1, and finds the
// project's programs (zelpcx, zeltalk) on PATH.
//
// With ZEL_GUIDE_UPDATE=1 in the environment the test writes what zel gave into the
// guide (screens and pictures) instead of failing; read the changes before committing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "support/png_image.h"
#include "support/zel_run.h"

namespace {

namespace fs = std::filesystem;

const fs::path kDocs = fs::path(ZEL_SOURCE_DIR) / "docs";

struct Block {
  std::size_t first = 0;  // index of the first line of its text
  std::size_t end = 0;    // index of its closing fence
  std::string text;       // lines ended by LF
};

struct Example {
  int line = 0;  // of the ```zel fence, from 1
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> banks;
  std::vector<std::string> copies;  // relative to the source tree
  std::string lesson;
  std::string keys;  // none typed unless the guide names them
  std::string args = "LESSON";
  std::optional<Block> screen;
  std::vector<std::pair<std::string, std::string>> results;
  std::optional<std::string> png;  // relative to docs/
};

std::vector<std::string> Lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The word after "<!-- KIND " up to " -->", when the line is such a comment.
std::optional<std::string> Directive(const std::string& line, const std::string& kind) {
  const std::string head = "<!-- " + kind + " ";
  if (!line.starts_with(head) || !line.ends_with(" -->")) return std::nullopt;
  return line.substr(head.size(), line.size() - head.size() - 4);
}

std::vector<Example> Examples(const std::vector<std::string>& lines, std::string& error) {
  std::vector<Example> examples;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> banks;
  std::vector<std::string> copies;
  std::optional<std::string> next_file, next_bank, next_result;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (auto name = Directive(line, "file")) next_file = name;
    if (auto name = Directive(line, "bank")) next_bank = name;
    if (auto name = Directive(line, "result")) next_result = name;
    if (auto name = Directive(line, "copy")) copies.push_back(*name);
    if (!examples.empty()) {
      if (auto keys = Directive(line, "keys")) examples.back().keys = *keys;
      if (auto args = Directive(line, "args")) examples.back().args = *args;
      const std::string image = "](images/";
      if (line.starts_with("![") && line.find(image) != std::string::npos && line.ends_with(".png)")) {
        examples.back().png = line.substr(line.find(image) + 2, line.size() - line.find(image) - 3);
      }
    }
    if (!line.starts_with("```")) continue;
    const std::string info = line.substr(3);
    Block block;
    block.first = i + 1;
    for (++i; i < lines.size() && lines[i] != "```"; ++i) block.text += lines[i] + "\n";
    block.end = i;
    if (i == lines.size()) {
      error = "a fence opened at line " + std::to_string(block.first) + " is not closed";
      return examples;
    }
    if (next_file) {
      files.emplace_back(*next_file, block.text);
    } else if (next_bank) {
      files.emplace_back(*next_bank + ".TXT", block.text);
      banks.push_back(*next_bank);
    } else if (next_result && !examples.empty()) {
      examples.back().results.emplace_back(*next_result, block.text);
    } else if (info == "zel") {
      Example example;
      example.line = static_cast<int>(block.first);
      example.files = std::move(files);
      example.banks = std::move(banks);
      example.copies = std::move(copies);
      example.lesson = block.text;
      files.clear();
      banks.clear();
      copies.clear();
      examples.push_back(std::move(example));
    } else if (info == "screen" && !examples.empty() && !examples.back().screen) {
      examples.back().screen = block;
    }
    next_file.reset();
    next_bank.reset();
    next_result.reset();
  }
  return examples;
}

std::vector<std::string> DosLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A file the run wrote as the guide prints it: UTF-8, LF line ends, no blanks at the
// ends of its lines.
std::string Printed(const std::string& cp437) {
  std::string text;
  std::istringstream in(cp437);
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with('\r')) line.pop_back();
    line.erase(line.find_last_not_of(' ') + 1);
    text += pc::Cp437ToUtf8(line) + "\n";
  }
  return text;
}

// The screen dump without the empty rows at its end.
std::string Trimmed(std::string screen) {
  while (screen.ends_with("\n\n")) screen.pop_back();
  if (screen == "\n") screen.clear();
  return screen;
}

void CheckGuide(const fs::path& guide) {
  std::vector<std::string> lines = Lines(guide);
  std::string error;
  const std::vector<Example> examples = Examples(lines, error);
  ASSERT_EQ(error, "");
  const bool update = std::getenv("ZEL_GUIDE_UPDATE") != nullptr;
  bool changed = false;
  // Later blocks first, so that rewriting one leaves the places of the others.
  for (auto it = examples.rbegin(); it != examples.rend(); ++it) {
    const Example& example = *it;
    SCOPED_TRACE(guide.filename().string() + ":" + std::to_string(example.line));
    ASSERT_TRUE(example.screen) << "a lesson without its screen";
    zeltest::TempDir dir;
    zeltest::WriteDosLines(dir / "LESSON.ZEL", DosLines(example.lesson));
    for (const auto& [name, text] : example.files) zeltest::WriteDosLines(dir / name, DosLines(text));
    for (const std::string& copy : example.copies) {
      fs::copy_file(fs::path(ZEL_SOURCE_DIR) / copy, dir / fs::path(copy).filename().string());
    }
    for (const std::string& bank : example.banks) {
      std::string out;
      ASSERT_EQ(zeltest::RunCommand({ZELTOOL_BINARY, "bank", "build", bank + ".TXT", bank}, &out,
                                    dir.path()),
                0)
          << out;
    }
    zeltest::ZelInvocation run{.dir = dir.path(),
                               .words = Words(example.args),
                               .keys = example.keys,
                               .options = {"--clock=09:00:00", "--date=12-21-2026", "--seed=1"},
                               .path_prepend = {fs::path(ZEL_BINARY).parent_path()},
                               .png = example.png.has_value()};
    const zeltest::ZelRun result = zeltest::RunZel(run);
    ASSERT_NE(result.status, -1) << "the run did not end";
    EXPECT_TRUE(result.status == 0 || result.status == 3) << result.stderr_text;
    const std::string screen = Trimmed(result.screen);
    if (update && screen != example.screen->text) {
      std::vector<std::string> replaced = DosLines(screen);
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(example.screen->first),
                  lines.begin() + static_cast<std::ptrdiff_t>(example.screen->end));
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(example.screen->first),
                   replaced.begin(), replaced.end());
      changed = true;
    } else {
      EXPECT_EQ(screen, example.screen->text) << zeltest::ScreenDiff(example.screen->text, screen);
    }
    for (const auto& [name, text] : example.results) {
      EXPECT_EQ(Printed(zeltest::ReadFile(dir / name)), text) << name;
    }
    if (example.png) {
      const fs::path expected = kDocs / *example.png;
      if (update) {
        fs::create_directories(expected.parent_path());
        fs::copy_file(result.png, expected, fs::copy_options::overwrite_existing);
      }
      zeltest::PngPixels want, got;
      std::string png_error;
      ASSERT_TRUE(zeltest::ReadPng(expected, want, png_error)) << png_error;
      ASSERT_TRUE(zeltest::ReadPng(result.png, got, png_error)) << png_error;
      EXPECT_EQ(zeltest::PngDiff(want, got), "");
    }
  }
  if (changed) {
    std::ofstream out(guide);
    for (const std::string& line : lines) out << line << "\n";
  }
}

TEST(GuideExamples, EveryLessonOfTheGuideGivesWhatTheGuidePrints) {
  int guides = 0;
  for (const auto& entry : fs::directory_iterator(kDocs)) {
    if (entry.path().extension() != ".md") continue;
    ++guides;
    CheckGuide(entry.path());
  }
  EXPECT_GT(guides, 0);
}

// The reader of the guide finds every part of an example, and a lesson whose screen is
// missing is an error rather than a lesson that nothing checks.
TEST(GuideExamples, TheReaderFindsEachPartOfAnExample) {
  const std::vector<std::string> lines = {
      "<!-- file NOTE.TXT -->", "```text", "a note", "```",  "<!-- bank QUIZ -->",
      "```",                    "What?",   "```",    "```zel", ".VIEW (*NOTE.TXT*)",
      "```",                    "<!-- keys {ESC} -->", "```screen", "a note", "```",
      "<!-- result OUT.TXT -->", "```", "line", "```", "![The screen](images/note.png)",
      "```zel",                 "second",  "```"};
  std::string error;
  const std::vector<Example> examples = Examples(lines, error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(examples.size(), 2u);
  const Example& first = examples[0];
  EXPECT_EQ(first.line, 9);
  ASSERT_EQ(first.files.size(), 2u);
  EXPECT_EQ(first.files[0], (std::pair<std::string, std::string>{"NOTE.TXT", "a note\n"}));
  EXPECT_EQ(first.files[1].first, "QUIZ.TXT");
  EXPECT_EQ(first.banks, std::vector<std::string>{"QUIZ"});
  EXPECT_EQ(first.lesson, ".VIEW (*NOTE.TXT*)\n");
  EXPECT_EQ(first.keys, "{ESC}");
  ASSERT_TRUE(first.screen);
  EXPECT_EQ(first.screen->text, "a note\n");
  ASSERT_EQ(first.results.size(), 1u);
  EXPECT_EQ(first.results[0].second, "line\n");
  EXPECT_EQ(first.png, "images/note.png");
  EXPECT_TRUE(examples[1].files.empty());
  EXPECT_FALSE(examples[1].screen);
}

}  // namespace
