/*
 * Drives the game scene from demo to result. Awake collects popups, menus and listeners, Start
 * puts the flyer in demo over a paused field, the first press calls Play, and GameOver ends the
 * run and schedules the result popup. GameConfig::is_play covers demo and flight, while the member
 * is_play turns true only with the first press. Popups are found by object name, and the opened
 * ones sit in OpenPopupList, whose last entry is the first to be closed. The pause popup stops and
 * resumes time through a callback set in Start.
 */
#include "flight/game_manager.h"

#include <algorithm>

#include "data/comfort.h"
#include "data/user_data.h"
#include "engine/application.h"
#include "engine/input.h"
#include "engine/object.h"
#include "engine/pointer.h"
#include "engine/time.h"
#include "engine/trace.h"
#include "flight/character.h"
#include "flight/field_manager.h"
#include "flight/game_config.h"
#include "flight/guide_ui.h"
#include "flight/popup_pause.h"
#include "flight/run_tape.h"
#include "flight/watch.h"
#include "framework/defines.h"
#include "framework/loading_ui.h"
#include "framework/menu_base.h"
#include "framework/notice_popup.h"
#include "framework/number_ui.h"
#include "framework/popup_base.h"
#include "framework/zelm_camera.h"
#include "framework/zelm_defines.h"
#include "framework/zelm_scene.h"
#include "framework/zelm_screen_fader.h"
#include "ui/button.h"
#include "ui/camera.h"
#include "ui/label.h"
#include "ui/tweening.h"

namespace {
constexpr float kTouchThreshold = 100;
constexpr float kFadeSeconds = 0.2f;
// Counted from the frame after game over, and longer than the shake's 0.2 s.
constexpr float kResultDelay = 0.3f;
constexpr int kHighQualityFps = 60, kLowQualityFps = 40;
// The course shake at game over: sideways only, the course never bobs up and down.
constexpr float kShakeSeconds = 0.2f, kShakeRandomness = 90;
constexpr engine::Vec3 kShakeStrength{20, 0, 0};
constexpr int kShakeVibrato = 50;

// Each enum type gets its own array, so popup and menu values that both start at 0 never share a
// name. Values must stay within 0 to 7; a larger one yields slot 0 instead of its own name.
template <typename E>
const std::string& NameOf(E value) {
    // Popup and menu names are looked up on every request; build each name once.
    static std::string names[8];
    const auto i = static_cast<size_t>(value);
    if (i < std::size(names) && names[i].empty()) names[i] = EnumValueName(value);
    return names[i < std::size(names) ? i : 0];
}
}  // namespace

void GameManager::Awake() {
    instance = this;
    ZelmDefines::root_scale = gameObject()->Root()->localScale().x;
    EventManager::AddListener(Zelm_Scene::EVENT::AskQuit, this, &GameManager::OnAskQuit);
    EventManager::AddListener(Zelm_Scene::EVENT::CancelQuit, this, &GameManager::OnCancelQuit);
    comfort::Apply();
    // ActionPause sets the scale to 0 and OnForceExit does not put it back, so each new scene sets
    // it here.
    engine::Time::SetTimeScale(comfort::TimeScale());
    Defines::gameTime = 1;
    ZelmDefines::touchThreshold(kTouchThreshold);
    if (Zelm_Camera* blur = Zelm_Camera::Instance()) {
        blur->blurTarget1 = camera_game;
        blur->blurTarget2 = camera_ui;
    }
    engine::Application::SetTargetFrameRate(
        UserData::Instance()->is_high_quaility ? kHighQualityFps : kLowQualityFps);
    BuildRegistries();
    OpenMenu(MENU_LIST::NONE);
    // Hidden through the demo; Play shows it with the first tap.
    if (btn_pause) btn_pause->gameObject()->SetActive(false);
}

void GameManager::OnDestroy() {
    // Cleared only while it still points here, so a newer manager that took over in its own Awake
    // is kept.
    if (instance == this) instance = nullptr;
}

