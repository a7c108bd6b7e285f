# KELVOimport: build, test and demo on a Debian machine.
#   make run    the demo: the shipped 32-bit program against the stand-in archive under Wine
#   make test   builds both architectures and runs every test of each under Wine
# Both install what is missing first (apt-get, as root). Wine runs in a Debian 13
# root that the first run makes (tools/wine-root.sh).

BUILD ?= build
JOBS  ?= 2
W32 := $(BUILD)/win32
W64 := $(BUILD)/win64

.PHONY: all deps build build32 build64 test run dist soak soak-multi bench probe clean

all: build

deps:
	@tools/install-deps.sh

$(W64)/build.ninja:
	cmake -S . -B $(W64) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64.cmake -DKELVO_TESTS=ON

$(W32)/build.ninja:
	cmake -S . -B $(W32) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686.cmake -DKELVO_TESTS=ON

build64: $(W64)/build.ninja
	cmake --build $(W64) -j $(JOBS)

build32: $(W32)/build.ninja
	cmake --build $(W32) -j $(JOBS)

build: deps build32 build64

# The shipped 32-bit build first, then the 64-bit build; both always run.
test: build
	@rc=0; \
	tools/run-tests.sh $(W32) || rc=1; \
	tools/run-tests.sh $(W64) || rc=1; \
	exit $$rc

# The import benchmark (tables, not a test) of both builds, their own work per
# document against the copy+delete baseline and their file-system calls per
# document side by side at the end; the 32-bit build runs in Wine's WoW64 mode.
# BENCH_ARGS="--sizes 100,1000 --kb 100", "--flush-records" to weigh flushing
# the claims' records.
bench: build64 build32
	bench/run-bench.sh $(W64) $(W32) $(BENCH_ARGS)

# The soak (not part of `make test`): the shipped 32-bit program under Wine with
# 20,000 documents in bursts, judged from outside (tests/soak/SoakDriver.cpp;
# measured runs in the README). SOAK_ARGS="--docs 2000" for a shorter run,
# "--sound" with the error sound playing; SOAK_BUILD=$(W64) for the 64-bit one.
SOAK_BUILD ?= $(W32)
soak: deps build32
	tests/soak/run-soak.sh $(SOAK_BUILD) $(SOAK_ARGS)

# Several instances on one watch folder (not part of `make test`, which runs a
# smaller version): MULTI_DOCS documents in bursts through one, two and three
# instances (one killed and started again), then two instances starting at the
# same moment on MULTI_PRELOADED documents (tests/soak/MultiDriver.cpp).
MULTI_DOCS ?= 2000
MULTI_PRELOADED ?= 500
soak-multi: deps build32
	tests/soak/run-multi.sh $(SOAK_BUILD) $(MULTI_DOCS) $(MULTI_PRELOADED)

# The probe (a benchmark, not a test): a batch of PROBE_ARGS="--docs 300 --delay 50"
# through a stand-in archive that sleeps in every handoff, while WM_NULL asks the
# window for an answer every 50 ms; prints the longest wait against the time per
# document. The 64-bit build, then the 32-bit one where this machine runs it.
probe: build64 build32
	bench/run-probe.sh $(W64) $(PROBE_ARGS)
	bench/run-probe.sh $(W32) $(PROBE_ARGS)

# The demo: the shipped 32-bit program against the stand-in archive in $(BUILD)/demo.
run: build
	tools/demo.sh $(BUILD)

# The packages for the practice: dist/KELVOimport-<version>-setup.exe (NSIS,
# setup/; needs makensis from the package nsis) and dist/KELVOimport-<version>-win32.zip.
dist: deps build32
	tools/make-dist.sh $(BUILD)

clean:
	rm -rf $(BUILD) dist
