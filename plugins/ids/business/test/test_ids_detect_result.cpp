// The result operator through its operator table: creation from its configuration, objects from
// detections, tracks and classifications, alerts from the event-plugin operator's events, the
// arena pool's back-pressure, control, console and the solution map.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <regex>

#include "platform/path/TestRoot.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/business/IdsCreateRecords.h"
#include "plugins/ids/business/IdsDetectResult.h"
#include "plugins/ids/business/test/IdsLog.h"
#include "plugins/ids/events/EventPluginOperator.h"

namespace {

// Wraps memory the test owns in a shared_ptr whose deleter does nothing, so the frame types can
// carry it. Dropping the last reference frees nothing, and the pointee has to outlive each frame
// and result that still refers to it.
template <class T>
std::shared_ptr<void> borrow(T* p) {
    return std::shared_ptr<void>(static_cast<void*>(p), [](void*) {});
}

// Builds a detection with its corners as left, top, right, bottom in pixels. The record is zeroed
// first, so its attribute array is null with a count of 0 until a test fills it in.
zvpipe_od_obj_t det(int16_t l, int16_t t, int16_t r, int16_t b, float conf, int32_t cls, int32_t id,
                    int32_t sub = 0) {
    zvpipe_od_obj_t o{};
    o.rect = {{l, t}, {r, b}};
    o.conf = conf;
    o.type = cls;
    o.sub_type = sub;
    o.detect_id = id;
    return o;
}

// Reads a T at a byte offset from p. The copy through memcpy keeps this valid where the offset is
// not aligned for T, as with the rectangle pointer at byte 20 of a track record. There is no
// bounds check, so the caller has to know that the record is long enough.
template <class T>
T at(const void* p, size_t off) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + off, sizeof v);
    return v;
}

// Fixture that holds the configuration on disk, the creation arguments, one image, one detection
// output and the results of earlier frames. A test sets m_objs, calls Create, builds an input with
// Frame, hands it to Run and reads the answer with Result. Frames borrow the members, so two
// frames made in one test share the same image and detection record.
class IdsResult : public ::testing::Test {
protected:
    // Starts from an empty JSON object, which Create accepts with the modify flag at 0. The image
    // fields all have different values, so a field copied from the wrong place shows up in the
    // checks.
    void SetUp() override {
        m_dir = m_root.path() + "/cfg";
        std::filesystem::create_directories(m_dir);
        WriteConfig("{}");
        m_pic.width = 1920;
        m_pic.height = 1080;
        m_pic.camera_id = 6;
        m_pic.index = 321;
        m_pic.timestamp_low = 11;
        m_pic.timestamp_hight = 22;
    }
    // Results are dropped before the handle is destroyed because they hold arenas of its pool.
    // Tests that destroy the handle themselves set m_h back to null, which keeps this from
    // destroying it a second time.
    void TearDown() override {
        m_outputs.clear();
        if (m_h != nullptr) {
            EXPECT_EQ(0, BUSINESS_IDS_Result_Destroy(m_h));
        }
    }
    // The temporary stream is flushed and closed at the end of the statement, so a Create that
    // follows reads the complete text. An earlier configuration is overwritten.
    void WriteConfig(const std::string& text) { std::ofstream(m_dir + "/result.json") << text; }
    // The three parameters are the object limit, the number of arenas, and the coordinate mode:
    // rel 1 asks for boxes on a 0..1024 scale, rel 0 for pixels. The argument record points at
    // members of the fixture, so those pointers stay valid after the call returns.
    int32_t Create(int32_t max_obj = 8, int32_t arenas = 3, int32_t rel = 1) {
        m_base.max_obj_num = max_obj;
        m_base.max_frame_depth = arenas;
        m_base.model_path = const_cast<char*>(m_dir.c_str());
        m_base.cfg_file_name = const_cast<char*>("result.json");
        m_caps.support_rel_coordinate = rel;
        m_arg.base = &m_base;
        m_arg.host_create = &m_caps;
        return BUSINESS_IDS_Result_Create(&m_h, &m_arg);
    }
    // Gives typed access to the opaque handle, for reading its fields and for calling the fillers
    // directly. It is useful after a successful Create; before that it yields null.
    ids_result::ResultHndl* H() { return static_cast<ids_result::ResultHndl*>(m_h); }
    // Points m_od at the storage of m_objs as it is now. Fill m_objs first: a later change that
    // reallocates the vector or alters its size would leave the record with a stale pointer or
    // count.
    zvpipe::OperatorFrame Frame(bool with_od = true) {
        zvpipe::OperatorFrame f;
        f["src.frame"] = borrow(&m_pic);
        if (with_od) {
            m_od.obj = m_objs.data();
            m_od.num = static_cast<int32_t>(m_objs.size());
            f["od.od_out"] = borrow(&m_od);
        }
        return f;
    }
    // Processes a single frame. The requested outputs are put in as null entries, which the
    // operator fills by name. The output frame is stored even when the call fails, and a stored
    // result keeps its arena, so a test that runs more frames than it has arenas must clear
    // m_outputs in between or Process will wait.
    int32_t Run(const zvpipe::OperatorFrame& frame,
                std::vector<std::string> names = {"res.detect_result"}) {
        zvpipe::OperatorFrameList in{frame};
        zvpipe::OperatorFrameList out(1);
        for (const std::string& n : names) out[0][n] = nullptr;
        const int32_t rc = BUSINESS_IDS_Result_Process(m_h, in, out);
        m_outputs.push_back(out[0]);
        return rc;
    }
    // Looks in the latest frame, so at least one Run must have come before. A name that was not
    // requested yields null, because the lookup inserts an empty entry. The raw pointer is good
    // only while m_outputs or another holder keeps the result.
    zvivs_detect_result_tag* Result(const std::string& name = "res.detect_result") {
        return static_cast<zvivs_detect_result_tag*>(m_outputs.back()[name].get());
    }

    kv::test::ScopedCameraRoot m_root;
    idstest::IdsLog m_log;
    std::string m_dir;
    zvpipe_create_base_t m_base{};
    zvivs_caps_t m_caps{};
    business_create_ids_t m_arg{};
    void* m_h = nullptr;
    zvivs_pic_v2_t m_pic{};
    std::vector<zvpipe_od_obj_t> m_objs;
    zvpipe_output_od_t m_od{};
    std::vector<zvpipe::OperatorFrame> m_outputs;
};

// Create is run once per configuration text and arena count. A refused configuration answers -2
// and leaves no handle; an accepted one is checked for its flag and buffer size and destroyed
// again.
TEST_F(IdsResult, createReadsTheModifyFlagAndRefusesWhatCannotWork) {
    // The flag is stored as 32 unsigned bits: -1 becomes 0xFFFFFFFF, 2.7 is cut to 2 and true
    // counts as 1. Numbers that do not fit are refused, such as 4294967296, which is 2 to the
    // 32nd, and 1e300. 1e999 does not even fit a double. Text is refused although it reads "1",
    // and so are zero arenas.
    struct Case {
        const char* cfg;
        int32_t arenas;
        int32_t rc;
        uint32_t modify;
    } cases[] = {
        {"{}", 3, 0, 0},
        {R"({"is_modify_type": 1})", 3, 0, 1},
        {R"({"is_modify_type": )", 3, -2, 0},
        {R"({"is_modify_type": 1e999})", 3, -2, 0},
        {R"({"is_modify_type": -1})", 3, 0, 0xFFFFFFFFu},
        {R"({"is_modify_type": 2.7})", 3, 0, 2},
        {R"({"is_modify_type": true})", 3, 0, 1},
        {R"({"is_modify_type": 1e300})", 3, -2, 0},
        {R"({"is_modify_type": 4294967296})", 3, -2, 0},
        {R"({"is_modify_type": "1"})", 3, -2, 0},  // the library's type error
        {"{}", 0, -2, 0},
        {"{}", 1, 0, 0},  // one arena is enough
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cfg);
        WriteConfig(c.cfg);
        m_h = nullptr;
        ASSERT_EQ(c.rc, Create(8, c.arenas));
        // m_h was set to null just before the call, so this shows that a failing Create hands out
        // no handle. There is then nothing to destroy, in this loop or in TearDown.
        if (c.rc != 0) {
            EXPECT_EQ(nullptr, m_h);
            continue;
        }
        EXPECT_EQ(c.modify, H()->is_modify_type);
        // Space for the objects is the object limit times the 216 bytes of one public object: 8 *
        // 216 = 1728.
        EXPECT_EQ(8 * 216, H()->obj_bytes);
        ASSERT_EQ(0, BUSINESS_IDS_Result_Destroy(m_h));
        m_h = nullptr;
    }
    EXPECT_TRUE(m_log.Contains("Parse json from config file"));
    EXPECT_TRUE(m_log.Contains("type must be number, but is string")) << m_log.text();
    EXPECT_EQ(-2, BUSINESS_IDS_Result_Destroy(nullptr));
}

