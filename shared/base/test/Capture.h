// What a piece of code prints on standard output (the log's console).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kv::test {

inline std::string captured(const std::function<void()>& body) {
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

}  // namespace kv::test
