#include "plugins/ids/pipeline/FunctionRegistry.h"

#include "plugins/ids/pipeline/TypeRegistry.h"

namespace zvpipe {
namespace registration_internal {

std::vector<std::string> SplitOn(const std::string& text, const std::string& sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t pos = text.find(sep, start);
        if (pos == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, pos - start));
        start = pos + sep.size();
    }
}

std::string Join(const std::vector<std::string>& parts, size_t count, const std::string& sep) {
    std::string out;
    for (size_t i = 0; i < count && i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::string GetNormalizedName(const std::string& name) {
    std::vector<std::string> names = SplitOn(name, "::");
    if (names[0].empty()) {
        names.erase(names.begin());
    } else if (names.size() != 1) {
        ZVPIPE_LOG_FATAL() << "Check failed: (1)==(names.size()) "
                           << "Check failed"
                           << "1"
                           << "=="
                           << "names.size()"
                           << "A registered class name must be either fully qualified "
                           << "with a leading :: or unqualified, got: " << name << ".";
    }
    return Join(names, names.size(), "::");
}

std::string StripRegistryNamespace(const std::string& name) {
    const std::vector<std::string> pieces = SplitOn(name, "::");
    if (pieces.size() < 2) return name;
    const std::string ns = Join(pieces, pieces.size() - 1, "::");
    if (RegistryNamespaceSet().count(ns)) return pieces.back();
    return name;
}

}  // namespace registration_internal
}  // namespace zvpipe
