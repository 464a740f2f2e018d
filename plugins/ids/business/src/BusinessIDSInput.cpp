// Input checks (new cameras, changed picture formats) and the distribution of host inputs into
// operator IOs.
#include <cstring>
#include <set>

#include "plugins/ids/business/BusinessIDS.h"
#include "plugins/ids/business/IdsCommon.h"
#include "plugins/ids/business/src/IdsBytes.h"

namespace zvai {

namespace {

// The byte_size a picture record must declare before it is distributed. CheckPictureRecord
// compares the two, so a host built against another layout of the struct is refused instead of
// being read with wrong offsets.
constexpr uint32_t kPicBytes = sizeof(zvivs_pic_v2_t);

// Operator categories that keep a running instance when the picture format of a camera changes.
// IsNeedRebuild consults this set together with the state of the operator, so membership alone
// does not prevent a rebuild.
const std::set<std::string>& RebuildExempt() {
    static const std::set<std::string> s{"tba", "regional_proportion", "func_ocr", "oc"};
    return s;
}
// Categories that are told about a new camera or format through a control option carrying video
// info. Both also appear in RebuildExempt, so an instance that was left running still learns the
// new format.
const std::set<std::string>& VideoInfoCategories() {
    static const std::set<std::string> s{"tba", "func_ocr"};
    return s;
}

// Reads a 32-bit field at a byte offset of a host record that is handled here without a struct
// type. The offsets are part of the host's layout and must agree between the check and the
// distribution code.
int32_t Word(const void* p, size_t at) {
    return ids_bytes::At<int32_t>(p, at);
}
const void* Ptr(const void* p, size_t at) {
    return ids_bytes::At<const void*>(p, at);
}

// The first picture of the two lists of a composite record (count at 12 / 28, pointer at 16 /
// 32), or null when neither list has one.
const zvivs_pic_v2_t* FirstListPicture(const void* rec) {
    // The second list is consulted when the first has no entries or no pointer. With counts 0 and
    // 2 and a valid pointer at 32, the result is the first picture of the second list. A null
    // record is accepted, which the callers rely on for composite items without a payload.
    if (!rec) return nullptr;
    if (Word(rec, 12) > 0 && Ptr(rec, 16)) return static_cast<const zvivs_pic_v2_t*>(Ptr(rec, 16));
    if (Word(rec, 28) > 0 && Ptr(rec, 32)) return static_cast<const zvivs_pic_v2_t*>(Ptr(rec, 32));
    return nullptr;
}

// Formats the picture's key values for the log. snprintf cuts the text at 255 characters, so a
// long head shortens the line and cannot overrun the buffer. The picture must not be null.
std::string PicLine(const char* head, const zvivs_pic_v2_t* p) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "%s, current image fps: %d, camera_id: %d, frame_index: %d, width: %d, height: "
                  "%d, color_space: %d",
                  head, p->fps, static_cast<int32_t>(p->camera_id), static_cast<int32_t>(p->index),
                  p->width, p->height, p->color_space);
    return line;
}

}  // namespace

// Both conditions are needed to skip: an exempt category whose operator is not in state 1 is still
// rebuilt, and so is an existing operator of any other category.
bool BusinessIDS::IsNeedRebuild(const OpInfo& op, const std::string& op_name) const {
    if (OpExistState(op_name) == 1 && RebuildExempt().count(op.op_category)) {
        IDS_LOG(DEBUG) << "Skip to rebuild the alg, opName:" << op_name;
        return false;
    }
    return true;
}

