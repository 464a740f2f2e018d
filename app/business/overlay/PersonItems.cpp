// The person items: human-body attributes, non-motor vehicles and their riders, faces. The
// traffic layout describes every element of "HumanBody" or "HumanFace" as a numbered list; the
// object-detection layout describes one object with "label:value".
#include <functional>
#include <string>
#include <vector>

#include "app/analyser/FrameworkLog.h"
#include "app/business/overlay/OSDBase.h"
#include "app/business/overlay/OSDCatalogue.h"
#include "app/business/overlay/OSDLayoutItem.h"
#include "app/business/overlay/OSDText.h"
#include "app/business/overlay/TrafficDefinitions.h"
#include "app/config/JsonAccess.h"

namespace Zorvan {
namespace Intelli {

using namespace OSDText;

namespace {

// The person items of the object-detection layout describe one object.
class CLayoutItem : public COSDLayoutItem {
public:
    using COSDLayoutItem::COSDLayoutItem;

protected:
    // Both layout hooks are final here, so a derived item supplies only trafficText and objectText
    // and cannot bypass the choice of the described object.
    std::string traffic(const Json::Value& data, const Json::Value&) final {
        return trafficText(data);
    }
    // The object is picked once for the derived items. The whole data is passed along as well,
    // because some items read members outside that object.
    std::string objectDetect(const Json::Value& data, const Json::Value&) final {
        return objectText(data, describedObject(data));
    }
    // Returns the complete text of the item for the traffic layout, which has no label in front.
    virtual std::string trafficText(const Json::Value& data) = 0;
    // Returns the text for the object-detection layout, including its label. The object may be a
    // null value, so an implementation has to cope with members that are not there.
    virtual std::string objectText(const Json::Value& data, const Json::Value& object) = 0;
};

// One piece per element of data[array] (the unknown word for an element without a piece).
std::string personPieces(const Json::Value& data, const char* array,
                         const std::function<bool(const Json::Value&, std::string&)>& piece) {
    // If the member is missing or is no array, pieces stays empty and numbered turns that into a
    // single unknown word.
    const Json::Value& persons = jsonMember(data, array);
    std::vector<std::string> pieces;
    if (persons.isArray()) {
        for (const Json::Value& person : persons) {
            // The text is fresh for each person because the callbacks may append to it. When a
            // callback returns false its text is dropped, but the person still takes a place, so
            // the numbers keep matching the array: with a value only for the second of two persons
            // the result is "[1]", the unknown word, then "[2]" and the value.
            std::string text;
            pieces.push_back(piece(person, text) ? text : unknownWord());
        }
    }
    return numbered(pieces);
}

// The field of list that the element's number selects.
bool listPiece(const Json::Value& person, const char* member, const std::string& list,
               std::string& out) {
    // A missing member fails silently, as an ordinary case; only a number that the list does not
    // cover is logged. The default of -1 can never select a field, since appendField refuses
    // negative numbers.
    const Json::Value& value = jsonMember(person, member);
    if (!present(value)) return false;
    const int n = jsonInt(value, -1);
    if (appendField(list, n, out)) return true;
    APP_WARN("appwarn parse typeValue:%d fail\n", n);
    return false;
}

std::string listPieces(const Json::Value& data, const char* array, const char* member,
                       const char* listKey) {
    // The list is translated once for all persons. The lambda may hold it by reference because
    // personPieces calls it only before returning.
    const std::string list = tr(listKey);
    return personPieces(data, array, [&](const Json::Value& person, std::string& out) {
        return listPiece(person, member, list, out);
    });
}

// A colour given as exactly four numbers selects a field of the plate colour list.
std::string colorPieces(const Json::Value& data, const char* member) {
    const std::string list = tr("&traffic_title.plate_color_type");
    return personPieces(data, "HumanBody", [&](const Json::Value& person, std::string& out) {
        const Json::Value& color = jsonMember(person, member);
        // An element without a four-number colour gets the unknown word without a warning. The
        // check comes first so that RGB2Color sees only colours of the expected size here.
        if (!color.isArray() || color.size() != 4) return false;
        // The code doubles as the field number in the translated list, so the order of the words
        // in that list must agree with the codes that RGB2Color returns.
        const int code = RGB2Color(color);
        if (appendField(list, code, out)) return true;
        APP_WARN("appwarn parse typeValue:%d fail\n", code);
        return false;
    });
}

// Only the label is a language key; value is printed as given, so callers translate it beforehand.
std::string labelled(const char* label, const std::string& value) {
    return tr(label) + ":" + value;
}

// Guards the asUInt calls below: JsonCpp reports an error when asked to convert a negative number
// or an unsuitable type, so items test the value first and fall back to a default.
bool isUnsigned(const Json::Value& value) {
    return value.isUInt();
}

// ---- human body ----------------------------------------------------------------------------

// Clothes code of the object-detection layout: only codes that pass the member's check count.
std::string clothesText(const Json::Value& value, bool upper) {
    if (!value.isNumeric()) return tr("&Unknown");
    unsigned code = jsonUInt(value);
    // The two members accept separate sets of codes, so a code that belongs to the other half of
    // the body is not named. For example, 3 gives "&ivs.Trousers" for the lower clothes, but
    // becomes 0 and then "&Unknown" for the upper ones. A lower code such as 18 passes the check
    // yet has no case, which also ends in "&Unknown".
    const bool passes = upper ? (code == 0 || code == 1 || code == 2 || code == 6)
                              : (code <= 18 && code != 1 && code != 2 && code != 6);
    if (!passes) code = 0;
    switch (code) {
        case 1:
            return tr("&ivs.LongSleeve");
        case 2:
        case 6:
            return tr("&ivs.ShortSleeve");
        case 5:
        case 8:
            return tr("&ivs.Dress");
        case 3:
            return tr("&ivs.Trousers");
        case 4:
        case 7:
            return tr("&ivs.Shorts");
        default:
            return tr("&Unknown");
    }
}

// The traffic text takes the code as a field number of the clothes list for every person, while
// the object text goes through the fixed switch in clothesText. The same code therefore depends on
// two separate tables, and a new code has to be added to both.
class CHumanUpClothes : public CLayoutItem {
public:
    using CLayoutItem::CLayoutItem;

protected:
    std::string trafficText(const Json::Value& data) override {
        return listPieces(data, "HumanBody", "UpClothes", "&traffic_title.clothes");
    }
    std::string objectText(const Json::Value&, const Json::Value& object) override {
        return labelled("&ivs.UpClothesType", clothesText(jsonMember(object, "UpClothes"), true));
    }
};

// Uses the same traffic list as the upper clothes, so that one list has to hold the words for both
// members.
class CHumanDownClothes : public CLayoutItem {
public:
    using CLayoutItem::CLayoutItem;

protected:
    std::string trafficText(const Json::Value& data) override {
        return listPieces(data, "HumanBody", "DownClothes", "&traffic_title.clothes");
    }
    std::string objectText(const Json::Value&, const Json::Value& object) override {
        return labelled("&ivs.DownClothesType",
                        clothesText(jsonMember(object, "DownClothes"), false));
    }
};

// The car colour list names the colour of the object-detection layout.
std::string objectColor(const char* label, const Json::Value& color) {
    std::string text = tr(label) + ":";
    // The label is written before the lookup. If the code has no field, appendField adds nothing,
    // so the text ends after the colon and the failure shows only in the log.
    const int code = RGB2Color(color);
    if (!appendListField("&traffic_title.car_color", code, text))
        APP_WARN("appwarn parse color:%d fail\n", code);
    return text;
}

// The two layouts name colours from different lists: the plate colour list for every person in the
// traffic layout, the car colour list for the single object.
class CHumanUpColor : public CLayoutItem {
public:
    using CLayoutItem::CLayoutItem;

protected:
    std::string trafficText(const Json::Value& data) override {
        return colorPieces(data, "UpperBodyColor");
    }
    std::string objectText(const Json::Value&, const Json::Value& object) override {
        return objectColor("&ivs.UpperBodyColor", jsonMember(object, "UpperBodyColor"));
    }
};

// Works like the upper colour, on "LowerBodyColor".
class CHumanDownColor : public CLayoutItem {
public:
    using CLayoutItem::CLayoutItem;

protected:
    std::string trafficText(const Json::Value& data) override {
        return colorPieces(data, "LowerBodyColor");
    }
    std::string objectText(const Json::Value&, const Json::Value& object) override {
        return objectColor("&ivs.LowerBodyColor", jsonMember(object, "LowerBodyColor"));
    }
};

// The object text needs two members: "HasHat" decides whether there is a hat, and "Cap" is read
// only to name its kind.
class CHumanHat : public CLayoutItem {
public:
    using CLayoutItem::CLayoutItem;

protected:
    std::string trafficText(const Json::Value& data) override {
        return listPieces(data, "HumanBody", "HasHat", "&traffic_title.NoneOrHave");
    }
    std::string objectText(const Json::Value&, const Json::Value& object) override {
        const Json::Value& hasHat = jsonMember(object, "HasHat");
        // A missing value prints the label with nothing after the colon, whereas a value of the
        // wrong type prints the unknown word.
        if (!present(hasHat)) return tr("&ivs.Hat") + ":";
        if (!isUnsigned(hasHat)) return labelled("&ivs.Hat", tr("&Unknown"));
        // Every unsigned value other than 2 counts as no hat, 0 included, so this differs from
        // presenceKey, which gives "&Unknown" for 0.
        if (hasHat.asUInt() != 2) return labelled("&ivs.Hat", tr("&Glasses_N"));
        // A hat without a usable "Cap" falls to the default and is shown as unknown, although
        // "HasHat" confirmed it.
        switch (jsonUInt(jsonMember(object, "Cap"))) {
            case 1:
                return labelled("&ivs.Hat", tr("&conf_ivs.face.haveHat"));
            case 2:
                return labelled("&ivs.Hat", tr("&ivs.Helmet"));
            case 3:
                return labelled("&ivs.Hat", tr("&ivs.SafeHat"));
            default:
                return labelled("&ivs.Hat", tr("&Unknown"));
        }
    }
};

// The traffic text looks at "Bag" alone, while the object text combines four bag members into one
// word.
class CHumanBag : public CLayoutItem {
public:
    using CLayoutItem::CLayoutItem;

protected:
    std::string trafficText(const Json::Value& data) override {
        return listPieces(data, "HumanBody", "Bag", "&traffic_title.NoneOrHave");
    }
    std::string objectText(const Json::Value&, const Json::Value& object) override {
        const unsigned bag = jsonUInt(jsonMember(object, "Bag"));
        const unsigned carrier = jsonUInt(jsonMember(object, "CarrierBag"));
        const Json::Value& shoulderValue = jsonMember(object, "ShoulderBag");
        const Json::Value& messengerValue = jsonMember(object, "MessengerBag");
        // Values that are not unsigned become 0, which matches neither 1 nor 2 and so has no
        // influence on the result.
        const unsigned shoulder = isUnsigned(shoulderValue) ? shoulderValue.asUInt() : 0;
        const unsigned messenger = isUnsigned(messengerValue) ? messengerValue.asUInt() : 0;
        auto any = [&](unsigned v) {
            return bag == v || carrier == v || shoulder == v || messenger == v;
        };
        const char* key = "&Unknown";
        // One member with 2 outweighs any number of members with 1, so this test has to come
        // before the test for 1.
        if (any(2)) {
            // When several members are 2, the first in the order "Bag", "CarrierBag",
            // "ShoulderBag" names the bag. With "Bag" 1, "CarrierBag" 2 and "ShoulderBag" 2, kind
            // is 1 and the text is "&ivs.CarrierBagStatus".
            const int kind = bag == 2 ? 3 : carrier == 2 ? 1 : shoulder == 2 ? 2 : 5;
            key = kind == 1   ? "&ivs.CarrierBagStatus"
                  : kind == 3 ? "&ivs.HumanPacksack"
                  : kind == 2 ? "&ivs.ShoulderBag"
                              : "&Unknown";
        } else if (any(1)) {
            key = "&Glasses_N";
        }
        return labelled("&ivs.BagStatus", tr(key));
    }
};

// "Sex" of the object-detection layout; other texts are shown as they are (the body item
// translates "Unknown" as well).
bool sexText(const Json::Value& sex, bool translateUnknown, std::string& out) {
    // Only a value that is no text fails, and out is then left untouched. An unfamiliar or empty
    // text still succeeds and is copied as it is, without translation.
    if (!sex.isString()) return false;
    const std::string value = sex.asString();
    if (value == "Male" || value == "Man")
        out = tr("&Male");
    else if (value == "Female" || value == "Woman")
        out = tr("&Female");
    else if (translateUnknown && value == "Unknown")
        out = tr("&Unknown");
    else
        out = value;
    return true;
}

// The layouts read different members: a number in "Gender" that selects a list field, and a text
// in "Sex" that sexText maps to a word.
class CHumanGender : public CLayoutItem {
public:
    using CLayoutItem::CLayoutItem;

protected:
    std::string trafficText(const Json::Value& data) override {
        return listPieces(data, "HumanBody", "Gender", "&traffic_title.gender");
    }
    std::string objectText(const Json::Value&, const Json::Value& object) override {
        std::string value;
        // Keeps the label in place with the unknown word when there is no "Sex" text; the face
        // item drops the whole text instead.
        if (!sexText(jsonMember(object, "Sex"), true, value)) value = tr("&Unknown");
        return labelled("&Gender", value);
    }
};

// A value that is not unsigned is replaced by a null value, so presenceKey takes its default
// branch. The key it returns is a string literal and outlives the temporary value.
class CHumanUmbrella : public CLayoutItem {
public:
    using CLayoutItem::CLayoutItem;

protected:
    std::string trafficText(const Json::Value& data) override {
        return listPieces(data, "HumanBody", "Umbrella", "&traffic_title.NoneOrHave");
    }
    std::string objectText(const Json::Value&, const Json::Value& object) override {
        const Json::Value& umbrella = jsonMember(object, "Umbrella");
        return labelled("&ivs.Umbrella",
                        tr(presenceKey(isUnsigned(umbrella) ? umbrella : Json::Value())));
    }
};

// Reads "CarrierBag", which also feeds the bag item, so a change to that member's values affects
// both texts.
class CHumanHandBag : public CLayoutItem {
public:
    using CLayoutItem::CLayoutItem;

protected:
    std::string trafficText(const Json::Value& data) override {
        return listPieces(data, "HumanBody", "CarrierBag", "&traffic_title.NoneOrHave");
    }
    std::string objectText(const Json::Value&, const Json::Value& object) override {
        const Json::Value& carrier = jsonMember(object, "CarrierBag");
        const unsigned value = isUnsigned(carrier) ? carrier.asUInt() : 0;
        // This item answers with the "&com.Yes" and "&com.No" words and not with those of
        // presenceKey, so the two cannot simply be swapped.
        return labelled("&ivs.CarrierBagStatus", tr(value == 2   ? "&com.Yes"
                                                    : value == 1 ? "&com.No"
                                                                 : "&Unknown"));
    }
};

// The upper bounds are inclusive and tested in rising order, so each test relies on the earlier
// ones having failed. Age 13 gives "&com.Child", 14 gives "&com.Teenager" and 60 gives
// "&com.OldAged"; 0 stands for an unknown age and must be caught before the first band.
const char* ageBand(unsigned age) {
    if (age == 0) return "&Unknown";
    if (age <= 6) return "&com.Infant";
    if (age <= 13) return "&com.Child";
    if (age <= 19) return "&com.Teenager";
    if (age <= 39) return "&com.Youth";
    if (age <= 59) return "&com.MiddleAged";
    return "&com.OldAged";
}

// The traffic text uses "Age" as a field number of the age list, while the object text treats it
// as an age and sorts it into a band.
class CHumanAge : public CLayoutItem {
public:
    using CLayoutItem::CLayoutItem;

protected:
    std::string trafficText(const Json::Value& data) override {
        return listPieces(data, "HumanBody", "Age", "&traffic_title.age");
    }
    std::string objectText(const Json::Value&, const Json::Value& object) override {
        const Json::Value& age = jsonMember(object, "Age");
        // The leading space is part of the text and sets it apart from whatever the caller put
        // before it.
        return " " + labelled("&Age", tr(isUnsigned(age) ? ageBand(age.asUInt()) : "&Unknown"));
    }
};

class CHumanHairStyle : public CLayoutItem {
public:
    using CLayoutItem::CLayoutItem;

protected:
    std::string trafficText(const Json::Value& data) override {
        return listPieces(data, "HumanBody", "HairStyle", "&traffic_title.HairStyle");
    }
    // Hair style has a text in the traffic layout only; here the item adds neither a label nor a
    // value.
    std::string objectText(const Json::Value&, const Json::Value&) override {
        return std::string();
    }
};

// ---- non-motor vehicles ----------------------------------------------------------------------

// The object-detection items of the rider need "NonMotor" as an array.
bool nonMotorArray(const Json::Value& data) {
    // Only the type is checked, so an empty array passes. The first element is then a null value
    // and the callers print their unknown word.
    if (jsonMember(data, "NonMotor").isArray()) return true;
    APP_WARN("appwarn data invalid\n");
    return false;
}

class CNonMotorHumanNum : public CLayoutItem {
public:
    using CLayoutItem::CLayoutItem;

protected:
    std::string trafficText(const Json::Value& data) override {
        // A missing count or a count of 0 keeps this default, so the traffic text names at least
        // one rider.
        std::string text = "1";
        const Json::Value& number = jsonMember(jsonMember(data, "NonMotorFeature"), "humanNum");
        if (present(number) && jsonInt(number) != 0) {
            text = format("%d", jsonInt(number));
            // Limits the count to three characters.
            cutUtf8(text, 3);
        }
        return text;
    }
    std::string objectText(const Json::Value& data, const Json::Value&) override {
        // Without the array the item prints nothing at all, not even its label; with the array but
        // no usable count it prints the label and the unknown word.
        if (!nonMotorArray(data)) return std::string();
        const Json::Value& number =
            jsonMember(jsonElement(jsonMember(data, "NonMotor"), 0), "humanNum");
        return labelled("&ivs.Rider",
                        isUnsigned(number) ? format("%u", number.asUInt()) : tr("&Unknown"));
    }
};

// The traffic text is chosen in steps, from a default to the value in the data, and a later step
// replaces the text only when it yields a word.
class CNonMotorHumanHelmet : public CLayoutItem {
public:
    using CLayoutItem::CLayoutItem;

protected:
    std::string trafficText(const Json::Value& data) override {
        const std::string list = tr("&traffic_title.NoneOrHave");
        std::string text;
        // The default is field 1 of the list. Only if the list has no such field does the value
        // under "Object" supply the word.
        if (!appendField(list, 1, text)) {
            const Json::Value& object = jsonMember(data, "Object");
            text = tr(presenceKey(jsonMember(jsonMember(object, "NonMotorFeature"), "Helmet")));
        }
        const Json::Value& helmet = jsonMember(jsonMember(data, "NonMotorFeature"), "Helmet");
        if (present(helmet)) {
            // The field goes into a separate string because appendField appends: writing to text
            // directly would join it to the default. A number outside the list leaves the default
            // standing and is logged.
            std::string field;
            if (appendField(list, jsonInt(helmet, -1), field))
                text = field;
            else
                APP_WARN("appwarn parse typeValue:%d fail\n", jsonInt(helmet, -1));
        }
        return text;
    }
    std::string objectText(const Json::Value& data, const Json::Value&) override {
        if (!nonMotorArray(data)) return std::string();
        const Json::Value& helmet =
            jsonMember(jsonElement(jsonMember(data, "NonMotor"), 0), "Helmet");
        // Any number other than 2 means no helmet, and only a value that is no number is unknown.
        // So 0 gives "&Glasses_N" here, while presenceKey would give "&Unknown".
        const char* key = !helmet.isNumeric()                          ? "&Unknown"
                          : isUnsigned(helmet) && helmet.asUInt() == 2 ? "&Glasses_Y"
                                                                       : "&Glasses_N";
        return labelled("&ivs.Helmet", tr(key));
    }
};

// The non-motor colour and type read "NonMotorFeature" in both layouts.
class CNonMotorColor : public COSDBase {
public:
    using COSDBase::COSDBase;
    // Overrides getOSDString directly, so there is no choice of layout and no label. The value is
    // found first and appended to text once at the end, which keeps what the caller already wrote.
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        const std::string list = tr("&traffic_title.plate_color_type");
        std::string value = unknownWord();
        std::string field;
        // Field 1 is the default colour; the unknown word remains only when the list does not
        // reach that far.
        if (appendField(list, 1, field)) value = field;
        const Json::Value& color = jsonMember(jsonMember(data, "NonMotorFeature"), "MainColor");
        if (color.isArray() && color.size() == 4) {
            const int code = RGB2Color(color);
            // field still holds the default word, and appendField would add the new word behind
            // it.
            field.clear();
            if (appendField(list, code, field))
                value = field;
            else
                APP_WARN("appwarn parse typeValue:%d fail\n", code);
        }
        text += value;
    }
};

class CNonMotorType : public COSDBase {
public:
    using COSDBase::COSDBase;
    // Numbers from two ranges lead to a name: 0 to 200 are field numbers of the translated list,
    // 201 to 205 index the fixed table named. Anything else is logged and keeps the default.
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        const std::string list = tr("&traffic_title.vehicle_type");
        std::string value = unknownWord();
        std::string field;
        // Field 8 is the default type, used when "Type" is missing or has no name.
        if (appendField(list, 8, field)) value = field;
        const Json::Value& type = jsonMember(jsonMember(data, "NonMotorFeature"), "Type");
        if (present(type)) {
            const int n = jsonInt(type, -1);
            static const char* const named[] = {
                "&ivs.Bicycle", "&ivs.VanTricycle", "&ivs.MannedConvertibleTricycle",
                "&ivs.NoMannedConvertibleTricycle", "&ivs.ElectricBicycle"};
            field.clear();
            if (n >= 0 && n <= 200) {
                if (appendField(list, n, field))
                    value = field;
                else
                    APP_WARN("appwarn parse typeValue:%d fail\n", n);
            } else if (n >= 201 && n <= 205) {
                // The range test above keeps the index within the five entries: 203 reads
                // named[2], "&ivs.MannedConvertibleTricycle". Adding an entry means raising the
                // upper limit too.
                value = tr(named[n - 201]);
            } else {
                APP_WARN("appwarn unkown type: %d\n", n);
            }
        }
        text += value;
    }
};

// The traffic text takes the first element of "HumanBody" only, so it is never numbered, unlike
// the umbrella item of the human body.
class CNonMotorUmbrella : public CLayoutItem {
public:
    using CLayoutItem::CLayoutItem;

protected:
    std::string trafficText(const Json::Value& data) override {
        const Json::Value& first = jsonElement(jsonMember(data, "HumanBody"), 0);
        std::string text;
        // Covers both a missing member and a number outside the list; in the second case listPiece
        // has already written the warning.
        if (!listPiece(first, "Umbrella", tr("&traffic_title.NoneOrHave"), text))
            text = unknownWord();
        return text;
    }
    std::string objectText(const Json::Value&, const Json::Value& object) override {
        const Json::Value& umbrella = jsonMember(object, "Umbrella");
        return labelled("&ivs.Umbrella",
                        tr(presenceKey(isUnsigned(umbrella) ? umbrella : Json::Value())));
    }
};

// ---- faces -------------------------------------------------------------------------------------

std::string facePieces(const Json::Value& data, const char* member, const char* listKey) {
    return listPieces(data, "HumanFace", member, listKey);
}

// Both layouts print the age as a number and not as a band, but they take it from different
// places: "HumanFace" for the traffic layout, "Faces" under "Vehicle" for the other.
class CFaceAge : public CLayoutItem {
public:
    using CLayoutItem::CLayoutItem;

protected:
    std::string trafficText(const Json::Value& data) override {
        return personPieces(data, "HumanFace", [](const Json::Value& face, std::string& out) {
            const Json::Value& age = jsonMember(face, "Age");
            // Only a missing age gives the unknown word; there is no default of 30 in this layout.
            if (!present(age)) return false;
            out = format("%u", jsonUInt(age));
            cutUtf8(out, 7);
            return true;
        });
    }
    std::string objectText(const Json::Value& data, const Json::Value&) override {
        // Stands when there is no face at all. A face without an unsigned age counts as 30 too, so
        // two faces with 25 and no age give "[1]25 [2]30".
        std::string ages = "30";
        const Json::Value& faces = jsonMember(jsonMember(data, "Vehicle"), "Faces");
        if (faces.isArray() && !faces.empty()) {
            ages.clear();
            for (Json::ArrayIndex i = 0; i < faces.size(); ++i) {
                const Json::Value& age = jsonMember(faces[i], "Age");
                const unsigned value = isUnsigned(age) ? age.asUInt() : 30;
                if (faces.size() == 1)
                    ages = format("%u", value);
                else
                    ages += format(i + 1 < faces.size() ? "[%d]%u " : "[%d]%u",
                                   static_cast<int>(i + 1), value);
            }
            // Bounds the combined list to 63 bytes; the label is added afterwards and does not
            // count.
            cutUtf8(ages, 63);
        }
        return " " + labelled("&Age", ages);
    }
};

// Without a "Sex" text the object text is empty, label included. The text "Unknown" is shown
// untranslated here, since sexText is called with false.
class CFaceGender : public CLayoutItem {
public:
    using CLayoutItem::CLayoutItem;

protected:
    std::string trafficText(const Json::Value& data) override {
        return facePieces(data, "Gender", "&traffic_title.gender");
    }
    std::string objectText(const Json::Value&, const Json::Value& object) override {
        std::string value;
        return sexText(jsonMember(object, "Sex"), false, value) ? labelled("&Gender", value)
                                                                : std::string();
    }
};

// The traffic text selects by number from "Express", the object text by word from "Emotion".
class CFaceExpression : public CLayoutItem {
public:
    using CLayoutItem::CLayoutItem;

protected:
    std::string trafficText(const Json::Value& data) override {
        return facePieces(data, "Express", "&traffic_title.Expression");
    }
    std::string objectText(const Json::Value&, const Json::Value& object) override {
        static const char* const emotions[][2] = {
            {"Smile", "&Smile"},       {"Anger", "&Rage"},     {"Sadness", "&Sadness"},
            {"Disgust", "&Disgust"},   {"Fear", "&Fear"},      {"Surprise", "&Surprise"},
            {"Neutral", "&Calm"},      {"Laugh", "&Laughter"}, {"Happy", "&Jolly"},
            {"Confused", "&Confused"}, {"Scream", "&Scream"},
        };
        const std::string emotion = jsonText(jsonMember(object, "Emotion"));
        const char* key = "&Unknown";
        // The comparison is exact and case-sensitive, so "smile" stays "&Unknown". The names in
        // the table differ, so at most one row matches and the loop needs no early exit.
        for (const auto& row : emotions)
            if (emotion == row[0]) key = row[1];
        return "  " + labelled("&Emotion", tr(key));
    }
};

// In the object text the value is an index into keys, so the order of that array is the meaning of
// the numbers.
class CFaceGlass : public CLayoutItem {
public:
    using CLayoutItem::CLayoutItem;

protected:
    std::string trafficText(const Json::Value& data) override {
        return facePieces(data, "Glass", "&traffic_title.Glass");
    }
    std::string objectText(const Json::Value&, const Json::Value& object) override {
        const Json::Value& glass = jsonMember(object, "Glass");
        const unsigned value = isUnsigned(glass) ? glass.asUInt() : 0;
        static const char* const keys[] = {"&Unknown", "&NoGlasses", "&WearGlasses", "&SunGlasses",
                                           "&conf_ivs.face.glassBlack"};
        // The limit has to follow the array: 4 is the last valid index, and larger values must not
        // reach keys. A value that is not unsigned was turned into 0 and reads "&Unknown" from the
        // array itself.
        return "  " + labelled("&Glasses", tr(value <= 4 ? keys[value] : "&Unknown"));
    }
};

// The object text passes "Mask" to presenceKey unchecked, so 2 gives "&Glasses_Y", 1 gives
// "&Glasses_N" and a missing value "&Unknown".
class CFaceRespirator : public CLayoutItem {
public:
    using CLayoutItem::CLayoutItem;

protected:
    std::string trafficText(const Json::Value& data) override {
        return facePieces(data, "Mask", "&traffic_title.NoneOrHave");
    }
    std::string objectText(const Json::Value&, const Json::Value& object) override {
        return "  " + labelled("&ivs.Respirator", tr(presenceKey(jsonMember(object, "Mask"))));
    }
};

// The object text carries two spaces on both sides, so it is also set apart from the item that
// follows.
class CFaceBeard : public CLayoutItem {
public:
    using CLayoutItem::CLayoutItem;

protected:
    std::string trafficText(const Json::Value& data) override {
        return facePieces(data, "Beard", "&traffic_title.NoneOrHave");
    }
    std::string objectText(const Json::Value&, const Json::Value& object) override {
        return "  " + labelled("&ivs.Goatee", tr(presenceKey(jsonMember(object, "Beard")))) + "  ";
    }
};

class CFaceSkinColor : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        const std::string list = tr("&traffic_title.SkinColor");
        text += personPieces(data, "HumanFace", [&](const Json::Value& face, std::string& out) {
            const Json::Value& skin = jsonMember(face, "ArgFS");
            // The value 0 is treated as unknown before the list is consulted, so field 0 is never
            // shown and no warning is logged. A missing value goes on to listPiece, which refuses
            // it.
            if (present(skin) && jsonInt(skin, -1) == 0) return false;
            return listPiece(face, "ArgFS", list, out);
        });
    }
};

