# Two commands set everything up on a fresh Debian 12 machine (as root):
#   make run    install what is missing, build the program, its components and
#               its data (no test), lay out build/Skalvo/ and start it
#   make test   install what is missing, build everything (warnings as errors) and run every test
#   make test-sanitize   the same in a second tree built with AddressSanitizer and
#                        UndefinedBehaviorSanitizer (halting on the first report), with the fuzz test
#   make test-threads    the tests of the batch engine and what drives it, built with
#                        ThreadSanitizer in a third tree (only those tests are built)
#   make fuzz   a long libFuzzer run of the conversion (clang; FUZZ_SECONDS, default 600)
#   make package   the Debian package, built with Debian's hardening flags in build-deb/
PACKAGES := cmake g++ make pkg-config parallel qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins liblcms2-dev libgs-common \
            libjpeg62-turbo-dev libexif-dev libzimg-dev libgif-dev libexempi-dev fonts-dejavu-core fonts-dejavu-extra fonts-liberation python3 xvfb xauth \
            x11-utils desktop-file-utils appstream dpkg-dev qt6-svg-dev ninja-build lld \
            dbus-daemon at-spi2-core python3-pyatspi qt6-base-private-dev \
            libheif-dev libspng-dev libwebp-dev libtiff-dev
# What only the tests use: the tools that make and decode the HEIF, AVIF,
# WebP and PNG fixtures (a case whose tool is missing is skipped).
TEST_PACKAGES := libheif-examples libavif-bin webp imagemagick
BUILD    := build
SANITIZE_BUILD := build-sanitize
PACKAGE_BUILD  := build-deb
THREADS_BUILD  := build-threads
THREADS_TESTS  := tst_batchengine tst_outputfolders tst_convertcommand tst_batch tst_exactscaling tst_colourtransform \
                  tst_memorybudget tst_conversionmemory tst_concurrentconversions
FUZZ_BUILD     := build-fuzz
FUZZ_PACKAGES  := clang-14 libclang-rt-14-dev
FUZZ_SECONDS   := 600
# Leaks are checked too (AddressSanitizer's default), but for those inside libraries that
# tests/lsan.supp names; every report ends the program.
SANITIZER_ENV  := ASAN_OPTIONS=abort_on_error=1:detect_stack_use_after_return=1 \
                  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
                  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp
THREADS_ENV    := TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp
DEPENDS  := $(PACKAGES)
JOBS     := $(shell nproc 2>/dev/null || echo 2)
# The tests build with every compiler warning an error; `make run` keeps what
# the build tree was configured with.
WERROR   :=
test test-sanitize test-threads: WERROR := -DSKALVO_WERROR=ON
test test-sanitize test-threads: DEPENDS := $(PACKAGES) $(TEST_PACKAGES)
# Every tree links with lld (several times quicker than the default linker on
# the tests' many programs) and compiles each library's files as one (a unity
# build: Qt's headers are read once per library), which also makes a first
# `make run` quicker. A new tree is made with Ninja; a tree that exists keeps
# the generator it was made with.
FAST_LINK := -DSKALVO_FAST_LINK=ON -DCMAKE_UNITY_BUILD=ON
generator = $(if $(wildcard $(1)/CMakeCache.txt),,-G Ninja)

.PHONY: deps configure build run test test-sanitize test-threads fuzz package clean

deps:
	@missing=""; for p in $(DEPENDS); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) $(call generator,$(BUILD)) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR) $(FAST_LINK)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

# The program's target depends on the component libraries, their registration
# and the application folder's files: only those are built, no test.
run: configure
	cmake --build $(BUILD) -j$(JOBS) --target skalvo
	cd $(BUILD)/Skalvo && ./skalvo

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# A Debian package of the installed layout in $(PACKAGE_BUILD)/skalvo_<version>_<arch>.deb,
# built in a tree of its own with Debian's compiler and linker flags (hardening:
# bindnow, fortify, PIE, relro, stack protection) and the prefix /usr;
# tools/test-deb.sh checks it with lintian and tries it on a fresh Debian 12.
package: deps
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DSKALVO_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	  -DCMAKE_SHARED_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	  -DCMAKE_MODULE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build $(PACKAGE_BUILD) -j$(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB

test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) $(call generator,$(SANITIZE_BUILD)) -DCMAKE_BUILD_TYPE=Debug -DSKALVO_SANITIZE=ON $(WERROR) $(FAST_LINK)
	cmake --build $(SANITIZE_BUILD) -j$(JOBS)
	cd $(SANITIZE_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j$(JOBS)

test-threads: deps
	cmake -S . -B $(THREADS_BUILD) $(call generator,$(THREADS_BUILD)) -DCMAKE_BUILD_TYPE=Debug -DSKALVO_TSAN=ON $(WERROR) $(FAST_LINK)
	cmake --build $(THREADS_BUILD) -j$(JOBS) --target $(THREADS_TESTS)
	cd $(THREADS_BUILD) && $(THREADS_ENV) ctest --output-on-failure -j$(JOBS) -R '^($(subst $(eval) ,|,$(THREADS_TESTS)))$$'

fuzz: deps
	@missing=""; for p in $(FUZZ_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	fi
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSKALVO_SANITIZE=ON -DSKALVO_LIBFUZZER=ON
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzz_convertex
	mkdir -p $(FUZZ_BUILD)/corpus
	cd $(FUZZ_BUILD) && $(SANITIZER_ENV) tests/fuzz_convertex -max_total_time=$(FUZZ_SECONDS) -timeout=30 \
	  -rss_limit_mb=2048 corpus

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(THREADS_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD)
