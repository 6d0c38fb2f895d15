# make run    install missing packages, build, start the program
# make test   install missing packages, build (plain, sanitized, thread-checked), run every test;
#             on fewer than 6 cores it leaves the thread-checked tests out, on fewer than 4 also
#             the sanitized multi-process tests, and says so
# make bench  build and run the benchmarks
# make fuzz   build the fuzz targets with clang and run each for FUZZ_SECONDS
#             (make test builds them too and runs each for FUZZ_TEST_SECONDS)
# make install  build, then install into PREFIX (default ~/.local; PREFIX=/usr/local for
#               all users): programs, desktop entry, icon, AppStream metadata
# make uninstall  remove exactly what make install put into PREFIX
# make package  build, then pack the release archive and the Debian package into build/package

JOBS         ?= $(shell nproc)
WERROR       ?= $(if $(CI),ON,OFF)
FUZZ_SECONDS ?= 30
FUZZ_TEST_SECONDS ?= 5
PREFIX       ?= $(HOME)/.local
GEN          := -G Ninja -DTARV_WERROR=$(WERROR)

# Clones in other folders (CI) share the compiler cache.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: deps disk-room build build-asan build-tsan build-fuzz test test-tsan test-asan-beside test-tsan-beside test-plain-beside test-plain-and-fuzz test-asan-run test-tsan-run bench fuzz run install uninstall package clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B build/release $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build/release -j $(JOBS)

build-asan: deps
	@cmake -S . -B build/asan $(GEN) -DCMAKE_BUILD_TYPE=Debug -DTARV_SANITIZE=ON -DTARV_BENCH=OFF >/dev/null
	@cmake --build build/asan -j $(JOBS)

