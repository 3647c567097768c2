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
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# -O1: ASan's own advice, and the tests run twice as fast as unoptimised;
# no NDEBUG (Debug), so nothing checked in Debug only is lost.
SAN_FLAGS ?= -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
# Tests at a time in the normal tree: most of them wait (for a window, a
# server, Orca's speech) more than they compute. The Orca scenarios still run
# one at a time, and first, as they make the longest chain.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
SAN_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Ninja for a new build folder (less overhead than make, and a library's
# users compile while it links); a folder made before keeps its generator.
GENERATOR = $(if $(wildcard $(1)/CMakeCache.txt),,$(if $(shell command -v ninja),-G Ninja))

.PHONY: all setup configure configure-san build build-san build-asan build-fuzz test test-normal \
	test-san test-asan test-fuzz fuzz run demo package clean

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

# Every test: the normal tree's (unit, signal, end-to-end and Orca), then the
# sanitizer tree's (the same unit tests and the replays under ASan + UBSan
# with leak detection, and each fuzz target for FUZZ_TEST_SECONDS). The
# sanitizer tree builds at low priority while the normal tree's tests run:
# they mostly wait, and the build takes only the time they leave.
test: setup
	$(MAKE) --no-print-directory configure configure-san
	$(MAKE) --no-print-directory build
	@rm -f $(SAN_BUILD)/test.log $(SAN_BUILD)/test.failed
	@( nice -n 19 $(MAKE) --no-print-directory build-san >$(SAN_BUILD)/test.log 2>&1 \
	   || touch $(SAN_BUILD)/test.failed ) & \
	 $(MAKE) --no-print-directory test-normal; rc=$$?; \
	 echo "Waiting for the sanitizer tree ($(SAN_BUILD)/test.log)"; wait; \
	 if [ -e $(SAN_BUILD)/test.failed ]; then cat $(SAN_BUILD)/test.log; exit 1; fi; \
	 tail -n 3 $(SAN_BUILD)/test.log; \
	 $(MAKE) --no-print-directory test-san || rc=1; exit $$rc

# The end-to-end scenarios drive a real window, speech-dispatcher and Orca on
# a shared machine; one that fails is run once more, so only a failure that
# repeats fails the run (ctest prints both attempts).
test-normal:
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS) --timeout 900 --repeat until-pass:2

# The sanitizer tree's tests: its unit tests and replays, and the short fuzzing.
test-san:
	cd $(SAN_BUILD) && $(SAN_ENV) TAVROLUNE_FUZZ_SECONDS=$(FUZZ_TEST_SECONDS) \
		ctest --output-on-failure -j $(JOBS) --timeout 900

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
