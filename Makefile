# The two everyday commands: `make run` and `make test`. CMake does the building.
BUILD    ?= build
ASAN     ?= build-asan
JOBS     ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps build run test sanitize bench clean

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

# Whole runs against a C++ hello-world, the picture program against pcxtoppm, the
# drawing operations against a memset of the same screen, and the lesson page on
# loopback (key-to-canvas latency, bytes on the wire, idle CPU).
bench: build
	bench/run.sh $(BUILD)
	bench/pcx_pictures.sh $(BUILD)
	$(BUILD)/painter_bench
	python3 bench/browser_bench.py $(BUILD)
	$(BUILD)/classroom_load $(BUILD)/zelserve --students=200

clean:
	rm -rf $(BUILD) $(ASAN)
