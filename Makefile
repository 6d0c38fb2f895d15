# make run    install missing packages, build, start the program
# make test   install missing packages, build (plain and sanitized), run every test
# make bench  build and run the benchmarks
# make fuzz   build the fuzz targets with clang and run each for FUZZ_SECONDS
#             (make test builds them too and runs each for FUZZ_TEST_SECONDS)
# make package  build, then pack the release archive into build/package

JOBS         ?= $(shell nproc)
WERROR       ?= $(if $(CI),ON,OFF)
FUZZ_SECONDS ?= 30
FUZZ_TEST_SECONDS ?= 5
GEN          := -G Ninja -DTARV_WERROR=$(WERROR)

# Clones in other folders (CI) share the compiler cache.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: deps build build-asan build-fuzz test bench fuzz run package clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B build/release $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build/release -j $(JOBS)

build-asan: deps
	@cmake -S . -B build/asan $(GEN) -DCMAKE_BUILD_TYPE=Debug -DTARV_SANITIZE=ON -DTARV_BENCH=OFF >/dev/null
	@cmake --build build/asan -j $(JOBS)

test: build build-asan build-fuzz
	cd build/release && ctest --output-on-failure --no-tests=error -j $(JOBS)
	# Sanitized services run several times slower: the multi-process tests
	# take turns there, so their time-outs measure the code, not the queue.
	cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure --no-tests=error -LE e2e -j $(JOBS)
	cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure --no-tests=error -L e2e -j 2
	# A short run of each fuzz target: a fuzz build that stops compiling, or
	# a target that crashes on its seeds, fails the tests.
	scripts/run-fuzzers build/fuzz $(FUZZ_TEST_SECONDS)

bench: build
	@scripts/run-benchmarks build/release

# Only the fuzz targets and the libraries they link: the tests and programs
# are the other builds' job.
build-fuzz: deps
	@CXX=clang++-16 CC=clang-16 cmake -S . -B build/fuzz $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTARV_FUZZ=ON -DTARV_BENCH=OFF >/dev/null
	@cmake --build build/fuzz -j $(JOBS) --target fuzz_all

fuzz: build-fuzz
	@scripts/run-fuzzers build/fuzz $(FUZZ_SECONDS)

run: build
	@scripts/run-program build/release

package: build
	@scripts/package build/release build/package

clean:
	rm -rf build
