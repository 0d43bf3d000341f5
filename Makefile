# KROV Admin: `make run` starts the console, `make test` builds and runs every test.
BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
ifdef CI
CMAKE_ARGS += -DKROV_WARNINGS_AS_ERRORS=ON
endif

.PHONY: setup build client native package run test bench fuzz lint tour clean

setup:
	@scripts/setup.sh

client:
	npm run --silent build:client

native: client
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

build: setup native

# The Debian package: a release build of the host alone (development flags off), then CPack.
PACKAGE_BUILD ?= $(BUILD)/package
package: client
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DKROV_DEVELOPMENT_BUILD=OFF \
	  -DKROV_BUILD_TESTS=OFF -DKROV_BUILD_DEVAPI=OFF \
	  -DKROV_CLIENT_DIST=$(CURDIR)/build/client-dist $(CMAKE_ARGS) >/dev/null
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB >/dev/null
	@ls $(PACKAGE_BUILD)/*.deb

run: build
	@scripts/run.sh

test: build
	@scripts/test.sh

bench: build
	@scripts/bench.sh

# FUZZ_SECONDS per target (default 60).
fuzz: setup
	@scripts/fuzz.sh

tour: build
	@scripts/tour.sh

lint: setup
	npm run --silent lint
	npm run --silent typecheck
	@scripts/lint-cpp.sh $(BUILD)

clean:
	rm -rf $(BUILD)
