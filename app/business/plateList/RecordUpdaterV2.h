// The updater of one record list: its table in a "Custom" database of its own, the changes, the
// change notifications, the shared search of the finder and the file import, export, upload and
// template download. One updater per list name lives as long as the process; request threads
// call it concurrently.
#pragma once

#include <json/json.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/business/plateList/RecordUpdater.h"
#include "app/infra/CompatTimer.h"
#include "shared/base/ComPtr.h"
#include "shared/base/Packet.h"

namespace Zorvan {
namespace Database {
class IDatabaseHelper;
class IQueryHelper;
}  // namespace Database

namespace Intelli {

class CRecordFileLayout;

class CRecordUpdaterV2 : public Manager::IRecordUpdater, public Manager::IRecordUpdater2 {
public:
    // The updater of name, made on first use; null for an empty name. A name other than the
    // plate lists, "TrafficFlow" and "TrafficEleTagInfo" has no table: its database operations
    // fail with 0x11010022.
    static CRecordUpdaterV2* getInstance(const std::string& name);
    // The updater of name when one was made already, else null (never makes one).
    static CRecordUpdaterV2* findInstance(const std::string& name);
    // Whether the list name has a table.
    static bool hasTable(const std::string& name);

    void destroy() override {}
    Infra::CVersion getVersion() override;

    const std::string& recordName() const { return m_recordName; }
    // The list's object id for request clients: a small number, unique and stable while the
    // program runs.
    uint32_t objectId() const { return m_objectId; }

    bool setDatabaseConfig(const Json::Value& config) override;
    bool import(const Json::Value& records) override;
    // The same, telling the request's client which records were taken: on a failure "result" is
    // {"FailCodes": [0 or the refusal's code, one per record], "FailCount": n}, as import2 tells
    // it; null when every record was taken.
    bool import(const Json::Value& records, Json::Value& result);
    bool insert(const Json::Value& record, uint32_t& recNo) override;
    int reserved9() override { return 0; }
    int reserved10() override { return 0; }
    bool update(uint32_t recNo, const Json::Value& record) override;
    bool remove(uint32_t recNo) override;
    bool clear() override;
    int reserved14() override { return 0; }
    bool importFile(const char* path, const char* format, const char* code,
                    uint32_t& count) override;
    bool exportFile(const char* path, const char* format, const char* code,
                    uint32_t& count) override;
    bool attach(const Listener& listener) override;
    bool detach() override;
    bool removeEx(const Json::Value& condition) override;
    bool getFileImportState(uint32_t& state) override;
    bool stopFileImport() override;
    bool stopFileExport() override;
    bool getSchema(Json::Value& reply) override;
    bool getFileExportState(uint32_t& state) override;
    bool getFileImportData(Manager::FileImportData& data) override;
    bool exportFileAsync(const char* path, const char* format, const char* code) override;
    bool attachOpDbs(const OpProc& proc) override;
    bool detachOpDbs(const OpProc& proc) override;
    bool exportFileEncrypt(const char* path, const char* format, const char* code,
                           const Manager::RecordFileEncryptInfo* info, bool isBlock,
                           uint32_t& count) override;
    bool importFileEncrypt(const char* path, const char* format, const char* code,
                           const Manager::RecordFileEncryptInfo& info, uint32_t& count) override;
    bool exportFileAsyncByCondition(const char* path, const char* format, const char* code,
                                    const Json::Value& condition) override;
    bool import2(const Json::Value& records, Json::Value& result) override;
    bool removeEx2(const Json::Value& condition, Json::Value& result) override;

    // The rows matching condition removed and announced ("Remove"), as the comprehensive updater
    // moves a plate between lists.
    bool removeByCondition(const Json::Value& condition);

    // The finder: one open search per list, shared by every requester of the list.
    bool startFind(const Json::Value& condition);
    bool doFind(uint32_t count, uint32_t& found, Json::Value& records);
    bool doSeekFind(uint32_t offset, uint32_t count, uint32_t& found, Json::Value& records);
    bool getQuerySize(uint64_t& count);
    bool stopFind();

    // Files to and from the client: {"fileName", "fileLength", "Path", "Status"} with the data
    // (or one piece of it), and {"fileName"} answered with the file's bytes.
    bool uploadFile(const Json::Value& params, const Memory::CPacket& packet);
    bool downloadTemplate(const Json::Value& params, Memory::CPacket& packet);
    // Removes a file, or a directory (with its content when recursive, else only when empty),
    // named by a camera path inside the data area "/mnt/appdata"; a link is removed, never
    // followed. False for a path outside the area or one that does not exist.
    bool removeFile(const std::string& path, bool recursive);

private:
    explicit CRecordUpdaterV2(const std::string& name, uint32_t objectId);
    ~CRecordUpdaterV2() override = default;

