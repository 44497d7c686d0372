// One entry of the game server list the account service hands out. Plain data.
#pragma once

#include <cstdint>
#include <string>

struct _tagSERVER_INFO {
    int nServerID = 0;
    std::string strServerName;
    int nGameType = 0;
    std::string strInfo;
    uint32_t nIP = 0;  // most significant octet first
    uint16_t wPort = 0;
    int nCurrNum = 0;
    int nMaxNum = 0;
    int nRoomNum = 0;
    int nMaxRoomNum = 0;
    std::string strIP;  // dotted text of nIP
};
