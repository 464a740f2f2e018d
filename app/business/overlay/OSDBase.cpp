/*
 * Holds the state that overlay items share and runs one text request at a time per item. A request
 * stores the picture kind, hands over the overlay section and then asks for the text, so the kind
 * tests answer for the request in progress. The layout flags sit in one table indexed by channel,
 * under a lock that is taken inside an item's own lock, never the other way round here.
 */
#include "app/business/overlay/OSDBase.h"

#include "app/analyser/FrameworkLog.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

namespace {

// The overlay lock and the layout flags of the whole process.
Infra::CMutex& overlayMutex() {
    // Allocated once and never deleted, so the lock stays usable while other static objects are
    // destroyed at exit.
    static Infra::CMutex* mutex = new Infra::CMutex;
    return *mutex;
}

uint32_t g_layoutFlags[osdLayoutFlagCount] = {};

}  // namespace

COSDBase::COSDBase(int channel) : m_channel(channel), m_pictureKind(0) {}

COSDBase::~COSDBase() = default;

void COSDBase::setOsdConfig(const Json::Value&) {}

void COSDBase::reloadLanguage() {}

bool COSDBase::isPreAlarmPicture() {
    return m_pictureKind == osdPicturePreAlarm;
}

bool COSDBase::isMergePicture() {
    return m_pictureKind == osdPictureMerged;
}

bool COSDBase::isPictureKind2() {
    return m_pictureKind == osdPictureKind2;
}

bool COSDBase::isNotMergePicture() {
    return !isMergePicture();
}

bool COSDBase::isPictureKind3() {
    return m_pictureKind == osdPictureKind3;
}

void COSDBase::setPictureKind(uint32_t kind) {
    m_pictureKind = kind;
}

uint32_t COSDBase::getChannelFlag() {
    if (m_channel < 0 || m_channel >= osdLayoutFlagCount) return osdLayoutTraffic;
    Infra::CGuard guard(overlayMutex());
    return g_layoutFlags[m_channel];
}

bool COSDBase::setChannelFlag(unsigned channel, int value) {
    if (channel >= osdLayoutFlagCount) {
        APP_WARN("appwarn COSDBase::setChannelFlag The channel[%u] is illegal!\n", channel);
        return false;
    }
    Infra::CGuard guard(overlayMutex());
    g_layoutFlags[channel] = static_cast<uint32_t>(value);
    return true;
}

void COSDBase::request(std::string& text, uint32_t pictureKind, const Json::Value& section,
                       const Json::Value& data, const Json::Value& extraData) {
    // Held over all three steps, because the picture kind and section are kept in the item and a
    // second request would overwrite them before the text is made.
    Infra::CGuard guard(m_requestMutex);
    setPictureKind(pictureKind);
    setOsdConfig(section);
    getOSDString(text, data, extraData);
}

void COSDBase::reloadTexts() {
    Infra::CGuard guard(m_requestMutex);
    reloadLanguage();
}

}  // namespace Intelli
}  // namespace Zorvan
