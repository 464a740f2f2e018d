// The vehicle density and queue service object: road and parking region rules, calibration lines
// and the synchronous vehicle-number query as commands; per region one object and up to two
// alarm events.
#include "app/anls/tds_service.h"

#include <cstring>

#include "app/anls/AnlsLog.h"
#include "app/anls/SceneRecords.h"

namespace {

using anls::Cmd;

struct TdsPriv : anls::SvcCore {
    VideoAnalyseEvent events[TDS_MAX_RULES];
    VideoAnalyseObject objects[TDS_MAX_RULES];
    TdsRegionBlock blocks[TDS_MAX_RULES];
};

TdsPriv* privOf(VideoAnalyser* t) {
    return anls::privAs<TdsPriv>(t);
}

int ANLS_tdsSetScene(VideoAnalyser* thiz, const void* scene) {
    if (thiz == nullptr || scene == nullptr) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    TdsPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is NULL!\n");
        return -1;
    }
    ANLS_INFO("ANLS_tdsSetScene %d, hNode %p\n", *static_cast<const uint8_t*>(scene),
              static_cast<void*>(p->node));
    Cmd<uint8_t[16]> msg;
    return anls::postCmd(p->node, IVF_TAG('I', 'S', 'C', 'E'), msg,
                         "IVF_nodeExecute(ISCE) failed!\n");
}

int ANLS_tdsSetCalibrateArea(VideoAnalyser* thiz, uint32_t count, const void* areas) {
    if (thiz == nullptr || count != 1 || areas == nullptr) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    const auto* area = static_cast<const Zorvan::Intelli::CalibrateAreaStruct*>(areas);
    if (area->staffNumber >= 5 || (area->staffNumber != 0 && area->staffs == nullptr)) {
        ANLS_ERR("staffCount error !\n");
        return -1;
    }
    TdsPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is NULL!\n");
        return -1;
    }
    Cmd<TdsCaliBody> msg;
    msg.body.lineNum = area->staffNumber;
    for (uint32_t j = 0; j < area->staffNumber; ++j) {
        const auto& s = area->staffs[j];
        auto& l = msg.body.lines[j];
        l.x1 = static_cast<uint32_t>(s.startX), l.y1 = static_cast<uint32_t>(s.startY);
        l.x2 = static_cast<uint32_t>(s.endX), l.y2 = static_cast<uint32_t>(s.endY);
        ANLS_INFO("caliline[%d]->> start(%d, %d) to end(%d, %d)\n", static_cast<int>(j), s.startX,
                  s.startY, s.endX, s.endY);
    }
    return anls::postCmd(p->node, IVF_TAG('S', 'C', 'A', 'L'), msg,
                         "IVF_nodeExecute(SCAL) failed!\n") == 0
               ? 0
               : -1;
}

int ANLS_tdsSetRoiRegion(VideoAnalyser* thiz, void* first, void* second, void* vehicleNum) {
    if (thiz == nullptr || vehicleNum == nullptr) {
        ANLS_WARN("Parameter is NULL!\n");
        return -1;
    }
    TdsPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_WARN("thiz->priv is null!\n");
        return -1;
    }
    Cmd<TdsRoiBody> msg;
    msg.body.first = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(first));
    msg.body.second = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(second));
    if (anls::executeCmd(p->node, IVF_TAG('T', 'C', 'A', 'L'), msg,
                         "IVF_nodeExecute(TCAL) failed!\n") != 0)
        return -1;
    *static_cast<uint32_t*>(vehicleNum) = msg.body.vehicleNum;
    ANLS_INFO("dynamic frame VehNum : %d\n", static_cast<int>(msg.body.vehicleNum));
    return 0;
}

// Copies n {int32 x, int32 y} points (at most 32); false when there are more. A point line with
// two index fields ("j:%u point[%u]") names the point's index in both.
bool copyPoints(int32_t (*out)[2], uint32_t* outNum, uint32_t n, const void* pts,
                const char* logHead, const char* logPoint, bool twoIndexes = false) {
    if (n > TDS_MAX_POINTS) return false;
    if (pts == nullptr) n = 0;
    *outNum = n;
    ANLS_INFO(logHead, n);
    for (uint32_t j = 0; j < n; ++j) {
        std::memcpy(out[j], static_cast<const uint8_t*>(pts) + 8 * j, sizeof out[j]);
        if (twoIndexes) {
            ANLS_DBG(logPoint, j, j, out[j][0], out[j][1]);
        } else {
            ANLS_DBG(logPoint, j, out[j][0], out[j][1]);
        }
    }
    return true;
}

