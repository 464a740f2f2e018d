#include "app/infra/SecurityKeyMaterial.h"

#include "platform/path/CameraPath.h"
#include "shared/base/InfraLog.h"
#include "shared/base/JsonParse.h"

#include <json/json.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace Zorvan {
namespace Infra {
namespace Security {
namespace {

const KeyMaterial kDefaults = {
    {0x4f, 0xbd, 0x1b, 0x68, 0xa9, 0xc6, 0x0f, 0x50, 0x1d, 0xa6, 0x37, 0xa5, 0x7a, 0xe6, 0xdd,
     0xf1},
    {0x06, 0x90, 0x9e, 0xee, 0x65, 0x18, 0x8a, 0x69, 0x6c, 0x13, 0x8a, 0xae, 0x01, 0x9a, 0x78, 0x1b,
     0xc4, 0x2c, 0x22, 0x83, 0x8f, 0x63, 0x28, 0x8b, 0xf1, 0x48, 0xf1, 0xdd, 0x98, 0xe2, 0x9a, 0x0d,
     0x33, 0x61, 0x47, 0x0b, 0xd6, 0x5e, 0x62, 0x15, 0x01, 0x77, 0x9e, 0xec, 0x39, 0xf2, 0x11, 0xd5,
     0xa3, 0x27, 0x28, 0xbc, 0x29, 0xec, 0x59, 0x6d, 0x43, 0x03, 0x90, 0x8d, 0x57, 0x4a, 0xc3, 0x10,
     0xcf, 0x8f, 0x5c, 0x67, 0x99, 0x27, 0x5a, 0x89, 0xa9, 0xfb, 0x1f, 0x12, 0x2f, 0xec, 0x26, 0x2e,
     0x6f, 0x08, 0x65, 0xf5, 0x61, 0xa9, 0x96, 0x4e, 0xe6, 0x2b, 0x35, 0x9c, 0x64, 0xa2, 0x52, 0xd4,
     0xc4, 0x7d, 0xcc, 0xc3, 0x22, 0xf6, 0x50, 0xa6, 0x5f, 0xe3, 0x55, 0xb5, 0xa0, 0x2b, 0xb2, 0x33,
     0xf1, 0xef, 0x78, 0xc0, 0xe8, 0xb6, 0x02, 0x1f, 0xe7, 0x6b, 0xd4, 0x3e},
    // 162 characters.
    "Kestravo record files: plate lists travel between cameras of one installation, sealed "
    "with a key drawn from this text and the file's own words, block after block."};

static_assert(sizeof(kDefaults.recordDigestText) == 163, "162 characters and the zero byte");

bool fromHex(const std::string& text, unsigned char* out, size_t size) {
    if (text.size() != size * 2) return false;
    for (size_t i = 0; i < size; ++i) {
        int value = 0;
        for (int half = 0; half < 2; ++half) {
            char c = text[i * 2 + half];
            int digit = (c >= '0' && c <= '9')   ? c - '0'
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                 : -1;
            if (digit < 0) return false;
            value = value * 16 + digit;
        }
        out[i] = static_cast<unsigned char>(value);
    }
    return true;
}

}  // namespace

std::string keyMaterialPath() {
    return kv::cameraPath("/mnt/appdata/security/keyMaterial.json");
}

const KeyMaterial& defaultKeyMaterial() {
    return kDefaults;
}

bool loadKeyMaterial(const std::string& path, KeyMaterial& out) {
    out = kDefaults;
    std::ifstream file(path, std::ios::binary);
    if (!file) return true;
    std::stringstream text;
    text << file.rdbuf();

    Json::Value root;
    if (!parseJson(text.str(), root, nullptr) || !root.isObject()) {
        INFRA_ERROR("key material file %s is not a JSON object, built-in values used\n",
                    path.c_str());
        return false;
    }
    bool ok = true;
    const Json::Value& iv = root["aesDefaultIv"];
    if (!iv.isNull() && !(iv.isString() && fromHex(iv.asString(), out.aesDefaultIv, 16))) {
        INFRA_ERROR("key material member aesDefaultIv is not 32 hex digits, built-in value used\n");
        std::memcpy(out.aesDefaultIv, kDefaults.aesDefaultIv, 16);
        ok = false;
    }
    const Json::Value& factors = root["whiteBoxFactors"];
    if (!factors.isNull() &&
        !(factors.isString() && fromHex(factors.asString(), out.whiteBoxFactors, 128))) {
        INFRA_ERROR(
            "key material member whiteBoxFactors is not 256 hex digits, built-in value used\n");
        std::memcpy(out.whiteBoxFactors, kDefaults.whiteBoxFactors, 128);
        ok = false;
    }
    const Json::Value& digestText = root["recordDigestText"];
    if (!digestText.isNull()) {
        if (digestText.isString() && digestText.asString().size() == 162 &&
            std::strlen(digestText.asCString()) == 162) {
            std::memcpy(out.recordDigestText, digestText.asCString(), 163);
        } else {
            INFRA_ERROR(
                "key material member recordDigestText is not 162 characters, built-in value "
                "used\n");
            ok = false;
        }
    }
    return ok;
}

const KeyMaterial& keyMaterial() {
    static const KeyMaterial material = [] {
        KeyMaterial loaded;
        loadKeyMaterial(keyMaterialPath(), loaded);
        return loaded;
    }();
    return material;
}

}  // namespace Security
}  // namespace Infra
}  // namespace Zorvan
