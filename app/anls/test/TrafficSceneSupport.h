// A traffic scene record for the tests of the traffic services: lanes with their lines, speed
// limits, the calibration words, the province prefix, people areas and the road boundaries, all
// owned by the record's holder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/anls/ModuleRecords.h"
#include "app/anls/SceneRecords.h"

namespace anlstest {

using Zorvan::Intelli::AlgPoint;
using Zorvan::Intelli::SceneLane;
using Zorvan::Intelli::ScenePolyline;
using Zorvan::Intelli::SceneSpeedLimit;
using Zorvan::Intelli::SceneStruct;
using Zorvan::Intelli::SceneTrafficDetail;

struct LineStore {
    std::vector<AlgPoint> pts;
    ScenePolyline line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t n = 2) {
        pts.reserve(1024);
        size_t at = pts.size();
        pts.push_back({x1, y1});
        pts.push_back({x2, y2});
        for (uint32_t i = 2; i < n; ++i) pts.push_back({x2, y2});
        return ScenePolyline{n, &pts[at]};
    }
};

// A traffic scene of n lanes; lane i has all six lines unless `bare` (only left, right, detect).
struct TrafficScene {
    TrafficScene(const TrafficScene&) = delete;  // the record points into its own members
    TrafficScene& operator=(const TrafficScene&) = delete;
    SceneStruct s{};
    std::vector<SceneLane> lanes;
    std::vector<SceneSpeedLimit> speeds;
    std::vector<ScenePolyline> areas;
    ScenePolyline left{}, right{};
    LineStore store;
    std::string province = "\xe4\xba\xac\xe6\xb4\xa5";  // two characters of three bytes
    TrafficScene(uint8_t code, uint32_t n, bool bare) : lanes(n), speeds(n) {
        s.type = code;
        s.trackFrameMode = 3;
        SceneTrafficDetail& t = s.detail.traffic;
        for (uint32_t i = 0; i < n; ++i) {
            SceneLane& l = lanes[i];
            l.laneNumber = static_cast<int8_t>(i + 1);
            l.directionMask = 5;
            l.afterDetectLine = 9;
            l.leftLineType = 1;
            l.rightLineType = 2;
            l.leftLine = store.line(10, 900, 20, 100 + static_cast<int32_t>(i));
            l.rightLine = store.line(30, 100, 40, 900);
            l.detectLine = store.line(50, 60, 70, 80);
            if (!bare) {
                l.preLine = store.line(1, 2, 3, 4);
                l.postLine = store.line(5, 6, 7, 8);
                l.stopLine = store.line(11, 12, 13, 14);
            }
            speeds[i] = SceneSpeedLimit{};
            speeds[i].laneNumber = static_cast<uint8_t>(i + 1);
            speeds[i].maxSpeed = 100, speeds[i].minSpeed = 20, speeds[i].smallCarMaxSpeed = 120;
            speeds[i].smallCarMinSpeed = 30;
        }
        if (n > 0) speeds[0] = SceneSpeedLimit{};  // all zero
        if (n > 1) speeds[1].differCarSize = 1;
        t.laneNumber = static_cast<uint8_t>(n);
        t.lanes = lanes.data();
        t.speedLimits = speeds.data();
        t.cameraHeight = 650, t.cameraDistance = 12, t.nearPoint = 300, t.farPoint = 900;
        t.nearDistance = 10.257f, t.farDistance = 80.5f;
        t.hangingWordPlate = 1;
        t.provincePrefix = province.c_str();
        t.countryArea = "CHNX-more";
        areas.push_back(store.line(1, 1, 2, 2, 40));
        areas.resize(5, store.line(3, 3, 4, 4));
        t.peopleDetectAreaNumber = 5;
        t.peopleDetectArea = areas.data();
        left = store.line(100, 200, 300, 400);
        right = store.line(500, 600, 700, 800);
        t.leftBoundary = &left;
        t.rightBoundary = &right;
    }
};

}  // namespace anlstest