int ANLS_tdsSetRuleConfig(VideoAnalyser* thiz, uint32_t count, const void* rules) {
    if (thiz == nullptr || (count != 0 && rules == nullptr)) {
        ANLS_ERR("Params Error: rules: %p, count: %d, thiz: %p\n", rules, static_cast<int>(count),
                 static_cast<void*>(thiz));
        return -1;
    }
    TdsPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_WARN("thiz->priv is null!\n");
        return -1;
    }
    ANLS_INFO("rulecount : %d\n", static_cast<int>(count));
    if (count > TDS_MAX_RULES)
        ANLS_WARN("%u density rules, the first %d are sent\n", count, TDS_MAX_RULES);
    uint32_t n = count > TDS_MAX_RULES ? TDS_MAX_RULES : count;
    auto* msg = new (std::nothrow) Cmd<TdsRuleBody>();
    if (msg == nullptr) {
        ANLS_ERR("Tds rule message: no memory\n");
        return -1;
    }
    uint32_t accepted = 0;
    int rc = 0;
    for (uint32_t k = 0; k < n && rc == 0; ++k) {
        const auto* r = static_cast<const uint8_t*>(rules) + 512 * k;
        TDS_RULE_ENTRY& w = msg->body.rules[k];
        ANLS_INFO("Tds ruleID %d, ruleType: %d\n", r[0], r[2]);
        ANLS_INFO("cfg: %d %d %d\n", r[0], r[2], r[1]);
        w.ruleId = r[0];
        w.ruleType = r[2];
        w.enable = r[1];
        bool park = r[2] == TDS_RULE_PARK;
        if (!park && r[2] != TDS_RULE_ROAD) {
            ANLS_WARN("ruleType error\n");
            continue;
        }
        uint32_t dn = anls::readAt<uint32_t>(r, 32);
        if (!copyPoints(
                w.detect, &w.detectNum, dn, anls::readAt<const void*>(r, 40),
                park ? "park detectionRegion pointNum %u\n" : "road detectionRegion pointNum %u\n",
                park ? "point[%d](%d,%d)\n" : "point[%u](%d,%d)\n")) {
            ANLS_ERR("detection region of %u points, at most %d\n", dn, TDS_MAX_POINTS);
            rc = -1;
            break;
        }
        // A rule whose ROI region is out of range still fills its record; it is not counted.
        uint32_t rn = anls::readAt<uint32_t>(r, 48);
        bool roiOk = rn >= 3 && rn <= TDS_MAX_POINTS;
        if (!roiOk)
            ANLS_WARN(park ? "detectRegion config error! pointNumber is %u\n"
                           : "detectRegion config error! pointNumber is %d\n",
                      rn);
        else
            copyPoints(w.roi, &w.roiNum, rn, anls::readAt<const void*>(r, 56),
                       park ? "park roiRegion pointNum %u\n" : "road roiRegion pointNum %u\n",
                       park ? "j:%u point[%u](%d,%d)\n" : "point[%u](%d,%d)\n", park);
        w.carNumberEnable = anls::readAt<uint16_t>(r, 72);
        if (park) {
            w.carNumberThreshold = anls::readAt<uint16_t>(r, 74);
            uint32_t interval = anls::readAt<uint32_t>(r, 76);
            w.alarmInterval = interval;
            ANLS_INFO("park carNumberEnable =  %d, carNumberThreshold = %d, alarmInterval = %d\n",
                      w.carNumberEnable, w.carNumberThreshold, static_cast<int>(interval));
        } else {
            w.road.minDuration = anls::readAt<uint16_t>(r, 74);
            w.carNumberThreshold = anls::readAt<uint16_t>(r, 76);
            w.road.carQueueEnable = anls::readAt<uint16_t>(r, 78);
            w.carQueueThreshold = anls::readAt<uint16_t>(r, 80);
            w.roadAlarmInterval = anls::readAt<uint32_t>(r, 84);
            ANLS_INFO(
                "road :carNumberEnable = %d, carNumberThreshold = %d,minDuration = %d, "
                "carQueueEnable = %d, "
                "carQueueThreshold = %d, alarmInterval = %d\n",
                w.carNumberEnable, w.carNumberThreshold, w.road.minDuration, w.road.carQueueEnable,
                w.carQueueThreshold, static_cast<int>(w.roadAlarmInterval));
        }
        if (roiOk) ++accepted;
    }
    if (rc == 0) {
        msg->body.count = accepted;
        rc = anls::postCmd(p->node, IVF_TAG('I', 'S', 'E', 'T'), *msg,
                           "IVF_nodeExecute(ISET) failed!\n");
    }
    delete msg;
    return rc;
}

