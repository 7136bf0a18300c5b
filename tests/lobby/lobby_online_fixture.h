#pragma once
// The lobby against a real service core in this process (a fresh store made from the
// game's title content), so sign-in, cloud save, leaderboards, title data and coupons are
// the ones the game meets. Answers arrive frame-exactly (lockstep). The service sits behind a
// switch: down, every call finds nobody, as at a closed port; hung, calls wait until released
// (only for a client that does not wait in lockstep: see UseLooseClient).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "backend/client/client.h"
#include "backend/play_fab_base.h"
#include "backend/play_fab_center.h"
#include "data/server_data.h"
#include "lobby/zelm_cpi.h"
#include "lobby_fixture.h"
#include "server/core/admin.h"
#include "server/core/service.h"
#include "services/service_config.h"
#include "support/embedded_service.h"

class SwitchedTransport : public backend::client::Transport {
public:
    struct Switch {
        std::atomic<bool> down{false};
        std::mutex mutex;
        std::condition_variable released;
        bool hung = false;
        void Hang(bool on) {
            {
                std::lock_guard lock(mutex);
                hung = on;
            }
            released.notify_all();
        }
    };
    SwitchedTransport(std::unique_ptr<backend::client::Transport> inner, std::shared_ptr<Switch> s)
        : inner_(std::move(inner)), switch_(std::move(s)) {}
    backend::client::WireResponse Send(const backend::client::WireRequest& r) override {
        Wait();
        if (switch_->down) return {0, "connection refused", 0};
        return inner_->Send(r);
    }
    // Content (the promoted apps' icons) comes through the same switch as the calls.
    std::optional<std::string> Fetch(const std::string& address) override {
        Wait();
        if (switch_->down) return std::nullopt;
        return inner_->Fetch(address);
    }
    std::string Kind() const override { return "switched"; }

private:
    void Wait() {
        std::unique_lock lock(switch_->mutex);
        switch_->released.wait_for(lock, std::chrono::seconds(5), [&] { return !switch_->hung; });
    }
    std::unique_ptr<backend::client::Transport> inner_;
    std::shared_ptr<Switch> switch_;
};

class LobbyOnlineTest : public LobbyTest {
protected:
    void SetUp() override {
        LobbyTest::SetUp();
        PlayFabCenter::ResetForTests();
        ServerData::ResetForTests();
        services::Options() = {};  // no --player-name unless a test gives one
        service = test_support::OpenEmbeddedService(dir_, /*plain_best=*/true);
        UseClient(true);
    }
    void UseClient(bool lockstep) {
        PlayFabBase::SetClient(std::make_shared<backend::client::Client>(
            std::make_unique<SwitchedTransport>(backend::client::MakeServiceTransport(service),
                                                net),
            lockstep));
    }
    // Answers come when they come (a hung service must not hold the frames up).
    void UseLooseClient() { UseClient(false); }
    // Frames until `done` holds, with a little real time for the worker (bounded).
    template <typename F>
    bool FramesUntil(F done, int max_frames = 600) {
        for (int i = 0; i < max_frames; ++i) {
            if (done()) return true;
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    void TearDown() override {
        net->Hang(false);
        engine::World::Reset();  // the wrapper goes before its client
        PlayFabBase::SetClient(nullptr);
        service.reset();
        PlayFabCenter::ResetForTests();
        ServerData::ResetForTests();
        LobbyTest::TearDown();
    }
    // Signed in, the first answers in, the welcome news dismissed.
    void StartOnline() {
        StartLobby();
        Frames(10);
        ASSERT_TRUE(PlayFabBase::Instance() && PlayFabBase::Instance()->IsLogin());
        CloseNotice();
    }
    // As StartOnline, on a client whose answers come when they come: signed in, every answer
    // of the sign-in in, the welcome news dismissed.
    void StartOnlineLoosely() {
        UseLooseClient();
        StartLobby();
        ASSERT_TRUE(FramesUntil([] { return PlayFabBase::Instance()->IsLogin(); }));
        ASSERT_TRUE(FramesUntil([] { return PlayFabBase::GetClient()->Pending() == 0; }));
        Frames(5);
        CloseNotice();
    }
    void CloseNotice() {
        for (int i = 0; i < 5 && NoticePopup::IsActive(); ++i) {
            Tap(NoticePopup::Instance()->buttonOk);
            Frames(2);
        }
    }
    PopupBase* Popup(LobbyManager::POPUP_LIST p) const { return lobby->GetPopup(p); }
    template <typename T>
    T* PopupAs(LobbyManager::POPUP_LIST p) const {
        return Popup(p)->gameObject()->GetComponent<T>();
    }
    void Open(LobbyManager::POPUP_LIST p) {
        EventManager::Broadcast(LobbyManager::EVENT::POPUP_OPEN, p);
        Frames(2);
    }

    // Other players on the board: `count` accounts with a name and a best score each.
    void SeedPlayers(int count, int (*score)(int), std::string (*name)(int)) {
        for (int i = 0; i < count; ++i)
            test_support::AddRival(*service, "seed-" + std::to_string(i), score(i), name(i));
    }

    std::shared_ptr<dorvik::server::Service> service;
    std::shared_ptr<SwitchedTransport::Switch> net = std::make_shared<SwitchedTransport::Switch>();
};
