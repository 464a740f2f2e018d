// Picture imports, downloads, storage accounting and extraction runs of the work-suit library.
#include <cctype>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include "app/analyser/AnalyserCommon.h"
#include "app/analyser/FrameworkLog.h"
#include "app/business/facelibrary/LibraryDownload.h"
#include "app/business/facelibrary/LibraryTables.h"
#include "app/business/facelibrary/ObjectCfDBServer.h"
#include "app/business/worksuit/WorkSuitCompDB.h"
#include "app/business/worksuit/WorkSuitFeatureChannels.h"
#include "app/business/worksuit/WorkSuitServerState.h"
#include "app/config/JsonAccess.h"
#include "app/jpeg/JpegDecoder.h"
#include "platform/path/CameraPath.h"

namespace Zorvan {
namespace Intelli {

namespace {

bool parseId(const std::string& text, uint64_t& id) {
    return LibraryTables::parseDecimalId(text, id);
}

bool isJpeg(const uint8_t* data, uint32_t length) {
    if (data == nullptr || length == 0 || length > 0x7fffffffu) return false;
    JpegParserRecord* parser = JPEG_Parser_Open();
    if (parser == nullptr) return false;
    JPEG_DEC_PARAM_S param{data, static_cast<int32_t>(length), JPEG_OUT_TYPES,
                           JPEG_IDCT_ZV_DEFAULT};
    JPEG_PARSER_RESULT_S result{};
    const int status = JPEG_Parser_Start(parser, &param, &result);
    JPEG_Parser_Close(parser);
    return status == 0 && result.width > 0 && result.height > 0;
}

}  // namespace

bool CWorkSuitCompareServer::progressData(uint32_t done, uint32_t queued, uint64_t groupId,
                                          const std::string& sn, Json::Value& data) {
    if (queued == 0) return false;
    const uint64_t percent = static_cast<uint64_t>(done) * 100 / queued;
    // The run's end reports itself (the final result or "Process" 100).
    if (percent == 100) return false;
    data = Json::Value(Json::objectValue);
    Json::Value& info = data["Infos"][0];
    info["Process"] = static_cast<int>(percent);
    info["GroupID"] = static_cast<Json::UInt64>(groupId);
    info["SN"] = sn;
    return true;
}

namespace {

uint8_t mapFeatureErrCode(int32_t code) {
    return code == -4 ? 6 : code == -20 ? 7 : code == -2 ? 8 : 0;
}

}  // namespace

// Microseconds since a point of the steady clock.
uint64_t microsSince(std::chrono::steady_clock::time_point from) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - from)
                                     .count());
}

struct CWorkSuitCompareServer::Worker {
    static int64_t groupSizeSum(State& s, bool& ok) {
        int64_t sum = 0;
        ok = s.db->querySum("sum(GroupSize)", WorkSuitWhere(), "GroupInfoTable", sum);
        return sum;
    }

    static uint64_t freeStorage(State& s, int64_t count) {
        uint64_t used = 0;
        bool measured;
        {
            std::lock_guard<std::mutex> lock(s.picLock);
            measured = diskUsageBytes(kv::cameraPath(s.deps.root), used);
            if (!measured) {
                APP_ERROR("[%s] getUsedBytes failed.\n", "getFreeStorageSpaceInfo");
                measured = diskUsageBytes(kv::cameraPath(s.deps.root), used);
                if (!measured)
                    APP_ERROR("[%s] getUsedBytes failed again.\n", "getFreeStorageSpaceInfo");
            }
        }
        // Used bytes over the grant leave no free space (no wrap-around).
        uint64_t free = measured && used < s.maxStorageSpace ? s.maxStorageSpace - used : 0;
        struct statvfs vfs {};
        if (::statvfs(kv::cameraPath(s.deps.root).c_str(), &vfs) != 0) {
            APP_ERROR("[%s] statFS failed!\n", "getFreeStorageSpaceInfo");
            free = 0;
        } else {
            const uint64_t fsFree = static_cast<uint64_t>(vfs.f_bsize) * vfs.f_bavail;
            if (fsFree < free) {
                APP_WARN("[%s] freeStorage: %llu,userFreeBytes: %llu\n", "getFreeStorageSpaceInfo",
                         static_cast<unsigned long long>(free),
                         static_cast<unsigned long long>(fsFree));
                free = fsFree;
            }
        }
        if (count == 0) {
            s.diffSpace = static_cast<int32_t>(s.maxStorageSpace - free);
            writeDiffSpace(s);
        }
        return free;
    }

    // The current model's algorithm text, asked of the extraction channel while it is unknown.
    static std::string currentAlgorithm(State& s) {
        std::lock_guard<std::mutex> lock(s.findLock);
        if (s.algorithm.empty()) {
            Json::Value version;
            if (s.analyser != nullptr && s.analyser->getFeatureVersion(version))
                s.algorithm = jsonText(jsonMember(version, "Algorithm"));
            else
                APP_ERROR("[%s] getFeatureVersion failed!\n", "getAlgorithm");
        }
        return s.algorithm;
    }

    static std::string diffSpacePath(State& s) { return s.initPath + "/init_dbSpaceDiff"; }

