// The stereo people-counting service object: camera, head-size, calibration, counting rules and
// privacy commands; the counter's result section into packets; the measured camera height and
// angle read back after a calibration.
#include "app/anls/pc_service.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "app/anls/AnlsLog.h"

namespace {

using anls::Cmd;

// getCamHeightAngle waits for the measured height and angle: this many looks, this far apart.
constexpr int kHeightAngleTries = 60;
constexpr int kHeightAngleStepMs = 50;

struct PcPriv {
    ANLS_SVC_HEAD head{};
    IVF_NODE* node = nullptr;
    OSA_MutexHndl lock = nullptr;
    VideoAnalysePacket packet{};
    // The calibration answer; set by the intake, taken by getCamHeightAngle without the lock.
    std::atomic<uint32_t> caliFlags{0};
    std::atomic<uint32_t> caliHeight{0};
    std::atomic<float> caliAngle{0.0f};
    VideoAnalyseEvent events[PC_EVENTS] = {};
    VideoAnalyseObject objects[PC_OBJECTS] = {};
    VideoAnalyseAttr extras[PC_OBJECTS] = {};
    uint32_t ids[PC_EVENTS][PC_EVENT_OBJECTS] = {};
    VideoAnalyseObject* ptrs[PC_EVENTS][PC_EVENT_OBJECTS] = {};
    uint8_t raw[PC_RAW_BYTES] = {};
    VideoAnalyser* table = nullptr;
};

PcPriv* privOf(VideoAnalyser* thiz) {
    return thiz == nullptr ? nullptr : static_cast<PcPriv*>(thiz->priv);
}

template <typename Body>
int post(PcPriv* p, uint32_t tag, Cmd<Body>& msg, const char* failText) {
    int rc = anls::cmdPost(p->node, tag, &msg, sizeof msg.body);
    if (rc != 0) ANLS_ERR("%s", failText);
    return rc;
}

int ANLS_pcRelease(VideoAnalyser* thiz) {
    if (thiz == nullptr) {
        ANLS_ERR("thiz is NULL!\n");
        return -1;
    }
    PcPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is NULL!\n");
        return -1;
    }
    if (p->lock != nullptr) OSA_mutexDelete(p->lock);
    delete p;
    anls::freeServiceTable(thiz);
    return 0;
}

int ANLS_pcSetScene(VideoAnalyser* thiz, const void* scene) {
    if (thiz == nullptr || scene == nullptr) {
        ANLS_ERR("set_scene(), param is null!\n");
        return -1;
    }
    PcPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is NULL!\n");
        return -1;
    }
    Cmd<uint32_t[3]> msg;
    msg.body[0] = anls::readAt<uint32_t>(scene, 52);
    msg.body[1] = anls::readAt<uint32_t>(scene, 40);
    float angle = anls::readAt<float>(scene, 44);
    std::memcpy(&msg.body[2], &angle, 4);
    ANLS_INFO("%s camType %d, camHeight %d, camAngle %f\n", "ANLS_pcSetScene",
              static_cast<int>(msg.body[0]), static_cast<int>(msg.body[1]), angle);
    return post(p, IVF_TAG('I', 'S', 'C', 'E'), msg, "IVF_nodeExecute(ISCE) failed!\n");
}

int ANLS_pcSetModuleConfig(VideoAnalyser* thiz, uint32_t count, const void* configs) {
    if (thiz == nullptr || configs == nullptr || count == 0) {
        ANLS_ERR("param is null!\n");
        return -1;
    }
    PcPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_WARN("thiz->priv is null!\n");
        return -1;
    }
    Cmd<uint32_t[3]> msg;
    msg.body[0] = anls::readAt<uint8_t>(configs, 1);
    // The head limits: the size-filter record (module byte 104) when its flag word has bit 19.
    const auto* sf = anls::readAt<const uint8_t*>(configs, 104);
    if (sf != nullptr) {
        if ((anls::readAt<uint32_t>(sf, 0) & 0x80000u) != 0) {
            msg.body[1] = anls::readAt<uint32_t>(sf, 4);
            msg.body[2] = anls::readAt<uint32_t>(sf, 8);
        } else {
            ANLS_ERR("set_module_config, sizeFilter error!\n");
        }
    }
    ANLS_INFO("ANLS_pcSetModuleConfig manHeightMax %d, manHeightMin %d\n",
              static_cast<int>(msg.body[2]), static_cast<int>(msg.body[1]));
    return post(p, IVF_TAG('I', 'S', 'C', 'N'), msg, "IVF_nodeExecute(ISCN) failed!\n");
}

