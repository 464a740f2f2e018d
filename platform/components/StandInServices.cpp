#include "platform/components/StandInServices.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/components/JsonMember.h"
#include "platform/components/StandInPlatform.h"
#include "platform/components/StandInRecords.h"
#include "platform/path/CameraPath.h"
#include "platform/scenario/OutputFiles.h"

namespace kv {
namespace platform {

namespace {

using Zorvan::AppIntelli::IIntelliRecordSvr;
using Zorvan::AppIntelli::ISnapService;

// The record service: each started record is a small "record.dav" at its "path"; it ends (its
// end procedures are called) "afterRecord" time units after it was stopped, or "recordTime" plus
// "afterRecord" units after its start when nobody stops it. A unit is a second, or what the
// scenario's "recordService"."msPerSecond" says (tests shorten it).
class CRecordSvr : public IIntelliRecordSvr {
public:
    ~CRecordSvr() override { stopWorker(); }
    void destroy() override {}
    Zorvan::Infra::CVersion getVersion() override {
        return Zorvan::Infra::CVersion("IntelliRecordSvr", 1, 0, 0, "", __DATE__);
    }
    bool initService() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_inits;
        return true;
    }
    bool startRecordTask(const Json::Value& doc) override {
        Json::Value line(Json::objectValue);
        line["event"] = "recordStart";
        line["doc"] = doc;
        appendOutputLine("platform.jsonl", line);
        const Json::Value& path = memberOf(doc, "path");
        if (setting("refuseStart").asBool() || !path.isString() || path.asString().empty())
            return false;
        std::string file = kv::cameraPath(path.asString());
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
        const std::string record =
            "DAV stand-in record " + jsonText(memberOf(doc, "GroupID")) + "\n";
        if (!kv::scenario::writeWholeFileOrSay("stand-in platform", file, record.data(),
                                               record.size()))
            return false;
        Record r;
        r.end = doc;
        r.end.removeMember("recordTime");
        r.end.removeMember("pts");
        r.end.removeMember("append");
        r.afterRecord = unitsOf(memberOf(doc, "afterRecord"));
        int units = unitsOf(memberOf(doc, "recordTime")) + r.afterRecord;
        std::lock_guard<std::mutex> lock(m_mutex);
        r.due = std::chrono::steady_clock::now() + unitDuration(units);
        // A new record at the same path replaces the one running there.
        m_records.erase(
            std::remove_if(m_records.begin(), m_records.end(),
                           [&](const Record& o) { return memberOf(o.end, "path") == path; }),
            m_records.end());
        m_records.push_back(r);
        ensureWorker();
        m_wake.notify_all();
        return true;
    }
    bool stopRecordTask(const Json::Value& doc) override {
        Json::Value line(Json::objectValue);
        line["event"] = "recordStop";
        line["doc"] = doc;
        appendOutputLine("platform.jsonl", line);
        bool all = memberOf(doc, "allStop").asBool();
        const Json::Value& path = memberOf(doc, "path");
        const Json::Value& group = memberOf(doc, "GroupID");
        bool found = false;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Record& r : m_records) {
            bool match =
                all || (path.isString() && memberOf(r.end, "path") == path) ||
                (!path.isString() && !group.isNull() && memberOf(r.end, "GroupID") == group);
            if (!match || r.stopped) continue;
            const Json::Value& after = memberOf(doc, "afterRecord");
            int units = after.isNull() ? r.afterRecord : unitsOf(after);
            r.due = std::chrono::steady_clock::now() + unitDuration(units);
            r.stopped = true;
            found = true;
        }
        m_wake.notify_all();
        return found || all;
    }
    bool uploadFile(const Json::Value& doc) override {
        Json::Value line(Json::objectValue);
        line["event"] = "recordUpload";
        line["doc"] = doc;
        appendOutputLine("platform.jsonl", line);
        return !setting("refuseUpload").asBool();
    }
    bool attachEndProc(const EndProc& proc) override { return attachTo(m_endProcs, proc); }
    bool detachEndProc(const EndProc& proc) override { return detachFrom(m_endProcs, proc); }
    bool attachRecordResultProc(const ResultProc& proc) override {
        return attachTo(m_resultProcs, proc);
    }
    bool detachRecordResultProc(const ResultProc& proc) override {
        return detachFrom(m_resultProcs, proc);
    }
    void answer(const Json::Value& result) { deliver(m_resultProcs, result); }
    // Drops the records still running (no end notice) and stops the worker.
    void dropRecords() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_records.clear();
        }
        stopWorker();
    }

