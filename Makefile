# Drives CMake; all build logic lives in CMakeLists.txt. Each target first makes sure the
# Debian packages it needs are there (tools/need-packages).
BUILD_TYPE ?= Release
ifdef SANITIZE
BUILD_DIR ?= build-sanitize
CMAKE_FLAGS += -DTORVIK_SANITIZE=ON -DTORVIK_BENCH=OFF
BUILD_TYPE = RelWithDebInfo
else
BUILD_DIR ?= build
endif
# WERROR=ON or OFF overrides the default, which is on for the compilers the code is kept
# clean for (g++ 12, clang 14) and off for others.
ifdef WERROR
CMAKE_FLAGS += -DTORVIK_WERROR=$(WERROR)
endif
ifneq ($(origin CXX),default)
CMAKE_FLAGS += -DCMAKE_CXX_COMPILER=$(CXX)
endif
# make run starts the editor here, so that its level.map stays out of the checkout.
RUN_DIR ?= $(BUILD_DIR)/run
PREFIX ?= /usr/local

NEED = tools/need-packages
# Configured every time: cheap, and it finds packages installed since the last run.
CONFIGURE = cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

.PHONY: all build run test bench install package clean
all: build

build:
	@$(NEED) build
	$(CONFIGURE)
	cmake --build $(BUILD_DIR)

run: build
	mkdir -p $(RUN_DIR)
	cd $(RUN_DIR) && "$(abspath $(BUILD_DIR))/torvik"

test:
	@$(NEED) build test package map
	$(CONFIGURE)
	cmake --build $(BUILD_DIR)
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $$(nproc)

# One table of every measurement beside its floor or peer, also as $(BUILD_DIR)/bench-results.json.
bench:
	@$(NEED) build bench measure
	$(CONFIGURE)
	cmake --build $(BUILD_DIR)
	python3 bench/bench_table.py $(BUILD_DIR)

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

package:
	@$(NEED) build package
	$(CONFIGURE)
	cmake --build $(BUILD_DIR) --target package

clean:
	rm -rf build build-sanitize build-fuzz