int ANLS_pcSetCalibrateArea(VideoAnalyser* thiz, uint32_t count, const void* areas) {
    if (thiz == nullptr) {
        ANLS_ERR("thiz is NULL!\n");
        return -1;
    }
    PcPriv* p = privOf(thiz);
    if (p == nullptr || areas == nullptr || count == 0) {
        ANLS_ERR("wrong parameter: count: %d, area: %p, thiz: %p!\n", static_cast<int>(count),
                 areas, static_cast<void*>(thiz));
        return -1;
    }
    int rc = -1;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* a = static_cast<const uint8_t*>(areas) + 88ull * i;
        if (a[64] == 0) continue;
        uint8_t method = a[2];
        uint32_t n = anls::readAt<uint32_t>(a, 8);
        const auto* pts = anls::readAt<const int32_t*>(a, 16);
        if (method == 5 && n != 5) {
            ANLS_ERR("Five point caliberate need five points\n");
            return -1;
        }
        if (method == 0 && n != 2) {
            ANLS_ERR("Rect caliberate need two points");
            return -1;
        }
        if (method != 0 && method != 5) {
            ANLS_ERR("methodSubType error(%d)\n", method);
            return -1;
        }
        if (pts == nullptr) return -1;
        Cmd<PcCaliBody> msg;
        for (uint32_t k = 0; k < n; ++k) {
            int32_t x = pts[2 * k], y = pts[2 * k + 1];
            if (x > 1024 || y > 1024) {
                ANLS_ERR("cali param error! point num %d, xy[%d, %d], check app layer!\n",
                         static_cast<int>(k), x, y);
                return -1;
            }
            ANLS_INFO("cali point %d: (%d, %d)\n", static_cast<int>(k), x, y);
            msg.body.pts[k][0] = static_cast<int16_t>(x);
            msg.body.pts[k][1] = static_cast<int16_t>(y);
        }
        if (a[1] != 0) {
            ANLS_ERR("caliType is error! %d \n", a[1]);
            continue;
        }
        p->caliFlags.fetch_and(~1u);
        p->caliHeight = 0;
        p->caliAngle = 0.0f;
        msg.body.flags = 1;
        msg.body.method = method;
        msg.body.pointCount = n;
        rc = post(p, IVF_TAG('S', 'C', 'A', 'L'), msg, "IVF_nodeExecute(SCAL) failed!\n");
    }
    return rc;
}

int ANLS_pcGetHeightAngle(VideoAnalyser* thiz, void* out) {
    PcPriv* p = privOf(thiz);
    if (p == nullptr || out == nullptr) {
        ANLS_ERR("Param Input Error\n");
        return -1;
    }
    // The counter measures the camera height and angle after a calibration and hands them over
    // with a later result: up to 60 looks, 50 ms apart (3 s).
    for (int tries = 0; tries < kHeightAngleTries; ++tries) {
        if ((p->caliFlags.load() & 1u) != 0) {
            auto* r = static_cast<PcHeightAngle*>(out);
            r->height = p->caliHeight.load();
            r->angleDegrees =
                static_cast<float>(static_cast<double>(p->caliAngle.load()) / 3.1415927 * 180);
            p->caliFlags.fetch_and(~1u);
            ANLS_INFO("ANLS_pcGetHeightAngle get result!\n");
            return 0;
        }
        OSA_msleep(kHeightAngleStepMs);
    }
    ANLS_WARN("ANLS_pcGetHeightAngle no camera height and angle in %d ms\n",
              kHeightAngleTries * kHeightAngleStepMs);
    return -1;
}

