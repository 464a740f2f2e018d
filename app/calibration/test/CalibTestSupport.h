// Test helpers: the texts of the calibration mathematics' diagnostic hook, for the calling thread.
#pragma once

#include <string>
#include <vector>

#include "app/calibration/CalibSupport.h"

namespace calibtest {

class DiagnosticRecorder {
public:
    DiagnosticRecorder() { Calib::CalibSetDiagnosticHook(&DiagnosticRecorder::hook, this); }
    ~DiagnosticRecorder() { Calib::CalibSetDiagnosticHook(nullptr, nullptr); }
    int count(const std::string& text) const {
        int n = 0;
        for (const std::string& l : m_lines) n += l == text;
        return n;
    }
    void clear() { m_lines.clear(); }

private:
    static void hook(void* user, const char* text) {
        static_cast<DiagnosticRecorder*>(user)->m_lines.emplace_back(text);
    }
    std::vector<std::string> m_lines;
};

}  // namespace calibtest
