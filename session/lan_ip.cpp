#include "session/lan_ip.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include "config/settings.h"
#include "net/log.h"

namespace {

constexpr long kConnectTimeoutSeconds = 15;
constexpr long kTotalTimeoutSeconds = 30;
// The page is a few hundred bytes; anything far larger is not that page.
constexpr size_t kMaxBody = 64 * 1024;
constexpr char kMarker[] = "\xA3\xBA\x5B";  // a full-width colon (GB2312), then "["

size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const size_t n = size * count;
    if (body->size() + n > kMaxBody) return 0;  // ends the transfer as failed
    body->append(data, n);
    return n;
}

bool IsDottedIPv4(const std::string& text) {
    in_addr address{};
    return !text.empty() && text.size() <= 15 && inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// "host:port:address" for the page's host when the build settings' hosts table answers
// it, so such a host is never asked of the system resolver; empty otherwise.
std::string ResolveFromSettings(const std::string& page) {
    std::string entry;
    CURLU* url = curl_url();
    if (url == nullptr) return entry;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_set(url, CURLUPART_URL, page.c_str(), 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        const std::string address = vesk::Settings().LookupHost(host);
        if (!address.empty()) entry = std::string(host) + ":" + port + ":" + address;
    }
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(url);
    return entry;
}

}  // namespace

namespace vesk::session {

std::string ExtractLanIp(const std::string& body) {
    const size_t marker = body.find(kMarker);
    if (marker == std::string::npos) return "";
    const size_t start = marker + sizeof kMarker - 1;
    const size_t end = body.find(']', start);
    const std::string text = body.substr(start, end == std::string::npos ? end : end - start);
    return IsDottedIPv4(text) ? text : "";
}

}  // namespace vesk::session

std::string GetLanIp() {
    const std::string& page = vesk::Settings().lanIpPage;
    if (page.empty()) return "";
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return "";
    std::string body;
    curl_slist* resolve = nullptr;
    const std::string entry = ResolveFromSettings(page);
    if (!entry.empty()) resolve = curl_slist_append(nullptr, entry.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, page.c_str());
    if (resolve != nullptr) curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTotalTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // Redirects stay on the web: no file or other schemes from a redirect.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    curl_slist_free_all(resolve);
    if (result != CURLE_OK) {
        OutStringA("GetLanIp error %d", static_cast<int>(result));
        return "";
    }
    return vesk::session::ExtractLanIp(body);
}
