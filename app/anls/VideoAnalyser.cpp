#include "app/anls/VideoAnalyser.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/anls/AnalyseManager.h"
#include "app/anls/AnlsLog.h"
#include "app/anls/PacketCopy.h"
#include "app/dsp/anls_cfg.h"
#include "app/dsp/dsp_core.h"
#include "app/dsp/ivf_debug.h"

namespace anls {

// The method table of every analyser (videoAnalyse.cpp); priv, getPacket and the second table are
// set per analyser.
void fillAnalyserTable(VideoAnalyser* t, VideoAnalyserEx* ex);
int analyserGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* packet);

namespace {

// How long the debug console waits for an analyser that is busy with a command.
constexpr auto kConsoleWait = std::chrono::seconds(2);

int consoleEntry(int argc, char** argv, void* user) {
    CVideoAnalyser* a = CVideoAnalyser::of(static_cast<VideoAnalyser*>(user));
    return a == nullptr ? -1 : a->console(argc, argv);
}

}  // namespace

CVideoAnalyser* CVideoAnalyser::of(VideoAnalyser* thiz) {
    if (thiz == nullptr) {
        ANLS_ERR("paramter is NULL!\n");
        return nullptr;
    }
    if (thiz->priv == nullptr) {
        ANLS_ERR("thiz->priv is NULL!\n");
        return nullptr;
    }
    return static_cast<CVideoAnalyser*>(thiz->priv);
}

void CVideoAnalyser::setDeliveryMode() {
    uint32_t type = CAnalyseManager::instance().cfg().notRealTimeMode;
    bool callbacks = type != 0 && (desc.callback != nullptr || desc.cbRealTime != nullptr);
    table->getPacket = callbacks ? nullptr : analyserGetPacket;
}

int CVideoAnalyser::create(const VideoAnalyseDesc* desc, VideoAnalyser** out) {
    if (desc == nullptr || out == nullptr) {
        ANLS_ERR("Paramter is NULL!\n");
        return -1;
    }
    ANLS_INFO("To createVideoAnalyser chn:%d useExistFlag:%d\n", desc->channel,
              static_cast<int>(desc->useExistFlag));
    int chnNum = getVideoAnalyseChannels();
    if (desc->channel < 0 || chnNum < 0 || desc->channel >= chnNum) {
        ANLS_ERR("Channel(%d) is out of range(%u)!\n", desc->channel,
                 static_cast<unsigned>(chnNum < 0 ? 0 : chnNum));
        return -1;
    }
    CAnalyseManager& mgr = CAnalyseManager::instance();
    std::unique_lock<std::mutex> lock(mgr.mutex());
    if (!mgr.initialised()) {
        ANLS_ASSERT_LOG();
        return -1;
    }
    if (desc->useExistFlag != 0) {
        CVideoAnalyser* a = mgr.findByChannel(static_cast<uint32_t>(desc->channel));
        if (a != nullptr) {
            ++a->refCount;
            a->pin();
            lock.unlock();
            if (desc->cbRealTime != nullptr && desc->cbNotRealTime != nullptr) {
                std::lock_guard<std::mutex> scene(a->sceneMutex);
                a->desc = *desc;
                a->setDeliveryMode();
            }
            *out = a->table;
            a->unpin();
            ANLS_INFO("VideoAnalyser channel(%u) be created! Use existing success.\n", a->channel);
            return 0;
        }
    }
    if (mgr.liveNum() >= mgr.cfg().analyserNum) {
        ANLS_ERR("Can't Create Analyser any more[%d, %d]!\n", static_cast<int>(mgr.liveNum()),
                 static_cast<int>(mgr.cfg().analyserNum));
        return -1;
    }
    auto* a = new (std::nothrow) CVideoAnalyser();
    auto* table = static_cast<VideoAnalyser*>(OSA_memUCallocAlign(sizeof(VideoAnalyser), 0));
    auto* ex = static_cast<VideoAnalyserEx*>(OSA_memUCallocAlign(sizeof(VideoAnalyserEx), 0));
    auto fail = [&]() {
        ANLS_ASSERT_LOG();
        if (a != nullptr && a->node != nullptr) IVF_nodeDelete(a->node);
        delete a;
        OSA_memUFree(table);
        OSA_memUFree(ex);
        return -1;
    };
    if (a == nullptr || table == nullptr || ex == nullptr) return fail();
    a->desc = *desc;
    a->channel = static_cast<uint32_t>(desc->channel);
    a->table = table;
    a->tableEx = ex;
    a->serial = mgr.nextSerial();
    IVF_NODE_PARAM np{};
    np.user = a;
    np.OpEvtHandler = &CVideoAnalyser::onMessage;
    if (IVF_nodeCreate(&np, &a->node) != 0) {
        a->node = nullptr;
        return fail();
    }
    fillAnalyserTable(table, ex);
    table->priv = a;
    table->videoanalyserEx = ex;
    a->setDeliveryMode();
    int slot = mgr.addAnalyser(a);
    if (slot < 0) return fail();
    a->index = static_cast<uint32_t>(slot);
    std::snprintf(a->consoleName, sizeof a->consoleName, "%s_%d_%d", "videoAnalyse",
                  static_cast<int>(a->channel), slot);
    *out = table;
    ANLS_INFO("Video analyser channel(%u) index(%u) OK!\n", a->channel, a->index);
    lock.unlock();
    IVF_DEBUG_ITEM item{};
    std::snprintf(item.dbgName, sizeof item.dbgName, "%s", a->consoleName);
    item.user = table;
    item.dbgType = 1;
    item.debugCmdFunc = consoleEntry;
    if (IVF_debugRegister(&item) != 0) ANLS_ASSERT_LOG();  // the analyser works without its console
    return 0;
}

