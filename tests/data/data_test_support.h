// Helpers for the data tests: a fresh temporary folder used as the data search path.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "config/settings.h"
#include "data/datafile.h"
#include "net/xxtea.h"

namespace vesk_test {

// Makes a temporary folder, points the data search path at it (resources and the
// writable folder alike) and removes it afterwards.
class TempDataFolder {
public:
    TempDataFolder() {
        char templ[] = "/tmp/vesk-data-XXXXXX";
        const char* made = ::mkdtemp(templ);
        path_ = made != nullptr ? made : "";
        previousResources_ = DataResourceFolder();
        previousWritable_ = DataWritableFolder();
        SetDataSearchPath(path_, path_ + "/writable");
        MakeFolders(path_ + "/writable");
    }
    ~TempDataFolder() {
        SetDataSearchPath(previousResources_, previousWritable_);
        std::string cmd = "rm -rf '" + path_ + "'";
        if (!path_.empty()) [[maybe_unused]]
            int rc = ::system(cmd.c_str());
    }
    const std::string& path() const { return path_; }
    std::string writable() const { return path_ + "/writable"; }

    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
    }
    // Writes a data file enciphered the way the packer does.
    void WriteEnciphered(const std::string& name, std::string bytes) const {
        XXTEAEncrypt(reinterpret_cast<unsigned char*>(bytes.data()),
                     static_cast<unsigned int>(bytes.size()), vesk::Settings().dataFileKey.data());
        Write(name, bytes);
    }

private:
    std::string path_;
    std::string previousResources_;
    std::string previousWritable_;
};

inline std::string ReadAll(const std::string& path) {
    std::string bytes;
    ReadWholeFile(path, &bytes);
    return bytes;
}

}  // namespace vesk_test