// Prints the quality as a number for every face, in both layouts and without a label.
class CFaceScore : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        const Json::Value& faces = jsonMember(data, "HumanFace");
        std::vector<std::string> pieces;
        if (faces.isArray()) {
            for (const Json::Value& face : faces) {
                const Json::Value& quality = jsonMember(face, "FaceQuality");
                // The cast makes the argument match %lld on platforms where the 64-bit type is not
                // long long.
                pieces.push_back(quality.isNumeric()
                                     ? format("%lld", static_cast<long long>(jsonInt64(quality)))
                                     : unknownWord());
            }
        }
        if (pieces.empty()) {
            text += unknownWord();
        } else if (pieces.size() == 1) {
            text += pieces[0];
        } else {
            // Follows the pattern of numbered but applies no byte limit, so a long list of faces
            // is kept whole.
            for (size_t i = 0; i < pieces.size(); ++i)
                text += format(i + 1 < pieces.size() ? "[%d]%s " : "[%d]%s",
                               static_cast<int>(i + 1), pieces[i].c_str());
        }
    }
};

}  // namespace

// Registers the items of one channel. The classes above are in an unnamed namespace, so this
// function is their only way to the outside, and a new item needs a line here. The number ties a
// class to its item: moving a class to another number changes which item shows its text.
void addPersonItems(int channel, OSDItemMap& items) {
    addOSDItem<CHumanUpClothes>(items, 116, channel);
    addOSDItem<CHumanDownClothes>(items, 117, channel);
    addOSDItem<CHumanUpColor>(items, 118, channel);
    addOSDItem<CHumanDownColor>(items, 119, channel);
    addOSDItem<CHumanHat>(items, 120, channel);
    addOSDItem<CHumanBag>(items, 121, channel);
    addOSDItem<CNonMotorHumanNum>(items, 142, channel);
    addOSDItem<CHumanGender>(items, 143, channel);
    addOSDItem<CHumanUmbrella>(items, 144, channel);
    addOSDItem<CHumanHandBag>(items, 145, channel);
    addOSDItem<CNonMotorHumanHelmet>(items, 146, channel);
    addOSDItem<CHumanAge>(items, 153, channel);
    addOSDItem<CNonMotorColor>(items, 154, channel);
    addOSDItem<CNonMotorType>(items, 155, channel);
    addOSDItem<CFaceAge>(items, 161, channel);
    addOSDItem<CFaceGender>(items, 162, channel);
    addOSDItem<CFaceExpression>(items, 163, channel);
    addOSDItem<CFaceGlass>(items, 164, channel);
    addOSDItem<CFaceRespirator>(items, 165, channel);
    addOSDItem<CFaceBeard>(items, 166, channel);
    addOSDItem<CFaceSkinColor>(items, 167, channel);
    addOSDItem<CHumanHairStyle>(items, 168, channel);
    addOSDItem<CFaceScore>(items, 180, channel);
    addOSDItem<CNonMotorUmbrella>(items, 184, channel);
}

}  // namespace Intelli
}  // namespace Zorvan
