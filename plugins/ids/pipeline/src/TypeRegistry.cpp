/*
 * Keeps two tables of registered types, one keyed by number and one by string, and answers
 * look-ups of a type's string by its id. Both ValueInserter constructors go through Insert, which
 * stores the first registration of a key and checks a later one against it. A repeat must agree on
 * type id and type string, and it changes the entry only when it brings the serialization
 * functions that the entry lacks. Two helpers stand apart from the tables: one makes readable type
 * names, the other holds the set of registry namespaces.
 */
#include "plugins/ids/pipeline/TypeRegistry.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {
namespace {

struct Entry {
    // Where the registration now held in data came from; the two are replaced together so that
    // messages name the right place.
    std::string location;
    RegisteredType data;
};

template <typename Key>
struct Registry {
    std::mutex mutex;
    std::map<Key, Entry> entries;
};

// Made by the first registration, at load time, so they go only after every registration and
// with the library.
Registry<uint64_t>& TypeRegistryById() {
    static Registry<uint64_t> r;
    return r;
}

// A separate table with its own mutex: an insertion here neither touches nor waits for the table
// keyed by id.
Registry<std::string>& TypeRegistryByString() {
    static Registry<std::string> r;
    return r;
}

// The lock is held from the look-up to the end, so two registrations of one key cannot both find
// it missing, and the reference to the entry stays guarded while it is compared and replaced.
template <typename Key>
void Insert(Registry<Key>& reg, const std::string& location, const Key& key,
            const RegisteredType& value) {
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto it = reg.entries.find(key);
    if (it == reg.entries.end()) {
        reg.entries.emplace(key, Entry{location, value});
        return;
    }
    Entry& e = it->second;
    const RegisteredType& existing_data = e.data;
    // An equal key is not enough: id and string are both compared, so a key cannot quietly come to
    // stand for a second type.
    if (existing_data.type_id != value.type_id) {
        ZVPIPE_LOG_FATAL() << "Check failed: (existing_data.type_id)==(value.type_id) "
                           << "Check failed"
                           << "existing_data.type_id"
                           << "=="
                           << "value.type_id"
                           << "Found inconsistent type ids (" << existing_data.type_id << " vs "
                           << value.type_id
                           << ") during zvpipe type registration. Previous definition at "
                           << e.location << " and current definition at " << location;
    }
    if (existing_data.type_string != value.type_string) {
        ZVPIPE_LOG_FATAL() << "Check failed: (existing_data.type_string)==(value.type_string) "
                           << "Check failed"
                           << "existing_data.type_string"
                           << "=="
                           << "value.type_string"
                           << "Found inconsistent type strings (" << existing_data.type_string
                           << " vs " << value.type_string
                           << ") during zvpipe type registration. Previous registration at "
                           << e.location << " and current registration at " << location;
    }
    const bool has_ser = static_cast<bool>(value.serialize_fn);
    const bool has_de = static_cast<bool>(value.deserialize_fn);
    // The order of a plain registration and one with both functions does not matter. Plain first,
    // the full one replaces it; full first, the plain one is ignored. Either way the entry ends
    // with the functions. Two full registrations of one key are fatal, even from the same
    // location.
    if (has_ser && has_de) {
        if (existing_data.serialize_fn || existing_data.deserialize_fn) {
            ZVPIPE_LOG_FATAL() << "Check failed: !existing_data.serialize_fn && "
                                  "!existing_data.deserialize_fn "
                               << "Attempting to redefine serialization functions of type "
                               << value.type_string << ", that have been defined at " << e.location
                               << ", at " << location;
        }
        // Copied before the entry is overwritten, because the warning names the old and the new
        // location. From the assignment of data on, existing_data refers to the new value as well.
        const std::string previous = e.location;
        e.location = location;
        e.data = value;
        ZVPIPE_LOG(WARN) << "Redo zvpipe type registration of type " << value.type_string
                         << " with serialization function at " << location
                         << ". It was registered at " << previous;
    } else if (!has_ser && !has_de) {
        ZVPIPE_LOG(WARN) << "Ignore zvpipe type registration of type " << value.type_string
                         << " at " << location
                         << ", since type has been registered with serialization functions at "
                         << e.location;
    } else {
        // Reached when a repeat brings just one of the two functions.
        ZVPIPE_LOG_FATAL() << "Invalid zvpipe type registration at " << location
                           << ". Serialization functions should be provided at the same time.";
    }
}

}  // namespace

ValueInserter::ValueInserter(const std::string& location, uint64_t key,
                             const RegisteredType& value) {
    // The work is done in the constructor, so defining an object with static storage is enough to
    // register a type.
    Insert(TypeRegistryById(), location, key, value);
}

ValueInserter::ValueInserter(const std::string& location, const std::string& key,
                             const RegisteredType& value) {
    Insert(TypeRegistryByString(), location, key, value);
}

// Registrations are finished at load time, before any look-up, so reads take no lock.
std::string RegisteredTypeString(uint64_t type_id) {
    const auto& entries = TypeRegistryById().entries;
    // find does not add a missing key, as operator[] would, so an unknown id yields an empty
    // string and leaves the map unchanged.
    auto it = entries.find(type_id);
    return it == entries.end() ? std::string() : it->second.data.type_string;
}

std::string DemangledName(const std::type_info& info) {
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, hence free as the deleter. On failure the raw
    // name is returned instead; where int is encoded as "i", success gives "int".
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(info.name(), nullptr, nullptr, &status), std::free);
    if (status == 0 && name) return name.get();
    return info.name();
}

// Made by the first function registration, so it outlives every registration token that
// unregisters when the library goes.
const std::set<std::string>& RegistryNamespaceSet() {
    // The language makes this first initialization thread-safe, and the set is const afterwards,
    // so callers can share the reference without a lock.
    static const std::set<std::string> set{"zvpipe"};
    return set;
}

}  // namespace zvpipe