// One region of a rule block into the body; false (logged) for a point count outside 3..30.
bool region(PcRegion& r, uint32_t n, const int32_t* pts, const char* what) {
    if (n < 3 || n > 30 || pts == nullptr) {
        ANLS_ERR("%s config error! pointNumber is %d\n", what, static_cast<int>(n));
        return false;
    }
    r.num = n;
    std::memcpy(r.pts, pts, 8ull * n);
    return true;
}

int ANLS_pcSetRuleConfig(VideoAnalyser* thiz, uint32_t count, const void* rules) {
    if (rules == nullptr || count == 0 || thiz == nullptr) {
        ANLS_ERR("StereoPc Params Error: rules: %p, count: %d, thiz: %p\n", rules,
                 static_cast<int>(count), static_cast<void*>(thiz));
        return -1;
    }
    PcPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is null!\n");
        return -1;
    }
    int rc = -1;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = static_cast<const uint8_t*>(rules) + 512ull * i;
        uint8_t type = r[2];
        ANLS_INFO("ANLS_pcSetRuleConfig %d Type: %u\n", static_cast<int>(i), type);
        Cmd<PcRuleBody> msg;
        PcRuleBody& b = msg.body;
        b.ruleId = r[0];
        b.ruleType = type;
        b.enable = r[1];
        bool ok = true;
        if (type == 14 || type == 142) {
            ok = region(b.detect, anls::readAt<uint32_t>(r, 32),
                        anls::readAt<const int32_t*>(r, 40), "detectRegion");
            if (ok && type == 14) std::memcpy(b.words, r + 80, sizeof b.words);
        } else if (type == 29) {
            ok = region(b.detect, anls::readAt<uint32_t>(r, 56),
                        anls::readAt<const int32_t*>(r, 64), "detectRegion");
        } else if (type == 169) {
            uint32_t n = anls::readAt<uint32_t>(r, 32);
            if (n == 0) {
                static const int32_t whole[4][2] = {{0, 0}, {0, 1024}, {1024, 1024}, {1024, 0}};
                b.detect.num = 4;
                std::memcpy(b.detect.pts, whole, sizeof whole);
            } else {
                ok = region(b.detect, n, anls::readAt<const int32_t*>(r, 40), "detectRegion");
            }
            uint8_t masks = r[72];
            const auto* m = anls::readAt<const uint8_t*>(r, 64);
            if (masks > PC_MASKS) {
                ANLS_ERR("%u mask regions, the rule holds %d\n", masks, PC_MASKS);
                return -1;
            }
            b.maskNum = m == nullptr ? 0 : masks;
            for (uint32_t k = 0; ok && k < b.maskNum; ++k)
                ok = region(b.masks[k], anls::readAt<uint32_t>(m, 16 * k),
                            anls::readAt<const int32_t*>(m, 16 * k + 8), "maskRegion");
        }
        if (!ok) return -1;
        rc = anls::cmdPost(p->node, IVF_TAG('I', 'S', 'E', 'T'), &msg, sizeof msg.body);
        if (rc != 0) ANLS_ERR("IVF_nodeTransmit(ISET) failed!\n");
    }
    return rc;
}

int ANLS_pcSetClass(VideoAnalyser* thiz, const void* cls) {
    if (thiz == nullptr || cls == nullptr) {
        ANLS_ERR("param is error! thiz %p, config %p\n", static_cast<void*>(thiz), cls);
        return -1;
    }
    PcPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is NULL!\n");
        return -1;
    }
    Cmd<uint32_t> msg;
    msg.body = anls::readAt<uint32_t>(cls, 0);
    post(p, IVF_TAG('I', 'C', 'L', 'S'), msg, "IVF_nodeExecute(ICLS) failed!\n");
    return 0;
}

