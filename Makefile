# The two commands of the README: `make run` and `make test` (as root on a
# fresh Debian 12 machine; scripts/setup installs what is missing).
JOBS ?= $(shell nproc)
BUILD := build
# The sanitizer tree: clang with AddressSanitizer, UBSan and libFuzzer's
# coverage; the core, its tests, the replays and the fuzz targets.
SAN_BUILD := build-san
# Seconds per fuzz target: a short run in `make test`, a long one in `make fuzz`.
FUZZ_TEST_SECONDS ?= 5
FUZZ_SECONDS ?= 600
# Unity builds: the files of a library compile in batches, so the headers
# and templates they share are compiled once per batch rather than per file
# (the trees build in about half the CPU time). A file-local name must then
# be unique in its library. UNITY=-DCMAKE_UNITY_BUILD=OFF builds file by file.
UNITY ?= -DCMAKE_UNITY_BUILD=ON
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo $(UNITY)
# -O1: ASan's own advice, and the tests run twice as fast as unoptimised;
# no NDEBUG (Debug), so nothing checked in Debug only is lost.
SAN_FLAGS ?= -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" $(UNITY)
# Tests at a time in the normal tree: most of them wait (for a window, a
# server, Orca's speech) more than they compute. The Orca scenarios still run
# one at a time, and first, as they make the longest chain.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
SAN_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Ninja for a new build folder (less overhead than make, and a library's
# users compile while it links); a folder made before keeps its generator.
GENERATOR = $(if $(wildcard $(1)/CMakeCache.txt),,$(if $(shell command -v ninja),-G Ninja))

.PHONY: all setup configure configure-san build build-san build-asan build-fuzz test test-normal \
	test-e2e test-unit test-san test-asan test-fuzz fuzz run demo package clean

all: build

setup:
	scripts/setup

configure:
	cmake -S . -B $(BUILD) $(call GENERATOR,$(BUILD)) $(CMAKE_FLAGS)

configure-san:
	cmake -S . -B $(SAN_BUILD) $(call GENERATOR,$(SAN_BUILD)) $(SAN_FLAGS) \
		-DTAVROLUNE_SANITIZE=ON -DTAVROLUNE_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The core and its tests again with AddressSanitizer and UBSan, and the fuzz
# targets of tests/fuzz with libFuzzer, in one clang tree.
build-san: configure-san
	cmake --build $(SAN_BUILD) -j $(JOBS)
build-asan build-fuzz: build-san

# The release files in build/: the portable tavrolune-VERSION-linux-x86_64.tar.gz,
# the Debian package tavrolune_VERSION_amd64.deb, and a .sha256 file for each.
package: setup build
	cd $(BUILD) && cpack

demo: build
	scripts/make-demo $(BUILD)/demo

# Every test. The program the scenarios drive is built first, at full speed,
# and its scenarios start at once (the Orca ones, one at a time, make the
# longest chain of the run); meanwhile, at the lowest priority, the rest of
# the normal tree builds and runs its unit, signal and console tests, and the
# sanitizer tree builds and runs its tests (the same unit tests and the
# replays under ASan + UBSan with leak detection, and each fuzz target for
# FUZZ_TEST_SECONDS). The scenarios mostly wait for windows and speech, so
# the builds take the time they leave. The two background chains write to
# build/test.log and build-san/test.log, printed when they end.
test: setup
	$(MAKE) --no-print-directory configure configure-san
	cmake --build $(BUILD) -j $(JOBS) --target tav_e2e_programs
	@rm -f $(BUILD)/test.log $(BUILD)/test.failed $(SAN_BUILD)/test.log $(SAN_BUILD)/test.failed
	@( nice -n 19 sh -c '$(MAKE) --no-print-directory build && $(MAKE) --no-print-directory test-unit' \
	     >$(BUILD)/test.log 2>&1 || touch $(BUILD)/test.failed ) & \
	 ( nice -n 19 sh -c '$(MAKE) --no-print-directory build-san && $(MAKE) --no-print-directory test-san' \
	     >$(SAN_BUILD)/test.log 2>&1 || touch $(SAN_BUILD)/test.failed ) & \
	 $(MAKE) --no-print-directory test-e2e; rc=$$?; \
	 echo "Waiting for the unit tests ($(BUILD)/test.log) and the sanitizer tree ($(SAN_BUILD)/test.log)"; \
	 wait; \
	 for tree in $(BUILD) $(SAN_BUILD); do \
	   echo; echo "==== $$tree/test.log"; \
	   if [ -e $$tree/test.failed ]; then cat $$tree/test.log; rc=1; \
	   else sed -n '/^Test project/,$$p' $$tree/test.log; fi; \
	 done; exit $$rc

# The normal tree's tests: the scenarios, then the rest.
test-normal: test-e2e test-unit

# The end-to-end scenarios drive a real window, speech-dispatcher and Orca on
# a shared machine; one that fails is run once more, so only a failure that
# repeats fails the run (ctest prints both attempts). They are CTest's tests
# of tests/e2e, run from there (their own Testing/ folder, so this run and
# the unit tests' can go side by side).
test-e2e:
	cd $(BUILD)/tests/e2e && ctest --output-on-failure -j $(TEST_JOBS) --timeout 900 --repeat until-pass:2

# Everything else of the normal tree: unit, signal, console and package tests.
test-unit:
	cd $(BUILD) && ctest -LE e2e --output-on-failure -j $(TEST_JOBS) --timeout 900 --repeat until-pass:2

# The sanitizer tree's tests: its unit tests and replays, and the short fuzzing.
test-san:
	cd $(SAN_BUILD) && $(SAN_ENV) TAVROLUNE_FUZZ_SECONDS=$(FUZZ_TEST_SECONDS) \
		ctest --output-on-failure -j $(TEST_JOBS) --timeout 900

test-asan:
	cd $(SAN_BUILD) && $(SAN_ENV) ctest -LE fuzz --output-on-failure -j $(JOBS) --timeout 900

# Each fuzz target briefly over its corpus; a finding fails the run.
test-fuzz:
	cd $(SAN_BUILD) && TAVROLUNE_FUZZ_SECONDS=$(FUZZ_TEST_SECONDS) \
		ctest -L fuzz --output-on-failure -j $(JOBS) --timeout 300

# Longer fuzzing (FUZZ_SECONDS per target); what the runs find new is kept in
# build-san/tests/fuzz/work/ and reused by the next run.
fuzz: build-san
	cd $(SAN_BUILD) && TAVROLUNE_FUZZ_SECONDS=$(FUZZ_SECONDS) \
		ctest -L fuzz --output-on-failure -j $(JOBS) --timeout $$(( $(FUZZ_SECONDS) + 600 ))

run: setup build demo
	scripts/run-demo $(BUILD)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) build-asan build-fuzz
