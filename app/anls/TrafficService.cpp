// The traffic services' shared pieces: scene lines and plate hints, the console of the gate design,
// and the reading of their result sections.
#include "app/anls/TrafficService.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/anls/AnlsLog.h"

namespace anls {

void setObjColour(VideoAnalyseObject& o, uint32_t bgr) {
    writeAt<uint16_t>(&o, kObjColour, static_cast<uint16_t>(bgr & 0xffff));
    writeAt<uint8_t>(&o, kObjColour + 2, static_cast<uint8_t>(bgr >> 16));
}

void setObjColourRgb(VideoAnalyseObject& o, const uint8_t rgb[3]) {
    // The colour word holds b, g, r in its three low bytes.
    setObjColour(o, static_cast<uint32_t>(rgb[2]) | (static_cast<uint32_t>(rgb[1]) << 8) |
                        (static_cast<uint32_t>(rgb[0]) << 16));
}

bool copyLine(TrafficLine16& out, const Zorvan::Intelli::ScenePolyline* line) {
    if (line == nullptr || line->count != 2 || line->points == nullptr) {
        ANLS_ERR("copy line info failed, input wrong.\n");
        return false;
    }
    out.x1 = static_cast<int16_t>(line->points[0].x);
    out.y1 = static_cast<int16_t>(line->points[0].y);
    out.x2 = static_cast<int16_t>(line->points[1].x);
    out.y2 = static_cast<int16_t>(line->points[1].y);
    return true;
}

uint16_t copyProvince(char out[16], const char* prefix) {
    std::memset(out, 0, 16);
    if (prefix == nullptr) return 0;
    size_t len = strnlen(prefix, 15);
    std::memcpy(out, prefix, len);
    return static_cast<uint16_t>(std::strlen(prefix) / 2);
}

uint32_t plateSceneFlags(const Zorvan::Intelli::SceneTrafficDetail& t) {
    return (t.yellowPlateLetter != 0 ? 1u : 0u) | (t.nonStdPolicePlate != 0 ? 2u : 0u) |
           (t.hangingWordPlate != 0 ? 4u : 0u);
}

int trafficConsole(VideoAnalyser* thiz, IVF_NODE* node, int argc, char** argv,
                   const ConsoleTexts& t) {
    if (thiz == nullptr || (argc >= 1 && argv == nullptr)) {
        ANLS_ERR(t.wrongParam, static_cast<void*>(thiz), static_cast<void*>(argv));
        return -1;
    }
    std::string w = argc >= 1 && argv[0] != nullptr ? argv[0] : "";
    if (argc < 1) ANLS_WARN("few parameters\n");
    if (w == "stop" || w == "start") {
        auto fn = w == "start" ? thiz->start : thiz->stop;
        return fn != nullptr ? fn(thiz) : 0;
    }
    if (w == "debug") {
        if (argc < 2) {
            ANLS_ERR("Parameter is NULL!\n");
            return -1;
        }
        if (node == nullptr) {
            ANLS_ERR("%s", t.privNull);
            return -1;
        }
        Cmd<GnrlBody> msg;
        int n = argc - 1 > 10 ? 10 : argc - 1;
        fillGnrl(msg.body, n, argv + 1);
        if (cmdPost(node, IVF_TAG('G', 'N', 'R', 'L'), &msg, sizeof msg.body) != 0) {
            ANLS_ERR("IVF_nodeExecute(GNRL) failed!\n");
        } else {
            ANLS_INFO("%s", t.debugOk);
        }
        return 0;
    }
    if (!t.quietHelp) printHelp(t.help, t.helpNum, 0);
    return 0;
}

int trafficTestLine(IVF_NODE* node, const char* word, uint32_t type, uint64_t start, uint64_t end,
                    float* length) {
    Cmd<TrafficTcalBody> msg;
    TrafficTcalBody& b = msg.body;
    b.x1 = static_cast<int16_t>(static_cast<int32_t>(start & 0xffffffffu));
    b.y1 = static_cast<int16_t>(static_cast<int32_t>(start >> 32));
    b.x2 = static_cast<int16_t>(static_cast<int32_t>(end & 0xffffffffu));
    b.y2 = static_cast<int16_t>(static_cast<int32_t>(end >> 32));
    ANLS_INFO("%s test line, type:%d, start(%d,%d),end(%d,%d).\n", word, static_cast<int>(type),
              b.x1, b.y1, b.x2, b.y2);
    if (cmdExecute(node, IVF_TAG('T', 'C', 'A', 'L'), &msg, sizeof msg.body) != 0) {
        ANLS_ERR("IVF_nodeExecute(TCAL) failed!\n");
        b.length = 0;
    }
    *length = static_cast<float>(b.length) / 100.0f;
    ANLS_INFO("%s testLine length is :%f.\n", word, static_cast<double>(*length));
    return 0;
}

int trafficSetClass(IVF_NODE* node, const char* word, const void* classRecord) {
    Cmd<uint32_t> msg;
    msg.body = static_cast<const Zorvan::Intelli::ClassStruct*>(classRecord)->classCode;
    int rc = cmdPost(node, IVF_TAG('I', 'C', 'L', 'S'), &msg, sizeof msg.body);
    if (rc != 0) {
        ANLS_ERR("IVF_nodeExecute(ICLS) failed!\n");
        return rc;
    }
    ANLS_INFO("ANLS_%sSetClass succeed\n", word);
    return 0;
}

bool trafficSection0(const void* body, CSection& out) {
    CFmmReader fmm;
    int rc = fmm.open(body);
    // A block that carries section 0 more than once: the last one is the result.
    out = fmm.lastView(0);
    fmm.close();
    if (rc != 0 || !out.valid()) {
        // The traffic workflows always write section 0: a block without it is broken.
        ANLS_ASSERT_LOG();
        return false;
    }
    return true;
}

uint32_t trafficExtra(const CSection& s, uint32_t from, uint32_t dataLen, uint32_t extraLen,
                      uint8_t* dst) {
    return copyTail(s, from, dataLen, extraLen, dst, TRAFFIC_EXTRA_BYTES, "traffic extra data");
}

void trafficLaneRecord(uint8_t* out, const TrafficLaneWords& lw, bool tidOrder) {
    const uint32_t* w = lw.w;
    std::memset(out, 0, ANLS_LIST_B_SIZE);
    out[0] = 34;
    out[32] = static_cast<uint8_t>(w[0]);
    out[81] = static_cast<uint8_t>(w[1]);
    writeAt<uint32_t>(out, 36, w[2]);
    writeAt<float>(out, 56, static_cast<float>(w[5]));
    if (tidOrder) {
        // The incident workflow's words go as they are.
        writeAt<uint32_t>(out, 72, w[3]);
        writeAt<uint32_t>(out, 60, w[4]);
        writeAt<uint32_t>(out, 64, w[6]);
        writeAt<uint32_t>(out, 68, w[7]);
        writeAt<uint32_t>(out, 52, w[8]);
    } else {
        writeAt<uint32_t>(out, 116, w[3]);
        writeAt<uint32_t>(out, 72, w[4]);
        writeAt<uint32_t>(out, 60, w[6]);  // a float32, bit for bit
        writeAt<float>(out, 68, static_cast<float>(w[7]));
        writeAt<uint32_t>(out, 52, w[8] * 100);
    }
}

}  // namespace anls
