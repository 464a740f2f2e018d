// The JPEG operation component "JpegOperation": encoding, text bands, combining and decoding of
// planar 4:2:0 pictures for the rest of the program, reached through the component registry.
//
// Every YUV buffer of this component is planar 4:2:0 laid out for W16 x H16 (width and height
// rounded up to 16): luma A = W16 x H16 bytes, then Cb and Cr of A / 4 bytes each.
#pragma once

#include <json/json.h>

#include <cstdint>

#include "shared/base/Component.h"
#include "shared/base/Packet.h"

namespace Zorvan {
namespace Intelli {

using CConfigTable = Json::Value;

struct JpegOutPara {
    int32_t nWidth;
    int32_t nHeight;
    int32_t csp;
    int32_t profile;
};

class IJpegOperation : public Component::IUnknown {
public:
    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IJpegOperation* create() = 0;
        static const char* iid() { return "JpegOperation"; }
    };

    // Operations not provided set the last error 0x10030010 and return false.
    virtual bool combine(int argc, char** argv);
    virtual bool appendOSD(const char* text, int width, int height, const char* srcPath,
                           const char* dstPath, int bandHeight, int fontScale);
    virtual bool appendOSD(void* yuv, int width, int height, const char* text, int osdHeight,
                           int fontSize, const CConfigTable& cfg);
    virtual bool encodeYUV(void* yuv, int width, int height, const char* path, int quality,
                           const char* text, int osdHeight, int fontSize, const CConfigTable& cfg);
    virtual bool encodeYUV(Memory::CPacket& yuvPkt, int width, int height, int quality,
                           void* outBuffer);
    virtual bool decode(const char* jpg, int width, int height, void* yuv);
    virtual bool decode(Memory::CPacket& jpgPacket, int width, int height,
                        Memory::CPacket& yuvPacket);
    virtual bool decodeAutoSize(Memory::CPacket** jpg, Memory::CPacket** yuv);
    virtual bool reserved14();
    virtual bool reserved15();
    virtual bool reserved16();
    virtual bool parserJpeg(Memory::CPacket& jpgPacket, int* width, int* height,
                            JpegOutPara* outPara);
    virtual bool getYUVSize(const int* layout, unsigned width, unsigned height, unsigned* size);
};

// Registers the factory under "JpegOperation" (once; unregistered at process exit).
void registerJpegOperation();

}  // namespace Intelli
}  // namespace Zorvan
