/*
 * Loads a table from its data file on first access and answers message texts from it.
 */
#include "data/messinfo.h"

#include "data/datafile.h"
#include "data/format.h"
#include "net/json_safe.h"

Json::Value& CDataTable::get() {
    // A missing file counts as loaded too, so it is not looked for again before Reset().
    if (!loaded_) loaded_ = ReadFileToJson(file_, value_, true);
    return value_;
}

void CDataTable::Reset() {
    loaded_ = false;
    value_ = Json::Value();
}

CDataTable CMessInfo::m_hMessInfo("messinfo.json");

Json::Value& CMessInfo::get() {
    return m_hMessInfo.get();
}

std::string CMessInfo::Text(const char* key) {
    if (key == nullptr) return std::string();
    return NetE::JString(get(), key);
}

void CMessInfo::Reset() {
    m_hMessInfo.Reset();
}

std::string MessText(const char* key) {
    return CMessInfo::Text(key);
}