int CVideoAnalyser::executeSys(uint32_t tag, void* msg, uint32_t len, int32_t* result) {
    int rc = cmdExecute(node, tag, msg, len);
    *result = static_cast<IVF_CMD_HDR*>(msg)->result;
    return rc;
}

int CVideoAnalyser::deleteScene(bool forRelease) {
    ANLS_IVA_KEY key{channel, algType};
    ANLS_SVC_CFG cfg{};
    if (ANLS_svcCfgGetByIva(&key, &cfg) != 0 || IVF_nodeUnBindAll(node) != 0) {
        ANLS_ASSERT_LOG();
        return -1;
    }
    if (!forRelease && cfg.chip != 0 && IVF_nodeBindSysNode(node, cfg.chip) != 0) {
        ANLS_ASSERT_LOG();
        return -1;
    }
    ANLS_INFO("delete --- chn:%u scene:%u\n", channel, algType);
    Cmd<SI_IDLT_BODY> msg;
    msg.body.chnId = channel;
    msg.body.sceneType = algType;
    int32_t result = 0;
    if (executeSys(SI_TAG_IDLT, &msg, sizeof msg.body, &result) != 0) {
        ANLS_ASSERT_LOG();
        return -1;
    }
    if (result != 0) {
        ANLS_ERR("Create intelligent scene failed !!!\n");
        return -1;
    }
    {
        std::lock_guard<std::mutex> scene(sceneMutex);
        VideoAnalyser* svc = service;
        if (svc != nullptr && (svc->release == nullptr || svc->release(svc) != 0))
            ANLS_ASSERT_LOG();
        service = nullptr;
        if (forRelease) ANLS_INFO("Alg Detach:[%u]\n", algType);
        algType = ANLS_SCENE_NONE;
    }
    if (!forRelease) malloc_trim(0);
    return 0;
}