int ANLS_pcGetState(VideoAnalyser* thiz, uint32_t* state) {
    if (thiz == nullptr || state == nullptr) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    PcPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is null!\n");
        return -1;
    }
    return anls::stateByStat(p->node, state);
}

int ANLS_pcSetModuleConfigEx(VideoAnalyser* thiz, uint32_t count, const void* cfg) {
    PcPriv* p = privOf(thiz);
    if (p == nullptr || cfg == nullptr || count == 0) {
        ANLS_ERR("invalid args, config:%p, thiz:%p, count:%d!\n", cfg, static_cast<void*>(thiz),
                 static_cast<int>(count));
        return -1;
    }
    Cmd<uint32_t[2]> msg;
    msg.body[0] = anls::readAt<uint8_t>(cfg, 4);
    msg.body[1] = anls::readAt<uint32_t>(cfg, 8);
    ANLS_INFO("%s privacyMask enable %d typeMask %#x\n", "ANLS_pcSetModuleConfigEx",
              static_cast<int>(msg.body[0]), msg.body[1]);
    return post(p, IVF_TAG('I', 'C', 'E', 'X'), msg, "IVF_nodeExecute(ICEX) failed!\n");
}

int ANLS_pcReleasePacket(VideoAnalyser*) {
    ANLS_WARN("Do Nothings!\n");
    return 0;
}

void pcHelp() {
    std::printf(
        "dsp  StereoNumber help\n dsp  StereoNumber start\n dsp  StereoNumber stop\n dsp  "
        "StereoNumber debug\n "
        "dsp  StereoNumber debug print en[0/1]\n dsp  StereoNumber debug alarm en[0/1]\n");
    std::fflush(stdout);
}

int ANLS_pcConsole(VideoAnalyser* thiz, int argc, char** argv) {
    if (thiz == nullptr || argv == nullptr) {
        ANLS_ERR("Param Input Error!\n");
        return -1;
    }
    if (argc < 1 || argc > 10 || argv[0] == nullptr) {
        ANLS_ERR("Parameter exceed %d\n", argc);
        return -1;
    }
    std::string w = argv[0];
    if (w == "help") {
        pcHelp();
        return 0;
    }
    if (w == "start" || w == "stop") {
        auto fn = w == "start" ? thiz->start : thiz->stop;
        return fn != nullptr ? fn(thiz) : 0;
    }
    if (w != "debug") return 0;
    ANLS_INFO("<%s> debug .....\n", "ANLS_pcConsole");
    PcPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is null!\n");
        pcHelp();
        return -1;
    }
    Cmd<anls::GnrlBody> msg;
    anls::fillGnrl(msg.body, argc, argv);
    post(p, IVF_TAG('G', 'N', 'R', 'L'), msg, "IVF_nodeExecute(GNRL) failed!\n");
    return 0;
}

uint8_t actionOf(uint32_t a) {
    switch (a) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 3:
            return 4;
        case 4:
            return 3;
        default:
            ANLS_WARN("[%s] unknown action %d\n", "ANLS_pcGetResult", static_cast<int>(a));
            return 0;
    }
}

