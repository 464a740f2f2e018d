// A fake analysis service layer for the analyser framework's tests: getVideoAnalyseManager and
// createVideoAnalyser of this file replace the real ones in the test binaries that link it. Each
// video analyser records the operations called on it and answers the status a test sets; its
// result packets are queued for polling or delivered through the creation record's callbacks.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/anls/VideoAnalyse.h"

namespace antest {

struct FakeVideoAnalyser {
    VideoAnalyser table;
    VideoAnalyserEx ex;
    VideoAnalyseDesc desc;
    int index = 0;
    bool released = false;

    std::mutex mutex;
    std::vector<std::string> calls;
    std::map<std::string, int> status;  // per operation; 0 when unset
    std::deque<VideoAnalysePacket> packets;
    int releasedPackets = 0;
    bool fillSequenceOnly = false;  // getPacket writes only the frame sequence of the block
    uint8_t sceneType = 255;
    uint64_t lastA = 0, lastB = 0;  // packed points, region words
    uint32_t lastU = 0;             // the last 32-bit argument
    uint32_t lastChannel = 0;       // the channel of the last calibration test
    uint32_t timeSent = 0;          // the seconds of the last setTime
    std::vector<uint8_t> ptzLocks;  // byte 0 of every PTZ-lock record
    float calibrateLength = 12.5f;
    int32_t roiCount = 7;
    // When set, the region handed to the vehicle count is copied as x, y pairs (its callers
    // elsewhere hand words that are no points).
    bool copyRoiPoints = false;
    std::vector<int32_t> roiPoints;
    uint32_t analyseState = 1;
    std::vector<uint8_t> ruleBlocks;  // the blocks of the last setRuleConfig, byte for byte
    // The first objectBytes bytes of each object of the last setAnalyseObject (0: none kept).
    size_t objectBytes = 0;
    std::vector<uint8_t> lastObjects;

    int count(const std::string& op);
    void setStatus(const std::string& op, int value);
    // Queues a packet for getPacket (polling mode).
    void push(const VideoAnalysePacket& packet);
    // Hands a packet to the creation record's callbacks (callback mode).
    int deliverRealTime(VideoAnalysePacket* packet);
    int deliverNotRealTime(VideoAnalysePacket* packet);
};

struct FakeAnls {
    std::mutex mutex;
    uint32_t channels = 4;
    uint32_t analyserNum = 32;
    uint32_t packetType = 2;  // 2: callbacks
    bool managerMissing = false;
    bool costOpMissing = false;  // the manager handed out has no cost operation
    bool costCountZero = false;  // the cost operation reports 0 records with its table
    bool createFails = false;
    std::set<std::string> absent;  // operations the next analysers leave empty
    std::vector<VideoAnalyseCost> costs;
    std::vector<FakeVideoAnalyser*> analysers;  // in creation order, released ones too
    // The supported scenes the manager's channel capability lists per channel (none when unset).
    std::map<uint32_t, std::vector<ANLS_CAPS_SCENE>> channelScenes;

    // The defaults: four channels, callbacks, the default service table's costs for each.
    void reset();
    FakeVideoAnalyser* last();
    size_t created();
};

FakeAnls& fakeAnls();
VideoAnalyseCost costEntry(uint8_t channel, uint8_t scene, std::initializer_list<int> values);

}  // namespace antest
