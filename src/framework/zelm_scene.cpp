/*
 * Runs scene changes from one persistent component. Both Go overloads end in Load, which checks
 * the name and starts LoadSequence; that coroutine waits for the asynchronous load, updates
 * currentScene and isLoaded, and broadcasts the outcome. Update polls the back key and asks the
 * quit question only while the loading cover, the popup and the shared flags in ZelmDefines permit
 * it. Awake has to claim the instance before Start and Update run, as both return at once on a
 * component that is not the instance.
 */
#include "framework/zelm_scene.h"

#include "data/user_data.h"
#include "engine/application.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "framework/animation_event_listener.h"
#include "framework/loading_ui.h"
#include "framework/notice_popup.h"
#include "framework/zelm_defines.h"

void Zelm_Scene::Awake() {
    if (instance) return;  // the first loader stays the one in charge
    instance = this;
    engine::GameObject::DontDestroyOnLoad(gameObject()->Root());
    engine::Application::SetTargetFrameRate(60);
    isLoaded = true;
    ZelmDefines::root_scale = gameObject()->Root()->localScale().x;
    ShowDummyCamera(false);
}

void Zelm_Scene::Start() {
    if (instance != this) return;  // a stray second manager must not restart the game
    if (!startSceneName.empty())
        Go(startSceneName);
    else
        Go(startScene);
}

void Zelm_Scene::OnDestroy() {
    // A rejected duplicate that gets destroyed must not clear the pointer to the loader in charge.
    if (instance == this) instance = nullptr;
}

void Zelm_Scene::Update() {
    if (instance != this) return;
    if (engine::Input::BackPressed() && CanAskQuit()) AskQuit();
}

void Zelm_Scene::Go(SceneName sceneName) {
    if (sceneName == SceneName::None) return;
    Load(SceneNameText(sceneName), sceneName);
}

void Zelm_Scene::Go(const std::string& sceneName) {
    // A name outside SceneName still loads, with None stored as its scene; the text "None" itself
    // is ignored, like the enum value.
    auto known = SceneNameFromText(sceneName);
    if (known && *known == SceneName::None) return;
    Load(sceneName, known.value_or(SceneName::None));
}

void Zelm_Scene::Load(const std::string& name, SceneName scene) {
    // Refuse before blocking anything, so a bad request leaves the running scene untouched.
    if (!engine::SceneManager::Has(name)) {
        engine::LogError(
            "Zelm_Scene: cannot go to scene '{}': the game has no scene of that name; staying in "
            "'{}'",
            name, engine::SceneManager::Current());
        return;
    }
    StopCoroutine("LoadSequence");  // a newer request replaces a running one
    EventManager::Broadcast(LoadingUI::EVENT::ACTIVE);
    StartCoroutine(LoadSequence(name, scene), "LoadSequence");
}

engine::Co Zelm_Scene::LoadSequence(std::string name, SceneName scene) {
    isLoaded = false;
    ShowDummyCamera(true);
    asyncScene = engine::SceneManager::LoadAsync(name);
    std::shared_ptr<engine::SceneLoad> load = asyncScene;
    while (!load->isDone) co_await engine::NextFrame();
    // Only the member is released here; the local pointer keeps the finished load alive for the
    // check of its failed flag.
    asyncScene.reset();
    if (load->failed) {
        engine::LogError("Zelm_Scene: loading scene '{}' failed; staying in '{}'", name,
                         engine::SceneManager::Current());
        // After a failure currentScene keeps its value and SceneLoaded is not sent, because the
        // old scene is still the running one.
        isLoaded = true;
        EventManager::Broadcast(LoadingUI::EVENT::HIDE);
        ShowDummyCamera(false);
        co_return;
    }
    currentScene = scene;
    // The flag may be left over from a popup of the scene just left; still true, it would keep
    // CanAskQuit false in the new one.
    ZelmDefines::backspacePopup = false;
    // Set before SceneLoaded goes out, so its listeners already see the load as finished.
    isLoaded = true;
    PreLoading();
    EventManager::Broadcast(LoadingUI::EVENT::HIDE);
    EventManager::Broadcast(EVENT::SceneLoaded);
    ShowDummyCamera(false);
}

void Zelm_Scene::ShowDummyCamera(bool show) {
    if (dummy_cammera) dummy_cammera->SetActive(show);
}

void Zelm_Scene::PreLoading() {
    if (isPreload) return;
    // Set before the work starts, so each later scene load returns at the check above.
    isPreload = true;
    engine::GameObject* preload = engine::GameObject::Find("PRELOAD", true);
    if (!preload) {
        preload = engine::GameObject::Create("PRELOAD");
        engine::GameObject::DontDestroyOnLoad(preload);
    }
    for (const auto& [clip, text] : engine::Resources::LoadAllTexts("Animations"))
        PrePlay_Animation(preload, clip);
}

void Zelm_Scene::PrePlay_Animation(engine::GameObject* parent, const std::string& clip) {
    if (!parent || clip.empty()) return;
    // The engine has no animation clips of its own yet: the clip's object and its event
    // listener are made so clip events have a receiver once clips play.
    engine::GameObject* holder = engine::GameObject::Create(clip, parent);
    holder->AddComponent<AnimationEventListener>();
}

// A scene loaded by a name outside SceneName leaves currentScene at None, so the question is
// allowed there; SceneGame is the one scene that blocks it.
bool Zelm_Scene::CanAskQuit() const {
    return isLoaded && !LoadingUI::isActive && !NoticePopup::IsActive() &&
           !ZelmDefines::backspaceMenu && !ZelmDefines::backspacePopup && !ZelmDefines::isEffect &&
           ZelmDefines::IsTouch && currentScene != SceneName::SceneGame;
}

void Zelm_Scene::AskQuit() {
    // Sent before the popup is looked up, so listeners hear of the request even when there is no
    // popup to show.
    EventManager::Broadcast(EVENT::AskQuit);
    NoticePopup* box = NoticePopup::Instance();
    if (!box) return;
    auto info = box->Open(NoticePopup::TYPE::YesOrNo,
                          ZelmDefines::GetLocalization(ZelmDefines::CSV::Base_Quit));
    info->YesFunction = [](const std::any&) { engine::Application::Quit(); };
    info->NoFunction = [](const std::any&) { EventManager::Broadcast(EVENT::CancelQuit); };
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new one; the last return covers values outside the enum.
const char* SceneNameText(Zelm_Scene::SceneName name) {
    switch (name) {
        case Zelm_Scene::SceneName::None:
            return "None";
        case Zelm_Scene::SceneName::SceneLobby:
            return "SceneLobby";
        case Zelm_Scene::SceneName::SceneGame:
            return "SceneGame";
        case Zelm_Scene::SceneName::SceneBlank:
            return "SceneBlank";
    }
    return "None";
}

std::optional<Zelm_Scene::SceneName> SceneNameFromText(const std::string& text) {
    using S = Zelm_Scene::SceneName;
    // The match is exact and case-sensitive: "SceneGame" gives SceneGame, "scenegame" gives
    // nullopt. A new enumerator must be added to this list too, or its name counts as unknown.
    for (S s : {S::None, S::SceneLobby, S::SceneGame, S::SceneBlank})
        if (text == SceneNameText(s)) return s;
    return std::nullopt;
}