void takeResult(PcPriv* p, const anls::CSection& s) {
    const auto* h = s.at<PcResultHead>(0);
    if ((h->flags & 1u) != 0) {
        p->caliHeight = h->camHeight;
        p->caliAngle = h->camAngle;
        p->caliFlags = h->flags;
    }
    VideoAnalysePacket& pk = p->packet;
    std::memset(&pk, 0, sizeof pk);
    OSA_TimeVal tv{};
    OSA_getTimeOfDay(&tv);
    pk.utc = tv.tv_sec;
    pk.utcMs = static_cast<uint16_t>(tv.tv_usec / 1000);
    pk.resultData = reinterpret_cast<void*>(static_cast<uintptr_t>(anls::nowMs()));
    pk.frameSeq = h->frameSeq;
    pk.events = p->events;
    pk.objects = p->objects;
    pk.svcWord1 = -1;
    pk.dataA = p->raw;
    // The event area lies between the head and the section's end; the raw data is its tail.
    uint32_t areaLen = s.length() - sizeof(PcResultHead);
    uint32_t raw = h->rawLen;
    if (raw > areaLen || raw > PC_RAW_BYTES) {
        uint32_t keep = areaLen < PC_RAW_BYTES ? areaLen : PC_RAW_BYTES;
        ANLS_WARN("raw data of %u bytes, %u kept\n", raw, raw > keep ? keep : raw);
        if (raw > keep) raw = keep;
    }
    std::memcpy(p->raw, s.data() + s.length() - raw, raw);
    pk.dataALen = raw;
    std::memset(p->events, 0, sizeof p->events);
    uint32_t events = h->eventNum < PC_EVENTS ? h->eventNum : PC_EVENTS;
    uint32_t at = sizeof(PcResultHead);
    for (uint32_t e = 0; e < events; ++e) {
        const auto* eh = s.at<PcEventHead>(at);
        if (eh == nullptr) {
            ANLS_WARN("event %u lies outside the section\n", e);
            break;
        }
        uint32_t n = s.fit(at + sizeof(PcEventHead), sizeof(PcObject), eh->objectNum);
        if (n != eh->objectNum)
            ANLS_WARN("%u objects announced, the section holds %u\n", eh->objectNum, n);
        uint32_t objAt = at + static_cast<uint32_t>(sizeof(PcEventHead));
        at = objAt + n * static_cast<uint32_t>(sizeof(PcObject));
        if (eh->ruleId == 0xff) {
            ANLS_WARN("Invalid ruleId:0xff!\n");
            continue;
        }
        VideoAnalyseEvent& ev = p->events[pk.eventNum];
        ev.ruleId = eh->ruleId;
        ev.ruleType = eh->ruleType;
        anls::writeAt<uint32_t>(ev.detail, 0, eh->word8);
        anls::writeAt<uint32_t>(ev.detail, 4, eh->word12);
        uint32_t taken = 0;
        for (uint32_t k = 0; k < n; ++k) {
            const auto* o = s.at<PcObject>(objAt + sizeof(PcObject) * k);
            if (o->action == 0) continue;
            if (taken >= PC_EVENT_OBJECTS || pk.objectNum >= PC_OBJECTS) {
                ANLS_WARN("objects beyond %d in an event or %d in a result dropped\n",
                          PC_EVENT_OBJECTS, PC_OBJECTS);
                break;
            }
            VideoAnalyseObject& ob = p->objects[pk.objectNum];
            std::memset(&ob, 0, sizeof ob);
            ob.id = o->id;
            ob.kind = 11;
            ob.released = actionOf(o->action);
            ob.x1 = o->box[0], ob.y1 = o->box[1], ob.x2 = o->box[2], ob.y2 = o->box[3];
            ob.cx = (ob.x1 + ob.x2) >> 1;
            ob.cy = (ob.y1 + ob.y2) >> 1;
            VideoAnalyseAttr& x = p->extras[pk.objectNum];
            std::memset(&x, 0, sizeof x);
            if (eh->ruleType == 142 || eh->ruleType == 29)
                anls::writeAt<uint32_t>(x.bytes, 0, o->value);
            if (eh->ruleType == 29) {
                anls::writeAt<uint32_t>(x.bytes, 4, o->word24);
                anls::writeAt<uint64_t>(x.bytes, 8, o->word32);
            }
            ob.attr = &x;
            p->ids[pk.eventNum][taken] = o->id;
            p->ptrs[pk.eventNum][taken] = &ob;
            ++taken;
            pk.objectNum++;
        }
        ANLS_INFO("ANLS_pcGetResult ruleId %d, ruleType %d, eventNum %d, manNum %d\n", eh->ruleId,
                  eh->ruleType, static_cast<int>(pk.eventNum), static_cast<int>(taken));
        ev.objectId = taken != 0 ? p->ids[pk.eventNum][0] : 0;
        ev.objNumOfEvent = static_cast<uint16_t>(taken);
        ev.objIds = p->ids[pk.eventNum];
        ev.objects = p->ptrs[pk.eventNum];
        pk.eventNum++;
    }
}

