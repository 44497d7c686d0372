// The help menus: texts to read, nothing to act on.
#include "ui/panels/lobby.h"

CSysHelpUI::CSysHelpUI() : CStaticUI("syshelpcmd.json", kType) {}

CRpghelpUI::CRpghelpUI() : CStaticUI("rpghelpcmd.json", kType) {}
