# make run: release build of the program alone, then the benchmark.
# make test: release, sanitizer, 32-bit Linux, 64-bit ARM, Windows and fuzzer
#            builds, each tree's tests as soon as it is built (TEST_TREES
#            trees at a time).
# make fuzz: the sorts' fuzzer for FUZZ_SECONDS (600).
# make bench: the micro-benchmarks against the peers, in the 64-bit tree and
#             (where the kernel runs 32-bit programs) the 32-bit x86 one, kept
#             as JSON, a Markdown report and two charts in build/bench.
# make wine-bench: the program's table under Wine against the native Linux
#                  build's, 32-bit and 64-bit pairs, five runs each.
# make arm64-model: llvm-mca's models of ARM cores on the dolvane sort's short
#                   passes in the ARM build, before and after its NEON
#                   registers' passes.
# make model: llvm-mca's models of x86 cores on each contender's sort, in the
#             64-bit and 32-bit trees' code.
# make package: Debian packages of the x86-64, 32-bit x86 and 64-bit ARM Linux
#               programs and a zip of both Windows executables, in
#               build/packages.
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE := build/release
SANITIZE := build/sanitize
WIN32 := build/win32
WIN64 := build/win64
LINUX32 := build/linux32
ARM64 := build/arm64
# The program needs only these; the tests and benchmarks the next.
PACKAGES := cmake make g++
UNIT_PACKAGES := libgtest-dev libbenchmark-dev valgrind
# wine32 (of dpkg's i386 architecture, which ensure-packages adds) runs the
# 32-bit executable, also where only qemu-i386-static can run its loader.
WINDOWS_PACKAGES := g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine64 wine32:i386
# Not g++-multilib: its gcc-multilib cannot be installed beside the ARM cross
# compiler (the i686 toolchain file stands in for what it adds). Bochs runs
# the 32-bit sorts' AVX-512 passes on an emulated PC.
# gdb checks that the 32-bit assembly functions unwind.
LINUX32_PACKAGES := g++-12-multilib qemu-user-static googletest bochs bochsbios vgabios gdb
ARM64_PACKAGES := g++-aarch64-linux-gnu qemu-user-static googletest
MODEL_PACKAGES := llvm python3
# e.g. MODEL_FLAGS=--cpus=cortex-a55,apple-m1 (the script's --help lists more)
MODEL_FLAGS ?=
PEER_PACKAGES := libboost-dev libhwy-dev
# Real message boxes under Wine: a virtual display, a pointer to click OK
# with, the Japanese locale's sources (the terminal test's locale too), a
# font to draw it, and xwd with netpbm for a screenshot of each run's box.
BOX_PACKAGES := xvfb xdotool locales fonts-ipafont-gothic x11-apps netpbm
# The 32-bit x86 tree's suite: the host g++ -m32 and Debian's i386 Google
# Benchmark (from dpkg's i386 architecture, which ensure-packages adds), beside
# every package make test installs.
BENCH32_PACKAGES := g++-12-multilib libbenchmark-dev:i386
BENCH_PACKAGES := $(PEER_PACKAGES) gnuplot-nox python3 $(BENCH32_PACKAGES)
BENCH32 := build/bench32
# Runs where the kernel runs 32-bit programs, as the toolchain file asks too.
BENCH32_LOADER := /lib/ld-linux.so.2
FUZZ := build/fuzz
FUZZ_PACKAGES := clang libclang-rt-14-dev
FUZZ_SECONDS ?= 600
PACKAGE_OUT := build/packages
PACKAGE_TESTS := build/package-tests
# The zip is made by a Python script; the package tests install with dpkg -x
# and unzip, judge the Debian packages with lintian and run the ARM program
# under QEMU.
PACKAGE_PACKAGES := python3
PACKAGE_TEST_PACKAGES := $(PACKAGE_PACKAGES) lintian unzip qemu-user-static

