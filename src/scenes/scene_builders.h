#pragma once
// Scene builders: each reads as a description of its screen.
namespace engine {
class GameObject;
}

namespace scenes {

void BuildSplash();
// The lobby: the scrolling space backdrop, the main menu, the character collection and the
// popup root.
void BuildLobby();
// The game scene: the course, the flyer and the heads-up display.
void BuildGame();
// "SceneManager": the loader and the application-wide message box, busy indicator, fader
// and capture camera, all surviving scene changes.
void BuildManager();
// "SceneBlank": a black screen that says why the player is there and offers the way on.
void BuildBlank();
// "SceneGallery": every kind of widget on one screen, for checking the toolkit by eye.
void BuildGallery();
// The game scene's result and pause popups ("Popup_GameResult", "Popup_Pause"), inactive,
// under the scene's popup root.
void BuildGamePopups(engine::GameObject* popup_root);

}  // namespace scenes