// Compares one picture with what m_utils remembers for its camera and appends the options that
// bring the operators in line. A known camera with an unchanged format leaves options untouched.
// Options are appended, not replaced, so clearing the list is up to the caller.
zvpipe::Status BusinessIDS::CheckInputImpl(const zvivs_pic_v2_t* picture,
                                           std::vector<BusinessOpOption>& options) {
    if (!picture || !m_utils) return zvpipe::Status(zvpipe::kInvalidArgument, "no picture");
    const int32_t camera = static_cast<int32_t>(picture->camera_id);
    const bool picture_mode = m_cus_create.source_mode == ZVIVS_SOURCE_PICTURE;
    bool is_new = false;
    if (m_utils->IsCameraIdAttached(camera)) {
        // 3 is the one answer that leads to further work for a known camera; any other result ends
        // the check with success and no options.
        if (m_utils->CheckImageInfo(picture, camera) != 3) return zvpipe::OkStatus;
        const std::string line = PicLine("Channel image info is changed", picture);
        if (picture_mode)
            IDS_LOG(INFO) << line;
        else
            IDS_LOG(WARN) << line;
    } else {
        IDS_LOG(WARN) << PicLine("New camera_id is attached", picture);
        if (m_utils->AttachCameraId(camera, 1) != 0) {
            IDS_LOG(ERROR) << "Failed to Attach CameraId!!!";
            return zvpipe::OkStatus;
        }
        // From here is_new separates the two reasons for continuing: a first picture creates
        // operators with mode 1, a changed format recreates them with mode 3.
        is_new = true;
    }
    // Stored for both cases, so the next picture of this camera is compared with the present
    // format. Without it the same change would be found again on the next picture.
    m_utils->SetImageInfo(picture, camera);
    for (const std::string& name : m_op_list) {
        auto it = m_op_info.find(name);
        // A name without an entry gets a default OpInfo, so the loop still has values to test
        // instead of dereferencing end().
        const OpInfo op = it == m_op_info.end() ? OpInfo{} : it->second;
        // Several operators can share a type. Going on with just the name that m_utils resolves
        // for this camera keeps the other ones from receiving options for it.
        if (m_utils->GetOpNameByOpType(op.op_type, camera) != name) continue;
        // An operator that supports several cameras gets no create option here. It can still
        // receive the video info below, because that test stands outside this branch.
        if (!op.support_multicam) {
            // A format change leads to a rebuild outside picture mode only. For example, when a
            // known camera switches from 1920 to 1280 wide and CheckImageInfo answers 3, a stream
            // source gets an option with mode 3, while a picture source gets none.
            const bool rebuild = !is_new && !picture_mode && IsNeedRebuild(op, name);
            if (is_new || rebuild) {
                if (is_new)
                    IDS_LOG(WARN) << "Create the alg, opName:" << name;
                else
                    IDS_LOG(WARN) << "Receate the alg, opName:" << name
                                  << "; and flush camera, camera_id =" << camera;
                // When no create option could be appended, the operator is passed over completely,
                // including its video info, and the loop goes on with the next name.
                if (!AppendCreateOption(op, name, picture, camera, is_new ? 1 : 3, options))
                    continue;
            }
        }
        // Applies to a new camera as well as to a changed format. The create option, if there is
        // one, was appended before, so for each operator creation precedes the control option in
        // the list.
        if (VideoInfoCategories().count(op.op_category) && !picture_mode) {
            IDS_LOG(DEBUG) << "Update alg video info, opName:" << name;
            void* info = Calloc(kIdsVideoInfoBytes);
            if (!info) {
                IDS_LOG(ERROR) << "Failed to malloc pVideoInfo!!!";
                return zvpipe::Status(zvpipe::kInternal, "Failed to malloc pVideoInfo!!!");
            }
            // The block takes the first 36 bytes of the picture and then fps directly behind them,
            // at offset 36. The option thus holds its own copy of these values and needs no
            // pointer to the host's picture.
            std::memcpy(info, picture, 36);
            std::memcpy(static_cast<uint8_t*>(info) + 36, &picture->fps, sizeof picture->fps);
            // The shared pointer takes over the block, so it is released when the last holder of
            // the option lets go. The deleter calls back into this object, which therefore has to
            // outlive the options it hands out.
            std::shared_ptr<void> shared(info, [this](void* p) { ReleaseVideoInfoMem(p); });
            BusinessOpOption o;
            FillCtrlOpOption(o, 15, name, std::move(shared));
            options.push_back(std::move(o));
        }
    }
    return zvpipe::OkStatus;
}

// Starts from an empty options list and reports any failure of the check as kInvalidArgument,
// including a failed allocation; the original status is not passed on. supported is true on every
// path, so a failure shows in the status alone.
zvpipe::Status BusinessIDS::CheckInputV2(const zvvis_pic_v2_tag* picture,
                                         std::vector<BusinessOpOption>& options, bool& supported) {
    supported = true;
    options.clear();
    if (!CheckInputImpl(reinterpret_cast<const zvivs_pic_v2_t*>(picture), options).ok()) {
        IDS_LOG(ERROR) << "Failed to call checkinput routine!!!";
        return zvpipe::Status(zvpipe::kInvalidArgument, "Failed to call checkinput routine!!!");
    }
    return zvpipe::OkStatus;
}

