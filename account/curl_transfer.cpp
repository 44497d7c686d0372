/*
 * Configures a libcurl easy handle in the constructor, runs it in Perform and hands the status
 * back through ResponseCode. A constructor that returns early leaves curl_ null; the methods test
 * for that, so Perform then gives CURLE_FAILED_INIT and ResponseCode gives 0. While Perform runs,
 * libcurl calls back into SetUpTls, which reads host_ from this object, and into Append once
 * CollectInto has named a target string.
 */
#include "account/curl_transfer.h"

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "config/settings.h"

namespace vesk::account {

namespace {
// "https://host:port/path" -> "host".
std::string HostOf(const std::string& url) {
    size_t begin = url.find("://");
    begin = begin == std::string::npos ? 0 : begin + 3;
    size_t end = url.find_first_of(":/?#", begin);
    return url.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}
}  // namespace

CurlTransfer::CurlTransfer(const std::string& url, const std::string& resolveEntry,
                           const std::string& clientAddress, Limits limits) {
    // An entry without a usable address (no host chosen yet) would send the request to
    // whatever the system resolver says: no transfer then.
    if (!resolveEntry.empty()) {
        in_addr parsed{};
        // The address is what follows the last colon, so "host:8094:" yields an empty text, which
        // inet_pton refuses.
        const std::string address = resolveEntry.substr(resolveEntry.rfind(':') + 1);
        if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) return;
    }
    curl_ = curl_easy_init();
    if (curl_ == nullptr) return;
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_);
    // Without this libcurl may use signals for timeouts, which is unsafe when several threads run
    // transfers.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl_, CURLOPT_MAXREDIRS, 5L);
    // Redirects stay on HTTPS, so a redirect cannot take a request out of TLS.
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, limits.totalSeconds);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
    // The library's own name check falls back to the common name when a certificate
    // lists no names; the TLS layer is told to look in subjectAltName only.
    host_ = HostOf(url);
    curl_easy_setopt(curl_, CURLOPT_SSL_CTX_FUNCTION, &CurlTransfer::SetUpTls);
    curl_easy_setopt(curl_, CURLOPT_SSL_CTX_DATA, this);
    const std::string& caFile = vesk::Settings().caFile;
    if (!caFile.empty()) curl_easy_setopt(curl_, CURLOPT_CAINFO, caFile.c_str());
    if (!resolveEntry.empty()) {
        // libcurl keeps a pointer to the list instead of a copy, so it stays in a member until the
        // handle is gone.
        resolve_ = curl_slist_append(nullptr, resolveEntry.c_str());
        curl_easy_setopt(curl_, CURLOPT_RESOLVE, resolve_);
    }
    if (!clientAddress.empty()) {
        const std::string header = "X-Client-Address:" + clientAddress;
        headers_ = curl_slist_append(nullptr, header.c_str());
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
    }
}

CurlTransfer::~CurlTransfer() {
    // The handle goes first because it still points at both lists; freeing a null list does
    // nothing.
    if (curl_ != nullptr) curl_easy_cleanup(curl_);
    curl_slist_free_all(resolve_);
    curl_slist_free_all(headers_);
}

void CurlTransfer::CollectInto(std::string* out) {
    if (curl_ == nullptr) return;
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &CurlTransfer::Append);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, out);
}

CURLcode CurlTransfer::Perform() {
    if (curl_ == nullptr) return CURLE_FAILED_INIT;
    return curl_easy_perform(curl_);
}

long CurlTransfer::ResponseCode() const {
    long code = 0;
    if (curl_ != nullptr) curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

CURLcode CurlTransfer::SetUpTls(CURL*, void* sslCtx, void* self) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(static_cast<SSL_CTX*>(sslCtx));
    // OpenSSL takes an empty name as "no name check", so an empty host has to fail here; the error
    // makes libcurl drop the connection.
    if (param == nullptr || transfer->host_.empty()) return CURLE_SSL_CERTPROBLEM;
    // "*.example" still matches, a partial wildcard such as "w*.example" does not.
    X509_VERIFY_PARAM_set_hostflags(
        param, X509_CHECK_FLAG_NEVER_CHECK_SUBJECT | X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (X509_VERIFY_PARAM_set1_host(param, transfer->host_.c_str(), transfer->host_.size()) != 1) {
        return CURLE_SSL_CERTPROBLEM;
    }
    return CURLE_OK;
}

// Any other return value than the full byte count makes libcurl abort the transfer with a write
// error.
size_t CurlTransfer::Append(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

}  // namespace vesk::account
