#pragma once
// A headless world with the backend wrapper on a service of the test's own: ScriptedService
// answers each call from a table the test fills (and keeps every request it saw); flows that
// need a real service (two installations on one account) open the service core itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backend/client/client.h"
#include "backend/play_fab_center.h"
#include "backend/play_fab_manager.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "engine/time.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "events/event_manager.h"
#include "platform/headless/headless_platform.h"
#include "server/core/admin.h"
#include "server/core/service.h"
#include "support/process_state.h"
#include "support/trace_reader.h"

namespace backend_test {

using json = nlohmann::json;
using dorvik::server::Request;
using dorvik::server::Response;

inline Response Ok(json data = json::object()) {
    return {200, json{{"code", 200}, {"status", "OK"}, {"data", std::move(data)}}.dump(), 0};
}
inline Response Fail(int http, int code, const std::string& name) {
    return {http,
            json{{"code", http},
                 {"status", "BadRequest"},
                 {"error", name},
                 {"errorCode", code},
                 {"errorMessage", name}}
                .dump(),
            0};
}

inline Response LoginOk(const std::string& id) {
    return Ok({{"SessionTicket", "ticket-" + id}, {"PlayFabId", id}, {"NewlyCreated", false}});
}

class ScriptedService : public dorvik::server::Service {
public:
    using Handler = std::function<Response(const json& body)>;
    std::map<std::string, Handler> handlers;

    Response Handle(const Request& r) override {
        json body = json::parse(r.body, nullptr, false);
        Handler h;
        {
            std::lock_guard lock(mutex_);
            seen_.push_back({r.call, body, r.ticket});
            auto it = handlers.find(r.call);
            if (it != handlers.end()) h = it->second;
        }
        return h ? h(body) : Ok();
    }
    bool Healthy() override { return true; }
    const std::string& TitleId() const override { return title_; }
    // The client only ever calls Handle; the operator's side is not part of these tests.
    dorvik::server::Admin& admin() override { std::abort(); }

    struct Seen {
        std::string call;
        json body;
        std::string ticket;
    };
    std::vector<Seen> Seen_() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::vector<Seen> Calls(const std::string& call) {
        std::vector<Seen> out;
        for (auto& s : Seen_())
            if (s.call == call) out.push_back(s);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<Seen> seen_;
    std::string title_ = "T";
};

// Records the listener calls of the response events a test cares about.
class Listener : public engine::Component {
public:
    std::vector<std::string> heard;  // event names, in order
    std::vector<std::string> texts;  // the text arguments, in order
    template <auto V>
    void On() {
        heard.push_back(EnumValueName(V));
    }
    template <auto V>
    void OnText(const std::string& text) {
        heard.push_back(EnumValueName(V));
        texts.push_back(text);
    }
};

class BackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::ResetProcessState();
        Boot("prefs");
    }
    void TearDown() override {
        Shutdown();
        test_support::ResetProcessState();
        std::filesystem::remove_all(dir_);
    }

    // A fresh world, preference store and wrapper; `service` answers (shared across boots).
    // Within a test it is the game starting again on this device: the record and the pending
    // uploads stay where they are, as their files would.
    void Boot(const std::string& prefs_name) {
        engine::LogSetQuiet(true);
        dir_ = std::filesystem::temp_directory_path() /
               ("dorvik_backend_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        engine::World::Reset();
        engine::Time::Reset();
        EventManager::ResetForTests();
        PlayFabCenter::ResetForTests();
        engine::Prefs::Close();
        engine::Prefs::Open(dir_ / (prefs_name + ".json"));
        if (!platform_) platform_ = std::make_unique<platform::HeadlessPlatform>();
        engine::Application::SetPlatform(platform_.get());
        engine::Application::SetOffline(false);
        engine::Trace::Open(dir_ / (prefs_name + "_trace.jsonl"));
        trace_ = dir_ / (prefs_name + "_trace.jsonl");
    }

    // Installs a client over `service` and makes the wrapper.
    template <typename S>
    PlayFabManager* Start(std::shared_ptr<S> service, bool lockstep = true) {
        PlayFabBase::SetClient(std::make_shared<backend::client::Client>(
            backend::client::MakeServiceTransport(service), lockstep));
        return MakeWrapper();
    }
    PlayFabManager* MakeWrapper() {
        engine::World::Get().BeginBuild();
        engine::GameObject* go = engine::GameObject::Create("PlayFabManager");
        auto* m = go->AddComponent<PlayFabManager>();
        m->linkList = std::vector<PlayFabBase::PlayFabLink>{{PlayFabBase::SERVER::REAL, "T"}};
        listener_ = go->AddComponent<Listener>();
        engine::World::Get().EndBuild();
        return m;
    }
    void Shutdown() {
        engine::Trace::Close();
        engine::World::Reset();
        PlayFabBase::SetClient(nullptr);
        engine::Application::SetPlatform(nullptr);
        engine::Prefs::Close();
    }

    // Runs frames until nothing is in flight (bounded).
    void Settle(int max_frames = 50) {
        for (int i = 0; i < max_frames; ++i) {
            engine::World::Get().Tick(1 / 60.f);
            if (PlayFabBase::GetClient()->Pending() == 0) {
                engine::World::Get().Tick(1 / 60.f);
                if (PlayFabBase::GetClient()->Pending() == 0) return;
            }
        }
    }
    void SignIn(PlayFabManager* m) {
        m->Login();
        Settle();
        ASSERT_TRUE(m->IsLogin());
    }
    // Records `V` (an event without arguments, or with one text) on the recorder.
    template <auto V>
    void Hear() {
        EventManager::AddListener(V, listener_, &Listener::template On<V>);
    }
    template <auto V>
    void HearText() {
        EventManager::AddListener(V, listener_, &Listener::template OnText<V>);
    }

    std::vector<json> Events(const std::string& ev) const {
        return test_support::ReadTrace(trace_, ev);
    }

    std::filesystem::path dir_, trace_;
    std::unique_ptr<engine::Platform> platform_;
    Listener* listener_ = nullptr;
};

}  // namespace backend_test