    static void writeDiffSpace(State& s) {
        const std::string file = kv::cameraPath(diffSpacePath(s));
        // Written beside it and renamed over it: a power loss leaves the old value, not none.
        const std::string temp = file + ".tmp";
        {
            std::ofstream out(temp, std::ios::trunc);
            if (!out) {
                APP_ERROR("[%s] open [%s] is falied!\n", "operateInitDbSpaceDiff",
                          diffSpacePath(s).c_str());
                return;
            }
            out << s.diffSpace.load() << "\n";
        }
        std::rename(temp.c_str(), file.c_str());
    }

    static int32_t readDiffSpace(State& s) {
        std::ifstream in(kv::cameraPath(diffSpacePath(s)));
        if (!in) {
            APP_ERROR("[%s] open [%s] is falied!\n", "operateInitDbSpaceDiff",
                      diffSpacePath(s).c_str());
            return 0;
        }
        char line[21] = {};
        in.getline(line, sizeof line);
        const int32_t value = static_cast<int32_t>(std::strtol(line, nullptr, 10));
        APP_DEBUG("appdebug3 [%s] initDbSpaceDiff:%d\n", "operateInitDbSpaceDiff", value);
        return value;
    }

    static bool checkSizeAndNum(State& s) {
        bool ok = false;
        const int64_t count = groupSizeSum(s, ok);
        if (!ok) {
            APP_ERROR("[%s] get groupSize failed!\n", "checkSizeAndNum");
            Infra::setLastError(errDatabase);
            return false;
        }
        if (count >= static_cast<int64_t>(s.maxWorkSuitNum)) {
            APP_ERROR("[%s] space is not enough!\n", "checkSizeAndNum");
            Infra::setLastError(errSuitLimit);
            return false;
        }
        if (freeStorage(s, count) < (1u << 20)) {
            APP_ERROR("[%s] space is not enough!\n", "checkSizeAndNum");
            Infra::setLastError(errNoSpace);
            return false;
        }
        return true;
    }

    static void recordFailure(State& s, uint32_t token, const WorkSuitRecord& record, int code) {
        if (token == 0) return;
        std::lock_guard<std::mutex> lock(s.queueLock);
        State::Result& r = s.abstractStatus[token];
        const auto n = static_cast<Json::ArrayIndex>(r.failed);
        r.failedFiles[n] = record.SourceFileName;
        r.failedUids[n] = record.SourceUID;
        r.codes[n] = code;
        ++r.failed;
    }

    static void ensureEntry(State& s, uint32_t token, uint64_t group) {
        if (token == 0) return;
        std::lock_guard<std::mutex> lock(s.queueLock);
        if (s.abstractStatus.count(token) == 0) s.abstractStatus[token].groupId = group;
    }

    static void notice(State& s, const Json::Value& data) {
        Json::Value doc;
        Json::Value& event = doc["Event"][0];
        event["Action"] = "Pulse";
        event["Code"] = "WorkSuitFeatureAbstract";
        event["Index"] = 0;
        event["Data"] = data;
        if (!s.eventManager) s.eventManager = localComponent<AppIntelli::IEventFrameMgr>();
        if (s.eventManager) s.eventManager->event(0, doc);
    }

    static void reportFinalResult(State& s) {
        Json::Value data;
        data["Infos"] = Json::Value(Json::arrayValue);
        {
            std::lock_guard<std::mutex> lock(s.queueLock);
            for (const auto& [token, r] : s.abstractStatus) {
                Json::Value info;
                info["Process"] = 100;
                info["GroupID"] = static_cast<Json::UInt64>(s.curGroupId.load());
                info["Token"] = token;
                info["SucceedCnt"] = r.succeed;
                info["FailedCnt"] = r.failed;
                info["FailedSourceFileNames"] = r.failedFiles;
                info["FailedSourceUID"] = r.failedUids;
                info["SucceedSourceUID"] = r.succeededUids;
                info["Errcodes"] = r.codes;
                info["SN"] = s.sn;
                data["Infos"].append(info);
            }
            s.abstractStatus.clear();
        }
        notice(s, data);
    }

    static bool optFeature(State& s, bool* updated, const WorkSuitFeatureInfo& f) {
        WorkSuitFeatureInfo stored{};
        if (s.db->queryFeatureData(f.ObjectGroupId, f.ObjectId, &stored, 1) == 1) {
            if (updated != nullptr && stored.FeatureStat == 2) *updated = true;
            if (!s.db->modifyFeatureData(f)) {
                APP_ERROR("[%s] modifyFeatureValue failed!\n", "optFeatureDataBase");
                return false;
            }
            return true;
        }
        uint64_t id = 0;
        if (!s.db->insertFeatureData(f, id)) {
            APP_ERROR("[%s] insertFeatureValue failed!\n", "optFeatureDataBase");
            return false;
        }
        return true;
    }

    static bool writeCutout(State& s, const std::string& group, const uint8_t* data,
                            uint32_t length, std::string& written) {
        std::lock_guard<std::mutex> lock(s.picLock);
        const std::string dir = s.picRootPath + "/" + group;
        ::mkdir(kv::cameraPath(dir).c_str(), 0777);
        static const char alphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-@~";
        static std::mt19937 random{std::random_device{}()};
        for (int attempt = 0; attempt < 16; ++attempt) {
            std::string name;
            for (int i = 0; i < 7; ++i) name += alphabet[random() % (sizeof alphabet - 1)];
            const std::string path = dir + "/" + name + ".jpg";
            FILE* file = std::fopen(kv::cameraPath(path).c_str(), "wbx");
            if (file == nullptr) continue;
            const bool ok = std::fwrite(data, 1, length, file) == length;
            if (std::fclose(file) != 0 || !ok) {
                std::remove(kv::cameraPath(path).c_str());
                return false;
            }
            written = path;
            return true;
        }
        return false;
    }

