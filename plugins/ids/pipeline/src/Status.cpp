#include "plugins/ids/pipeline/Status.h"

#include <new>

namespace zvpipe {

const Status OkStatus;

std::string StatusCodeToString(int32_t code) {
    static const char* const kTexts[] = {"Cancelled",
                                         "Unknown",
                                         "Invalid argument",
                                         "Deadline exceeded",
                                         "Not found",
                                         "Already exists",
                                         "Permission denied",
                                         "Resource exhausted",
                                         "Failed precondition",
                                         "Aborted",
                                         "Out of range",
                                         "Unimplemented",
                                         "Internal",
                                         "Unavailable",
                                         "Data loss",
                                         "Unauthenticated"};
    if (code >= -16 && code <= -1) return kTexts[-code - 1];
    return "Unknown code(" + std::to_string(code) + ")";
}

const std::string& Status::EmptyString() {
    // In static storage and never destroyed: statuses may be read during static destruction. An
    // empty text holds nothing on the heap, so unloading the library leaves nothing behind.
    alignas(std::string) static unsigned char storage[sizeof(std::string)];
    static const std::string* empty = new (storage) std::string();
    return *empty;
}

Status::Status(int32_t code, const std::string& message) : state_(new State{code, message, 0}) {}

Status::Status(const Status& other) : state_(other.state_ ? new State(*other.state_) : nullptr) {}

Status& Status::operator=(const Status& other) {
    if (this != &other) state_.reset(other.state_ ? new State(*other.state_) : nullptr);
    return *this;
}

std::string Status::ToString() const {
    if (!state_) return "OK";
    return StatusCodeToString(state_->code) + ": " + state_->message;
}

Status RawStatus(int32_t raw_error, const std::string& message) {
    Status s;
    s.state_.reset(new Status::State{0, message, raw_error});
    return s;
}

// A stateless status reads "OK", which no state can read, so text equality covers both rules.
bool operator==(const Status& a, const Status& b) {
    return a.ToString() == b.ToString();
}

std::ostream& operator<<(std::ostream& os, const Status& s) {
    return os << s.ToString();
}

StatusBuilder::StatusBuilder(int32_t code, int line, const char* file)
    : status_(code, std::string()), line_(line), file_(file), stream_(new std::ostringstream) {}

StatusBuilder::StatusBuilder(const Status& status, const char* file, int line)
    : status_(status), line_(line), file_(file), stream_(new std::ostringstream) {}

StatusBuilder::StatusBuilder(const StatusBuilder& other)
    : status_(other.status_),
      line_(other.line_),
      file_(other.file_),
      no_logging_(other.no_logging_),
      stream_(new std::ostringstream),
      join_style_(other.join_style_) {
    *stream_ << other.stream_->str();
}

StatusBuilder& StatusBuilder::operator=(const StatusBuilder& other) {
    if (this == &other) return *this;
    status_ = other.status_;
    line_ = other.line_;
    file_ = other.file_;
    no_logging_ = other.no_logging_;
    stream_.reset(new std::ostringstream);
    *stream_ << other.stream_->str();
    join_style_ = other.join_style_;
    return *this;
}

StatusBuilder::~StatusBuilder() = default;

StatusBuilder& StatusBuilder::SetAppend() {
    if (!status_.ok()) join_style_ = kAppend;
    return *this;
}

StatusBuilder& StatusBuilder::SetPrepend() {
    if (!status_.ok()) join_style_ = kPrepend;
    return *this;
}

StatusBuilder& StatusBuilder::SetNoLogging() {
    no_logging_ = true;
    return *this;
}

StatusBuilder::operator Status() const {
    if (stream_->str().empty() || no_logging_) return status_;
    return StatusBuilder(*this).JoinMessageToStatus();
}

Status StatusBuilder::JoinMessageToStatus() const {
    const std::string text = stream_->str();
    std::string message;
    if (join_style_ == kAnnotate) {
        if (status_.code() == 0 && status_.raw_error() == 0) return Status(0, std::string());
        message = status_.message() + "; " + text + "\n";
    } else {
        const std::string old = status_.ok() ? std::string() : status_.message();
        message = join_style_ == kAppend ? old + text : text + old;
    }
    if (status_.raw_error() != 0) return RawStatus(status_.raw_error(), message);
    return Status(status_.code(), message);
}

StatusBuilder RetCheckFailSlowPath(int line, const char* file) {
    StatusBuilder b(kInternal, line, file);
    b << "ZVPIPE_RET_CHECK failure (" << file << ":" << line << ") ";
    return b;
}

StatusBuilder RetCheckFailSlowPath(int line, const char* file, const char* condition) {
    StatusBuilder b = RetCheckFailSlowPath(line, file);
    b << condition;
    return b;
}

StatusBuilder RetCheckFailSlowPath(int line, const char* file, const char* condition,
                                   const Status& status) {
    StatusBuilder b = RetCheckFailSlowPath(line, file, condition);
    b << " returned " << status.ToString() << " ";
    return b;
}

std::string* CheckOkFailureText(const Status& status, const char* expression) {
    return new std::string(std::string("Non-OK-status: ") + expression +
                           " status: " + status.ToString());
}

std::string StrJoin(const std::vector<std::string>& parts, const std::string& sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

namespace tool {

Status StatusStop() {
    return Status(kOutOfRange, "::zvpipe::tool::StatusStop()");
}

Status CombinedStatus(const std::string& prefix, const std::vector<Status>& statuses) {
    std::vector<std::string> messages;
    int32_t combined = 0;
    bool failed = false;
    for (const Status& s : statuses) {
        if (s.ok()) continue;
        failed = true;
        messages.push_back(s.message());
        if (combined == 0) {
            combined = s.code();
        } else if (s.code() != combined) {
            combined = kUnknown;
        }
    }
    // Failures that carry only raw errors (code 0) must not fold into an OK result.
    if (failed && combined == 0) combined = kUnknown;
    return Status(combined, prefix + "\n" + StrJoin(messages, "\n"));
}

}  // namespace tool
}  // namespace zvpipe

#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/StatusOr.h"

namespace zvpipe {
namespace internal {
Status HandleInvalidStatusCtorArg() {
    static const char kText[] = "An OK status is not a valid constructor argument to StatusOr<T>";
    if (!IsLogLevelOff("PIPE", kLogError)) {
        LogMessage msg("IVS", "PIPE", kLogError, "statusor", "HandleInvalidStatusCtorArg", 27);
        msg << kText;
        msg.Flush();
    }
    return Status(kInternal, kText);
}

void StatusOrCrash(const Status& status) {
    LogMessage msg("IVS", "PIPE", kLogFatal, "statusor", "Crash", 32);
    msg << "Attempting to fetch value instead of handling error " << status.ToString();
    FlushLog();
    ZvpipeLogFatal(msg.stream(), msg.sub_module());
}
}  // namespace internal
}  // namespace zvpipe
