#pragma once
// A test program that ctest's timeout ends is killed without a word. The
// watchdog speaks first: when one test has taken half of the program's
// timeout, or the program nearly all of it, it names the test that is running
// and where the program's main thread is, then ends the program.
namespace testing_support {

// Watches the running tests when BRONDAVI_TEST_TIMEOUT gives the program's
// timeout in seconds; does nothing without it. Call once, from the main
// thread, after GoogleTest is initialised.
void startWatchdog();

}  // namespace testing_support
