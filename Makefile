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
# CMake meets a compiler other than the one a folder was configured with by deleting the cache
# and configuring again without the -D options: the folder would lose its sanitizers and build
# type. So a change of compiler configures the folder afresh, with every option of this run.
CACHED_CXX := $(shell sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' $(BUILD_DIR)/CMakeCache.txt 2>/dev/null)
WANTED_CXX := $(if $(filter /%,$(CXX)),$(CXX),$(shell command -v $(CXX)))
ifneq ($(CACHED_CXX),)
ifneq ($(CACHED_CXX),$(WANTED_CXX))
FRESH = echo "The compiler of $(BUILD_DIR) changes from $(CACHED_CXX) to $(CXX): configuring it afresh with the same options." && 
FRESH_OPTION = --fresh
endif
endif
endif
# clang comes with its sanitizer runtimes in a package of their own.
ifneq ($(findstring clang,$(CXX)),)
COMPILER_GROUP = clang
endif
# TORVIK_MAP=OFF builds, installs and packages the editor without torvik-map; by default an
# install or a package without torvik-map is an error.
ifeq ($(TORVIK_MAP),OFF)
CMAKE_FLAGS += -DTORVIK_MAP=OFF
MAP_GROUP =
else
CMAKE_FLAGS += -DTORVIK_MAP=ON
MAP_GROUP = map
endif
# make run starts the editor here, a folder that git ignores and make clean leaves alone.
RUN_DIR ?= run
PREFIX ?= /usr/local

NEED = tools/need-packages
# Configured every time: cheap, and it finds packages installed since the last run.
CONFIGURE = $(FRESH)cmake $(FRESH_OPTION) -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

.PHONY: all build run test bench install package clean
all: build

build:
	@$(NEED) build $(COMPILER_GROUP)
	$(CONFIGURE)
	cmake --build $(BUILD_DIR)

run: build
	mkdir -p $(RUN_DIR)
	cd $(RUN_DIR) && "$(abspath $(BUILD_DIR))/torvik"

test:
	@$(NEED) build $(COMPILER_GROUP) test package map
	$(CONFIGURE)
	cmake --build $(BUILD_DIR)
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $$(nproc) --output-junit junit.xml; \
	  status=$$?; python3 tools/skipped-tests $(BUILD_DIR)/junit.xml; exit $$status

# One table of every measurement beside its floor or peer, also as $(BUILD_DIR)/bench-results.json.
bench:
	@$(NEED) build $(COMPILER_GROUP) bench measure
	$(CONFIGURE)
	cmake --build $(BUILD_DIR)
	python3 bench/bench_table.py $(BUILD_DIR)

install:
	@$(NEED) build $(COMPILER_GROUP) $(MAP_GROUP)
	$(CONFIGURE)
	cmake --build $(BUILD_DIR)
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

package:
	@$(NEED) build $(COMPILER_GROUP) package $(MAP_GROUP)
	$(CONFIGURE)
	cmake --build $(BUILD_DIR) --target package

# Removes the build folders, but never a level file: one left in them (by an older make run,
# which worked in build/run) stays where it is, with the folders that hold it.
# The source maps of npm's packages end in .map too, but are no levels.
LEVEL_FILES = \( ! -path '*/node_modules/*' \( -name '*.map' -o -name '*.map~' -o -name '*.save' \
  -o -name '*.save.[0-9]*' \) \)
clean:
	@for dir in build build-sanitize build-fuzz; do \
	  [ -d "$$dir" ] || continue; \
	  find "$$dir" -depth ! -type d ! $(LEVEL_FILES) -delete; \
	  find "$$dir" -depth -type d -empty -delete; \
	  [ ! -d "$$dir" ] || find "$$dir" -type f $(LEVEL_FILES) -exec echo "make clean keeps the level file {}" \; ; \
	done
