// The process-wide table of operator types: each type's entry points, and how many pipelines still
// hold it. The first registration of a type runs its Init, the release of the last one its DeInit.
#pragma once

#include <cstdint>
#include <string>

#include "plugins/ids/pipeline/Status.h"
#include "plugins/ids/pipeline/ZvPipe.h"

namespace zvpipe {

class OperatorRegistry {
public:
    // Counts one more holder of the type.
    static Status Register(const std::string& type);
    // Stores the table (and runs its Init) when the type is new; OK when the same first six
    // entries are registered already; Already exists when different ones are.
    static Status Register(const std::string& type, const OperatorFunc& table);
    // Runs the type's DeInit and removes it; Not found for an unknown type.
    static Status UnRegister(const std::string& type);
    // Releases one holder: the remaining count, -1 when the type has no count.
    static int32_t GetFuncCount(const std::string& type);
    // Releases one holder like GetFuncCount; when that was the last one, also unregisters the
    // type (its DeInit) in the same step. The remaining count, -1 when the type has no count.
    static int32_t Release(const std::string& type);
    // The stored table of exactly that type, or null; valid until the type is unregistered.
    static const OperatorFunc* FindOperatorFunc(const std::string& type);
};

// Two tables are the same operator when entries 0 to 5 are the same functions.
bool SameOperatorFunc(const OperatorFunc& a, const OperatorFunc& b);

}  // namespace zvpipe