# ThreadSanitizer: the desktop's libraries, the UI layer and the client,
# their unit tests (with the UI layer's gallery) and the end-to-end tests
# that drive them. Those tests start the address-checked build's service:
# the threads under check are the window's, and a thread-checked service
# would add the whole service to this tree for races the service's own
# tests look for; a sanitized service keeps the pace the tests were
# written against.
TSAN_UNIT    := ui client $(patsubst app/%/tests,app_%,$(wildcard app/*/tests))
# The desktop's end-to-end tests are one program (desktop_e2e), each file
# its own CTest test.
TSAN_E2E     := $(basename $(notdir $(wildcard tests/e2e/desktop_*_e2e.cpp tests/e2e/client_e2e.cpp \
                  tests/e2e/terminal_view_e2e.cpp)))
TSAN_E2E_PROGRAMS := desktop_e2e client_e2e terminal_view_e2e
TSAN_TARGETS := $(addprefix tarv_,$(addsuffix _tests,$(TSAN_UNIT))) $(TSAN_E2E_PROGRAMS) ui-gallery \
                ui_gallery_screenshot_test fake-notification-server
# Reports from inside system libraries we cannot rebuild are left out by
# tests/tsan.supp, each with its reason; a report in our code fails the
# run. Tests that start their private buses with Qt's process launcher
# (QProcess) are stopped by the checker's default refusal of a new thread
# after a multi-threaded fork; the fork and the exec after it are Qt's.
ASAN_OPTIONS_RUN := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
                    LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp
TSAN_OPTIONS_RUN := TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$(CURDIR)/tests/tsan.supp

build-tsan: build-asan
	@cmake -S . -B build/tsan $(GEN) -DCMAKE_BUILD_TYPE=Debug -DTARV_SANITIZE=thread -DTARV_BENCH=OFF \
	  -DTARV_E2E_CORE=$(CURDIR)/build/asan/core/main/tarv-core >/dev/null
	@cmake --build build/tsan -j $(JOBS) --target $(TSAN_TARGETS)

# The multi-process tests run also when a unit test failed; either failing
# fails the run.
define run_tsan_tests
	@status=0; cd build/tsan && \
	$(TSAN_OPTIONS_RUN) ctest --output-on-failure --no-tests=error -j $(JOBS) \
	  -L '^($(subst $() $(),|,$(strip $(TSAN_UNIT))))$$' || status=1; \
	$(TSAN_OPTIONS_RUN) ctest --output-on-failure --no-tests=error -j 2 \
	  -R '^($(subst $() $(),|,$(strip $(TSAN_E2E))))$$' || status=1; \
	exit $$status
endef

test-tsan: build-tsan
	$(run_tsan_tests)

# make test builds the sanitized and thread-checked trees first. Their
# multi-process tests take turns and wait on events, which leaves most
# cores idle for minutes, so they run beside the plain and fuzz builds,
# the plain tests and the fuzz runs (which get three cores in four). Each
# checked side keeps its output in build/<side>-tests.log and prints it
# whole once done; the plain side prints as it goes (and keeps it in
# build/plain-tests.log). A side that fails fails make test; the others
# still finish, and the last lines repeat what failed on every side.
#
# A cold make test on a small machine must still end inside CI's 90
# minutes, so what runs follows the core count: below THREAD_CHECK_CORES
# the thread-checked tree (a third build of the desktop) is left out, and
# below SANITIZED_E2E_CORES also the sanitized multi-process tests (their
# plain runs stay). The run names what it left out in its first and last
# lines. THREAD_CHECKS and SANITIZED_E2E (yes or no) override the choice.
CORES               := $(shell nproc)
THREAD_CHECK_CORES  ?= 6
SANITIZED_E2E_CORES ?= 4
at_least             = $(if $(shell [ $(CORES) -ge $(1) ] && echo y),yes,no)
THREAD_CHECKS       ?= $(call at_least,$(THREAD_CHECK_CORES))
SANITIZED_E2E       ?= $(call at_least,$(SANITIZED_E2E_CORES))
LEFT_OUT            := $(strip $(if $(filter no,$(THREAD_CHECKS)),the thread-checked tests (make test-tsan);) \
                         $(if $(filter no,$(SANITIZED_E2E)),the sanitized multi-process tests (make test-asan-run SANITIZED_E2E=yes)))
SAY_LEFT_OUT        := $(if $(LEFT_OUT),echo "make test on $(CORES) cores left out: $(LEFT_OUT)";)

# What a cold make test writes (the three trees, the fuzz build and the
# tests' own folders), in GiB: less room than this is said before building.
TEST_DISK_GIB       ?= 22

test: disk-room $(if $(filter yes,$(THREAD_CHECKS)),build-tsan,build-asan)
	@$(SAY_LEFT_OUT) status=0; rm -f build/tsan-tests.log; \
	$(MAKE) --no-print-directory -k -j 3 test-asan-beside test-plain-beside \
	  $(if $(filter yes,$(THREAD_CHECKS)),test-tsan-beside) || status=$$?; \
	scripts/tell-failures build/plain-tests.log build/asan-tests.log build/tsan-tests.log; \
	$(SAY_LEFT_OUT) exit $$status

HALF_JOBS   := $(shell n=$$(( $(JOBS) / 2 )); [ $$n -ge 1 ] && echo $$n || echo 1)
BESIDE_JOBS := $(shell echo $$(( $(JOBS) - $(JOBS) / 4 )))

test-asan-beside:
	@scripts/print-when-done build/asan-tests.log $(MAKE) --no-print-directory test-asan-run JOBS=$(HALF_JOBS)

test-tsan-beside:
	@scripts/print-when-done build/tsan-tests.log $(MAKE) --no-print-directory test-tsan-run JOBS=$(HALF_JOBS)

test-plain-beside:
	@scripts/log-as-it-goes build/plain-tests.log $(MAKE) --no-print-directory test-plain-and-fuzz

# A short run of each fuzz target: a fuzz build that stops compiling, or a
# target that crashes on its seeds, fails the tests.
test-plain-and-fuzz:
	@$(MAKE) --no-print-directory build JOBS=$(BESIDE_JOBS)
	@$(MAKE) --no-print-directory build-fuzz JOBS=$(BESIDE_JOBS)
	@status=0; \
	(cd build/release && ctest --output-on-failure --no-tests=error -j $(BESIDE_JOBS)) || status=1; \
	scripts/run-fuzzers build/fuzz $(FUZZ_TEST_SECONDS) || status=1; \
	exit $$status

# The tests of an already built sanitized tree. Sanitized services run
# several times slower: the multi-process tests take turns there, so their
# time-outs measure the code, not the queue.
test-asan-run:
	@status=0; cd build/asan && \
	$(ASAN_OPTIONS_RUN) ctest --output-on-failure --no-tests=error -LE e2e -j $(JOBS) || status=1; \
	$(if $(filter yes,$(SANITIZED_E2E)),$(ASAN_OPTIONS_RUN) ctest --output-on-failure --no-tests=error -L e2e -j 2 || status=1;) \
	exit $$status

# The thread-checked tests of an already built tree.
test-tsan-run:
	$(run_tsan_tests)

bench: build
	@cmake --build build/release -j $(JOBS) --target bench_all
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

install: build
	@scripts/install build/release $(PREFIX)

uninstall:
	@scripts/uninstall $(PREFIX)

package: build
	@scripts/package build/release build/package
	@scripts/package-deb build/release build/package

disk-room:
	@scripts/say-disk-room $(TEST_DISK_GIB) build $${TMPDIR:-/tmp}

clean:
	rm -rf build
