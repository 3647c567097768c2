# The two commands of the README: `make run` and `make test` (as root on a
# fresh Debian 12 machine; scripts/setup installs what is missing).
JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan
FUZZ_BUILD := build-fuzz
# Seconds per fuzz target: a short run in `make test`, a long one in `make fuzz`.
FUZZ_TEST_SECONDS ?= 5
FUZZ_SECONDS ?= 600
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all setup build build-asan build-fuzz test test-asan test-fuzz fuzz run demo package clean

all: build

setup:
	scripts/setup

build:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# The core and its tests again, with AddressSanitizer and UBSan.
build-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTAVROLUNE_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# The fuzz targets of tests/fuzz with libFuzzer: clang, ASan and UBSan.
build-fuzz:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVROLUNE_FUZZ=ON \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target tav_fuzzers

# The release files in build/: the portable tavrolune-VERSION-linux-x86_64.tar.gz,
# the Debian package tavrolune_VERSION_amd64.deb, and a .sha256 file for each.
package: setup build
	cd $(BUILD) && cpack

demo: build
	scripts/make-demo $(BUILD)/demo

# The end-to-end scenarios drive a real window, speech-dispatcher and Orca on
# a shared machine; one that fails is run once more, so only a failure that
# repeats fails the run (ctest prints both attempts).
test: setup build build-asan build-fuzz
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900 --repeat until-pass:2
	$(MAKE) test-asan
	$(MAKE) test-fuzz

test-asan:
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS) --timeout 900

# Each fuzz target briefly over its corpus; a finding fails the run.
test-fuzz:
	cd $(FUZZ_BUILD) && TAVROLUNE_FUZZ_SECONDS=$(FUZZ_TEST_SECONDS) \
		ctest -L fuzz --output-on-failure -j $(JOBS) --timeout 300

# Longer fuzzing (FUZZ_SECONDS per target); what the runs find new is kept in
# build-fuzz/tests/fuzz/work/ and reused by the next run.
fuzz: build-fuzz
	cd $(FUZZ_BUILD) && TAVROLUNE_FUZZ_SECONDS=$(FUZZ_SECONDS) \
		ctest -L fuzz --output-on-failure -j $(JOBS) --timeout $$(( $(FUZZ_SECONDS) + 600 ))

run: setup build demo
	scripts/run-demo $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