    static void addToComparison(State& s, bool updated, uint64_t group, uint64_t uid,
                                const uint8_t* data, uint32_t length) {
        if (s.compare == nullptr) return;
        FeatureDescriptor d{};
        d.objectId = uid;
        d.feature = data;
        d.length = static_cast<uint16_t>(length);
        s.compare->executeFeaturedb(updated ? 1 : 0, group, &d, 1);
    }

    // A new picture: its work suits become files, rows and features.
    static bool cutoutAndAbstract(State& s, State::CPacketPacked& job) {
        uint32_t policy = 0;
        {
            std::lock_guard<std::mutex> lock(s.policyLock);
            auto it = s.groupCutoutPolicy.find(job.groupId);
            if (it != s.groupCutoutPolicy.end()) policy = it->second;
        }
        ImageInfo info{};
        info.picture = job.packet.valid() ? job.packet.getBuffer() : nullptr;
        info.length = job.packet.valid() ? static_cast<uint32_t>(job.packet.getLength()) : 0;
        info.sourceKind = 0;
        info.cutoutPolicy = static_cast<uint8_t>(policy);
        APP_DEBUG("appdebug3 cutoutAndAbstract groupId:%u, token:%u, objId:%u, imageSize:%u\n",
                  static_cast<unsigned>(job.groupId), job.token,
                  static_cast<unsigned>(info.objectId), info.length);
        ++s.abstractDoneNum;
        const auto began = std::chrono::steady_clock::now();
        ExtractResult result;
        const bool done = info.length > 0 && s.analyser != nullptr &&
                          s.analyser->processImageAndExtract(&info, &result) &&
                          !result.features.empty() &&
                          result.features.size() == result.cutouts.size();
        if (!done) {
            APP_ERROR(
                "apperror [%s] processImageAndExtract failed. error code: %d, resultInfo.num: "
                "%u!\n",
                "cutoutAndAbstract", result.errorCode,
                static_cast<unsigned>(result.features.size()));
            recordFailure(s, job.token, job.record, mapFeatureErrCode(result.errorCode));
            return true;
        }
        const uint64_t extracted = microsSince(began);
        APP_DEBUG("appdebug3 [%s] success. num: %u!\n", "cutoutAndAbstract",
                  static_cast<unsigned>(result.features.size()));
        bool ok = false;
        int64_t count = groupSizeSum(s, ok);
        if (!ok) {
            APP_ERROR("apperror [%s] get groupSize failed!\n", "cutoutAndAbstract");
            return false;
        }
        const auto scanned = std::chrono::steady_clock::now();
        uint64_t free = freeStorage(s, count);
        const uint64_t scan = microsSince(scanned);
        APP_DEBUG("appdebug3 [%s] abtract cost %lu.%lu ms, scan cost %lu.%lu ms\n",
                  "cutoutAndAbstract", static_cast<unsigned long>(extracted / 1000),
                  static_cast<unsigned long>(extracted % 1000),
                  static_cast<unsigned long>(scan / 1000), static_cast<unsigned long>(scan % 1000));
        const std::string algorithm = currentAlgorithm(s);
        int stored = 0, code = 0;
        bool keepGoing = true;
        for (size_t i = 0; i < result.features.size(); ++i) {
            const ExtractResult::Feature& f = result.features[i];
            const ExtractResult::Cutout& c = result.cutouts[i];
            // The channel's cut-outs are outside input: lengths, pointers and the JPEG itself
            // are checked before anything is written.
            if (f.data == nullptr || f.length == 0 || c.data == nullptr || c.length == 0 ||
                c.length > s.maxPicSize || !isJpeg(c.data, c.length)) {
                APP_ERROR("[%s] result is error!\n", "cutoutAndAbstract");
                continue;
            }
            if (count >= static_cast<int64_t>(s.maxWorkSuitNum)) {
                code = 4;
                APP_ERROR("[%s] pic is enough!\n", "cutoutAndAbstract");
                keepGoing = false;
                break;
            }
            ++count;
            const uint64_t size = static_cast<uint64_t>(f.length) + c.length;
            if (size >= free) {
                code = 5;
                APP_ERROR("[%s] storage is enough!\n", "cutoutAndAbstract");
                keepGoing = false;
                break;
            }
            free -= size;
            std::string path;
            if (!writeCutout(s, job.record.GroupID, c.data, c.length, path)) {
                APP_ERROR("[%s] writeJPG failed!\n", "cutoutAndAbstract");
                code = 9;
                continue;
            }
            WorkSuitInfo row{};
            row.GroupId = job.groupId;
            std::snprintf(row.ImagePath, sizeof row.ImagePath, "%s", path.c_str());
            std::snprintf(row.SourceUID, sizeof row.SourceUID, "%s", job.record.SourceUID);
            std::snprintf(row.SourceFileName, sizeof row.SourceFileName, "%s",
                          job.record.SourceFileName);
            uint64_t uid = 0;
            if (!s.db->insertWorkSuitData(row, uid)) {
                APP_ERROR("[%s] insertWorkSuit data base failed!\n", "cutoutAndAbstract");
                code = 3;
                continue;
            }
            Memory::CPacket bytes(f.length);
            bytes.setLength(0);
            bytes.putBuffer(f.data, f.length);
            WorkSuitFeatureInfo feature{};
            feature.ObjectId = uid;
            feature.ObjectGroupId = job.groupId;
            feature.Feature = &bytes;
            std::snprintf(feature.Algorithm, sizeof feature.Algorithm, "%s", algorithm.c_str());
            feature.FeatureStat = 2;
            feature.ErrorCode = 0;
            bool updated = false;
            if (!optFeature(s, &updated, feature)) {
                APP_ERROR("[%s] insertFeature data base failed!\n", "cutoutAndAbstract");
                code = 3;
                continue;
            }
            ++stored;
            addToComparison(s, updated, job.groupId, uid, f.data, f.length);
        }
        if (job.token != 0) {
            if (stored > 0) {
                std::lock_guard<std::mutex> lock(s.queueLock);
                State::Result& r = s.abstractStatus[job.token];
                r.succeededUids[static_cast<Json::ArrayIndex>(r.succeed)] = job.record.SourceUID;
                ++r.succeed;
            } else {
                recordFailure(s, job.token, job.record, code);
            }
        }
        const uint64_t total = microsSince(began);
        APP_DEBUG("appdebug3 [%s] abtract and feature cost %lu.%lu ms\n", "cutoutAndAbstract",
                  static_cast<unsigned long>(total / 1000),
                  static_cast<unsigned long>(total % 1000));
        return keepGoing;
    }

