// One libcurl easy transfer with the options every request to the services shares:
// the host name resolved to a chosen address, the certificate checked against the host
// name with the CA file of the build settings (the name must stand in the
// certificate's subjectAltName: a name only in its common name is refused), time
// limits, no signals, no connection reuse, redirects followed and the client address
// header. Owns the handle and its
// lists; one thread at a time.
#pragma once

#include <curl/curl.h>

#include <string>

namespace vesk::account {

class CurlTransfer {
public:
    struct Limits {
        long connectSeconds = 15;
        long totalSeconds = 30;
    };

    // `resolveEntry` is "host:port:address" (empty: the system resolver);
    // `clientAddress` goes out as "X-Client-Address:" when not empty.
    CurlTransfer(const std::string& url, const std::string& resolveEntry,
                 const std::string& clientAddress, Limits limits);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // Null when libcurl could not make a handle or the resolve entry has no IPv4
    // address; every call then fails.
    CURL* handle() const { return curl_; }

    // Collects the body into *out (appending).
    void CollectInto(std::string* out);
    // Runs the transfer; CURLE_OK on success.
    CURLcode Perform();
    long ResponseCode() const;

private:
    static size_t Append(char* data, size_t size, size_t count, void* user);
    static CURLcode SetUpTls(CURL* curl, void* sslCtx, void* self);

    std::string host_;  // the URL's host name, checked against the certificate
    CURL* curl_ = nullptr;
    curl_slist* resolve_ = nullptr;
    curl_slist* headers_ = nullptr;
    char error_[CURL_ERROR_SIZE] = {};
};

}  // namespace vesk::account
