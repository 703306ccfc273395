// Names a parameterised test case after the name field of its parameter,
// so that test lists show "plain" and not the parameter's bytes.
#ifndef K7TUNE_TESTING_CASE_NAME_H
#define K7TUNE_TESTING_CASE_NAME_H

#include <gtest/gtest.h>

#include <string>

struct CaseName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

#endif
