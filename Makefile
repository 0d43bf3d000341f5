# KROV Admin: `make run` starts the console, `make test` builds and runs every test.
BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
ifdef CI
CMAKE_ARGS += -DKROV_WARNINGS_AS_ERRORS=ON
endif

.PHONY: setup build client native run test bench lint tour clean

setup:
	@scripts/setup.sh

client:
	npm run --silent build:client

native: client
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

build: setup native

run: build
	@scripts/run.sh

test: build
	@scripts/test.sh

bench: build
	@scripts/bench.sh

tour: build
	@scripts/tour.sh

lint: setup
	npm run --silent lint
	npm run --silent typecheck
	@scripts/lint-cpp.sh $(BUILD)

clean:
	rm -rf $(BUILD)
