// The cost of a result record: one locked append write and the flush to the disk that
// makes it survive a killed run or a power loss, per record, on the machine's disk (a
// folder under /var/tmp) and on tmpfs (/dev/shm), beside a bare append write of the same
// line without lock or flush.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "runner/platform/append_files.h"

namespace {

namespace fs = std::filesystem;

const std::string kRecord = "Q1 Paris 0 ;09:05:30";

// A fresh folder under `parent`, removed when the benchmark ends.
class Scratch {
 public:
  explicit Scratch(const char* parent) {
    std::string pattern = std::string(parent) + "/zelbench.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~Scratch() { fs::remove_all(path_); }
  std::string File() const { return (path_ / "ZEL-OUT.FIL").string(); }

 private:
  fs::path path_;
};

void Record(benchmark::State& state, const char* parent) {
  Scratch scratch(parent);
  auto file = zel::AppendFile::Open(scratch.File(), zel::DriveMap{});
  for (auto _ : state) file->WriteLine(kRecord);
  state.SetItemsProcessed(state.iterations());
}

void BareWrite(benchmark::State& state, const char* parent) {
  Scratch scratch(parent);
  const int fd = ::open(scratch.File().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  const std::string line = kRecord + "\r\n";
  for (auto _ : state) benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
  ::close(fd);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(Record, disk, "/var/tmp")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BareWrite, disk, "/var/tmp")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(Record, tmpfs, "/dev/shm")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BareWrite, tmpfs, "/dev/shm")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
