// The NPU runtime on the CPU: model containers (svp_acl_model.h) parsed at load, their ONNX
// network run by OpenCV's DNN module at execution, data buffers and datasets as the chip's
// runtime hands them out.
#include "platform/npu/builtin_detector.h"
#include "platform/npu/core_pool.h"
#include "platform/npu/onnx_tensor_check.h"
#include "platform/npu/svp_acl.h"
#include "platform/npu/svp_acl_model.h"

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

// Describes memory the caller owns: creating, updating or destroying this record neither allocates
// nor frees what data points at, so that memory must stay valid for every run that uses the
// buffer. A run compares size with the bytes it needs before it touches data.
struct svp_acl_data_buffer {
    void* data;
    size_t size;
    size_t stride;
};

// The buffers of one side of a run, matched to the model's inputs or outputs by position and not
// by name. They must therefore be added in the model's blob order, and their count must equal the
// blob count exactly.
struct svp_acl_mdl_dataset {
    // Borrowed pointers: destroying the dataset leaves the buffer records alive, and a buffer
    // destroyed earlier must not be used through the dataset afterwards.
    std::vector<svp_acl_data_buffer*> buffers;
    uint64_t batch = 0;  // set by set_dynamic_batch_size; 0 = the model's first batch
    uint64_t totalT = 0;
};

// Collects load options one at a time until svp_acl_mdl_load_with_config reads them. The model
// bytes are held by address only, so they must stay in place until that call returns.
struct svp_acl_mdl_config_handle {
    int32_t priority = 0;
    size_t loadType = 0;
    const void* addr = nullptr;
    size_t size = 0;
};

namespace {

// What one input needs on its way into the network, kept from run to run: a detector's input is
// tens of megabytes as floats, and blocks of that size made afresh for every run come and go
// between the other threads' allocations while the allocator's heap only ever grows around them.
struct InputScratch {
    cv::Mat picture;                // image inputs: one sample decoded, 8 bits a channel
    std::vector<cv::Mat> channels;  // its planes
    cv::Mat blob;                   // the network's input at the largest batch
    std::vector<cv::Mat> views;     // the blob's first n samples, per network (batch)
};

// One network per dynamic batch, each set up for its own input shape: OpenCV's network sets up
// every layer's buffers anew whenever its input shape changes, as a detector's dynamic batch
// does from run to run, and a network at the largest batch would compute every sample of a
// padded run. The chip's runtime keeps one compiled graph per batch the same way.
struct Network {
    // Matched exactly against the batch of a run, since the network's buffers are set up for this
    // many samples and no other count.
    uint64_t batch = 1;
    cv::dnn::Net net;
};

// One loaded model. After parse the description (header, blobs, sizes, names) is only read, so
// queries need no lock, while the networks, scratch, results, layers and boxes change during a run
// and belong to whoever holds runMutex. A model has either a builtin detector or at least one
// network, never both.
struct Model {
    kv_npu_model_header header{};
    std::vector<kv_npu_model_blob> inputs, outputs;
    // Bytes of one sample, parallel to inputs and outputs. They are also the distance from sample
    // k to sample k + 1 in a batched buffer, because a declared size may be larger than the rows
    // need.
    std::vector<size_t> inputSizes, outputSizes;
    std::vector<Network> networks;
    std::shared_ptr<kv::npu::BuiltinDetector> builtin;  // instead of the network
    std::mutex runMutex;  // a DNN network is not re-entrant; the scratch below is the run's
    std::vector<InputScratch> scratch;  // per input
    std::vector<std::string> outputNames;
    std::vector<cv::Mat> results;
    // Where the current sample of each output lies: layers are the tensors the detector encodes
    // into, layerCopies the outputs beyond them that receive the same values. Both are refilled
    // for every sample and point into the caller's buffers.
    std::vector<kv::npu::BuiltinLayer> layers, layerCopies;
    std::vector<kv::npu::BuiltinBox> boxes;
    kv::npu::CorePool cores{kv::npu::CorePool::coresPerModel()};
};

}  // namespace

struct svp_acl_mdl_desc {
    // Shares ownership, so a model that is unloaded while a descriptor still refers to it stays
    // readable through that descriptor.
    std::shared_ptr<Model> model;
};

