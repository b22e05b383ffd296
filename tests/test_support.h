#pragma once

// What the table-driven test programs share: names and printing for parameterised cases.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace korvatelis {
// The same unnamed namespace as each test file's own, so GoogleTest finds PrintTo for the cases
// declared there.
namespace {

// Names for parameterised cases; gtest allows letters, digits and '_' only.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

// Cases print as their names, so test listings stay short and the same from run to run.
template <typename Case>
  requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

}  // namespace
}  // namespace korvatelis
