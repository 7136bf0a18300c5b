// "SceneBlank": where the lobby sends a banned player or an outdated client. It is no dead end:
// on the black screen it says why the player is here and offers the one way on, the store
// page for an update and the quit for a ban. Notices still queued from the lobby (title news)
// are dropped: they no longer concern a player who cannot play.
#include "data/server_data.h"
#include "data/user_data.h"
#include "engine/application.h"
#include "engine/component.h"
#include "engine/object.h"
#include "framework/notice_popup.h"
#include "scenes/kit.h"
#include "scenes/lobby/lobby_screens.h"
#include "scenes/scene_builders.h"
#include "services/zelm_common.h"
#include "ui/button.h"
#include "ui/camera.h"

namespace scenes {
namespace {

constexpr float kReasonY = 120, kActionY = -160;
constexpr int kReasonW = 620, kReasonH = 320, kActionW = 420, kActionH = 110;

enum class Reason { None, Banned, Outdated };

Reason WhyBlank() {
    if (UserData::Instance() && UserData::Instance()->is_ban) return Reason::Banned;
    const Zelm_Common* common = Zelm_Common::Instance();
    if (common && common->client_version < static_cast<float>(ServerData::version))
        return Reason::Outdated;
    return Reason::None;
}

class BlankScreen : public engine::Component {
public:
    void Start() override {
        if (NoticePopup* notices = NoticePopup::Instance()) notices->queueList.clear();
    }
    bool WantsUpdate() const override { return false; }
};

}  // namespace

void BuildBlank() {
    engine::GameObject* root = engine::GameObject::Create("SceneBlank");
    root->AddComponent<BlankScreen>();
    AddCamera(root, "Camera", {.layers = 0, .clear = true, .background = engine::Color::Black()});
    const Reason reason = WhyBlank();
    if (reason == Reason::None) return;
    AddUiCamera(root);
    const bool banned = reason == Reason::Banned;
    AddText(root, "lb_reason", banned ? "Lobby_Player_Ban" : "Lobby_TitleNews_Update",
            {.size = 40, .color = palette::kCaption}, {0, kReasonY, 0}, kReasonW, kReasonH);
    ui::Button* action = lobby::AddCaptionButton(
        root, "btn_action", banned ? "button_blue" : "button_green",
        banned ? "Blank_Quit" : "Blank_Store", {0, kActionY, 0}, kActionW, kActionH);
    action->onClick.push_back([banned] {
        if (banned) {
            engine::Application::Quit();
        } else if (Zelm_Common* common = Zelm_Common::Instance()) {
            common->OpenMarket();
        }
    });
    ui::SetLayerRecursively(root, ui::kLayerUI);
}

}  // namespace scenes
