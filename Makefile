# make run   : install what is missing, build, open the window
# make test  : install what is missing, build, run every suite
# make build : install what is missing, build the client and the host (build/ovelune)
# make package : the Debian package build/ovelune_<version>_amd64.deb
# make windows : the Windows host build-windows/ovelune.exe and its installer build-windows/ovelune-<version>.msi

BUILD_DIR ?= build
CHECKS_DIR ?= build-checks
WINDOWS_DIR ?= build-windows
JOBS ?= $(shell nproc)

.PHONY: all build run package test deps configure test-host test-package test-checks test-client test-e2e test-load \
	windows test-windows clean

all: build

deps:
	@tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@tools/run.sh $(BUILD_DIR)/ovelune

package: build
	@cmake --build $(BUILD_DIR) --target package

test: build test-client test-host test-checks test-e2e test-load test-package test-windows

test-client:
	@cd client && npm run --silent check

test-host:
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The host's tests again under the address and undefined-behaviour sanitizers, and a short run of each fuzzer.
test-checks: deps
	@cmake -S . -B $(CHECKS_DIR) -DOVELUNE_CHECKS=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(CHECKS_DIR) -j $(JOBS)
	@ctest --test-dir $(CHECKS_DIR) --output-on-failure -j $(JOBS)

# Browser and window tests: the real executable under Xvfb, Chromium on loopback.
test-e2e:
	@OVELUNE_BIN=$(abspath $(BUILD_DIR)/ovelune) tools/xvfb.sh node --test --test-concurrency=1 tests/e2e/

# Load on the LAN server of the real executable: floods of slow clients and large bodies on loopback.
test-load:
	@OVELUNE_BIN=$(abspath $(BUILD_DIR)/ovelune) node --test --test-concurrency=1 tests/load/

# The Debian package, built and unpacked, then checked by lintian and the desktop and AppStream validators.
test-package: build
	@OVELUNE_BUILD_DIR=$(abspath $(BUILD_DIR)) node --test tests/package/

# The Windows host, cross-built by MinGW-w64 (Release, static C++ runtime), with the WebView2 SDK
# restored from NuGet by the dotnet client, and its MSI built by wixl.
windows: deps
	@mkdir -p $(BUILD_DIR)
	@cmake -S . -B $(WINDOWS_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
		-DOVELUNE_CLIENT_STAMP=$(abspath $(BUILD_DIR))/client-dist.stamp >/dev/null
	@cmake --build $(WINDOWS_DIR) -j $(JOBS)

# The Windows suites under Wine: GoogleTest cross-built, console and LAN tests, executable and installer.
test-windows: windows
	@tools/windows-tests.sh $(WINDOWS_DIR)

clean:
	rm -rf $(BUILD_DIR) $(CHECKS_DIR) $(WINDOWS_DIR) client/dist
