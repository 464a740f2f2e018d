#include "plugins/ids/pipeline/Executor.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {

void Executor::AddTask(TaskQueue* queue) {
    Schedule([queue](TaskName& name) { queue->RunNextTask(name); });
}

namespace internal {
namespace {

std::mutex g_root_mutex;
std::string g_root;

std::string FrequencyRoot() {
    std::lock_guard<std::mutex> lock(g_root_mutex);
    return g_root;
}

bool ReadMaxFrequency(const std::string& root, int core, uint64_t* freq) {
    std::string path = "/sys/devices/system/cpu/cpu$0/cpufreq/cpuinfo_max_freq";
    path.replace(path.find("$0"), 2, std::to_string(core));
    FILE* f = std::fopen((root + path).c_str(), "r");
    if (!f) return false;
    char buf[64] = {0};
    const bool got = std::fgets(buf, sizeof(buf), f) != nullptr;
    std::fclose(f);
    if (!got) return false;
    // A first line that does not begin with a number gives no frequency: the core is left out.
    const char* p = buf;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p < '0' || *p > '9') return false;
    errno = 0;
    const unsigned long long v = std::strtoull(p, nullptr, 10);
    if (errno == ERANGE) return false;
    *freq = v;
    return true;
}

std::set<int32_t> CoreIdsAtFrequencyEdge(const std::string& root, bool lower) {
    std::vector<std::pair<int32_t, uint64_t>> pairs;
    for (int32_t n = 0; n < sysconf(_SC_NPROCESSORS_ONLN); ++n) {
        uint64_t f = 0;
        if (ReadMaxFrequency(root, n, &f)) pairs.emplace_back(n, f);
    }
    if (pairs.empty()) return {};
    std::stable_sort(pairs.begin(), pairs.end(), [lower](const auto& a, const auto& b) {
        return lower ? a.second < b.second : a.second > b.second;
    });
    std::set<int32_t> result;
    for (const auto& p : pairs) {
        if (p.second != pairs.front().second) break;
        result.insert(p.first);
    }
    if (result.size() == pairs.size()) return {};
    return result;
}

}  // namespace

std::set<int32_t> LowCoreIds(const std::string& root) {
    return CoreIdsAtFrequencyEdge(root, true);
}
std::set<int32_t> HighCoreIds(const std::string& root) {
    return CoreIdsAtFrequencyEdge(root, false);
}
void SetCpuFrequencyRootForTest(const std::string& root) {
    std::lock_guard<std::mutex> lock(g_root_mutex);
    g_root = root;
}

}  // namespace internal

StatusOr<ThreadOptions> ThreadPoolExecutor::ThreadOptionsFrom(const ThreadPoolExecutorOptions& o) {
    if (o.num_threads == 0)
        return Status(kInvalidArgument,
                      "num_threads is not specified in ThreadPoolExecutorOptions.");
    if (o.num_threads < 0)
        return Status(
            StatusBuilder(kInvalidArgument, __LINE__, __FILE__).SetAppend()
            << "The num_threads field in ThreadPoolExecutorOptions should be positive but is "
            << o.num_threads);
    ThreadOptions t;
    if (o.stack_size != 0) {
        if (o.stack_size < 0)
            return Status(StatusBuilder(kInvalidArgument, __LINE__, __FILE__).SetAppend()
                          << "The stack_size field in ThreadPoolExecutorOptions should be positive "
                             "but is "
                          << o.stack_size);
        t.stack_size = o.stack_size;
    }
    if (o.nice_priority_level != 0) t.nice_priority_level = o.nice_priority_level;
    std::string ids;
    for (int32_t id : o.cpu_id) {
        t.cpu_ids.insert(id);
        ids += std::to_string(id);
    }
    t.name_prefix = o.thread_name_prefix.empty() ? ids : o.thread_name_prefix;
    if (!o.thread_policy.empty()) t.thread_policy = o.thread_policy;
    if (o.thread_priority != 0) t.thread_priority = o.thread_priority;
    if (o.self_adaption != 0) t.self_adaption = o.self_adaption;
    const std::string root = internal::FrequencyRoot();
    if (o.require_processor_performance == 1) t.cpu_ids = internal::LowCoreIds(root);
    if (o.require_processor_performance == 2) t.cpu_ids = internal::HighCoreIds(root);
    return t;
}

StatusOr<Executor*> ThreadPoolExecutor::Create(const ZvPipeOptions& options) {
    // The extension is created empty on first use, as the options accessor does; on a copy, so
    // the caller's record stays as it is.
    ZvPipeOptions own;
    own.CopyFrom(options);
    auto t = ThreadOptionsFrom(own.GetExtensionThreadPool(kThreadPoolExecutorOptionsExt));
    if (!t.ok()) return t.status();
    return static_cast<Executor*>(new ThreadPoolExecutor(
        t.value(), own.GetExtensionThreadPool(kThreadPoolExecutorOptionsExt).num_threads));
}

ThreadPoolExecutor::ThreadPoolExecutor(const ThreadOptions& thread_options, int num_threads)
    : pool_(thread_options,
            thread_options.name_prefix.empty() ? "zvpipe" : "zvpipe_" + thread_options.name_prefix,
            num_threads) {
    Start();
}

ThreadPoolExecutor::~ThreadPoolExecutor() {
    ZVPIPE_LOG(TRACE) << "Terminating thread pool.";
}

void ThreadPoolExecutor::Start() {
    pool_.StartWorkers();
    ZVPIPE_LOG(TRACE) << "Started thread pool with " << pool_.NumThreads() << " threads.";
}

void ThreadPoolExecutor::Schedule(Task task) {
    pool_.Schedule(std::move(task));
}

Status ThreadPoolExecutor::Debug(int argc, const char* const* argv) {
    return pool_.Debug(argc, argv);
}

namespace {
// Kept for the library's lifetime: executor entries name their type, which the graph looks up.
const ExecutorRegistry::UnregisterAction kThreadPoolExecutorRegistration =
    ExecutorRegistry::Global()->Register("ThreadPoolExecutor", [](const ZvPipeOptions& options) {
        return ThreadPoolExecutor::Create(options);
    });
}  // namespace

}  // namespace zvpipe
