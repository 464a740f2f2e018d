#include "platform/components/StandInServices.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/components/StandInPlatform.h"

namespace kv {
namespace platform {

namespace {

using Zorvan::AppIntelli::IIntelliRecordSvr;
using Zorvan::AppIntelli::ISnapService;

const Json::Value& memberOf(const Json::Value& v, const char* name) {
    static const Json::Value null;
    return v.isObject() && v.isMember(name) ? v[name] : null;
}

class CRecordSvr : public IIntelliRecordSvr {
public:
    void destroy() override {}
    Zorvan::Infra::CVersion getVersion() override {
        return Zorvan::Infra::CVersion("IntelliRecordSvr", 1, 0, 0, "", __DATE__);
    }
    bool attachRecordResultProc(const ResultProc& proc) override {
        if (proc.empty()) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_procs.push_back(proc);
        return true;
    }
    bool detachRecordResultProc(const ResultProc& proc) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_procs.begin(); it != m_procs.end(); ++it)
            if (*it == proc) {
                m_procs.erase(it);
                return true;
            }
        return false;
    }
    void answer(const Json::Value& result) {
        std::vector<ResultProc> procs;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            procs = m_procs;
        }
        for (const ResultProc& proc : procs) proc(result);
    }

private:
    std::mutex m_mutex;
    std::vector<ResultProc> m_procs;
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
    for (const Json::Value& name : memberOf(scenario, "missingComponents"))
        if (name.isString() && name.asString() == IIntelliRecordSvr::IFactory::iid()) return;
    if (recordSvr() == nullptr) recordSvr() = new CRecordSvr;
    static CRecordFactory factory;
}

void answerSnapshot(const Json::Value& doc, const std::vector<ISnapService::ResultProc>& procs) {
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
