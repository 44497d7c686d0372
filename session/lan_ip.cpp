#include "session/lan_ip.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cstdlib>

#include "endpoint/hosts.h"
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

// The page's host, resolved the way every service host is (the build settings' hosts
// table first; reserved example names are never asked of the resolver), as a libcurl
// resolve entry "host:port:address". False when the host has no address; an address
// literal needs no entry.
bool ResolvePage(const std::string& page, std::string* entry) {
    bool ok = false;
    CURLU* url = curl_url();
    if (url == nullptr) return false;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_set(url, CURLUPART_URL, page.c_str(), 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        if (IsDottedIPv4(host)) {
            ok = true;
        } else {
            const std::string address = vesk::account::ResolveHost(host);
            if (!address.empty()) {
                *entry = vesk::account::ResolveEntry(host, std::atoi(port), address);
                ok = true;
            }
        }
    }
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(url);
    return ok;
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
    std::string entry;
    if (!ResolvePage(page, &entry)) {
        OutStringA("GetLanIp: no address for the page");
        return "";
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return "";
    std::string body;
    curl_slist* resolve = nullptr;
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
