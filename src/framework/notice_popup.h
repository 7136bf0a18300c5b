#pragma once
// The application-wide message box with its queue of requests. Requests are shown one
// after another in call order; a button press runs the request's function and closes the box
// a frame later, then the next request (if any) comes up.
//
//   auto info = NoticePopup::Instance()->Open(NoticePopup::TYPE::YesOrNo, "Quit?");
//   info->YesFunction = [](const std::any&) { ... };   // read when the button is pressed
#include <any>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "engine/component.h"
#include "engine/coroutine.h"
#include "events/event_manager.h"

namespace engine {
class GameObject;
}
namespace ui {
class Label;
class Texture;
}  // namespace ui
class Wall;

struct NoticeInfo;

class NoticePopup : public engine::Component {
public:
    enum class TYPE { YesOrNo = 0, Confirm = 1 };

    static NoticePopup* Instance();
    // An instance exists and a request is on screen.
    static bool IsActive();

    std::deque<std::shared_ptr<NoticeInfo>> queueList;  // waiting, oldest first
    std::shared_ptr<NoticeInfo> noticeInfo;             // on screen
    engine::GameObject* panel = nullptr;
    engine::GameObject* buttonYes = nullptr;
    engine::GameObject* buttonNo = nullptr;
    engine::GameObject* buttonOk = nullptr;
    ui::Label* lb_text = nullptr;
    TYPE type = TYPE::Confirm;
    std::string msg;
    bool is_active = false;
    bool is_blur = false;
    Wall* wall = nullptr;

    // Queues a request and returns it; set its functions and objects on the result.
    std::shared_ptr<NoticeInfo> Open(TYPE type, const std::string& msg);
    // Queues a copy of info's type and text.
    std::shared_ptr<NoticeInfo> Open(const NoticeInfo& info);
    // Ends the request on screen: the next one at once, or the box goes.
    void Close();

    // The three buttons (bound to the button objects' clicks at creation).
    void ClickYes();
    void ClickNo();
    void ClickOk();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    ui::Texture* blurTexture() const { return blur_texture_; }

private:
    void ShowNext();
    void Press(bool yes);
    engine::Co ShowSequence();
    engine::Co CloseSequence();
    void BindButton(engine::GameObject* button, void (NoticePopup::*click)());

    ui::Texture* blur_texture_ = nullptr;
    bool shown_ = false;    // the request on screen is visible and takes presses
    bool closing_ = false;  // a press is being handled; the box closes next frame
    static inline NoticePopup* instance = nullptr;
};

DORVIK_ENUM_NAMES(NoticePopup::TYPE, YesOrNo, Confirm)

struct NoticeInfo {
    std::function<void(const std::any&)> YesFunction;
    std::function<void(const std::any&)> NoFunction;
    NoticePopup::TYPE type = NoticePopup::TYPE::Confirm;
    std::string msg;
    std::any yesObj;
    std::any noObj;
};
