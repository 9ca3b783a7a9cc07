# Front door: `make run` and `make test` set up a fresh Debian machine, build and go.
BUILD      ?= build
ASAN_BUILD ?= build-asan
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc)

# Everything the build, the tests and the benchmarks need from Debian
# (Xvfb and xwd for the window display's test, hyperfine and python3 for
# the whole-run comparison).
PACKAGES := g++ cmake ninja-build pkg-config \
            libgtest-dev libgmock-dev libbenchmark-dev \
            libchafa-dev libsdl2-dev libx11-dev libgif-dev libpng-dev \
            xvfb x11-apps hyperfine python3 clang libclang-rt-14-dev

SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build run test test-normal test-asan bench fuzz install clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed$$' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/wavemovie

test: test-normal test-asan

test-normal: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWAVEMOVIE_SANITIZE=ON -DWAVEMOVIE_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# A frame of each adapter and the plot mapping; the GIF and PNG export; the
# headless whole run against a process that only writes the movie's bytes;
# what the live display costs on a terminal and in a window.
bench: build
	$(BUILD)/bin/bench_frame
	$(BUILD)/bin/bench_replay
	bench/run_compare.sh $(BUILD)
	bench/display_cost.py $(BUILD)

# Each libFuzzer target for FUZZ_SECONDS, from its corpus in tests/fuzz/corpus;
# new inputs it finds go to $(FUZZ_BUILD)/corpus. A crash stops the run and
# leaves the input as crash-* here: add it to the target's corpus once fixed.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DWAVEMOVIE_FUZZ=ON -DWAVEMOVIE_TESTS=OFF -DWAVEMOVIE_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@set -e; for target in $(FUZZ_BUILD)/bin/fuzz_*; do \
	  name=$${target##*/fuzz_}; mkdir -p $(FUZZ_BUILD)/corpus/$$name; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  $$target -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    $(FUZZ_BUILD)/corpus/$$name tests/fuzz/corpus/$$name; \
	done

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
