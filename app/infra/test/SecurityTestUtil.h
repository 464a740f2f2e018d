// Helpers of the security tests: hex texts and the OpenSSL command line as an oracle.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kv::test {

using Bytes = std::vector<unsigned char>;

inline Bytes fromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string toHex(const unsigned char* data, size_t size) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += kHex[data[i] >> 4];
        out += kHex[data[i] & 15];
    }
    return out;
}
inline std::string toHex(const Bytes& data) {
    return toHex(data.data(), data.size());
}

inline bool haveOpenSslTool() {
    return std::system("openssl version >/dev/null 2>&1") == 0;
}

// Runs "openssl <args>" over input (a file in dir); returns the output file's bytes.
inline Bytes runOpenSsl(const std::string& dir, const std::string& args, const Bytes& input) {
    const std::string in = dir + "/openssl.in", out = dir + "/openssl.out";
    {
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char*>(input.data()),
                static_cast<std::streamsize>(input.size()));
    }
    std::remove(out.c_str());
    // "dgst" takes its input file as an operand, "enc" through -in.
    const bool digest = args.rfind("dgst", 0) == 0;
    std::string command = "openssl " + args + " -out '" + out + "' " + (digest ? "'" : "-in '") +
                          in + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream f(out, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace kv::test
