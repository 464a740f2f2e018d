// The face library server's interface, as the face analysis line, the passer-by library and the
// object analysis event handler call it, and the component name under which the server is made
// ("Intelli::FaceRecognitionServerRtt", class id "Local"). Operations the server does not offer
// set the last error 0x10030010 and return false.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <list>
#include <string>

#include "shared/base/Component.h"
#include "shared/base/LastError.h"
#include "shared/base/Packet.h"

namespace Zorvan {
namespace Intelli {

class IFaceRecognitionServerRtt : public Component::IUnknown {
public:
    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IFaceRecognitionServerRtt* create() = 0;
        static const char* iid() { return "Intelli::FaceRecognitionServerRtt"; }
    };

    enum { notImplemented = 0x10030010 };

    virtual bool getCaps(Json::Value& reply) { return reserved(&reply); }
    virtual bool reserved7() { return reserved<void>(); }
    virtual bool createGroup(const Json::Value& group, std::string& groupId) {
        return reserved(&group, &groupId);
    }
    virtual bool modifyGroup(const Json::Value& group) { return reserved(&group); }
    virtual bool deleteGroup(const std::string& groupId) { return reserved(&groupId); }
    virtual bool findGroup(const std::string& groupId, Json::Value& list) {
        return reserved(&groupId, &list);
    }
    virtual bool getGroupSpaceInfo(Json::Value& reply) { return reserved(&reply); }
    virtual bool getGroup(Json::Value& reply) { return reserved(&reply); }
    virtual bool setGroup(const Json::Value& params) { return reserved(&params); }
    virtual bool putDisposition(const Json::Value& params, Json::Value& report) {
        return reserved(&params, &report);
    }
    virtual bool deleteDisposition(const Json::Value& params, Json::Value& report) {
        return reserved(&params, &report);
    }
    virtual bool multiAppend(const Json::Value& persons, const Json::Value& info,
                             const std::list<Memory::CPacket>& pictures, Json::Value& reply) {
        return reserved(&persons, &info, &pictures, &reply);
    }
    virtual bool deletePerson(const Json::Value& person) { return reserved(&person); }
    virtual bool modifyPerson(const Json::Value& person, const Memory::CPacket& picture) {
        return reserved(&person, &picture);
    }
    virtual bool reAbstract(const Json::Value& persons) { return reserved(&persons); }
    virtual bool groupReAbstract(const Json::Value& groupIds, uint32_t token) {
        return reserved(&groupIds, &token);
    }
    virtual bool stopGroupReAbstract(uint32_t token) { return reserved(&token); }
    virtual bool stopReAbstract() { return reserved<void>(); }
    virtual bool startFind(const Json::Value& params, uint32_t& token, int& totalCount) {
        return reserved(&params, &token, &totalCount);
    }
    virtual bool doFind(const Json::Value& condition, Json::Value& results, Json::Value& pictures,
                        std::list<Memory::CPacket>& packets) {
        return reserved(&condition, &results, &pictures, &packets);
    }
    virtual bool stopFind(uint32_t token) { return reserved(&token); }
    virtual bool deleteByUID(const Json::Value& uids, Json::Value& reply) {
        return reserved(&uids, &reply);
    }
    virtual bool getAppendToken(uint32_t& token) { return reserved(&token); }
    virtual bool downloadPiece(const std::string& fileName, uint32_t offset, uint32_t needLength,
                               uint64_t& fileLength, Memory::CPacket& packet) {
        return reserved(&fileName, &offset, &needLength, &fileLength, &packet);
    }
    virtual bool modifyPersonByToken(const Json::Value& person, const Json::Value& info,
                                     const Memory::CPacket& picture) {
        return reserved(&person, &info, &picture);
    }
    virtual bool init() { return reserved<void>(); }

protected:
    ~IFaceRecognitionServerRtt() override = default;

private:
    template <class... T>
    static bool reserved(const T*...) {
        Infra::setLastError(notImplemented);
        return false;
    }
    template <class T>
    static bool reserved() {
        Infra::setLastError(notImplemented);
        return false;
    }
};

}  // namespace Intelli
}  // namespace Zorvan
