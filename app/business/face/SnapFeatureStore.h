// The encrypted feature vectors of one snapshot, kept by object, attribute option type and
// object-type name: the float features (type 0) and the hash features (type 1). A record is a
// 120-byte header (magic, "ENCODEFV", the product's serial, IV and key block of the cipher,
// version, rider flag, feature version tag) followed by the encrypted vector.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "app/framework/FrameworkLog.h"
#include "app/infra/Packet.h"

namespace Zorvan {
namespace Intelli {

struct EncryptedFeatureHeader {
    uint32_t magic;  // 0x7604feff
    char format[8];  // "ENCODEFV"
    char serial[8];  // "AlgCapsReport"."FeatureEncodeSN"
    uint8_t iv[16];
    uint8_t key[64];
    uint8_t version;  // 1
    uint8_t rider;    // 1 for the rider's body vector of a non-motor vehicle
    uint8_t reserved102[2];
    char tag[13];  // feature version tag
    uint8_t reserved117[3];
};
static_assert(sizeof(EncryptedFeatureHeader) == 120, "feature record layout");
static_assert(offsetof(EncryptedFeatureHeader, iv) == 20, "feature record layout");
static_assert(offsetof(EncryptedFeatureHeader, tag) == 104, "feature record layout");

struct EncryptedFeatureRecord {
    EncryptedFeatureHeader header;
    Memory::CPacket packet;  // the encrypted vector
};

class SnapFeatureStore {
public:
    enum { floatFeature = 0, hashFeature = 1, unsupportedFeature = 2 };
    enum : uint32_t { recordMagic = 0x7604feffu };

    explicit SnapFeatureStore(const std::string& serial = std::string()) : m_serial(serial) {}

    // A record with its header initialised.
    std::shared_ptr<EncryptedFeatureRecord> newRecord() const {
        auto record = std::make_shared<EncryptedFeatureRecord>();
        std::memset(&record->header, 0, sizeof record->header);
        record->header.magic = recordMagic;
        std::memcpy(record->header.format, "ENCODEFV", 8);
        // A fixed field of 8 characters, not terminated.
        std::memcpy(record->header.serial, m_serial.data(),
                    std::min(m_serial.size(), sizeof record->header.serial));
        record->header.version = 1;
        return record;
    }

    void setCurrentObject(uint32_t objectId, int type) {
        m_currentObject = objectId;
        m_currentType = type;
    }
    void setEncEnable(bool enable) { m_encEnable.store(enable); }
    bool getEncEnable() const { return m_encEnable.load(); }

    // Files the record by its feature type; false for an unsupported type.
    bool addFeature(const std::shared_ptr<EncryptedFeatureRecord>& record, uint32_t objectId,
                    int optionType, const std::string& typeName, int featureType) {
        const Key key(objectId, optionType, typeName);
        if (featureType == floatFeature) {
            m_float[key] = record;
        } else if (featureType == hashFeature) {
            m_hash[key] = record;
        } else if (featureType == unsupportedFeature) {
            APP_ERROR("addFeatureByType fail,unsupport type%d\n", featureType);
            return false;
        }
        return true;
    }
    std::shared_ptr<EncryptedFeatureRecord> findFeature(uint32_t objectId, int optionType,
                                                        const std::string& typeName) const {
        auto it = m_float.find(Key(objectId, optionType, typeName));
        return it != m_float.end() ? it->second : nullptr;
    }
    size_t floatSize() const { return m_float.size(); }
    size_t hashSize() const { return m_hash.size(); }

private:
    typedef std::tuple<uint32_t, int, std::string> Key;
    std::string m_serial;
    uint32_t m_currentObject = 0;
    int m_currentType = 0;
    std::atomic<bool> m_encEnable{false};
    std::map<Key, std::shared_ptr<EncryptedFeatureRecord>> m_float;
    std::map<Key, std::shared_ptr<EncryptedFeatureRecord>> m_hash;
};

}  // namespace Intelli
}  // namespace Zorvan
