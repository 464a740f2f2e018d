// Result of every pipeline and AI-host operation: OK, or a code, a message and a raw C-layer error.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "shared/base/SourceName.h"

namespace zvpipe {

enum StatusCode : int32_t {
    kOk = 0,
    kCancelled = -1,
    kUnknown = -2,
    kInvalidArgument = -3,
    kDeadlineExceeded = -4,
    kNotFound = -5,
    kAlreadyExists = -6,
    kPermissionDenied = -7,
    kResourceExhausted = -8,
    kFailedPrecondition = -9,
    kAborted = -10,
    kOutOfRange = -11,
    kUnimplemented = -12,
    kInternal = -13,
    kUnavailable = -14,
    kDataLoss = -15,
    kUnauthenticated = -16,
};

// Text of a code: the table's name, or "Unknown code(N)".
std::string StatusCodeToString(int32_t code);

class Status {
public:
    Status() = default;
    Status(int32_t code, const std::string& message);
    Status(const Status& other);
    Status& operator=(const Status& other);
    Status(Status&&) noexcept = default;
    Status& operator=(Status&&) noexcept = default;
    ~Status() = default;

    bool ok() const { return !state_ || (state_->code == 0 && state_->raw_error == 0); }
    int32_t code() const { return state_ ? state_->code : 0; }
    int32_t raw_error() const { return state_ ? state_->raw_error : 0; }
    const std::string& message() const { return state_ ? state_->message : EmptyString(); }
    std::string ToString() const;
    void IgnoreError() const {}

    static const std::string& EmptyString();

private:
    friend Status RawStatus(int32_t raw_error, const std::string& message);
    struct State {
        int32_t code;
        std::string message;
        int32_t raw_error;
    };
    std::unique_ptr<State> state_;
};

Status RawStatus(int32_t raw_error, const std::string& message);

extern const Status OkStatus;

bool operator==(const Status& a, const Status& b);
inline bool operator!=(const Status& a, const Status& b) {
    return !(a == b);
}
std::ostream& operator<<(std::ostream& os, const Status& s);

// Composes an error status from streamed text; converts to the finished status.
class StatusBuilder {
public:
    enum JoinStyle { kAnnotate = 0, kAppend = 1, kPrepend = 2 };

    StatusBuilder(int32_t code, int line, const char* file);
    StatusBuilder(const Status& status, const char* file, int line);
    StatusBuilder(const StatusBuilder& other);
    StatusBuilder& operator=(const StatusBuilder& other);
    ~StatusBuilder();

    template <typename T>
    StatusBuilder& operator<<(const T& value) {
        if (!status_.ok()) *stream_ << value;
        return *this;
    }

    StatusBuilder& SetAppend();
    StatusBuilder& SetPrepend();
    StatusBuilder& SetNoLogging();
    operator Status() const;

    JoinStyle join_style() const { return join_style_; }
    std::string streamed() const { return stream_->str(); }

private:
    Status JoinMessageToStatus() const;

    Status status_;
    int line_;
    const char* file_;
    bool no_logging_ = false;
    std::unique_ptr<std::ostringstream> stream_;
    JoinStyle join_style_ = kAnnotate;
};

StatusBuilder RetCheckFailSlowPath(int line, const char* file);
StatusBuilder RetCheckFailSlowPath(int line, const char* file, const char* condition);
StatusBuilder RetCheckFailSlowPath(int line, const char* file, const char* condition,
                                   const Status& status);

// "Non-OK-status: <expr> status: <text>"; the caller owns the string.
std::string* CheckOkFailureText(const Status& status, const char* expression);

// Concatenation of texts and decimal integers.
inline void StrAppendPiece(std::string& out, const std::string& s) {
    out += s;
}
inline void StrAppendPiece(std::string& out, const char* s) {
    out += s ? s : "";
}
inline void StrAppendPiece(std::string& out, char c) {
    out += c;
}
template <typename I, typename = typename std::enable_if<std::is_integral<I>::value>::type>
void StrAppendPiece(std::string& out, I v) {
    out += std::to_string(v);
}
template <typename... Pieces>
std::string StrCat(const Pieces&... pieces) {
    std::string out;
    (StrAppendPiece(out, pieces), ...);
    return out;
}
std::string StrJoin(const std::vector<std::string>& parts, const std::string& sep);

namespace tool {
// A calculator returns this to stop normally; recognised by equality, not treated as an error.
Status StatusStop();
Status CombinedStatus(const std::string& prefix, const std::vector<Status>& statuses);
}  // namespace tool

// True when the map has an entry under the key (the text a failed check on it shows).
template <typename Map, typename Key>
bool ContainsKey(const Map& map, const Key& key) {
    return map.find(key) != map.end();
}

}  // namespace zvpipe

#define ZVPIPE_RET_CHECK(cond) \
    if (cond) {                \
    } else                     \
        return ::zvpipe::RetCheckFailSlowPath(__LINE__, KV_SOURCE_NAME, #cond)

#define ZVPIPE_RET_CHECK_OK(expr)                                                               \
    do {                                                                                        \
        const ::zvpipe::Status _zvpipe_st = (expr);                                             \
        if (!_zvpipe_st.ok())                                                                   \
            return ::zvpipe::RetCheckFailSlowPath(__LINE__, KV_SOURCE_NAME, #expr, _zvpipe_st); \
    } while (0)

#define ZVPIPE_RETURN_IF_ERROR(expr)                                              \
    do {                                                                          \
        const ::zvpipe::Status _zvpipe_st = (expr);                               \
        if (!_zvpipe_st.ok())                                                     \
            return ::zvpipe::StatusBuilder(_zvpipe_st, KV_SOURCE_NAME, __LINE__); \
    } while (0)
