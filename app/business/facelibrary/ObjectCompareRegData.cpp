#include "app/business/facelibrary/ObjectCompareRegData.h"

#include "app/analyser/FrameworkLog.h"

namespace Zorvan {
namespace Intelli {

CObjectCompareRegData* CObjectCompareRegData::instance() {
    // Lives until the process ends: the library's threads use it to the last.
    static CObjectCompareRegData* list = new CObjectCompareRegData;
    return list;
}

int CObjectCompareRegData::insert(const RegDataItem& item) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items[item.objectId] = item;
    APP_DEBUG("appdebug3 CObjectCompareRegData::insert. ojbid=%llu\n",
              static_cast<unsigned long long>(item.objectId));
    return 0;
}

int CObjectCompareRegData::update(const RegDataItem& item) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items[item.objectId] = item;
    return 0;
}

int CObjectCompareRegData::findNextDownloadItem(RegDataItem& item) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_items.find(item.objectId);
    if (it == m_items.end()) it = m_items.begin();
    for (; it != m_items.end(); ++it) {
        if (it->second.status != regToDownload) continue;
        item = it->second;
        APP_DEBUG("appdebug3 CObjectCompareRegData::findNextDownloadItem. ojbid=%llu\n",
                  static_cast<unsigned long long>(item.objectId));
        return 0;
    }
    return -1;
}

int CObjectCompareRegData::findNextFeatureItem(RegDataItem& item) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_items.find(item.objectId);
    if (it == m_items.end()) it = m_items.begin();
    while (it != m_items.end()) {
        const uint8_t status = it->second.status;
        if (status == regExtracted || status == regGivenUp) {
            it = m_items.erase(it);
            continue;
        }
        if (status == regToExtract) {
            item = it->second;
            APP_DEBUG("appdebug3 CObjectCompareRegData::findNextFeatureItem. ojbid=%llu\n",
                      static_cast<unsigned long long>(item.objectId));
            return 0;
        }
        ++it;
    }
    return -1;
}

size_t CObjectCompareRegData::size() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items.size();
}

}  // namespace Intelli
}  // namespace Zorvan
