// The main of every test program: GoogleTest's, after keeping the program's HTTPS fetches
// on this machine.

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // A fetch the product starts by itself (the news feed, when an editor opens, also in a
  // module or a program that a test runs) goes to a proxy at a closed local port, which
  // fails at once without the name being looked up; the loopback names are reached
  // directly. Set here, not by the test runner, so that a test run by hand stays on the
  // machine too, whatever proxy settings its environment had. Test programs that route
  // their fetches to local servers do it through the test route, which keeps to the
  // machine by itself.
  for (const char* name : {"https_proxy", "HTTPS_PROXY"}) setenv(name, "http://127.0.0.1:1", 1);
  for (const char* name : {"no_proxy", "NO_PROXY"}) setenv(name, "localhost,127.0.0.1", 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
