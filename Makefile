# The whole set-up on a fresh machine is one of these two commands:
#   make run    installs what is missing, builds, and starts the program
#   make test   installs what is missing, builds, and runs every test (also under the sanitizers)

JOBS      ?= $(shell nproc)
WORKDIR   ?= $(CURDIR)/workdir
CTEST_ARGS = --output-on-failure --no-tests=error -j $(JOBS)

.PHONY: run test

run:
	@scripts/install-deps
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build -j $(JOBS)
	@mkdir -p "$(WORKDIR)"
	@# The window needs a display; without one the program says so (exit code 3) and the server
	@# runs without its window instead.
	@cd "$(WORKDIR)" && "$(CURDIR)/build/bin/korvante"; rc=$$?; \
	if [ $$rc -eq 3 ]; then \
	  echo "Starting the server without its window (Ctrl+C stops it)."; \
	  exec "$(CURDIR)/build/bin/korvante-testhost" --workdir "$(WORKDIR)"; \
	fi; \
	exit $$rc

test:
	@scripts/install-deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j $(JOBS)
	cd build && ctest $(CTEST_ARGS)
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKORVANTE_SANITIZE=ON -DKORVANTE_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest $(CTEST_ARGS) -LE gui