void GameManager::Start() {
    if (Zelm_ScreenFader* fader = Zelm_ScreenFader::Instance())
        fader->Play(Zelm_ScreenFader::KIND::FADE_OUT, kFadeSeconds);

    // Init clears is_play, so it has to come before the line below that sets it, and before
    // UpdateCoin shows the score.
    GameConfig::Init();
    if (n_coin)
        n_coin->holdvalue(static_cast<float>(UserData::Instance()->coin + GameConfig::coin));
    UpdateCoin();

    if (!ZelmDefines::IsPlayMusic("GamePlay")) ZelmDefines::PlayMusic("GamePlay");

    // The course stands still until Play releases it.
    if (field_manater) field_manater->SetPause(true);
    if (btn_jump) btn_jump->gameObject()->SetActive(true);
    // On during the demo as well, so leaving the app before the first tap can already open the
    // pause popup.
    GameConfig::is_play = true;

    // The player's choice passes through RunTape, and the flyer and the hint both get the
    // resulting kind.
    const CharBody::KIND kind =
        CharBody::KindFromInt(RunTape::CharacterFor(UserData::Instance()->character_select));
    if (character) {
        character->SetKind(kind);
        character->Demo();
    }
    if (guide_ui) {
        guide_ui->SetKind(kind);
        guide_ui->gameObject()->SetActive(true);
    }

    if (btn_pause) btn_pause->onClick.push_back([this] { ClickPause(btn_pause); });
    if (btn_jump) btn_jump->onPress = [this](bool pressed) { PressJump(btn_jump, pressed); };

    if (PopupBase* found = FindPopup(NameOf(POPUP_LIST::Popup_Pause))) {
        if (auto* pause = dynamic_cast<PopupPause*>(found)) {
            pause->ActionPause = [this](bool p) { ActionPause(p); };
            pause->ActionOut = [this] { OnForceExit(); };
        }
        // Overlapping popups neither close the others when they open nor get closed by them in
        // OpenPopup.
        found->isOverlap = true;
    }
}

void GameManager::Update() {
    CheckBackKey();
    CheckJumpKeys();
    AdvanceTimeCounters(engine::Time::UnscaledDeltaTime());
}

void GameManager::AdvanceTimeCounters(float dt) {
    UserData& record = *UserData::Instance();
    // This one counts down and is not held at zero here; the other three count up.
    record.video_time -= dt;
    record.interstitial_time += dt;
    record.play_time += dt;
    record.total_time += dt;
}

void GameManager::OnApplicationPause(bool paused) {
    // Only leaving the app acts. Coming back does not resume the run, and the is_pause test keeps
    // an open pause popup from being opened again.
    if (paused && GameConfig::is_play && !GameConfig::is_pause) OpenPopup(POPUP_LIST::Popup_Pause);
}

// ---- The run ------------------------------------------------------------------------------

void GameManager::PressJump(ui::Button*, bool pressed) {
    // Told first, on press and release alike, so the tape also receives the press that starts the
    // run.
    if (RunTape* tape = RunTape::Instance()) tape->OnJump(pressed);
    // The run reacts to the moment of touching, not to the end of the touch.
    if (!pressed) return;
    // Later presses only jump. The first one falls through and starts the run with Play, which
    // makes its own jump.
    if (is_play) {
        if (character) character->Jump();
        return;
    }
    is_play = true;
    Play();
}

void GameManager::Play() {
    if (btn_pause) btn_pause->gameObject()->SetActive(true);
    if (guide_ui) guide_ui->gameObject()->SetActive(false);
    if (character) {
        character->is_control = true;
        character->is_play = true;
        character->speed = character->default_speed;
        character->is_move = true;
    }
    if (field_manater) field_manater->SetPause(false);
    engine::Trace::Emit("run_start");
    // The starting tap counts as a jump too, made after control, speed and the field are set
    // going.
    if (character) character->Jump();
}

void GameManager::UpdateCoin() {
    if (lb_score) lb_score->SetText(fmt::format("{}", GameConfig::score));
    // Stored coins plus this run's: with 120 stored and 7 collected the counter gets 127.
    if (n_coin) n_coin->value(static_cast<float>(UserData::Instance()->coin + GameConfig::coin));
    // Switched on here but never off. With a stored best of 10, a score of 10 leaves it alone and
    // 11 shows it.
    if (go_best_score && GameConfig::IsBestScore()) go_best_score->SetActive(true);
}

void GameManager::ActionPause(bool pause) {
    // Resuming returns to the player's comfort scale, which need not be 1.
    engine::Time::SetTimeScale(pause ? 0.0f : comfort::TimeScale());
    GameConfig::is_pause = pause;
}