BENCH_OUT := build/bench
CHECKS := check-arm64 check-linux32 check-win32 check-win64 check-release check-sanitize check-fuzz check-package
# Seven runs of each benchmark in random order, their medians reported: this
# spreads a noisy neighbour's slow spells over every contender alike.
BENCH_FLAGS ?= --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.2 --benchmark_report_aggregates_only=true
# Put before each suite's command, e.g. BENCH_RUN="taskset -c 3" to keep both
# on one core of a shared machine.
BENCH_RUN ?=

.PHONY: all run test build bench wine-bench sanitize linux32 arm64 arm64-model model windows package fuzz fuzz-build deps unit-deps test-deps \
  release-tests $(CHECKS) clean

all: build

deps:
	@scripts/ensure-packages $(PACKAGES)

unit-deps: deps
	@scripts/ensure-packages $(UNIT_PACKAGES)

# The program alone: the tests and benchmarks are configured where their
# packages are found, but not built.
build: deps
	@cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS) --target sortbench

run: build
	$(RELEASE)/sortbench

# The micro-benchmark suite, with progress on the console: the 64-bit tree's
# every benchmark into results.json, then the 32-bit x86 tree's program's data
# and short ranges into results32.json where the kernel runs 32-bit programs
# (under an emulator its times would say nothing of the CPU); results.md and
# the charts made from both, in build/bench.
bench: unit-deps
	@scripts/ensure-packages $(BENCH_PACKAGES)
	@# The commit of the code about to be built and timed, kept with the
	@# results: the checkout may move on while the suites run.
	@mkdir -p $(BENCH_OUT)
	@scripts/bench-report --print-commit >$(BENCH_OUT)/commit
	@cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DSORTBENCH_BENCHMARKS=ON >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS) --target sort_bench
	@# The toolchain file is read once, when the tree is first made: given
	@# again, CMake warns that nothing used it.
	@if $(BENCH32_LOADER) --help >/dev/null 2>&1; then \
	  toolchain=-DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-linux.cmake; \
	  [ ! -f $(BENCH32)/CMakeCache.txt ] || toolchain=; \
	  cmake -S . -B $(BENCH32) $$toolchain \
	    -DCMAKE_BUILD_TYPE=Release -DSORTBENCH_TESTS=OFF -DSORTBENCH_BENCHMARKS=ON >/dev/null && \
	  cmake --build $(BENCH32) -j $(JOBS) --target sort_bench; \
	fi
	@rm -f $(BENCH_OUT)/results32.json
	$(BENCH_RUN) $(RELEASE)/benchmarks/sort_bench --benchmark_out=$(BENCH_OUT)/results.json --benchmark_out_format=json \
	  --benchmark_context=sortbench_commit=$$(cat $(BENCH_OUT)/commit) $(BENCH_FLAGS)
	@if $(BENCH32_LOADER) --help >/dev/null 2>&1; then \
	  echo "$(BENCH_RUN) $(BENCH32)/benchmarks/sort_bench --benchmark_filter='^(benchmark_data|short_ranges)/' ..." && \
	  $(BENCH_RUN) $(BENCH32)/benchmarks/sort_bench --benchmark_filter='^(benchmark_data|short_ranges)/' \
	    --benchmark_out=$(BENCH_OUT)/results32.json --benchmark_out_format=json \
	    --benchmark_context=sortbench_commit=$$(cat $(BENCH_OUT)/commit) $(BENCH_FLAGS) && \
	  scripts/bench-report $(BENCH_OUT)/results.json $(BENCH_OUT) --linux32 $(BENCH_OUT)/results32.json; \
	else \
	  echo "make bench: the kernel cannot run 32-bit programs ($(BENCH32_LOADER) --help fails): the 32-bit tree is not timed"; \
	  scripts/bench-report $(BENCH_OUT)/results.json $(BENCH_OUT) \
	    --linux32-not-run "as the kernel cannot run 32-bit programs ($(BENCH32_LOADER) --help fails)"; \
	fi

