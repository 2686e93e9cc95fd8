# Front door of the build: every target configures its own build folder.
JOBS ?= $(shell nproc)
CMAKE ?= cmake
BUILD ?= build
SAN_BUILD ?= build-sanitize
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
CLANG_BUILD ?= build-clang
RELEASE_BUILD ?= build-release
DEMO_BUILD ?= build-demo
FUZZ_SECONDS ?= 30
# Developers' builds treat warnings as errors; a plain CMake configure does not.
LUMO_CMAKE_FLAGS ?= -G Ninja -DLUMO_WERROR=ON

.PHONY: all deps deps-demo build test test-release test-clang sanitize tsan bench bench-peers fuzz demo format format-check clean

all: build

# Installs the Debian packages the build needs when one is missing (quick when all are there).
deps:
	@scripts/install-deps.sh

# Only what the libraries and the demo need (no test frameworks, no clang).
deps-demo:
	@scripts/install-deps.sh --demo

# Each build folder is configured again when this file changes, so that its flags hold.
$(BUILD)/build.ninja: Makefile | deps
	$(CMAKE) -S . -B $(BUILD) $(LUMO_CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	$(CMAKE) --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite in Release (-O3), as a user's build makes it: with g++, and with clang++.
$(RELEASE_BUILD)/build.ninja: Makefile | deps
	$(CMAKE) -S . -B $(RELEASE_BUILD) $(LUMO_CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DLUMO_BENCH=OFF

test-release: deps $(RELEASE_BUILD)/build.ninja
	$(CMAKE) --build $(RELEASE_BUILD) -j $(JOBS)
	cd $(RELEASE_BUILD) && ctest --output-on-failure -j $(JOBS)

$(CLANG_BUILD)/build.ninja: Makefile | deps
	CXX=clang++ $(CMAKE) -S . -B $(CLANG_BUILD) $(LUMO_CMAKE_FLAGS) -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=Release -DLUMO_BENCH=OFF

test-clang: deps $(CLANG_BUILD)/build.ninja
	$(CMAKE) --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS)

$(SAN_BUILD)/build.ninja: Makefile | deps
	$(CMAKE) -S . -B $(SAN_BUILD) $(LUMO_CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DLUMO_SANITIZE=ON -DLUMO_BENCH=OFF

sanitize: deps $(SAN_BUILD)/build.ninja
	$(CMAKE) --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && \
	ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	ctest --output-on-failure -j $(JOBS)

# The thread tests under ThreadSanitizer: lookups from many threads on shared dictionaries.
$(TSAN_BUILD)/build.ninja: Makefile | deps
	$(CMAKE) -S . -B $(TSAN_BUILD) $(LUMO_CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DLUMO_TSAN=ON -DLUMO_BENCH=OFF

tsan: deps $(TSAN_BUILD)/build.ninja
	$(CMAKE) --build $(TSAN_BUILD) -j $(JOBS) --target test_threads
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 $(TSAN_BUILD)/tests/test_threads

bench: build
	@for b in $(BUILD)/bench/bench_*; do \
	  [ -x "$$b" ] || continue; echo "== $$b"; "$$b" --benchmark_min_time=0.2 || exit 1; done

# Needs the Debian packages gettext qtbase5-dev qttools5-dev-tools gnuplot-nox (installed by
# nobody but you). Reconfigures first so that packages installed since the last configure count.
# PEERS_ARGS passes options, e.g. PEERS_ARGS="--sizes 10000,100000 --rounds 3".
PEERS_ARGS ?=
bench-peers: build
	$(CMAKE) -S . -B $(BUILD) >/dev/null
	@$(CMAKE) --build $(BUILD) --target peers_compare || { echo "bench-peers needs: apt-get install gettext qtbase5-dev qttools5-dev-tools gnuplot-nox"; exit 1; }
	$(BUILD)/bench/peers/peers_compare --out $(BUILD)/bench/peers $(PEERS_ARGS)

$(FUZZ_BUILD)/build.ninja: Makefile | deps
	CXX=clang++ $(CMAKE) -S . -B $(FUZZ_BUILD) $(LUMO_CMAKE_FLAGS) -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=Debug -DLUMO_FUZZ=ON -DLUMO_TESTS=OFF -DLUMO_BENCH=OFF

fuzz: deps $(FUZZ_BUILD)/build.ninja
	$(CMAKE) --build $(FUZZ_BUILD) -j $(JOBS)
	@for f in $(FUZZ_BUILD)/fuzz/fuzz_*; do \
	  [ -x "$$f" ] || continue; name=$$(basename $$f); corpus=fuzz/corpus/$$name; \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$name; \
	  echo "== $$name ($(FUZZ_SECONDS)s)"; \
	  ASAN_OPTIONS=detect_leaks=1 "$$f" -max_total_time=$(FUZZ_SECONDS) -max_len=65536 \
	    $(FUZZ_BUILD)/corpus/$$name $$( [ -d $$corpus ] && echo $$corpus ) >$(FUZZ_BUILD)/$$name.log 2>&1 \
	    || { tail -50 $(FUZZ_BUILD)/$$name.log; exit 1; }; \
	  tail -2 $(FUZZ_BUILD)/$$name.log; done

# The libraries and the demo only, in a folder of their own; the demo's form and dictionaries
# are copied beside it whenever they change.
$(DEMO_BUILD)/build.ninja: Makefile | deps-demo
	$(CMAKE) -S . -B $(DEMO_BUILD) $(LUMO_CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DLUMO_TESTS=OFF -DLUMO_BENCH=OFF -DLUMO_TOOLS=OFF

demo: deps-demo $(DEMO_BUILD)/build.ninja
	$(CMAKE) --build $(DEMO_BUILD) -j $(JOBS) --target demo_form
	$(DEMO_BUILD)/examples/demo_form --lang 1031
	$(DEMO_BUILD)/examples/demo_form --lang 1036
	$(DEMO_BUILD)/examples/demo_form --lang 1031 --db
	$(DEMO_BUILD)/examples/demo_form --switch

# The tree in the repository's .clang-format style: every C++ file git tracks. format-check
# changes nothing and fails listing the files that differ.
CLANG_FORMAT ?= clang-format
FORMAT_FILES = git ls-files -z -- '*.cpp' '*.h' '*.inl'

format:
	@$(FORMAT_FILES) | xargs -0 -r $(CLANG_FORMAT) -i --style=file

format-check:
	@differ=$$($(FORMAT_FILES) | xargs -0 -r -n1 -P4 sh -c \
	  '$(CLANG_FORMAT) --style=file "$$0" | cmp -s - "$$0" || echo "$$0"' | sort); \
	  if [ -n "$$differ" ]; then echo "Files that differ from .clang-format:"; echo "$$differ"; exit 1; fi

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(RELEASE_BUILD) $(CLANG_BUILD) $(DEMO_BUILD)
