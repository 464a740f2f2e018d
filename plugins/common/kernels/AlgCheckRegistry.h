// Parameter-check functions of a unit family, by operator name. Each check function either checks
// a call's arguments (the first failed rule is printed as "Check: <rule>" and gives -2) or, in
// describe mode, appends its rules to a text as an indented script; both modes walk the same rule
// list. Kernel sources register their check function with a static registrar while the library
// is loaded; nothing is registered later, so the registries are only read after start-up.
#ifndef KV_PLUGIN_KERNELS_ALG_CHECK_REGISTRY_H
#define KV_PLUGIN_KERNELS_ALG_CHECK_REGISTRY_H

#include <cstdint>
#include <map>
#include <string>

#include "plugins/common/data/zvop_types.h"

// The registered functions keep their own argument lists: (text, describe, the kernel's
// arguments without the unit).
using AlgCheckFn = void (*)();

class AlgCheckRegistry {
public:
    // Inserts or replaces the entry of `name`; returns fn.
    AlgCheckFn add(const char* name, AlgCheckFn fn);
    // Null when the name has no entry.
    AlgCheckFn find(const std::string& name) const;
    const std::map<std::string, AlgCheckFn>& entries() const { return m_entries; }

private:
    std::map<std::string, AlgCheckFn> m_entries;  // byte order of the names
};

// The portable unit's registry, made by its first registration.
AlgCheckRegistry& AlgUtils_CCheckRegistry();

struct AlgCheckRegistrar {
    template <typename Fn>
    AlgCheckRegistrar(AlgCheckRegistry& (*family)(), const char* name, Fn fn) {
        family().add(name, reinterpret_cast<AlgCheckFn>(fn));
    }
};

// The rule list of one check function run in either mode. A rule's condition is only evaluated in
// check mode, and only while no earlier rule has failed.
class AlgRuleText {
public:
    AlgRuleText(std::string* text, bool describe) : m_text(text), m_describe(describe) {}

    template <typename Cond>
    void rule(const char* text, Cond cond) {
        if (m_describe) {
            line(text, "");
        } else if (!m_failed && !cond()) {
            fail(text);
        }
    }

    // Rules that apply only when `text` holds.
    template <typename Cond, typename Body>
    void when(const char* text, Cond cond, Body body) {
        if (m_describe) {
            line("if ", text, ":");
            ++m_depth;
            body();
            --m_depth;
        } else if (!m_failed && cond()) {
            body();
        }
    }

    // Rules per matrix: run for i in 0..num-1 in check mode, written once in describe mode.
    template <typename Body>
    void each(uint32_t num, Body body) {
        if (m_describe) {
            line("for i in range(num):", "");
            ++m_depth;
            body(0u);
            --m_depth;
            return;
        }
        for (uint32_t i = 0; i < num && !m_failed; ++i) body(i);
    }

    int result() const { return m_failed ? ZVOP_EPARAM : 0; }

private:
    void line(const char* text, const char* suffix) { line("", text, suffix); }
    void line(const char* prefix, const char* text, const char* suffix);
    void fail(const char* text);

    std::string* m_text;
    bool m_describe;
    bool m_failed = false;
    int m_depth = 0;
};

#endif
