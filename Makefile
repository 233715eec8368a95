# wexal: every target first makes sure the Debian packages are there.
GENERATOR := -G Ninja
RELEASE   := build/release
ASAN      := build/asan
PACKAGE   := build/package
PREFIX    ?= /usr/local
# Debian's build flags, hardening included, for the packaged programs.
DEBFLAGS  := DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get

FUZZ      := build/fuzz
FUZZ_SECONDS := 60

.PHONY: all deps build run test bench window fuzz install package check-package pot format clean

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
	$(MAKE) --no-print-directory check-package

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

# Installs the programs, man pages, completion, desktop entry, icon, AppStream
# metadata and documentation under PREFIX, below DESTDIR when it is given.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE) --prefix "$(PREFIX)"

# The Debian package build/package/wexal_*.deb, built with Debian's flags.
package: deps
	cmake -S . -B $(PACKAGE) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	  -DWEXAL_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="$$($(DEBFLAGS) CPPFLAGS) $$($(DEBFLAGS) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(DEBFLAGS) LDFLAGS)" >/dev/null
	cmake --build $(PACKAGE)
	rm -f $(PACKAGE)/wexal_*.deb
	cd $(PACKAGE) && cpack -G DEB

# The package's files, lintian, the validators and a run of its wexal-cli.
check-package: package
	cmake -S . -B $(RELEASE) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(RELEASE) --target wexal-pidat-check
	scripts/check-package $(PACKAGE)/wexal_*.deb $(RELEASE)/tests/package/wexal-pidat-check

# The message template build/release/po/wexal.pot from the sources (xgettext),
# merged into po/en.po: new texts come in untranslated, for a translator.
pot: deps
	@cmake -S . -B $(RELEASE) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(RELEASE) --target wexal-update-po

format: deps
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
