// kernel_env.h - what the test programs share: kernel set-up and fixtures.
#pragma once

// Runs the kernel's start-up steps that tests rely on (threads, critical
// regions, symbol table, heaps), in start-up order, and installs the settings
// room's services. Safe to call twice.
void kro_test_kernel_init();

// Sets up the patcher library's classes once: with the application room, the
// whole library (jpatcher_api_init); in a program of the lower rooms, the
// steps of the rooms it links, in the library's order. Runs
// kro_test_kernel_init first.
void kro_test_patcher_api_init();

// Full path of a file in tests/fixtures.
#include <string>
std::string kro_fixture_path(const char *name);

// The tests/fixtures folder (KRO_FIXTURES_DIR names this call).
const char *kro_fixtures_dir();
