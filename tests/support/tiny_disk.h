// A tmpfs of a few pages mounted on a scratch folder (root only), for what programs do
// when the disk is full; unmounted when the test ends. Tests skip, saying why, where
// no tmpfs can be mounted.
#pragma once

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "support/zel_run.h"

namespace zeltest {

class TinyDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
      FAIL() << "cannot mount a tmpfs here (" << std::strerror(errno) << "); the test needs root";
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  const TempDir& dir() const { return dir_; }

  // Fills the disk to its last byte.
  void Fill() {
    std::ofstream filler(dir_ / "FILLER", std::ios::binary);
    const std::string block(512, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }

 private:
  TempDir dir_;
  bool mounted_ = false;
};

}  // namespace zeltest
