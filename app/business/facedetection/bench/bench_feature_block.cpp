// One face's encrypted feature block (a 1024-byte vector) against OpenSSL EVP AES-128-CBC on the
// same bytes with a fresh random key and IV.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <vector>

#include "app/business/facedetection/FaceFeatureBlocks.h"
#include "app/config/WhiteBoxEncz.h"
#include "bench/BenchCheck.h"

namespace {

using namespace Zorvan::Intelli;

std::vector<uint8_t> vector1024() {
    std::vector<uint8_t> v(1024);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 13 + 5);
    return v;
}

void BM_FaceFeatureBlock(benchmark::State& state) {
    std::vector<uint8_t> v = vector1024();
    v.push_back(0);  // the closing byte, which stays out of the block
    std::vector<FaceFeatureSource> result(1);
    result[0].objectId = 1;
    result[0].vector = v.data();
    result[0].length = static_cast<uint32_t>(v.size());
    std::shared_ptr<CFaceFeatures> features;
    for (auto _ : state) {
        features = buildFaceFeatures(&result, "AB");
        benchmark::DoNotOptimize(features);
    }
    // The last block decrypts to the vector without its last byte, as a receiver reads it.
    std::shared_ptr<EncryptedFeatureRecord> block =
        features ? features->findFeatureByType(1, 0, "HumanFace", CFaceFeatures::floatFeature)
                 : nullptr;
    std::vector<uint8_t> plain;
    kvbench::expect(state,
                    block &&
                        CWhiteBoxEncz::decrypt(block->packet.getBuffer(),
                                               static_cast<size_t>(block->packet.getLength()),
                                               block->header.iv, block->header.key, plain) &&
                        plain == std::vector<uint8_t>(v.begin(), v.end() - 1),
                    "the feature block does not decrypt to the vector without its last byte");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(v.size() - 1));
}
BENCHMARK(BM_FaceFeatureBlock);

void BM_EvpAes128Cbc(benchmark::State& state) {
    const std::vector<uint8_t> v = vector1024();
    std::vector<uint8_t> out(v.size() + 32);
    for (auto _ : state) {
        uint8_t key[16], iv[16];
        RAND_bytes(key, sizeof key);
        RAND_bytes(iv, sizeof iv);
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int n = 0, m = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv);
        EVP_EncryptUpdate(ctx, out.data(), &n, v.data(), static_cast<int>(v.size()));
        EVP_EncryptFinal_ex(ctx, out.data() + n, &m);
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(v.size()));
}
BENCHMARK(BM_EvpAes128Cbc);

}  // namespace
