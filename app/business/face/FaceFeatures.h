// The encrypted feature vectors of one snapshot (CFaceFeatures), kept by object id, sub id
// (attribute option type) and object-type name: the normal features (kind 0) and the second
// kind (kind 1). A block is a 120-byte header (magic, "ENCODEFV", the product's serial, IV and
// key material of the cipher, version, rider flag, feature version text) followed by the
// encrypted vector. A key holds one block: the first one added stays.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "app/analyser/FrameworkLog.h"
#include "shared/base/Packet.h"

namespace Zorvan {
namespace Intelli {

struct JpegInfoEncFeature {
    uint32_t magic;  // 0x7604feff
    char format[8];  // "ENCODEFV"
    char serial[8];  // "AlgCapsReport"."FeatureEncodeSN"
    uint8_t iv[16];
    uint8_t key[64];
    uint8_t version;  // 1
    uint8_t rider;    // 1 for the rider's body vector of a non-motor vehicle
    uint8_t reserved102[2];
    char tag[13];  // feature version text
    uint8_t reserved117[3];
};
static_assert(sizeof(JpegInfoEncFeature) == 120, "feature block layout");
static_assert(offsetof(JpegInfoEncFeature, format) == 4, "feature block layout");
static_assert(offsetof(JpegInfoEncFeature, serial) == 12, "feature block layout");
static_assert(offsetof(JpegInfoEncFeature, iv) == 20, "feature block layout");
static_assert(offsetof(JpegInfoEncFeature, key) == 36, "feature block layout");
static_assert(offsetof(JpegInfoEncFeature, version) == 100, "feature block layout");
static_assert(offsetof(JpegInfoEncFeature, tag) == 104, "feature block layout");

struct EncryptedFeatureRecord {
    JpegInfoEncFeature header;
    Memory::CPacket packet;  // the encrypted vector
};

class CFaceFeatures {
public:
    enum { floatFeature = 0, hashFeature = 1, unsupportedFeature = 2 };
    enum : uint32_t { recordMagic = 0x7604feffu };

    explicit CFaceFeatures(const std::string& serial = std::string()) : m_serial(serial) {}

    // A block with its header initialised (magic, tag, serial, version 1).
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

    size_t getFeatureMapSizeByType(int kind) const {
        if (kind == floatFeature) return m_float.size();
        if (kind == hashFeature) return m_hash.size();
        if (kind == unsupportedFeature)
            APP_LOG(2, "getFeatureMapSizeByType fail,unsupport type%d\n", kind);
        return 0;
    }
    // Kinds 0 and 1 keep the first block of a key; false for the unsupported kind 2.
    bool addFeatureByType(const std::shared_ptr<EncryptedFeatureRecord>& record, uint32_t objectId,
                          int subId, const std::string& typeName, int kind) {
        const Key key(objectId, subId, typeName);
        if (kind == floatFeature)
            m_float.emplace(key, record);
        else if (kind == hashFeature)
            m_hash.emplace(key, record);
        else if (kind == unsupportedFeature) {
            APP_LOG(2, "addFeatureByType fail,unsupport type%d\n", kind);
            return false;
        }
        return true;
    }
    std::shared_ptr<EncryptedFeatureRecord> findFeatureByType(uint32_t objectId, int subId,
                                                              const std::string& typeName,
                                                              int kind) const {
        const auto* map = kind == floatFeature ? &m_float : kind == hashFeature ? &m_hash : nullptr;
        if (map == nullptr) return nullptr;
        auto it = map->find(Key(objectId, subId, typeName));
        return it != map->end() ? it->second : nullptr;
    }

    // The names the object-detection line uses.
    bool addFeature(const std::shared_ptr<EncryptedFeatureRecord>& record, uint32_t objectId,
                    int optionType, const std::string& typeName, int featureType) {
        return addFeatureByType(record, objectId, optionType, typeName, featureType);
    }
    std::shared_ptr<EncryptedFeatureRecord> findFeature(uint32_t objectId, int optionType,
                                                        const std::string& typeName) const {
        return findFeatureByType(objectId, optionType, typeName, floatFeature);
    }
    size_t floatSize() const { return m_float.size(); }
    size_t hashSize() const { return m_hash.size(); }
    void setCurrentObject(uint32_t objectId, int type) {
        m_currentObject = objectId;
        m_currentType = type;
    }
    void setEncEnable(bool enable) { m_encEnable.store(enable); }
    bool getEncEnable() const { return m_encEnable.load(); }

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