namespace {

// The list checks: each input with its own list of options, appended in order; a failure was
// logged by the single check and does not stop the others.
template <typename T>
zvpipe::Status CheckEach(BusinessIDS& b, const std::vector<const T*>& list,
                         std::vector<BusinessOpOption>& options, bool& supported) {
    supported = true;
    options.clear();
    for (const T* item : list) {
        // The single check clears the list it is given. Passing the shared list directly would
        // drop the options of all earlier inputs, hence the local one. Whatever a failing check
        // had gathered before it stopped is still appended.
        std::vector<BusinessOpOption> one;
        bool s = false;
        b.CheckInputV2(item, one, s).IgnoreError();
        for (auto& o : one) options.push_back(std::move(o));
    }
    return zvpipe::OkStatus;
}

}  // namespace

zvpipe::Status BusinessIDS::CheckInputV2(const std::vector<const zvvis_pic_v2_tag*>& pictures,
                                         std::vector<BusinessOpOption>& options, bool& supported) {
    return CheckEach(*this, pictures, options, supported);
}

// The meaning of data depends on m_cfg.input_type: 0 takes it as one picture, 2 as a record of
// typed items, and any other kind returns success without options.
zvpipe::Status BusinessIDS::CheckInputV2(const zvivs_input_tag* data,
                                         std::vector<BusinessOpOption>& options, bool& supported) {
    supported = true;
    options.clear();
    if (m_cfg.input_type == 0) {
        if (!CheckInputImpl(reinterpret_cast<const zvivs_pic_v2_t*>(data), options).ok()) {
            IDS_LOG(ERROR) << "Failed to call checkinput routine!!!";
            return zvpipe::Status(zvpipe::kInvalidArgument, "Failed to call checkinput routine!!!");
        }
        return zvpipe::OkStatus;
    }
    if (m_cfg.input_type != 2) return zvpipe::OkStatus;
    const auto* rec = reinterpret_cast<const IdsInputRecord*>(data);
    // A list the host did not fill cannot be read: refused rather than read through.
    if (!rec || (rec->num > 0 && !rec->data_pool)) {
        IDS_LOG(ERROR) << "data_pool or data_ptr is nullptr!!!";
        return zvpipe::Status(zvpipe::kInvalidArgument, "data_pool or data_ptr is nullptr!!!");
    }
    for (int32_t i = 0; i < rec->num; ++i) {
        const IdsInputItem& item = rec->data_pool[i];
        const int32_t type = item.data_type;
        // This item type goes through the full picture check, including format changes. The other
        // types handled below merely make a new camera known. A failure ends the call, while
        // options of earlier items stay in the list.
        if (type == kIdsDataCheckPicture) {
            if (!item.data_ptr ||
                !CheckInputImpl(static_cast<const zvivs_pic_v2_t*>(item.data_ptr), options).ok()) {
                IDS_LOG(ERROR) << "Failed to call checkinput routine!!!";
                return zvpipe::Status(zvpipe::kInvalidArgument,
                                      "Failed to call checkinput routine!!!");
            }
            continue;
        }
        if (type == kIdsDataIgnored) continue;
        int32_t camera = 0;
        // IR and composite items pass their payload on to AppendCreateOption. For plain picture
        // and audio items this stays null, and the camera number is all that is taken from them.
        const void* picture = nullptr;
        if (type == kIdsDataPicture || type == kIdsDataIr || type == kIdsDataAudio) {
            if (!item.data_ptr) {
                IDS_LOG(ERROR) << "data_pool or data_ptr is nullptr!!!";
                return zvpipe::Status(zvpipe::kInvalidArgument,
                                      "data_pool or data_ptr is nullptr!!!");
            }
            if (type == kIdsDataPicture)
                camera = static_cast<int32_t>(
                    static_cast<const zvivs_pic_v2_t*>(item.data_ptr)->camera_id);
            else if (type == kIdsDataIr)
                camera = Word(item.data_ptr, 36), picture = item.data_ptr;
            else
                camera = Word(item.data_ptr, 200);
        } else if (type == kIdsDataPictureLists) {
            const zvivs_pic_v2_t* first = FirstListPicture(item.data_ptr);
            // A composite record without any picture is handled as camera 0.
            camera = first ? static_cast<int32_t>(first->camera_id) : 0;
            picture = item.data_ptr;
        } else {
            char line[64];
            std::snprintf(line, sizeof line, "unsupport data_type:%d", type);
            IDS_LOG(WARN) << line;
            continue;
        }
        // Several items of one record may belong to the same camera. If a picture and an audio
        // item both carry camera 7, the first appends the options and attaches 7, and the second
        // stops here, so nothing is created twice.
        if (m_utils->IsCameraIdAttached(camera)) continue;
        char line[96];
        if (type == kIdsDataPicture || type == kIdsDataAudio)
            std::snprintf(line, sizeof line, "New camera_id is attached, camera_id : %d", camera);
        else
            std::snprintf(line, sizeof line, "New channel is attached, channel_id : %d", camera);
        IDS_LOG(INFO) << line;
        for (const std::string& name : m_op_list) {
            auto it = m_op_info.find(name);
            const OpInfo op = it == m_op_info.end() ? OpInfo{} : it->second;
            // Beyond the tests of CheckInputImpl, an operator already in state 1 is left alone, so
            // a new camera does not ask for a second instance under the same name.
            if (op.support_multicam || m_utils->GetOpNameByOpType(op.op_type, camera) != name ||
                OpExistState(name) == 1)
                continue;
            AppendCreateOption(op, name, picture, camera, 1, options);
        }
        // Attached after the options were collected, once per new camera, so that later items and
        // later calls take the camera as known.
        if (m_utils->AttachCameraId(camera, 1) != 0) {
            IDS_LOG(ERROR) << "Failed to Attach CameraId!!!";
            return zvpipe::OkStatus;
        }
    }
    return zvpipe::OkStatus;
}