    enum Outcome { kStored, kWriteFailed, kNotDone };

    // A stored picture extracted again: its new feature stored and handed to the comparison, or
    // the failure written to its feature row.
    static Outcome extractStored(State& s, const State::CPacketPacked& job) {
        uint32_t policy = 0;
        {
            std::lock_guard<std::mutex> lock(s.policyLock);
            auto it = s.groupCutoutPolicy.find(job.groupId);
            if (it != s.groupCutoutPolicy.end()) policy = it->second;
        }
        const std::string real = kv::cameraPath(job.path);
        ImageInfo info{};
        info.objectId = job.objectId;
        info.path = real.c_str();
        info.sourceKind = 1;
        info.cutoutPolicy = static_cast<uint8_t>(policy);
        std::lock_guard<std::mutex> lock(s.picLock);
        ++s.abstractDoneNum;
        ExtractResult result;
        const bool done = s.analyser != nullptr &&
                          s.analyser->processImageAndExtract(&info, &result) &&
                          result.errorCode == 0 && !result.features.empty() &&
                          result.features[0].data != nullptr && result.features[0].length > 0;
        const std::string algorithm = currentAlgorithm(s);
        WorkSuitFeatureInfo feature{};
        feature.ObjectId = job.objectId;
        feature.ObjectGroupId = job.groupId;
        std::snprintf(feature.Algorithm, sizeof feature.Algorithm, "%s", algorithm.c_str());
        if (done) {
            Memory::CPacket bytes(result.features[0].length);
            bytes.setLength(0);
            bytes.putBuffer(result.features[0].data, result.features[0].length);
            feature.Feature = &bytes;
            feature.FeatureStat = 2;
            bool updated = false;
            const bool stored = optFeature(s, &updated, feature);
            if (stored)
                addToComparison(s, updated, job.groupId, job.objectId, result.features[0].data,
                                result.features[0].length);
            else
                APP_ERROR("[%s] insertFeature data base failed!\n", "abstract");
            return stored ? kStored : kWriteFailed;
        }
        APP_ERROR("[%s] processImageAndExtract failed. error code: %d!\n", "abstract",
                  result.errorCode);
        feature.FeatureStat = 1;
        feature.ErrorCode = mapFeatureErrCode(result.errorCode);
        optFeature(s, nullptr, feature);
        if (s.compare != nullptr) {
            FeatureDescriptor d{};
            d.objectId = job.objectId;
            s.compare->executeFeaturedb(2, job.groupId, &d, 1);
        }
        return kNotDone;
    }

    static void countOutcome(State& s, uint32_t token, Outcome outcome) {
        if (token == 0) return;
        std::lock_guard<std::mutex> queue(s.queueLock);
        State::Result& r = s.abstractStatus[token];
        if (outcome == kStored)
            ++r.succeed;
        else
            ++r.failed;
    }

    static bool abstractStored(State& s, State::CPacketPacked& job) {
        countOutcome(s, job.token, extractStored(s, job));
        return true;
    }

    static void processTick(unsigned long state) { onProcess(*reinterpret_cast<State*>(state)); }

    static void onProcess(State& s) {
        const uint32_t queued = s.abstractQueuedNum.load(), done = s.abstractDoneNum.load();
        if (queued == 0) return;
        APP_WARN("[%s] curNum : %u ,totalNum:%u \n", "onProcess", done, queued);
        Json::Value data;
        if (progressData(done, queued, s.curGroupId.load(), s.sn, data)) notice(s, data);
    }

