/*
 * Turns requests from the event bus into menu and popup changes. Awake loads the player record,
 * collects the menus and popups under MENU and POPUP, adds the listeners and opens the main menu.
 * After that, menus go through OpenMenu, which shows one and closes the previous one, while popups
 * go through OpenPopup and ClosePopup, which share OpenPopupList. That list decides what the back
 * key closes and when the music returns to full volume. Screens are found by object name, so the
 * scene objects must be named exactly like the enumerators.
 */
#include "lobby/lobby_manager.h"

#include <algorithm>

#include "data/comfort.h"
#include "data/user_data.h"
#include "engine/application.h"
#include "engine/input.h"
#include "engine/object.h"
#include "engine/time.h"
#include "engine/trace.h"
#include "framework/defines.h"
#include "framework/effect_manager.h"
#include "framework/loading_ui.h"
#include "framework/menu_base.h"
#include "framework/notice_popup.h"
#include "framework/popup_base.h"
#include "framework/zelm_camera.h"
#include "framework/zelm_defines.h"
#include "framework/zelm_scene.h"
#include "framework/zelm_screen_fader.h"
#include "lobby/coin_ui.h"
#include "lobby/lobby_config.h"
#include "ui/camera.h"
#include "ui/label.h"
#include "ui/localize.h"

namespace {
constexpr int kFrameRate = 60;
constexpr float kTouchThreshold = 40;
constexpr float kFadeSeconds = 0.2f;
// Set when a popup opens; ClosePopup puts the volume back to 1 once OpenPopupList is empty.
constexpr float kPopupMusicVolume = 0.7f;
constexpr float kBackdropSpeed = 30;      // layout units a second
constexpr float kCalmBackdropSpeed = 12;  // with reduce motion
constexpr float kRewardEffectRaise = 100;

template <typename E, size_t N>
const std::string& CachedName(E value, std::string (&names)[N]) {
    // Looked up on every request: build each name once, so a request does not allocate.
    const auto i = static_cast<size_t>(value);
    // A value past the array gets a shared empty name instead of an out-of-bounds read, so N must
    // be at least the highest enumerator plus one.
    if (i >= N) {
        static const std::string empty;
        return empty;
    }
    if (names[i].empty()) names[i] = EnumValueName(value);
    return names[i];
}
}  // namespace

const std::string& LobbyManager::MenuName(MENU_LIST menu) {
    // MENU_LIST runs from 0 to 3, hence 4 slots. A new value 4 needs a fifth slot, or GetMenu
    // would search for an empty name.
    static std::string names[4];
    return CachedName(menu, names);
}

const std::string& LobbyManager::PopupName(POPUP_LIST popup) {
    // One slot for each POPUP_LIST value, 0 to 6. The array is static, so returned references stay
    // valid.
    static std::string names[7];
    return CachedName(popup, names);
}

void LobbyManager::Awake() {
    instance = this;
    // Must come before OpenMenu below, which reads is_ban from this record through IsPlayerBan.
    UserData::Instance()->Load();
    // With the flag set, LobbyMenu_Main::OpenRanking goes straight to the ranking instead of
    // opening Popup_Privacy.
    if (engine::Application::IsAndroid()) UserData::Instance()->is_privacy = true;
    // A damaged save was kept aside and the game carries on: the player hears it from us.
    if (const std::string notice = UserData::TakeRecoveryNotice(); !notice.empty())
        ZelmDefines::Popup(NoticePopup::TYPE::Confirm, ZelmDefines::GetLocalization(notice));

    EventManager::AddListener(Zelm_Scene::EVENT::AskQuit, this, &LobbyManager::OnAskQuit);
    EventManager::AddListener(Zelm_Scene::EVENT::CancelQuit, this, &LobbyManager::OnCancelQuit);

    engine::Application::SetTargetFrameRate(kFrameRate);
    engine::Time::SetTimeScale(1);
    Defines::gameTime = 1;
    ZelmDefines::touchThreshold(kTouchThreshold);
    if (Zelm_Camera* capture = Zelm_Camera::Instance()) {
        capture->blurTarget1 = camera_game;
        capture->blurTarget2 = camera_ui;
    }

    OpenPopupList.clear();
    popupList.clear();
    if (POPUP) POPUP->GetComponentsInChildren<PopupBase>(popupList, true);
    // OpenPopup and ClosePopup are overloaded, so the casts pick the version whose parameter
    // matches the event's payload.
    EventManager::AddListener(
        EVENT::POPUP_OPEN, this,
        static_cast<void (LobbyManager::*)(POPUP_LIST)>(&LobbyManager::OpenPopup));
    EventManager::AddListener(EVENT::POPUP_OPEN_CUSTOM, this, &LobbyManager::OpenPopupCustom);
    EventManager::AddListener(
        EVENT::POPUP_CLOSE, this,
        static_cast<void (LobbyManager::*)(PopupBase*)>(&LobbyManager::ClosePopup));
    EventManager::AddListener(EVENT::POPUP_LAST_CLOSE, this, &LobbyManager::CloseLastPopup);

    menuList.clear();
    if (MENU) MENU->GetComponentsInChildren<MenuBase>(menuList, true);
    EventManager::AddListener(EVENT::MENU_OPEN, this, &LobbyManager::OpenMenu);
    EventManager::AddListener(EVENT::MENU_BACK, this, &LobbyManager::BackMenu);

    // Needs menuList filled above. currentMenu is still NONE, so the request is not dropped as a
    // repeat.
    OpenMenu(MENU_LIST::Menu_Main);

    if (Zelm_ScreenFader* fader = Zelm_ScreenFader::Instance()) {
        fader->Play(Zelm_ScreenFader::KIND::FADE_OUT, kFadeSeconds);
        // An empty action, so nothing follows this fade; LobbyMenu_Main::StartRun uses the same
        // hook to load the game scene.
        fader->ActionFinish = [] {};
    }

    // These four may lie on top of another popup: OpenPopup closes the others only for a popup
    // without isOverlap.
    for (POPUP_LIST p : {POPUP_LIST::Popup_Coupon, POPUP_LIST::Popup_ChangeName,
                         POPUP_LIST::Popup_Language, POPUP_LIST::Popup_Comfort})
        if (PopupBase* popup = GetPopup(p)) popup->isOverlap = true;

    ZelmDefines::PlayMusic(LobbyConfig::MUSIC);
}

