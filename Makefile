# The whole set-up on a fresh machine is one of these two commands:
#   make run    installs what is missing, builds, and starts the program
#   make test   installs what is missing, builds, and runs every test (also under the sanitizers;
#               the threaded test programs also under ThreadSanitizer)

JOBS      ?= $(shell nproc)
# Many test suites spend their time waiting on sockets, devices and child processes: ctest runs
# twice as many at once as there are cores.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
WORKDIR   ?= $(CURDIR)/workdir
CTEST_ARGS = --output-on-failure --no-tests=error -j $(TEST_JOBS)
# The ThreadSanitizer stage runs the test programs whose objects work on several threads (with
# the programs their end-to-end tests start), longest first, each split into GoogleTest shards
# (half as many as there are cores) that run side by side. Of the gui tests, the plot windows'
# (a window's worker thread meets the window's thread there) are a program of their own.
TSAN_PROGRAMS = korvante_core_tests korvante_access_tests korvante_ports_tests \
                korvante_acquisition_tests korvante_gui_thread_tests
TSAN_SHARDS  ?= $(shell echo $$(( $(JOBS) / 2 > 1 ? $(JOBS) / 2 : 1 )))
# A shard runs many suites in one process and no test runner limits it: its watchdog ends it
# when one test (not the whole shard) runs longer than this many seconds.
TSAN_TEST_LIMIT ?= 600
TSAN_TARGETS  = $(TSAN_PROGRAMS) korvante-testhost korvante-boardsim korvante-extension \
                korvante-hdfcheck
# A new build folder is made for Ninja; one that exists keeps the generator it was made with.
configure = cmake -S . -B $(1) $(if $(wildcard $(1)/CMakeCache.txt),,-G Ninja) $(2)

.PHONY: run test

run:
	@scripts/install-deps
	@$(call configure,build,-DCMAKE_BUILD_TYPE=Release) >/dev/null
	@# Only what it runs; `make test` builds the rest.
	@cmake --build build -j $(JOBS) --target korvante_run
	@mkdir -p "$(WORKDIR)"
	@# The window needs a display; without one the program says so (exit code 3) and the server
	@# runs without its window instead, in the same folder (a relative WORKDIR is already the
	@# folder the shell is in).
	@cd "$(WORKDIR)" && "$(CURDIR)/build/bin/korvante"; rc=$$?; \
	if [ $$rc -eq 3 ]; then \
	  echo "Starting the server without its window (Ctrl+C stops it)."; \
	  exec "$(CURDIR)/build/bin/korvante-testhost" --workdir "$$PWD"; \
	fi; \
	exit $$rc

# Each stage prints how long it took; the sanitizer stages build only what their tests run.
# A sanitizer build compiles beside the stage of tests before it, at the lowest priority: those
# tests mostly wait on sockets, devices and child processes, and the build takes the cores they
# leave idle. Its output goes to a log in the build folder, shown when it fails.
#   $(call beside,LOG,BUILD-COMMAND,TEST-COMMAND)
beside = mkdir -p $(dir $(1)) && { nice -n 19 $(2) >$(1) 2>&1 & build=$$!; }; \
  $(3); tests=$$?; wait $$build; built=$$?; \
  if [ $$built -eq 0 ]; then tail -n 1 $(1); else cat $(1); fi; \
  [ $$tests -eq 0 ] && [ $$built -eq 0 ]

test:
	@scripts/install-deps
	@scripts/stage "Release build" $(call configure,build,-DCMAKE_BUILD_TYPE=Release) \
	  -- cmake --build build -j $(JOBS)
	@$(call beside,build-asan/build.log, \
	  scripts/stage "ASan/UBSan build" \
	  $(call configure,build-asan,-DCMAKE_BUILD_TYPE=Debug -DKORVANTE_SANITIZE=ON -DKORVANTE_BENCH=OFF) \
	  -- cmake --build build-asan -j $(JOBS) --target korvante_tests, \
	  (cd build && ../scripts/stage "Release tests" ctest $(CTEST_ARGS)))
	@$(call beside,build-tsan/build.log, \
	  scripts/stage "TSan build" \
	  $(call configure,build-tsan,-DCMAKE_BUILD_TYPE=Debug -DKORVANTE_TSAN=ON -DKORVANTE_BENCH=OFF) \
	  -- cmake --build build-tsan -j $(JOBS) --target $(TSAN_TARGETS), \
	  (cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan-qt.supp \
	  ../scripts/stage "ASan/UBSan tests" ctest $(CTEST_ARGS) -LE screens))
	@cd build-tsan && \
	  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp \
	  KORVANTE_TEST_WATCHDOG=0 KORVANTE_TEST_WATCHDOG_PER_TEST=$(TSAN_TEST_LIMIT) \
	  QT_QPA_PLATFORM=offscreen ../scripts/stage "TSan tests" \
	  ../scripts/run-shards $(JOBS) $(TSAN_SHARDS) $(addprefix bin/,$(TSAN_PROGRAMS))
