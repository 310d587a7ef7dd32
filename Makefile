# The two commands a player or contributor needs: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
RUN_ARGS ?=

.PHONY: all deps configure build run test test-sanitize bench clean format

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	$(BUILD)/pelangi $(RUN_ARGS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS) --timeout 300

# The same suites built with AddressSanitizer and UndefinedBehaviorSanitizer. Mesa's OpenGL driver
# keeps a small allocation from its one-time start-up that the leak checker cannot attribute, so
# the drawing suites (render, edges, shaders, sky, water) run with leak checking off; everything else runs with it on.
SAN_BUILD ?= build-sanitize
SAN_ENV = UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
test-sanitize: deps
	@cmake -S . -B $(SAN_BUILD) -DPELANGI_SANITIZE=ON >/dev/null
	@cmake --build $(SAN_BUILD) -j$(JOBS)
	@cd $(SAN_BUILD) && $(SAN_ENV) ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j$(JOBS) --timeout 300 -E '^(RenderTest|RenderEdgesTest|ShadersTest|SkyRenderTest|WaterRenderTest)\.'
	@cd $(SAN_BUILD) && $(SAN_ENV) ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j$(JOBS) --timeout 300 -R '^(RenderTest|RenderEdgesTest|ShadersTest|SkyRenderTest|WaterRenderTest)\.'

bench: build
	@for b in $(BUILD)/*_bench; do echo "== $$b"; $$b; done

format:
	@find platform shell account remote character camera_hud vehicle customization online ads tools content server app tests bench \
	  -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
