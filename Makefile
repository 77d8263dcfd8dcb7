# The project's commands; each one installs what is missing and builds first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FORMAT_FILES = $(shell git ls-files '*.cpp' '*.h')
# ccache (used when installed): its folder stays outside the clone (~/.cache/ccache by default) and
# paths are hashed relative to the tree, so every clone of the same sources shares the cache.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= true
export CCACHE_MAXSIZE ?= 8G

.PHONY: deps configure build run demo replay test soak test-asan test-tsan bench format format-check
.PHONY: fuzz-build fuzz fuzz-smoke tidy gui-off
.PHONY: test-windows package package-check

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@./$(BUILD)/tickmere

demo: build
	@bash scripts/demo $(BUILD)

# The application against a replay of a recorded day (DAY=YYYY-MM-DD, SPEED=N to pace it).
replay: build
	@bash scripts/replay $(BUILD) "$(DAY)"

# Every test but the long soaks (label soak), in a few minutes after the build.
test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) -LE soak

# The long soaks: a whole simulated trading day through the real window.
soak: build
	@ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) -L soak

# The tests again in a Debug build under AddressSanitizer and UndefinedBehaviorSanitizer. The
# sanitizer builds keep line tables only (-g1): reports still name file and line, and the Qt-heavy
# sources compile about an eighth faster.
test-asan: deps
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DTICKMERE_SANITIZE=ON \
		-DTICKMERE_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-asan -j$(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir build-asan --output-on-failure -j$(JOBS)

# The tests where the full 52-week update runs beside other writers, under ThreadSanitizer. The
# build compiles only the test sources these filters take (tests/CMakeLists.txt: test_tsan_*), and
# a filter that selects no test fails instead of passing empty.
TSAN_SCANNER_TESTS = full_update.*:Week52Store.*:http_client_test.an_abandoned*
TSAN_DASHBOARD_TESTS = week52_update_run.*:scan_worker.*
TSAN_RECORDING_TESTS = Scorecard.every_core*
test-tsan: deps
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DTICKMERE_TSAN=ON \
		-DTICKMERE_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-tsan -j$(JOBS) --target test_tsan_scanner test_tsan_recording \
		test_tsan_dashboard
	@cd build-tsan/tests && export QT_QPA_PLATFORM=offscreen && \
		for t in 'test_tsan_scanner $(TSAN_SCANNER_TESTS)' 'test_tsan_recording $(TSAN_RECORDING_TESTS)' \
			'test_tsan_dashboard $(TSAN_DASHBOARD_TESTS)'; do \
			set -- $$t; \
			./$$1 --gtest_list_tests --gtest_filter="$$2" | grep -q '^  ' || \
				{ echo "test-tsan: $$1 has no test matching $$2"; exit 1; }; \
			TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ./$$1 --gtest_filter="$$2" || exit 1; \
		done

# build/tickmere_<version>_amd64.deb; its Depends come from dpkg-shlibdeps.
package: build
	@bash scripts/install-deps dpkg-dev file
	@cd $(BUILD) && cpack -G DEB >/dev/null && ls tickmere_*_amd64.deb

# The package's files validated, then the package and a cmake --install run from temp roots.
package-check: package
	@bash scripts/install-deps desktop-file-utils appstream
	@bash scripts/check-package $(BUILD)

bench: build
	@bash scripts/bench $(BUILD)

format:
	@clang-format -i $(FORMAT_FILES)

# clang-tidy with .clang-tidy, in parallel; any finding fails. scripts/tidy says which sources it
# checks: all of them on 8 or more cores (or TIDY_SCOPE=full), else those changed since the last
# clean full pass. It reads the build's compile commands and the Qt files generated there, so it
# builds first.
tidy: build
	@bash scripts/install-deps clang-tidy
	@bash scripts/tidy $(BUILD) $(JOBS)

# The Qt-free libraries and their tests alone, so no Qt dependency creeps in below the dashboard.
gui-off: deps
	@cmake -S . -B build-nogui -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTICKMERE_GUI=OFF \
		-DTICKMERE_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-nogui -j$(JOBS)
	@ctest --test-dir build-nogui --output-on-failure -j$(JOBS)

format-check:
	@clang-format --dry-run --Werror $(FORMAT_FILES) && echo "format-check: clean"

# libFuzzer programs (fuzz/) in their own clang build; each runs for FUZZ_SECONDS, all at once.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 300
FUZZ_SMOKE_SECONDS ?= 60

fuzz-build:
	@bash scripts/install-deps clang libclang-rt-14-dev
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTICKMERE_FUZZ=ON \
		-DTICKMERE_GUI=OFF -DTICKMERE_BUILD_TESTS=OFF -DTICKMERE_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j$(JOBS)

fuzz: fuzz-build
	@bash fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

# CI's short run, so that a regression shows.
fuzz-smoke: fuzz-build
	@bash fuzz/run $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS)

# The Windows file layer cross-built with mingw-w64, its tests run under Wine in a prefix of its own
# (made at the first run, a few seconds).
WINDOWS_BUILD ?= build-windows
test-windows:
	@bash scripts/install-deps g++-mingw-w64-x86-64-posix wine64 googletest
	@cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j$(JOBS)
	@export WINEPREFIX=$(abspath $(WINDOWS_BUILD))/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=; \
		/usr/lib/wine/wine64 wineboot --init && /usr/lib/wine/wineserver -w && \
		ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j$(JOBS)
