// A value, or the non-OK status that explains why there is none.
#pragma once

#include <utility>

#include "plugins/ids/pipeline/Status.h"

namespace zvpipe {
namespace internal {
// An OK status is not a valid error: logs and gives an internal error instead.
Status HandleInvalidStatusCtorArg();
[[noreturn]] void StatusOrCrash(const Status& status);
}  // namespace internal

template <typename T>
class StatusOr {
public:
    // Holds no value: an Unknown status (lets a StatusOr be the value of another, as the
    // executor registry's results are).
    StatusOr() : status_(kUnknown, "StatusOr holds no value") {}
    StatusOr(const T& value) : value_(value), has_value_(true) {}
    StatusOr(T&& value) : value_(std::move(value)), has_value_(true) {}
    StatusOr(const Status& status)
        : status_(status.ok() ? internal::HandleInvalidStatusCtorArg() : status) {}

    bool ok() const { return status_.ok(); }
    const Status& status() const { return status_; }
    T& value() & {
        if (!status_.ok()) internal::StatusOrCrash(status_);
        return value_;
    }
    T&& value() && {
        if (!status_.ok()) internal::StatusOrCrash(status_);
        return std::move(value_);
    }

private:
    Status status_;
    T value_{};
    bool has_value_ = false;
};

}  // namespace zvpipe
