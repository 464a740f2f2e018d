// Throughput of the security unit and the text conversion on typical payloads: plate-list
// records (AES-ECB), snapshot packets (white-box AES-OFB), overlay texts (UTF-8 to GBK).
#include "app/infra/EVWhiteBox.h"
#include "app/infra/EncryptHandler.h"
#include "app/infra/SecurityUnit.h"
#include "bench/BenchCheck.h"
#include "shared/base/TextConvert.h"

#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include <algorithm>

#include <string>
#include <vector>

static void BM_AesEcbEncrypt(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<unsigned char> plain(size, 0x5A), out(size + 16), key(32, 0x11);
    SecUnitCipherInfo* cipher =
        SecUnit_SetAesOption(nullptr, SECUNIT_AES_ECB, 256, nullptr, 0, SECUNIT_PADDING_COUNT);
    int n = 0;
    for (auto _ : state) {
        n = SecUnit_AesEncrypt1(cipher, plain.data(), size, key.data(), 32, out.data(), out.size());
        benchmark::DoNotOptimize(n);
    }
    // The records decrypt back to the plain bytes.
    std::vector<unsigned char> back(out.size());
    const int m = n > 0 ? SecUnit_AesDecrypt1(cipher, out.data(), static_cast<size_t>(n),
                                              key.data(), 32, back.data(), back.size())
                        : -1;
    SecUnit_DestroyAesCipher(cipher);
    kvbench::expect(
        state, m == static_cast<int>(size) && std::equal(plain.begin(), plain.end(), back.begin()),
        "the records do not decrypt back to the plain bytes");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_AesEcbEncrypt)->Arg(256)->Arg(64 << 10);

// One snapshot packet: init (key derivation) plus one update, as the snapshot cipher does.
static void BM_WhiteBoxPacket(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<unsigned char> data(size, 0x33), out(size), random(64, 7), iv(16, 9);
    int64_t failures = 0;
    for (auto _ : state) {
        EVWhiteBoxAesCipher* cipher = EVWhiteBox_CreateAesCipher(EVWHITEBOX_CIPHER_AES);
        EVWhiteBox_AesInit(cipher, random.data(), 64, iv.data(), 16, 0);
        failures += EVWhiteBox_AesUpdate(cipher, data.data(), size, out.data(), out.size()) < 0;
        EVWhiteBox_DestroyAesCipher(cipher);
    }
    kvbench::expect(state, failures == 0, std::to_string(failures) + " packets failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WhiteBoxPacket)->Arg(200 << 10);

static void BM_Sha256(benchmark::State& state) {
    std::vector<unsigned char> data(static_cast<size_t>(state.range(0)), 1);
    unsigned char digest[32];
    for (auto _ : state) {
        SecUnitHASH* hash = SecUnit_HashCreate(SECUNIT_HASH_SHA256);
        SecUnit_HashUpdate(hash, data.data(), data.size());
        benchmark::DoNotOptimize(SecUnit_HashFinal(hash, 32, digest));
        SecUnit_HashDestroy(hash);
    }
    unsigned char want[SHA256_DIGEST_LENGTH];
    SHA256(data.data(), data.size(), want);
    kvbench::expect(state, std::equal(want, want + 32, digest),
                    "the digest differs from OpenSSL's");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Sha256)->Arg(64 << 10);

static void BM_RecordKeyDigest(benchmark::State& state) {
    const std::string input(static_cast<size_t>(state.range(0)), 'p');
    char out[33];
    for (auto _ : state)
        benchmark::DoNotOptimize(
            recordKeyDigest(out, sizeof out, input.data(), static_cast<unsigned>(input.size()), 3));
}
BENCHMARK(BM_RecordKeyDigest)->Arg(64)->Arg(4096);

static void BM_Utf8ToGbk(benchmark::State& state) {
    std::string text;
    while (text.size() < 1024)
        text +=
            "\xE4\xB8\xAD\xE6\x96\x87 plate \xE4\xBA\xAC"
            "A12345 ";
    std::string gbk;
    for (auto _ : state) {
        gbk = utf8ToGbk(text);
        benchmark::DoNotOptimize(gbk);
    }
    kvbench::expect(state, !gbk.empty() && gbkToUtf8(gbk) == text,
                    "the text does not come back from GBK");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8ToGbk);

static void BM_GbkToUtf8(benchmark::State& state) {
    std::string utf8;
    while (utf8.size() < 1024)
        utf8 +=
            "\xE4\xB8\xAD\xE6\x96\x87 plate \xE4\xBA\xAC"
            "A12345 ";
    const std::string gbk = utf8ToGbk(utf8);
    std::string back;
    for (auto _ : state) {
        back = gbkToUtf8(gbk);
        benchmark::DoNotOptimize(back);
    }
    kvbench::expect(state, back == utf8, "the GBK text does not convert back to the UTF-8 text");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gbk.size()));
}
BENCHMARK(BM_GbkToUtf8);