zvpipe::Status BusinessIDS::CheckInputV2(const std::vector<const zvivs_input_tag*>& data,
                                         std::vector<BusinessOpOption>& options, bool& supported) {
    return CheckEach(*this, data, options, supported);
}

// ---- distribution ---------------------------------------------------------------------------

namespace {

// Completes a bundle with one unnamed stream and hands over the IO. The caller's pointer is empty
// afterwards, so later steps must go through input.io. batch_group is written for batch 1 only and
// otherwise keeps its value.
void FinishBundle(BusinessOpInput& input, std::unique_ptr<zvpipe::OperatorIO> io, int32_t batch) {
    input.stream_names.assign(1, std::string());
    input.io = std::move(io);
    if (batch == 1) {
        IDS_LOG(DEBUG) << "pack all input in 1 batch.";
        input.batch_group = 1;
    }
}

}  // namespace

namespace {

// Has to pass before the picture is wrapped in an owning pointer: a refusal at this stage does not
// call the host's release function.
zvpipe::Status CheckPictureRecord(const zvivs_pic_v2_t* picture) {
    if (!picture) return zvpipe::Status(zvpipe::kInvalidArgument, "no picture");
    if (picture->byte_size != kPicBytes) {
        IDS_LOG(ERROR) << "sizeof(zvivs_pic_v2_t) != pImage->byte_size!!!";
        return zvpipe::Status(zvpipe::kInternal, "sizeof(zvivs_pic_v2_t) != pImage->byte_size!!!");
    }
    return zvpipe::OkStatus;
}

// Every payload the items name must be there before anything is built, so a refused record
// stays the host's whole.
zvpipe::Status CheckInputRecord(const IdsInputRecord* record) {
    if (!record) return zvpipe::Status(zvpipe::kInvalidArgument, "no input");
    if (record->byte_size != sizeof(IdsInputRecord)) {
        IDS_LOG(ERROR) << "sizeof(zvivs_input_t) != pInput->byte_size!!!";
        return zvpipe::Status(zvpipe::kInternal, "sizeof(zvivs_input_t) != pInput->byte_size!!!");
    }
    // The first item needs a payload whatever its type, so an ignored item without one is refused
    // in first place but accepted further back. The test of data_pool comes first and, through
    // bad, also keeps the loop from reading a null list.
    bool bad = !record->data_pool || !record->data_pool[0].data_ptr;
    for (int32_t i = 0; !bad && i < record->num; ++i) {
        const IdsInputItem& item = record->data_pool[i];
        // Ignored items are not read, and FirstListPicture copes with a null composite record, so
        // these two may lack a payload. Types unknown to the distribution still need one.
        bad = item.data_type != kIdsDataIgnored && item.data_type != kIdsDataPictureLists &&
              !item.data_ptr;
    }
    if (bad) {
        IDS_LOG(ERROR) << "data_pool or data_ptr is nullptr!!!";
        return zvpipe::Status(zvpipe::kInvalidArgument, "data_pool or data_ptr is nullptr!!!");
    }
    return zvpipe::OkStatus;
}

}  // namespace

