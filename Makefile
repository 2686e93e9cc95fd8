# Front door of the build: every target configures its own build folder.
JOBS ?= $(shell nproc)
CMAKE ?= cmake
BUILD ?= build
SAN_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30

.PHONY: all deps build test sanitize bench bench-peers fuzz demo clean

all: build

# Installs the Debian packages the build needs when one is missing (quick when all are there).
deps:
	@scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	$(CMAKE) -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	$(CMAKE) --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(SAN_BUILD)/build.ninja: | deps
	$(CMAKE) -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMO_SANITIZE=ON -DLUMO_BENCH=OFF

sanitize: deps $(SAN_BUILD)/build.ninja
	$(CMAKE) --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && \
	ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	ctest --output-on-failure -j $(JOBS)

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

$(FUZZ_BUILD)/build.ninja: | deps
	CXX=clang++ $(CMAKE) -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMO_FUZZ=ON -DLUMO_TESTS=OFF -DLUMO_BENCH=OFF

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

demo: build
	$(CMAKE) --build $(BUILD) --target demo_form
	$(BUILD)/examples/demo_form --lang 1031
	$(BUILD)/examples/demo_form --lang 1036
	$(BUILD)/examples/demo_form --switch

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)
