#include "app/anls/SceneNode.h"

#include "app/anls/AnlsLog.h"
#include "app/anls/AnlsService.h"
#include "app/dsp/anls_cfg.h"
#include "app/dsp/dsp_core.h"

namespace anls {

int CSceneNode::init(uint32_t channel, void* user, IVF_EvtHandler handler) {
    m_channel = channel;
    IVF_NODE_PARAM np{};
    np.user = user;
    np.OpEvtHandler = handler;
    if (IVF_nodeCreate(&np, &m_node) != 0) {
        m_node = nullptr;
        return -1;
    }
    return 0;
}

void CSceneNode::deinit() {
    if (m_node != nullptr) IVF_nodeDelete(m_node);
    m_node = nullptr;
}

int CSceneNode::executeSys(uint32_t tag, void* msg, uint32_t len, int32_t* result) {
    int rc = cmdExecute(m_node, tag, msg, len);
    *result = static_cast<IVF_CMD_HDR*>(msg)->result;
    return rc;
}

int CSceneNode::remove(bool bindChip, Release release, int32_t* code) {
    ANLS_IVA_KEY key{m_channel, m_algType};
    ANLS_SVC_CFG cfg{};
    if (ANLS_svcCfgGetByIva(&key, &cfg) != 0 || IVF_nodeUnBindAll(m_node) != 0 ||
        (bindChip && cfg.chip != 0 && IVF_nodeBindSysNode(m_node, cfg.chip) != 0)) {
        ANLS_ASSERT_LOG();
        return kFailed;
    }
    ANLS_INFO("delete --- chn:%u scene:%u\n", m_channel, m_algType);
    Cmd<SI_IDLT_BODY> msg;
    msg.body.chnId = m_channel;
    msg.body.sceneType = m_algType;
    if (executeSys(SI_TAG_IDLT, &msg, sizeof msg.body, code) != 0) {
        ANLS_ASSERT_LOG();
        return kFailed;
    }
    if (*code != 0) return kRefused;
    std::lock_guard<std::mutex> scene(m_sceneLock);
    if (m_service != nullptr && release != nullptr) release(m_service);
    m_service = nullptr;
    ANLS_INFO("Alg Detach:[%u]\n", m_algType);
    m_algType = 255;
    return kOk;
}

int CSceneNode::create(uint32_t type, bool bindChip, int32_t* code) {
    ANLS_IVA_KEY key{m_channel, type};
    ANLS_SVC_CFG cfg{};
    if (ANLS_svcCfgGetByIva(&key, &cfg) != 0 || IVF_nodeFlush(m_node) != 0 ||
        (bindChip && cfg.chip != 0 && IVF_nodeBindSysNode(m_node, cfg.chip) != 0)) {
        ANLS_ASSERT_LOG();
        return kFailed;
    }
    ANLS_INFO("create --- chn:%u scene:%u\n", m_channel, type);
    Cmd<SI_ICRT_BODY> msg;
    msg.body.chnId = m_channel;
    msg.body.sceneType = type;
    if (executeSys(SI_TAG_ICRT, &msg, sizeof msg.body, code) != 0) {
        ANLS_ASSERT_LOG();
        return kFailed;
    }
    if (*code != 0) return kRefused;
    // From here the core has a service: every failure takes it back, so nothing is left running
    // for a scene this node does not hold.
    auto undo = [&]() {
        IVF_nodeUnBindAll(m_node);
        Cmd<SI_IDLT_BODY> del;
        del.body.chnId = m_channel;
        del.body.sceneType = type;
        int32_t r = 0;
        if (executeSys(SI_TAG_IDLT, &del, sizeof del.body, &r) != 0 || r != 0)
            ANLS_ERR("scene %u of channel %u could not be taken back\n", type, m_channel);
        return kFailed;
    };
    if (msg.body.bAnswered == 0 || IVF_nodeBind(m_node, SI_ICRT_SRV_NODE_ID(&msg.body)) != 0) {
        ANLS_ASSERT_LOG();
        return undo();
    }
    ANLS_IF_CREATOR creator = nullptr;
    if (ANLS_ifGet(cfg.ifIndex, &creator) != 0 || creator == nullptr) {
        ANLS_ERR("no service interface in slot %u for scene %u\n", cfg.ifIndex, type);
        return undo();
    }
    ANLS_SVC_PARAM param{type};
    void* obj = nullptr;
    if (creator(m_node, &obj, &param) != 0 || obj == nullptr) {
        ANLS_ASSERT_LOG();
        return undo();
    }
    std::lock_guard<std::mutex> scene(m_sceneLock);
    m_service = obj;
    m_algType = type;
    ANLS_INFO("Alg Attach:[%u]\n", type);
    return kOk;
}

}  // namespace anls
