# Two commands set everything up on a fresh Debian 12 machine (as root):
#   make run    install what is missing, build, lay out build/Skalvo/ and start it
#   make test   install what is missing, build and run every test
PACKAGES := cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins \
            libjpeg62-turbo-dev libexif-dev fonts-dejavu-core fonts-dejavu-extra fonts-liberation python3 xvfb xauth \
            x11-utils desktop-file-utils appstream dpkg-dev
BUILD    := build
JOBS     := $(shell nproc 2>/dev/null || echo 2)

.PHONY: deps configure build run test package clean

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j$(JOBS)

run: build
	cd $(BUILD)/Skalvo && ./skalvo

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# A Debian package of the installed layout in $(BUILD)/skalvo_<version>_<arch>.deb;
# tools/test-deb.sh installs and tries it on a fresh Debian 12.
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
