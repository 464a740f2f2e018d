/*
 * Keeps check functions by name in one shared registry, and builds rule text indented four spaces
 * per level of depth, with a flag that records a failure.
 */
#include <cstdio>

#include "plugins/common/kernels/AlgCheckRegistry.h"

AlgCheckFn AlgCheckRegistry::add(const char* name, AlgCheckFn fn) {
    m_entries[name] = fn;
    return fn;
}

AlgCheckFn AlgCheckRegistry::find(const std::string& name) const {
    auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : it->second;
}

AlgCheckRegistry& AlgUtils_CCheckRegistry() {
    // Built on the first call, so code that registers during static initialisation finds it ready.
    static AlgCheckRegistry registry;
    return registry;
}

void AlgRuleText::line(const char* prefix, const char* text, const char* suffix) {
    if (!m_text) return;
    m_text->append(static_cast<size_t>(m_depth) * 4, ' ');
    m_text->append(prefix);
    m_text->append(text);
    m_text->append(suffix);
    m_text->push_back('\n');
}

void AlgRuleText::fail(const char* text) {
    std::printf("Check: %s\n", text);
    m_failed = true;
}
