// The account side of what the lobby panels reach: account requests, the guest log-in,
// the host test, the log-in and account panels, the resource service's downloads and
// the announced program version, served by the game layer GM (the connection and the
// session state come from the base). The game installs one at start. Main thread only,
// except that the downloads it hands out run their own workers.
#pragma once

#include "ui/panels/lobby.h"

class CAccountLobbyHost : public CLobbyHost {
public:
    // The service path follows the command: advertisements (8201, 8208), account
    // commands (below 8192) or the game-side account (in the settings' region).
    bool PostAccount(const Json::Value& request, Json::Value* reply) override;
    void QuickLogin() override;
    void FindServer(bool announce) override;
    CUIBase* NewLoginUI() override;
    CUIBase* NewAccountUI() override;
    std::unique_ptr<CLobbyDownload> NewDownload() override;
    bool FetchProgramFile(const std::string& name, std::string* body) override;
    std::string NewestVersion() override;
};