    // The stored pictures of whole groups whose features are missing or from another model. The
    // run's token is reported with the first group; later groups report each stored picture.
    static void onGroupReAbstract(State& s, Infra::CThreadLite& thread) {
        APP_INFO("[%s] groupAbstract start\n", "onGroupReAbstract");
        s.abstractDoneNum = 0;
        s.abstractQueuedNum = 0;
        std::vector<uint64_t> groups;
        {
            std::lock_guard<std::mutex> lock(s.queueLock);
            groups.swap(s.reAbstractGroups);
        }
        const std::string algorithm = currentAlgorithm(s);
        for (uint64_t g : groups) {
            if (!thread.looping()) break;
            WorkSuitWhere where;
            where.text = "((WorkSuitGroupId=" + std::to_string(g) +
                         " and Algorithm<>?) or (ObjectGroupId=" + std::to_string(g) +
                         " and FeatureStat<>2))";
            where.bound.push_back(algorithm);
            int64_t count = 0;
            if (!s.db->queryCount("count(WorkSuitId)", where, CWorkSuitCompDBOpt::joinExpression,
                                  count)) {
                APP_WARN("[%s] queryCount is failed!\n", "onGroupReAbstract");
                continue;
            }
            s.curGroupId = g;
            s.abstractQueuedNum = static_cast<uint32_t>(count);
            s.abstractDoneNum = 0;
            APP_INFO("[%s] groupSize = %u \n", "onGroupReAbstract", static_cast<unsigned>(count));
            s.processStatusTimer->start(Infra::CTimer::Proc(&Worker::processTick), 0, 5000,
                                        reinterpret_cast<unsigned long>(&s), 60000);
            // Extracted rows leave the selection, failed ones stay: the offset counts failures.
            uint32_t offset = 0;
            std::vector<WorkSuitInfo> rows(100);
            for (int64_t pages = 0; pages < count && thread.looping(); pages += 100) {
                const int n = s.db->queryWorkSuitPage(where, 100, offset, rows.data(), 100);
                if (n <= 0) {
                    APP_ERROR("[%s] get person info failed offset :[%u]!\n", "onGroupReAbstract",
                              offset);
                    continue;
                }
                APP_INFO("[%s] ret = %d \n", "onGroupReAbstract", n);
                for (int i = 0; i < n && thread.looping(); ++i) {
                    State::CPacketPacked job;
                    job.objectId = rows[static_cast<size_t>(i)].WorkSuitId;
                    job.groupId = g;
                    job.path = rows[static_cast<size_t>(i)].ImagePath;
                    job.kind = 1;
                    const Outcome outcome = extractStored(s, job);
                    const uint32_t token = s.abstractToken.load();
                    countOutcome(s, token, outcome);
                    if (outcome != kStored) {
                        ++offset;
                    } else if (token == 0) {
                        Json::Value data;
                        data["Infos"][0]["Process"] = 100;
                        data["Infos"][0]["GroupID"] = std::to_string(g);
                        data["Infos"][0]["SN"] = s.sn;
                        notice(s, data);
                    }
                }
            }
            s.processStatusTimer->stop();
            if (s.abstractToken.load() != 0) {
                reportFinalResult(s);
                s.abstractToken = 0;
            }
        }
        APP_INFO("[%s] groupAbstract end\n", "onGroupReAbstract");
    }

    static void onReAbstract(CWorkSuitCompareServer& server, Infra::CThreadLite& thread) {
        State& s = *server.m;
        bool groups;
        {
            std::lock_guard<std::mutex> lock(s.queueLock);
            groups = !s.reAbstractGroups.empty();
        }
        if (groups) {
            onGroupReAbstract(s, thread);
            return;
        }
        APP_INFO("[%s] abstract start\n", "onReAbstract");
        const auto began = std::chrono::steady_clock::now();
        s.processStatusTimer->start(Infra::CTimer::Proc(&Worker::processTick), 5000, 5000,
                                    reinterpret_cast<unsigned long>(&s), 60000);
        // The run's token: failures recorded before any job (downloads) are reported with it.
        uint32_t lastToken = s.abstractToken.load();
        unsigned waits = 0;
        while (thread.looping()) {
            State::CPacketPacked job;
            bool have = false, fetching = false;
            {
                std::lock_guard<std::mutex> lock(s.queueLock);
                if (!s.abstractQueue.empty()) {
                    job = s.abstractQueue.front();
                    s.abstractQueue.pop_front();
                    have = true;
                }
                fetching = !s.downloadList.empty() || s.downloading;
            }
            if (!have && fetching) {
                // Pictures of this run are still being fetched: ending now would report the
                // run without them and leave their jobs or failures to no run.
                Infra::CThread::sleep(static_cast<int>(s.idlePause));
                continue;
            }
            if (!have) {
                if (s.lastBatch.load()) break;
                Infra::CThread::sleep(static_cast<int>(s.idlePause));
                if (++waits >= s.idleRounds) break;
                continue;
            }
            lastToken = job.token;
            const bool go = job.kind == 0   ? cutoutAndAbstract(s, job)
                            : job.kind == 1 ? abstractStored(s, job)
                                            : false;
            if (!go) break;
            waits = 0;
        }
        s.processStatusTimer->stop();
        const uint64_t cost = microsSince(began);
        APP_DEBUG("appdebug3 [%s] cost %lu.%lu ms\n", "onReAbstract",
                  static_cast<unsigned long>(cost / 1000), static_cast<unsigned long>(cost % 1000));
        if (lastToken != 0) {
            std::list<State::CPacketPacked> left;
            {
                std::lock_guard<std::mutex> lock(s.queueLock);
                left.swap(s.abstractQueue);
            }
            for (const State::CPacketPacked& j : left) recordFailure(s, lastToken, j.record, 0);
            reportFinalResult(s);
        } else {
            Json::Value data;
            data["Infos"][0]["Process"] = 100;
            data["Infos"][0]["GroupID"] = std::to_string(s.curGroupId.load());
            data["Infos"][0]["SN"] = s.sn;
            notice(s, data);
        }
        std::lock_guard<std::mutex> lock(s.queueLock);
        s.abstractQueue.clear();
        APP_INFO("[%s] abstract end\n", "onReAbstract");
    }
};

