// Frames, meta buffers and create records for the link-object tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "plugins/common/os/test/osa_test_util.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ivs/links/test/alg_test_libs.h"
#include "plugins/ivs/links/zvivs_sdk_alg_ops.h"
#include "plugins/ivs/links/zvivs_sdk_alg_records.h"

namespace kvalgs {

// A frame's pictures: the picture message (type 1) and the host picture (type 63).
struct Picture {
    zvivs_ids_pic_msg_t msg;
    uint8_t pixels[64 * 48];
    void set(uint32_t frame, uint32_t camera, int32_t imageType) {
        memset(&msg, 0, sizeof(msg));
        msg.v2.width = msg.v1.image_info.width = 64;
        msg.v2.height = msg.v1.image_info.height = 48;
        msg.v2.stride = msg.v1.image_info.stride = 64;
        msg.v2.camera_id = camera;
        msg.v1.image_info.camera_id = (int32_t)camera;
        msg.v2.index = frame;
        msg.v1.image_info.index = (int32_t)frame;
        msg.v2.byte_size = sizeof(msg.v2);
        msg.v2.buffer_addr1.addr1 = msg.v1.buffer_addr1.addr1 = pixels;
        // kind (light) and flag bytes of the image types 0..3
        static const int8_t kind[4] = {0, 3, 2, 1}, flag[4] = {0, 0, 0, 1};
        msg.v2.light = kind[imageType];
        msg.v2.lens = flag[imageType];
    }
};

// A meta buffer owned by the test; results released as the last link would.
struct Buffer {
    std::unique_ptr<zvivs_sdk_metabuf_t> b{new zvivs_sdk_metabuf_t()};
    Picture pic;
    Buffer(uint32_t frame = 0, uint32_t camera = 0, int32_t imageType = 0) {
        memset(b.get(), 0, sizeof(*b));
        pic.set(frame, camera, imageType);
        b->frameId = frame;
        b->cameraId = camera;
        add(1, &pic.msg);
        add(63, &pic.msg.v2);
    }
    void add(uint32_t type, void* data) {
        zvivs_sdk_metabuf_elem_t& e = b->elems[b->elemCount++];
        e.algType = type;
        e.data = data;
    }
    const zvivs_sdk_metabuf_elem_t* find(uint32_t type) const {
        for (uint32_t i = 0; i < b->elemCount && i < ZVIVS_SDK_METABUF_MAX_ELEMS; ++i)
            if (b->elems[i].algType == type) return &b->elems[i];
        return nullptr;
    }
    void* data(uint32_t type) const {
        auto* e = find(type);
        return e ? e->data : nullptr;
    }
    // Releases what the links published (elements from `from` on) and clears them.
    void release(uint32_t from = 2) {
        for (uint32_t i = from; i < ZVIVS_SDK_METABUF_MAX_ELEMS; ++i) {
            zvivs_sdk_metabuf_elem_t& e = b->elems[i];
            if (e.release && !e.borrowed) e.release(e.algType, e.data, e.user);
            memset(&e, 0, sizeof(e));
        }
        b->elemCount = from;
    }
};

inline zvivs_sdk_metabuf_list_t listOf(const std::vector<Buffer*>& bufs) {
    zvivs_sdk_metabuf_list_t l;
    memset(&l, 0, sizeof(l));
    for (Buffer* b : bufs) l.bufs[l.count++] = b->b.get();
    return l;
}

inline zvivs_od_ivs_cnn_create_t odRecord() {
    zvivs_od_ivs_cnn_create_t r;
    memset(&r, 0, sizeof(r));
    r.platform.byte_size = sizeof(r.platform);
    r.platform.batch_size = 4;
    r.channel_batch = 4;
    r.pic_num = 4;
    r.max_det_num = 100;
    return r;
}

inline zvivs_ot_ivs_cnn_create_t otRecord() {
    zvivs_ot_ivs_cnn_create_t r;
    memset(&r, 0, sizeof(r));
    r.platform.byte_size = sizeof(r.platform);
    r.alg_type = -1;
    return r;
}

inline zvivs_od_cnn_mov_create_t movRecord() {
    zvivs_od_cnn_mov_create_t r;
    memset(&r, 0, sizeof(r));
    r.platform.byte_size = sizeof(r.platform);
    r.multiplier = 1;
    return r;
}

inline zvivs_md_create_t mdRecord() {
    zvivs_md_create_t r;
    memset(&r, 0, sizeof(r));
    r.platform.byte_size = sizeof(r.platform);
    r.max_obj_num = 100;
    return r;
}

inline zvivs_tba_create_t tbaRecord() {
    zvivs_tba_create_t r;
    memset(&r, 0, sizeof(r));
    r.platform.byte_size = sizeof(r.platform);
    r.max_alert_nr = 8;
    r.max_rule_nr = 8;
    r.det_capacity = 100;
    r.trk_capacity = 100;
    r.objs_per_alert = 128;
    r.result_depth = 4;
    return r;
}

// The descriptor of a link object, its module brought up for the test's lifetime.
struct LinkObject {
    zvivs_sdk_alg_desc_t d;
    void* h = nullptr;
    LinkObject(int32_t (*init)(zvivs_sdk_alg_desc_t*), void* record) {
        memset(&d, 0, sizeof(d));
        EXPECT_EQ(0, init(&d));
        EXPECT_EQ(0, d.Init());
        EXPECT_EQ(0, d.Create(&h, record));
    }
    ~LinkObject() {
        if (h) {
            EXPECT_EQ(0, d.Delete(h));
        }
        EXPECT_EQ(0, d.DeInit());
    }
    int32_t process(const std::vector<Buffer*>& bufs, uint32_t slot) {
        auto l = listOf(bufs);
        return d.Process(h, slot, &l, nullptr);
    }
};

class AlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, ZVIVS_SDK_Init());
        libs().reset();
    }
    void TearDown() override { ZVIVS_SDK_DeInit(); }
};

}  // namespace kvalgs
