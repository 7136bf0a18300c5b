#pragma once
// The lobby in the headless engine: the real manager scene opens the real lobby scene with
// a fresh player record.
#include <algorithm>
#include <string>

#include "data/csv_data.h"
#include "data/save_data.h"
#include "data/user_data.h"
#include "engine/pointer.h"
#include "engine/prefs.h"
#include "flight/char_body.h"
#include "framework/effect_manager.h"
#include "framework/popup_base.h"
#include "framework/screens_fixture.h"
#include "lobby/character_item.h"
#include "lobby/character_list.h"
#include "lobby/coin_ui.h"
#include "lobby/lobby_config.h"
#include "lobby/lobby_manager.h"
#include "lobby/lobby_menu_character.h"
#include "lobby/lobby_menu_main.h"
#include "lobby/lobby_services.h"
#include "ui/button.h"
#include "ui/label.h"
#include "ui/scroll_view.h"
#include "ui/sprite.h"

class LobbyTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        LobbyServices::Reset();
        RegisterEffectTemplates();  // as the game's start-up does
        LobbyManager::lastMenu = LobbyManager::MENU_LIST::Menu_Main;
        engine::SceneManager::Register("SceneLobby", scenes::BuildLobby);
        engine::SceneManager::Register("SceneBlank", scenes::BuildBlank);
        scenes::Launch().start_scene = "SceneLobby";
    }
    void TearDown() override {
        LobbyServices::Reset();
        ScreensTest::TearDown();
    }

    // Starts the game as far as the lobby, its opening fade done.
    void StartLobby() {
        StartManager();
        for (int i = 0; i < 10 && !LobbyManager::Instance(); ++i) Frames(1);
        Frames(15);  // past the opening fade, which holds touches (and the back key) off
        lobby = LobbyManager::Instance();
        ASSERT_NE(lobby, nullptr);
        main_menu = Find("Menu_Main")->GetComponent<LobbyMenu_Main>();
        collection = Find("Menu_Character")->GetComponent<LobbyMenu_Character>();
        list = collection->character_list;
    }
    // A stored record to start from (written before the lobby loads it).
    void StoreRecord(void (*edit)(UserData&)) {
        UserData& r = *UserData::Instance();
        edit(r);
        SaveData data;
        data.CopyFrom(r);
        engine::Prefs::SetString(UserData::SaveKey(), data.ToJson());
    }
    static engine::GameObject* Find(const std::string& name) {
        return engine::GameObject::Find(name, true);
    }
    // A popup of the lobby's list: the scene's own, or one made for the test.
    PopupBase* AddPopup(LobbyManager::POPUP_LIST which) {
        if (PopupBase* own = lobby->GetPopup(which)) return own;
        auto* go = engine::GameObject::Create(LobbyManager::PopupName(which), lobby->POPUP);
        go->SetActive(false);
        auto* p = go->AddComponent<PopupBase>();
        lobby->popupList.push_back(p);
        return p;
    }
    void Tap(engine::GameObject* go) {
        engine::Pointer::Press(go);
        Frames(1);
        engine::Pointer::Release(go);
        Frames(1);
    }
    bool Listed(PopupBase* p) const {
        return std::find(lobby->OpenPopupList.begin(), lobby->OpenPopupList.end(), p) !=
               lobby->OpenPopupList.end();
    }
    int Sfx(const std::string& name) const {
        int n = 0;
        for (auto& e : Events("sfx")) n += e.value("name", "") == name;
        return n;
    }
    std::string NoticeText() const {
        return NoticePopup::Instance() ? NoticePopup::Instance()->msg : "";
    }
    // Opens the collection and lets the list settle on its entry.
    void OpenCollection() {
        EventManager::Broadcast(LobbyManager::EVENT::MENU_OPEN,
                                LobbyManager::MENU_LIST::Menu_Character);
        Frames(30);
    }
    void Focus(int kind) {
        CharacterItem* item = list->FindItem(kind);
        ASSERT_NE(item, nullptr);
        list->center->CenterOn(item->gameObject());
        Frames(30);
        ASSERT_EQ(list->focus_kind, kind);
    }

    LobbyManager* lobby = nullptr;
    LobbyMenu_Main* main_menu = nullptr;
    LobbyMenu_Character* collection = nullptr;
    CharacterList* list = nullptr;
};