int CVideoAnalyser::createScene(const void* scene, uint32_t type) {
    ANLS_IVA_KEY key{channel, type};
    ANLS_SVC_CFG cfg{};
    if (ANLS_svcCfgGetByIva(&key, &cfg) != 0 || IVF_nodeFlush(node) != 0) {
        ANLS_ASSERT_LOG();
        return -1;
    }
    if (cfg.chip != 0 && IVF_nodeBindSysNode(node, cfg.chip) != 0) {
        ANLS_ASSERT_LOG();
        return -1;
    }
    Cmd<SI_ICRT_BODY> msg;
    msg.body.chnId = channel;
    msg.body.sceneType = type;
    uint64_t mask = 0;
    if (type == 0 || type == 17) {
        mask = anls::readAt<uint64_t>(scene, ANLS_SCENE_MASK_OFFSET);
    } else if (type == 37) {
        const void* ext = anls::readAt<const void*>(scene, ANLS_SCENE_EXT_OFFSET);
        mask = ext == nullptr ? 0 : anls::readAt<uint32_t>(ext, 0);
    }
    msg.body.sceneMask = mask;
    ANLS_INFO("Scene mask: %#llx\n", static_cast<unsigned long long>(mask));
    ANLS_INFO("create --- chn:%u scene:%u\n", channel, type);
    int32_t result = 0;
    if (executeSys(SI_TAG_ICRT, &msg, sizeof msg.body, &result) != 0) {
        ANLS_ASSERT_LOG();
        return -1;
    }
    if (result != 0) {
        ANLS_ERR("CMD_TYPE_ICRT error\n");
        return -1;
    }
    // From here the core has a service for this analyser: every failure takes it back with
    // "IDLT", so nothing is left running for a scene the analyser does not have.
    auto undo = [&]() {
        IVF_nodeUnBindAll(node);
        if (cfg.chip != 0) IVF_nodeBindSysNode(node, cfg.chip);
        Cmd<SI_IDLT_BODY> del;
        del.body.chnId = channel;
        del.body.sceneType = type;
        int32_t r = 0;
        if (executeSys(SI_TAG_IDLT, &del, sizeof del.body, &r) != 0 || r != 0)
            ANLS_ERR("Create intelligent scene failed !!!\n");
        return -1;
    };
    if (msg.body.bAnswered == 0 || IVF_nodeBind(node, SI_ICRT_SRV_NODE_ID(&msg.body)) != 0) {
        ANLS_ASSERT_LOG();
        return undo();
    }
    ANLS_IF_CREATOR creator = nullptr;
    if (ANLS_ifGet(cfg.ifIndex, &creator) != 0) {
        ANLS_ASSERT_LOG();
        return undo();
    }
    if (creator == nullptr) {
        // A configuration that names an interface nobody filled in.
        ANLS_ERR("no service interface in slot %u for scene %u\n", cfg.ifIndex, type);
        return undo();
    }
    ANLS_SVC_PARAM param{type};
    {
        std::lock_guard<std::mutex> lock(sceneMutex);
        algType = type;
        void* obj = nullptr;
        if (creator(node, &obj, &param) == 0 && obj != nullptr) {
            service = static_cast<VideoAnalyser*>(obj);
            return 0;
        }
        algType = ANLS_SCENE_NONE;
    }
    ANLS_ASSERT_LOG();
    return undo();
}

int CVideoAnalyser::setScene(const void* scene) {
    if (scene == nullptr) {
        ANLS_ERR("thiz:%p, scene:%p!\n", static_cast<void*>(table), scene);
        return -1;
    }
    uint32_t type = anls::readAt<uint8_t>(scene, ANLS_SCENE_TYPE_OFFSET);
    ANLS_INFO("set [%d] scene->type:%u, before algType:%u\n", static_cast<int>(index), type,
              algType);
    CAnalyseManager& mgr = CAnalyseManager::instance();
    uint32_t coprocFlag;
    uint64_t word;
    {
        std::lock_guard<std::mutex> lock(mgr.mutex());
        coprocFlag = mgr.cfg().coprocFlag;
        word = type == ANLS_SCENE_NONE ? 0 : mgr.cfg().supportScene[type / 64];
    }
    if (type != ANLS_SCENE_NONE) {
        if (((word >> (type % 64)) & 1u) == 0) {
            ANLS_ERR("scene channel mask (%d, %d, %llu)!\n", static_cast<int>(type),
                     static_cast<int>(type / 64), static_cast<unsigned long long>(word));
            return -1;
        }
    }
    if (checkCoprocessor(coprocFlag, "ANLS_setScene") != 0) return -1;
    std::lock_guard<std::timed_mutex> lock(mutex);
    int rc = 0;
    auto finished = [&](int r) {
        ANLS_INFO("ANLS_setScene Finished\n");
        return r;
    };
    if (algType != ANLS_SCENE_NONE && algType != type) {
        if (deleteScene(false) != 0) return finished(-1);
    }
    if (type != ANLS_SCENE_NONE && algType != type) {
        if (createScene(scene, type) != 0) return finished(-1);
    }
    VideoAnalyser* svc = service;
    if (svc != nullptr && svc->setScene != nullptr) {
        rc = svc->setScene(svc, scene);
        if (rc != 0) {
            ANLS_ERR("analysers[%u] setScene error!!!\n", index);
            return finished(rc);
        }
    }
    if (svc != nullptr) {
        ANLS_SVC_HEAD* head = svcHead(svc);
        if (head != nullptr && head->loadFeatureLib != nullptr) {
            std::lock_guard<std::mutex> m(mgr.mutex());
            uint32_t n = mgr.featureLibCount();
            if (n > ANLS_FEATURE_LIB_CACHE) {
                ANLS_WARN(
                    "analysers[%u] %u feature libraries given, only %u are kept: none replayed\n",
                    index, n, ANLS_FEATURE_LIB_CACHE);
            } else if (n != 0 && head->loadFeatureLib(svc, mgr.featureLib(), n) != 0) {
                ANLS_ERR("analysers[%u] loadFeatureLib error!!!\n", index);
            }
        }
        if (svc->setVideoSource != nullptr) {
            rc = svc->setVideoSource(svc, channel);
            if (rc != 0) ANLS_ERR("analysers[%u] setVideoSource error!!!\n", index);
        }
    }
    return finished(rc);
}

