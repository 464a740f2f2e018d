// The registration list: persons whose picture is still to be downloaded or whose feature is
// still to be extracted, by person id. Items are copied in and out under the list's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

#include "app/business/face/FaceLibraryTypes.h"

namespace Zorvan {
namespace Intelli {

class CObjectCompareRegData {
public:
    static CObjectCompareRegData* instance();

    CObjectCompareRegData() = default;
    CObjectCompareRegData(const CObjectCompareRegData&) = delete;
    CObjectCompareRegData& operator=(const CObjectCompareRegData&) = delete;

    // Both store a copy under the item's object id (replacing one); 0.
    int insert(const RegDataItem& item);
    int update(const RegDataItem& item);
    // From the entry of item.objectId (the first entry when there is none) upwards, no wrap:
    // the first item to download (status 2), or to extract (status 3; finished items met on
    // the way are dropped). 0 and the item copied out, or -1.
    int findNextDownloadItem(RegDataItem& item);
    int findNextFeatureItem(RegDataItem& item);
    size_t size();

private:
    std::mutex m_mutex;
    std::map<uint64_t, RegDataItem> m_items;
};

}  // namespace Intelli
}  // namespace Zorvan
