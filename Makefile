# wexal: every target first makes sure the Debian packages are there.
GENERATOR := -G Ninja
RELEASE   := build/release
ASAN      := build/asan

FUZZ      := build/fuzz
FUZZ_SECONDS := 60

.PHONY: all deps build run test bench window fuzz format clean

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

# The libFuzzer targets of tests/fuzz, built with clang, each run for
# FUZZ_SECONDS seconds on its corpus (kept in build/fuzz/corpus).
fuzz: deps
	cmake -S . -B $(FUZZ) $(GENERATOR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DWEXAL_FUZZ=ON -DWEXAL_BUILD_BENCH=OFF >/dev/null
	cmake --build $(FUZZ) --target wexal_fuzz_big_from_text wexal_fuzz_record_file
	@for t in big_from_text record_file; do \
	  mkdir -p $(FUZZ)/corpus/$$t && \
	  echo "fuzz: $$t for $(FUZZ_SECONDS) s" && \
	  $(FUZZ)/tests/fuzz/wexal_fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ)/ $(FUZZ)/corpus/$$t tests/fuzz/seeds/$$t || exit 1; \
	done

# The window program, in the current directory.
window: build
	@$(RELEASE)/ui/wexal

format: deps
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