int CVideoAnalyser::sendEnable(uint32_t enable) {
    Cmd<uint32_t> msg;
    msg.body = enable;
    int32_t result = 0;
    int rc = executeSys(IVF_TAG('I', 'V', 'E', 'N'), &msg, sizeof msg.body, &result);
    if (rc != 0 || result != 0) {
        ANLS_ERR("IVF_nodeExecute(IVEN) failed!\n");
        return rc != 0 ? -1 : result;
    }
    return 0;
}

int CVideoAnalyser::start(bool enable) {
    const char* word = enable ? "start" : "stop";
    ANLS_INFO(">>>>> %s channel_ID[%d] algType:[%d]\n", word, static_cast<int>(channel),
              static_cast<int>(algType));
    std::lock_guard<std::timed_mutex> lock(mutex);
    if (!hasScene()) {
        ANLS_ERR("algType err!\n");
        return -1;
    }
    ANLS_SVC_HEAD* head = svcHead(service);
    if (head == nullptr) {
        ANLS_ERR("thiz->priv is NULL!\n");
        return -1;
    }
    head->enable = enable ? 1 : 0;
    int rc = sendEnable(enable ? 1 : 0);
    if (rc != 0) return rc;
    auto fn = enable ? service->start : service->stop;
    if (fn != nullptr) {
        rc = fn(service);
        if (rc != 0) ANLS_ERR("analysers[%u] %s error!!!\n", index, word);
    }
    if (rc == 0 && ANLS_updateAnalyserState() != 0)
        ANLS_ERR("analysers[%u] ANLS_updateAnalyserState failed!\n", index);
    ANLS_INFO("<<<<< %s channel_ID[%d] algType:[%d] done.\n", word, static_cast<int>(channel),
              static_cast<int>(algType));
    return rc;
}

int CVideoAnalyser::setFormat(const void* format) {
    if (format == nullptr) {
        ANLS_ERR("paramter is NULL!\n");
        return -1;
    }
    std::lock_guard<std::timed_mutex> lock(mutex);
    if (!hasScene() || svcHead(service) == nullptr) {
        ANLS_ERR("algType err!\n");
        return 0;
    }
    struct Sfmt {
        uint32_t width, height;
        uint8_t mirror, flip, flag, zero;
    };
    Cmd<Sfmt> msg;
    msg.body.width = anls::readAt<uint32_t>(format, ANLS_FORMAT_WIDTH_OFFSET);
    msg.body.height = anls::readAt<uint32_t>(format, ANLS_FORMAT_HEIGHT_OFFSET);
    msg.body.mirror = anls::readAt<uint8_t>(format, ANLS_FORMAT_MIRROR_OFFSET);
    msg.body.flip = anls::readAt<uint8_t>(format, ANLS_FORMAT_FLIP_OFFSET);
    msg.body.flag = anls::readAt<uint8_t>(format, ANLS_FORMAT_ROTATE_OFFSET);
    ANLS_INFO("set video format, width:%d, height:%d, flip:%d, mirror:%d.\n",
              static_cast<int>(msg.body.width), static_cast<int>(msg.body.height), msg.body.flip,
              msg.body.mirror);
    int rc = cmdPost(node, IVF_TAG('S', 'F', 'M', 'T'), &msg, sizeof msg.body);
    if (rc == 0)
        ANLS_INFO("ANLS_setVideoFormat Success.\n");
    else
        ANLS_ERR("IVF_nodeExecute(SFMT) failed!\n");
    return rc;
}

