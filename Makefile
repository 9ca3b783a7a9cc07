# Front door: `make run` and `make test` set up a fresh Debian machine, build and go.
# The tree is found from this Makefile, so `make -f path/to/Makefile run` works
# from any folder; `make run` writes the movie into the folder make runs in.
SOURCE     := $(patsubst %/,%,$(dir $(abspath $(lastword $(MAKEFILE_LIST)))))
BUILD      ?= $(SOURCE)/build
ASAN_BUILD ?= $(SOURCE)/build-asan
WEB_BUILD  ?= $(SOURCE)/build-web
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc)

# What building and running need from Debian: the compiler and build tools
# and the libraries of the displays (chafa, SDL2), of the PNG export (libpng)
# and of the page of kinevue --html (zlib packs it).
RUN_PACKAGES := g++ cmake ninja-build pkg-config \
                libchafa-dev libsdl2-dev libx11-dev libpng-dev zlib1g-dev
# What the page needs: emscripten (with its clang, binaryen and node).
WEB_PACKAGES := cmake ninja-build emscripten
# What the tests, the benchmarks and the package add: GoogleTest, Google
# Benchmark, giflib to read back the GIFs written, Xvfb and xwd for the
# window display's test, hyperfine and python3 for the whole-run comparison,
# clang for the fuzz targets, dpkg-dev (shlibdeps) for the package, lintian
# to check it, man-db and groff to render its manual pages, and for the
# pages' tests three browsers: chromium, driven through its DevTools protocol,
# and firefox-esr, through its WebDriver BiDi agent, both by python3-websocket;
# and WebKitGTK's MiniBrowser (with libwebkit2gtk-4.1-0), through
# webkit2gtk-driver's WebKitWebDriver, under Xvfb; for the pages' benchmark
# the plotting library, whose animation page is the yardstick of the first
# picture.
TEST_PACKAGES := $(RUN_PACKAGES) $(WEB_PACKAGES) \
                 libgtest-dev libgmock-dev libbenchmark-dev libgif-dev \
                 xvfb x11-apps hyperfine python3 clang libclang-rt-14-dev \
                 dpkg-dev lintian man-db groff-base chromium python3-websocket \
                 firefox-esr webkit2gtk-driver libwebkit2gtk-4.1-0 python3-matplotlib
# stress-ng keeps every processor busy, for the suite on a busy machine
# (make test-loaded).
TEST_PACKAGES += stress-ng
# For the outputs on a file system without modes: dosfstools makes a small
# FAT image, which fusefat mounts through FUSE.
TEST_PACKAGES += dosfstools fusefat
# tmux is the real terminal the line editor's and the caption's screens are
# read back from.
TEST_PACKAGES += tmux

SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

FUZZ_BUILD   ?= $(SOURCE)/build-fuzz
FUZZ_SECONDS ?= 60

# While another apt-get or dpkg holds the package lock (unattended upgrades
# on a fresh machine, another make), apt-get waits for it at most this many
# seconds, and the Makefile says that it is waiting and for whom.
APT_LOCK_WAIT ?= 600

# Says, once, that apt-get waits for the lock that `said` (what apt-get said)
# names, when it names one.
define tell_lock_wait
case "$$said" in *"Could not get lock"*) \
  echo "Waiting for the package lock (at most $(APT_LOCK_WAIT) s): $$(printf '%s\n' "$$said" | head -n 1 | sed 's/^E: //')";; \
esac
endef

# Installs those of $(1) that are missing. apt-get waits for dpkg's lock
# itself (DPkg::Lock::Timeout); the lock of the package lists, which an
# update takes and apt-get does not wait for, is waited for by trying again.
define install_missing
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed$$' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  waited=0; \
	  until said=$$($(SUDO) apt-get update -qq 2>&1); do \
	    case "$$said" in *"Could not get lock"*) ;; *) printf '%s\n' "$$said" >&2; exit 100;; esac; \
	    if [ $$waited -ge $(APT_LOCK_WAIT) ]; then printf '%s\n' "$$said" >&2; exit 100; fi; \
	    if [ $$waited -eq 0 ]; then $(tell_lock_wait); fi; \
	    sleep 2; waited=$$((waited + 2)); \
	  done; \
	  if [ -n "$$said" ]; then printf '%s\n' "$$said" >&2; fi; \
	  said=$$($(SUDO) apt-get check -qq 2>&1) || { $(tell_lock_wait); }; \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq -o DPkg::Lock::Timeout=$(APT_LOCK_WAIT) \
	    --no-install-recommends $$missing; \
	fi
endef

.PHONY: all deps run-deps web-deps configure build programs run web web-all test test-normal test-asan bench fuzz \
        package package-check install clean

all: build

deps:
	$(call install_missing,$(TEST_PACKAGES))

run-deps:
	$(call install_missing,$(RUN_PACKAGES))

web-deps:
	$(call install_missing,$(WEB_PACKAGES))

