#pragma once
// A store operation as a test condition: on failure, the engine's message.
//   ASSERT_TRUE(testsupport::ok(db.runStatement(statement)));

#include "store/result.h"

#include <gtest/gtest.h>

namespace testsupport {

template <class T>::testing::AssertionResult ok(const store::Result<T>& result) {
    if (result) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << result.error().toStdString();
}

} // namespace testsupport
