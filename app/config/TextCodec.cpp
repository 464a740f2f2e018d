#include "app/config/TextCodec.h"

#include "shared/base/TextConvert.h"

#include <vector>

namespace Zorvan {
namespace Intelli {

// The algorithm's texts are not always terminated: each is copied bounded and terminated
// before the foundation's conversion reads it.

std::string gbkTextToUtf8(const char* text, size_t maxIn, size_t maxOut) {
    if (text == nullptr || maxOut == 0) return std::string();
    size_t length = 0;
    while (length < maxIn && text[length] != 0) ++length;
    std::vector<char> input(text, text + length);
    input.push_back(0);
    std::vector<char> out(maxOut, 0);
    int written = ::gbkToUtf8(input.data(), out.data(), static_cast<int>(maxOut));
    return written > 0 ? std::string(out.data(), static_cast<size_t>(written)) : std::string();
}

std::string ucs4TextToUtf8(const uint32_t* text, size_t maxUnits, size_t maxOut) {
    if (text == nullptr || maxOut == 0) return std::string();
    size_t units = 0;
    while (units < maxUnits && text[units] != 0) ++units;
    if (units == 0) return std::string();
    std::vector<char> out(maxOut, 0);
    int written =
        ::UCS4ToUtf8(text, static_cast<int>(units * 4), out.data(), static_cast<int>(maxOut));
    return written > 0 ? std::string(out.data(), static_cast<size_t>(written)) : std::string();
}

std::string ucs2TextToUtf8(const uint16_t* text, size_t maxUnits, size_t maxOut) {
    if (text == nullptr || maxOut == 0) return std::string();
    std::vector<uint16_t> input;
    for (size_t i = 0; i < maxUnits && text[i] != 0; ++i) input.push_back(text[i]);
    input.push_back(0);
    std::vector<char> out(maxOut, 0);
    int written = ::ucs2ToUtf8(out.data(), input.data(), static_cast<int>(maxOut));
    return written > 0 ? std::string(out.data(), static_cast<size_t>(written)) : std::string();
}

}  // namespace Intelli
}  // namespace Zorvan
