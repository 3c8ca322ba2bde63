#pragma once
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace campaign::testing {

// Several QtTest classes in one executable: each test file registers its
// class, and the main runs them in turn.
using TestFactory = std::function<std::unique_ptr<QObject>()>;
std::vector<TestFactory>& TestClasses();

template <class T>
struct RegisterTest {
  RegisterTest() { TestClasses().push_back([] { return std::make_unique<T>(); }); }
};

}  // namespace campaign::testing
