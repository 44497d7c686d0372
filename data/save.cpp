/*
 * Keeps the settings as one JSON object in memory and mirrors it to a file in which the passwords
 * are sealed. The first get() reads the file, unseals the passwords and keeps the result for later
 * calls, or creates the file from the defaults. WriteFile goes the other way: it seals the
 * passwords in a copy and writes that. Both directions walk the same two lists of protected
 * entries and use the same key store, an installed one or else a file-based fallback.
 */
#include "data/save.h"

#include <sys/stat.h>

#include <memory>

#include "data/datafile.h"
#include "host/keystore.h"
#include "net/json_safe.h"
#include "net/log.h"

Json::Value CSave::m_hSave;
bool CSave::m_bLoaded = false;

namespace {

// Top-level members that get() unseals and WriteFile seals; a name added here is covered in both
// directions.
const char* const kProtectedKeys[] = {"quickPwd", "loginPwd"};
// Passwords kept inside an object of the settings: {object, member}. The last dungeon
// joined ("lastFuBen") keeps its password sealed as the log-in passwords are.
const struct {
    const char* object;
    const char* member;
} kProtectedMembers[] = {{"lastFuBen", "pwd"}};

// A function-local static creates the holder on first use, and Reset can empty it through the same
// reference.
std::unique_ptr<vesk::CFileKeyStore>& Fallback() {
    static std::unique_ptr<vesk::CFileKeyStore> fallback;
    return fallback;
}

vesk::IKeyStore& Store() {
    if (vesk::IKeyStore* installed = vesk::GetKeyStore()) return *installed;
    // The default store follows the writable folder, which tests may move.
    std::unique_ptr<vesk::CFileKeyStore>& fallback = Fallback();
    // Comparing paths replaces the store once the folder has moved; otherwise values would be
    // sealed with the key file of the old folder.
    if (!fallback || fallback->path() != CSave::KeyFilePath()) {
        fallback = std::make_unique<vesk::CFileKeyStore>(CSave::KeyFilePath());
    }
    return *fallback;
}

Json::Value Defaults() {
    Json::Value d(Json::objectValue);
    d["music"] = 2;
    d["soundEffect"] = 2;
    d["slideSelectCard"] = 0;
    d["disbaleui"] = 0;
    d["quickName"] = "";
    d["quickPwd"] = "";
    d["loginName"] = "";
    d["loginPwd"] = "";
    d["chatSound"] = 1;
    d["rpgSelectOneCard"] = 0;
    d["wifiDownload"] = 0;
    d["srvid"] = 0;
    d["speedRate"] = 1;
    return d;
}

}  // namespace

std::string CSave::FilePath() {
    return DataWritableFolder() + "/" + kFileName;
}
std::string CSave::KeyFilePath() {
    return DataWritableFolder() + "/" + kKeyFileName;
}

void CSave::Reset() {
    m_hSave = Json::Value();
    m_bLoaded = false;
    Fallback().reset();
}

Json::Value& CSave::get() {
    if (m_bLoaded) return m_hSave;
    // Set before reading, so a failed read is not retried and later calls keep returning the same
    // object.
    m_bLoaded = true;
    std::string bytes;
    struct stat st;
    bool exists = ::stat(FilePath().c_str(), &st) == 0;
    if (exists && !ReadWholeFile(FilePath(), &bytes)) {
        // A file that exists but cannot be read is never replaced by the defaults.
        OutLogA(NetE::kNetLog, "settings: %s cannot be read", kFileName);
        m_hSave = Json::Value(Json::objectValue);
        return m_hSave;
    }
    if (exists) {
        // A damaged file keeps what can still be read; the rest reads as 0 or empty.
        Json::Value parsed;
        if (!NetE::JParsePrefix(bytes, &parsed)) {
            OutLogA(NetE::kNetLog, "settings: %s is damaged; what could be read is kept",
                    kFileName);
        }
        m_hSave = parsed.isObject() ? parsed : Json::Value(Json::objectValue);
        bool hadPlain = false;
        for (const char* key : kProtectedKeys) {
            std::string stored = NetE::JString(m_hSave, key);
            if (stored.empty() || !m_hSave.isMember(key)) continue;
            if (vesk::IsProtectedValue(stored)) {
                std::string plain;
                if (!Store().Unprotect(stored, &plain)) {
                    OutLogA(NetE::kNetLog, "settings: a saved password cannot be read");
                    // An empty value replaces the sealed text, so it can't be taken for the
                    // password itself; the other settings are unaffected.
                    plain.clear();
                }
                m_hSave[key] = plain;
            } else {
                hadPlain = true;  // an older file: kept, and sealed right away below
            }
        }
        for (const auto& p : kProtectedMembers) {
            // On a mutable value operator[] adds a null member when the name is absent, which is
            // why a null is removed again below.
            Json::Value& object = m_hSave[p.object];
            if (!object.isObject()) {
                if (object.isNull()) m_hSave.removeMember(p.object);
                continue;
            }
            std::string stored = NetE::JString(object, p.member);
            if (stored.empty()) continue;
            if (vesk::IsProtectedValue(stored)) {
                std::string plain;
                if (!Store().Unprotect(stored, &plain)) {
                    OutLogA(NetE::kNetLog, "settings: a saved password cannot be read");
                    plain.clear();
                }
                object[p.member] = plain;
            } else {
                hadPlain = true;
            }
        }
        // Must wait until both loops are done. WriteFile takes every protected value in memory as
        // plain text, so an earlier call would seal a still sealed one a second time.
        if (hadPlain) WriteFile();
    } else {
        m_hSave = Defaults();
        // The folder has to exist before the new file can be written into it.
        MakeFolders(DataWritableFolder());
        WriteFile();
    }
    return m_hSave;
}

// Loading first matters: without it, a save before any get() would replace the file with an empty
// object.
bool CSave::save() {
    get();
    return WriteFile();
}

bool CSave::WriteFile() {
    // Sealing works on a copy, so callers holding the object from get() go on seeing plain
    // passwords.
    Json::Value out = m_hSave;
    if (!out.isObject()) out = Json::Value(Json::objectValue);
    for (const char* key : kProtectedKeys) {
        if (!out.isMember(key)) continue;
        std::string plain = NetE::JString(out, key);
        // An empty password is stored as it is, and get() skips it in the same way.
        if (plain.empty()) continue;
        std::string sealed;
        if (!Store().Protect(plain, &sealed)) {
            // Never fall back to the clear text: the password is simply not kept.
            OutLogA(NetE::kNetLog, "settings: the key store refused a password; it is not saved");
            sealed.clear();
        }
        out[key] = sealed;
    }
    for (const auto& p : kProtectedMembers) {
        if (!out.isMember(p.object) || !out[p.object].isObject()) continue;
        Json::Value& object = out[p.object];
        std::string plain = NetE::JString(object, p.member);
        if (plain.empty()) continue;
        std::string sealed;
        if (!Store().Protect(plain, &sealed)) {
            OutLogA(NetE::kNetLog, "settings: the key store refused a password; it is not saved");
            sealed.clear();
        }
        object[p.member] = sealed;
    }
    // Mode 0600 lets only the file's owner read and write it.
    return WriteFileAtomically(FilePath(), NetE::JCompact(out) + "\n", 0600);
}