namespace {

// The state of the whole process behind the C interface. The mutex guards every field here, but
// not the inside of a model: it is held just long enough to look one up or register it, never
// during a run.
struct Runtime {
    std::mutex mutex;
    bool initialised = false;
    std::map<uint32_t, std::shared_ptr<Model>> models;
    // Ids count up from 1 and are not handed out again after an unload, so an old id fails to
    // resolve instead of reaching a newer model.
    uint32_t nextId = 1;
    bool dumping = false;
};

// Allocated once and never deleted, so calls made while the process is shutting down, from other
// static destructors or from threads still running, find a live mutex and map. The language makes
// the first initialisation of the local static thread-safe.
Runtime& rt() {
    static Runtime* r = new Runtime;
    return *r;
}

// Returns 0 for a type that is not supported, which makes layoutSize refuse the tensor at load.
// That is why the default branches of readElem and writeElem see one-byte unsigned values only: no
// other type gets past parse.
size_t elemSize(uint32_t type) {
    switch (type) {
        case SVP_ACL_FLOAT:
        case SVP_ACL_INT32:
        case SVP_ACL_UINT32:
            return 4;
        case SVP_ACL_FLOAT16:
        case SVP_ACL_INT16:
        case SVP_ACL_UINT16:
            return 2;
        case SVP_ACL_INT8:
        case SVP_ACL_UINT8:
        case SVP_ACL_BOOL:
            return 1;
        default:
            return 0;
    }
}

// Height and width of an image input, from its dims in its own format order.
void imageHw(const kv_npu_model_blob& b, int& h, int& w) {
    if (b.format == SVP_ACL_FORMAT_NHWC) {
        h = int(b.dims[1]);
        w = int(b.dims[2]);
    } else {
        h = int(b.dims[2]);
        w = int(b.dims[3]);
    }
}

// The channel count follows from the picture format and not from the blob's dims: gray gives one
// plane, and every other format ends as three, YUV 4:2:0 through its conversion to RGB.
int imageChannels(uint32_t fmt) {
    return fmt == SVP_ACL_YUV400_U8 ? 1 : 3;
}

// Bytes of one sample as the blob's dims, element size and row stride lay it out (image inputs:
// the rows of the picture's planes, each at least as wide as a row of pixels); 0 when the
// description is malformed or the size does not fit a size_t. A model package is outside input:
// every size is computed with overflow checks, never trusted from the package alone.
size_t layoutSize(const kv_npu_model_blob& b) {
    size_t bytes = 0;
    if (b.kind == KV_NPU_KIND_IMAGE) {
        if (b.dim_count != 4) return 0;
        int h, w;
        imageHw(b, h, w);
        // The casts to size_t come before the multiplications below, since h and w may each be as
        // large as an int allows and three times that would overflow an int.
        size_t rowBytes = size_t(w), rows = size_t(h);
        switch (b.image_format) {
            case SVP_ACL_YUV420SP_U8:
            case SVP_ACL_YVU420SP_U8:
                if (h % 2 != 0 || w % 2 != 0) return 0;  // chroma of 2x2 pixels
                // The full-size luma rows are followed by half as many rows of interleaved chroma.
                // A 1920 x 1080 picture with a stride of 1920 thus has 1620 rows and takes 3110400
                // bytes.
                rows = size_t(h) * 3 / 2;
                break;
            case SVP_ACL_YUV400_U8:
                break;
            case SVP_ACL_RGB888_U8:
            case SVP_ACL_BGR888_U8:
                rowBytes = size_t(w) * 3;
                break;
            case SVP_ACL_RGB_PLANAR_U8:
            case SVP_ACL_BGR_PLANAR_U8:
                rows = size_t(h) * 3;
                break;
            default:
                return 0;
        }
        // The stride is the distance between rows, so one shorter than a row of pixels would make
        // rows overlap. This also turns away a stride of 0, because w is at least 1 by the time
        // validBlob asks for the size.
        if (b.stride < rowBytes || __builtin_mul_overflow(size_t(b.stride), rows, &bytes)) return 0;
        return bytes;
    }
    if (b.kind != KV_NPU_KIND_FEATURE)
        return size_t(b.size);  // task, work, batch shape: as declared
    const size_t es = elemSize(b.data_type);
    if (es == 0 || b.dim_count == 0) return 0;
    size_t rowBytes = 0, rows = 1;
    // Only the innermost dimension is padded. The stride must also be a whole number of elements,
    // so that every row starts on an element boundary. Four floats need 16 bytes a row: a stride
    // of 32 passes, 8 is too short and 18 is not a multiple of 4.
    if (__builtin_mul_overflow(size_t(b.dims[b.dim_count - 1]), es, &rowBytes) ||
        b.stride < rowBytes || b.stride % es != 0)
        return 0;
    // Every dimension but the innermost multiplies the row count. Dims 1, 3, 4 of floats with a
    // stride of 32 give 3 rows and 96 bytes, and a tensor of one dimension keeps the single row.
    // Writing i + 1 < dim_count avoids the unsigned wrap that dim_count - 1 would have at 0.
    for (uint32_t i = 0; i + 1 < b.dim_count; i++)
        if (__builtin_mul_overflow(rows, size_t(b.dims[i]), &rows)) return 0;
    if (__builtin_mul_overflow(rows, size_t(b.stride), &bytes)) return 0;
    return bytes;
}

// Bytes of one sample in a buffer: the declared size when the package gives one (it may pad the
// layout, never cut it), else the layout's; 0 when malformed.
size_t sampleSize(const kv_npu_model_blob& b) {
    // Task, work and batch-shape blobs have their declared size as their layout, so for them a
    // declared size of 0 ends here as malformed.
    const size_t layout = layoutSize(b);
    if (layout == 0) return 0;
    if (b.size != 0 && b.size < layout) return 0;
    return b.size != 0 ? size_t(b.size) : layout;
}

// Decides whether the rest of the code may rely on a blob. The order matters: the name must end
// within its 64 bytes because it is later read as a C string, dim_count must be in range before
// the dims are walked, and the dims must be positive before sampleSize casts them to unsigned.
bool validBlob(const kv_npu_model_blob& b) {
    if (b.name[KV_NPU_BLOB_NAME_LEN - 1] != '\0' || b.name[0] == '\0' || b.dim_count > 8 ||
        b.direction > 1)
        return false;
    // Every dim fits an int: the image and tensor paths read them as ints.
    for (uint32_t i = 0; i < b.dim_count; i++)
        if (b.dims[i] <= 0 || b.dims[i] > INT32_MAX) return false;
    if (b.kind == KV_NPU_KIND_FEATURE) return sampleSize(b) > 0;
    if (b.kind == KV_NPU_KIND_IMAGE) return b.direction == 0 && sampleSize(b) > 0;
    // The kinds that reach this line carry no tensor layout, so only a nonzero declared size is
    // asked for. They can be inputs only, which means every output of an accepted model is a
    // feature tensor.
    return b.direction == 0 && b.kind <= KV_NPU_KIND_BATCH && b.size > 0;
}

// Every dynamic batch runs: n samples of every tensor fit a size_t and the batched first dim of a
// tensor input fits an int.
bool batchesFit(const Model& m) {
    // With no batches listed the loop does not run: the model then runs one sample, whose sizes
    // validBlob has already checked.
    for (uint32_t k = 0; k < m.header.batch_count; k++) {
        const uint64_t n = m.header.batches[k];
        if (n == 0 || n > INT32_MAX) return false;
        size_t bytes;
        for (size_t i = 0; i < m.inputs.size(); i++) {
            if (__builtin_mul_overflow(m.inputSizes[i], size_t(n), &bytes)) return false;
            int64_t first;
            // prepareBlob multiplies the first dim by the batch as ints, and this check is what
            // keeps that product in range. Image inputs need no such test, since their blob starts
            // from a first dim of 1 and n itself fits an int.
            if (m.inputs[i].kind == KV_NPU_KIND_FEATURE &&
                (__builtin_mul_overflow(m.inputs[i].dims[0], int64_t(n), &first) ||
                 first > INT32_MAX))
                return false;
        }
        for (size_t i = 0; i < m.outputs.size(); i++)
            if (__builtin_mul_overflow(m.outputSizes[i], size_t(n), &bytes)) return false;
    }
    return true;
}

// Builds a complete model or leaves out untouched. Each part is checked against the bytes that
// remain before it is read, so size - off cannot wrap below zero. The work needs no runtime lock,
// as nothing else can see the model yet.
svp_acl_error parse(const void* data, size_t size, std::shared_ptr<Model>& out) {
    if (!data || size < sizeof(kv_npu_model_header)) return SVP_ACL_ERROR_PARSE_MODEL;
    auto m = std::make_shared<Model>();
    const auto* p = static_cast<const uint8_t*>(data);
    // The container may start at any address, so the header and the blob records are copied out
    // instead of being read through a cast pointer.
    std::memcpy(&m->header, p, sizeof(m->header));
    const auto& h = m->header;
    if (std::memcmp(h.magic, KV_NPU_MODEL_MAGIC, 8) != 0 || h.version != 1 || h.blob_count > 64 ||
        h.batch_count > KV_NPU_MODEL_MAX_BATCHES)
        return SVP_ACL_ERROR_PARSE_MODEL;
    // From here off is the start of the part not yet read. The header takes 100 bytes and a blob
    // record 192, so in a container with 3 blobs the network begins at byte 676.
    size_t off = sizeof(h);
    if (size - off < size_t(h.blob_count) * sizeof(kv_npu_model_blob))
        return SVP_ACL_ERROR_PARSE_MODEL;
    // Inputs and outputs are split in the order they appear, and that order becomes the index used
    // by the query functions and by the datasets. The sizes are pushed in step, so index i means
    // the same blob in both vectors.
    for (uint32_t i = 0; i < h.blob_count; i++, off += sizeof(kv_npu_model_blob)) {
        kv_npu_model_blob b;
        std::memcpy(&b, p + off, sizeof(b));
        if (!validBlob(b)) return SVP_ACL_ERROR_PARSE_MODEL;
        (b.direction == 0 ? m->inputs : m->outputs).push_back(b);
        (b.direction == 0 ? m->inputSizes : m->outputSizes).push_back(sampleSize(b));
    }
    if (!batchesFit(*m)) return SVP_ACL_ERROR_PARSE_MODEL;
    if (h.network_size == 0 || size - off < h.network_size)
        return SVP_ACL_ERROR_PARSE_MODEL;  // cut short
    // A built-in detector returns early and leaves networks, outputNames and results empty. A
    // non-null builtin is what runModel goes by to skip everything that belongs to a network.
    if (kv::npu::BuiltinDetector::isBuiltin(p + off, size_t(h.network_size))) {
        m->builtin =
            kv::npu::BuiltinDetector::parse(p + off, size_t(h.network_size), m->inputs, m->outputs);
        if (!m->builtin) return SVP_ACL_ERROR_PARSE_MODEL;
        out = m;
        return SVP_ACL_SUCCESS;
    }
    if (!kv::npu::onnxTensorsFit(p + off, size_t(h.network_size))) return SVP_ACL_ERROR_PARSE_MODEL;
    std::vector<uint64_t> batches;
    // copies: the packed header's words are unaligned
    for (uint32_t k = 0; k < h.batch_count; k++) batches.push_back(uint64_t(h.batches[k]));
    if (batches.empty()) batches.push_back(1);
    // The same bytes are read once for each batch because copies of a cv::dnn::Net share one
    // implementation. Copying the first network would leave all batches with the same layer
    // buffers, which is what the separate networks are there to avoid. Memory and load time
    // therefore grow with the number of batches.
    for (uint64_t batch : batches) {
        Network n;
        n.batch = batch;
        try {
            n.net = cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(p + off),
                                             size_t(h.network_size));
        } catch (
            ...) {  // cv::Exception, and the std::length_error or bad_alloc of a crafted network
            return SVP_ACL_ERROR_PARSE_MODEL;
        }
        if (n.net.empty()) return SVP_ACL_ERROR_PARSE_MODEL;
        n.net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        n.net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        m->networks.push_back(std::move(n));
    }
    // Kept in output order, so that forward returns results[i] for outputs[i].
    for (const auto& b : m->outputs) m->outputNames.push_back(b.name);
    m->results.resize(m->outputs.size());
    out = m;
    return SVP_ACL_SUCCESS;
}