int CVideoAnalyser::getServiceParam(uint64_t* out) {
    if (out == nullptr) {
        ANLS_ERR("paramter is NULL!\n");
        return -1;
    }
    std::lock_guard<std::timed_mutex> lock(mutex);
    if (!hasScene()) {
        ANLS_ERR("algType err!\n");
        return -1;
    }
    ANLS_IVA_KEY key{channel, algType};
    ANLS_SVC_CFG cfg{};
    if (ANLS_svcCfgGetByIva(&key, &cfg) != 0) {
        ANLS_ASSERT_LOG();
        return -1;
    }
    // The configuration's 16-bit parameter word: the low 16 bits of its scene parameter.
    *out = static_cast<uint64_t>(cfg.sceneParam) & 0xffffu;
    if (service->getServiceParam != nullptr) return service->getServiceParam(service, out);
    return 0;
}

bool CVideoAnalyser::stateOf(ANLS_ANALYSER_STATE& st) {
    ANLS_SVC_HEAD* head = svcHead(service);
    if (service == nullptr) return false;
    std::memset(&st, 0, sizeof st);
    st.index = index;
    st.enable = head == nullptr ? 0 : head->enable;
    st.algType = algType;
    st.channel = channel;
    return true;
}

int CVideoAnalyser::release() {
    ANLS_INFO("%s\n", "ANLS_release");
    CAnalyseManager& mgr = CAnalyseManager::instance();
    {
        std::lock_guard<std::mutex> lock(mgr.mutex());
        if (refCount > 1) {
            --refCount;
            return 0;
        }
        mgr.removeAnalyser(this);
    }
    // Nobody finds it through the table any more; wait for those that already did.
    while (pins.load() != 0) OSA_msleep(1);
    if (IVF_debugUnRegister(consoleName) != 0) ANLS_ERR("IVF_debugUnRegister fail!\n");
    {
        std::lock_guard<std::timed_mutex> lock(mutex);
        if (algType != ANLS_SCENE_NONE) deleteScene(true);
    }
    IVF_nodeDelete(node);
    node = nullptr;
    OSA_memUFree(tableEx);
    table->priv = nullptr;
    OSA_memUFree(table);
    delete this;
    mgr.deinit();
    return 0;
}

int CVideoAnalyser::console(int argc, char** argv) {
    std::unique_lock<std::timed_mutex> lock(mutex, kConsoleWait);
    if (!lock.owns_lock()) {
        ANLS_ERR("analysers[%u] busy, console command not run\n", index);
        return -1;
    }
    ANLS_INFO("VideoAnalyser chn(%u) index(%u) algType[%u]\n", channel, index, algType);
    // Both commands take at least one word after their own; alone they print the help.
    if (argc > 1 && argv != nullptr && argv[0] != nullptr) {
        if (std::strcmp(argv[0], "print") == 0) {
            printLevel = std::atoi(argv[1]);
            ANLS_INFO("set print level (%d)!!!\n", printLevel);
            return 0;
        }
        if (std::strcmp(argv[0], "console") == 0) {
            if (service == nullptr || service->console == nullptr) {
                ANLS_ERR("pPriv->analyser or pPriv->analyser->console is NULL\n");
                return -1;
            }
            if (service->console(service, argc - 1, argv + 1) != 0) {
                ANLS_ERR("analysers[%u] console error!!!\n", index);
                return -1;
            }
            return 0;
        }
    }
    static const char* const kHelp[] = {
        "help info:",
        "-----------------------------------------------------",
        "print   [level] : set debug info level, level[0, 1, 2, 3]",
        "console [help]  : pPriv->analyser->console",
        "-----------------------------------------------------",
    };
    printHelp(kHelp, sizeof kHelp / sizeof kHelp[0], 0);
    return 0;
}

int CVideoAnalyser::onMessage(uint32_t, void* user, void* payload, IVF_MSG_HDR* hdr) {
    auto* self = static_cast<CVideoAnalyser*>(user);
    auto* cmd = static_cast<IVF_CMD_HDR*>(payload);
    if (self == nullptr || cmd == nullptr || hdr == nullptr || hdr->length < sizeof(IVF_CMD_HDR))
        return -1;
    if (cmd->tag != SI_TAG_IRST) {
        ANLS_DBG("analysers[%u] message %s ignored\n", self->index, TagText(cmd->tag).text);
        return 0;
    }
    self->handleResult(cmd, hdr->length);
    return 0;
}

