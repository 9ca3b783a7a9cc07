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
            libchafa-dev libsdl2-dev libgif-dev libpng-dev \
            xvfb x11-apps hyperfine python3

SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

.PHONY: all deps configure build run test test-normal test-asan bench install clean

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
# headless whole run against a process that only writes the movie's bytes.
bench: build
	$(BUILD)/bin/bench_frame
	$(BUILD)/bin/bench_replay
	bench/run_compare.sh $(BUILD)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
