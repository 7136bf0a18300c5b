#pragma once
// The base of every popup. A popup is shown while its object is active; scene controllers
// find it by its object's name and open and close it (other code asks them on the bus).
// A blurred popup shows a capture of the screen behind it (high quality) or its wall (low
// quality); its content appears a frame later, with touches off until it is up.
#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/coroutine.h"

namespace engine {
class GameObject;
}
namespace ui {
class Texture;
}
class Wall;

class PopupBase : public engine::Component {
public:
    std::function<void(PopupBase*)> ActionClose;  // called once when the popup closes, then cleared
    bool isOverlap = false;                       // opening it leaves the other open popups open
    bool isLock = false;                          // the controller's close request leaves it open
    bool is_blur = false;                         // shows a captured screen behind it
    engine::GameObject* root = nullptr;           // the visible content
    Wall* wall = nullptr;  // touch blocker; found among the children when not set

    // Creation hook: finds the wall.
    void Awake() override;
    // A text argument given when the popup is opened with one; nothing by default.
    virtual void SetCustom(const std::string& custom);
    // Enable hook: the blur capture, or the wall.
    void OnEnable() override;
    void OnDisable() override;
    // The popup is up: plays PopupOpen. Subclasses call it first, then fill their content.
    virtual void OpenPopup();
    // Hides the popup now, then calls ActionClose once.
    virtual void Close();
    // Asks the running scene's controller to close this popup.
    virtual void ClosePopup();
    // How ClosePopup reaches the scene controllers, which are built above the framework: each
    // route is asked in turn (whichever controller is running answers). Set at start-up.
    static void SetCloseRoutes(std::vector<std::function<void(PopupBase*)>> routes);

    // Shows the popup; without blur OpenPopup runs at once.
    void Open();
    bool isActive() const;
    ui::Texture* blurTexture() const { return blur_texture_; }
    bool WantsUpdate() const override { return false; }

private:
    void BlurCapture();
    engine::Co OpenSequence();

    static std::vector<std::function<void(PopupBase*)>>& CloseRoutes();

    ui::Texture* blur_texture_ = nullptr;
    bool opening_ = false;  // the open sequence holds touch input off
};

// The captured-screen background shared by popups and the message box.
namespace blur_background {
// Makes (once) the "blur" child under parent: a texture widget at depth -1000.
ui::Texture* Ensure(ui::Texture*& texture, engine::GameObject* parent);
// Covers the view with it and catches touches; high quality shows a fresh capture and hides
// the wall, low quality shows the wall and no picture.
void Capture(ui::Texture* texture, Wall* wall);
}  // namespace blur_background