# The whole build: programs, modules, manual pages, tests and benchmarks. A
# build folder that `make run` set up without the tests is switched over.
configure: deps
	@if ! grep -q '^WAVEMOVIE_TESTS:BOOL=ON$$' $(BUILD)/CMakeCache.txt 2>/dev/null || \
	    ! grep -q '^WAVEMOVIE_BENCH:BOOL=ON$$' $(BUILD)/CMakeCache.txt 2>/dev/null; then \
	  cmake -S $(SOURCE) -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DWAVEMOVIE_TESTS=ON -DWAVEMOVIE_BENCH=ON; \
	fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the programs and their display modules. A fresh build folder is set
# up without the tests and benchmarks, whose libraries `make run` does not
# install; one that has them keeps them, unbuilt.
programs: run-deps
	@[ -f $(BUILD)/build.ninja ] || \
	  cmake -S $(SOURCE) -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DWAVEMOVIE_TESTS=OFF -DWAVEMOVIE_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS) --target wavemovie kinevue

# When the maker ends, where its viewer is: the programs stay in the build
# folder until installed.
run: programs
	@status=0; $(BUILD)/bin/wavemovie || status=$$?; \
	echo "The viewer is $(BUILD)/bin/kinevue; make install PREFIX=~/.local puts it and wavemovie in ~/.local/bin."; \
	exit $$status

# The page: $(WEB_BUILD)/wavemovie.html, one file to open in a browser.
web: web-deps
	@[ -f $(WEB_BUILD)/build.ninja ] || emcmake cmake -S $(SOURCE) -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WEB_BUILD) -j $(JOBS) --target wavemovie_browser
	@echo "$(WEB_BUILD)/wavemovie.html: $$(wc -c < $(WEB_BUILD)/wavemovie.html) bytes; open it in a browser"

# The page and the programs that the benchmarks run in the browser.
web-all: web
	cmake --build $(WEB_BUILD) -j $(JOBS)

test: test-normal test-asan

test-normal: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S $(SOURCE) -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWAVEMOVIE_SANITIZE=ON -DWAVEMOVIE_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# The suite on a busy machine: make test three times in a row while
# stress-ng keeps every processor busy (it stops at the first failure). The
# load is stopped when make ends, and after two hours in any case.
.PHONY: test-loaded
test-loaded: deps
	@stress-ng --cpu $$(nproc) --timeout 2h --quiet & load=$$!; \
	trap 'kill $$load 2>/dev/null' EXIT; trap 'exit 130' INT TERM; \
	for run in 1 2 3; do \
	  echo "== make test with every processor busy: run $$run of 3"; \
	  $(MAKE) -f $(SOURCE)/Makefile test || exit 1; \
	done

# The performance table, every figure a ratio to its yardstick measured in
# the same run (BENCH_PAIRS pairs of runs; BENCH_PIN=N runs all on processor
# N), written to $(BUILD)/bench/results.md; what the live display costs on a
# terminal and in a window; the drawing in the browser against the same
# natively and the page's size; what users wait for in the pages: a long
# movie's page against its GIF, and the first picture of the pages against
# the plotting library's animation page.
BENCH_PAIRS ?= 200
bench: build web-all
	$(SOURCE)/bench/run_compare.py $(BUILD) --pairs $(BENCH_PAIRS) $(if $(BENCH_PIN),--pin $(BENCH_PIN))
	$(SOURCE)/bench/display_cost.py $(BUILD)
	/usr/bin/python3 $(SOURCE)/bench/web_bench.py $(BUILD) $(WEB_BUILD)
	/usr/bin/python3 $(SOURCE)/bench/page_bench.py $(BUILD) $(WEB_BUILD)

# Each libFuzzer target for FUZZ_SECONDS, from its corpus in tests/fuzz/corpus;
# new inputs it finds go to $(FUZZ_BUILD)/corpus. A crash stops the run and
# leaves the input as crash-* here: add it to the target's corpus once fixed.
fuzz: deps
	CC=clang CXX=clang++ cmake -S $(SOURCE) -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DWAVEMOVIE_FUZZ=ON -DWAVEMOVIE_TESTS=OFF -DWAVEMOVIE_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@set -e; for target in $(FUZZ_BUILD)/bin/fuzz_*; do \
	  name=$${target##*/fuzz_}; mkdir -p $(FUZZ_BUILD)/corpus/$$name; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  $$target -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    $(FUZZ_BUILD)/corpus/$$name $(SOURCE)/tests/fuzz/corpus/$$name; \
	done

# The Debian packages in the build folder: wavemovie_VERSION_ARCH.deb (the
# programs, the terminal display, the manual pages) and
# wavemovie-window_VERSION_ARCH.deb (the window display).
package: build
	cmake --build $(BUILD) --target package

# The packages made in $(BUILD)/packages and checked by lintian, pedantic
# and informational tags too (make test does this as well).
package-check: build
	bash $(SOURCE)/tests/package/lint.sh $(BUILD) cpack $(BUILD)/packages

# The programs in PREFIX/bin, their display modules in PREFIX/lib/wavemovie
# and the manual pages in PREFIX/share/man/man1. A build folder that `make
# run` set up is installed as it is, without the tests.
install: programs
	cmake --build $(BUILD) -j $(JOBS) --target man
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WEB_BUILD)
