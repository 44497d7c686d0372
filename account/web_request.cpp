/*
 * Posts JSON commands to the account service and parses the JSON answers. PostToCurl builds the
 * URL and the encoded body, runs one blocking transfer with the cookie file as its lasting state,
 * and turns each failure into 0 and a null reply. A result of 1 speaks only for transfer and
 * parsing; whether the service accepted the command must be read from the reply.
 */
#include "account/web_request.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "account/curl_transfer.h"
#include "endpoint/hosts.h"
#include "data/device_paths.h"
#include "config/settings.h"
#include "net/json_safe.h"
#include "net/log.h"
#include "net/url.h"

namespace vesk::account {

const char* const kAccountPaths[3] = {"/test/platform.php", "/test/vesk/client.php",
                                      "/test/business.php"};

std::string CookieFilePath() {
    return vesk::WritableFolder() + "cookie";
}

std::string AccountUrl(int urlIndex) {
    if (urlIndex < 0 || urlIndex > 2) return std::string();
    return "https://" + vesk::Settings().accountHost + ":" + std::to_string(kAccountPort) +
           kAccountPaths[urlIndex];
}

std::string RequestBody(const Json::Value& request) {
    // The encoding keeps an "&" or "+" inside the JSON from being read as form syntax.
    return "data=" + php_url_encode(NetE::JCompact(request));
}

void MakeCookieFilePrivate(const std::string& path) {
    // The mode given to open counts only when the file is created; the fchmod below narrows one
    // that exists. Without O_TRUNC a stored session survives.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ::fchmod(fd, 0600);
    ::close(fd);
}

}  // namespace vesk::account

int PostToCurl(Json::Value& request, Json::Value& reply, int urlIndex, int region) {
    using namespace vesk::account;
    // Cleared before `request` is read, so the two must be different objects.
    reply = Json::Value();
    const std::string url = AccountUrl(urlIndex);
    if (url.empty()) return 0;
    // Setting a key needs an object, so any other value is replaced by an empty one, in the
    // caller's variable too.
    if (!request.isObject()) request = Json::Value(Json::objectValue);
    request["region"] = region;
    const std::string body = RequestBody(request);
    const std::string cookie = CookieFilePath();

    CurlTransfer transfer(url, ResolveEntry(vesk::Settings().accountHost, kAccountPort, g_strSrvID),
                          g_strXLanIp, CurlTransfer::Limits{15, 30});
    std::string text;
    // Starting from a failure sends a missing handle into the error branch below.
    CURLcode code = CURLE_FAILED_INIT;
    long status = 0;
    if (CURL* curl = transfer.handle()) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // The library keeps this pointer without copying the text, so `body` must outlive
        // Perform().
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        // No redirects: a 307 would post the body, which may hold a password, on to
        // wherever the answer points.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        // Reading and writing the same path carries the log-in from one call to the next.
        curl_easy_setopt(curl, CURLOPT_COOKIEFILE, cookie.c_str());
        curl_easy_setopt(curl, CURLOPT_COOKIEJAR, cookie.c_str());
        transfer.CollectInto(&text);
        // The cookie holds the log-in session: the file is made the owner's alone before
        // the library writes it (it keeps the bits of a file that is there).
        MakeCookieFilePrivate(cookie);
        code = transfer.Perform();
        MakeCookieFilePrivate(cookie);
        status = transfer.ResponseCode();
    }
    // The log names the command only: the body may hold a password.
    if (code != CURLE_OK) {
        OutLogA(NetE::kNetLog, "post CMD %d to %s failed: %s", NetE::JInt(request, "CMD"),
                url.c_str(), curl_easy_strerror(code));
    } else if (status >= 300 && status < 400) {
        OutLogA(NetE::kNetLog, "post CMD %d: the service answered with redirect %ld",
                NetE::JInt(request, "CMD"), status);
    } else if (NetE::JParse(text, &reply) && !reply.isNull()) {
        // Statuses outside 300 to 399 are not looked at: a 500 with a JSON body also returns 1.
        return 1;
    } else {
        OutLogA(NetE::kNetLog, "post CMD %d: the reply is no JSON", NetE::JInt(request, "CMD"));
    }
    reply = Json::Value();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return 0;
}
