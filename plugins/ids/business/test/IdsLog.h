// Collects the "IDS" module's log lines of one test, and puts the default levels back afterwards.
#pragma once

#include <memory>

#include "plugins/ids/pipeline/test/LogCapture.h"

namespace idstest {

class IdsLog {
public:
    IdsLog() : capture_(std::make_unique<zvpipe::test::LogCapture>(0x7f)) {
        zvpipe::SetModuleLogLevel("IDS", 0x7f);
    }
    std::string text() { return capture_->text(); }
    bool Contains(const std::string& piece) { return capture_->Contains(piece); }
    size_t Count(const std::string& piece) {
        std::string t = text();
        size_t n = 0;
        for (size_t at = t.find(piece); at != std::string::npos; at = t.find(piece, at + 1)) ++n;
        return n;
    }

private:
    std::unique_ptr<zvpipe::test::LogCapture> capture_;
};

}  // namespace idstest
