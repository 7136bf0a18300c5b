/*
 * Puts process-wide state back to one starting point by going through it layer by layer: engine,
 * UI toolkit, framework and events, then game data, lobby and backend. There is no snapshot, so a
 * global missing from this list carries over from one test to the next. Connecting the layers
 * comes last, so that no reset above it can clear a hook it sets.
 */
#include "support/process_state.h"

#include "backend/play_fab_center.h"
#include "backend/play_fab_manager.h"
#include "backend/play_fab_pending.h"
#include "data/csv_data.h"
#include "data/server_data.h"
#include "data/user_data.h"
#include "engine/application.h"
#include "engine/automation.h"
#include "engine/debug_overlay.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/pointer.h"
#include "engine/random.h"
#include "engine/time.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "events/event_manager.h"
#include "flight/game_config.h"
#include "framework/audio_manager.h"
#include "framework/loading_ui.h"
#include "framework/zelm_defines.h"
#include "lobby/lobby_config.h"
#include "lobby/lobby_manager.h"
#include "lobby/lobby_services.h"
#include "lobby/zelm_aos_utility.h"
#include "lobby/zelm_cpi.h"
#include "scenes/scene_registry.h"
#include "ui/camera.h"
#include "ui/text_engine.h"
#include "ui/tweening.h"

namespace test_support {

void ResetProcessState(uint64_t seed) {
    engine::LogSetQuiet(true);
    // Closed before the world is reset, so that nothing objects do while being destroyed can land
    // in the finished test's trace.
    engine::Trace::Close();
    engine::World::Reset();  // first: objects go while the rest is still in place
    engine::Time::Reset();
    // Seeded after the world is emptied, so random draws by objects on their way out cannot shift
    // the sequence.
    engine::Random::SetSeed(seed);
    engine::Input::Reset();
    engine::Pointer::Reset();
    engine::Automation::SetAutopilot(false);
    engine::Application::ResetForTests();
    engine::DebugOverlay::SetPainter(nullptr);
    engine::DebugOverlay::BeginFrame();

    ui::ForgetDeviceTextures();
    ui::TextEngine::Set(nullptr);
    ui::Camera::SetTouch(true);
    // The starting values live here as literals, so a test sees these numbers and not whatever the
    // declarations start with.
    ui::Camera::dragThreshold = 10;
    ui::Camera::clickThreshold = 20;
    ui::Tweening::timeScale = 1;
    ui::Tweening::reduceMotion = false;

    EventManager::ResetForTests();
    AudioManager::ResetForTests();
    ZelmDefines::backspacePopup = ZelmDefines::backspaceMenu = ZelmDefines::isEffect = false;
    ZelmDefines::IsTouch = true;
    ZelmDefines::banner_height = 0;
    ZelmDefines::root_scale = 1;
    ZelmDefines::music_data = {};
    LoadingUI::isActive = false;

    CSVData::ResetForTests();
    UserData::ResetForTests();
    GameConfig::Init();
    LobbyServices::Reset();
    LobbyConfig::mod_count = 0;
    Zelm_CPI::Fetch = nullptr;
    ZelmAOS_Utility::Spawn = nullptr;
    PlayFabCenter::ResetForTests();
    PlayFabPending::ResetForTests();
    PlayFabBase::SetClient(nullptr);  // back to no backend: every call fails at once
    ServerData::ResetForTests();
    LobbyManager::lastMenu = LobbyManager::MENU_LIST::Menu_Main;
    scenes::Launch().start_scene.clear();
    // The hooks between the layers, as the program sets them at start.
    scenes::ConnectLayers();
}

}  // namespace test_support
