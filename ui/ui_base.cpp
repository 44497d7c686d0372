#include "ui/ui_base.h"

#include "net/json_safe.h"

void CUIBase::OnCmd(int code, CmdHandler handler) {
    for (auto& entry : m_cmdHandlers) {
        if (entry.first == code) {
            entry.second = std::move(handler);
            return;
        }
    }
    m_cmdHandlers.emplace_back(code, std::move(handler));
}

void CUIBase::AnalyPack(Json::Value& msg) {
    const int code = NetE::JInt(msg, "cmd");
    for (const auto& entry : m_cmdHandlers) {
        if (entry.first != code) continue;
        // A copy: the handler may pop this panel and so destroy the table.
        CmdHandler handler = entry.second;
        handler(msg);
        return;
    }
}
