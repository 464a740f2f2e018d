// The stand-in application adapter's linkage operations: track instances per scene, locate,
// relay and track commands that drive the slave channel's simulated head (platform/ptz), track
// results when a head arrives or a track ends, patrol capabilities, requests and events, the
// "masterSlaveGroup" service and the channel's own PTZ tracking; and the per-channel video
// analysis information ("Intelli::DevVideoAnalyse2"). Every call lands as one line of
// "platform.jsonl"; what the platform answers comes from the scenario's "appAdapter" and
// "devVideoAnalyse" (README.md). Results and patrol events arrive on the stand-in's own thread.
#pragma once

#include <json/json.h>

#include <string>

#include "platform/components/AppLinkage.h"
#include "platform/components/PlatformInterfaces.h"

namespace kv {
namespace platform {

namespace linkage {

using namespace Zorvan::AppIntelli;

bool interTrackOpen(const TrackOpenRecord* record, int scene);
bool interTrackClose(int scene);
bool interTrackLocate(const LocateCommand* command, int scene);
bool interTrackAttach(TrackResultProc proc, void* owner, int scene);
bool interTrackDetach(TrackResultProc proc, int scene);
bool interTrackAction(const Json::Value& command, int scene);
bool patrolInitChn(unsigned channel);
bool patrolGetChnCaps(unsigned channel, PatrolChnCaps* caps);
bool patrolSetLinkage(unsigned channel, const PatrolLinkageRequest* request);
bool patrolStopLinkage(unsigned channel);
bool patrolAttachEvent(unsigned channel, PatrolEventProc proc, void* owner);
bool patrolDetachEvent(unsigned channel);
bool callService(const std::string& service, const Json::Value& request, Json::Value& reply);
bool ptzOpen(const PtzOpenRecord* record, void** handle);
bool ptzClose(void** handle);
bool ptzTrackTarget(void* handle, const PtzTrackParam* param);
bool ptzTrackObject(void* handle, const Json::Value& target);

}  // namespace linkage

// The linkage operations of an application adapter class: the stand-in adapter derives from
// TLinkageAdapter<IIntelliAppAdapter>.
template <class Base>
class TLinkageAdapter : public Base {
public:
    using Base::Base;

    bool interTrackOpen(const Zorvan::AppIntelli::TrackOpenRecord* record, int scene) override {
        return linkage::interTrackOpen(record, scene);
    }
    bool interTrackClose(int scene) override { return linkage::interTrackClose(scene); }
    bool interTrackLocate(const Zorvan::AppIntelli::LocateCommand* command, int scene) override {
        return linkage::interTrackLocate(command, scene);
    }
    bool interTrackAttach(Zorvan::AppIntelli::TrackResultProc proc, void* owner,
                          int scene) override {
        return linkage::interTrackAttach(proc, owner, scene);
    }
    bool interTrackDetach(Zorvan::AppIntelli::TrackResultProc proc, int scene) override {
        return linkage::interTrackDetach(proc, scene);
    }
    bool PATROL_initChn(unsigned channel) override { return linkage::patrolInitChn(channel); }
    bool PATROL_getChnCaps(unsigned channel, Zorvan::AppIntelli::PatrolChnCaps* caps) override {
        return linkage::patrolGetChnCaps(channel, caps);
    }
    bool PATROL_setLinkage(unsigned channel,
                           const Zorvan::AppIntelli::PatrolLinkageRequest* request) override {
        return linkage::patrolSetLinkage(channel, request);
    }
    bool PATROL_stopLinkage(unsigned channel) override {
        return linkage::patrolStopLinkage(channel);
    }
    bool PATROL_attachEvent(unsigned channel, Zorvan::AppIntelli::PatrolEventProc proc,
                            void* owner) override {
        return linkage::patrolAttachEvent(channel, proc, owner);
    }
    bool PATROL_detachEvent(unsigned channel) override {
        return linkage::patrolDetachEvent(channel);
    }
    bool callService(const std::string& service, const Json::Value& request,
                     const Zorvan::Memory::CPacket& requestData, Json::Value& reply,
                     Zorvan::Memory::CPacket& replyData, int flag) override {
        (void)requestData;
        (void)replyData;
        (void)flag;
        return linkage::callService(service, request, reply);
    }
    bool PTZ_open(const Zorvan::AppIntelli::PtzOpenRecord* record, void** handle) override {
        return linkage::ptzOpen(record, handle);
    }
    bool PTZ_close(void** handle) override { return linkage::ptzClose(handle); }
    bool PTZ_trackTarget(void* handle, const Zorvan::AppIntelli::PtzTrackParam* param) override {
        return linkage::ptzTrackTarget(handle, param);
    }
    bool PTZ_trackObject(void* handle, const Json::Value& target) override {
        return linkage::ptzTrackObject(handle, target);
    }
    bool interTrackAction(const Json::Value& command, int scene) override {
        return linkage::interTrackAction(command, scene);
    }
};

// Registers "Intelli::DevVideoAnalyse2" (once per process). Each instance is made for the
// scenario of the moment: none when it lists the component as missing; the frame rate is read
// at each call.
void registerStandInDevVideoAnalyse();

// What the platform does on its own, for tests and the scenario: a track result for the
// callbacks attached to a scene, a patrol event for the channel's attached callback. Each is
// delivered on the stand-in's thread; the call waits (at most 5 s) until it was. False when
// nothing was attached.
bool sendTrackResult(int scene, const Zorvan::AppIntelli::TrackResult& result);
bool sendPatrolEvent(unsigned channel, unsigned type, const std::string& text);

// Waits (at most timeoutMs) until nothing is pending on the stand-in's thread: heads on their
// way, results and patrol events still due. False when something still is.
bool waitLinkageIdle(int timeoutMs);
// Drops what is still pending (results, patrol events) and closes every track instance and PTZ
// handle; attached callbacks stay (their owners detach them).
void resetStandInLinkage();

}  // namespace platform
}  // namespace kv
