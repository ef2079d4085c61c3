# The two everyday commands: `make run` and `make test`. CMake does the building.
BUILD    ?= build
ASAN     ?= build-asan
FUZZ     ?= build-fuzz
FUZZ_SECONDS ?= 20
JOBS     ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps build run test sanitize bench fuzz fuzz-smoke clean install package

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

# Installs under PREFIX (default /usr/local); DESTDIR puts the tree below a staging root.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the same files, its dependencies taken from the programs.
package: build
	cd $(BUILD) && cpack -G DEB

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

# Whole runs against a C++ hello-world, the picture program against pcxtoppm, the
# drawing operations against a memset and a plain C fill of the same screen (one row a
# figure, with its earlier value, its goal and this run's value), and the lesson page on
# loopback (key-to-canvas latency, bytes on the wire, idle CPU).
bench: build
	bench/run.sh $(BUILD)
	bench/pcx_pictures.sh $(BUILD)
	bench/painter.sh $(BUILD)
	python3 bench/browser_bench.py $(BUILD)
	$(BUILD)/terminal_bench
	$(BUILD)/classroom_load $(BUILD)/zelserve --students=200
	$(BUILD)/record_sync_bench

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ)