# Whole runs of the Windows executables under Wine alternating with the
# native builds', the medians of their tables and the ratios.
wine-bench: build linux32 windows
	scripts/wine-table

# The benchmarks are left out: their smoke run means nothing under the
# sanitizers, and building them there took a tenth of the tree's time. Line
# tables (-g1) are all a sanitizer's report needs, and cost less to build.
sanitize: unit-deps
	@cmake -S . -B $(SANITIZE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORTBENCH_SANITIZE=ON \
	  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DSORTBENCH_TESTS=ON -DSORTBENCH_BENCHMARKS=OFF >/dev/null
	@cmake --build $(SANITIZE) -j $(JOBS)

# 32-bit x86 Linux; its tests run under qemu-i386-static where the kernel
# cannot run 32-bit programs.
linux32: deps
	@scripts/ensure-packages $(LINUX32_PACKAGES)
	@cmake -S . -B $(LINUX32) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-linux.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DSORTBENCH_TESTS=ON -DSORTBENCH_BENCHMARKS=OFF -DSORTBENCH_TEST_PREFIX=linux32_ >/dev/null
	@cmake --build $(LINUX32) -j $(JOBS)

# 64-bit ARM Linux, cross-built; its tests run under qemu-aarch64-static.
arm64: deps
	@scripts/ensure-packages $(ARM64_PACKAGES)
	@cmake -S . -B $(ARM64) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DSORTBENCH_TESTS=ON -DSORTBENCH_BENCHMARKS=OFF -DSORTBENCH_TEST_PREFIX=arm64_ >/dev/null
	@cmake --build $(ARM64) -j $(JOBS)

# The model's cycles per short pass: the ARM build's code traced under QEMU,
# then llvm-mca, per core model (QEMU's own times say nothing of an ARM CPU's).
arm64-model: arm64
	@scripts/ensure-packages $(MODEL_PACKAGES)
	scripts/mca-small-passes --build $(ARM64) $(MODEL_FLAGS)

# The model's cycles an element per x86 core, each sort traced under QEMU.
model: build linux32
	@scripts/ensure-packages $(MODEL_PACKAGES)
	scripts/mca-x86 --release $(RELEASE) --linux32 $(LINUX32) $(MODEL_FLAGS)

# sortbench.exe for 32-bit and 64-bit Windows; each build also holds the
# unit tests and the test programs, to run under Wine.
windows:
	@scripts/ensure-packages $(WINDOWS_PACKAGES) googletest
	@cmake -S . -B $(WIN32) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DSORTBENCH_TESTS=ON -DSORTBENCH_BENCHMARKS=OFF -DSORTBENCH_TEST_PREFIX=win32_ >/dev/null
	@cmake --build $(WIN32) -j $(JOBS)
	@cmake -S . -B $(WIN64) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DSORTBENCH_TESTS=ON -DSORTBENCH_BENCHMARKS=OFF >/dev/null
	@cmake --build $(WIN64) -j $(JOBS)
	@echo "Windows executables: $(WIN32)/sortbench.exe (32-bit), $(WIN64)/sortbench.exe (64-bit)"

# Every package from the trees as they are built, stale ones first removed.
define make-packages
@rm -rf $(PACKAGE_OUT)
@scripts/package $(PACKAGE_OUT) $(RELEASE) $(LINUX32) $(ARM64) --windows $(WIN32) $(WIN64)
endef

# The release's packages: a Debian package of each Linux tree's program and a
# zip of both Windows executables, the same bytes from every build of one
# commit (docs/building.md).
package: build linux32 arm64 windows
	@scripts/ensure-packages $(PACKAGE_PACKAGES)
	$(make-packages)

# The sorts' libFuzzer target, built with clang and the sanitizers.
fuzz-build:
	@scripts/ensure-packages $(FUZZ_PACKAGES)
	@cmake -S . -B $(FUZZ) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSORTBENCH_FUZZ=ON -DSORTBENCH_TESTS=OFF -DSORTBENCH_BENCHMARKS=OFF >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS)