// Parsing runs before the runtime lock is taken, so loading a large model does not hold up other
// calls. It follows that malformed bytes are reported as such even when the runtime is not
// initialised. The id is written only on success.
svp_acl_error load(const void* data, size_t size, uint32_t* id) {
    if (!id) return SVP_ACL_ERROR_INVALID_PARAM;
    std::shared_ptr<Model> m;
    svp_acl_error r = parse(data, size, m);
    if (r != SVP_ACL_SUCCESS) return r;
    auto& R = rt();
    std::lock_guard<std::mutex> g(R.mutex);
    if (!R.initialised) return SVP_ACL_ERROR_UNINITIALIZE;
    *id = R.nextId++;
    R.models[*id] = m;
    return SVP_ACL_SUCCESS;
}

// Hands out a shared pointer and not a bare one: an unload on another thread removes only the
// map's reference, and the model lives on until the call that looked it up has finished with it.
std::shared_ptr<Model> find(uint32_t id) {
    auto& R = rt();
    std::lock_guard<std::mutex> g(R.mutex);
    auto it = R.models.find(id);
    return it == R.models.end() ? nullptr : it->second;
}

// The one bounds check behind the query functions, covering a null descriptor, a descriptor
// without a model and an index past the end. The pointer goes into the model, so it stays valid
// only while something holds that model.
const kv_npu_model_blob* blobAt(const svp_acl_mdl_desc* d, size_t i, bool input) {
    if (!d || !d->model) return nullptr;
    const auto& v = input ? d->model->inputs : d->model->outputs;
    return i < v.size() ? &v[i] : nullptr;
}