void CWorkSuitCompareServer::startAbstractThread(uint32_t token) {
    std::lock_guard<std::mutex> lock(m->threadLock);
    if (!m->abstractThread)
        m->abstractThread.reset(new Infra::CThreadLite(
            Infra::CThreadLite::ThreadProc(&CWorkSuitCompareServer::abstractThreadProc, this),
            "AbstractThread", 64, Infra::CThread::policyRealtime));
    if (!m->abstractThread->isThreadOver()) return;
    m->abstractQueuedNum = 0;
    m->abstractDoneNum = 0;
    m->abstractToken = token;
    m->abstractRunning = true;
    m->lastBatch = false;
    m->abstractThread->createThread();
}

void CWorkSuitCompareServer::startDownloadThread() {
    std::lock_guard<std::mutex> lock(m->threadLock);
    if (!m->downloadThread)
        m->downloadThread.reset(new Infra::CThreadLite(
            Infra::CThreadLite::ThreadProc(&CWorkSuitCompareServer::downloadThreadProc, this),
            "DownLoadThread", 64, Infra::CThread::policyRealtime));
    if (m->downloadThread->isThreadOver()) m->downloadThread->createThread();
}

void CWorkSuitCompareServer::abstractThreadProc(Infra::CThreadLite& thread) {
    if (m->analyser != nullptr) m->analyser->start();
    Worker::onReAbstract(*this, thread);
    m->abstractDoneNum = 0;
    m->abstractQueuedNum = 0;
    m->lastBatch = false;
    if (m->analyser != nullptr) m->analyser->stop();
    {
        std::lock_guard<std::mutex> lock(m->groupLock);
        WorkSuitGroupInfo g{};
        if (m->db->queryGroupById(m->curGroupId.load(), &g, 1) == 1) {
            // One scene record per call, channel by channel.
            for (uint32_t c = 0; c < 32; ++c)
                if ((static_cast<uint32_t>(g.Channels) & (1u << c)) != 0)
                    sendScenes(g.GroupId, static_cast<uint32_t>(g.cutoutPolicy), true, 1u << c,
                               g.Similarity);
        } else
            APP_ERROR("[%s] Group isn't exist! GroupID:%llu\n", "abstractThread",
                      static_cast<unsigned long long>(m->curGroupId.load()));
    }
    std::lock_guard<std::mutex> lock(m->appendLock);
    m->abstractRunning = false;
}

void CWorkSuitCompareServer::downloadThreadProc(Infra::CThreadLite& thread) {
    for (;;) {
        WorkSuitRecord record;
        size_t waiting;
        {
            std::lock_guard<std::mutex> lock(m->queueLock);
            waiting = m->downloadList.size();
            if (waiting == 0 || !thread.looping()) return;
        }
        if (waiting > 9) Infra::CThread::sleep(400);
        {
            std::lock_guard<std::mutex> lock(m->queueLock);
            if (m->downloadList.empty()) return;
            record = m->downloadList.front();
            m->downloadList.pop_front();
            m->downloading = true;
        }
        // Whatever way this record ends (queued job or recorded failure), the extraction run
        // may end only after it.
        struct Fetched {
            State& s;
            ~Fetched() {
                std::lock_guard<std::mutex> lock(s.queueLock);
                s.downloading = false;
            }
        } fetched{*m};
        uint64_t group = 0;
        parseId(record.GroupID, group);
        m->curGroupId = group;
        Worker::ensureEntry(*m, record.Token, group);
        startAbstractThread(record.Token);
        std::string upper(record.FilePath);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper.compare(0, 4, "HTTP") == 0 && upper.compare(0, 5, "HTTPS") != 0) {
            // A real fetch over plain HTTP, bounded by the picture limit and checked as a JPEG.
            if (m->curl == nullptr) m->curl = makeDownloadHandle();
            Memory::CPacket picture;
            uint64_t size = 0;
            if (httpDownload(m->curl, record.FilePath, m->maxPicSize, picture, size) &&
                picture.valid() &&
                isJpeg(picture.getBuffer(), static_cast<uint32_t>(picture.getLength()))) {
                State::CPacketPacked job;
                job.packet = picture;
                job.groupId = group;
                job.token = record.Token;
                job.record = record;
                std::lock_guard<std::mutex> lock(m->queueLock);
                m->abstractQueue.push_back(job);
                ++m->abstractQueuedNum;
                continue;
            }
            Worker::recordFailure(*m, record.Token, record, 10);
            continue;
        }
        APP_WARN("[%s] not support https download or not support otherway download [%s].\n",
                 "downLoadThread", record.FilePath);
        Worker::recordFailure(*m, record.Token, record, 11);
    }
}

