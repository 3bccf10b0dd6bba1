# Drives CMake; all build logic lives in CMakeLists.txt.
BUILD_TYPE ?= Release
ifdef SANITIZE
BUILD_DIR ?= build-sanitize
CMAKE_FLAGS += -DTORVIK_SANITIZE=ON -DTORVIK_BENCH=OFF
BUILD_TYPE = RelWithDebInfo
else
BUILD_DIR ?= build
endif
ifneq ($(origin CXX),default)
CMAKE_FLAGS += -DCMAKE_CXX_COMPILER=$(CXX)
endif

.PHONY: all build run test bench clean
all: build

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR)

run: build
	./$(BUILD_DIR)/torvik

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $$(nproc)

bench: build
	for benchmark in $(BUILD_DIR)/bench/torvik_bench_*; do "$$benchmark"; done

clean:
	rm -rf build build-sanitize build-fuzz
