// The resource service: the packed data set under "/packet/res/vesk/" and the
// program manifest with its packages under "/packet/android/vesk/", served from two
// folders with Content-Length and byte ranges. Paths that would leave a folder are
// refused. Immutable after construction; the HTTPS workers call it concurrently.
#pragma once

#include <cstdint>
#include <string>

#include "config/version.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace vesk::world {

class CResourceService {
public:
    static constexpr const char* kDataBase = "/packet/res/vesk";
    static constexpr const char* kProgramBase = "/packet/android/vesk";
    // The program version the world's own program manifest announces: the client's
    // own version, so that a client is never told of an update that does not exist.
    static constexpr const char* kProgramVersion = vesk::kProgramVersion;

    CResourceService(std::string dataFolder, std::string programFolder);

    // Writes "fileindex.txt" with kProgramVersion and no files, and its CRC file, into
    // `folder` unless a manifest is there already. False when it cannot be written.
    static bool EnsureProgramManifest(const std::string& folder, std::string* error);

    // The file below `folder` that `relative` names, or empty when it names nothing
    // there: an absolute path, a "." or ".." segment, a backslash, a NUL, a link out
    // of the folder or anything but a regular file.
    static std::string Resolve(const std::string& folder, const std::string& relative);

    // The part of a file a Range header asks for.
    struct ByteRange {
        bool whole = true;  // no usable single range: the whole file, status 200
        uint64_t offset = 0;
        uint64_t length = 0;
    };
    // Reads a Range header for a file of `size` bytes. False when the range cannot be
    // satisfied (it starts at or past the end): the answer is 416.
    static bool ParseRange(const std::string& header, uint64_t size, ByteRange* out);

    void Mount(httplib::Server& server);

private:
    // Answers a GET below one of the bases; false for other paths.
    bool Serve(const httplib::Request& req, httplib::Response& res) const;

    std::string dataFolder_;
    std::string programFolder_;
};

}  // namespace vesk::world