void GameManager::GameOver() {
    // A second call in the same run stops here, so the trace, the shake and the result sequence
    // happen once.
    if (!GameConfig::is_play) return;
    GameConfig::is_play = false;
    if (RunTape* tape = RunTape::Instance()) tape->OnGameOver();
    engine::Trace::Emit("game_over", {{"score", GameConfig::score}, {"coin", GameConfig::coin}});
    if (field_manater)
        ui::Tweening::ShakePosition(field_manater->gameObject(), kShakeSeconds, kShakeStrength,
                                    kShakeVibrato, kShakeRandomness, false, true);
    StartCoroutine(GameOverSequence(), "GameOver");
}

engine::Co GameManager::GameOverSequence() {
    co_await engine::NextFrame();
    co_await engine::WaitSeconds(kResultDelay);
    // A watched run is someone's record: no result, nothing paid (it leaves by itself).
    if (watch::Active()) co_return;
    OpenPopup(POPUP_LIST::Popup_GameResult);
}

// ---- Popups and menus ---------------------------------------------------------------------

void GameManager::BuildRegistries() {
    // Gathered once, from Awake: a popup or menu added to the scene later would not be found by
    // name.
    OpenPopupList.clear();
    popupList.clear();
    menuList.clear();
    if (POPUP) POPUP->GetComponentsInChildren<PopupBase>(popupList, true);
    if (MENU) MENU->GetComponentsInChildren<MenuBase>(menuList, true);
    // Code without a pointer to this manager can ask through these events; the handlers just
    // forward to the public methods.
    EventManager::AddListener(EVENT::POPUP_OPEN, this, &GameManager::OnPopupOpen);
    EventManager::AddListener(EVENT::POPUP_CLOSE, this, &GameManager::OnPopupClose);
    EventManager::AddListener(EVENT::MENU_OPEN, this, &GameManager::OnMenuOpen);
    EventManager::AddListener(EVENT::MENU_BACK, this, &GameManager::OnMenuBack);
}

void GameManager::OnPopupOpen(POPUP_LIST popup) {
    OpenPopup(popup);
}
void GameManager::OnPopupClose(PopupBase* popup) {
    ClosePopup(popup);
}
void GameManager::OnMenuOpen(MENU_LIST menu) {
    OpenMenu(menu);
}
void GameManager::OnMenuBack() {
    BackMenu();
}
// Quitting is never asked in the game scene; the reminder it would schedule does nothing here.
void GameManager::OnAskQuit() {
    ZelmDefines::AddNotification();
}
void GameManager::OnCancelQuit() {}

// The scene object must bear exactly the enum value's name, such as Popup_Pause; without a match
// the result is null and callers do nothing.
PopupBase* GameManager::FindPopup(const std::string& name) const {
    for (PopupBase* p : popupList)
        if (p->gameObject()->name() == name) return p;
    return nullptr;
}

void GameManager::OpenPopup(POPUP_LIST popup) {
    PopupBase* p = FindPopup(NameOf(popup));
    if (!p) return;
    // Stays set until ClosePopup finds the list of open popups empty.
    ZelmDefines::backspacePopup = true;
    p->Open();
    if (!p->isOverlap) {
        for (PopupBase* other : OpenPopupList)
            if (other != p && !other->isOverlap && !other->isLock) other->Close();
    }
    // Listed once even when opened twice, so a single ClosePopup takes it off. A reopened popup
    // keeps its old place in the order.
    if (std::find(OpenPopupList.begin(), OpenPopupList.end(), p) == OpenPopupList.end())
        OpenPopupList.push_back(p);
}

void GameManager::ClosePopup(PopupBase* popup) {
    auto it = std::find(OpenPopupList.begin(), OpenPopupList.end(), popup);
    if (it == OpenPopupList.end()) return;
    // A locked popup stays open and listed, so the flag and music below are left alone as well.
    if (!popup->isLock) {
        // Erased before Close: should Close send POPUP_CLOSE for the same popup, that nested call
        // finds nothing and returns.
        OpenPopupList.erase(it);
        popup->Close();
    }
    if (OpenPopupList.empty()) {
        ZelmDefines::backspacePopup = false;
        ZelmDefines::SetVolumeMusic(1);
    }
}