void LobbyManager::OnDestroy() {
    // If another lobby's Awake has already taken over the pointer, this older one must not clear
    // it.
    if (instance == this) instance = nullptr;
}

void LobbyManager::Update() {
    if (camera_game) {
        engine::GameObject* cam = camera_game->gameObject();
        engine::Vec3 p = cam->localPosition();
        // Defines::timeScale() is the frame's time step here: a step of 0.1 moves the camera 3
        // units, or 1.2 with reduce motion.
        p.x +=
            (comfort::ReduceMotion() ? kCalmBackdropSpeed : kBackdropSpeed) * Defines::timeScale();
        cam->SetLocalPosition(p);
    }
    AdvanceTimeCounters(engine::Time::UnscaledDeltaTime());
}

void LobbyManager::LateUpdate() {
    // After every Update: the scene loader's quit check (in its Update) must still see the
    // popup and menu flags of this frame, or closing the last popup would also ask to quit.
    CheckBackKey();
}

// video_time has no floor: it runs from 120 after a watched video down past 0, and IsAvailVideo
// accepts 0 or less. Update passes unscaled time, so a changed time scale does not stretch the
// cool-down.
void LobbyManager::AdvanceTimeCounters(float dt) {
    UserData& record = *UserData::Instance();
    record.video_time -= dt;
    record.interstitial_time += dt;
    record.play_time += dt;
    record.total_time += dt;
}

// A popup takes the key before the menu does, so one press acts on one of them. On the main menu
// backspaceMenu is false and the press does nothing here.
void LobbyManager::CheckBackKey() {
    if (!engine::Input::BackPressed()) return;
    if (Zelm_Scene* loader = Zelm_Scene::Instance(); loader && !loader->isLoaded) return;
    if (LoadingUI::isActive || ZelmDefines::isEffect || !ZelmDefines::IsTouch ||
        NoticePopup::IsActive())
        return;
    if (!OpenPopupList.empty()) {
        ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Button);
        CloseLastPopup();
    } else if (ZelmDefines::backspaceMenu) {
        ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Button);
        CloseLastMenu();
    }
}

void LobbyManager::OnAskQuit() {
    ZelmDefines::AddNotification();
}

void LobbyManager::OnApplicationQuit() {
    // Set before the save, so that the stored record carries it.
    UserData::Instance()->quit_time = Defines::GetTimeNow();
    UserData::Instance()->Save("ClientSave", true);
}

// More than a query: for a banned player it also shows the message and requests the scene change.
// OpenMenu asks it first, so no menu opens for such a player.
bool LobbyManager::IsPlayerBan() {
    const bool banned = UserData::Instance()->is_ban;
    if (banned) {
        ZelmDefines::Popup(NoticePopup::TYPE::Confirm, ZelmDefines::CSV::Lobby_Player_Ban);
        ZelmDefines::Go(Zelm_Scene::SceneName::SceneBlank);
    }
    return banned;
}

MenuBase* LobbyManager::GetMenu(MENU_LIST menu) const {
    const std::string& name = MenuName(menu);
    for (MenuBase* m : menuList)
        if (m->gameObject()->name() == name) return m;
    return nullptr;
}

PopupBase* LobbyManager::GetPopup(POPUP_LIST popup) const {
    const std::string& name = PopupName(popup);
    for (PopupBase* p : popupList)
        if (p->gameObject()->name() == name) return p;
    return nullptr;
}

// A menu already shown, or one without an object, changes nothing. currentMenu is assigned after
// the close because GetMenu(currentMenu) must still find the old menu.
void LobbyManager::OpenMenu(MENU_LIST menu) {
    if (IsPlayerBan()) return;
    if (menu == currentMenu) return;
    MenuBase* next = GetMenu(menu);
    if (!next) return;
    next->Open();
    lastMenu = menu;
    ZelmDefines::backspaceMenu = menu != MENU_LIST::Menu_Main;
    if (MenuBase* shown = GetMenu(currentMenu)) shown->Close();
    currentMenu = menu;
    TraceLabels();
}

