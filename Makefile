# make run: release build, then the benchmark.
# make test: release and sanitizer builds, then every test in both.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE := build/release
SANITIZE := build/sanitize
PACKAGES := cmake make g++ libgtest-dev libbenchmark-dev

.PHONY: all run test build sanitize deps clean

all: build

deps:
	@scripts/ensure-packages $(PACKAGES)

build: deps
	@cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)

run: build
	$(RELEASE)/sortbench

sanitize: deps
	@cmake -S . -B $(SANITIZE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORTBENCH_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE) -j $(JOBS)

test: build sanitize
	ctest --test-dir $(RELEASE) --output-on-failure -j $(JOBS)
	ctest --test-dir $(SANITIZE) --output-on-failure -j $(JOBS)

clean:
	rm -rf build