// Builds the bundle for one picture and takes over the host's frame. Once the record check has
// passed, the function returns success, since an error after that would come with the frame
// already released.
zvpipe::Status BusinessIDS::DistributeInputV2Impl(const zvivs_pic_v2_t* picture,
                                                  BusinessOpInput& input) {
    ZVPIPE_RETURN_IF_ERROR(CheckPictureRecord(picture));
    // Copied into locals so that the deleter does not need this object: the last reference to the
    // frame may be dropped after a later change of the members.
    auto release = m_release_frame;
    void* user = m_release_user;
    // From here the picture is released through the host's callback, as a list of one, when the
    // last reference goes. Without a callback nothing is done.
    std::shared_ptr<void> shared(const_cast<zvivs_pic_v2_t*>(picture), [release, user](void* p) {
        if (release) release(user, &p, 1);
    });
    auto io = std::make_unique<zvpipe::OperatorIO>();
    io->camera_id = static_cast<int32_t>(picture->camera_id);
    io->frame_id = static_cast<int32_t>(picture->index);
    io->inputs.push_back({"integration_io_article.frame", std::move(shared)});
    IDS_LOG(INFO) << "Construct a frame and push it into the metabuf";
    // A failure in these filling steps is logged or ignored and the frame is still distributed,
    // because it is already held with its release. The raw picture pointer stays valid here, as
    // the IO owns the frame.
    if (m_cfg.use_obj_info_from_tba == 1 && !FillIoUsingTbaObj(io.get(), picture).ok())
        IDS_LOG(ERROR) << "Failed to fill Io using tba!!!";
    if (!FillAlgPerFrameCfgUsingExportCfg(io.get(), picture).ok())
        IDS_LOG(ERROR) << "Failed to fill alg perframe cfg!!!";
    if (picture->per_frame_cfg) FillIoUsingFrameCfg(io.get(), picture).IgnoreError();
    FinishBundle(input, std::move(io), m_cfg.is_batch_input);
    // Runs after FinishBundle because io has been moved away; the skip types are set on the
    // finished IO, with its camera and frame numbers in place.
    if (m_skip.PerTypeActive()) m_skip.SetTheSkipOpType(*input.io);
    return zvpipe::OkStatus;
}

