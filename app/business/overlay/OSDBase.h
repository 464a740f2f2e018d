// One overlay item: one field of a snapshot's overlay text (the capture time, the plate number,
// a person's coat colour ...). Every item class has an overlay type number; the overlay manager
// of a channel owns one instance of each and asks it for its text in the configured order.
//
// A text request is setPictureKind, setOsdConfig with the picture's overlay section, then
// getOSDString with the event's "Data" and "ExtraData"; request() runs the three under the item's
// own lock, which reloadTexts() takes as well, so a language change never rewrites the texts an
// item caches while another thread formats with them.
//
// The layout flag of a channel says how the channel's event documents are laid out: 0 the
// traffic layout (persons in "HumanBody"/"HumanFace", bare values), 1 the object-detection
// layout (the first element of "NonMotor" or "Objects", "label:value" texts). It is process
// state, set by the snapshot builders before they ask for texts, and stays as last set.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Intelli {

enum {
    osdLayoutTraffic = 0,
    osdLayoutObjectDetect = 1,
    osdLayoutFlagCount = 32,  // channels of the layout flag table
};

enum {
    osdPictureMerged = 1,
    osdPictureKind2 = 2,
    osdPictureKind3 = 3,
    osdPicturePreAlarm = 4,
};

class COSDBase {
public:
    explicit COSDBase(int channel);
    virtual ~COSDBase();
    COSDBase(const COSDBase&) = delete;
    COSDBase& operator=(const COSDBase&) = delete;

    // Appends the item's text (callers pass text empty); nothing when there is nothing to show.
    virtual void getOSDString(std::string& text, const Json::Value& data,
                              const Json::Value& extraData) = 0;
    // The overlay section of the picture, before every getOSDString.
    virtual void setOsdConfig(const Json::Value& section);
    // Rebuilds the texts the item caches from the language tables.
    virtual void reloadLanguage();
    virtual bool isPreAlarmPicture();
    virtual bool isMergePicture();
    virtual bool isPictureKind2();
    virtual bool isNotMergePicture();
    virtual bool isPictureKind3();

    void setPictureKind(uint32_t kind);
    // The layout flag of the item's channel (0 for a channel outside the table).
    uint32_t getChannelFlag();
    // False, with a warning, for a channel outside the table.
    static bool setChannelFlag(unsigned channel, int value);

    // One whole text request, serialised with the other requests and reloads of this item.
    void request(std::string& text, uint32_t pictureKind, const Json::Value& section,
                 const Json::Value& data, const Json::Value& extraData);
    // reloadLanguage, serialised the same way.
    void reloadTexts();

protected:
    int32_t m_channel;
    uint32_t m_pictureKind;

private:
    Infra::CMutex m_requestMutex;
};

}  // namespace Intelli
}  // namespace Zorvan
