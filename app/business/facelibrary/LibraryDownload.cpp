#include "app/business/facelibrary/LibraryDownload.h"

#include <curl/curl.h>

#include <climits>
#include <string>

#include "app/analyser/FrameworkLog.h"
#include "shared/base/Log.h"

namespace Zorvan {
namespace Intelli {

namespace {

struct DownloadBuffer {
    std::string data;
    uint64_t limit = 0;
};

size_t writeCallback(char* data, size_t size, size_t count, void* user) {
    APP_INFO("appinfo CObjectCompareServerJson::WriteCallback size=%d, nmemb=%d\n",
             static_cast<int>(size), static_cast<int>(count));
    auto* buffer = static_cast<DownloadBuffer*>(user);
    if (data == nullptr || buffer == nullptr || size == 0 || count == 0 ||
        count > SIZE_MAX / size) {
        APP_INFO("appinfo WriteCallback: invalid parameters\n");
        return 0;
    }
    const size_t n = size * count;
    // A body past the picture limit ends the transfer with a write error.
    if (buffer->data.size() + n > buffer->limit) {
        APP_WARN("WriteCallback: body over %llu bytes, download stopped\n",
                 static_cast<unsigned long long>(buffer->limit));
        return 0;
    }
    buffer->data.append(data, n);
    APP_INFO("appinfo WriteCallback: successfully appended %zu bytes, total buffer size: %zu\n", n,
             buffer->data.size());
    return n;
}

}  // namespace

void* makeDownloadHandle() {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return nullptr;
    curl_easy_setopt(curl, CURLOPT_DNS_CACHE_TIMEOUT, 300L);
    curl_easy_setopt(curl, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // Plain HTTP only, no redirects; transfer details only when debugging.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, Infra::getLogLevel() >= Infra::logLevelDebug ? 1L : 0L);
    return curl;
}

void releaseDownloadHandle(void* handle) {
    if (handle != nullptr) curl_easy_cleanup(static_cast<CURL*>(handle));
}

bool httpDownload(void* handle, const std::string& url, uint64_t limit, Memory::CPacket& packet,
                  uint64_t& size) {
    CURL* curl = static_cast<CURL*>(handle);
    if (curl == nullptr) return false;
    DownloadBuffer buffer;
    buffer.limit = limit;
    buffer.data.reserve(4096);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &buffer);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    if (rc != CURLE_OK) {
        APP_INFO("appinfo curl_easy_perform() failed: %s\n", curl_easy_strerror(rc));
        return false;
    }
    curl_off_t downloaded = 0;
    const CURLcode info = curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &downloaded);
    if (info != CURLE_OK) {
        APP_ERROR("curl_easy_getinfo() failed: %s\n", curl_easy_strerror(info));
        return false;
    }
    size = static_cast<uint64_t>(downloaded);
    if (buffer.data.empty()) return true;
    APP_INFO("appinfo responseData is not empty\n");
    Memory::CPacket made(buffer.data.size());
    if (!made.valid()) {
        APP_WARN("appwarn packet.valid\n");
        return false;
    }
    made.setLength(0);
    made.putBuffer(buffer.data.data(), buffer.data.size());
    packet = made;
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
