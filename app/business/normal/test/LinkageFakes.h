// Test doubles of the camera linkage (linkage manager, patrol linkage, PTZ tracker), which is
// not built yet: they record what the perimeter line asks and answer what a test sets.
#pragma once

#include <json/json.h>

#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/business/linkage/ZvopLinkageMgr.h"
#include "app/business/linkage/ZvopTrack.h"

namespace nltest {

struct LinkageRecord {
    std::mutex mutex;
    // Patrol: an object per channel below 32 while patrolExists.
    bool patrolExists = true;
    bool patrolEnabled = false;
    std::vector<std::string> patrolCalls;  // "init", "clean <id>", "start <id>", "stop"
    Json::Value patrolRules;               // the last initPatrolConfig document
    // PTZ tracker.
    bool trackAccepted = true;
    std::vector<int> trackChannels;
    std::vector<Json::Value> jsonTargets;
    std::vector<Zorvan::Intelli::TrackObjectRequest> boxTargets;
    // Linkage manager.
    std::vector<std::string>
        linkageCalls;  // "strategy <ch> <scene>", "dispatch", "stop <ch> <name>"
    bool hasStrategy = false;
    Json::Value dispatched;
    std::map<int, std::list<int>> mainSub;  // the master-to-slave channel table

    void reset();
    std::vector<std::string> patrol();
    std::vector<std::string> linkageManager();
};

LinkageRecord& linkage();
// A linkage manager whose members record into linkage() (the framework doubles' instance() is
// null: a test hands this one to the business it checks).
Zorvan::Intelli::CZvopLinkageMgr* linkageManager();

}  // namespace nltest