fuzz: fuzz-build
	tests/fuzz/run.sh $(FUZZ)/sort_fuzz $(FUZZ_SECONDS)

# Every package the tests need, in one install before anything builds: the
# trees then build and test side by side, and no two installs race.
TEST_PACKAGES := $(PACKAGES) $(UNIT_PACKAGES) $(PEER_PACKAGES) $(BOX_PACKAGES) $(LINUX32_PACKAGES) \
  $(ARM64_PACKAGES) $(WINDOWS_PACKAGES) googletest $(FUZZ_PACKAGES) $(PACKAGE_TEST_PACKAGES)
# Trees built or tested at a time. The emulated suites (ARM, 32-bit, Wine)
# run one emulator process a test and keep the cores busy as the builds do,
# so on a few cores the loop's time is its CPU time; the emulated trees come
# first, as their single longest tests would otherwise end it. On 8 cores or
# more, two trees leave most of them idle through a tree's long tests (Wine's
# message boxes wait on a timer), so four go at once.
TEST_TREES ?= $(shell [ $(JOBS) -ge 8 ] 2>/dev/null && echo 4 || echo 2)

test-deps:
	@scripts/ensure-packages $(TEST_PACKAGES)

# Each tree's tests start as soon as that tree is built; a failing tree
# leaves the others running (-k), and make's status is the verdict.
test: test-deps
	@prefix=$$(mktemp -d "$${TMPDIR:-/tmp}/sortbench-wine.XXXXXX"); export WINEPREFIX=$$prefix; \
	  status=0; \
	  $(MAKE) -k -j $(TEST_TREES) --output-sync=target $(CHECKS) || status=1; \
	  wineserver -k >/dev/null 2>&1 || /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true; \
	  rm -rf "$$prefix"; exit $$status

# The release tree with its tests, which also run the Windows executables.
release-tests: unit-deps windows
	@cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DSORTBENCH_TESTS=ON -DSORTBENCH_BENCHMARKS=ON \
	  -DSORTBENCH_WIN32_EXE=$(abspath $(WIN32))/sortbench.exe -DSORTBENCH_WIN64_EXE=$(abspath $(WIN64))/sortbench.exe >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)

check-release: release-tests
	ctest --test-dir $(RELEASE) --output-on-failure -j $(JOBS)
check-sanitize: sanitize
	ctest --test-dir $(SANITIZE) --output-on-failure -j $(JOBS)
check-linux32: linux32
	ctest --test-dir $(LINUX32) --output-on-failure -j $(JOBS)
check-arm64: arm64
	ctest --test-dir $(ARM64) --output-on-failure -j $(JOBS)
check-win32: windows
	ctest --test-dir $(WIN32) --output-on-failure
check-win64: windows
	ctest --test-dir $(WIN64) --output-on-failure
check-fuzz: fuzz-build
	ctest --test-dir $(FUZZ) --output-on-failure
# The packages, installed and run as a user would, and built a second time
# elsewhere (tests/package).
check-package: release-tests linux32 arm64 windows
	$(make-packages)
	@cmake -S tests/package -B $(PACKAGE_TESTS) -DSORTBENCH_SOURCE_DIR=$(CURDIR) \
	  -DSORTBENCH_PACKAGE_DIR=$(abspath $(PACKAGE_OUT)) -DSORTBENCH_RELEASE_TREE=$(abspath $(RELEASE)) \
	  -DSORTBENCH_WIN32_TREE=$(abspath $(WIN32)) -DSORTBENCH_WIN64_TREE=$(abspath $(WIN64)) >/dev/null
	JOBS=$(JOBS) ctest --test-dir $(PACKAGE_TESTS) --output-on-failure -j $(JOBS)

clean:
	rm -rf build