bool CWorkSuitCompareServer::getGroupSpaceInfo(Json::Value& reply) {
    bool ok = false;
    const int64_t count = Worker::groupSizeSum(*m, ok);
    if (!ok) {
        APP_ERROR("[%s] get groupSize failed!\n", "getGroupSpaceInfo");
        Infra::setLastError(errDatabase);
        return false;
    }
    reply["totalCount"] = m->maxWorkSuitNum;
    reply["freeCount"] = static_cast<Json::UInt>(m->maxWorkSuitNum - static_cast<uint32_t>(count));
    reply["totalSize"] = static_cast<Json::UInt>(m->maxStorageSpace >> 20);
    uint64_t free = Worker::freeStorage(*m, count);
    const uint64_t capacity = m->maxPicSize != 0 ? m->maxStorageSpace / m->maxPicSize : 0;
    if (capacity != 0 && static_cast<uint64_t>(count) < capacity) {
        const int64_t add = static_cast<int64_t>(
            (1.0 - static_cast<double>(count) / static_cast<double>(capacity)) *
            m->diffSpace.load());
        free = add < 0 && static_cast<uint64_t>(-add) > free ? 0 : free + add;
    }
    reply["freeSize"] = static_cast<Json::UInt>(free >> 20);
    return true;
}

bool CWorkSuitCompareServer::multiAppend(const Json::Value& p,
                                         const std::list<Memory::CPacket>& pictures,
                                         Json::Value& reply) {
    std::lock_guard<std::mutex> lock(m->appendLock);
    const Json::Value& info = jsonMember(p, "Info");
    const uint32_t token =
        jsonMember(info, "Token").isUInt() ? info["Token"].asUInt() : m->abstractToken.load();
    if (token != m->abstractToken.load() && m->abstractRunning.load()) {
        Infra::setLastError(errRunning);
        APP_ERROR("[%s]. Abstract is processing!\n", "multiAppend");
        return false;
    }
    const Json::Value& suits = jsonMember(p, "WorkSuit");
    if (!checkForbiddenChar(jsonCompact(suits))) {
        APP_ERROR("[%s]. Config contains forbidden character, setting failed\n", "multiAppend");
        Infra::setLastError(errBadParam);
        return false;
    }
    const bool lastBatch = jsonMember(info, "State").isBool() && info["State"].asBool();
    struct LastBatch {
        State& s;
        bool value;
        ~LastBatch() { s.lastBatch = value; }
    } mark{*m, lastBatch};
    if (!Worker::checkSizeAndNum(*m)) return false;
    if (!suits.isArray()) {
        APP_ERROR("[%s]. Invalid Param! \n", "multiAppend");
        Infra::setLastError(errBadParam);
        return false;
    }
    if (suits.empty()) return true;
    if (suits.size() > m->maxImportNum) {
        APP_ERROR("[%s]. The maximum number of imports is exceeded!\n", "multiAppend");
        Infra::setLastError(errImportCount);
        return false;
    }
    Json::Value version;
    if (m->analyser == nullptr || !m->analyser->getFeatureVersion(version)) {
        APP_ERROR("[%s]. Modeling analyzer is not started or failed!\n", "multiAppend");
        Infra::setLastError(errChannel);
        return false;
    }
    if (jsonMember(info, "PicFlag").isUInt() && (info["PicFlag"].asUInt() & 0xFF) != 0) return true;
    // Every element is checked before anything is queued.
    std::vector<WorkSuitRecord> records(suits.size());
    std::vector<uint64_t> groups(suits.size());
    for (Json::ArrayIndex i = 0; i < suits.size(); ++i) {
        if (parseWorkSuit(suits[i], records[i]) != 0) {
            APP_ERROR("[%s] valid params. workSuit:%s \n", "multiAppendRaw",
                      jsonCompact(suits[i]).c_str());
            Infra::setLastError(errBadParam);
            return false;
        }
        bool known;
        {
            std::lock_guard<std::mutex> policy(m->policyLock);
            known = parseId(records[i].GroupID, groups[i]) && groups[i] != 0 &&
                    m->groupCutoutPolicy.count(groups[i]) != 0;
        }
        if (!known) {
            APP_ERROR("[%s] valid groupID. workSuit:%s\n", "multiAppendRaw",
                      jsonCompact(suits[i]).c_str());
            Infra::setLastError(errNoGroup);
            return false;
        }
        reply["ErrCode"][i] = 0;
    }
    auto picture = pictures.begin();
    bool first = true;
    for (Json::ArrayIndex j = 0; j < suits.size();
         ++j, picture != pictures.end() ? ++picture : picture) {
        WorkSuitRecord& record = records[j];
        if (record.FilePath[0] != '\0') {
            record.Token = token;
            {
                std::lock_guard<std::mutex> queue(m->queueLock);
                m->downloadList.push_back(record);
            }
            startDownloadThread();
            continue;
        }
        if (picture == pictures.end() || !picture->valid() || picture->getLength() == 0 ||
            picture->getLength() > m->maxPicSize) {
            APP_ERROR("[%s] binPic valid  failed!\n", "multiAppendRaw");
            reply["ErrCode"][j] = 3;
            continue;
        }
        m->curGroupId = groups[j];
        State::CPacketPacked job;
        job.packet = *picture;
        job.groupId = groups[j];
        job.token = token;
        job.record = record;
        if (first && token != 0) Worker::ensureEntry(*m, token, groups[j]);
        first = false;
        const uint32_t limit = m->db->getMaxPicBufferSize();
        for (;;) {
            {
                std::lock_guard<std::mutex> queue(m->queueLock);
                if (limit == 0 || m->abstractQueue.size() < limit) {
                    m->abstractQueue.push_back(job);
                    break;
                }
            }
            Infra::CThread::sleep(10);
        }
        startAbstractThread(token);
        ++m->abstractQueuedNum;
    }
    return true;
}