int ANLS_tdsResult(VideoAnalyser* thiz, void* body) {
    TdsPriv* p = privOf(thiz);
    if (thiz == nullptr || body == nullptr || p == nullptr) {
        ANLS_WARN("Param Input Error\n");
        return -1;
    }
    OSA_mutexLock(p->lock);
    anls::CFmmReader fmm;
    int rc = fmm.open(body);
    anls::CSection res = fmm.view(0);
    fmm.close();
    const auto* h = res.at<TdsResultHead>(0);
    if (rc != 0 || h == nullptr) {
        ANLS_ASSERT_LOG();
        OSA_mutexUnlock(p->lock);
        return -1;
    }
    VideoAnalysePacket& pk = p->packet;
    anls::beginPacket(pk, h->frameSeq, anls::nowMs());
    pk.svcWord1 = 0;
    pk.objects = p->objects;
    pk.events = p->events;
    std::memset(p->objects, 0, sizeof p->objects);
    std::memset(p->events, 0, sizeof p->events);
    uint32_t n = anls::cutCount(h->regionNum, TDS_MAX_RULES, "density regions");
    n = anls::cutCount(n, res.fit(TDS_RESULT_HEAD, sizeof(TdsRegion), n),
                       "density regions in the section");
    uint32_t ev = 0;
    auto addEvent = [&](const TdsRegion& g, uint32_t flagAt, uint32_t countAt, uint32_t value) {
        if (ev >= TDS_MAX_RULES) {
            ANLS_WARN("density alarm of rule %u dropped: %d events at most\n", g.ruleId,
                      TDS_MAX_RULES);
            return;
        }
        VideoAnalyseEvent& e = p->events[ev++];
        e.ruleId = static_cast<uint8_t>(g.ruleId);
        e.ruleType = static_cast<uint8_t>(g.ruleType);
        anls::writeAt<uint8_t>(&e, flagAt, 1);
        anls::writeAt<uint32_t>(&e, countAt, value);
    };
    for (uint32_t k = 0; k < n; ++k) {
        TdsRegion g;
        std::memcpy(&g, res.data() + TDS_RESULT_HEAD + sizeof g * k, sizeof g);
        VideoAnalyseObject& o = p->objects[k];
        o.id = g.ruleId;
        o.kind = static_cast<uint8_t>(g.ruleType);
        TdsRegionBlock& b = p->blocks[k];
        std::memset(&b, 0, sizeof b);
        b.state[0] = g.state[0], b.state[1] = g.state[1];
        b.vehicleNum = g.vehicleNum;
        b.queueLen = g.queueLen;
        o.attr = reinterpret_cast<VideoAnalyseAttr*>(&b);
        if (g.vehicleAlarm != 0) {
            addEvent(g, TDS_EVENT_VEH_FLAG, TDS_EVENT_VEH_COUNT, g.vehicleNum);
            OSA_logWriteV2(OSA_LOG_TRACE, ANLS_MOD, __FILE__, __LINE__, "alrmVeh : %d %d %d\n",
                           static_cast<int>(g.ruleId), static_cast<int>(g.ruleType),
                           static_cast<int>(g.vehicleNum));
        }
        if (g.queueAlarm != 0) {
            addEvent(g, TDS_EVENT_QUEUE_FLAG, TDS_EVENT_QUEUE_COUNT, g.queueLen);
            OSA_logWriteV2(OSA_LOG_TRACE, ANLS_MOD, __FILE__, __LINE__, "alrmQue : %d %d %d\n",
                           static_cast<int>(g.ruleId), static_cast<int>(g.ruleType),
                           static_cast<int>(g.queueLen));
        }
    }
    pk.objectNum = n;
    pk.eventNum = ev;
    OSA_mutexUnlock(p->lock);
    return 0;
}

int ANLS_tdsGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* packet) {
    if (thiz == nullptr) {
        ANLS_ERR("thiz is NULL!\n");
        return -1;
    }
    TdsPriv* p = privOf(thiz);
    if (p == nullptr || packet == nullptr) {
        ANLS_ERR("thiz->priv is NULL!\n");
        return -1;
    }
    anls::handOutPacket(*p, packet, true);
    return 0;
}

int ANLS_tdsRelease(VideoAnalyser* thiz) {
    return anls::releaseSvc<TdsPriv>(thiz, "thiz is NULL!\n", "thiz->priv is NULL!\n");
}

}  // namespace

extern "C" int ANLS_tdsCreate(void* node, void** object, void*) {
    if (object == nullptr) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    TdsPriv* p = anls::newSvc<TdsPriv>(node, "ANLS_tdsCreate: allocation failed\n", true);
    if (p == nullptr) return -1;
    p->head.onResult = ANLS_tdsResult;
    ANLS_INFO("ANLS_tdsCreate pPriv->hNode %p, hNode %p\n", static_cast<void*>(p->node), node);
    VideoAnalyser* t = p->table;
    t->release = ANLS_tdsRelease;
    t->setScene = ANLS_tdsSetScene;
    t->setCalibrateArea = ANLS_tdsSetCalibrateArea;
    t->getPacket = ANLS_tdsGetPacket;
    t->setRuleConfig = ANLS_tdsSetRuleConfig;
    t->setTdsRoiRegion = ANLS_tdsSetRoiRegion;
    ANLS_INFO(
        "[%s] priv %p, setScene %p, setRuleConfig %p, setCalibrateArea %p, pAnalyser %p "
        "anlyz->setTdsRoiRegion %p\n",
        "ANLS_tdsCreate", t->priv, reinterpret_cast<void*>(t->setScene),
        reinterpret_cast<void*>(t->setRuleConfig), reinterpret_cast<void*>(t->setCalibrateArea),
        static_cast<void*>(t), reinterpret_cast<void*>(t->setTdsRoiRegion));
    *object = t;
    return 0;
}
