#pragma once
// A fixture for tests that build windows of their own, on a manual clock.
#include <gtest/gtest.h>

#include "forms/application.h"
#include "support/manual_clock.h"

namespace testing_support {

// Every window that the application created goes at the end of the test.
class FormTest : public ::testing::Test {
 protected:
  void TearDown() override { forms::application().destroyForms(); }
  // The clocks' time source from before SetUp until the windows have gone.
  ManualClock clock;
};

}  // namespace testing_support
