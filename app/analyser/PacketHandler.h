// What an analyser hands its results to: the scene of the business that uses it.
#pragma once

struct VideoAnalysePacket;

namespace Zorvan {
namespace Intelli {

class IPacketHandler {
public:
    virtual ~IPacketHandler() {}
    // Called for every result twice, real-time first (realTime true) and then not real-time, on
    // the thread that delivers it; the packet is read only during the call. reserved is 0.
    virtual void handlePacket(const VideoAnalysePacket* result, bool realTime, int reserved) = 0;
};

}  // namespace Intelli
}  // namespace Zorvan
