/*
 * Keeps snapshot group documents in memory until results arrive, then turns them into database
 * rows. setGroupInfo stores a document under its group ID, and onInsertDataBase or
 * onInsertRecordDataBase takes it out again through takeGroup, so the document must be stored
 * before its result comes. A picture result may leave the document in the table for the record
 * result that follows, while a record result removes it. Searches run separately: onDatabaseCreate
 * registers dbFind for a scene, and dbFind passes each request to that scene's database. Result
 * handlers work on their own copy of the document, so slow file work does not hold the group lock.
 */
#include "app/business/traffic/DataBaseManager.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <new>

#include "app/analyser/AnalyserCommon.h"
#include "app/analyser/FrameworkLog.h"
#include "app/business/traffic/TrafficDataBase.h"
#include "app/business/traffic/TrafficPath.h"
#include "app/config/JsonAccess.h"
#include "platform/components/FileToFile.h"
#include "platform/path/CameraPath.h"
#include "shared/base/Component.h"
#include "shared/base/Guard.h"
#include "shared/base/LastError.h"
#include "shared/base/Thread.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Intelli {

namespace {

std::string lower(std::string text) {
    // The cast to unsigned char matters because std::tolower is undefined for negative values,
    // which a plain char holds for non-ASCII bytes on platforms where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The text after the last '.', lower case ("" without one).
std::string extensionOf(const std::string& path) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a directory name, not to the file: "/a.b/rec" has no
    // extension, while "/a.b/rec.AVI" gives "avi".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lower(path.substr(dot + 1));
}

// Uses the same dot and slash rule as extensionOf, so stem and extension split a path at the same
// place: "/x/rec.dav" gives "/x/rec", and a path without an extension comes back whole.
std::string stemOf(const std::string& path) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

// The length of the file (camera form); false when it cannot be opened for reading.
bool fileLength(const std::string& path, uint64_t& length) {
    // Zeroed before any check, so callers can store the length even when the function returns
    // false.
    length = 0;
    if (path.empty()) return false;
    // Opening with ate puts the read position at the end, which makes tellg return the size
    // without a seek.
    std::ifstream file(kv::cameraPath(path), std::ios::binary | std::ios::ate);
    if (!file) return false;
    std::streamoff size = file.tellg();
    // tellg returns -1 on failure; that counts as length 0, and the result is still true because
    // the file did open. An empty file also gives true with 0.
    length = size > 0 ? static_cast<uint64_t>(size) : 0;
    return true;
}

// The stored row's "Type" of a record container: 2 native, 3 AVI, 4 MP4.
int recordTypeOf(const std::string& extension) {
    if (extension == "avi") return 3;
    if (extension == "mp4") return 4;
    // Anything that is not AVI or MP4 lands here, including a path without an extension. The
    // comparison needs lower case input, which extensionOf delivers.
    return 2;
}

// The text before the last '/' ("" without one).
std::string parentOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

CDataBaseManager* CDataBaseManager::instance() {
    // Initialisation of a local static runs once even when several threads arrive together. If the
    // allocation fails, the null pointer is kept and every later call returns null too.
    static CDataBaseManager* manager = new (std::nothrow) CDataBaseManager;
    return manager;
}

CDataBaseManager::CDataBaseManager()
    : m_fileFind(localComponent<AppIntelli::IFileFind>()),
      m_convertTimeoutMs(defaultConvertTimeoutMs) {}

CDataBaseManager::~CDataBaseManager() {
    Infra::CGuard guard(m_groupMutex);
    // Detaching uses the same scene, handler and object as the attach in onDatabaseCreate, so the
    // file-find service no longer holds a handler into this object once it is gone. It has to
    // happen before m_fileFind is released below.
    if (m_fileFind)
        for (const std::string& scene : m_attachedScenes)
            m_fileFind->detach(scene, findProc(), this);
    m_attachedScenes.clear();
    m_fileFind = Component::TComPtr<AppIntelli::IFileFind>();
}

// Leaves the stored groups and the attached scenes untouched; detaching is done by the destructor
// alone.
void CDataBaseManager::destroy() {}

Infra::CVersion CDataBaseManager::getVersion() {
    return Infra::CVersion("CDataBaseManager", 1, 0, 0, "", "May 23 2026");
}

bool CDataBaseManager::isReady() {
    return true;
}

int CDataBaseManager::reservedOperation() {
    Infra::setLastError(errorReservedOperation);
    return 0;
}

AppIntelli::IFileFind::FindProc CDataBaseManager::findProc() {
    // Built afresh for each attach and detach, both times from the same method and object.
    return AppIntelli::IFileFind::FindProc(&CDataBaseManager::dbFind, this);
}

bool CDataBaseManager::setGroupInfo(uint32_t group, const Json::Value& doc,
                                    const std::string& className) {
    Infra::CGuard guard(m_groupMutex);
    // Creates the entry when the group is new; the reference is used only while the lock is held,
    // since another thread could erase the entry afterwards.
    Json::Value& stored = m_groups[group];
    stored = doc;
    // Written after the copy, so className replaces a "ClassName" that the document already
    // carried. When no member can be made, the document is stored without the name.
    if (Json::Value* name = jsonMakeMember(stored, "ClassName")) *name = className;
    return true;
}

void CDataBaseManager::getGroupInfo(uint32_t group, Json::Value& out) {
    Infra::CGuard guard(m_groupMutex);
    auto it = m_groups.find(group);
    if (it != m_groups.end()) out = it->second;
}

bool CDataBaseManager::removeGroupInfo(uint32_t group) {
    Infra::CGuard guard(m_groupMutex);
    // Erasing an unknown ID does nothing, so removing a group twice, or after a result has
    // consumed it, is harmless.
    m_groups.erase(group);
    return true;
}

size_t CDataBaseManager::groupCount() {
    Infra::CGuard guard(m_groupMutex);
    // Groups kept for a pending record result count as well, until that result or removeGroupInfo
    // erases them.
    return m_groups.size();
}

// Lookup, copy and erase happen under one lock, so two results for the same group cannot both
// consume it. The function and line arguments are the caller's, which makes the warning point at
// the result handler rather than here.
bool CDataBaseManager::takeGroup(uint32_t group, bool keep, Json::Value& doc, const char* function,
                                 int line) {
    Infra::CGuard guard(m_groupMutex);
    auto it = m_groups.find(group);
    if (it == m_groups.end()) {
        APP_WARN("appwarn %s:%d unexpected groupID[%u]\n", function, line, group);
        return false;
    }
    doc = it->second;
    if (!keep) m_groups.erase(it);
    return true;
}

void CDataBaseManager::onDatabaseCreate(const std::string& scene) {
    Infra::CGuard guard(m_groupMutex);
    if (m_attachedScenes.count(scene) != 0) return;
    // Marked before the attach and kept whatever the attach returns, so each scene is tried once.
    // The group lock stays held during the attach; dbFind itself takes none of this class's locks.
    m_attachedScenes.insert(scene);
    int ret = m_fileFind ? m_fileFind->attach(scene, findProc(), this) : 0;
    APP_DEBUG("appdebug1 sceneType[%s] onDatabaseCreate attach ret[%d]\n", scene.c_str(), ret);
}

void CDataBaseManager::dbFind(const std::string& scene, const std::string& method,
                              const Json::Value& request, Json::Value& reply) {
    // A missing database is not an error exit: each known method below then answers with "Result"
    // false and a zero count where it has one. An unknown method leaves the reply as it came.
    CSDTrafficDataBase* db = CSDTrafficDataBase::getInstance(0, scene);
    if (method == "FindFile") {
        APP_INFO("appinfo database scene : %s\n", scene.c_str());
        reply["Result"] = db != nullptr && db->findFile(request);
    } else if (method == "FindNextFile") {
        Json::Value rows(Json::arrayValue);
        bool ok = db != nullptr && db->findNextFile(rows, jsonUInt(jsonMember(request, "Count")));
        // "Found" is the number of rows actually fetched, which may differ from the "Count" asked
        // for; it is 0 when the fetch fails.
        reply["Found"] = ok ? rows.size() : 0u;
        reply["Result"] = ok;
        reply["Items"] = rows;
    } else if (method == "GetCount") {
        uint64_t count = 0;
        bool ok = db != nullptr && db->getCount(count);
        reply["Count"] = static_cast<Json::UInt64>(ok ? count : 0);
        reply["Result"] = ok;
    } else if (method == "SetOptions") {
        reply["Result"] = db != nullptr && db->setQueryResultOptions(request);
    }
}

bool CDataBaseManager::onInsertDataBase(const std::string& scene, const Json::Value& result) {
    const Json::Value& data = jsonMember(result, "Data");
    uint32_t group = jsonUInt(jsonMember(data, "GroupID"));
    bool split = jsonBool(jsonMember(data, "SplitRecord"));
    Json::Value doc;
    // With "SplitRecord" true the document stays in the table, so that onInsertRecordDataBase can
    // still take it for the same group. Otherwise it is consumed here, even if the database turns
    // out to be missing below.
    if (!takeGroup(group, split, doc, __FUNCTION__, __LINE__)) return false;
    CSDTrafficDataBase* db = CSDTrafficDataBase::getInstance(0, scene);
    if (db == nullptr) {
        APP_WARN("appwarn %s:%d [%s]database is null, channel[0]\n", __FUNCTION__, __LINE__,
                 scene.c_str());
        return false;
    }
    // Ends up as the last picture that could be opened. "CombineData" is walked second, so a
    // readable combined picture wins over the normal ones.
    std::string lastPicture;
    for (const char* part : {"NormalData", "CombineData"}) {
        Json::Value* rows = jsonMakeMember(doc, part);
        if (rows == nullptr || !rows->isArray()) continue;
        for (Json::ArrayIndex i = 0; i < rows->size(); ++i) {
            Json::Value& row = (*rows)[i];
            if (!row.isObject()) continue;
            const Json::Value& pathValue = jsonMember(row, "FilePath");
            std::string path = jsonText(pathValue);
            uint64_t length = 0;
            if (fileLength(path, length)) {
                lastPicture = path;
            } else {
                APP_DEBUG("appdebug3 open file[%s] failed, default Length is 0\n", path.c_str());
            }
            row["Length"] = static_cast<Json::UInt64>(length);
            // A row without "FilePath" is skipped, but a row whose file cannot be opened is still
            // inserted, with "Length" 0.
            if (!pathValue.isNull()) db->insert(row);
            APP_DEBUG("appdebug1 Oripic FilePath is [%s], length is [%d]\n",
                      jsonStyled(pathValue).c_str(), static_cast<int>(length));
        }
    }
    const Json::Value& storage = jsonMember(doc, "StorageEvent");
    if (!storage.isNull()) {
        std::string code = jsonText(jsonMember(storage, "Code"));
        std::string date = jsonText(jsonMember(storage, "Date"));
        Infra::CGuard guard(m_storageMutex);
        auto it = m_storageDates.find(code);
        // Only the latest date per code is remembered. For one code with dates D1, D1, D2, D1 and
        // readable pictures, the first, third and fourth results each insert a storage row.
        bool known = it != m_storageDates.end() && it->second == date;
        // Without a readable picture there is no directory to store, and the date is not recorded
        // either, so a later group of the same day can still add the row.
        if (!known && !lastPicture.empty()) {
            m_storageDates[code] = date;
            // Two levels up from the picture: "/s/day/code/p.jpg" gives "/s/day".
            std::string directory = parentOf(parentOf(lastPicture));
            Json::Value row(Json::objectValue);
            row["FilePath"] = directory;
            CSDStorageDataBase::instance()->insert(row);
            APP_DEBUG("appdebug3 [InsertEventList] code=[%s], date=[%s], FilePath=[%s]\n",
                      code.c_str(), date.c_str(), directory.c_str());
        }
    }
    return true;
}

bool CDataBaseManager::onInsertRecordDataBase(const std::string& ruleType,
                                              const Json::Value& result) {
    const Json::Value& data = jsonMember(result, "Data");
    uint32_t group = jsonUInt(jsonMember(data, "GroupID"));
    const std::string recordPath = jsonText(jsonMember(data, "RecordPath"));
    const int channel = static_cast<int>(jsonUInt(jsonMember(data, "Channel")));
    const bool sendFtp = jsonBool(jsonMember(data, "SendFtp"));
    const std::string format = jsonText(jsonMember(data, "Format"));

    // "Format" is read like a file name, so it needs the dot: ".mp4" selects MP4, while "mp4"
    // alone has no extension and falls to desTypeDav, which means no conversion.
    const std::string wanted = extensionOf(format);
    const unsigned desType = wanted == "avi"   ? desTypeAvi
                             : wanted == "mp4" ? desTypeMp4
                                               : desTypeDav;
    const std::string ext = extensionOf(recordPath);
    const std::string stem = stemOf(recordPath);
    // Where the row points: the converted file, or the record itself when nothing converts it.
    std::string stored = recordPath;
    // Records with any other extension are stored as they are. Example: "/sd/rec.dav" with ".mp4"
    // gets the destination "/sd/rec.mp4"; after success the row points there with "Type" 4, after
    // a failure it keeps "/sd/rec.dav" with "Type" 2.
    if (desType != desTypeDav && (ext == "avi" || ext == "mp4" || ext == "dav")) {
        std::string destination;
        // The record is already in the wanted container; the destination stays empty and the
        // conversion is skipped, since it would otherwise read and write the same name.
        if ((desType == desTypeAvi && ext == "avi") || (desType == desTypeMp4 && ext == "mp4")) {
            APP_WARN("appwarn unknow fileName[%s]\n", recordPath.c_str());
        } else {
            destination = stem + (desType == desTypeAvi ? ".avi" : ".mp4");
        }
        if (!destination.empty()) {
            APP_DEBUG("appdebug3 fileName[%s] fileNameDes[%s]\n", recordPath.c_str(),
                      destination.c_str());
            std::string source, target;
            // The record service names both files; they are touched only inside the card.
            if (!resolveInsideSdCard(recordPath, source) ||
                !resolveInsideSdCard(destination, target)) {
                APP_ERROR("apperror convertToSpecify failed\n");
            } else if (!convertToSpecify(desType, recordPath, destination)) {
                APP_ERROR("apperror convertToSpecify failed\n");
                removeInsideSdCard(destination);  // no half-written file; the record stays
            } else {
                stored = destination;
                // The source is deleted only after the converter reported completion, so one
                // complete copy of the record exists at each moment.
                if (destination != recordPath) removeInsideSdCard(recordPath);
            }
        }
    }

    Json::Value doc;
    // The record result is the last user of the group, so the document is erased whether or not
    // the picture result had kept it.
    if (!takeGroup(group, false, doc, __FUNCTION__, __LINE__)) return false;
    CSDTrafficDataBase* db = CSDTrafficDataBase::getInstance(channel, ruleType);
    if (db == nullptr) {
        APP_WARN("appwarn %s:%d [%s]database is null\n", __FUNCTION__, __LINE__, ruleType.c_str());
        return false;
    }
    const Json::Value& combine = jsonMember(doc, "CombineData");
    // The record reuses the event fields of the group's first row, with "CombineData" preferred
    // whenever it is present. "FilePath", "Length" and, for a readable file, "Type" are then
    // overwritten for the record.
    Json::Value row = jsonHas(doc, "CombineData") ? jsonElement(combine, 0)
                                                  : jsonElement(jsonMember(doc, "NormalData"), 0);
    // A group without a usable row still gets a record row; the empty object is needed because
    // members cannot be assigned on, say, a string or an array.
    if (!row.isObject()) row = Json::Value(Json::objectValue);
    row["FilePath"] = stored;
    uint64_t length = 0;
    if (fileLength(stored, length)) {
        // Taken from the stored path rather than from "Format", so a failed conversion still gives
        // the type of the file that really exists. If the file cannot be opened, a "Type" copied
        // from the group row stays.
        row["Type"] = recordTypeOf(extensionOf(stored));
    } else {
        APP_DEBUG("appdebug3 open file[%s] failed, default Length is 0\n", stored.c_str());
    }
    row["Length"] = static_cast<Json::UInt64>(length);
    db->insert(row);
    APP_DEBUG("appdebug1 recordFile is [%s], length is [%d]\n", stored.c_str(),
              static_cast<int>(length));

    // Uploads the same file the row points to, after the row is inserted. A missing record service
    // is only logged and does not change the result.
    if (sendFtp) {
        Json::Value upload(Json::objectValue);
        upload["Channel"] = channel;
        upload["LocalPath"] = stored;
        upload["FtpPath"] = jsonMember(data, "FtpRecordPath");
        APP_DEBUG("appdebug3 cfgFtp : %s\n", jsonStyled(upload).c_str());
        auto recordSvr = localComponent<AppIntelli::IIntelliRecordSvr>();
        if (recordSvr)
            recordSvr->uploadFile(upload);
        else
            APP_WARN("appwarn IIntelliRecordSvr is missing, record not uploaded\n");
    }
    return true;
}

bool CDataBaseManager::convertToSpecify(unsigned desType, const std::string& source,
                                        const std::string& destination) {
    const char* to = nullptr;
    switch (desType) {
        case desTypeDav:
            return true;
        case desTypeAvi:
            to = "AVI";
            break;
        case desTypeMp4:
            to = "MP4";
            break;
        default:
            APP_ERROR("desType[%d] is not defined\n", static_cast<int>(desType));
            return false;
    }
    Component::IClient* client = nullptr;
    auto* factory = Component::Detail::getComponentFactory<StreamConvertor::IFileToFile>(
        Component::ClassID::local, Component::ServerInfo::none, client);
    StreamConvertor::IFileToFile* made =
        factory != nullptr ? factory->create("UNKNOWN", to) : nullptr;
    // A missing factory and a failed create both end in an empty pointer, so the single check
    // below covers both.
    Component::TComPtr<StreamConvertor::IFileToFile> converter(
        made != nullptr ? Component::Detail::CComponentHelper::makeComponentObject(made) : nullptr,
        client);
    if (!converter) {
        APP_ERROR("pFile2File is NULL, Can't Convert Stream Format\n");
        return false;
    }
    // The early returns from here up to the start of the transform need no stopTransform, because
    // nothing is running yet.
    if (!converter->open(source.c_str(), destination.c_str())) {
        APP_ERROR("Open SrcFile or DstFile Failed!\n");
        return false;
    }
    if (!converter->startTransform(StreamConvertor::IFileToFile::ProgressProc())) {
        APP_ERROR("startTransform Failed!\n");
        return false;
    }
    // A converter that fails or never finishes makes the conversion fail: the record stays.
    bool done = false;
    const uint64_t begin = Infra::getCurrentMilliSecond();
    for (;;) {
        int percent = 0;
        // Progress is asked before the time is checked, so a conversion that has just finished
        // counts as done even when the limit has passed.
        if (!converter->getProgress(percent)) {
            APP_ERROR("apperror getProgress failed\n");
            break;
        }
        if (percent >= 100) {
            done = true;
            break;
        }
        // Compares elapsed time, not an end time. With the default of 120000 ms and a pause of 100
        // ms, there are at most about 1200 polls; a limit of 0 fails at the first poll that shows
        // less than 100 percent.
        if (Infra::getCurrentMilliSecond() - begin >= m_convertTimeoutMs) {
            APP_ERROR("apperror conversion not finished after %u ms (%d%%)\n", m_convertTimeoutMs,
                      percent);
            break;
        }
        APP_DEBUG("appdebug3 process[%d]\n", percent);
        Infra::CThread::sleep(100);
    }
    // Reached from all three exits of the loop, so the converter is stopped before the caller
    // deletes the source or the partial destination.
    converter->stopTransform();
    return done;
}

}  // namespace Intelli
}  // namespace Zorvan
