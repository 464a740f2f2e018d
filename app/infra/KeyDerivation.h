// The three steps behind getDerivationKeyByECE1 (SecurityUnit.h), for callers that check them one
// by one. Factors are 1..n, every extraction and every composition block has a fixed size.
#pragma once

#include "app/infra/SecurityUnit.h"

namespace Zorvan {
namespace Infra {
namespace Detail {

constexpr int kdfSaltBlock = 64;     // one salt block, one extraction result
constexpr int kdfComposeBlock = 32;  // one composition result

// E[i] = HMAC-SHA-512(key F[i], salt block i mod saltCount); extracted holds n * 64 bytes.
int radomExtraction(const SecUnitKeyFactor* factors, int n, const unsigned char* salt,
                    int saltCount, unsigned char* extracted);
// C[i] from one SHA-256 context that runs on across the n blocks; composed holds n * 32 bytes.
int keyComposeECE1(const unsigned char* extracted, int n, unsigned char* composed);
// SHA-256 over T[i] = C[i][0..15] ^ C[(i+1) mod n][16..31]; a 32-byte key for keyLen 256 only.
int keyExpansionECE1(const unsigned char* composed, int n, int keyLen, unsigned char* key);

}  // namespace Detail
}  // namespace Infra
}  // namespace Zorvan