// Turns a record of typed items into one operator IO. It works in two passes: the first makes the
// allocations for IG items, which can fail, and the second takes hold of the record and sorts its
// items into named inputs.
zvpipe::Status BusinessIDS::DistributeInputImpl(const IdsInputRecord* record,
                                                BusinessOpInput& input) {
    ZVPIPE_RETURN_IF_ERROR(CheckInputRecord(record));
    // The IG records come first: a failed record must stay the host's, so nothing may fail once
    // the whole record is held with its release.
    std::vector<std::shared_ptr<void>> ig;
    for (int32_t i = 0; i < record->num; ++i) {
        const IdsInputItem& item = record->data_pool[i];
        if (item.data_type != kIdsDataIg) continue;
        auto* rec = static_cast<zvpipe_output_ig_t*>(Calloc(sizeof(zvpipe_output_ig_t)));
        uint8_t* second = rec ? static_cast<uint8_t*>(Calloc(128)) : nullptr;
        if (!rec || !second) {
            // The second block is not yet linked to rec, so rec is all there is to give back here.
            // IG records finished for earlier items are released by their shared pointers when ig
            // goes out of scope, and the host keeps its record.
            ReleaseIgOutMem(rec);
            IDS_LOG(ERROR) << "Failed to malloc ig_out!!!";
            return zvpipe::Status(zvpipe::kInternal, "Failed to malloc ig_out!!!");
        }
        rec->byte_size = sizeof(zvpipe_output_ig_t);
        rec->data = second;
        rec->word16 = 3;
        const void* src = Ptr(item.data_ptr, 16);
        // Stores the address found at offset 16 of the item, not the data behind it, and then a
        // count of 1 at offset 16 of the block. The IG output thus refers to host memory and
        // depends on the host's record staying held.
        std::memcpy(second + 8, &src, sizeof src);
        const uint32_t one = 1;
        std::memcpy(second + 16, &one, sizeof one);
        ig.push_back(std::shared_ptr<void>(
            rec, [this](void* p) { ReleaseIgOutMem(static_cast<zvpipe_output_ig_t*>(p)); }));
    }
    // Both passes walk the items in the same order, so a running index is enough to match them.
    // For the items picture, IG, audio, IG, the second pass takes ig[0] and then ig[1].
    size_t next_ig = 0;
    auto release = m_release_input;
    void* user = m_release_user;
    // Sole owner of the host's record. The release callback runs once for the whole record, when
    // the last copy of this pointer is gone, and not once per item.
    std::shared_ptr<void> whole(const_cast<IdsInputRecord*>(record), [release, user](void* p) {
        void* one[1] = {p};
        if (release) release(user, one, 1);
    });
    auto io = std::make_unique<zvpipe::OperatorIO>();
    io->inputs.push_back({"integration_io_article.multidata_out", whole});
    // Wraps an item's payload with a deleter that does nothing, since the payload belongs to the
    // record. Such a pointer does not keep the memory alive: whoever keeps a part must also hold
    // the multidata_out input.
    auto part = [](void* p) { return std::shared_ptr<void>(p, [](void*) {}); };
    // One IO has one camera and one frame number, so later items overwrite earlier ones. A picture
    // with camera 3 followed by audio with camera 5 ends up as camera 5 with the audio's frame
    // number.
    for (int32_t i = 0; i < record->num; ++i) {
        const IdsInputItem& item = record->data_pool[i];
        void* d = item.data_ptr;
        switch (item.data_type) {
            case kIdsDataPicture: {
                const auto* p = static_cast<const zvivs_pic_v2_t*>(d);
                io->camera_id = static_cast<int32_t>(p->camera_id);
                io->frame_id = static_cast<int32_t>(p->index);
                io->inputs.push_back({"integration_io_article.frame", part(d)});
                break;
            }
            case kIdsDataIr:
                io->camera_id = Word(d, 36);
                io->frame_id = Word(d, 40);
                io->inputs.push_back({"integration_io_article.frame_ir", part(d)});
                break;
            // A signal sets the camera but no frame number, so the number of an earlier item, if
            // any, remains.
            case kIdsDataSignal:
                io->camera_id = Word(d, 12);
                io->inputs.push_back({"integration_io_article.frame_signal", part(d)});
                break;
            case kIdsDataAudio:
                io->camera_id = Word(d, 200);
                io->frame_id = Word(d, 204);
                io->inputs.push_back({"integration_io_article.audio", part(d)});
                break;
            // Supplies camera and frame number without an input of its own; its payload is
            // reachable through multidata_out.
            case kIdsDataCheckPicture: {
                const auto* p = static_cast<const zvivs_pic_v2_t*>(d);
                io->camera_id = static_cast<int32_t>(p->camera_id);
                io->frame_id = static_cast<int32_t>(p->index);
                break;
            }
            case kIdsDataIgnored:
                break;
            case kIdsDataIg:
                // Moving the pointer hands the IG record to the IO. Its deleter calls back into
                // this object, which must therefore outlive the bundle.
                io->inputs.push_back({"integration_io_article.ig_out", std::move(ig[next_ig++])});
                break;
            case kIdsDataPictureLists: {
                // Without a picture in either list, the camera and frame numbers set so far are
                // kept. The lists themselves get no separate input.
                const zvivs_pic_v2_t* p = FirstListPicture(d);
                if (p) {
                    io->camera_id = static_cast<int32_t>(p->camera_id);
                    io->frame_id = static_cast<int32_t>(p->index);
                }
                break;
            }
            // An unknown type is logged and skipped, and the remaining items are still
            // distributed.
            default:
                IDS_LOG(WARN) << "unsupport data_type:" + std::to_string(item.data_type);
                break;
        }
    }
    FinishBundle(input, std::move(io), m_cfg.is_batch_input);
    return zvpipe::OkStatus;
}

