#include "lobby/lobby_buttons.h"

#include "engine/application.h"
#include "services/zelm_common.h"

void OpenAddress(const std::string& address) {
    if (Zelm_Common* common = Zelm_Common::Instance())
        common->OpenAddress(address);
    else
        engine::Application::OpenURL(address);
}