// Reads through memcpy because a caller's buffer need not be aligned for the type. A double holds
// every supported value exactly; the later narrowing to float rounds integers above 2 to the 24th,
// so that 16777217 becomes 16777216.
double readElem(const uint8_t* p, uint32_t type) {
    switch (type) {
        case SVP_ACL_FLOAT: {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
        case SVP_ACL_FLOAT16: {
            cv::float16_t v;
            std::memcpy(&v, p, 2);
            return float(v);
        }
        case SVP_ACL_INT32: {
            int32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        case SVP_ACL_UINT32: {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        case SVP_ACL_INT16: {
            int16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case SVP_ACL_UINT16: {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case SVP_ACL_INT8:
            return double(int8_t(*p));
        default:
            return double(*p);
    }
}

// The counterpart of readElem for outputs. For the 8-bit and 16-bit integer types saturate_cast
// rounds and then clamps instead of wrapping: 300 written as an unsigned byte gives 255, and -200
// written as a signed byte gives -128.
void writeElem(uint8_t* p, uint32_t type, float v) {
    switch (type) {
        case SVP_ACL_FLOAT:
            std::memcpy(p, &v, 4);
            break;
        case SVP_ACL_FLOAT16: {
            cv::float16_t h(v);
            std::memcpy(p, &h, 2);
            break;
        }
        case SVP_ACL_INT32: {
            int32_t x = cv::saturate_cast<int32_t>(v);
            std::memcpy(p, &x, 4);
            break;
        }
        case SVP_ACL_UINT32: {
            uint32_t x = cv::saturate_cast<uint32_t>(v);
            std::memcpy(p, &x, 4);
            break;
        }
        case SVP_ACL_INT16: {
            int16_t x = cv::saturate_cast<int16_t>(v);
            std::memcpy(p, &x, 2);
            break;
        }
        case SVP_ACL_UINT16: {
            uint16_t x = cv::saturate_cast<uint16_t>(v);
            std::memcpy(p, &x, 2);
            break;
        }
        case SVP_ACL_INT8:
            *p = uint8_t(cv::saturate_cast<int8_t>(v));
            break;
        default:
            *p = cv::saturate_cast<uint8_t>(v);
            break;
    }
}

// The planes of one image sample, 8 bits each, in the buffer's channel order (RGB, or BGR for
// the BGR formats): headers onto the buffer where it holds planes, else taken apart in `s`.
void imagePlanes(const kv_npu_model_blob& b, const uint8_t* p, InputScratch& s) {
    int h, w;
    imageHw(b, h, w);
    const size_t st = b.stride;
    auto* q = const_cast<uint8_t*>(p);  // the headers are only read
    // The scratch belongs to one input, whose format never changes. So the vectors that split
    // fills are never headers left over from a planar picture, and the conversion cannot write
    // through them into the caller's buffer.
    s.channels.resize(size_t(imageChannels(b.image_format)));
    switch (b.image_format) {
        case SVP_ACL_YUV420SP_U8:
        case SVP_ACL_YVU420SP_U8:
            // OpenCV takes both planes as one single-channel picture of one and a half times the
            // height. The two formats differ only in the order of the chroma bytes, U first for
            // NV12 and V first for NV21, and both come out as RGB.
            cv::cvtColor(cv::Mat(h * 3 / 2, w, CV_8UC1, q, st), s.picture,
                         b.image_format == SVP_ACL_YUV420SP_U8 ? cv::COLOR_YUV2RGB_NV12
                                                               : cv::COLOR_YUV2RGB_NV21);
            cv::split(s.picture, s.channels);
            break;
        case SVP_ACL_YUV400_U8:
            s.channels[0] = cv::Mat(h, w, CV_8UC1, q, st);
            break;
        case SVP_ACL_RGB888_U8:
        case SVP_ACL_BGR888_U8:
            cv::split(cv::Mat(h, w, CV_8UC3, q, st), s.channels);
            break;
        default:  // planar: three planes of h rows
            for (size_t c = 0; c < 3; c++)
                s.channels[c] = cv::Mat(h, w, CV_8UC1, q + c * st * size_t(h), st);
            break;
    }
}

// The picture of one image sample as the built-in detectors look at it: 8-bit RGB/BGR or gray,
// h x w (a header onto the buffer where it holds the picture as it is).
const cv::Mat& imagePicture(const kv_npu_model_blob& b, const uint8_t* p, InputScratch& s) {
    int h, w;
    imageHw(b, h, w);
    auto* q = const_cast<uint8_t*>(p);
    switch (b.image_format) {
        case SVP_ACL_YUV420SP_U8:
        case SVP_ACL_YVU420SP_U8:
            imagePlanes(b, p, s);
            break;  // s.picture is the RGB picture
        case SVP_ACL_YUV400_U8:
            // Assigning a header copies no pixels, so the picture is valid only as long as the
            // caller's buffer and only until the next sample replaces it in the scratch.
            s.picture = cv::Mat(h, w, CV_8UC1, q, b.stride);
            break;
        case SVP_ACL_RGB888_U8:
        case SVP_ACL_BGR888_U8:
            s.picture = cv::Mat(h, w, CV_8UC3, q, b.stride);
            break;
        default:
            imagePlanes(b, p, s);
            // Planes are put back together in the order the buffer holds them, so a BGR planar
            // picture comes out as interleaved BGR. The merge makes a copy, unlike the interleaved
            // and gray cases.
            cv::merge(s.channels, s.picture);
            break;
    }
    return s.picture;
}

// A built-in detector: per sample its boxes on the decoded picture, written into the outputs.
svp_acl_error runBuiltin(Model& m, const svp_acl_mdl_dataset& in, svp_acl_mdl_dataset& out,
                         uint64_t n) {
    // The model must have an image input, as the search for the first one has no other end.
    // runModel has already checked that its buffer is present and large enough for n samples.
    size_t image = 0;
    while (m.inputs[image].kind != KV_NPU_KIND_IMAGE) image++;
    // All output buffers are checked before the first sample is processed, so a buffer that is
    // missing or too small is refused with nothing written.
    for (size_t i = 0; i < m.outputs.size(); i++) {
        size_t need = 0;
        svp_acl_data_buffer* buf = out.buffers[i];
        if (__builtin_mul_overflow(m.outputSizes[i], size_t(n), &need) || !buf || !buf->data ||
            buf->size < need)
            return SVP_ACL_ERROR_INVALID_PARAM;
    }
    if (m.scratch.size() < m.inputs.size()) m.scratch.resize(m.inputs.size());
    const size_t count = m.builtin->layerCount();
    // The outputs beyond the detector's layers are the copies: with 3 layers and 6 outputs,
    // outputs 3 to 5 repeat outputs 0 to 2. This needs at least as many outputs as layers.
    m.layers.resize(count);
    m.layerCopies.resize(m.outputs.size() - count);
    const auto* p = static_cast<const uint8_t*>(in.buffers[image]->data);
    for (uint64_t k = 0; k < n; k++) {
        const cv::Mat& picture =
            imagePicture(m.inputs[image], p + k * m.inputSizes[image], m.scratch[image]);
        for (size_t i = 0; i < m.outputs.size(); i++) {
            const kv_npu_model_blob& b = m.outputs[i];
            // Sample k starts k sample sizes into the buffer. With an output size of 1000 bytes,
            // sample 2 is written from byte 2000.
            auto* o = static_cast<uint8_t*>(out.buffers[i]->data) + k * m.outputSizes[i];
            (i < count ? m.layers[i] : m.layerCopies[i - count]) = {
                o, size_t(b.stride), int32_t(b.dims[1]), int32_t(b.dims[2]), int32_t(b.dims[3])};
        }
        m.builtin->detect(picture, m.boxes);
        m.builtin->encode(m.boxes, m.layers);
        // Copied row by row because the two outputs may have different strides; only the width in
        // floats is moved, and the padding at the end of a row is left as it was. This has to come
        // after encode, which fills the source.
        for (size_t i = 0; i < m.layerCopies.size(); i++) {
            const kv::npu::BuiltinLayer& from = m.layers[i];
            const kv::npu::BuiltinLayer& to = m.layerCopies[i];
            const size_t rows = size_t(from.channels) * size_t(from.height);
            for (size_t r = 0; r < rows; r++)
                std::memcpy(to.data + r * to.stride, from.data + r * from.stride,
                            size_t(from.width) * sizeof(float));
        }
    }
    return SVP_ACL_SUCCESS;
}

// The network's input blob for a batched input at every network's batch, made at the first run:
// one block at the largest batch, and per network a header over its first samples.
void prepareBlob(Model& m, size_t i, int channels, InputScratch& s) {
    // The views are made once, and their positions match those of m.networks, so runModel can use
    // one index for both.
    if (!s.views.empty()) return;
    const kv_npu_model_blob& b = m.inputs[i];
    uint64_t largest = 1;
    for (const Network& net : m.networks) largest = std::max(largest, net.batch);
    std::vector<int> dims;
    if (b.kind == KV_NPU_KIND_FEATURE) {
        dims.assign(b.dims, b.dims + b.dim_count);
    } else {
        int h, w;
        imageHw(b, h, w);
        dims = {1, channels, h, w};
    }
    // A feature tensor may have a first dim other than 1, and a batch multiplies it: a first dim
    // of 2 at batch 4 gives 8. For batches 1 and 4 of a 1 x 3 x 640 x 640 input, the block is 4 x
    // 3 x 640 x 640 and the first view covers its first quarter.
    const int first = dims[0];
    dims[0] = first * int(largest);
    s.blob.create(int(dims.size()), dims.data(), CV_32F);
    for (const Network& net : m.networks) {
        dims[0] = first * int(net.batch);
        // These headers do not own their memory. They are valid only while s.blob keeps the block
        // created above, so nothing may reallocate it once the views exist.
        s.views.emplace_back(int(dims.size()), dims.data(), CV_32F, s.blob.data);
    }
}

// Runs one batch: it checks and converts each input into its network blob, runs the network or the
// built-in detector, then converts the results into the output buffers. Runs of one model wait for
// each other on runMutex, while different models can run at the same time.
svp_acl_error runModel(Model& m, const svp_acl_mdl_dataset& in, svp_acl_mdl_dataset& out) {
    if (in.buffers.size() != m.inputs.size() || out.buffers.size() != m.outputs.size())
        return SVP_ACL_ERROR_INVALID_PARAM;
    // The batch comes from the input dataset alone; a batch set on the output dataset has no
    // effect. With none set and batches 4 and 1 listed, 4 samples are run, because the first
    // listed batch is the default and not the smallest.
    const uint64_t n = in.batch ? in.batch : (m.header.batch_count ? m.header.batches[0] : 1);
    std::lock_guard<std::mutex> g(m.runMutex);
    // Declared after the lock and so destroyed before it: the scope has ended by the time another
    // run of this model can begin.
    const kv::npu::CorePool::Scope onCores(&m.cores);
    size_t net = 0;
    if (!m.builtin) {
        while (net < m.networks.size() && m.networks[net].batch != n) net++;
        if (net == m.networks.size()) return SVP_ACL_ERROR_INVALID_PARAM;
    }
    for (size_t i = 0; i < m.inputs.size(); i++) {
        const kv_npu_model_blob& b = m.inputs[i];
        const svp_acl_data_buffer* buf = in.buffers[i];
        const bool batched = b.kind == KV_NPU_KIND_FEATURE || b.kind == KV_NPU_KIND_IMAGE;
        size_t need = 0;
        if (__builtin_mul_overflow(m.inputSizes[i], size_t(batched ? n : 1), &need) || !buf ||
            !buf->data || buf->size < need)
            return SVP_ACL_ERROR_INVALID_PARAM;
        if (!batched || m.builtin)
            continue;  // task, work and batch-shape buffers only need to be there
        if (m.scratch.size() < m.inputs.size()) m.scratch.resize(m.inputs.size());
        InputScratch& s = m.scratch[i];
        const int C = imageChannels(b.image_format);
        prepareBlob(m, i, C, s);
        cv::Mat& blob = s.views[net];
        const auto* p = static_cast<const uint8_t*>(buf->data);
        if (b.kind == KV_NPU_KIND_FEATURE) {
            // sample k starts k sample sizes in (a declared size may pad the layout)
            const size_t cols = size_t(b.dims[b.dim_count - 1]), es = elemSize(b.data_type);
            // The rows run over the whole batch. For dims 2, 3, 4 and n = 2 the view has 48
            // values, so 12 rows with 6 to a sample, and row 7 is read from sample 1, row 1: one
            // sample size plus one stride into the buffer.
            const size_t rows = blob.total() / cols, perSample = rows / size_t(n);
            float* o = blob.ptr<float>();
            for (size_t r = 0; r < rows; r++) {
                const uint8_t* row =
                    p + (r / perSample) * m.inputSizes[i] + (r % perSample) * b.stride;
                for (size_t c = 0; c < cols; c++)
                    o[r * cols + c] = float(readElem(row + c * es, b.data_type));
            }
        } else {
            int h, w;
            imageHw(b, h, w);
            for (uint64_t k = 0; k < n; k++) {
                imagePlanes(b, p + k * m.inputSizes[i], s);
                for (int c = 0; c < C; c++) {
                    // A header over one channel of sample k inside the blob. OpenCV writes into
                    // existing memory when size and type already match, so the conversions below
                    // land in the network's input. A plane of another size or type would get
                    // memory of its own and the blob would keep its old values.
                    cv::Mat plane(h, w, CV_32F, blob.ptr<float>(int(k), c));
                    // (x - mean) * scale as OpenCV evaluates that expression on a float plane:
                    // one scaled conversion, or a plain one and the sum when the scale is 1 or -1
                    const double mean = b.mean[c], scale = b.scale[c];
                    // The scaled conversion multiplies the bracket out: with mean 128 and scale
                    // 0.5, a pixel of 200 gives 200 * 0.5 - 64 = 36, the same as (200 - 128) *
                    // 0.5.
                    if (std::fabs(scale) != 1.0) {
                        s.channels[size_t(c)].convertTo(plane, CV_32F, scale, -mean * scale);
                    } else {
                        s.channels[size_t(c)].convertTo(plane, CV_32F);
                        plane = (plane - mean) * scale;
                    }
                }
            }
        }
        // The blob is bound by name, so the container's input must be called what the ONNX graph
        // calls it.
        m.networks[net].net.setInput(blob, b.name);
    }
    if (m.builtin) return runBuiltin(m, in, out, n);
    m.networks[net].net.forward(m.results, m.outputNames);
    if (m.results.size() != m.outputs.size()) return SVP_ACL_ERROR_EXECUTE;
    // Unlike the built-in path, each output is checked just before it is written, so earlier
    // outputs may already be filled when a later one fails. The buffers' contents count only when
    // the call succeeds.
    for (size_t i = 0; i < m.outputs.size(); i++) {
        const kv_npu_model_blob& b = m.outputs[i];
        svp_acl_data_buffer* buf = out.buffers[i];
        size_t need = 0;
        if (__builtin_mul_overflow(m.outputSizes[i], size_t(n), &need) || !buf || !buf->data ||
            buf->size < need)
            return SVP_ACL_ERROR_INVALID_PARAM;
        size_t want = 1;
        for (uint32_t d = 0; d < b.dim_count; d++) want *= size_t(b.dims[d]);
        cv::Mat& r = m.results[i];
        if (r.type() != CV_32F) r.convertTo(r, CV_32F);
        // Only the number of values is compared, not the shape. The copy below then takes the
        // values in order, as n samples one after another, each in rows of the declared innermost
        // dimension.
        if (r.total() != want * n)
            return SVP_ACL_ERROR_EXECUTE;  // the network does not give the declared shape
        const size_t cols = size_t(b.dims[b.dim_count - 1]), es = elemSize(b.data_type),
                     perSample = want / cols;
        auto* o = static_cast<uint8_t*>(buf->data);
        const float* v = r.ptr<float>();
        for (size_t row = 0; row < want * n / cols; row++) {
            // The network's result is packed while the buffer is not, so the row is split into
            // sample and row within the sample, as for the inputs. Padding between rows and after
            // a sample is not written.
            uint8_t* to = o + (row / perSample) * m.outputSizes[i] + (row % perSample) * b.stride;
            for (size_t c = 0; c < cols; c++)
                writeElem(to + c * es, b.data_type, v[row * cols + c]);
        }
    }
    return SVP_ACL_SUCCESS;
}

// No exception crosses the C interface: OpenCV's input stage and network (cv::Exception) and the
// allocations of a large model (std::bad_alloc) end as the runtime's error codes.
svp_acl_error execute(Model& m, const svp_acl_mdl_dataset& in, svp_acl_mdl_dataset& out) {
    try {
        return runModel(m, in, out);
    } catch (const std::bad_alloc&) {
        return SVP_ACL_ERROR_BAD_ALLOC;
    } catch (...) {
        return SVP_ACL_ERROR_EXECUTE;
    }
}

svp_acl_error guardedLoad(const void* data, size_t size, uint32_t* id) {
    try {
        return load(data, size, id);
    } catch (const std::bad_alloc&) {
        return SVP_ACL_ERROR_BAD_ALLOC;
    } catch (...) {
        return SVP_ACL_ERROR_PARSE_MODEL;
    }
}

}  // namespace

extern "C" {

svp_acl_error svp_acl_init(const char*) {
    auto& R = rt();
    std::lock_guard<std::mutex> g(R.mutex);
    if (R.initialised) return SVP_ACL_ERROR_REPEAT_INITIALIZE;
    R.initialised = true;
    return SVP_ACL_SUCCESS;
}

// Clears the flag and nothing else: loaded models keep their ids and their memory until each is
// unloaded, and a later svp_acl_init finds them still there.
svp_acl_error svp_acl_finalize(void) {
    auto& R = rt();
    std::lock_guard<std::mutex> g(R.mutex);
    if (!R.initialised) return SVP_ACL_ERROR_UNINITIALIZE;
    R.initialised = false;
    return SVP_ACL_SUCCESS;
}

svp_acl_error svp_acl_rt_set_device(int32_t device_id) {
    auto& R = rt();
    std::lock_guard<std::mutex> g(R.mutex);
    if (!R.initialised) return SVP_ACL_ERROR_UNINITIALIZE;
    return device_id == 0 ? SVP_ACL_SUCCESS : SVP_ACL_ERROR_INVALID_DEVICE;
}

svp_acl_error svp_acl_rt_reset_device(int32_t device_id) {
    return device_id == 0 ? SVP_ACL_SUCCESS : SVP_ACL_ERROR_INVALID_DEVICE;
}
svp_acl_error svp_acl_rt_set_op_wait_timeout(uint32_t) {
    return SVP_ACL_SUCCESS;
}

svp_acl_error svp_acl_mdl_load_from_mem(const void* model, size_t size, uint32_t* model_id) {
    return guardedLoad(model, size, model_id);
}

svp_acl_mdl_config_handle* svp_acl_mdl_create_config_handle(void) {
    return new (std::nothrow) svp_acl_mdl_config_handle;
}

// Each option is copied as raw bytes, and the size must match its type exactly: 4 for the
// priority, 8 for the others. An unknown attribute or a wrong size leaves the handle as it was.
svp_acl_error svp_acl_mdl_set_config_opt(svp_acl_mdl_config_handle* h, int32_t attr,
                                         const void* value, size_t size) {
    if (!h || !value) return SVP_ACL_ERROR_INVALID_PARAM;
    switch (attr) {
        case SVP_ACL_MDL_PRIORITY_INT32:
            if (size != 4) return SVP_ACL_ERROR_INVALID_PARAM;
            std::memcpy(&h->priority, value, 4);
            return SVP_ACL_SUCCESS;
        case SVP_ACL_MDL_LOAD_TYPE_SIZET:
        case SVP_ACL_MDL_MEM_SIZET:
            if (size != 8) return SVP_ACL_ERROR_INVALID_PARAM;
            std::memcpy(attr == SVP_ACL_MDL_MEM_SIZET ? &h->size : &h->loadType, value, 8);
            return SVP_ACL_SUCCESS;
        case SVP_ACL_MDL_MEM_ADDR_PTR:
            if (size != 8) return SVP_ACL_ERROR_INVALID_PARAM;
            // Here value points at a variable holding the model's address, not at the model
            // itself. What is copied is the pointer.
            std::memcpy(&h->addr, value, 8);
            return SVP_ACL_SUCCESS;
        default:
            return SVP_ACL_ERROR_INVALID_PARAM;
    }
}

// The load type has to name loading from memory. Address and size may be set in any order before
// this call; an address never set is still null and is refused by parse as a malformed model.
svp_acl_error svp_acl_mdl_load_with_config(const svp_acl_mdl_config_handle* h, uint32_t* model_id) {
    if (!h || h->loadType != SVP_ACL_MDL_LOAD_FROM_MEM) return SVP_ACL_ERROR_INVALID_PARAM;
    return guardedLoad(h->addr, h->size, model_id);
}

svp_acl_error svp_acl_mdl_destroy_config_handle(svp_acl_mdl_config_handle* h) {
    if (!h) return SVP_ACL_ERROR_INVALID_PARAM;
    delete h;
    return SVP_ACL_SUCCESS;
}

// Drops only the runtime's own reference. A run in progress or a descriptor keeps the model alive,
// but the id stops resolving at once.
svp_acl_error svp_acl_mdl_unload(uint32_t model_id) {
    auto& R = rt();
    std::lock_guard<std::mutex> g(R.mutex);
    return R.models.erase(model_id) ? SVP_ACL_SUCCESS : SVP_ACL_ERROR_INVALID_MODEL_ID;
}

svp_acl_mdl_desc* svp_acl_mdl_create_desc(void) {
    return new (std::nothrow) svp_acl_mdl_desc;
}

svp_acl_error svp_acl_mdl_get_desc(svp_acl_mdl_desc* desc, uint32_t model_id) {
    if (!desc) return SVP_ACL_ERROR_INVALID_PARAM;
    // Replaces whatever the descriptor referred to, even on failure: an unknown id leaves it
    // empty, and the queries then report 0, null or an error.
    desc->model = find(model_id);
    return desc->model ? SVP_ACL_SUCCESS : SVP_ACL_ERROR_INVALID_MODEL_ID;
}

svp_acl_error svp_acl_mdl_destroy_desc(svp_acl_mdl_desc* desc) {
    if (!desc) return SVP_ACL_ERROR_INVALID_PARAM;
    delete desc;
    return SVP_ACL_SUCCESS;
}

size_t svp_acl_mdl_get_num_inputs(const svp_acl_mdl_desc* d) {
    return d && d->model ? d->model->inputs.size() : 0;
}
size_t svp_acl_mdl_get_num_outputs(const svp_acl_mdl_desc* d) {
    return d && d->model ? d->model->outputs.size() : 0;
}

size_t svp_acl_mdl_get_input_size_by_index(const svp_acl_mdl_desc* d, size_t i) {
    return blobAt(d, i, true) ? d->model->inputSizes[i] : 0;
}

size_t svp_acl_mdl_get_output_size_by_index(const svp_acl_mdl_desc* d, size_t i) {
    return blobAt(d, i, false) ? d->model->outputSizes[i] : 0;
}

size_t svp_acl_mdl_get_input_default_stride(const svp_acl_mdl_desc* d, size_t i) {
    const auto* b = blobAt(d, i, true);
    // Feature and image inputs have a nonzero stride, as layoutSize requires. The fallback
    // therefore serves the task, work and batch-shape inputs, which may leave the stride at 0 and
    // are then treated as one row of their full size.
    return b ? (b->stride ? b->stride : b->size) : 0;
}

size_t svp_acl_mdl_get_output_default_stride(const svp_acl_mdl_desc* d, size_t i) {
    const auto* b = blobAt(d, i, false);
    return b ? b->stride : 0;
}

const char* svp_acl_mdl_get_input_name_by_index(const svp_acl_mdl_desc* d, size_t i) {
    const auto* b = blobAt(d, i, true);
    // The text lies inside the model, so the caller must not free it and may use it only while the
    // descriptor, or another holder, keeps that model alive.
    return b ? b->name : nullptr;
}

const char* svp_acl_mdl_get_output_name_by_index(const svp_acl_mdl_desc* d, size_t i) {
    const auto* b = blobAt(d, i, false);
    return b ? b->name : nullptr;
}

static svp_acl_error indexByName(const svp_acl_mdl_desc* d, const char* name, size_t* index,
                                 bool input) {
    if (!d || !d->model || !name || !index) return SVP_ACL_ERROR_INVALID_PARAM;
    const auto& v = input ? d->model->inputs : d->model->outputs;
    // The first blob of that name wins if there are duplicates. When none matches, index is left
    // as it was.
    for (size_t i = 0; i < v.size(); i++) {
        if (std::strcmp(v[i].name, name) == 0) {
            *index = i;
            return SVP_ACL_SUCCESS;
        }
    }
    return SVP_ACL_ERROR_INVALID_PARAM;
}

svp_acl_error svp_acl_mdl_get_input_index_by_name(const svp_acl_mdl_desc* d, const char* name,
                                                  size_t* index) {
    return indexByName(d, name, index, true);
}

svp_acl_error svp_acl_mdl_get_output_index_by_name(const svp_acl_mdl_desc* d, const char* name,
                                                   size_t* index) {
    return indexByName(d, name, index, false);
}

static svp_acl_error dimsOf(const kv_npu_model_blob* b, svp_acl_mdl_io_dims* dims) {
    if (!b || !dims) return SVP_ACL_ERROR_INVALID_PARAM;
    std::memset(dims, 0, sizeof(*dims));
    std::snprintf(dims->name, sizeof(dims->name), "%s", b->name);
    dims->dim_count = b->dim_count;
    // These are the dims of a single sample as the container gives them, not multiplied by any
    // dynamic batch.
    for (uint32_t i = 0; i < b->dim_count; i++) dims->dims[i] = b->dims[i];
    return SVP_ACL_SUCCESS;
}

svp_acl_error svp_acl_mdl_get_input_dims(const svp_acl_mdl_desc* d, size_t i,
                                         svp_acl_mdl_io_dims* dims) {
    return dimsOf(blobAt(d, i, true), dims);
}

svp_acl_error svp_acl_mdl_get_output_dims(const svp_acl_mdl_desc* d, size_t i,
                                          svp_acl_mdl_io_dims* dims) {
    return dimsOf(blobAt(d, i, false), dims);
}

svp_acl_data_type svp_acl_mdl_get_input_data_type(const svp_acl_mdl_desc* d, size_t i) {
    const auto* b = blobAt(d, i, true);
    return b ? svp_acl_data_type(b->data_type) : svp_acl_data_type(-1);
}

svp_acl_data_type svp_acl_mdl_get_output_data_type(const svp_acl_mdl_desc* d, size_t i) {
    const auto* b = blobAt(d, i, false);
    return b ? svp_acl_data_type(b->data_type) : svp_acl_data_type(-1);
}

svp_acl_format svp_acl_mdl_get_input_format(const svp_acl_mdl_desc* d, size_t i) {
    const auto* b = blobAt(d, i, true);
    return b ? svp_acl_format(b->format) : SVP_ACL_FORMAT_ND;
}

svp_acl_format svp_acl_mdl_get_output_format(const svp_acl_mdl_desc* d, size_t i) {
    const auto* b = blobAt(d, i, false);
    return b ? svp_acl_format(b->format) : SVP_ACL_FORMAT_ND;
}

svp_acl_error svp_acl_mdl_get_first_aipp_info(uint32_t model_id, size_t index,
                                              svp_acl_mdl_aipp_info* info) {
    auto m = find(model_id);
    if (!m || !info || index >= m->inputs.size()) return SVP_ACL_ERROR_INVALID_PARAM;
    const auto& b = m->inputs[index];
    // Cleared first, so for an input that is not an image the picture size, mean and scale read as
    // zero and only the format is meaningful.
    std::memset(info, 0, sizeof(*info));
    if (b.kind == KV_NPU_KIND_IMAGE) {
        info->input_format = int32_t(b.image_format);
        int h, w;
        imageHw(b, h, w);
        info->src_image_size_h = h;
        info->src_image_size_w = w;
        std::memcpy(info->mean, b.mean, sizeof(info->mean));
        std::memcpy(info->scale, b.scale, sizeof(info->scale));
    } else {
        info->input_format = b.image_format ? int32_t(b.image_format) : SVP_ACL_FEATURE_MAP;
    }
    return SVP_ACL_SUCCESS;
}

svp_acl_error svp_acl_mdl_get_dynamic_batch(const svp_acl_mdl_desc* d, svp_acl_mdl_batch* batch) {
    if (!d || !d->model || !batch) return SVP_ACL_ERROR_INVALID_PARAM;
    std::memset(batch, 0, sizeof(*batch));
    // A count of 0 is passed on as it is and means that the model runs one sample at a time.
    batch->batch_count = d->model->header.batch_count;
    for (size_t i = 0; i < batch->batch_count; i++) batch->batch[i] = d->model->header.batches[i];
    return SVP_ACL_SUCCESS;
}

svp_acl_error svp_acl_ext_get_mdl_net_type(const svp_acl_mdl_desc* d, int32_t* net_type) {
    if (!d || !d->model || !net_type) return SVP_ACL_ERROR_INVALID_PARAM;
    *net_type = int32_t(d->model->header.net_type);
    return SVP_ACL_SUCCESS;
}

svp_acl_error svp_acl_ext_get_mdl_aicpu_task_num(uint32_t model_id, uint32_t* num) {
    auto m = find(model_id);
    if (!m || !num) return SVP_ACL_ERROR_INVALID_MODEL_ID;
    *num = m->header.aicpu_tasks;
    return SVP_ACL_SUCCESS;
}

svp_acl_data_buffer* svp_acl_create_data_buffer(void* data, size_t size, size_t stride) {
    if (!data || size == 0) return nullptr;
    return new (std::nothrow) svp_acl_data_buffer{data, size, stride};
}

svp_acl_error svp_acl_destroy_data_buffer(const svp_acl_data_buffer* buf) {
    if (!buf) return SVP_ACL_ERROR_INVALID_PARAM;
    delete buf;
    return SVP_ACL_SUCCESS;
}

void* svp_acl_get_data_buffer_addr(const svp_acl_data_buffer* buf) {
    return buf ? buf->data : nullptr;
}
size_t svp_acl_get_data_buffer_size(const svp_acl_data_buffer* buf) {
    return buf ? buf->size : 0;
}
size_t svp_acl_get_data_buffer_stride(const svp_acl_data_buffer* buf) {
    return buf ? buf->stride : 0;
}

svp_acl_error svp_acl_update_data_buffer(svp_acl_data_buffer* buf, void* data, size_t size,
                                         size_t stride) {
    if (!buf || !data || size == 0) return SVP_ACL_ERROR_INVALID_PARAM;
    buf->data = data;
    buf->size = size;
    buf->stride = stride;
    return SVP_ACL_SUCCESS;
}

svp_acl_mdl_dataset* svp_acl_mdl_create_dataset(void) {
    return new (std::nothrow) svp_acl_mdl_dataset;
}

svp_acl_error svp_acl_mdl_destroy_dataset(const svp_acl_mdl_dataset* ds) {
    if (!ds) return SVP_ACL_ERROR_INVALID_PARAM;
    delete ds;  // the buffers stay their owners'
    return SVP_ACL_SUCCESS;
}

svp_acl_error svp_acl_mdl_add_dataset_buffer(svp_acl_mdl_dataset* ds, svp_acl_data_buffer* buf) {
    if (!ds || !buf) return SVP_ACL_ERROR_INVALID_PARAM;
    try {
        // Growing the vector can throw, and an exception must not leave the C interface, so it
        // becomes an error code. The dataset is unchanged in that case.
        ds->buffers.push_back(buf);
    } catch (const std::bad_alloc&) {
        return SVP_ACL_ERROR_BAD_ALLOC;
    }
    return SVP_ACL_SUCCESS;
}

size_t svp_acl_mdl_get_dataset_num_buffers(const svp_acl_mdl_dataset* ds) {
    return ds ? ds->buffers.size() : 0;
}

svp_acl_data_buffer* svp_acl_mdl_get_dataset_buffer(const svp_acl_mdl_dataset* ds, size_t index) {
    return ds && index < ds->buffers.size() ? ds->buffers[index] : nullptr;
}

svp_acl_error svp_acl_mdl_set_dynamic_batch_size(uint32_t model_id, svp_acl_mdl_dataset* ds,
                                                 size_t index, uint64_t batch) {
    auto m = find(model_id);
    if (!m || !ds || index >= m->inputs.size() || m->inputs[index].kind != KV_NPU_KIND_BATCH)
        return SVP_ACL_ERROR_INVALID_PARAM;
    const auto& h = m->header;
    // A model that lists no batches accepts 1 and nothing else; one that lists 1 and 4 accepts
    // those two and refuses 2. The choice is stored in the dataset and stays until it is set
    // again, so it applies to every later run with that dataset.
    bool known = h.batch_count == 0 ? batch == 1 : false;
    for (uint32_t i = 0; i < h.batch_count; i++) known |= h.batches[i] == batch;
    if (!known) return SVP_ACL_ERROR_INVALID_PARAM;
    ds->batch = batch;
    return SVP_ACL_SUCCESS;
}

svp_acl_error svp_acl_mdl_set_total_t(uint32_t model_id, svp_acl_mdl_dataset* ds,
                                      uint64_t total_t) {
    auto m = find(model_id);
    // The only accepted networks are those the container marks as recurrent, net type 2.
    if (!m || !ds || m->header.net_type != 2 || total_t == 0) return SVP_ACL_ERROR_INVALID_PARAM;
    ds->totalT = total_t;  // the time steps are the network's own business here
    return SVP_ACL_SUCCESS;
}

svp_acl_error svp_acl_mdl_execute(uint32_t model_id, const svp_acl_mdl_dataset* input,
                                  svp_acl_mdl_dataset* output) {
    // The runtime lock is released again inside find, before the model's own lock is taken, so a
    // long run blocks neither lookups nor runs of other models.
    auto m = find(model_id);
    if (!m) return SVP_ACL_ERROR_INVALID_MODEL_ID;
    if (!input || !output) return SVP_ACL_ERROR_INVALID_PARAM;
    return execute(*m, *input, *output);
}

svp_acl_error svp_acl_mdl_init_dump(void) {
    auto& R = rt();
    std::lock_guard<std::mutex> g(R.mutex);
    R.dumping = true;
    return SVP_ACL_SUCCESS;
}

svp_acl_error svp_acl_mdl_set_dump(const char* config_path) {
    auto& R = rt();
    std::lock_guard<std::mutex> g(R.mutex);
    // Succeeds only between svp_acl_mdl_init_dump and svp_acl_mdl_finalize_dump. The path is
    // tested for null and not opened.
    return R.dumping && config_path ? SVP_ACL_SUCCESS : SVP_ACL_ERROR_INVALID_PARAM;
}

svp_acl_error svp_acl_mdl_finalize_dump(void) {
    auto& R = rt();
    std::lock_guard<std::mutex> g(R.mutex);
    if (!R.dumping) return SVP_ACL_ERROR_INVALID_PARAM;
    R.dumping = false;
    return SVP_ACL_SUCCESS;
}

uint32_t kv_npu_loaded_models(void) {
    auto& R = rt();
    std::lock_guard<std::mutex> g(R.mutex);
    // Counts the ids that still resolve. A model already unloaded but kept alive by a descriptor
    // or a run is not included.
    return uint32_t(R.models.size());
}

int32_t kv_npu_initialised(void) {
    auto& R = rt();
    std::lock_guard<std::mutex> g(R.mutex);
    return R.initialised ? 1 : 0;
}

}  // extern "C"