namespace {

// Whether a data input of the configured kind can be distributed; the host needs an operator IO
// in every bundle of a successful call, so a kind that builds none is refused too.
zvpipe::Status CheckDataInput(int32_t input_type, const zvivs_input_tag* data) {
    if (input_type == 0) return CheckPictureRecord(reinterpret_cast<const zvivs_pic_v2_t*>(data));
    if (input_type == 2) return CheckInputRecord(reinterpret_cast<const IdsInputRecord*>(data));
    return zvpipe::Status(zvpipe::kInvalidArgument,
                          "input_type " + std::to_string(input_type) + " is not distributed");
}

// A list with one input that cannot be distributed is refused whole before anything is built,
// and every input stays the host's.
template <typename T, typename Check>
zvpipe::Status CheckEveryInput(const std::vector<const T*>& list, const Check& check) {
    // Stops at the first refusal and returns its status. An empty list passes, which gives the
    // callers an empty result and success.
    for (const T* item : list) {
        const zvpipe::Status st = check(item);
        if (!st.ok()) {
            IDS_LOG(ERROR) << "Failed to distribute input stream";
            return st;
        }
    }
    return zvpipe::OkStatus;
}

}  // namespace

zvpipe::Status BusinessIDS::DistributeInput(const zvivs_input_tag* data, BusinessOpInput& input) {
    zvpipe::Status st = CheckDataInput(m_cfg.input_type, data);
    // After a good check the kind is either 0 or 2, as CheckDataInput refuses the rest, so the
    // second branch needs no test of its own for 2.
    if (st.ok() && m_cfg.input_type == 0)
        st = DistributeInputV2Impl(reinterpret_cast<const zvivs_pic_v2_t*>(data), input);
    else if (st.ok())
        st = DistributeInputImpl(reinterpret_cast<const IdsInputRecord*>(data), input);
    if (!st.ok()) IDS_LOG(ERROR) << "Failed to distribute input stream";
    return st;
}

// Checks the whole list first and builds one bundle per input, in the order of the list. If
// building still fails, for instance on an IG allocation, the call returns that status and inputs
// keeps the bundles made before it.
zvpipe::Status BusinessIDS::DistributeInput(const std::vector<const zvivs_input_tag*>& data,
                                            std::vector<BusinessOpInput>& inputs) {
    inputs.clear();
    const zvpipe::Status checked = CheckEveryInput(
        data, [this](const zvivs_input_tag* d) { return CheckDataInput(m_cfg.input_type, d); });
    if (!checked.ok()) return checked;
    for (const zvivs_input_tag* d : data) {
        BusinessOpInput one;
        ZVPIPE_RETURN_IF_ERROR(DistributeInput(d, one));
        inputs.push_back(std::move(one));
    }
    return zvpipe::OkStatus;
}

// Takes a single picture without regard to m_cfg.input_type. The per-type skipping inside
// DistributeInputV2Impl applies, but the frame counting of policy 1 belongs to the list form.
zvpipe::Status BusinessIDS::DistributeInput(const zvvis_pic_v2_tag* picture,
                                            BusinessOpInput& input) {
    const zvpipe::Status st =
        DistributeInputV2Impl(reinterpret_cast<const zvivs_pic_v2_t*>(picture), input);
    if (!st.ok()) IDS_LOG(ERROR) << "Failed to distribute input stream";
    return st;
}

zvpipe::Status BusinessIDS::DistributeInput(const std::vector<const zvvis_pic_v2_tag*>& pictures,
                                            std::vector<BusinessOpInput>& inputs) {
    inputs.clear();
    const zvpipe::Status checked = CheckEveryInput(pictures, [](const zvvis_pic_v2_tag* p) {
        return CheckPictureRecord(reinterpret_cast<const zvivs_pic_v2_t*>(p));
    });
    if (!checked.ok()) return checked;
    // Called once per list, after the check and before the first picture, so a refused list does
    // not reach the skip state.
    m_skip.BeginDistribution();
    for (const zvvis_pic_v2_tag* p : pictures) {
        BusinessOpInput one;
        ZVPIPE_RETURN_IF_ERROR(DistributeInput(p, one));
        // Counts the frame for its camera as soon as the bundle exists. The decision itself waits
        // until the loop has ended, when all cameras of the list have been counted.
        if (m_skip.ExtractPolicy() == 1) m_skip.UpdateSkipFrameCount(one.io->camera_id);
        inputs.push_back(std::move(one));
    }
    if (m_skip.ExtractPolicy() == 1) {
        // Borrowed pointers for the duration of the call: the bundles in inputs keep ownership.
        // Policy 1 gets all IOs of the list at once rather than one by one.
        std::vector<zvpipe::OperatorIO*> ios;
        for (auto& in : inputs) ios.push_back(in.io.get());
        m_skip.SkipFramePolicy1Impl(ios);
    }
    return zvpipe::OkStatus;
}

}  // namespace zvai
