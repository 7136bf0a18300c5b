/*
 * Builds the backend client from a Setup and hands it to PlayFabBase, through which FinishPending
 * and Shutdown reach it later. Configure has to come first, since FinishPending returns at once
 * while no client is set. At exit FinishPending goes before Shutdown: a client being destroyed
 * stops its worker and abandons the calls still queued.
 */
#include "backend/backend_setup.h"

#include "backend/client/client.h"
#include "backend/play_fab_manager.h"
#include "data/user_data.h"
#include "engine/log.h"
#include "engine/object.h"

namespace backend {

namespace {
std::unique_ptr<client::Transport> MakeTransport(const Setup& setup) {
    using Kind = client::BackendChoice::Kind;
    switch (setup.choice.kind) {
        case Kind::None:
            return client::MakeNoneTransport();
        case Kind::Http:
            return client::MakeHttpTransport(setup.choice.url);
        case Kind::Embedded:
            // Leaves the switch for the return below, which also serves a value outside the
            // enumerators, so every path yields a transport.
            break;
    }
    return client::MakeEmbeddedTransport(
        {setup.data_dir / "backend.sqlite", setup.assets / "backend" / "title.json", kTitleId});
}
}  // namespace

void Configure(const Setup& setup) {
    auto transport = MakeTransport(setup);
    // Logged before the client is made, because the move into it leaves transport null.
    engine::LogInfo("backend: {} transport{}", transport->Kind(),
                    setup.choice.kind == client::BackendChoice::Kind::Http
                        ? " to " + setup.choice.url
                        : std::string());
    auto client = std::make_shared<client::Client>(std::move(transport), setup.lockstep);
    client->SetNoticeHandler([](const std::string& key) { UserData::PresentNotice(key); });
    PlayFabBase::SetClient(std::move(client));
}

void AddToManagerScene(engine::GameObject* root) {
    engine::GameObject* go = engine::GameObject::Create("PlayFabManager", root);
    auto* manager = go->AddComponent<PlayFabManager>();
    manager->server = PlayFabBase::SERVER::REAL;
    manager->linkList = std::vector<PlayFabBase::PlayFabLink>{
        {PlayFabBase::SERVER::ALPHA, kTitleId},
        {PlayFabBase::SERVER::BETA, kTitleId},
        {PlayFabBase::SERVER::REAL, kTitleId},
    };
}

void FinishPending(std::chrono::milliseconds budget) {
    client::Client* c = PlayFabBase::GetClient();
    if (!c || c->Pending() == 0) return;
    // Read before Drain, which takes calls off the count as it delivers them.
    const size_t out = c->Pending();
    if (!c->Drain(std::chrono::steady_clock::now() + budget))
        engine::LogWarning(
            "backend: {} of {} calls still out at quit; what they carried waits "
            "for the next start",
            c->Pending(), out);
}

void Shutdown() {
    PlayFabBase::SetClient(nullptr);
}

}  // namespace backend
