# The two everyday commands: `make run` and `make test`. CMake does the building.
BUILD    ?= build
ASAN     ?= build-asan
FUZZ     ?= build-fuzz
FUZZ_SECONDS ?= 20
JOBS     ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps build run test sanitize bench fuzz fuzz-smoke clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Runs the demo course in the best frontend this session offers.
run: build
	cd examples/demo && ../../$(BUILD)/zel DEMO

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests on a build with AddressSanitizer and UBSan.
sanitize: deps
	@cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS)

# The libFuzzer targets of tests/fuzz, built with clang and the sanitizers, and their
# seeds from tests/data/bad_inputs. Not part of `make test`.
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_FUZZ=ON -DZEL_WERROR=OFF >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS) --target fuzzers
	@tests/fuzz/make_seeds.py $(FUZZ)/fuzz-seeds >/dev/null

# Every target for FUZZ_SECONDS, all at once; fails on a finding.
fuzz-smoke: fuzz
	tests/fuzz/run.sh $(FUZZ) $(FUZZ_SECONDS)

# Whole runs against a C++ hello-world, the picture program against pcxtoppm, and the
# drawing operations against a memset of the same screen, and the cost of a result
# record flushed to the disk.
bench: build
	bench/run.sh $(BUILD)
	bench/pcx_pictures.sh $(BUILD)
	$(BUILD)/painter_bench
	$(BUILD)/record_sync_bench

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ)
