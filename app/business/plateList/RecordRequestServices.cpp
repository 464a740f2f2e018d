// The request services of the record lists: "RecordUpdater" edits a list, "RecordFinder" searches
// one page by page, "RecordUpdaterComprehensive" moves plates between the plate lists. Each
// resolves the list a request addresses, calls one operation of its record component and puts
// the result into the reply; the handlers keep no state of their own.
#include <cstring>

#include "app/analyser/FrameworkLog.h"
#include "app/business/plateList/RecordUpdaterComprehensive.h"
#include "app/business/plateList/RecordUpdaterInternal.h"
#include "app/business/plateList/RecordUpdaterV2.h"
#include "app/business/plateList/TrafficBlackRedList.h"
#include "app/config/JsonAccess.h"
#include "shared/base/Packet.h"

namespace Zorvan {
namespace Intelli {

namespace {

using namespace Manager;
using RecordDetail::styled;

const char* const kFinderMethods[] = {"RecordFinder.factory.create", "RecordFinder.getCaps",
                                      "RecordFinder.startFind",      "RecordFinder.doFind",
                                      "RecordFinder.doSeekFind",     "RecordFinder.stopFind",
                                      "RecordFinder.getQuerySize"};

const char* const kUpdaterMethods[] = {"RecordUpdater.import",
                                       "RecordUpdater.insert",
                                       "RecordUpdater.insertEx",
                                       "RecordUpdater.get",
                                       "RecordUpdater.getEx",
                                       "RecordUpdater.update",
                                       "RecordUpdater.updateEx",
                                       "RecordUpdater.remove",
                                       "RecordUpdater.removeEx",
                                       "RecordUpdater.clear",
                                       "RecordUpdater.importFile",
                                       "RecordUpdater.getFileImportState",
                                       "RecordUpdater.getFileImportData",
                                       "RecordUpdater.exportFile",
                                       "RecordUpdater.exportAsyncFile",
                                       "RecordUpdater.getFileExportState",
                                       "RecordUpdater.getSchema",
                                       "RecordUpdater.exportFileEncrypt",
                                       "RecordUpdater.importFileEncrypt",
                                       "RecordUpdater.uploadFile",
                                       "RecordUpdater.downloadTemplate",
                                       "RecordUpdater.exportAsyncFileByConditon"};

const char* const kComprehensiveMethods[] = {"RecordComprehensive.blockAllowRoleSwitch"};

template <size_t N>
void listMethods(const char* const (&names)[N], Json::Value& reply) {
    Json::Value* method = jsonMakeMember(reply, "method");
    if (method == nullptr) return;
    if (!method->isArray()) *method = Json::Value(Json::arrayValue);
    for (const char* name : names) method->append(name);
}

// The request as the log shows it: the key of an encryption record is never written out.
std::string logged(const Json::Value& request) {
    if (!jsonHas(jsonMember(jsonMember(request, "params"), "encrypt"), "key"))
        return styled(request);
    Json::Value copy = request;
    copy["params"]["encrypt"]["key"] = "******";
    return styled(copy);
}

// The encryption record of a request; false (0x1101001D) when a text does not fit its field.
bool encryptInfoOf(const Json::Value& params, RecordFileEncryptInfo& info) {
    std::memset(&info, 0, sizeof info);
    const Json::Value& encrypt = jsonMember(params, "encrypt");
    const std::string scheme = jsonText(jsonMember(encrypt, "scheme"));
    const std::string key = jsonText(jsonMember(encrypt, "key"));
    if (scheme.size() > sizeof info.scheme || key.size() > sizeof info.key) {
        APP_LOG(3, "appwarn encryption scheme of %u or key of %u bytes is too long\n",
                static_cast<unsigned>(scheme.size()), static_cast<unsigned>(key.size()));
        Infra::setLastError(managerErrorParamsInvalid);
        return false;
    }
    std::memcpy(info.scheme, scheme.data(), scheme.size());
    std::memcpy(info.key, key.data(), key.size());
    return true;
}

void setReply(Json::Value& reply, const char* name, const Json::Value& value) {
    if (Json::Value* member = jsonMakeMember(reply, name)) *member = value;
}

// The reasons of refusals that no record component gives: the client learns them from the log.
void sayNoList(const char* service, const std::string& method, const Json::Value& request) {
    const Json::Value& name = jsonMember(jsonMember(request, "params"), "name");
    if ((method == "uploadFile" || method == "downloadTemplate") && name.isString())
        APP_LOG(3, "appwarn %s.%s: \"name\" %s is no record list\n", service, method.c_str(),
                jsonCompact(name).c_str());
    else
        APP_LOG(3,
                "appwarn %s.%s addresses no record list: \"object\" is %s, not the id of a list "
                "(\"factory.instance\" answers them)\n",
                service, method.c_str(), jsonCompact(jsonMember(request, "object")).c_str());
}

void sayNoListNamed(const char* service, const std::string& method, const Json::Value& params) {
    APP_LOG(3, "appwarn %s.%s: no record list is named %s\n", service, method.c_str(),
            jsonCompact(jsonMember(params, "name")).c_str());
}

void sayNoMethod(const char* service, const std::string& method) {
    APP_LOG(3, "appwarn %s does not serve \"%s\"\n", service, method.c_str());
}

}  // namespace

void CTrafficBlackRedList::registerServices() {
    m_relay = Component::getComponentInstance<AppIntelli::IRPCServerRelay>(
        Component::ClassID::local, Component::ServerInfo::none);
    if (!m_relay) {
        APP_LOG(3,
                "appwarn CTrafficBlackRedList no request relay, the record services are not "
                "offered\n");
        return;
    }
    APP_LOG(4, "appinfo CTrafficBlackRedList setServiceProc\n");
    using namespace std::placeholders;
    const struct {
        const char* service;
        bool (CTrafficBlackRedList::*handler)(int, const std::string&, const std::string&,
                                              const Json::Value&, const BPTool::CBinaryData&,
                                              Json::Value&, BPTool::CBinaryData&);
    } services[] = {
        {"RecordUpdater", &CTrafficBlackRedList::frServerFunc},
        {"RecordFinder", &CTrafficBlackRedList::frServerFindFunc},
        {"RecordUpdaterComprehensive", &CTrafficBlackRedList::frComprehensiveServerFunc},
    };
    for (const auto& s : services) {
        if (!m_relay->setServiceProc(s.service,
                                     std::bind(s.handler, this, _1, _2, _3, _4, _5, _6, _7)))
            APP_LOG(3, "appwarn setServiceProc %s failed\n", s.service);
    }
}

std::string CTrafficBlackRedList::listNameOf(const Json::Value& request) const {
    const Json::Value& object = jsonMember(request, "object");
    if (!object.isUInt()) return std::string();
    auto found = m_objectNameMap.find(object.asUInt());
    std::string name = found != m_objectNameMap.end() ? found->second : std::string();
    APP_LOG(4, "appinfo name:%s\n", name.c_str());
    return name;
}

uint32_t CTrafficBlackRedList::objectIdOf(const std::string& name) const {
    for (const auto& entry : m_objectNameMap)
        if (entry.second == name) return entry.first;
    return 0;
}

bool CTrafficBlackRedList::frServerFunc(int, const std::string&, const std::string& method,
                                        const Json::Value& request, const BPTool::CBinaryData& data,
                                        Json::Value& reply, BPTool::CBinaryData& replyData) {
    APP_LOG(4, "appinfo frServerFunc %s %s\n", method.c_str(), logged(request).c_str());
    if (method == "listMethod") {
        listMethods(kUpdaterMethods, reply);
        return true;
    }
    std::string name = listNameOf(request);
    const Json::Value& params = jsonMember(request, "params");
    auto answer = [&](bool result) {
        APP_LOG(4, "appinfo frServerFunc %s\n", styled(reply).c_str());
        return result;
    };
    auto error = [&]() {
        Json::Value* extra = jsonMakeMember(reply, "AppExtraInfos");
        if (extra != nullptr && (extra->isObject() || extra->isNull()))
            (*extra)["errorcode"] = Infra::getLastError();
        return answer(false);
    };
    if (method == "factory.instance") {
        const uint32_t id = objectIdOf(jsonText(jsonMember(params, "name")));
        if (id == 0) {
            sayNoListNamed("RecordUpdater", method, params);
            return error();
        }
        setReply(reply, "result", id);
        return answer(true);
    }
    if (method == "uploadFile" || method == "downloadTemplate") {
        // Only a list that the services address may be named here; an unknown name makes no
        // component.
        const Json::Value& given = jsonMember(params, "name");
        if (given.isString()) name = objectIdOf(given.asString()) != 0 ? given.asString() : "";
    }
    CRecordUpdaterV2* updater = name.empty() ? nullptr : CRecordUpdaterV2::getInstance(name);
    if (updater == nullptr) {
        sayNoList("RecordUpdater", method, request);
        return error();
    }

    if (method == "getSchema") return updater->getSchema(reply);
    if (method == "insert") {
        uint32_t recNo = 0;
        bool ok = updater->insert(jsonMember(params, "record"), recNo);
        setReply(reply, "recno", recNo);
        return ok ? answer(true) : error();
    }
    if (method == "import" || method == "import2" || method == "removeEx2") {
        Json::Value result;
        bool ok = method == "import" ? updater->import(jsonMember(params, "records"), result)
                  : method == "import2"
                      ? updater->import2(jsonMember(params, "records"), result)
                      : updater->removeEx2(jsonMember(params, "condition"), result);
        setReply(reply, "result", result);
        return ok;
    }
    if (method == "update") {
        const uint32_t recNo = static_cast<uint32_t>(jsonInt(jsonMember(params, "recno")));
        return updater->update(recNo, jsonMember(params, "record")) ? answer(true) : error();
    }
    if (method == "remove")
        return updater->remove(static_cast<uint32_t>(jsonInt(jsonMember(params, "recno"))));

    const std::string file = jsonText(jsonMember(params, "filename"));
    const std::string format = jsonText(jsonMember(params, "format"));
    const std::string code = jsonText(jsonMember(params, "code"));
    if (method == "exportFile" || method == "importFile") {
        uint32_t count = 0;
        bool ok = method == "exportFile"
                      ? updater->exportFile(file.c_str(), format.c_str(), code.c_str(), count)
                      : updater->importFile(file.c_str(), format.c_str(), code.c_str(), count);
        return ok ? answer(true) : error();
    }
    if (method == "exportFileEncrypt" || method == "importFileEncrypt") {
        uint32_t count = 0;
        RecordFileEncryptInfo info;
        bool ok = encryptInfoOf(params, info);
        if (ok && method == "exportFileEncrypt")
            ok = updater->exportFileEncrypt(file.c_str(), format.c_str(), code.c_str(), &info,
                                            jsonBool(jsonMember(params, "isBlock")), count);
        else if (ok)
            ok =
                updater->importFileEncrypt(file.c_str(), format.c_str(), code.c_str(), info, count);
        std::memset(&info, 0, sizeof info);
        setReply(reply, "succCount", static_cast<Json::Int>(count));
        return ok ? answer(true) : error();
    }
    if (method == "getFileExportState" || method == "getFileImportState") {
        uint32_t state = 0;
        bool ok = method == "getFileExportState" ? updater->getFileExportState(state)
                                                 : updater->getFileImportState(state);
        if (!ok) return error();
        setReply(reply, "state", static_cast<Json::Int>(state));
        return answer(true);
    }
    if (method == "getFileImportData") {
        FileImportData record{};
        if (!updater->getFileImportData(record)) return error();
        setReply(reply, "state", static_cast<Json::Int>(record.state));
        setReply(reply, "succCount", static_cast<Json::Int>(record.succCount));
        setReply(reply, "failCount", static_cast<Json::Int>(record.failCount));
        setReply(reply, "failedReson", static_cast<Json::Int>(record.failedReson));
        setReply(reply, "failedRowNo", static_cast<Json::Int>(record.failedRowNo));
        setReply(reply, "failedColNo", static_cast<Json::Int>(record.failedColNo));
        setReply(reply, "valueLimitedTip", static_cast<Json::Int>(record.valueLimitedTip));
        setReply(reply, "timeFormatErrTip",
                 std::string(record.timeFormatErrTip,
                             strnlen(record.timeFormatErrTip, sizeof record.timeFormatErrTip)));
        return answer(true);
    }
    if (method == "uploadFile") {
        // The packet refers to the request's data, which lives through the call; the pool is
        // not asked for a copy of up to 4 MiB.
        Memory::CPacket packet;
        if (data.len() != 0) {
            packet = Memory::CPacket(const_cast<uint8_t*>(data.data()), data.len(),
                                     Memory::OldPacketInternal::ReleaseProc());
            if (!packet.valid()) {
                APP_LOG(3, "appwarn packet.valid\n");
                return false;
            }
        }
        return updater->uploadFile(params, packet) ? answer(true) : error();
    }
    if (method == "downloadTemplate") {
        Memory::CPacket packet;
        if (!updater->downloadTemplate(params, packet)) return error();
        const uint8_t* bytes = packet.getBuffer();
        size_t length = static_cast<size_t>(packet.getLength());
        if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
            APP_LOG(4, "appinfo downloadTemplate filter before 3 bytes\n");
            bytes += 3;
            length -= 3;
        }
        // The reply's data refers to the packet until the relay lets go of it.
        replyData.setData(bytes, length, [packet](const uint8_t*, size_t) {});
        return answer(true);
    }
    if (method == "clear") return updater->clear() ? answer(true) : error();
    if (method == "destroy") {
        updater->destroy();
        return answer(true);
    }
    sayNoMethod("RecordUpdater", method);
    return error();
}

bool CTrafficBlackRedList::frServerFindFunc(int, const std::string&, const std::string& method,
                                            const Json::Value& request, const BPTool::CBinaryData&,
                                            Json::Value& reply, BPTool::CBinaryData&) {
    APP_LOG(4, "appinfo frServerFindFunc %s %s\n", method.c_str(), styled(request).c_str());
    if (method == "listMethod") {
        listMethods(kFinderMethods, reply);
        return true;
    }
    const std::string name = listNameOf(request);
    const Json::Value& params = jsonMember(request, "params");
    auto answer = [&](bool result) {
        APP_LOG(4, "appinfo frServerFindFunc %s\n", styled(reply).c_str());
        return result;
    };
    if (method == "factory.create") {
        const uint32_t id = objectIdOf(jsonText(jsonMember(params, "name")));
        if (id == 0) {
            sayNoListNamed("RecordFinder", method, params);
            return answer(false);
        }
        setReply(reply, "result", id);
        return answer(true);
    }
    CRecordUpdaterV2* updater = name.empty() ? nullptr : CRecordUpdaterV2::getInstance(name);
    if (updater == nullptr) sayNoList("RecordFinder", method, request);
    if (method == "startFind")
        return updater != nullptr && updater->startFind(jsonMember(params, "condition"));
    if (method == "stopFind") return updater != nullptr && updater->stopFind();
    if (updater == nullptr) return answer(false);
    if (method == "doFind" || method == "doSeekFind") {
        uint32_t found = 0;
        Json::Value records;
        const uint32_t count = jsonUInt(jsonMember(params, "count"));
        bool ok = method == "doFind" ? updater->doFind(count, found, records)
                                     : updater->doSeekFind(jsonUInt(jsonMember(params, "offset")),
                                                           count, found, records);
        setReply(reply, "found", found);
        setReply(reply, "records", records);
        return answer(ok);
    }
    if (method == "getQuerySize") {
        uint64_t count = 0;
        bool ok = updater->getQuerySize(count);
        setReply(reply, "count", static_cast<Json::UInt>(count & 0xFFFFFFFFu));
        return answer(ok);
    }
    if (method == "destroy") {
        updater->destroy();
        return answer(true);
    }
    sayNoMethod("RecordFinder", method);
    return answer(false);
}

bool CTrafficBlackRedList::frComprehensiveServerFunc(int, const std::string&,
                                                     const std::string& method,
                                                     const Json::Value& request,
                                                     const BPTool::CBinaryData&, Json::Value& reply,
                                                     BPTool::CBinaryData&) {
    APP_LOG(4, "appinfo frComprehensiveServerFunc %s %s\n", method.c_str(),
            styled(request).c_str());
    if (method == "listMethod") {
        listMethods(kComprehensiveMethods, reply);
        return true;
    }
    const Json::Value& params = jsonMember(request, "params");
    if (method == "factory.instance") {
        setReply(reply, "result", m_objectId);
        APP_LOG(4, "appinfo frComprehensiveServerFunc %s\n", styled(reply).c_str());
        return true;
    }
    if (method == "blockAllowRoleSwitch") {
        Json::Value result;
        bool ok = CRecordUpdaterComprehensive::instance()->blockAllowRoleSwitch(
            jsonMember(params, "recordList"), result);
        setReply(reply, "result", result);
        return ok;
    }
    sayNoMethod("RecordUpdaterComprehensive", method);
    Json::Value* extra = jsonMakeMember(reply, "AppExtraInfos");
    if (extra != nullptr && (extra->isObject() || extra->isNull()))
        (*extra)["errorcode"] = Infra::getLastError();
    APP_LOG(4, "appinfo frComprehensiveServerFunc %s\n", styled(reply).c_str());
    return false;
}

}  // namespace Intelli
}  // namespace Zorvan
