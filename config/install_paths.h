// Where an installed program finds what the build tree holds: beside its program folder,
// in "../share/vesk/" (a program in /usr/bin reads /usr/share/vesk). A program run from
// the build tree has no such folder and keeps the build tree's paths. Any thread.
#pragma once

#include <string>

namespace vesk {

// "<program folder>/../share/vesk/<relative>" when that exists, else `buildTreePath`.
std::string InstalledOr(const std::string& relative, const std::string& buildTreePath);

// The installed data folder ("<program folder>/../share/vesk"), "" when the program is
// not installed.
std::string InstalledDataFolder();

}  // namespace vesk