void LobbyManager::TraceLabels() const {
    if (!engine::Trace::Enabled()) return;
    engine::GameObject* ui_root = camera_ui ? camera_ui->gameObject()->parent() : nullptr;
    if (!ui_root) return;
    std::vector<ui::Localize*> bound;
    ui_root->GetComponentsInChildren<ui::Localize>(bound, false);
    nlohmann::ordered_json labels = nlohmann::ordered_json::object();
    for (ui::Localize* l : bound) {
        auto* label = l->gameObject()->GetComponent<ui::Label>();
        if (!label || !l->gameObject()->activeInHierarchy()) continue;
        std::string path = l->gameObject()->name();
        // Climbs to ui_root, which is left out of the path: a label "lb" under "btn" under
        // "Menu_Main" gets the key "Menu_Main/btn/lb". Labels with equal paths share one key, and
        // the last one wins.
        for (engine::GameObject* p = l->gameObject()->parent(); p && p != ui_root; p = p->parent())
            path = p->name() + "/" + path;
        labels[path] = label->text();
    }
    engine::Trace::Emit("lobby_labels", nlohmann::ordered_json{{"labels", std::move(labels)}});
}

void LobbyManager::CloseLastMenu() {
    if (currentMenu == MENU_LIST::Menu_Main) return;
    // OpenMenu sets lastMenu and currentMenu to the same menu, so after an ordinary opening this
    // leads to Menu_Main.
    OpenMenu(currentMenu == lastMenu ? MENU_LIST::Menu_Main : lastMenu);
}

void LobbyManager::BackMenu() {
    OpenMenu(lastMenu);
}

void LobbyManager::OpenPopup(POPUP_LIST popup) {
    OpenPopup(GetPopup(popup));
}

void LobbyManager::OpenPopup(PopupBase* popup) {
    if (!popup) return;
    ZelmDefines::backspacePopup = true;
    popup->Open();
    ZelmDefines::SetVolumeMusic(kPopupMusicVolume);
    // A popup without isOverlap closes the other popups, except those that overlap or are locked.
    if (!popup->isOverlap)
        for (PopupBase* open : OpenPopupList)
            if (open != popup && !open->isOverlap && !open->isLock) open->Close();
    // Keeps the list free of duplicates: a popup opened again while listed keeps its old place in
    // the closing order.
    if (std::find(OpenPopupList.begin(), OpenPopupList.end(), popup) == OpenPopupList.end())
        OpenPopupList.push_back(popup);
    TraceLabels();
}

void LobbyManager::OpenPopupCustom(POPUP_LIST popup, std::string text) {
    PopupBase* found = GetPopup(popup);
    OpenPopup(found);
    // Set after opening, so the popup's own Open cannot overwrite the text.
    if (found) found->SetCustom(text);
}

// A popup that is not listed, null included, is ignored, so a repeated close request does no harm.
void LobbyManager::ClosePopup(PopupBase* popup) {
    if (OpenPopupList.empty()) return;
    auto it = std::find(OpenPopupList.begin(), OpenPopupList.end(), popup);
    if (it == OpenPopupList.end()) return;
    // A locked popup stays open and listed, which also keeps the music low and backspacePopup set.
    if (!popup->isLock) {
        popup->Close();
        OpenPopupList.erase(it);
    }
    if (OpenPopupList.empty()) {
        ZelmDefines::backspacePopup = false;
        ZelmDefines::SetVolumeMusic(1);
    }
}

void LobbyManager::ClosePopup(POPUP_LIST popup) {
    if (PopupBase* found = GetPopup(popup)) ClosePopup(found);
}

void LobbyManager::CloseLastPopup() {
    if (!OpenPopupList.empty()) ClosePopup(OpenPopupList.back());
}

void LobbyManager::OnReward(int reward) {
    UserData& record = *UserData::Instance();
    // Added before the UPDATE broadcast, so listeners that read the record find the new total.
    record.coin += reward;
    engine::Trace::Emit("reward", {{"amount", reward}});
    EventManager::Broadcast(CoinUI::EVENT::UPDATE);
    ZelmDefines::Popup(
        NoticePopup::TYPE::Confirm,
        // Grouped as the coin pill shows amounts: "1,500" in both places.
        ZelmDefines::CSVFormat(ZelmDefines::CSV::Lobby_Reward, Defines::ReplacePrice(reward)));
    // Fetched after the Popup call above, since the confetti is placed relative to the message's
    // OK button.
    NoticePopup* box = NoticePopup::Instance();
    if (EffectManager* effects = EffectManager::Instance(); effects && box && box->buttonOk) {
        const engine::Vec3 pos = box->buttonOk->position() +
                                 engine::Vec3{0, ZelmDefines::GetWorldPoint(kRewardEffectRaise), 0};
        effects->Play(EffectManager::NAME::Confetti3DBlast2, pos, box->buttonOk,
                      RenderQueueModifier::renderType::front, false);
    }
    ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Reward);
    record.Save("OnReward", true);
}