// The same detections go through a handle for relative coordinates and one for pixels. Just the
// boxes may differ between the two rounds; ids, confidences, types and attributes stay the same.
TEST_F(IdsResult, detectionsBecomePublicObjectsInTheCoordinateModeOfTheHost) {
    for (int32_t rel : {1, 0}) {
        SCOPED_TRACE(rel);
        ASSERT_EQ(0, Create(8, 3, rel));
        // On the 1920x1080 image the corner (960, 540) becomes 960 * 1024 / 1920 = 512 and 540 *
        // 1024 / 1080 = 512 in relative mode, and stays as it is in pixel mode. The third
        // detection has class 71, which the class table does not hold.
        m_objs = {det(0, 0, 960, 540, 0.87f, 2, 41, 5), det(960, 540, 1920, 1080, 0.789f, 3, 42, 7),
                  det(10, 10, 20, 20, 0.5f, 71, 43)};
        ASSERT_EQ(0, Run(Frame()));
        zvivs_detect_result_tag* r = Result();
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(176u, r->byte_size);
        EXPECT_EQ(6u, r->camera_id);
        EXPECT_EQ(321u, r->frame_id);
        EXPECT_EQ(11u, r->timestamp_low);
        // The result refers to the host's image record itself and makes no copy, so the image has
        // to live as long as somebody reads the result.
        EXPECT_EQ(&m_pic, r->image);
        ASSERT_EQ(3, r->obj_nr);
        const zvivs_pub_obj_info_t& a = r->obj_ptr[0];
        const zvivs_pub_obj_info_t& b = r->obj_ptr[1];
        EXPECT_EQ(41u, a.id);
        EXPECT_EQ(87, a.conf);
        EXPECT_EQ(78, b.conf);  // truncated, not rounded
        EXPECT_EQ(2, a.type);
        EXPECT_EQ(1, a.state);
        const int16_t wantA[4] = {0, 0, static_cast<int16_t>(rel ? 512 : 960),
                                  static_cast<int16_t>(rel ? 512 : 540)};
        const int16_t wantB[4] = {
            static_cast<int16_t>(rel ? 512 : 960), static_cast<int16_t>(rel ? 512 : 540),
            static_cast<int16_t>(rel ? 1024 : 1920), static_cast<int16_t>(rel ? 1024 : 1080)};
        // A public box is four 16-bit values in the order left, top, right, bottom, which makes
        // the 8 bytes compared here.
        EXPECT_EQ(0, std::memcmp(wantA, a.rect, 8));
        EXPECT_EQ(0, std::memcmp(wantB, b.rect, 8));
        // The class table: 3 is a non-motor vehicle, with its sub-class at byte 36.
        EXPECT_EQ(17, b.type);
        ASSERT_EQ(1, b.attr_num);
        EXPECT_EQ(61u, b.attr_data[0]->attrType);
        EXPECT_EQ(7, at<int32_t>(b.attr_data[0], 36));
        EXPECT_EQ(0, std::memcmp(wantB, reinterpret_cast<const uint8_t*>(b.attr_data[0]) + 16, 8));
        EXPECT_EQ(58u, a.attr_data[0]->attrType);
        // An unknown class is reported in the log and gets type 0, but the object stays in the
        // list, which is why three objects are expected above.
        EXPECT_EQ(0, r->obj_ptr[2].type);
        EXPECT_TRUE(m_log.Contains("invalid key:71"));
        // The next round creates a new handle, so this one has to go first, and the result it
        // produced has to be released before that.
        m_outputs.clear();
        ASSERT_EQ(0, BUSINESS_IDS_Result_Destroy(m_h));
        m_h = nullptr;
    }
}

// One detection per known class shows the public type and the kind of base attribute it leads to.
// Types without a base attribute must come out with an attribute count of 0, not with an empty
// record.
TEST_F(IdsResult, detectorClassesMapToPublicTypesAndTheirBaseAttributes) {
    struct Case {
        int32_t cls, type;
        uint32_t attr;  // 0: none
    } cases[] = {{0, 0, 0},  {1, 1, 59},  {2, 2, 58},   {3, 17, 61},   {4, 8, 90},   {15, 3, 0},
                 {16, 4, 0}, {72, 88, 0}, {184, 70, 0}, {194, 202, 0}, {198, 204, 0}};
    // Sixteen places are more than the eleven cases need, so the object limit cannot cut the list
    // and index i of the result matches case i.
    ASSERT_EQ(0, Create(16, 2, 0));
    for (const Case& c : cases) m_objs.push_back(det(10, 20, 30, 40, 0.5f, c.cls, c.cls, 9));
    ASSERT_EQ(0, Run(Frame()));
    zvivs_detect_result_tag* r = Result();
    ASSERT_EQ(static_cast<int32_t>(std::size(cases)), r->obj_nr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].cls);
        const zvivs_pub_obj_info_t& o = r->obj_ptr[i];
        EXPECT_EQ(cases[i].type, o.type);
        if (cases[i].attr == 0) {
            EXPECT_EQ(0, o.attr_num) << cases[i].cls;
            continue;
        }
        ASSERT_EQ(1, o.attr_num) << cases[i].cls;
        EXPECT_EQ(cases[i].attr, o.attr_data[0]->attrType);
        // The animal attribute keeps its box at 8 and its sub-type at 28; the others at 16 and 36.
        const size_t rect_at = cases[i].attr == 90 ? 8 : 16;
        EXPECT_EQ(10, at<int16_t>(o.attr_data[0], rect_at));
        // Attribute 59, the one for persons, keeps no sub-type, so the 9 given to each detection
        // is looked for in the other kinds only.
        if (cases[i].attr != 59) {
            EXPECT_EQ(9, at<int32_t>(o.attr_data[0], cases[i].attr == 90 ? 28 : 36));
        }
    }
}

// Two limits are checked. With room for two objects the third detection is dropped with a message
// and the frame still succeeds; an object takes 16 attributes and turns the 17th away.
TEST_F(IdsResult, objectAndAttributeLimitsHold) {
    ASSERT_EQ(0, Create(2, 3));
    m_objs = {det(0, 0, 10, 10, 0.5f, 1, 1), det(0, 0, 10, 10, 0.5f, 1, 2),
              det(0, 0, 10, 10, 0.5f, 1, 3)};
    ASSERT_EQ(0, Run(Frame()));
    EXPECT_EQ(2, Result()->obj_nr);
    EXPECT_TRUE(m_log.Contains("The od's object num has exceeded the maxObjNum:"));
    zvivs_pub_obj_info_t o{};
    zvivs_obj_attr_t attrs[17] = {};
    // Seventeen additions to one object: the first sixteen fill indexes 0 to 15 in order, the last
    // one is logged and leaves both the array and the count as they were.
    for (auto& a : attrs) zvai::AddObjAttr(&o, &a);
    EXPECT_EQ(16, o.attr_num);
    EXPECT_EQ(&attrs[15], o.attr_data[15]);
    EXPECT_TRUE(m_log.Contains("Obj attr_num larger than maximum attr_num : 16 !!!"));
}

// The frame first holds a track and a detection, and only the track comes out. A second frame
// holds two detection outputs, and the one of kind 19 supplies the objects.
TEST_F(IdsResult, tracksWinOverDetectionsAndThePrimaryDetectorOverOthers) {
    ASSERT_EQ(0, Create());
    // A tracking output of one element whose track record carries id 900.
    zvivs_rect_tag rect{{100, 100}, {200, 300}};
    // A track record is built byte by byte: id at 12, state at 16, a pointer to the box at 20,
    // class at 28, a further value at 40 and the confidence at 44. Bytes left at zero include the
    // sub-type at 32.
    uint8_t track[128] = {};
    const uint32_t id = 900;
    const int32_t state = 3, cls = 1, value = 1;
    const float conf = 0.759f;
    const zvivs_rect_tag* rp = &rect;
    std::memcpy(track + 12, &id, 4);
    std::memcpy(track + 16, &state, 4);
    std::memcpy(track + 20, &rp, 8);
    std::memcpy(track + 28, &cls, 4);
    std::memcpy(track + 40, &value, 4);
    std::memcpy(track + 44, &conf, 4);
    // An element points to its track record at byte 8. The tracking output below has the number of
    // elements at 8 and a pointer to the first of them at 16.
    uint8_t elem[128] = {};
    const uint8_t* tp = track;
    std::memcpy(elem + 8, &tp, 8);
    uint8_t ot[64] = {};
    const int32_t one = 1;
    const uint8_t* ep = elem;
    std::memcpy(ot + 8, &one, 4);
    std::memcpy(ot + 16, &ep, 8);
    // This detection has id 1 and class 2. If detections were merged with tracks, the count would
    // be 2 rather than 1.
    m_objs = {det(0, 0, 10, 10, 0.5f, 2, 1)};
    zvpipe::OperatorFrame f = Frame();
    f["mot.ot_out"] = borrow(ot);
    ASSERT_EQ(0, Run(f));
    ASSERT_EQ(1, Result()->obj_nr);
    const zvivs_pub_obj_info_t& o = Result()->obj_ptr[0];
    EXPECT_EQ(900u, o.id);
    // The track's state 3 comes out as 4: the public state is a translation and not a plain copy.
    EXPECT_EQ(4, o.state);
    EXPECT_EQ(75, o.conf);  // truncated, not rounded
    ASSERT_EQ(1, o.attr_num);
    EXPECT_EQ(59u, o.attr_data[0]->attrType);
    EXPECT_EQ(2, at<int32_t>(o.attr_data[0], 24));  // track value 1 -> 2
    EXPECT_EQ(0, at<int32_t>(o.attr_data[0], 36));  // no filter output: in the filtered result

    // m_od keeps kind 0 and holds id 1, while this output has kind 19 and holds id 77. The single
    // object with id 77 shows that the other detector's output was left out, not appended.
    zvpipe_output_od_t primary{};
    zvpipe_od_obj_t p = det(0, 0, 10, 10, 0.5f, 1, 77);
    primary.obj = &p;
    primary.num = 1;
    primary.kind = 19;
    zvpipe::OperatorFrame g = Frame();
    g["od2.od_out"] = borrow(&primary);
    ASSERT_EQ(0, Run(g));
    ASSERT_EQ(1, Result()->obj_nr);
    EXPECT_EQ(77u, Result()->obj_ptr[0].id);
}

namespace {
// Counterpart of at(): writes v at a byte offset. The type of v decides how many bytes are
// written, so callers spell it out, as in uint32_t{40} or a cast to a pointer type.
template <class T>
void put(void* p, size_t off, T v) {
    std::memcpy(static_cast<uint8_t*>(p) + off, &v, sizeof v);
}

// A tracking output (kind at 32) of one element whose track record (class 1) carries the id.
struct OneTrack {
    // Member initialisers run before this body, so the arrays are already zeroed when the fields
    // go in. The blocks point into the same instance: ot to elem, elem to track, track to rect. A
    // copy would still point into its source, so instances have to be built in place, which C++17
    // also does for the array in the count test.
    explicit OneTrack(uint32_t id, int32_t kind = 0) {
        put(track, 12, id);
        put(track, 20, &rect);
        put(track, 28, int32_t{1});
        put(elem, 8, static_cast<const uint8_t*>(track));
        put(ot, 8, int32_t{1});
        put(ot, 16, static_cast<const uint8_t*>(elem));
        put(ot, 32, kind);
    }
    zvivs_rect_tag rect{{10, 10}, {20, 20}};
    uint8_t track[128] = {};
    uint8_t elem[128] = {};
    uint8_t ot[64] = {};
};
}  // namespace

