/*
 * Turns a source folder into an output folder with a manifest that lists each file's names, CRC
 * and compressed size. Pack takes the files in sorted order, checks and enciphers JSON, writes
 * each file and, where it is smaller, a compressed copy as well. The manifest and its CRC file
 * follow once all of these are written, and last come the deletions of files that only the
 * previous manifest listed. That order matters, because the old manifest is read from the same
 * path that the new one overwrites.
 */
#include "tools/pack/pack.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <set>

#include "data/datafile.h"
#include "net/json_safe.h"
#include "net/xxtea.h"

namespace vesk::pack {

namespace {

constexpr const char* kIndexName = "fileindex.txt";
constexpr const char* kIndexCrcName = "fileindex.txt.crc.txt";
// Ends in a slash because it is put straight before the relative name: "a/b.png" becomes
// "lz/a/b.png".
constexpr const char* kCompressedFolder = "lz/";

bool EndsWith(const std::string& s, const char* tail) {
    size_t n = std::char_traits<char>::length(tail);
    // The length test comes first, since s.size() - n would wrap around for a string shorter than
    // the tail.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Collects paths relative to root, in whatever order readdir gives them.
void Walk(const std::string& root, const std::string& rel, std::vector<std::string>* out) {
    std::string dir = rel.empty() ? root : root + "/" + rel;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        // This also drops "." and "..", without which the recursion would not end.
        if (name.empty() || name[0] == '.') continue;
        std::string relPath = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        if (::stat((root + "/" + relPath).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            Walk(root, relPath, out);
        } else if (S_ISREG(st.st_mode) && !EndsWith(name, ".sh") && !EndsWith(name, ".py") &&
                   !EndsWith(name, ".md")) {
            out->push_back(relPath);
        }
    }
    ::closedir(d);
}

bool WriteOut(const std::string& outDir, const std::string& rel, const std::string& bytes) {
    std::string path = outDir + "/" + rel;
    // A slash is always found, as the line above puts one in. Taking the last one means that
    // folders inside rel are made too.
    size_t slash = path.rfind('/');
    if (!MakeFolders(path.substr(0, slash))) return false;
    return WriteFileAtomically(path, bytes, 0644);
}

// The files the manifest of an earlier run listed, local and download names alike.
std::set<std::string> PreviouslyListed(const std::string& outDir) {
    std::set<std::string> names;
    std::string text;
    Json::Value index;
    if (!ReadWholeFile(outDir + "/" + kIndexName, &text) || !NetE::JParse(text, &index))
        return names;
    const Json::Value& list = NetE::JMember(index, "FileList");
    for (Json::ArrayIndex i = 0; i < NetE::JSize(list); ++i) {
        for (const char* key : {"LocalFile", "UrlFile"}) {
            std::string name = NetE::JString(NetE::JAt(list, i), key);
            // Pack later deletes leftover names below outDir, so a name that fails this test is
            // never put up for deletion.
            if (IsSafeRelativeName(name)) names.insert(name);
        }
    }
    return names;
}

}  // namespace

uint32_t Crc32(const std::string& bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    return static_cast<uint32_t>(crc);
}

std::vector<std::string> ListSourceFiles(const std::string& sourceDir) {
    std::vector<std::string> files;
    Walk(sourceDir, "", &files);
    // readdir promises no order; sorting makes the manifest list the same files in the same order
    // on each run.
    std::sort(files.begin(), files.end());
    return files;
}

bool IsEnciphered(const std::string& rel) {
    // The base name is compared, so "cfg/baseinfo.json" stays plain too, while "pet.json" is
    // enciphered.
    return EndsWith(rel, ".json") && BaseName(rel) != "baseinfo.json";
}

// On failure result->error says why, and the function returns before anything stale is deleted.
// Files already written stay in outDir.
bool Pack(const Options& o, Result* result) {
    result->entries.clear();
    result->error.clear();
    struct stat st;
    if (::stat(o.sourceDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        result->error = "no data folder " + o.sourceDir;
        return false;
    }
    if (!MakeFolders(o.outDir)) {
        result->error = "cannot create " + o.outDir;
        return false;
    }
    std::set<std::string> stale = PreviouslyListed(o.outDir);
    Json::Value list(Json::arrayValue);
    for (const std::string& rel : ListSourceFiles(o.sourceDir)) {
        // Both are generated below, so copies at the top of the source folder are not packed as
        // data.
        if (rel == kIndexName || rel == kIndexCrcName) continue;
        std::string bytes;
        if (!ReadWholeFile(o.sourceDir + "/" + rel, &bytes)) {
            result->error = "cannot read " + rel;
            return false;
        }
        // JSON is checked while still plain text, because the enciphered bytes would not parse.
        if (EndsWith(rel, ".json")) {
            std::string why;
            Json::Value parsed;
            if (!NetE::JParse(bytes, &parsed, &why)) {
                result->error = rel + " is not valid JSON: " + why;
                return false;
            }
        }
        if (IsEnciphered(rel)) {
            // Enciphers in place, so the length stays the same.
            XXTEAEncrypt(reinterpret_cast<unsigned char*>(bytes.data()),
                         static_cast<unsigned int>(bytes.size()), o.key.data());
        }
        Entry e;
        e.localFile = rel;
        e.urlFile = rel;
        // Taken after enciphering and before compression, so it matches the bytes written under
        // localFile, not those of the compressed copy.
        e.crc = Crc32(bytes);
        if (!WriteOut(o.outDir, rel, bytes)) {
            result->error = "cannot write " + rel;
            return false;
        }
        std::string packed;
        // Compression is kept only where it saves bytes.
        if (o.compress && o.compress(bytes, &packed) && !packed.empty() &&
            packed.size() < bytes.size()) {
            e.urlFile = kCompressedFolder + rel;
            e.compressSize = static_cast<int>(packed.size());
            if (!WriteOut(o.outDir, e.urlFile, packed)) {
                result->error = "cannot write " + e.urlFile;
                return false;
            }
        }
        stale.erase(e.localFile);
        // What is left in stale at the end was not produced by this run. If "a.png" was compressed
        // last time but not now, "lz/a.png" remains and is deleted, while "a.png" is kept.
        stale.erase(e.urlFile);
        Json::Value item;
        item["LocalFile"] = e.localFile;
        item["UrlFile"] = e.urlFile;
        item["CRC"] = e.crc;
        item["CompressSize"] = e.compressSize;
        list.append(item);
        result->entries.push_back(e);
    }
    Json::Value index;
    index["Ver"] = o.version;
    index["FileList"] = list;
    std::string indexText = NetE::JCompact(index);
    uint32_t crc = Crc32(indexText);
    std::string crcBytes(4, '\0');
    // Lowest byte first: a CRC of 0x12345678 is written as the bytes 78 56 34 12.
    for (int i = 0; i < 4; ++i) crcBytes[i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    if (!WriteOut(o.outDir, kIndexName, indexText) ||
        !WriteOut(o.outDir, kIndexCrcName, crcBytes)) {
        result->error = "cannot write the manifest";
        return false;
    }
    // Deleting only after the new manifest is in place means that a file the manifest on disk
    // still lists is not removed. A name that is already gone does no harm, as the result is
    // ignored.
    for (const std::string& name : stale) ::unlink((o.outDir + "/" + name).c_str());
    return true;
}

}  // namespace vesk::pack
