/*
 * Holds two lookup tables as CDataTable objects and picks single entries out of them; each table
 * is read at its first get() and again only after its Reset().
 */
#include "data/mapinfo.h"

#include "net/json_safe.h"

CDataTable CMapInfo::m_hInfo("mapinfo.json");
CDataTable CRpgSound::m_hSound("rpgsound.json");

Json::Value& CMapInfo::get() {
    return m_hInfo.get();
}
void CMapInfo::Reset() {
    m_hInfo.Reset();
}

std::string CMapInfo::Name(int bigMap, int smallMap) {
    if (bigMap < 0 || smallMap < 0) return std::string();
    return NetE::JString(NetE::JAt(NetE::JAt(get(), bigMap), smallMap));
}

Json::Value& CRpgSound::get() {
    return m_hSound.get();
}
void CRpgSound::Reset() {
    m_hSound.Reset();
}

std::string CRpgSound::File(const char* name) {
    if (name == nullptr) return std::string();
    // An entry such as ["a.ogg", 2.5] gives "a.ogg" here and 2.5 from Length().
    return NetE::JString(NetE::JAt(NetE::JMember(get(), name), 0));
}

double CRpgSound::Length(const char* name) {
    if (name == nullptr) return 0;
    return NetE::JDouble(NetE::JAt(NetE::JMember(get(), name), 1));
}