// An element without a track record stands for its first candidate of class 6 or 13; an element
// without such a candidate gives no object.
TEST_F(IdsResult, anElementWithoutTrackTakesItsFirstCandidateOfClass6Or13) {
    ASSERT_EQ(0, Create());
    zvivs_rect_tag rect{{10, 10}, {20, 20}};
    uint8_t cands[3][128] = {};
    // The candidates have ids 30, 31 and 32. Class 5 does not qualify, class 13 does, so id 31 is
    // taken, and the later class 6 is not looked for.
    const int32_t classes[3] = {5, 13, 6};
    for (int k = 0; k < 3; ++k) {
        put(cands[k], 12, static_cast<uint32_t>(30 + k));
        put(cands[k], 20, &rect);
        put(cands[k], 28, classes[k]);
    }
    // The lone candidate of the second element has class 1. It qualifies for nothing, so that
    // element adds no object and the result has one object for two elements.
    uint8_t person[128] = {};
    put(person, 12, uint32_t{40});
    put(person, 20, &rect);
    put(person, 28, int32_t{1});
    uint8_t elems[2][128] = {};
    // Byte 8, where the track pointer would be, stays null. Candidates hang on the element at 16,
    // one every 128 bytes, with their number at 24.
    put(elems[0], 16, static_cast<const uint8_t*>(cands[0]));
    put(elems[0], 24, int32_t{3});
    put(elems[1], 16, static_cast<const uint8_t*>(person));
    put(elems[1], 24, int32_t{1});
    uint8_t ot[64] = {};
    put(ot, 8, int32_t{2});
    put(ot, 16, static_cast<const uint8_t*>(elems[0]));
    zvpipe::OperatorFrame f = Frame(false);
    f["mot.ot_out"] = borrow(ot);
    ASSERT_EQ(0, Run(f));
    ASSERT_EQ(1, Result()->obj_nr);
    const zvivs_pub_obj_info_t& o = Result()->obj_ptr[0];
    EXPECT_EQ(31u, o.id);
    EXPECT_EQ(5, o.type);  // class 13
    ASSERT_EQ(1, o.attr_num);
    EXPECT_EQ(104u, o.attr_data[0]->attrType);  // not a person, vehicle or animal: common
}