bool CWorkSuitCompareServer::reAbstract(const Json::Value& p) {
    const Json::Value& suits = jsonMember(p, "WorkSuit");
    if (!suits.isArray()) {
        Infra::setLastError(errBadParam);
        return false;
    }
    if (suits.empty()) return true;
    std::lock_guard<std::mutex> lock(m->appendLock);
    if (m->abstractRunning.load()) {
        Infra::setLastError(errRunning);
        APP_ERROR("[%s]. Abstract is processing!\n", "reAbstract");
        return false;
    }
    const uint32_t token = jsonMember(p, "Token").isUInt() ? p["Token"].asUInt() : 0;
    stopAbstractThread();
    std::vector<WorkSuitRecord> records(suits.size());
    for (Json::ArrayIndex i = 0; i < suits.size(); ++i) {
        if (parseWorkSuit(suits[i], records[i]) != 0) {
            APP_ERROR("[%s] valid params. workSuit:%s \n", "reAbstract",
                      jsonCompact(suits[i]).c_str());
            Infra::setLastError(errBadParam);
            return false;
        }
    }
    std::string algorithm;
    {
        std::lock_guard<std::mutex> find(m->findLock);
        algorithm = m->algorithm;
    }
    uint32_t queued = 0;
    for (const WorkSuitRecord& record : records) {
        WorkSuitInfo row{};
        if (m->db->queryWorkSuitById(record.UID, &row, 1) != 1) continue;
        if (row.FeatureStat == 2 && algorithm == row.Algorithm) continue;
        m->curGroupId = row.GroupId;
        State::CPacketPacked job;
        job.objectId = row.WorkSuitId;
        job.groupId = row.GroupId;
        job.path = row.ImagePath;
        job.token = token;
        job.kind = 1;
        if (queued == 0) Worker::ensureEntry(*m, token, row.GroupId);
        std::lock_guard<std::mutex> queue(m->queueLock);
        m->abstractQueue.push_back(job);
        ++queued;
    }
    if (queued == 0) {
        APP_ERROR("[%s] findWorksuit query is NULL\n", "reAbstract");
        Infra::setLastError(errNothing);
        return false;
    }
    startAbstractThread(m->abstractToken.load());
    m->abstractQueuedNum = queued;
    m->lastBatch = true;
    return true;
}

bool CWorkSuitCompareServer::groupReAbstract(const Json::Value& p, Json::Value& reply) {
    APP_INFO("[%s] in=%s\n", "groupReAbstract", jsonCompact(p).c_str());
    const Json::Value& ids = jsonMember(p, "GroupIDs");
    if (!ids.isArray() || ids.size() > 8) {
        APP_ERROR("[%s] Invalid Param!\n", "groupReAbstract");
        Infra::setLastError(errBadParam);
        return false;
    }
    std::lock_guard<std::mutex> lock(m->appendLock);
    if (m->abstractRunning.load()) {
        Infra::setLastError(errRunning);
        APP_ERROR("[%s]. Abstract is processing!\n", "groupReAbstract");
        return false;
    }
    Json::Value version;
    if (m->analyser == nullptr || !m->analyser->getFeatureVersion(version)) {
        APP_ERROR("[%s]. Modeling analyzer is not started or failed!\n", "groupReAbstract");
        Infra::setLastError(errChannel);
        return false;
    }
    std::vector<uint64_t> groups;
    for (const Json::Value& id : ids) {
        uint64_t g = 0;
        WorkSuitGroupInfo info{};
        if (parseId(jsonText(id), g) && m->db->queryGroupById(g, &info, 1) == 1)
            groups.push_back(g);
        else
            APP_WARN("[%s] Group isn't exist! GroupID:%s\n", "groupReAbstract",
                     jsonText(id).c_str());
    }
    if (groups.empty()) {
        APP_ERROR("[%s] no num need abstract\n", "groupReAbstract");
        Infra::setLastError(errNothing);
        return false;
    }
    getAppendToken(reply);
    const uint32_t token = reply["Token"].asUInt();
    {
        std::lock_guard<std::mutex> queue(m->queueLock);
        m->reAbstractGroups = groups;
        m->abstractStatus.clear();
        m->abstractStatus[token] = State::Result();
    }
    stopAbstractThread();
    startAbstractThread(token);
    return true;
}

void CWorkSuitCompareServer::initDiffSpace(int64_t groupSizeSum) {
    if (groupSizeSum != 0)
        m->diffSpace = Worker::readDiffSpace(*m);
    else
        Worker::freeStorage(*m, 0);  // measures it afresh and writes the file
    APP_INFO("[%s] DiffSpace:%d\n", "CWorkSuitCompareServer", m->diffSpace.load());
}

bool CWorkSuitCompareServer::stopReAbstract() {
    APP_INFO("[%s] stop abstract.\n", "stopReAbstract");
    m->processStatusTimer->stop();
    stopAbstractThread();
    return true;
}

void CWorkSuitCompareServer::stopAbstractThread() {
    Infra::CThreadLite* thread = nullptr;
    {
        std::lock_guard<std::mutex> lock(m->threadLock);
        thread = m->abstractThread.get();
    }
    if (thread == nullptr || thread->isThreadOver()) return;
    thread->cancelThread();
    while (!thread->isThreadOver()) Infra::CThread::sleep(10);
}

}  // namespace Intelli
}  // namespace Zorvan
