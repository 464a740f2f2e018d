#include "shared/base/Base64.h"

#include <openssl/evp.h>

#include <cstring>

namespace Zorvan {
namespace Infra {

namespace {

bool inAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// Decodes whole groups of four (the last may end in one or two '='); false when OpenSSL refuses.
bool decodeGroups(const char* text, size_t len, size_t padding, std::string& out) {
    out.assign(len / 4 * 3, '\0');
    if (len == 0) return true;
    // EVP_DecodeBlock takes an int length; larger texts go in slices of whole groups.
    const size_t kSlice = 1u << 28;
    size_t written = 0;
    for (size_t at = 0; at < len; at += kSlice) {
        const size_t n = len - at < kSlice ? len - at : kSlice;
        int got =
            EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[written]),
                            reinterpret_cast<const unsigned char*>(text + at), static_cast<int>(n));
        if (got < 0) return false;
        written += static_cast<size_t>(got);
    }
    // The padding characters come out as zero bytes.
    out.resize(written - padding);
    return true;
}

}  // namespace

std::string base64Encode(const uint8_t* data, size_t len) {
    std::string out;
    if (data == nullptr || len == 0) return out;
    out.assign((len + 2) / 3 * 4 + 1, '\0');
    const size_t kSlice = 3u << 26;  // whole groups, within an int
    size_t written = 0;
    for (size_t at = 0; at < len; at += kSlice) {
        const size_t n = len - at < kSlice ? len - at : kSlice;
        written += static_cast<size_t>(EVP_EncodeBlock(
            reinterpret_cast<unsigned char*>(&out[written]), data + at, static_cast<int>(n)));
    }
    out.resize(written);
    return out;
}

bool base64Decode(const char* text, size_t len, Base64Mode mode, std::string& out) {
    out.clear();
    if (text == nullptr) return mode == Base64Mode::lenient || len == 0;
    if (mode == Base64Mode::strict) {
        if (len % 4 != 0) return false;
        size_t padding = 0;
        while (padding < 2 && padding < len && text[len - 1 - padding] == '=') ++padding;
        for (size_t i = 0; i + padding < len; ++i)
            if (!inAlphabet(text[i])) return false;
        return decodeGroups(text, len, padding, out);
    }
    size_t n = 0;
    while (n < len && inAlphabet(text[n])) ++n;
    // A last group of two or three characters still holds one or two whole bytes; of one, none.
    const size_t whole = n / 4 * 4, rest = n - whole;
    if (!decodeGroups(text, whole, 0, out)) return false;
    if (rest >= 2) {
        char group[4] = {'=', '=', '=', '='};
        std::memcpy(group, text + whole, rest);
        std::string tail;
        if (decodeGroups(group, 4, 4 - rest, tail)) out += tail;
    }
    return true;
}

}  // namespace Infra
}  // namespace Zorvan
