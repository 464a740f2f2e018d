// Version and compatibility checks of an instance's operators and business operator, and the
// collection of the operators' versions for the console.
#include <cstring>

#include "plugins/ids/host/HostUtils.h"
#include "plugins/ids/host/Zvai.h"

namespace zvai {

namespace {

// The major version must match exactly, while a different minor version only brings warnings.
constexpr uint32_t kBusinessMajor = 18;
constexpr uint32_t kBusinessMinor = 0;
constexpr uint32_t kFrameworkOperatorIoMajor = 2;
// The id under which operators report their zvpipe_operator_io.h version.
constexpr int32_t kOperatorIoId = 52;

using VersionMap = std::map<int32_t, std::map<std::string, uint32_t>>;

}  // namespace

// Rows are gathered from the host, the operators and the business operator before CheckVersion
// compares them, so the comparison has to come last. The graph and the pipe must already exist. Of
// the version mismatches between users, only one in the operator-io header fails the instance; the
// others are logged and kept for the console.
zvpipe::Status ZVAI::CheckVersionCompatibility() {
    VersionMap versions;
    versions[kOperatorIoId]["framework"] = kFrameworkOperatorIoMajor;
    AddOperatorIoRow();
    ZVPIPE_RETURN_IF_ERROR(GetAlgDependVersion(versions));
    ZVPIPE_RETURN_IF_ERROR(CheckBusinessStaticInfo(graph_config_->business_op_name, versions));
    bool ok = true;
    ZVPIPE_RETURN_IF_ERROR(CheckVersion(versions, ok));
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::GetAlgDependVersion(VersionMap& versions) {
    std::set<std::string> categories;
    struct Op {
        std::string name;
        bool needs_io;
    };
    std::vector<Op> ops;
    // A first pass over all nodes, because the filter further down needs the categories of the
    // whole graph before the first operator's entries are judged. A node without options counts
    // with the default ones.
    for (const zvpipe::GraphConfig_Node& node : graph_config_->node) {
        if (node.calculator != "CustomizeOp") continue;
        const zvpipe::OperatorOptions defaults;
        const zvpipe::OperatorOptions& o =
            node.operator_options ? *node.operator_options : defaults;
        categories.insert(o.op_category);
        // Operators of category "sp", or with differing input and output, must list the
        // operator-io header.
        ops.push_back({node.name, o.op_category == "sp" || o.inout_different});
    }
    // Added by hand, so that the operator-io entries pass the filter whatever categories the graph
    // has.
    categories.insert("operator_io");
    for (const Op& op : ops) {
        ZVAI_LOG(INFO) << "ctrl.op_name:" << op.name
                       << "cmd:" << zvpipe::ZVPIPE_CMD_COMM_GET_DEPEND_VERSION;
        DependVersion record;
        zvpipe::NodeCtrlParam ctrl{op.name, zvpipe::ZVPIPE_CMD_COMM_GET_DEPEND_VERSION, &record};
        const zvpipe::Status st = pipe_->Control(zvpipe::ZVPIPE_CTRL_OPERATOR, &ctrl);
        // An operator that cannot answer is logged and skipped, and so escapes the operator-io
        // demand below as well.
        if (!st.ok()) {
            ZVAI_LOG(WARN) << "alg " << op.name
                           << " control(cmd:ZVPIPE_CMD_COMM_GET_DEPEND_VERSION) get alg depend "
                              "version failed ret is: "
                           << st.raw_error();
            continue;
        }
        // An own_id of zero is taken as a record the operator did not fill.
        if (record.own_id == 0) {
            ZVAI_LOG(WARN)
                << "alg " << op.name
                << " control(cmd:ZVPIPE_CMD_COMM_GET_DEPEND_VERSION) get invalied op_param ";
            continue;
        }
        // The top 8 bits are the major version: 0x02010000 >> 24 gives 2. emplace keeps the first
        // value for a name, so a later entry with the operator's own id does not replace it.
        versions[record.own_id].emplace(op.name, record.own_version >> 24);
        max_name_len_ = std::max<int32_t>(max_name_len_, static_cast<int32_t>(op.name.size()));
        bool has_io = false;
        // A null entry list counts as empty, which then fails an operator that needs the
        // operator-io header.
        for (int32_t i = 0; record.entries && i < record.count; ++i) {
            const DependEntry& e = record.entries[i];
            if (e.id == kOperatorIoId) has_io = true;
            // Dependencies on categories that do not occur in this graph are left out of the
            // comparison. has_io is set before this filter.
            if (categories.count(OpTypeName(e.id)))
                versions[e.id].emplace(op.name, e.version >> 24);
        }
        // An operator built without the operator-io header cannot share packets with the host.
        if (op.needs_io && !has_io) {
            ZVAI_LOG(ERROR) << "alg [" << op.name
                            << "] must depend zvpipe_operator_io.h!!! Please insert "
                               "zvpipe_operator_io.h version in depend info";
            return zvpipe::Status(
                zvpipe::kInternal,
                zvpipe::StrCat("alg [", op.name, "] must depend zvpipe_operator_io.h"));
        }
    }
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::CheckBusinessStaticInfo(const std::string& name, VersionMap& versions) {
    BusinessStaticInfo info;
    auto* registry = BusinessStaticInfoRegistry::Global();
    auto filled = registry->CreateByName(registry->ResolveName("", name), &info);
    if (!filled.ok()) return filled.status();
    if (filled.value() != 0)
        return zvpipe::Status(zvpipe::kInternal,
                              " CheckBusinessStaticInfo failed \n Get Check Func failed\n");
    const uint32_t major = info.business_version >> 24;
    // The minor version is the next 8 bits: 0x12030000 splits into major 18 and minor 3, which
    // passes with warnings.
    const uint32_t minor = (info.business_version >> 16) & 0xff;
    if (major != kBusinessMajor) {
        ZVAI_LOG(ERROR) << "business_op_info.h check failed!";
        ZVAI_LOG(ERROR) << "business_version_major is : " << major;
        ZVAI_LOG(ERROR) << "zvai_version_major is     : " << kBusinessMajor;
        return zvpipe::Status(zvpipe::kInternal, " CheckBusinessStaticInfo failed \n");
    }
    if (minor != kBusinessMinor) {
        ZVAI_LOG(INFO) << "business_version_major check success!";
        ZVAI_LOG(WARN) << "business_version_minor check failed!";
        ZVAI_LOG(WARN) << "business_version_minor is : " << minor;
        ZVAI_LOG(WARN) << "zvai_version_minor is     : " << kBusinessMinor;
    } else {
        ZVAI_LOG(INFO) << "business_version check success!";
    }
    // The outcome is dropped on purpose of the call, so a pipeline version that does not fit
    // cannot stop the instance here.
    CheckZvpipeVersionOfBusiness(info.pipeline_version).IgnoreError();
    ZVPIPE_RETURN_IF_ERROR(GetDependAlgVersionOfBusiness(name, info.depend, versions));
    // This empties the whole map, so CollectOperatorVersions has to run after this check or its
    // entries are lost.
    business_version_.clear();
    business_version_[name] = {std::to_string(info.revision), "unknown"};
    return zvpipe::OkStatus;
}

// Unlike for operators, every listed dependency is recorded without a category filter, and the
// operator-io header is required in all cases. An id that nobody else uses gets a row of one,
// which agrees with itself.
zvpipe::Status ZVAI::GetDependAlgVersionOfBusiness(const std::string& name,
                                                   const DependVersion& record,
                                                   VersionMap& versions) {
    max_name_len_ = std::max<int32_t>(max_name_len_, static_cast<int32_t>(name.size()));
    bool has_io = false;
    for (int32_t i = 0; record.entries && i < record.count; ++i) {
        versions[record.entries[i].id].emplace(name, record.entries[i].version >> 24);
        if (record.entries[i].id == kOperatorIoId) has_io = true;
    }
    if (!has_io) {
        ZVAI_LOG(ERROR) << "Business op [" << name
                        << "]must depend zvpipe_operator_io.h!!! Please insert "
                           "zvpipe_operator_io.h version in depend info";
        return zvpipe::Status(
            zvpipe::kInternal,
            zvpipe::StrCat("Business op [", name, "] must depend zvpipe_operator_io.h"));
    }
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::CheckVersion(VersionMap& versions, bool& ok) {
    std::vector<int32_t> faults;
    bool io_fault = false;
    for (const auto& id : versions) {
        // An id for which CheckAlgCategory returns anything but "null" counts as a fault even if
        // all its versions agree.
        if (CheckAlgCategory(static_cast<uint32_t>(id.first)) != "null") faults.push_back(id.first);
        // The reference is the first name in map order, not the host. With {"a": 3, "framework":
        // 2} it is 3, and "framework" is the one that differs; any disagreement is found either
        // way.
        const uint32_t first = id.second.empty() ? 0 : id.second.begin()->second;
        for (const auto& who : id.second) {
            if (who.second == first) continue;
            faults.push_back(id.first);
            if (id.first == kOperatorIoId) io_fault = true;
            break;
        }
    }
    ok = true;
    if (!faults.empty()) {
        // An id can be in faults twice, once from each test; emplace ignores the repeat. The rows
        // go into a member because the console command prints them later.
        for (int32_t id : faults) fault_versions_.emplace(id, versions[id]);
        PrintAlgDependVersionInfo(fault_versions_, max_name_len_).IgnoreError();
        ok = false;
        ZVAI_LOG(WARN) << "Alg Head File Version Check Failed";
    }
    // The command keeps a bare pointer to the instance, which must therefore outlive the
    // registration. It is registered with or without faults.
    ZVAI* self = this;
    pipe_
        ->DebugRegister(
            "fault_alg_version",
            [self](int, char**) {
                PrintAlgDependVersionInfo(self->fault_versions_, self->max_name_len_).IgnoreError();
                return zvpipe::OkStatus;
            },
            "\n  help:       print all fault alg version info;\n                    usage: help "
            "[full_path_log_file]\n  ",
            true)
        .IgnoreError();
    // Returned only now, so that the fault table is printed and the command registered even when
    // the check fails.
    if (io_fault) {
        ZVAI_LOG(ERROR) << "Operator io head file version Check Failed!!! Please check "
                           "zvpipe_operator_io.h version";
        return zvpipe::Status(zvpipe::kInternal, "Operator io head file version Check Failed!!!");
    }
    return zvpipe::OkStatus;
}

// Without a graph or a pipe there is nothing to ask, and that counts as success.
zvpipe::Status ZVAI::CollectOperatorVersions() {
    if (!graph_config_ || !pipe_) return zvpipe::OkStatus;
    for (const zvpipe::GraphConfig_Node& node : graph_config_->node) {
        if (node.calculator != "CustomizeOp") continue;
        std::string alg = "unknown", sdk = "unknown";
        // The operator fills this buffer through param. Words 1 and 2 are read as pointers to C
        // strings and copied at once; a zero word, or a failed call, leaves "unknown".
        uint64_t answer[16] = {};
        zvpipe::NodeCtrlParam ctrl{node.name, zvpipe::ZVPIPE_CMD_COMM_GET_VERSION, answer};
        if (pipe_->Control(zvpipe::ZVPIPE_CTRL_OPERATOR, &ctrl).ok()) {
            if (answer[1]) alg = reinterpret_cast<const char*>(answer[1]);
            if (answer[2]) sdk = reinterpret_cast<const char*>(answer[2]);
        }
        // emplace keeps what is there: a repeated collection does not refresh an operator, and one
        // named like the business operator does not replace its entry.
        business_version_.emplace(node.name, std::make_pair(alg, sdk));
    }
    return zvpipe::OkStatus;
}

}  // namespace zvai
