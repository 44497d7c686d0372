/*
 * Answers GET and HEAD requests for files below two URL bases, each mapped to a folder. Mount
 * hooks Serve in ahead of the server's routing; Serve picks the folder by prefix, has Resolve turn
 * the rest of the path into a real file, has ParseRange choose the bytes, and streams them in
 * chunks from one open descriptor. Serve changes no member, so concurrent requests share nothing
 * but the two folder names. EnsureProgramManifest is separate and prepares the program folder
 * before serving begins.
 */
#include "world/resource_service.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "net/log.h"

namespace vesk::world {

namespace {

// The real path of `path`, or empty when it does not exist.
std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Writes beside the target and renames over it, so a reader finds the old content or the complete
// new one, not a part. The stream is closed before it is tested because buffered bytes may fail
// only then.
bool WriteFile(const std::string& path, const std::string& bytes) {
    std::string tmp = path + ".tmp";
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// An open file shared by the chunks of one response.
struct OpenFile {
    int fd = -1;
    // Runs when the last shared_ptr goes: on leaving Serve after an early answer, else when the
    // response lets go of its content provider.
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

CResourceService::CResourceService(std::string dataFolder, std::string programFolder)
    : dataFolder_(std::move(dataFolder)), programFolder_(std::move(programFolder)) {}

bool CResourceService::EnsureProgramManifest(const std::string& folder, std::string* error) {
    ::mkdir(folder.c_str(), 0755);
    std::string index = folder + "/fileindex.txt";
    struct stat st {};
    // A manifest already in place is left alone, so one that lists packages survives a restart.
    if (::stat(index.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
    std::string manifest = std::string("{\"Ver\":\"") + kProgramVersion + "\",\"FileList\":[]}";
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(manifest.data()),
                      static_cast<uInt>(manifest.size()));
    std::string crcBytes(4, '\0');
    // The checksum is stored as four raw bytes, lowest first: 0x12345678 becomes 78 56 34 12.
    for (int i = 0; i < 4; ++i) crcBytes[i] = static_cast<char>((crc >> (8 * i)) & 0xff);
    if (!WriteFile(index, manifest) || !WriteFile(index + ".crc.txt", crcBytes)) {
        if (error) *error = "cannot write the program manifest in " + folder;
        return false;
    }
    return true;
}

std::string CResourceService::Resolve(const std::string& folder, const std::string& relative) {
    if (relative.empty() || relative[0] == '/' || relative.find('\\') != std::string::npos ||
        relative.find('\0') != std::string::npos) {
        return std::string();
    }
    size_t pos = 0;
    // The bound is inclusive so that a trailing slash is caught: for "a/" pos reaches 2, the size,
    // and the last segment is empty and refused. For "a" pos also becomes 2, past the size of 1,
    // and the loop ends.
    while (pos <= relative.size()) {
        size_t end = relative.find('/', pos);
        if (end == std::string::npos) end = relative.size();
        std::string segment = relative.substr(pos, end - pos);
        if (segment.empty() || segment == "." || segment == "..") return std::string();
        pos = end + 1;
    }
    // The test of the text cannot see symbolic links, so the resolved paths are compared as well.
    // The slash required after the root keeps "/srv/database" from counting as below "/srv/data",
    // and the length test keeps that index in range.
    std::string root = RealPath(folder);
    std::string real = RealPath(folder + "/" + relative);
    if (root.empty() || real.size() <= root.size() + 1 || real.compare(0, root.size(), root) != 0 ||
        real[root.size()] != '/') {
        return std::string();
    }
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
    return real;
}

bool CResourceService::ParseRange(const std::string& header, uint64_t size, ByteRange* out) {
    // Only single ranges; anything else (several ranges, other units, malformed
    // text) is answered with the whole file, as a server may.
    out->whole = true;
    // The whole file is set up first, so every early "return true" below leaves a valid answer
    // with status 200.
    out->offset = 0;
    out->length = size;
    const std::string unit = "bytes=";
    if (header.empty() || header.compare(0, unit.size(), unit) != 0) return true;
    std::string ranges = header.substr(unit.size());
    size_t dash = ranges.find('-');
    if (dash == std::string::npos || ranges.find(',') != std::string::npos) return true;
    auto number = [](const std::string& text, uint64_t* value) {
        // Nineteen digits are at most 9999999999999999999, which still fits 64 bits. A longer
        // number counts as malformed, so the sum below cannot overflow.
        if (text.empty() || text.size() > 19) return false;
        uint64_t v = 0;
        for (char c : text) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + static_cast<uint64_t>(c - '0');
        }
        *value = v;
        return true;
    };
    std::string first = ranges.substr(0, dash), last = ranges.substr(dash + 1);
    uint64_t a = 0, b = 0;
    if (first.empty()) {
        // "bytes=-K": the last K bytes.
        if (!number(last, &b)) return true;
        if (b == 0) return false;
        // For a file of 1000 bytes "bytes=-200" gives a = 800 and b = 999, and a K of 1000 or more
        // starts at 0. For an empty file size - 1 wraps, but the size test further down returns
        // before b is used.
        a = b >= size ? 0 : size - b;
        b = size - 1;
    } else {
        if (!number(first, &a)) return true;
        if (last.empty()) {
            b = size == 0 ? 0 : size - 1;
        } else if (!number(last, &b) || b < a) {
            return true;
        }
        // With 1000 bytes, "bytes=1000-" is refused, while "bytes=900-1500" is cut to 900-999, a
        // length of 100. An empty file fails here for any start.
        if (a >= size) return false;
        if (b >= size) b = size - 1;
    }
    if (size == 0) return false;
    out->whole = false;
    out->offset = a;
    out->length = b - a + 1;
    return true;
}

bool CResourceService::Serve(const httplib::Request& req, httplib::Response& res) const {
    struct Base {
        const char* prefix;
        const std::string* folder;
    };
    std::string relative;
    const std::string* folder = nullptr;
    for (Base base : {Base{kDataBase, &dataFolder_}, Base{kProgramBase, &programFolder_}}) {
        // The added slash makes the prefix end at a segment, so a longer name that merely begins
        // like a base does not match.
        std::string prefix = std::string(base.prefix) + "/";
        if (req.path.compare(0, prefix.size(), prefix) == 0) {
            relative = req.path.substr(prefix.size());
            folder = base.folder;
        }
    }
    // False leaves the request to the server's normal routing.
    if (!folder) return false;
    std::string path = Resolve(*folder, relative);
    auto file = std::make_shared<OpenFile>();
    struct stat st {};
    if (!path.empty()) file->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A refused path and a file that cannot be opened get the same 404. The size is taken from the
    // open descriptor, so it belongs to the file that is read even if the path is replaced
    // meanwhile.
    if (file->fd < 0 || ::fstat(file->fd, &st) != 0) {
        OutLogA(NetE::kNetLog, "resource service: refused \"%s\" from %s", req.path.c_str(),
                req.remote_addr.c_str());
        res.status = 404;
        res.set_content("not found\n", "text/plain");
        return true;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    res.set_header("Accept-Ranges", "bytes");
    ByteRange range;
    if (!ParseRange(req.get_header_value("Range"), size, &range)) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        res.set_content("", "text/plain");
        return true;
    }
    if (!range.whole) {
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(range.offset) + "-" +
                                            std::to_string(range.offset + range.length - 1) + "/" +
                                            std::to_string(size));
    } else {
        res.status = 200;
    }
    uint64_t base = range.offset;
    // The library calls this repeatedly with offsets counted from the start of the part, so base
    // turns them into file positions: for 900-999, offset 0 reads at 900. Capturing file by value
    // keeps the descriptor open after Serve has returned. A read error or an early end of the file
    // returns false, which breaks off the response, as the promised length can no longer be met.
    res.set_content_provider(static_cast<size_t>(range.length), "application/octet-stream",
                             [file, base](size_t offset, size_t length, httplib::DataSink& sink) {
                                 char buf[64 * 1024];
                                 size_t n = length < sizeof buf ? length : sizeof buf;
                                 ssize_t got =
                                     ::pread(file->fd, buf, n, static_cast<off_t>(base + offset));
                                 if (got <= 0) return false;
                                 return sink.write(buf, static_cast<size_t>(got));
                             });
    return true;
}

void CResourceService::Mount(httplib::Server& server) {
    // Served before routing, with the library's parsed ranges cleared: its own range
    // handling miscounts ranges that start past the end or end past it (a Content-Length
    // near 2^64), so ranges are answered by Serve and nowhere else. The request object
    // is the library's own mutable one; only the hook hands it out as const.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (req.method != "GET" && req.method != "HEAD") {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        if (!Serve(req, res)) return httplib::Server::HandlerResponse::Unhandled;
        const_cast<httplib::Request&>(req).ranges.clear();
        return httplib::Server::HandlerResponse::Handled;
    });
}

}  // namespace vesk::world