private:
    struct Record {
        std::chrono::steady_clock::time_point due;
        Json::Value end;
        int afterRecord = 0;
        bool stopped = false;
    };

    static const Json::Value& setting(const char* name) {
        return memberOf(memberOf(platformScenario(), "recordService"), name);
    }
    static int unitsOf(const Json::Value& v) {
        return v.isUInt() ? static_cast<int>(std::min(v.asUInt(), 86400u)) : 0;
    }
    static std::chrono::milliseconds unitDuration(int units) {
        const Json::Value& ms = setting("msPerSecond");
        return std::chrono::milliseconds(static_cast<int64_t>(units) *
                                         (ms.isUInt() ? ms.asInt() : 1000));
    }
    static std::string jsonText(const Json::Value& v) {
        return v.isString() ? v.asString() : v.isIntegral() ? v.asString() : std::string();
    }

    bool attachTo(std::vector<ResultProc>& procs, const ResultProc& proc) {
        if (proc.empty()) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        procs.push_back(proc);
        return true;
    }
    // A call in progress on another thread is waited for, so the owner may go afterwards.
    bool detachFrom(std::vector<ResultProc>& procs, const ResultProc& proc) {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (auto it = procs.begin(); it != procs.end(); ++it)
            if (*it == proc) {
                procs.erase(it);
                m_idle.wait(lock, [this] {
                    return m_delivering == 0 || m_deliveringThread == std::this_thread::get_id();
                });
                return true;
            }
        return false;
    }
    void deliver(const std::vector<ResultProc>& list, const Json::Value& doc) {
        std::vector<ResultProc> procs;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            procs = list;
            ++m_delivering;
            m_deliveringThread = std::this_thread::get_id();
        }
        for (const ResultProc& proc : procs) {
            bool attached;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                attached = std::find(list.begin(), list.end(), proc) != list.end();
            }
            if (attached) proc(doc);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_delivering;
        m_deliveringThread = std::thread::id();
        m_idle.notify_all();
    }
    void ensureWorker() {
        if (m_worker.joinable()) return;
        m_stopping = false;
        m_worker = std::thread([this] { run(); });
    }
    void stopWorker() {
        std::thread worker;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
            m_wake.notify_all();
            worker.swap(m_worker);
        }
        if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
        if (worker.joinable()) worker.detach();
    }
    void run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stopping) {
            auto next = m_records.end();
            for (auto it = m_records.begin(); it != m_records.end(); ++it)
                if (next == m_records.end() || it->due < next->due) next = it;
            if (next == m_records.end()) {
                m_wake.wait(lock);
                continue;
            }
            if (std::chrono::steady_clock::now() < next->due) {
                // A copy: the list may grow or shrink while the lock is released.
                const std::chrono::steady_clock::time_point due = next->due;
                m_wake.wait_until(lock, due);
                continue;
            }
            Json::Value end = next->end;
            m_records.erase(next);
            lock.unlock();
            Json::Value line(Json::objectValue);
            line["event"] = "recordEnd";
            line["doc"] = end;
            appendOutputLine("platform.jsonl", line);
            deliver(m_endProcs, end);
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::vector<ResultProc> m_resultProcs;
    std::vector<EndProc> m_endProcs;
    std::vector<Record> m_records;
    std::thread m_worker;
    bool m_stopping = false;
    int m_inits = 0;
    int m_delivering = 0;
    std::thread::id m_deliveringThread;
};

CRecordSvr*& recordSvr() {
    static CRecordSvr* svr = nullptr;
    return svr;
}

class CRecordFactory : public Zorvan::Component::TLocalFactory<IIntelliRecordSvr::IFactory> {
public:
    IIntelliRecordSvr* create() override { return recordSvr(); }
};

struct Answer {
    std::chrono::steady_clock::time_point due;
    Json::Value result;
    bool record = false;
    std::vector<ISnapService::ResultProc> procs;
};

// Delayed answers come from one thread, in the order they fall due.
struct AnswerQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Answer> answers;
    std::thread worker;
    bool stopping = false;
};

AnswerQueue& answerQueue() {
    static AnswerQueue* q = new AnswerQueue;
    return *q;
}

void deliver(const Answer& a) {
    Json::Value line(Json::objectValue);
    line["event"] = a.record ? "recordAnswer" : "snapAnswer";
    line["result"] = a.result;
    appendOutputLine("platform.jsonl", line);
    if (a.record) {
        if (recordSvr() != nullptr) recordSvr()->answer(a.result);
        return;
    }
    for (const ISnapService::ResultProc& proc : a.procs) proc(a.result);
}

void runAnswers() {
    AnswerQueue& q = answerQueue();
    std::unique_lock<std::mutex> lock(q.mutex);
    while (!q.stopping) {
        if (q.answers.empty()) {
            q.wake.wait(lock);
            continue;
        }
        auto due = q.answers.front().due;
        if (std::chrono::steady_clock::now() < due) {
            q.wake.wait_until(lock, due);
            continue;
        }
        Answer a = q.answers.front();
        q.answers.pop_front();
        lock.unlock();
        deliver(a);
        lock.lock();
    }
}

void schedule(Answer a) {
    AnswerQueue& q = answerQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (!q.worker.joinable()) {
        q.stopping = false;
        q.worker = std::thread(runAnswers);
        static bool exitHandler = false;
        if (!exitHandler) {
            exitHandler = true;
            std::atexit(stopSnapshotAnswers);
        }
    }
    auto at = q.answers.begin();
    while (at != q.answers.end() && at->due <= a.due) ++at;
    q.answers.insert(at, std::move(a));
    q.wake.notify_all();
}

}  // namespace

