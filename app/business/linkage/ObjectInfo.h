// The history of one analysed object for the object-detect linkage strategy: its positions with
// their times, how many results it was missing from, and what its events said. Every operation
// takes the object's own mutex except the three that rely on the caller's lock (the strategy's
// map lock): addMissCount, getMissCount and findPositionByTime.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Intelli {

// One position: a rectangle of the 1024 grid, its time and the object's 8 extra bytes.
struct PositionEntry {
    int32_t left, top, right, bottom;
    int64_t time;
    uint64_t extra;
};

class CObjectInfo {
public:
    CObjectInfo();
    CObjectInfo(const CObjectInfo&) = delete;
    CObjectInfo& operator=(const CObjectInfo&) = delete;

    void setObjectId(uint32_t id);
    uint32_t getObjectId();
    void setTrackFlag(bool flag);
    bool getTrackFlag();
    void setSnapFlag(bool flag);
    bool getSnapFlag();
    void setDetectMask(int mask);
    void setEnableSnap(bool enable);
    bool getEnableSnap();
    void setAction(int action);
    int getAction();
    void setObjectType(int type);
    int getObjectType();

    // -1 resets the count, any other n adds n.
    void addMissCount(int n);
    int getMissCount() const;
    // Keeps the first value of a key: false when the key is there already.
    bool setEventValue(uint32_t key, int value);

    void addPosition(const PositionEntry& entry);
    size_t getPositionCount();
    // Copies the last min(n, count) entries into out, oldest first; how many.
    size_t getLastPositions(PositionEntry* out, size_t n);
    // The oldest entry whose time lies within t - 50 .. t + 50.
    bool findPositionByTime(PositionEntry& out, int64_t t) const;
    // out[0]: the direction the object moves in (1 sideways, 2 down, 3 up; unchanged when fewer
    // than eight positions are known), out[1]: how far its centre is from the edge it moves to.
    void getNearDistanceByMove(int out[2], int width, int height);

private:
    std::map<uint32_t, int> m_eventValues;
    uint32_t m_objectId;
    bool m_trackFlag;
    bool m_snapFlag;
    int m_detectMask;
    bool m_enableSnap;
    Infra::CMutex m_mutex;
    std::vector<PositionEntry> m_positions;
    int m_missCount;
    int m_action;
    int m_objectType;
};

}  // namespace Intelli
}  // namespace Zorvan