void GameManager::ClosePopup(POPUP_LIST popup) {
    if (PopupBase* p = FindPopup(NameOf(popup))) ClosePopup(p);
}

void GameManager::CloseLastPopup() {
    if (!OpenPopupList.empty()) ClosePopup(OpenPopupList.back());
}

void GameManager::OpenMenu(MENU_LIST menu) {
    if (menu == currentMenu) return;
    MenuBase* found = nullptr;
    for (MenuBase* m : menuList)
        if (m->gameObject()->name() == NameOf(menu)) found = m;
    // A menu with no object in the scene changes nothing, so currentMenu keeps naming the one that
    // was opened last.
    if (!found) return;
    found->Open();
    currentMenu = menu;
    if (menu == MENU_LIST::NONE) {
        // lastMenu is static and outlives the scene, so it is reset along with the return to NONE.
        lastMenu = MENU_LIST::NONE;
        ZelmDefines::backspaceMenu = false;
    } else {
        ZelmDefines::backspaceMenu = true;
    }
}

void GameManager::BackMenu() {
    OpenMenu(lastMenu);
}

void GameManager::CloseLastMenu() {
    if (currentMenu == MENU_LIST::NONE) return;
    // Reopening the current menu would return at once in OpenMenu, so NONE is chosen when both are
    // the same.
    OpenMenu(currentMenu == lastMenu ? MENU_LIST::NONE : lastMenu);
}

void GameManager::ClickPause(ui::Button*) {
    if (GameConfig::is_play && !GameConfig::is_pause) OpenPopup(POPUP_LIST::Popup_Pause);
}

void GameManager::OnForceExit() {
    ZelmDefines::PauseMusic();
    // Off before the scene change, so leaving the app meanwhile cannot open the pause popup.
    GameConfig::is_play = false;
    ZelmDefines::Go(Zelm_Scene::SceneName::SceneLobby);
}

void GameManager::CheckBackKey() {
    // The pause keys (P, Start) only pause and resume; the back key also leaves a result.
    const bool back = engine::Input::BackPressed();
    if (!back && !engine::Input::PausePressed()) return;
    // Keys pressed while a scene is still loading are dropped, not kept for later.
    if (Zelm_Scene* loader = Zelm_Scene::Instance(); loader && !loader->isLoaded) return;
    if (LoadingUI::isActive || ZelmDefines::isEffect || NoticePopup::IsActive()) return;
    // Tested before the open list, because the result popup is listed there too and back would
    // merely close it, leaving a finished run on screen.
    PopupBase* result = FindPopup(NameOf(POPUP_LIST::Popup_GameResult));
    if (result && result->isActive()) {
        if (back) OnForceExit();
    } else if (OpenPopupList.empty()) {
        // The guards in ClickPause still hold: between game over and the result popup this does
        // nothing.
        ClickPause(btn_pause);
    } else if (back || OpenPopupList.back() == FindPopup(NameOf(POPUP_LIST::Popup_Pause))) {
        // Back closes whatever is on top; a pause key gets here only when that is the pause popup.
        CloseLastPopup();
    }
}

void GameManager::CheckJumpKeys() {
    if (!btn_jump) return;
    using engine::Input;
    using engine::Key;
    using engine::Pad;
    if (Input::GetKeyDown(Key::Space) || Input::GetKeyDown(Key::Up) || Input::GetPadDown(Pad::A)) {
        if (JumpKeyReachesButton()) {
            engine::Pointer::Press(btn_jump->gameObject());
            // Set only when the press was delivered, so a key pressed behind a popup sends no
            // release later.
            jump_key_down = true;
        }
    } else if (jump_key_down && !Input::GetKey(Key::Space) && !Input::GetKey(Key::Up) &&
               !Input::GetPad(Pad::A)) {
        // The button is let go once all three are up: releasing Up while Space is still held keeps
        // it pressed.
        jump_key_down = false;
        engine::Pointer::Release(btn_jump->gameObject());
    }
}

bool GameManager::JumpKeyReachesButton() const {
    // A key is a finger on the middle of the jump button: it gets there only when a touch
    // would, so popups, their walls and the faders' input block stop it too.
    return ui::Camera::AimAt(btn_jump->gameObject()).reaches;
}
