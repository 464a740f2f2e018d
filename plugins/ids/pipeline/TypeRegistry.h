// Process-wide names of payload types: identities registered at load time with the place they
// were made, so conflicting registrations name both places.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <typeinfo>

namespace zvpipe {

struct RegisteredType {
    uint64_t type_id = 0;
    std::string type_string;
    std::function<void()> serialize_fn;
    std::function<void()> deserialize_fn;
};

namespace type_registry_internal {
enum class Registry { kById, kByString };
}

// One registration made during start-up; an object per registration.
class ValueInserter {
public:
    // Into the by-id registry.
    ValueInserter(const std::string& location, uint64_t key, const RegisteredType& value);
    // Into the by-string registry.
    ValueInserter(const std::string& location, const std::string& key, const RegisteredType& value);
};

template <typename T>
uint64_t TypeId() {
    return static_cast<uint64_t>(typeid(T).hash_code());
}

// The registered string of an identity, or empty.
std::string RegisteredTypeString(uint64_t type_id);
// Demangled name of a run-time type, or the raw name when demangling fails.
std::string DemangledName(const std::type_info& info);

template <typename T>
std::string TypeStringOrDemangled() {
    std::string s = RegisteredTypeString(TypeId<T>());
    return s.empty() ? DemangledName(typeid(T)) : s;
}

// Namespaces that function registries strip from registered names: exactly "zvpipe".
const std::set<std::string>& RegistryNamespaceSet();

}  // namespace zvpipe
