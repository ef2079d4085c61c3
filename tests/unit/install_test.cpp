// make install into a staging root and the .deb unpacked into a scratch root: the
// files land in their places, man finds the installed page, and the installed zel runs
// the installed demo headless, reaching the installed zelpcx by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/png_image.h"
#include "support/zel_run.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBuild = fs::path(ZEL_BINARY).parent_path();

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the demo up to the pause after its PCX picture with `path` as PATH; returns the
// text screen, and the display in `png`.
std::string RunDemo(const fs::path& usr, const std::string& path, const fs::path& png) {
  const fs::path screen = png.parent_path() / "screen.txt";
  std::string out;
  const int status = zeltest::RunCommand(
      {"env", "PATH=" + path, (usr / "bin" / "zel").string(), "--keys={ENTER}{WAIT 60}{ENTER}{ESC}",
       "--screen-out=" + screen.string(), "--png-out=" + png.string(), "DEMO"},
      &out, usr / "share" / "vemoli" / "demo");
  EXPECT_EQ(status, 3) << out;
  return ReadFile(screen);
}

// What every installed tree holds, and what it does.
void ExpectWorkingTree(const fs::path& usr, const fs::path& scratch) {
  for (const char* file :
       {"bin/zel", "bin/zelpcx", "bin/zeltool", "bin/zeledit", "bin/zeltalk",
        "share/man/man1/zel.1", "share/man/man1/zeltool.1", "share/man/man5/zel.5",
        "share/man/man5/zel-files.5", "share/vemoli/demo/DEMO.ZEL", "share/vemoli/demo/HOUSE.PCX",
        "share/applications/zel.desktop", "share/mime/packages/vemoli.xml",
        "libexec/vemoli/zel-open", "share/bash-completion/completions/zel",
        "share/bash-completion/completions/zeltool", "share/vim/vimfiles/syntax/zel.vim",
        "share/vim/vimfiles/ftdetect/zel.vim"}) {
    EXPECT_TRUE(fs::is_regular_file(usr / file)) << file;
  }
  // The desktop entry starts the opener where it was installed for.
  EXPECT_NE(ReadFile(usr / "share/applications/zel.desktop").find("Exec=/usr/libexec/vemoli/zel-open %f"),
            std::string::npos);

  // The desktop entry is valid, and the MIME database built from the package's type
  // gives lessons, in any letter case, that type.
  std::string validated;
  EXPECT_EQ(zeltest::RunCommand({"desktop-file-validate", (usr / "share/applications/zel.desktop").string()},
                                &validated),
            0);
  EXPECT_EQ(validated, "");
  std::string mime;
  ASSERT_EQ(zeltest::RunCommand({"update-mime-database", (usr / "share/mime").string()}, &mime), 0) << mime;
  EXPECT_NE(ReadFile(usr / "share/mime/globs2").find("text/x-vemoli-lesson:*.zel"), std::string::npos);

  std::string page;
  EXPECT_EQ(zeltest::RunCommand({"env", "MANWIDTH=80", "man", "-M", (usr / "share/man").string(),
                                 "-P", "cat", "zel"},
                                &page),
            0);
  EXPECT_NE(page.find("run a VEMOLI lesson"), std::string::npos) << page;

  // The installed zel finds the installed zelpcx beside itself, PATH or not.
  const std::string with_picture = RunDemo(usr, "/usr/bin:/bin", scratch / "with.png");
  EXPECT_NE(with_picture.find("A PCX picture, shown by the picture program ZELPCX"), std::string::npos)
      << with_picture;
  // Without the installed zelpcx the picture is missing from the same screen.
  fs::rename(usr / "bin/zelpcx", scratch / "zelpcx");
  RunDemo(usr, "/usr/bin:/bin", scratch / "without.png");
  fs::rename(scratch / "zelpcx", usr / "bin/zelpcx");
  zeltest::PngPixels with, without;
  std::string error;
  ASSERT_TRUE(zeltest::ReadPng(scratch / "with.png", with, error)) << error;
  ASSERT_TRUE(zeltest::ReadPng(scratch / "without.png", without, error)) << error;
  EXPECT_NE(zeltest::PngDiff(with, without), "");
}

TEST(Install, MakeInstallIntoADestdir) {
  zeltest::TempDir dir;
  const fs::path root = dir.path() / "root";
  std::string out;
  ASSERT_EQ(zeltest::RunCommand({"env", "DESTDIR=" + root.string(), "cmake", "--install",
                                 kBuild.string(), "--prefix", "/usr"},
                                &out),
            0)
      << out;
  ExpectWorkingTree(root / "usr", dir.path());
}

TEST(Install, TheDebPackageUnpacksIntoAWorkingTree) {
  zeltest::TempDir dir;
  std::string out;
  ASSERT_EQ(zeltest::RunCommand({"cpack", "-G", "DEB", "--config", (kBuild / "CPackConfig.cmake").string(),
                                 "-B", (dir.path() / "pkg").string()},
                                &out, kBuild),
            0)
      << out;
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(dir.path() / "pkg")) {
    if (entry.path().extension() == ".deb") deb = entry.path();
  }
  ASSERT_FALSE(deb.empty()) << out;
  std::string depends;
  ASSERT_EQ(zeltest::RunCommand({"dpkg-deb", "-f", deb.string(), "Depends"}, &depends), 0);
  // The dependencies come from the programs' libraries.
  EXPECT_NE(depends.find("libc6"), std::string::npos) << depends;
  EXPECT_NE(depends.find("libpng"), std::string::npos) << depends;
  const fs::path root = dir.path() / "root";
  ASSERT_EQ(zeltest::RunCommand({"dpkg-deb", "-x", deb.string(), root.string()}, &out), 0) << out;
  ExpectWorkingTree(root / "usr", dir.path());
}

}  // namespace
