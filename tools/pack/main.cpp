// vesk-pack: packs a data folder for the game and the resource service.
//   vesk-pack [--settings FILE] [--version VER] [--compress] SOURCE OUT
#include <cstdio>
#include <cstring>
#include <string>

#include "config/settings.h"
#include "tools/pack/compress.h"
#include "tools/pack/pack.h"

int main(int argc, char** argv) {
    vesk::pack::Options o;
    std::string settingsPath;
    bool compress = false;
    std::string positional[2];
    int npos = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option given last, without its value, fails this test and ends in the usage message,
        // since its leading dash also bars it as a positional argument.
        if (a == "--settings" && i + 1 < argc) {
            settingsPath = argv[++i];
        } else if (a == "--version" && i + 1 < argc) {
            o.version = argv[++i];
        } else if (a == "--compress") {
            compress = true;
        } else if (!a.empty() && a[0] != '-' && npos < 2) {
            positional[npos++] = a;
        } else {
            std::fprintf(
                stderr,
                "usage: vesk-pack [--settings FILE] [--version VER] [--compress] SOURCE OUT\n");
            // Exit status 2 means a wrong command line; 1 means that loading the settings or
            // packing failed.
            return 2;
        }
    }
    if (npos != 2) {
        std::fprintf(
            stderr, "usage: vesk-pack [--settings FILE] [--version VER] [--compress] SOURCE OUT\n");
        return 2;
    }
    if (!settingsPath.empty()) {
        std::string error;
        // This has to come before the key is read from Settings() below, or the files would be
        // enciphered without regard to the given settings file.
        if (!vesk::LoadSettings(settingsPath, &error)) {
            std::fprintf(stderr, "vesk-pack: %s\n", error.c_str());
            return 1;
        }
    }
    o.sourceDir = positional[0];
    o.outDir = positional[1];
    o.key = vesk::Settings().dataFileKey;
    // Without the flag o.compress stays empty, which Pack tests before calling it, so every file
    // is then listed under its plain name.
    if (compress) {
        o.compress = vesk::pack::DownloadCompressor();
    }
    vesk::pack::Result r;
    if (!vesk::pack::Pack(o, &r)) {
        std::fprintf(stderr, "vesk-pack: %s\n", r.error.c_str());
        return 1;
    }
    std::printf("vesk-pack: %zu files into %s\n", r.entries.size(), o.outDir.c_str());
    return 0;
}
