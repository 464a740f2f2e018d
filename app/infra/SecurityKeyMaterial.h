// The built-in key material of the security unit, as one setting: the default AES IV, the two
// 64-byte key factors of the white-box cipher and the text mixed into record-file digests.
//
// The values come from the JSON file "/mnt/appdata/security/keyMaterial.json" (through the camera
// path), read once on first use; every member it lacks keeps the built-in default:
//   { "aesDefaultIv": "<32 hex digits>", "whiteBoxFactors": "<256 hex digits>",
//     "recordDigestText": "<162 characters>" }
// Both ends of an exchange of encrypted data must use the same values. Nothing of it is logged.
#pragma once

#include <string>

namespace Zorvan {
namespace Infra {
namespace Security {

struct KeyMaterial {
    unsigned char aesDefaultIv[16];
    // Factor 0 of the white-box cipher is bytes 64..127, factor 1 bytes 0..63.
    unsigned char whiteBoxFactors[128];
    // 162 characters and the terminating zero, all 163 bytes take part in the digest.
    char recordDigestText[163];
};

// The camera path of the setting file.
std::string keyMaterialPath();

const KeyMaterial& defaultKeyMaterial();

// Starts from the defaults and takes every well-formed member of the file. A missing file is not
// an error; an unreadable or malformed file, or a member of the wrong form, logs an error (naming
// the member, never its value) and returns false, keeping the defaults for what was wrong.
bool loadKeyMaterial(const std::string& path, KeyMaterial& out);

// The process-wide values, loaded from keyMaterialPath() on first use.
const KeyMaterial& keyMaterial();

}  // namespace Security
}  // namespace Infra
}  // namespace Zorvan
