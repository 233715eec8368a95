# wexal: every target first makes sure the Debian packages are there.
GENERATOR := -G Ninja
RELEASE   := build/release
ASAN      := build/asan

.PHONY: all deps build run test bench window format clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(RELEASE) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE)

run: build
	@scripts/run-main

# Every test twice: optimised, and in a Debug build under AddressSanitizer
# and UndefinedBehaviorSanitizer.
test: deps
	cmake -S . -B $(RELEASE) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(RELEASE)
	ctest --test-dir $(RELEASE) --output-on-failure --no-tests=error -j2
	cmake -S . -B $(ASAN) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DWEXAL_SANITIZE=ON -DWEXAL_BUILD_BENCH=OFF >/dev/null
	cmake --build $(ASAN)
	ctest --test-dir $(ASAN) --output-on-failure --no-tests=error -j2

bench: build
	@$(RELEASE)/bench/wexal-bench

# The window program, in the current directory.
window: build
	@$(RELEASE)/ui/wexal

format: deps
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
