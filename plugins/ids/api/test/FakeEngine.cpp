#include "plugins/ids/api/test/FakeEngine.h"

#include <algorithm>

namespace ids_api::test {

namespace {

FakeEngine& E(zvai_interface_tag*) {
    return *FakeEngine::Current();
}

int32_t Create(zvai_interface_tag** out, const zvai_create_t* create) {
    FakeEngine& e = *FakeEngine::Current();
    FakeEngine::Created c;
    c.word0 = create->word0;
    c.file = create->pipeline_file ? create->pipeline_file : "";
    c.name = create->pipeline_name ? create->pipeline_name : "";
    c.has_model = create->model_dir != nullptr;
    c.model = c.has_model ? create->model_dir : "";
    c.image_mode = create->image_mode;
    c.schedule_mode = create->schedule_mode;
    c.max_camera_count = create->max_camera_count;
    c.async_depth = create->async_depth;
    c.parallel_create = create->parallel_create;
    if (create->business_cfg) {
        void* const* ext = static_cast<void* const*>(create->business_cfg);
        c.ext0 = ext[0];
        if (ext[1]) {
            std::memcpy(&c.caps, ext[1], sizeof c.caps);
            std::memcpy(&c.max_obj, static_cast<const uint8_t*>(ext[1]) + sizeof c.caps,
                        sizeof c.max_obj);
        }
    }
    e.creates.push_back(c);
    if (e.create_status != 0 || e.create_none) return e.create_status;
    *out = &e.table;
    return 0;
}
int32_t Destroy(zvai_interface_tag* h) {
    ++E(h).destroyed;
    return 0;
}
int32_t Control(zvai_interface_tag* h, int32_t cmd, void* param) {
    FakeEngine& e = E(h);
    e.commands.push_back(cmd);
    if (cmd == zvai::ZVAI_CTRL_GET_ASYNC_DEPTH) *static_cast<int32_t*>(param) = e.depth;
    return e.on_control ? e.on_control(cmd, param) : 0;
}
int32_t RegRelease(zvai_interface_tag* h, const zvai_release_cb_t* r) {
    E(h).release = *r;
    return E(h).release_reg_status;
}
int32_t RegExcept(zvai_interface_tag* h, zvai_except_cb_t* const* info) {
    E(h).except_slot = info;
    return E(h).except_reg_status;
}
int32_t RegLogWriter(zvai_interface_tag* h, const zvpipe::LogWriter* w) {
    E(h).log_writer = *w;
    return 0;
}
int32_t RegResult(zvai_interface_tag* h, const zvai_result_cb_t* r) {
    E(h).result = *r;
    return E(h).result_reg_status;
}

void Finish(FakeEngine& e, uint32_t n, void* const* copies, bool input) {
    if (input)
        e.release.release_input(e.release.user, const_cast<void**>(copies), n);
    else
        e.release.release_frame(e.release.user, copies, n);
}

int32_t PutMultiImage(zvai_interface_tag* h, uint32_t n, const zvvis_pic_v2_tag** pics) {
    FakeEngine& e = E(h);
    auto copies = reinterpret_cast<void* const*>(const_cast<zvvis_pic_v2_tag**>(pics));
    if (e.put_status != 0) {
        if (e.release_refused) Finish(e, n, copies, false);
        return e.put_status;
    }
    for (uint32_t i = 0; i < n; ++i) {
        void* r = e.MakeResult(reinterpret_cast<const zvivs_pic_v2_t*>(pics[i]));
        std::lock_guard<std::mutex> lock(e.mutex);
        e.ready.push_back(r);
    }
    Finish(e, n, copies, false);
    if (e.result.callback) e.result.callback(e.result.user, n);
    return 0;
}
int32_t PutMultiData(zvai_interface_tag* h, uint32_t n, const void** data) {
    FakeEngine& e = E(h);
    if (e.put_status != 0) return e.put_status;
    for (uint32_t i = 0; i < n; ++i) {
        e.KeepInput(data[i]);
        void* r = e.MakeResult(nullptr);
        std::lock_guard<std::mutex> lock(e.mutex);
        e.ready.push_back(r);
    }
    if (e.keep_inputs) {
        for (uint32_t i = 0; i < n; ++i) e.kept.push_back(const_cast<void*>(data[i]));
        return 0;
    }
    Finish(e, n, const_cast<void* const*>(data), true);
    return 0;
}
int32_t ProcessData(zvai_interface_tag* h, uint32_t* count, const void** data, void** out) {
    FakeEngine& e = E(h);
    for (uint32_t i = 0; i < *count; ++i) {
        const bool is_pic = !e.multi_inputs;
        if (!is_pic) e.KeepInput(data[i]);
        out[i] = e.MakeResult(is_pic ? static_cast<const zvivs_pic_v2_t*>(data[i]) : nullptr);
        if (is_pic)
            e.release.release_frame(e.release.user, const_cast<void* const*>(&data[i]), 1);
        else
            e.release.release_input(e.release.user, const_cast<void**>(&data[i]), 1);
    }
    if (e.short_answer > 0) *count -= std::min<uint32_t>(*count, uint32_t(e.short_answer));
    return 0;
}
int32_t GetDetect(zvai_interface_tag* h, uint32_t* n, void** out, int32_t* all) {
    FakeEngine& e = E(h);
    std::lock_guard<std::mutex> lock(e.mutex);
    uint32_t k = 0;
    while (k < *n && !e.ready.empty()) {
        out[k++] = e.ready.front();
        e.ready.pop_front();
    }
    *all = e.ready.empty() ? 1 : 0;
    *n = k;
    return 0;
}
int32_t ReleaseDetect(zvai_interface_tag* h, uint32_t n, void** results) {
    FakeEngine& e = E(h);
    std::lock_guard<std::mutex> lock(e.mutex);
    if (e.release_status != 0 && (e.refused == nullptr || (n > 0 && results[0] == e.refused)))
        return e.release_status;
    for (uint32_t i = 0; i < n; ++i) ++e.released_results[results[i]];
    return 0;
}
int32_t Debug(zvai_interface_tag* h, int32_t argc, char** argv) {
    FakeEngine& e = E(h);
    e.commands.push_back(-1);
    std::vector<std::string> words;
    for (int32_t i = 0; i < argc; ++i) words.emplace_back(argv[i] ? argv[i] : "");
    e.debug_calls.push_back(words);
    return e.debug_status;
}

}  // namespace

FakeEngine*& FakeEngine::Current() {
    static FakeEngine* current = nullptr;
    return current;
}

void FakeEngine::Install(FakeEngine* e) {
    Current() = e;
    e->table.PutMultiImage = PutMultiImage;
    e->table.PutMultiData = PutMultiData;
    e->table.ProcessData = ProcessData;
    e->table.GetDetectResult = GetDetect;
    e->table.ReleaseDetectResult = ReleaseDetect;
    e->table.RegReleaseFrameCallBack = RegRelease;
    e->table.RegResultCallBack = RegResult;
    e->table.RegisterLogWriteCb = RegLogWriter;
    e->table.RegisterExceptionCb = RegExcept;
    e->table.Debug = Debug;
    Zvai().create = Create;
    Zvai().destroy = Destroy;
    Zvai().control = Control;
}

void FakeEngine::Uninstall() {
    Zvai() = ZvaiOps();
    Current() = nullptr;
}

void FakeEngine::KeepInput(const void* input) {
    std::array<uint8_t, 64> bytes;
    std::memcpy(bytes.data(), input, bytes.size());
    std::lock_guard<std::mutex> lock(mutex);
    inputs.push_back(bytes);
}

void* FakeEngine::MakeResult(const zvivs_pic_v2_t* copy) {
    std::lock_guard<std::mutex> lock(mutex);
    results.emplace_back();
    zvivs_vds_result_t& r = results.back();
    std::memset(&r, 0, sizeof r);
    r.byte_size = sizeof r;
    if (copy) {
        seen.push_back(*copy);
        r.camera_id = copy->camera_id;
        r.frame_id = copy->index;
        r.image = &seen.back();
    }
    if (objects_per_result > 0) {
        objects.assign(static_cast<size_t>(objects_per_result), zvivs_pub_obj_info_t{});
        for (zvivs_pub_obj_info_t& o : objects) {
            o.attr_num = attr_count;
            for (int32_t a = 0; a < attr_count; ++a)
                o.attr_data[a] = static_cast<zvivs_obj_attr_t*>(const_cast<void*>(attrs[a]));
        }
        r.obj_nr = objects_per_result;
        r.obj_ptr = objects.data();
    }
    if (shape) shape(r, objects);
    return &r;
}

}  // namespace ids_api::test