void registerStandInRecordSvr(const Json::Value& scenario) {
    registerStandInRecordNeighbours(scenario);
    for (const Json::Value& name : memberOf(scenario, "missingComponents"))
        if (name.isString() && name.asString() == IIntelliRecordSvr::IFactory::iid()) return;
    if (recordSvr() == nullptr) recordSvr() = new CRecordSvr;
    static CRecordFactory factory;
}

namespace {

// The passer-by cut-outs of a document whose event asks for them, each copied as
// "<picture root>/<group>/passby_<snapshot group>_<flag>.jpg".
Json::Value passerbyPictures(const Json::Value& element, uint32_t snapGroup,
                             const std::vector<HeldPicture>& pictures) {
    const Json::Value& normal = memberOf(element, "NormalInfo");
    const Json::Value& scene =
        normal.isArray() && !normal.empty() ? normal[0] : Json::Value::nullSingleton();
    const Json::Value& events = memberOf(memberOf(scene, "Event"), "Events");
    const Json::Value& event =
        events.isArray() && !events.empty() ? events[0] : Json::Value::nullSingleton();
    const Json::Value& infos = memberOf(memberOf(event, "Data"), "PassbyInfos");
    const Json::Value& list = memberOf(element, "SnapEncodeInfo");
    if (!infos.isObject() || !list.isArray()) return Json::Value();
    const Json::Value& groupValue = memberOf(infos, "Groupid");
    const std::string folder = "/mnt/appdata/IPCPersonData/" +
                               std::to_string(groupValue.isUInt() ? groupValue.asUInt() : 0u) + "/";
    Json::Value out(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& flag = memberOf(list[i], "Flag");
        if (!flag.isUInt() || flag.asUInt() == 0) continue;
        Json::Value entry(Json::objectValue);
        entry["Flag"] = flag;
        entry["ObjectId"] = memberOf(list[i], "ObjectId");
        entry["PicId"] = i;
        entry["Length"] = 0;
        if (i < pictures.size() && !pictures[i].jpeg.empty()) {
            const std::string path = folder + "passby_" + std::to_string(snapGroup) + "_" +
                                     std::to_string(flag.asUInt()) + ".jpg";
            std::error_code ec;
            std::filesystem::create_directories(kv::cameraPath(folder), ec);
            if (kv::scenario::writeWholeFileOrSay("stand-in platform", kv::cameraPath(path),
                                                  pictures[i].jpeg.data(),
                                                  pictures[i].jpeg.size())) {
                entry["Length"] = static_cast<Json::UInt>(pictures[i].jpeg.size());
                entry["passbyPath"]["imagePath"] = path;
            }
        }
        out.append(entry);
    }
    return out;
}

}  // namespace

void answerSnapshot(const Json::Value& doc, const std::vector<ISnapService::ResultProc>& procs,
                    const std::vector<HeldPicture>* pictures) {
    const Json::Value& settings = memberOf(platformScenario(), "snapAnswers");
    const Json::Value& modeValue = memberOf(settings, "mode");
    std::string mode = modeValue.isString() ? modeValue.asString() : "immediate";
    if (mode == "none") return;
    const Json::Value& delayValue = memberOf(settings, "delayMs");
    int delayMs = delayValue.isUInt() ? delayValue.asInt() : 0;
    const Json::Value& splitValue = memberOf(settings, "splitRecord");
    bool split = splitValue.isBool() && splitValue.asBool();

    const Json::Value& element = doc.isArray() && doc.size() > 0 ? doc[0] : doc;
    const Json::Value& group = memberOf(memberOf(element, "TaskInfo"), "GroupID");
    Json::Value result(Json::objectValue);
    result["Data"]["GroupID"] = group.isUInt() ? group.asUInt() : 0u;
    result["Result"] = true;
    if (pictures != nullptr) {
        Json::Value passerby =
            passerbyPictures(element, result["Data"]["GroupID"].asUInt(), *pictures);
        if (!passerby.isNull()) result["Data"]["SnapPicInfoPaasby"] = passerby;
    }

    std::vector<Answer> answers;
    auto now = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
    if (split) {
        Answer first{now, result, false, procs};
        first.result["Data"]["SplitRecord"] = true;
        answers.push_back(first);
        Answer recordAnswer{now, result, true, {}};
        recordAnswer.result["Data"]["SplitRecord"] = true;
        recordAnswer.result["Data"]["RecordPath"] =
            "record_" + std::to_string(result["Data"]["GroupID"].asUInt()) + ".dav";
        answers.push_back(recordAnswer);
    }
    answers.push_back(Answer{now, result, false, procs});
    for (Answer& a : answers) {
        if (delayMs == 0)
            deliver(a);
        else
            schedule(std::move(a));
    }
}

void stopSnapshotAnswers() {
    if (recordSvr() != nullptr) recordSvr()->dropRecords();
    AnswerQueue& q = answerQueue();
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        q.stopping = true;
        q.answers.clear();
        worker.swap(q.worker);
        q.wake.notify_all();
    }
    if (worker.joinable()) worker.join();
}

}  // namespace platform
}  // namespace kv