// A second tracking output of kind 7 acts as the filter. A track whose id it does not list stays
// in the result, with the in-out and fit flags of its attribute set to 1, and one log line is
// written for it.
TEST_F(IdsResult, aTrackMissingFromTheFilterOutputIsMarkedAndKept) {
    ASSERT_EQ(0, Create(8, 3, 0));
    struct Case {
        const char* what;
        uint32_t filter_id;
        int32_t filter_count;
        int32_t flag;
    } cases[] = {
        {"other id only", 901, 1, 1},
        {"own id", 900, 1, 0},
        {"no element", 900, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_outputs.clear();
        // The log keeps growing over the cases, so the message is counted before and after. It
        // must appear once more when the flag is 1 and not at all when it is 0.
        const size_t said = m_log.Count("OT_Filter out this ot obj, id: 900");
        OneTrack tracks(900), filter(c.filter_id, 7);
        // With a count of 0 the filter output is present but lists nothing. That still marks the
        // track, unlike a frame that has no filter output at all.
        put(filter.ot, 8, c.filter_count);
        zvpipe::OperatorFrame f = Frame(false);
        f["mot.ot_out"] = borrow(tracks.ot);
        f["filter.ot_out"] = borrow(filter.ot);
        ASSERT_EQ(0, Run(f));
        ASSERT_EQ(1, Result()->obj_nr);  // marked, never removed
        const zvivs_pub_obj_info_t& o = Result()->obj_ptr[0];
        EXPECT_EQ(900u, o.id);
        ASSERT_EQ(1, o.attr_num);
        EXPECT_EQ(c.flag, at<int32_t>(o.attr_data[0], 28));  // in-out flag
        EXPECT_EQ(c.flag, at<int32_t>(o.attr_data[0], 36));  // fit flag
        EXPECT_EQ(said + static_cast<size_t>(c.flag),
                  m_log.Count("OT_Filter out this ot obj, id: 900"));
    }
}

// Checks the upper bound on tracks, then the two ends of the detection count: zero is accepted in
// silence, and a negative number is refused before anything is read or stored.
TEST_F(IdsResult, trackAndDetectionCountsAreBoundedAndChecked) {
    ASSERT_EQ(0, Create(2, 3));
    // Three tracks for two object places: the third is discarded with the message.
    OneTrack t[3] = {OneTrack(1), OneTrack(2), OneTrack(3)};
    uint8_t elems[3][128] = {};
    // Three consecutive 128-byte elements refer to three separate tracks. The first output record
    // is then rewired to this list, replacing its own single element.
    for (int k = 0; k < 3; ++k) put(elems[k], 8, static_cast<const uint8_t*>(t[k].track));
    put(t[0].ot, 8, int32_t{3});
    put(t[0].ot, 16, static_cast<const uint8_t*>(elems[0]));
    zvpipe::OperatorFrame f = Frame(false);
    f["mot.ot_out"] = borrow(t[0].ot);
    ASSERT_EQ(0, Run(f));
    ASSERT_EQ(2, Result()->obj_nr);
    EXPECT_EQ(2u, Result()->obj_ptr[1].id);
    EXPECT_TRUE(m_log.Contains("The ot's object num has exceeded the maxObjNum:"));
    // An empty detection output is no error; a negative count is.
    zvivs_detect_result_tag r{};
    zvpipe_output_od_t od{};
    // The filler is called directly with an all-zero output, so its object pointer is null as
    // well. A count of 0 has to be enough to leave that pointer alone.
    EXPECT_EQ(0, IDS_Inner_FillResult_Od(H(), &od, &r));
    EXPECT_FALSE(m_log.Contains("od out obj num error:"));
    od.num = -1;
    EXPECT_EQ(-2, IDS_Inner_FillResult_Od(H(), &od, &r));
    EXPECT_TRUE(m_log.Contains("od out obj num error: -1"));
    EXPECT_EQ(0, r.obj_nr);
}

// A track's class, not its public type, picks its attribute; the sub-type sits where the kind
// keeps it and the filter flag fills the in-out and the fit words.
TEST_F(IdsResult, theTrackClassPicksTheAttributeKindAndItsLayout) {
    ASSERT_EQ(0, Create(8, 3, 0));
    struct Case {
        int32_t cls;
        // The flags sit at different bytes in the five kinds, so whoever reads an attribute has to
        // check attrType first. Byte 28, for instance, is the in-out flag of a person but the
        // sub-type of an animal.
        uint32_t attrType;
        size_t sub_at, inout_at, fit_at;  // 0: not in this kind
        const char* line;
    } cases[] = {
        {1, 59, 0, 28, 36, "personBase attr, inout_region:1 fit_size:1"},
        {2, 58, 36, 28, 40, "vehicleBase attr, sub_type:7 inout_region:1 fit_size:1"},
        {3, 61, 36, 28, 40, "nonVehicleBase attr, sub_type:7 inout_region:1 fit_size:1"},
        {4, 90, 28, 20, 0, "animal attr, sub_type:7 inout_region:1"},
        {9, 104, 0, 12, 0, "common attr, inout_region:1"},
    };
    // The filter lists id 901 while the tracks have id 900, so each track gets marked. That makes
    // the expected flags 1, which cannot be mistaken for memory left at zero.
    OneTrack filter(901, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        OneTrack t(900);
        put(t.track, 28, c.cls);
        put(t.track, 32, int32_t{7});
        zvpipe::OperatorFrame f = Frame(false);
        f["mot.ot_out"] = borrow(t.ot);
        f["filter.ot_out"] = borrow(filter.ot);
        ASSERT_EQ(0, Run(f));
        ASSERT_EQ(1, Result()->obj_nr);
        const zvivs_pub_obj_info_t& o = Result()->obj_ptr[0];
        // The public object carries the sub-type for each of these classes, a person included. The
        // person's attribute record has no place for it, as the check on byte 40 shows.
        EXPECT_EQ(7, o.sub_type);
        ASSERT_EQ(1, o.attr_num);
        const zvivs_obj_attr_t* a = o.attr_data[0];
        EXPECT_EQ(c.attrType, a->attrType);
        EXPECT_EQ(128u, a->byte_size);
        if (c.sub_at != 0) {
            EXPECT_EQ(7, at<int32_t>(a, c.sub_at));
        }
        EXPECT_EQ(1, at<int32_t>(a, c.inout_at));
        if (c.fit_at != 0) {
            EXPECT_EQ(1, at<int32_t>(a, c.fit_at));
        }
        if (c.cls == 1) {
            EXPECT_EQ(0, at<int32_t>(a, 40));  // a person has no sub-type
        }
        EXPECT_TRUE(m_log.Contains(c.line)) << c.line;
        m_outputs.clear();  // the result's arena goes back for the next case
    }
}

// Each filler names the first missing argument and answers -2; a full object array is no failure.
TEST_F(IdsResult, fillersNameAMissingArgumentAndAFullArrayIsNoFailure) {
    ASSERT_EQ(0, Create(1, 3));
    ASSERT_EQ(0, Run(Frame(false)));  // the fillers below allocate from this held arena
    zvivs_detect_result_tag r{};
    zvivs_pub_obj_info_t objs[1] = {};
    r.obj_ptr = objs;
    zvpipe_output_od_t od{};
    OneTrack t(5);
    // One argument is missing per case. In the third the algorithm output is missing, and its name
    // depends on the filler, so name is null and the line is chosen below: pOdRst for detections,
    // pOtRst for tracks.
    struct Case {
        bool h, res, out;
        const char* name;
    } cases[] = {{false, true, true, "pRstHndl"},
                 {true, false, true, "pDetRst"},
                 {true, true, false, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.res);
        ids_result::ResultHndl* h = c.h ? H() : nullptr;
        zvivs_detect_result_tag* rp = c.res ? &r : nullptr;
        // The log line is the name and " is nullptr!!!".
        const std::string od_line = c.name ? c.name : "pOdRst";
        const std::string ot_line = c.name ? c.name : "pOtRst";
        size_t before = m_log.Count(od_line);
        EXPECT_EQ(-2, IDS_Inner_FillResult_Od(h, c.out ? &od : nullptr, rp));
        EXPECT_EQ(before + 1, m_log.Count(od_line));
        before = m_log.Count(ot_line);
        EXPECT_EQ(-2, IDS_Inner_FillResult_Ot(h, c.out ? t.ot : nullptr, nullptr, rp));
        EXPECT_EQ(before + 1, m_log.Count(ot_line));
        // The classification filler takes its outputs as a list by value, so there is no output
        // pointer that could be missing and the third case does not apply to it.
        if (c.out) {
            before = m_log.Count(od_line);
            EXPECT_EQ(-2, IDS_Inner_FillResult_Oc(h, {}, rp, false));
            EXPECT_EQ(before + 1, m_log.Count(od_line));
        }
    }
    // Two tracks for one place: the second is dropped, the filler still succeeds.
    OneTrack u(6);
    uint8_t elems[2][128] = {};
    put(elems[0], 8, static_cast<const uint8_t*>(t.track));
    put(elems[1], 8, static_cast<const uint8_t*>(u.track));
    put(t.ot, 8, int32_t{2});
    put(t.ot, 16, static_cast<const uint8_t*>(elems[0]));
    // Null for the third argument means that there is no filter output, so no track is marked. The
    // single place goes to id 5 and the track with id 6 is dropped.
    EXPECT_EQ(0, IDS_Inner_FillResult_Ot(H(), t.ot, nullptr, &r));
    EXPECT_EQ(1, r.obj_nr);
    EXPECT_EQ(5u, objs[0].id);
    zvpipe_od_obj_t two[2] = {det(0, 0, 10, 10, 0.5f, 0, 1), det(0, 0, 10, 10, 0.5f, 0, 2)};
    od.obj = two;
    od.num = 2;
    // Reset so that the count of 1 checked below comes from the detections and is not left over
    // from the track.
    r.obj_nr = 0;
    EXPECT_EQ(0, IDS_Inner_FillResult_Od(H(), &od, &r));
    EXPECT_EQ(1, r.obj_nr);
}

// Classifications are the fallback source of objects. The test covers which value counts, how ids
// are made up, the object limit, and that a single track in the frame switches this source off.
TEST_F(IdsResult, coarseClassificationsBecomeObjectsOnlyWithoutTracks) {
    ASSERT_EQ(0, Create(8, 3, 0));
    // Three objects of one service-6 output: coarse types 16, 15 and 2 (the last index wins).
    const int32_t coarse[3][2] = {{3, 16}, {2, 15}, {16, 2}};
    const float conf[2] = {0.2f, 0.9f};
    // Placeholder
    uint8_t attr[3][32] = {};
    const uint8_t* attrp[3];
    uint8_t objs[3 * 128] = {};
    for (int i = 0; i < 3; ++i) {
        put(attr[i], 4, int32_t{3});
        put(attr[i], 8, int32_t{2});
        put(attr[i], 12, int32_t{1});
        put(attr[i], 16, &coarse[i][0]);
        put(attr[i], 24, &conf[0]);
        // An object refers to its attributes through an array of pointers, so both attr and attrp
        // have to stay in place until the last frame is processed.
        attrp[i] = attr[i];
        put(objs + i * 128, 8, zvivs_rect_tag{{1, 2}, {30, 40}});
        put(objs + i * 128, 16, &attrp[i]);
        put(objs + i * 128, 32, int32_t{1});
    }
    uint8_t oc[32] = {};
    put(oc, 8, static_cast<const uint8_t*>(objs));
    put(oc, 16, int32_t{3});
    put(oc, 20, int32_t{6});
    zvpipe::OperatorFrame f = Frame(false);
    f["cls.oc_out"] = borrow(oc);
    ASSERT_EQ(0, Run(f));
    zvivs_detect_result_tag* r = Result();
    // The last values are 16, 15 and 2. The first two give public types 4 and 3, the third gives
    // no object, although 16 stands first in its list.
    ASSERT_EQ(2, r->obj_nr);
    struct Want {
        int32_t type;
        uint32_t id;
    } want[2] = {{4, 100000000u}, {3, 101000000u}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const zvivs_pub_obj_info_t& o = r->obj_ptr[i];
        EXPECT_EQ(want[i].type, o.type);
        EXPECT_EQ(want[i].id, o.id);
        EXPECT_EQ(2, o.state);
        // The confidence comes from the same index as the value that wins: 0.9 at index 1 gives
        // 90, not the 0.2 at index 0.
        EXPECT_EQ(90, o.conf);
        EXPECT_EQ(216u, o.byte_size);
        EXPECT_EQ(30, o.rect[2]);
    }
    EXPECT_TRUE(m_log.Contains(
        "AlgOut: oc output: obj[ 0 ] multi_sint32, labelIdx[ 1 ] coarse_type =  16"));

    // Objects stop at the maximum the handle was made for.
    m_outputs.clear();
    ASSERT_EQ(0, BUSINESS_IDS_Result_Destroy(m_h));
    m_h = nullptr;
    // The frame can be used again with the new handle because it borrows memory of the test and
    // nothing from the old handle. With one place, just the first classified object is kept.
    ASSERT_EQ(0, Create(1, 3, 0));
    ASSERT_EQ(0, Run(f));
    ASSERT_EQ(1, Result()->obj_nr);
    EXPECT_EQ(100000000u, Result()->obj_ptr[0].id);

    // With tracks the classifications add nothing: only the track is an object.
    OneTrack tracks(900);
    f["mot.ot_out"] = borrow(tracks.ot);
    ASSERT_EQ(0, Run(f));
    ASSERT_EQ(1, Result()->obj_nr);
    EXPECT_EQ(900u, Result()->obj_ptr[0].id);
}

// A classification output whose objects carry one multi_sint32 attribute of the label, with
// its values and confidences.
struct OneOc {
    // Pointers lead from oc to obj, on to attrp, attr and the value arrays, all inside this
    // instance, so it must not be copied. With with_objects false the object pointer at 8 stays
    // null while the count at 16 still says 1, which is the broken output the next test needs.
    OneOc(int32_t service, int32_t label, int32_t value, bool with_objects = true) {
        values[0] = value;
        put(attr, 4, int32_t{3});
        put(attr, 8, int32_t{1});
        put(attr, 12, label);
        put(attr, 16, static_cast<const int32_t*>(values));
        put(attr, 24, static_cast<const float*>(confs));
        attrp = attr;
        put(obj, 8, zvivs_rect_tag{{1, 2}, {30, 40}});
        put(obj, 16, &attrp);
        put(obj, 32, int32_t{1});
        if (with_objects) put(oc, 8, static_cast<const uint8_t*>(obj));
        put(oc, 16, int32_t{1});
        put(oc, 20, service);
    }
    int32_t values[1] = {};
    float confs[1] = {0.6f};
    uint8_t attr[32] = {};
    const uint8_t* attrp = nullptr;
    uint8_t obj[128] = {};
    uint8_t oc[32] = {};
};

// Colours are only logged; an output of a handled service without its object array fails the
// filler when it is the last such output, and the failure does not stop the frame.
TEST_F(IdsResult, colourClassificationsAddNothingAndAMissingObjectArrayFailsTheFiller) {
    ASSERT_EQ(0, Create(8, 3, 0));
    // Service 37 with label 70 is read as a colour, which is logged and creates no object. The
    // other three carry label 1, the coarse type, under services 18, 5 and 6.
    OneOc colour(37, 70, 16), coarse(18, 1, 16), broken(5, 1, 16, false), empty(6, 1, 16);
    put(empty.oc, 16, int32_t{0});
    zvpipe::OperatorFrame f = Frame(false);
    f["col.oc_out"] = borrow(colour.oc);
    ASSERT_EQ(0, Run(f));
    EXPECT_EQ(0, Result()->obj_nr);
    EXPECT_TRUE(m_log.Contains("AlgOut: color oc output: obj[ 0 ] color_type =  16"));

    zvivs_detect_result_tag r{};
    zvivs_pub_obj_info_t objs[8] = {};
    r.obj_ptr = objs;
    // The status is that of the last output that had something to handle. A good output after the
    // broken one clears the error, be it a coarse type or a colour; an output with a count of 0
    // leaves it standing. Objects stored before the failure stay, as the second case shows.
    struct Case {
        std::vector<OneOc*> outputs;
        int32_t status;
        int32_t obj_nr;
    } cases[] = {
        {{&broken, &coarse}, 0, 1},
        {{&coarse, &broken}, -1, 1},
        {{&broken, &empty}, -1, 0},
        {{&broken, &colour}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        std::vector<std::shared_ptr<void>> ocs;
        for (OneOc* o : c.outputs) ocs.push_back(borrow(o->oc));
        r.obj_nr = 0;
        EXPECT_EQ(c.status, IDS_Inner_FillResult_Oc(H(), ocs, &r, false));
        EXPECT_EQ(c.obj_nr, r.obj_nr);
    }
    EXPECT_TRUE(m_log.Contains("pOcOutput->meta_attr is null"));
    // With tracks the coarse-type services are not looked at, so a broken one is no failure.
    EXPECT_EQ(0, IDS_Inner_FillResult_Oc(H(), {borrow(coarse.oc), borrow(broken.oc)}, &r, true));

    // The direct calls above already returned errors, yet this line is absent: it is written by
    // the frame processing that calls the filler, not by the filler. It has to appear after the
    // next Run.
    EXPECT_FALSE(m_log.Contains("IDS_Inner_FillResult_Oc is Failed,status:"));
    f.erase("col.oc_out");
    f["cls.oc_out"] = borrow(broken.oc);
    // The failing filler is logged, but Process answers 0 and the result is delivered.
    ASSERT_EQ(0, Run(f));
    EXPECT_TRUE(m_log.Contains("IDS_Inner_FillResult_Oc is Failed,status:"));
    ASSERT_NE(nullptr, Result());
}

// Without an image record the multi-data record is the input; its last picture item gives the
// frame's fields and the size by which rectangles are scaled.
TEST_F(IdsResult, aMultiDataRecordStandsForTheImageAndItsLastPictureGivesTheFields) {
    ASSERT_EQ(0, Create(8, 3, 1));
    zvivs_pic_v2_t first = m_pic, last = m_pic;
    first.camera_id = 1;
    last.camera_id = 2;
    last.index = 654;
    last.width = 960;
    last.height = 540;
    // An item of another type stands between the two pictures. It must be passed over, and the
    // last item of type 3328 must win over the first.
    uint8_t other[512] = {};
    put(other, 24, uint32_t{3});
    uint8_t items[3][64] = {};
    const void* data[3] = {&first, other, &last};
    const int32_t types[3] = {3328, 7, 3328};
    // Items follow each other every 64 bytes, with the type at 8 and the data pointer at 16.
    for (int k = 0; k < 3; ++k) {
        put(items[k], 8, types[k]);
        put(items[k], 16, data[k]);
    }
    uint8_t multi[32] = {};
    put(multi, 8, int32_t{3});
    put(multi, 16, static_cast<const uint8_t*>(items[0]));
    m_objs = {det(0, 0, 480, 270, 0.5f, 0, 9)};
    zvpipe::OperatorFrame f = Frame();
    f.erase("src.frame");
    f["in.multidata_out"] = borrow(multi);
    ASSERT_EQ(0, Run(f));
    zvivs_detect_result_tag* r = Result();
    // image holds the multi-data record here and not a picture. The word at 72 is 5 in that case
    // and 0 for a plain image, so a reader can tell the two apart before using the pointer.
    EXPECT_EQ(static_cast<void*>(multi), static_cast<void*>(r->image));
    EXPECT_EQ(5, r->word72);
    EXPECT_EQ(2u, r->camera_id);
    EXPECT_EQ(654u, r->frame_id);
    EXPECT_EQ(22u, r->timestamp_hight);
    ASSERT_EQ(1, r->obj_nr);
    // Scaling uses the last picture, 960x540: 480 * 1024 / 960 = 512 and 270 * 1024 / 540 = 512.
    // With the 1920x1080 size of the first picture both would be 256.
    EXPECT_EQ(512, r->obj_ptr[0].rect[2]);
    EXPECT_EQ(512, r->obj_ptr[0].rect[3]);

    // No picture item: the input is still the multi-data record, the frame's fields stay unset.
    put(multi, 8, int32_t{2});
    // The count of 2 cuts off the last picture, and the first item loses its picture type, so the
    // types left are 1 and 7.
    put(items[0], 8, int32_t{1});
    ASSERT_EQ(0, Run(f));
    r = Result();
    EXPECT_EQ(5, r->word72);
    EXPECT_EQ(0u, r->camera_id);
    EXPECT_EQ(0u, r->frame_id);
    EXPECT_EQ(0u, r->timestamp_low);

    // An image record wins over the multi-data record.
    f["src.frame"] = borrow(&m_pic);
    ASSERT_EQ(0, Run(f));
    EXPECT_EQ(&m_pic, Result()->image);
    EXPECT_EQ(0, Result()->word72);
    EXPECT_EQ(6u, Result()->camera_id);
}

// A detection can carry a text in its custom attributes. The result gets its own copy of record
// and text; when length or text is missing, the detection is left out and the frame still
// succeeds.
TEST_F(IdsResult, vlmTextsOfDetectionsAreCopiedIntoTheResult) {
    ASSERT_EQ(0, Create(8, 3, 0));
    char text[] = "a red car";
    struct Case {
        int32_t len;
        char* text;
        bool ok;
    } cases[] = {{9, text, true}, {0, text, false}, {9, nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.len);
        uint8_t value[128] = {};
        put(value, 8, c.text);
        put(value, 20, c.len);
        put(value, 40, int32_t{77});  // the rest of the record is copied whole
        // Both entries share one value record and differ in their id. Only id 206 is the text; if
        // 125 were taken as well, the object would have three attributes instead of two.
        zvpipe_od_attr_entry_t other{}, vlm{};
        other.kind = 6;
        other.id = 125;
        other.value = value;
        vlm.kind = 6;
        vlm.id = 206;
        vlm.value = value;
        void* entries[2] = {&other, &vlm};
        m_objs = {det(0, 0, 10, 10, 0.5f, 2, 5)};
        m_objs[0].attr_array = entries;
        m_objs[0].attr_num = 2;
        ASSERT_EQ(0, Run(Frame()));
        zvivs_detect_result_tag* r = Result();
        if (!c.ok) {
            // The object is given up as a whole, including its base attribute, and not delivered
            // without the text.
            EXPECT_EQ(0, r->obj_nr);
            EXPECT_TRUE(m_log.Contains("Failed to fill od custom attr!!!"));
            continue;
        }
        ASSERT_EQ(1, r->obj_nr);
        const zvivs_pub_obj_info_t& o = r->obj_ptr[0];
        ASSERT_EQ(2, o.attr_num);  // vehicleBase, then the text
        const zvivs_obj_attr_t* a = o.attr_data[1];
        EXPECT_EQ(128u, a->byte_size);
        EXPECT_EQ(185u, a->attrType);
        EXPECT_EQ(9, at<int32_t>(a, 20));
        EXPECT_EQ(77, at<int32_t>(a, 40));
        const char* copy = at<const char*>(a, 8);
        ASSERT_NE(nullptr, copy);
        // The text lies at another address than the source, so the reader of the result does not
        // depend on the detector's buffer. The length 9 leaves out the terminator, yet the copy
        // reads as a terminated string.
        EXPECT_NE(static_cast<const char*>(text), copy);
        EXPECT_STREQ("a red car", copy);
    }
}

// A result owns its arena until its last reference goes, and Process waits when no arena is free.
// Two arenas are occupied, a third frame is started on another thread, and releasing one result
// lets it finish.
TEST_F(IdsResult, resultsHoldTheirArenaUntilTheLastHolderLetsGo) {
    ASSERT_EQ(0, Create(4, 2));
    m_objs = {det(0, 0, 10, 10, 0.5f, 1, 1)};
    ASSERT_EQ(0, Run(Frame(), {"a.detect_result", "b.custom_result"}));
    // Both output names refer to one result, so the frame uses a single arena, and that arena
    // comes back after both references are gone.
    EXPECT_EQ(Result("a.detect_result"), Result("b.custom_result"));
    ASSERT_EQ(0, Run(Frame()));
    std::shared_ptr<void> first = m_outputs[0]["a.detect_result"];
    std::shared_ptr<void> second = m_outputs[1]["res.detect_result"];
    // From here on first and second are the last holders of the two arenas, so the test decides
    // when each is released.
    m_outputs.clear();
    const zvpipe::OperatorFrame frame = Frame();
    zvpipe::OperatorFrameList out(1);
    out[0]["res.detect_result"] = nullptr;
    auto third = std::async(std::launch::async, [&] {
        zvpipe::OperatorFrameList in{frame};
        return BUSINESS_IDS_Result_Process(m_h, in, out);
    });
    // A timeout is the expected answer: the frame must still be waiting after 200 ms. The 20
    // seconds below are just an upper bound, since wait_for returns as soon as the thread is done.
    EXPECT_EQ(std::future_status::timeout, third.wait_for(std::chrono::milliseconds(200)));
    first.reset();
    ASSERT_EQ(std::future_status::ready, third.wait_for(std::chrono::seconds(20)));
    EXPECT_EQ(0, third.get());
    EXPECT_NE(nullptr, out[0]["res.detect_result"]);
    out.clear();
    second.reset();
    // A frame no output takes gives its arena back at once: two more frames still go through.
    ASSERT_EQ(0, Run(Frame(), {"res.other"}));
    ASSERT_EQ(0, Run(Frame(), {"res.other"}));
    // A requested name that the operator does not serve keeps its null entry, and the call still
    // answers 0.
    EXPECT_EQ(nullptr, m_outputs.back()["res.other"]);
}

// A rule of the event-plugin operator: one region rule.
struct PluginRule {
    zvivs_rule_cfg_info_t rule{};
    zvivs_alert_region_info_t base{};
    uint8_t func[308] = {};
    // The rule points to base and func of the same object. Copying the rule member alone keeps
    // those addresses, so the PluginRule has to outlive the copies.
    PluginRule() {
        rule.byte_size = 224;
        rule.rule_id = 5;
        rule.type = 1;
        base.word0 = 160;
        rule.base_info = &base;
        const uint32_t size = 308, type = 65538;
        std::memcpy(func, &size, 4);
        std::memcpy(func + 4, &type, 4);
        rule.function_info_ptr[0] = func;
    }
};

// Minimal event plugin with fixed decisions, so the test knows in advance which objects end up in
// which alert.
struct KeepAll : EventPlugin {
    int32_t Create(const zvpipe_create_tba_tag*, ZVIVS_SDK_Utils_MemHndl,
                   const nlohmann::json& c) override {
        content_ = c;
        return 0;
    }
    // The output is a table with one row per rule and cols objects in a row; rule 1 starts at
    // index cols. A filter of 0 keeps the object and 1 drops it. Rows 0 and 1 are written without
    // looking at the number of rules, so the plugin belongs with a set of two.
    int32_t Process(const EventPluginInput&, EventPluginOutput& out) override {
        // Rule 0 keeps object 0, rule 1 keeps objects 1 and 2.
        for (int c = 0; c < out.cols; ++c) out.output[c].filter = c == 0 ? 0 : 1;
        for (int c = 0; c < out.cols; ++c) out.output[out.cols + c].filter = c == 0 ? 1 : 0;
        return 0;
    }
    int32_t Control(int32_t, void*) override { return 0; }
    int32_t Destroy() override { return 0; }
};

// Runs the event-plugin operator for real and feeds its event to the result operator. The alerts
// must be full copies, take over the detection attributes and, with the modify flag set, change
// the type of the detected object.
TEST_F(IdsResult, alertsOfTheEventPluginOperatorAreCopiedAndOutliveItsRecord) {
    WriteConfig(R"({"is_modify_type": 1})");
    ASSERT_EQ(0, Create(8, 3, 0));
    // Registration returns the creator that had the name before. It is put back at the end, or the
    // name is removed if there was none, so the process-wide factory does not keep this plugin.
    InstanceFactory::Creator prev = InstanceFactory::Register(
        "IdsResultKeepAll", [] { return static_cast<EventPlugin*>(new KeepAll); });
    std::ofstream(m_dir + "/event_plugin.json") << R"({"alg_type": "IdsResultKeepAll"})";
    zvivs_platform_config_t plat{};
    plat.device[1] = 1;
    zvivs_alg_scene_info_t scene{};
    zvpipe_create_base_t base{};
    base.max_frame_depth = 2;
    base.max_obj_num = 8;
    base.model_path = const_cast<char*>(m_dir.c_str());
    base.platform_config_ptr = &plat;
    base.scene = &scene;
    zvpipe_tba_capability_t cap{};
    cap.max_ruleno = 4;
    zvpipe_create_tba_tag tba{};
    tba.base = &base;
    tba.pcapability = &cap;
    void* ep = nullptr;
    ASSERT_EQ(0, EventPlugin_Operator_Create(&ep, &tba));

    PluginRule rules[2];
    // These are shallow copies: both entries still point to the base and function records inside
    // rules.
    zvivs_rule_cfg_info_t arr[2] = {rules[0].rule, rules[1].rule};
    zvivs_rule_setrule_t set{128, 42, arr, 2, {}};
    // Detections of the result: ids 1 (a person) and 2, with the attributes of the detection step.
    m_objs = {det(0, 0, 960, 540, 0.9f, 1, 1), det(960, 540, 1920, 1080, 0.6f, 2, 2),
              det(100, 100, 200, 200, 0.6f, 2, 3)};
    zvpipe::OperatorFrame ef = Frame();
    ef["tba.rule_cfg"] = borrow(&set);
    zvpipe::OperatorFrameList ein{ef};
    zvpipe::OperatorFrameList eout(1);
    eout[0]["pelk.tba_out"] = nullptr;
    ASSERT_EQ(0, EventPlugin_Operator_Process(ep, ein, eout));
    std::shared_ptr<void> event = eout[0]["pelk.tba_out"];
    ASSERT_NE(nullptr, event);

    // The result sees the event, with the object of rule 0 typed 2 by the alarm.
    auto* ev = static_cast<zvpipe_event_t*>(event.get());
    // The event is changed after its operator is done, as if the alarm had decided on another
    // type. Object 1 was detected as type 1 with sub-type 0, so the new values 2 and 7 can only
    // reach it through the event.
    ev->alert_info_ptr[0].obj_info[0]->type = 2;
    ev->alert_info_ptr[0].obj_info[0]->sub_type = 7;
    // The words at 176, 180, 184 and 200 go over unchanged, and nothing beside them.
    for (const size_t off : {176, 180, 184, 200})
        put(&ev->alert_info_ptr[0], off, static_cast<uint32_t>(0x5000 + off));
    // A neighbouring word filled with ones: it must read 0 in the copy, which shows that the words
    // around it are picked one by one and not as a block.
    put(&ev->alert_info_ptr[0], 204, uint32_t{0xFFFFFFFFu});
    zvpipe::OperatorFrame rf = Frame();
    rf["pelk.tba_out"] = event;
    ASSERT_EQ(0, Run(rf));
    // The frames, the event and then its operator go away before anything is checked. Whatever the
    // alerts point to below must therefore belong to the result, or the reads would touch freed
    // memory.
    rf.clear();
    eout.clear();
    event.reset();
    EXPECT_EQ(0, EventPlugin_Operator_Destroy(ep));

    zvivs_detect_result_tag* r = Result();
    ASSERT_EQ(2, r->alert_nr);
    const zvivs_alert_info_t& a0 = r->alert_info_ptr[0];
    const zvivs_alert_info_t& a1 = r->alert_info_ptr[1];
    ASSERT_EQ(1, a0.obj_nr);
    EXPECT_EQ(0, a0.obj_nr_ext);
    EXPECT_EQ(1u, a0.obj_info[0]->id);
    // Pixel mode: the alert's 0..1024 box comes back in pixels.
    EXPECT_EQ(960, a0.obj_info[0]->rect[2]);
    EXPECT_EQ(540, a0.obj_info[0]->rect[3]);
    // The second rule kept two objects, and they arrive in the extra list while the main list is
    // empty. A reader has to go through both lists.
    EXPECT_EQ(0, a1.obj_nr);
    ASSERT_EQ(2, a1.obj_nr_ext);
    EXPECT_EQ(2u, a1.obj_info_ext[0]->id);
    EXPECT_EQ(3u, a1.obj_info_ext[1]->id);
    EXPECT_EQ(5u, a0.rule->rule_id);
    for (const size_t off : {176, 180, 184, 200})
        EXPECT_EQ(0x5000 + off, at<uint32_t>(&a0, off)) << off;
    EXPECT_EQ(0u, at<uint32_t>(&a0, 204));
    EXPECT_EQ(0, std::memcmp(a0.function_info_ptr[0], rules[0].func, 308));
    // The detection's attribute is mounted on the alert object; the modify flag retypes the object.
    ASSERT_EQ(1, a0.obj_info[0]->attr_num);
    // Same address, not an equal copy: the attribute record is shared between the detected object
    // and the alert object, and both live as long as the result.
    EXPECT_EQ(r->obj_ptr[0].attr_data[0], a0.obj_info[0]->attr_data[0]);
    EXPECT_EQ(2, r->obj_ptr[0].type);
    EXPECT_EQ(7, r->obj_ptr[0].sub_type);
    EXPECT_TRUE(m_log.Contains("Change ID:1's type(1) to 2, sub_type(0) to 7"));
    if (prev != nullptr)
        InstanceFactory::Register("IdsResultKeepAll", prev);
    else
        InstanceFactory::Unregister("IdsResultKeepAll");
}

// Covers alert attributes of type 152, which are carried only when their kind is 4097, and the
// heat map, which arrives as a metadata entry of the event.
TEST_F(IdsResult, alertAttributesAndHeatMapsAreCopied) {
    ASSERT_EQ(0, Create(8, 3, 1));
    zvivs_pub_obj_info_t nested[2] = {};
    nested[0].id = 70;
    nested[1].type = 8;
    // Layout used here: type at 4, kind at 12, a pointer to nested objects at 16 and their number
    // at 24. The size word at 0 is left at zero in the source.
    uint8_t custom[128] = {};
    uint8_t other[128] = {};
    const uint32_t t152 = 152;
    const int32_t k4097 = 4097, k4096 = 4096, two = 2;
    const zvivs_pub_obj_info_t* np = nested;
    std::memcpy(custom + 4, &t152, 4);
    std::memcpy(custom + 8, &two, 4);  // copied with the kind
    std::memcpy(custom + 12, &k4097, 4);
    std::memcpy(custom + 16, &np, 8);
    std::memcpy(custom + 24, &two, 4);
    std::memcpy(other + 4, &t152, 4);
    std::memcpy(other + 12, &k4096, 4);
    std::memcpy(other + 16, &np, 8);  // objects of their own: still not carried
    std::memcpy(other + 24, &two, 4);
    zvivs_pub_obj_info_t obj{};
    obj.id = 9;
    obj.attr_num = 2;
    obj.attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(custom);
    obj.attr_data[1] = reinterpret_cast<zvivs_obj_attr_t*>(other);
    zvivs_alert_info_t alert{};
    alert.obj_nr = 1;
    alert.obj_info[0] = &obj;
    uint8_t heat[6] = {1, 2, 3, 4, 5, 6};
    // Of the two entries, type 24 has to be skipped and type 25 is the heat map. Its word8 is the
    // height and word12 the width, so 2 * 3 = 6 bytes are copied.
    zvpipe_meta_entry_t e24{}, e25{};
    e24.type = 24;
    e25.type = 25;
    e25.word8 = 2;
    e25.word12 = 3;
    e25.data = heat;
    zvpipe_meta_list_t meta{};
    meta.entry[0] = &e24;
    meta.entry[1] = &e25;
    meta.num = 2;
    zvpipe_event_t ev{};
    ev.alert_info_ptr = &alert;
    ev.alert_nr = 1;
    ev.meta = &meta;
    m_objs.clear();
    zvpipe::OperatorFrame f = Frame(false);
    f["rule.tba_out"] = borrow(&ev);
    ASSERT_EQ(0, Run(f));
    zvivs_detect_result_tag* r = Result();
    ASSERT_EQ(1, r->alert_nr);
    const zvivs_pub_obj_info_t* d = r->alert_info_ptr[0].obj_info[0];
    ASSERT_EQ(1, d->attr_num);  // kind 4096 is not carried
    // The source had 0 here, so the size is filled in by the copy and not taken over.
    EXPECT_EQ(128u, at<uint32_t>(d->attr_data[0], 0));
    EXPECT_EQ(152u, at<uint32_t>(d->attr_data[0], 4));
    EXPECT_EQ(2, at<int32_t>(d->attr_data[0], 8));
    EXPECT_EQ(4097, at<int32_t>(d->attr_data[0], 12));
    const auto* copy = at<const zvivs_pub_obj_info_t*>(d->attr_data[0], 16);
    EXPECT_NE(nested, copy);
    EXPECT_EQ(70u, copy[0].id);
    EXPECT_EQ(8, copy[1].type);
    EXPECT_EQ(2, at<int32_t>(d->attr_data[0], 24));
    ASSERT_EQ(1, r->scene_info_ptr->entry_nr);
    const auto* hm = static_cast<const zvivs_scene_heatmap_t*>(r->scene_info_ptr->entries[0]);
    EXPECT_EQ(128u, hm->byte_size);
    EXPECT_EQ(1u, hm->type);
    EXPECT_EQ(3, hm->width);
    EXPECT_EQ(2, hm->height);
    EXPECT_NE(heat, hm->image_ptr);
    EXPECT_EQ(6, hm->image_ptr[5]);
    // Every filler of the frame reported success.
    EXPECT_FALSE(m_log.Contains("Failed,status")) << m_log.text();
}

// An alert list the arena cannot lay out (extra objects beyond any allocation) leaves the result
// without alerts rather than with counts over missing records; detections and heat maps still go
// out, and nothing is mounted.
TEST_F(IdsResult, anAlertListTheArenaCannotHoldLeavesTheResultWithoutAlerts) {
    ASSERT_EQ(0, Create(8, 3, 1));
    zvivs_pub_obj_info_t obj{};
    obj.id = 4;
    // The list really holds one pointer, while the count set below claims 300 million. The request
    // for memory has to fail before the list is read to that length.
    zvivs_pub_obj_info_t* ext_list[1] = {&obj};
    zvivs_alert_info_t alerts[2] = {};
    alerts[0].obj_nr = 1;
    alerts[0].obj_info[0] = &obj;
    alerts[1].obj_nr_ext = 300000000;  // 2.4 GB of object pointers
    alerts[1].obj_info_ext = ext_list;
    uint8_t heat[2] = {7, 8};
    zvpipe_meta_entry_t e25{};
    e25.type = 25;
    e25.word8 = 1;
    e25.word12 = 2;
    e25.data = heat;
    zvpipe_meta_list_t meta{};
    meta.entry[0] = &e25;
    meta.num = 1;
    zvpipe_event_t ev{};
    ev.alert_info_ptr = alerts;
    ev.alert_nr = 2;
    ev.meta = &meta;
    m_objs = {det(0, 0, 10, 10, 0.5f, 1, 4)};
    zvpipe::OperatorFrame f = Frame();
    f["rule.tba_out"] = borrow(&ev);
    ASSERT_EQ(0, Run(f));
    zvivs_detect_result_tag* r = Result();
    // The first alert is sound, but it is dropped along with the second: the list is delivered
    // whole or not at all.
    EXPECT_EQ(0, r->alert_nr);
    ASSERT_EQ(1, r->obj_nr);
    EXPECT_EQ(4u, r->obj_ptr[0].id);
    ASSERT_EQ(1, r->scene_info_ptr->entry_nr);
    EXPECT_TRUE(m_log.Contains("Failed to malloc event memory!!!"));
    EXPECT_TRUE(m_log.Contains("IDS_Inner_FillResult_Tba is Failed,status:")) << m_log.text();
}

// A missing source object ends the attribute copying of its alert: neither the objects after it
// nor the extra objects get their attributes; the objects themselves are still copied.
TEST_F(IdsResult, aMissingAlertObjectEndsTheAttributeCopyOfItsAlert) {
    ASSERT_EQ(0, Create(8, 3, 1));
    // One attribute of type 171 serves as the marker: where it shows up in the result, the
    // attribute copy got that far.
    uint8_t filter[128] = {};
    put(filter, 4, uint32_t{171});
    zvivs_pub_obj_info_t obj{}, ext{}, holey{};
    obj.id = 3;
    obj.attr_num = 1;
    obj.attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(filter);
    ext = obj;
    ext.id = 4;
    holey.id = 5;
    holey.attr_num = 1;  // its one attribute pointer is null
    zvivs_pub_obj_info_t* ext_list[1] = {&ext};
    zvivs_alert_info_t alerts[3] = {};
    // The three alerts share the same second object and the same extra object and differ in their
    // first one: missing in alert 0, sound in alert 1, and in alert 2 an object whose attribute
    // pointer is null.
    for (zvivs_alert_info_t& a : alerts) {
        a.obj_nr = 2;
        a.obj_info[1] = &obj;
        a.obj_nr_ext = 1;
        a.obj_info_ext = ext_list;
    }
    alerts[1].obj_info[0] = &obj;  // the second alert is whole
    alerts[2].obj_info[0] = &holey;
    zvpipe_event_t ev{};
    ev.alert_info_ptr = alerts;
    ev.alert_nr = 3;
    // A detection with the extra object's id: its attribute is mounted there in every alert.
    m_objs = {det(0, 0, 10, 10, 0.5f, 1, 4)};
    zvpipe::OperatorFrame f = Frame();
    f["rule.tba_out"] = borrow(&ev);
    ASSERT_EQ(0, Run(f));
    zvivs_detect_result_tag* r = Result();
    ASSERT_EQ(3, r->alert_nr);
    for (int j : {0, 2}) {
        SCOPED_TRACE(j);
        const zvivs_alert_info_t& broken = r->alert_info_ptr[j];
        EXPECT_EQ(3u, broken.obj_info[1]->id);
        EXPECT_EQ(0, broken.obj_info[1]->attr_num);
        EXPECT_EQ(4u, broken.obj_info_ext[0]->id);
        // The one attribute here is not copied from the event but mounted from the detection with
        // id 4. Mounting works by id and still happens after the copy has broken off.
        ASSERT_EQ(1, broken.obj_info_ext[0]->attr_num);
        EXPECT_EQ(59u, broken.obj_info_ext[0]->attr_data[0]->attrType);
    }
    EXPECT_TRUE(m_log.Contains("src alert obj_info is nullptr!!!"));
    EXPECT_TRUE(m_log.Contains("failed to save obj_info attr"));
    const zvivs_alert_info_t& whole = r->alert_info_ptr[1];
    EXPECT_EQ(1, whole.obj_info[1]->attr_num);
    // In the intact alert the extra object has both: its own copied attribute first, then the
    // mounted one. The object with id 3 matches no detection, so it keeps just its own.
    ASSERT_EQ(2, whole.obj_info_ext[0]->attr_num);
    EXPECT_EQ(171u, whole.obj_info_ext[0]->attr_data[0]->attrType);
    EXPECT_EQ(r->obj_ptr[0].attr_data[0], whole.obj_info_ext[0]->attr_data[1]);

    // A failing extra object ends the copying too: the extra object after it gets only the
    // mounted detection attribute.
    zvivs_pub_obj_info_t* broken_ext[2] = {&holey, &ext};
    zvivs_alert_info_t tail{};
    tail.obj_nr = 1;
    tail.obj_info[0] = &obj;
    tail.obj_nr_ext = 2;
    tail.obj_info_ext = broken_ext;
    zvpipe_event_t ev2{};
    ev2.alert_info_ptr = &tail;
    ev2.alert_nr = 1;
    zvpipe::OperatorFrame f2 = Frame();
    f2["rule.tba_out"] = borrow(&ev2);
    ASSERT_EQ(0, Run(f2));
    const zvivs_alert_info_t& cut = Result()->alert_info_ptr[0];
    EXPECT_EQ(1, cut.obj_info[0]->attr_num);
    ASSERT_EQ(1, cut.obj_info_ext[1]->attr_num);
    EXPECT_EQ(59u, cut.obj_info_ext[1]->attr_data[0]->attrType);
    EXPECT_TRUE(m_log.Contains("failed to save obj_info_ext attr"));
}

// Follows the attributes that contain pointers down to their last level. Copied attributes must
// not share memory with the event, whereas attributes of the detections are shared on purpose.
TEST_F(IdsResult, comparisonTrajectoryAndFilterAttributesAreCopiedAndDetectionAttributesShared) {
    ASSERT_EQ(0, Create(8, 3, 1));
    // Feature comparison: a 64-byte block pointing to two 64-byte entries.
    uint8_t entries[2][64] = {};
    put(entries[0], 0, uint32_t{31});
    put(entries[1], 0, uint32_t{32});
    put(entries[1], 4, uint32_t{4});
    put(entries[1], 8, 0.75f);
    put(entries[1], 12, int32_t{5});
    put(entries[1], 16, int32_t{6});
    put(entries[1], 32, 0.5f);
    uint8_t block[64] = {};
    put(block, 8, static_cast<const uint8_t*>(&entries[0][0]));
    put(block, 16, int32_t{2});
    // This attribute is just 16 bytes long: type at 4 and the block pointer at 8. Its copy reports
    // 16 as its size, so nothing may be read beyond that.
    uint8_t qbic[16] = {};
    put(qbic, 4, uint32_t{46});
    put(qbic, 8, static_cast<const uint8_t*>(block));
    // Trajectory of three points.
    const uint32_t centres[3] = {1, 2, 3};
    const uint64_t sizes[3] = {4, 5, 6};
    uint8_t traj[128] = {};
    put(traj, 4, uint32_t{137});
    put(traj, 8, &centres[0]);
    put(traj, 16, &sizes[0]);
    put(traj, 24, int32_t{3});
    uint8_t filter[128] = {};
    put(filter, 4, uint32_t{171});
    put(filter, 8, int32_t{2});
    put(filter, 12, uint32_t{55});
    put(filter, 16, uint32_t{56});
    put(filter, 20, 0.8f);
    put(filter, 24, int32_t{3});
    put(filter, 28, int32_t{4});
    // Type 59 is not carried over from an event. The 59 that does appear on the alert object comes
    // from the detection.
    uint8_t unknown[128] = {};
    put(unknown, 4, uint32_t{59});
    zvivs_pub_obj_info_t obj{};
    obj.id = 9;
    obj.attr_num = 4;
    obj.attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(qbic);
    obj.attr_data[1] = reinterpret_cast<zvivs_obj_attr_t*>(traj);
    obj.attr_data[2] = reinterpret_cast<zvivs_obj_attr_t*>(unknown);
    obj.attr_data[3] = reinterpret_cast<zvivs_obj_attr_t*>(filter);
    // Same id but no attributes of its own, so whatever is found on its copy was mounted from the
    // detection.
    zvivs_pub_obj_info_t plain{};
    plain.id = 9;
    zvivs_alert_info_t alerts[2] = {};
    alerts[0].obj_nr = 1;
    alerts[0].obj_info[0] = &obj;
    alerts[1].obj_nr = 1;
    alerts[1].obj_info[0] = &plain;
    zvpipe_event_t ev{};
    ev.alert_info_ptr = alerts;
    ev.alert_nr = 2;
    // A detection with the same id: its personBase record hangs on both alert objects.
    m_objs = {det(0, 0, 10, 10, 0.5f, 1, 9)};
    zvpipe::OperatorFrame f = Frame();
    f["rule.tba_out"] = borrow(&ev);
    ASSERT_EQ(0, Run(f));
    zvivs_detect_result_tag* r = Result();
    ASSERT_EQ(2, r->alert_nr);
    const zvivs_pub_obj_info_t* d = r->alert_info_ptr[0].obj_info[0];
    const zvivs_pub_obj_info_t* d1 = r->alert_info_ptr[1].obj_info[0];
    ASSERT_EQ(4, d->attr_num);  // comparison, trajectory, filter, then the detection's
    EXPECT_EQ(46u, d->attr_data[0]->attrType);
    EXPECT_EQ(16u, d->attr_data[0]->byte_size);
    const uint8_t* cb = at<const uint8_t*>(d->attr_data[0], 8);
    ASSERT_NE(nullptr, cb);
    EXPECT_NE(static_cast<const uint8_t*>(block), cb);
    EXPECT_EQ(2, at<int32_t>(cb, 16));
    EXPECT_TRUE(m_log.Contains(
        "FeaCmpObj[2/2] id:32 dbId:4 similarity:0.7500 type:5 subtype:6 aux_similarity:0.5000"));
    const uint8_t* ce = at<const uint8_t*>(cb, 8);
    ASSERT_NE(nullptr, ce);
    EXPECT_NE(&entries[0][0], ce);
    EXPECT_EQ(31u, at<uint32_t>(ce, 0));
    // Entries stand 64 bytes apart, so this is the similarity of the second one. It shows that the
    // whole array was copied and not just its first entry.
    EXPECT_EQ(0.75f, at<float>(ce, 64 + 8));
    EXPECT_EQ(137u, d->attr_data[1]->attrType);
    const auto* cc = at<const uint32_t*>(d->attr_data[1], 8);
    const auto* cs = at<const uint64_t*>(d->attr_data[1], 16);
    ASSERT_TRUE(cc != nullptr && cs != nullptr);
    EXPECT_NE(centres, cc);
    EXPECT_EQ(3u, cc[2]);
    EXPECT_EQ(6u, cs[2]);
    EXPECT_EQ(3, at<int32_t>(d->attr_data[1], 24));
    EXPECT_EQ(171u, d->attr_data[2]->attrType);
    // All 128 bytes match, including the size word, which is 0 in the source. This type is copied
    // as it is, without a size being filled in.
    EXPECT_EQ(0, std::memcmp(filter, d->attr_data[2], sizeof filter));  // the whole record
    EXPECT_NE(reinterpret_cast<zvivs_obj_attr_t*>(filter), d->attr_data[2]);
    ASSERT_EQ(1, r->obj_ptr[0].attr_num);
    EXPECT_EQ(r->obj_ptr[0].attr_data[0], d->attr_data[3]);
    ASSERT_EQ(1, d1->attr_num);
    EXPECT_EQ(r->obj_ptr[0].attr_data[0], d1->attr_data[0]);
    EXPECT_TRUE(m_log.Contains("Alert Target mounted Properties success!"));

    // A trajectory without points is left out; the copying goes on with the next attribute.
    m_outputs.clear();
    put(traj, 24, int32_t{0});
    ASSERT_EQ(0, Run(f));
    const zvivs_pub_obj_info_t* e = Result()->alert_info_ptr[0].obj_info[0];
    ASSERT_EQ(3, e->attr_num);  // comparison, filter, detection
    EXPECT_EQ(171u, e->attr_data[1]->attrType);
    EXPECT_TRUE(m_log.Contains("Trajeinfo center_point size is nullptr or Trajeinfo num is 0"));
    put(traj, 24, int32_t{3});

    // A null attribute ends the copying of its alert; an empty event leaves no alerts.
    obj.attr_data[1] = nullptr;
    ASSERT_EQ(0, Run(f));
    EXPECT_EQ(2, Result()->alert_info_ptr[0].obj_info[0]->attr_num);  // comparison, detection
    EXPECT_TRUE(m_log.Contains("failed to save obj_info attr"));
    ev.alert_nr = 0;
    ASSERT_EQ(0, Run(f));
    EXPECT_EQ(0, Result()->alert_nr);
}

// Control and the console handler must work before any instance exists, so the handle is null
// throughout.
TEST_F(IdsResult, controlAnswersWithoutAHandleAndTheConsoleSetsTheLevel) {
    uint8_t rec[128] = {};
    EXPECT_EQ(0, BUSINESS_IDS_Result_Control(nullptr, 18, rec));
    EXPECT_EQ(9u, at<uint32_t>(rec, 8));
    EXPECT_EQ(0, rec[15]);
    EXPECT_EQ(14, at<int32_t>(rec, 24));
    // The record carries just a pointer to the table, which is read after the call has returned.
    // Its entries are 8 bytes each: a 32-bit id, two zero bytes and the two bytes compared below.
    const uint8_t* table = at<const uint8_t*>(rec, 16);
    // Type id, byte 6, byte 7 (the version the host records) of every dependency.
    const uint32_t want[14][3] = {{1, 1, 9},  {2, 3, 9},  {3, 3, 8},  {4, 5, 7},  {5, 0, 9},
                                  {6, 0, 10}, {7, 0, 8},  {10, 2, 7}, {11, 0, 3}, {12, 2, 7},
                                  {16, 0, 7}, {17, 0, 6}, {21, 0, 8}, {52, 0, 2}};
    for (size_t k = 0; k < 14; ++k) {
        SCOPED_TRACE(k);
        const uint8_t* e = table + k * 8;
        EXPECT_EQ(want[k][0], at<uint32_t>(e, 0));
        EXPECT_EQ(0, e[4]);
        EXPECT_EQ(0, e[5]);
        EXPECT_EQ(want[k][1], e[6]);
        EXPECT_EQ(want[k][2], e[7]);
    }
    uint8_t ver[128] = {};
    EXPECT_EQ(0, BUSINESS_IDS_Result_Control(nullptr, 1, ver));
    EXPECT_EQ(nullptr, at<void*>(ver, 8));

    // The default log level is shared by the whole process. It is saved and put back so that other
    // tests log as before.
    const int before = zvpipe::GetDefaultLogLevel();
    std::vector<std::string> words = {"ids_result", "loglevel", "15"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    EXPECT_EQ(0, IDS_Inner_Debug(3, argv.data()));
    EXPECT_EQ(15, zvpipe::GetDefaultLogLevel());
    zvpipe::SetDefaultLogLevel(before);
    // Without a value, or with a word too many, the level stays as it was.
    words.push_back("7");
    // Adding a word can move the strings to new storage, so the pointers collected before may
    // dangle and the list is built again.
    argv.clear();
    for (auto& w : words) argv.push_back(w.data());
    // Both calls use the same four words; argc 2 stops before the value and argc 4 includes the
    // surplus "7".
    for (int argc : {2, 4}) {
        SCOPED_TRACE(argc);
        EXPECT_EQ(0, IDS_Inner_Debug(argc, argv.data()));
        EXPECT_EQ(before, zvpipe::GetDefaultLogLevel());
        EXPECT_TRUE(m_log.Contains("argc(" + std::to_string(argc) +
                                   ") must be = 3, use <loglevel xxx xxx>"));
    }
    EXPECT_TRUE(m_log.Contains("IDS_Inner_Debug_SetLoglevel")) << m_log.text();
    words[2] = "-1";
    // Assigning a new text can move the characters of the string, so the pointer is fetched again.
    // With argc 3 the surplus word is not seen.
    argv[2] = words[2].data();
    EXPECT_EQ(0, IDS_Inner_Debug(3, argv.data()));
    EXPECT_EQ(-1, zvpipe::GetDefaultLogLevel());  // every level
    zvpipe::SetDefaultLogLevel(before);
    const char* sdk = nullptr;
    ASSERT_EQ(0, GetSdkVersion(&sdk));
    EXPECT_STREQ("[3519dv500][V500R001C01SPC011][20240223]", sdk);
    // <package>-<part number>_V<a>.<b>.<c>.<d>.R.<yyyymmdd>.<build number>
    const char* solution = nullptr;
    ASSERT_EQ(0, GetSolutionVersion(&solution));
    EXPECT_TRUE(
        std::regex_match(solution, std::regex(R"([^-]+-[^_]+_V\d+(\.\d+){3}\.R\.\d{8}\.\d+)")))
        << solution;
}

// Control 2 hands the console word and its handler to the registration function; the handler
// shows the help list for the word alone, for "help" and, after its message, for any other word.
ZVIVS_SDK_DebugCmd g_registered{};
// Counts the calls, so the test can tell a single registration from none or several.
int32_t g_registrations = 0;
// Passed as a plain function pointer, which cannot carry state, hence the globals. The command is
// copied because its storage belongs to the caller and need not last beyond the call.
int32_t recordRegistration(const ZVIVS_SDK_DebugCmd* cmd) {
    g_registered = *cmd;
    ++g_registrations;
    return -1;  // the operator does not look at the answer
}

TEST_F(IdsResult, controlRegistersTheConsoleWordWhoseHandlerShowsTheHelpList) {
    // The globals outlive a test, so they are cleared in case the test is repeated in the same
    // process.
    g_registered = {};
    g_registrations = 0;
    uint8_t arg[32] = {};
    // The registration function travels inside the argument record, as a pointer at byte 8.
    int32_t (*reg)(const ZVIVS_SDK_DebugCmd*) = recordRegistration;
    std::memcpy(arg + 8, &reg, sizeof reg);
    EXPECT_EQ(0, BUSINESS_IDS_Result_Control(nullptr, 2, arg));
    ASSERT_EQ(1, g_registrations);
    EXPECT_STREQ("ids_result", g_registered.name);
    ASSERT_EQ(&IDS_Inner_Debug, g_registered.func);

    // The second word is compared in full: "helpx" and an empty word are not taken for "help".
    // They get the message first and then the same list.
    struct Case {
        std::vector<std::string> words;
        bool unsupported;
    } cases[] = {{{"ids_result"}, false},
                 {{"ids_result", "help"}, false},
                 {{"ids_result", "helpx"}, true},
                 {{"ids_result", ""}, true}};
    const int before = zvpipe::GetDefaultLogLevel();
    for (Case& c : cases) {
        SCOPED_TRACE(c.words.size() > 1 ? "[" + c.words[1] + "]" : "alone");
        std::vector<char*> argv;
        for (auto& w : c.words) argv.push_back(w.data());
        const size_t said = m_log.Count("Unsupport debug cmd: ");
        // The help list goes to standard output and the message about an unknown word to the log,
        // so the two are checked separately. The capture has to end before the next round starts a
        // new one.
        testing::internal::CaptureStdout();
        const int32_t rc = g_registered.func(static_cast<int32_t>(argv.size()), argv.data());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(0, rc);
        EXPECT_NE(std::string::npos, out.find("| ids_result debug command list:\n|  0: help --> "
                                              "show help info\n|  1: loglevel --> set loglevel\n"))
            << out;
        EXPECT_NE(std::string::npos, out.find("used by bit or, `-1` print all, `0`\n")) << out;
        EXPECT_EQ(said + (c.unsupported ? 1 : 0), m_log.Count("Unsupport debug cmd: "));
        EXPECT_EQ(before, zvpipe::GetDefaultLogLevel());
    }
    EXPECT_TRUE(m_log.Contains("Unsupport debug cmd: helpx")) << m_log.text();
}

}  // namespace
