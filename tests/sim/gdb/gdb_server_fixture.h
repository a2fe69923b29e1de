// The debug server tests' fixture: a fake target holding a small program.
#pragma once

#include <gtest/gtest.h>

#include "tests/sim/gdb/fake_target.h"
#include "tests/sim/gdb/served.h"

namespace kxtest {

class GdbServerTest : public ::testing::Test {
 protected:
  GdbServerTest() { kxtest::fill_fake_program(target); }
  FakeTarget target;
};

}  // namespace kxtest