    // Procedures of the database-operation signal: a fixed number of places; a call runs with
    // the signal unlocked, and a detach waits for calls of that procedure on other threads.
    class COpSignal {
    public:
        enum { places = 10 };
        int attach(const OpProc& proc);  // the number attached, -2 attached already, -3 full,
                                         // -4 empty
        int detach(const OpProc& proc);  // the number left, or -1 when it was not attached
        bool isAttached(const OpProc& proc);
        void raise(const char* operation, const Json::Value& payload);

    private:
        struct Place {
            OpProc proc;
            bool used = false;
            std::vector<std::thread::id> callers;
        };
        std::mutex m_mutex;
        std::condition_variable m_idle;
        Place m_places[places];
    };

    Component::TComPtr<Database::IDatabaseHelper> getDatabaseHelper();
    void releaseDatabaseHelper();
    bool checkImportExport();
    bool importing();
    bool writeRefused(const char* operation);
    // The helper for a change of the list: refused while a file of the list is exported or
    // imported, without a helper (0x11010022) or while the flash is worn out.
    Component::TComPtr<Database::IDatabaseHelper> writableHelper(const char* operation);
    void raise(const char* operation, const Json::Value& payload);
    void lookupPlates(const Json::Value& list, Json::Value& out);
    void notifyDatabaseEvent();
    // Up to count rows of the open search from its read position (the finder lock is held).
    void readRows(uint32_t count, uint32_t& found, Json::Value& records);
    // One batch of import2 or removeEx2 refused as a whole: every element gets the code.
    bool refuseBatch(const Json::Value& batch, int code, Json::Value& result);
    // Each element of a batch through one (0 or its failure code), then one announcement.
    bool runBatch(const Json::Value& batch, const char* operation,
                  const std::function<int(Database::IDatabaseHelper&, const Json::Value&)>& one,
                  Json::Value& result);

    bool validFileArgs(const char* format, const char* code) const;
    bool exportProcedure(const std::string& path, const std::string& format,
                         const std::string& code, const Json::Value& condition,
                         const Manager::RecordFileEncryptInfo* info, bool blocking,
                         uint32_t& count);
    bool queueExport(const char* path, const char* format, const char* code,
                     const Json::Value& condition, const Manager::RecordFileEncryptInfo* info);
    void exportJob(unsigned long);
    bool importProcedure(const char* path, const char* format, const char* code,
                         const Manager::RecordFileEncryptInfo* info, uint32_t& count);
    bool importInner(const char* path, const char* format, const char* code,
                     const Manager::RecordFileEncryptInfo* info, uint32_t& count,
                     Manager::FileImportData& data);
    void abandonUpload();

    const std::string m_recordName;
    const uint32_t m_objectId;

    std::mutex m_helperMutex;  // the helper, its path and the configurations
    Component::TComPtr<Database::IDatabaseHelper> m_helper;
    std::string m_helperPath;
    Json::Value m_dbConfig;
    Json::Value m_recordUpdaterConfig;

    std::atomic<bool> m_importRunning{false};
    std::atomic<bool> m_exportRunning{false};
    bool m_exporting = false;  // guarded by the process-wide file lock
    std::atomic<uint32_t> m_exportState{0};
    std::atomic<uint32_t> m_importResultState{0};
    std::atomic<bool> m_formatError{false};

    struct AsyncExport {
        std::string path;
        std::string format;
        std::string code;
        Json::Value condition;
        bool encrypt = false;
        Manager::RecordFileEncryptInfo info{};
    };
    std::mutex m_asyncMutex;
    AsyncExport m_async;
    bool m_asyncBusy = false;
    CTimer m_fileOptTimer;

    COpSignal m_opSignal;
    std::mutex m_listenerMutex;
    Listener m_listener;

    std::mutex m_finderMutex;
    Component::TComPtr<Database::IQueryHelper> m_query;
    std::mutex m_queryMutex;

    std::mutex m_uploadMutex;
    bool m_uploading = false;
    int m_uploadFd = -1;
    std::string m_uploadPath;  // the camera path of the open upload
};

}  // namespace Intelli
}  // namespace Zorvan