int ANLS_pcGetResult(VideoAnalyser* thiz, void* body) {
    if (thiz == nullptr || body == nullptr) {
        ANLS_WARN("Param Input Error\n");
        return -1;
    }
    PcPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("pPriv is NULL\n");
        return -1;
    }
    OSA_mutexLock(p->lock);
    anls::CFmmReader r;
    int rc = -1;
    if (r.open(body) != 0) {
        ANLS_ERR("%s", r.headerStatus() != 0    ? "IVF_fmmGetAhdr fail\n"
                       : r.sectionStatus() != 0 ? "IVF_fmmGetShdr fail\n"
                                                : "IVF_fmmCreate fail\n");
    } else if (!r.onlyId(0)) {
        ANLS_ERR("type wrong\n");
    } else {
        // The result is the block's last section.
        anls::CSection s = r.lastView(0);
        if (s.at<PcResultHead>(0) == nullptr) {
            ANLS_ERR("anlyRzt is null\n");
        } else {
            takeResult(p, s);
            rc = 0;
        }
    }
    if (r.close() != 0) {
        ANLS_ERR("IVF_fmmDelete fail\n");
        rc = -1;
    }
    OSA_mutexUnlock(p->lock);
    return rc;
}

int ANLS_pcGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* out) {
    PcPriv* p = privOf(thiz);
    if (thiz == nullptr || out == nullptr) {
        ANLS_ERR("Param Input Error\n");
        return -1;
    }
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is NULL!\n");
        return -1;
    }
    return anls::takePacket(p->lock, p->packet, p->head, out) == 0
               ? 0
               : (ANLS_ERR("Can't get invalid packet!\n"), -1);
}

}  // namespace

extern "C" int ANLS_pcCreate(void* node, void** object, void*) {
    if (node == nullptr || object == nullptr) {
        ANLS_ERR("param is NULL!\n");
        return -1;
    }
    auto* p = new (std::nothrow) PcPriv();
    if (p == nullptr) {
        ANLS_ERR("pPriv is NULL!\n");
        return -1;
    }
    p->node = static_cast<IVF_NODE*>(node);
    p->head.onResult = ANLS_pcGetResult;
    if (OSA_mutexCreate(0, &p->lock) != 0) {
        p->lock = nullptr;
        ANLS_ERR("OSA_mutexCreate fail\n");
        delete p;
        return -1;
    }
    VideoAnalyser* t =
        anls::newServiceTable("anlyz is NULL!\n", "OSA_memCalloc anlyz->videoanalyserEx Fail!\n");
    if (t == nullptr) {
        OSA_mutexDelete(p->lock);
        delete p;
        return -1;
    }
    p->table = t;
    t->priv = p;
    t->release = ANLS_pcRelease;
    t->setScene = ANLS_pcSetScene;
    t->setCalibrateArea = ANLS_pcSetCalibrateArea;
    t->setModuleConfig = ANLS_pcSetModuleConfig;
    t->getPacket = ANLS_pcGetPacket;
    t->releasePacket = ANLS_pcReleasePacket;
    t->console = ANLS_pcConsole;
    t->setRuleConfig = ANLS_pcSetRuleConfig;
    t->setClass = ANLS_pcSetClass;
    t->getCamHeightAngle = ANLS_pcGetHeightAngle;
    t->getVideoAnalyseState = ANLS_pcGetState;
    t->videoanalyserEx->setModuleConfigEx = ANLS_pcSetModuleConfigEx;
    ANLS_INFO("pc create OK!!!\n");
    *object = t;
    return 0;
}
