#pragma once
// Start-up of the online backend: which transport the client layer uses, and the wrapper's
// place in the manager scene.
//
//   backend::Configure({choice, data_dir, assets, headless});   // once, before scenes run
//   backend::AddToManagerScene(root);                           // from the manager's builder
//   backend::FinishPending(std::chrono::seconds(2));            // at exit: the last save
//   backend::Shutdown();                                        // at exit: the worker stops
#include <chrono>
#include <filesystem>
#include <string>

#include "backend/client/transport.h"

namespace engine {
class GameObject;
}

namespace backend {

// The title this game is; the embedded store and a server's default title.
inline constexpr const char* kTitleId = "D0RV1K";

struct Setup {
    client::BackendChoice choice;
    std::filesystem::path data_dir;  // backend.sqlite goes here (embedded)
    std::filesystem::path assets;    // backend/title.json: the title content of a fresh store
    bool lockstep = false;           // headless: deliver answers frame-exactly
};

void Configure(const Setup& setup);
// At quit, after the last save: lets the calls in flight (and the writes their answers ask
// for) finish, for at most `budget`, so the cloud copy is the one the player left with.
void FinishPending(std::chrono::milliseconds budget);
// The wrapper under the manager's root.
void AddToManagerScene(engine::GameObject* root);
void Shutdown();

}  // namespace backend