void CVideoAnalyser::handleResult(IVF_CMD_HDR* cmd, uint32_t msgLen) {
    // The body is {uint32 total, uint32 offset, block}: its own length must agree with the
    // message, or the block is not opened.
    uint8_t* body = reinterpret_cast<uint8_t*>(cmd + 1);
    uint32_t room = msgLen - static_cast<uint32_t>(sizeof(IVF_CMD_HDR));
    uint32_t total = 0;
    if (cmd->bodyLen < 8 || cmd->bodyLen > room ||
        (std::memcpy(&total, body, 4), total != cmd->bodyLen)) {
        ANLS_ERR("[%d] result message of %u bytes refused\n", static_cast<int>(index),
                 cmd->bodyLen);
        return;
    }
    std::lock_guard<std::mutex> lock(sceneMutex);
    if (!hasScene()) {
        ANLS_WARN("No algType !\n");
        return;
    }
    ANLS_SVC_HEAD* head = svcHead(service);
    if (head == nullptr || head->onResult == nullptr) {
        ANLS_ASSERT_LOG();
        return;
    }
    if (head->onResult(service, body) != 0)
        ANLS_ERR("[%d] getPacket error!\n", static_cast<int>(index));
    if (table->getPacket != nullptr) return;  // the application polls
    VideoAnalysePacket packet;
    std::memset(&packet, 0, sizeof packet);
    head->packetFlags = 0;
    if (service->getPacket == nullptr || service->getPacket(service, &packet) != 0) {
        ANLS_ERR("[%d] getPacket error!\n", static_cast<int>(index));
        return;
    }
    if (desc.callback != nullptr && packet.resultData != nullptr) {
        ANLS_LOG(OSA_LOG_DBG, "algType:%d pPriv->desc.callback:%p\n", static_cast<int>(algType),
                 reinterpret_cast<void*>(desc.callback));
        if (desc.callback(desc.user, &packet) != 0) ANLS_ERR("desc.callback error!\n");
    }
    if (desc.cbRealTime != nullptr && (head->packetFlags & ANLS_PACKET_RT) != 0) {
        ANLS_LOG(OSA_LOG_DBG, "algType:%d pPriv->desc.cbRealTime:%p\n", static_cast<int>(algType),
                 reinterpret_cast<void*>(desc.cbRealTime));
        if (desc.cbRealTime(desc.user, &packet) != 0) ANLS_ERR("desc.cbRealTime error!\n");
    }
    if (desc.cbNotRealTime != nullptr && (head->packetFlags & ANLS_PACKET_NRT) != 0)
        deliverNotRealTime(packet);
}

void CVideoAnalyser::deliverNotRealTime(const VideoAnalysePacket& packet) {
    CAnalyseManager& mgr = CAnalyseManager::instance();
    if (!mgr.hasNrt()) {
        snapDone(node, algType, &packet);
        return;
    }
    uint32_t slow = mgr.timeCostExcedCount().load();
    if (slow > 4) {
        ANLS_WARN("timeCostExcedCount:%u, dataQueCount:%u!!!\n", slow,
                  static_cast<unsigned>(mgr.busyCount()));
        mgr.timeCostExcedCount() = 0;
    }
    uint8_t* buf = mgr.takeFreeBuffer();
    if (buf == nullptr) {
        ANLS_WARN("no buffer, just drop this packet, frameSeq:%lu\n",
                  static_cast<unsigned long>(packet.frameSeq));
        snapDone(node, algType, &packet);
        return;
    }
    ANLS_SVC_HEAD* head = svcHead(service);
    VideoAnalysePacket src = packet;
    if (head->prepareNonRealTime != nullptr && head->prepareNonRealTime(service, &src) != 0) {
        ANLS_ASSERT_LOG();
        mgr.giveFreeBuffer(buf);
        snapDone(node, algType, &packet);
        return;
    }
    auto* nrt = reinterpret_cast<NrtHead*>(buf);
    std::memset(buf, 0, sizeof(NrtHead));
    nrt->node = node;
    nrt->algType = algType;
    nrt->serial = serial;
    nrt->desc = desc;
    CPacketCopier copier(buf, mgr.packetSize(), sizeof(NrtHead));
    if (!copier.copy(src, nrt->packet, algType)) {
        // Delivered cut, a packet would mislead the application: it is dropped like one
        // without a free buffer.
        ANLS_WARN("packet of frameSeq:%lu dropped, its copy passes %u bytes\n",
                  static_cast<unsigned long>(packet.frameSeq), mgr.packetSize());
        mgr.giveFreeBuffer(buf);
        snapDone(node, algType, &packet);
        return;
    }
    if (mgr.putBusy(buf) != 0) {
        ANLS_ASSERT_LOG();
        mgr.giveFreeBuffer(buf);
        snapDone(node, algType, &packet);
    }
}

}  // namespace anls
