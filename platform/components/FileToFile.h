// The platform's record container converter ("FileToFile"): copies a record file into another
// container. A converter is made for one pair of formats ("UNKNOWN", "DAV", "AVI", "MP4"), opened
// on a source and a destination path, started, polled for its progress and stopped.
#pragma once

#include "shared/base/Component.h"
#include "shared/base/Function.h"

namespace Zorvan {
namespace StreamConvertor {

class IFileToFile : public Component::IUnknown {
public:
    // Progress in percent, 0 to 100.
    typedef Infra::TFunction1<void, int> ProgressProc;

    virtual bool open(const char* sourcePath, const char* destinationPath) = 0;
    // The procedure may be empty; progress is then polled.
    virtual bool startTransform(const ProgressProc& proc) = 0;
    // False when the conversion failed; otherwise percent is 0 to 100 (100: the destination is
    // complete).
    virtual bool getProgress(int& percent) = 0;
    virtual bool stopTransform() = 0;

    class IFactory : public Component::IFactoryUnknown {
    public:
        // Null for a pair of formats it cannot convert.
        virtual IFileToFile* create(const char* sourceFormat, const char* destinationFormat) = 0;
        static const char* iid() { return "FileToFile"; }
    };
};

}  // namespace StreamConvertor
}  // namespace Zorvan
