/*
 * Shows queued requests one at a time in a single box. Open appends a request and, when the box is
 * idle, ShowNext takes the oldest and starts ShowSequence, which reveals the panel a frame later.
 * Buttons and the back key both end in Press, which runs the matching function and starts
 * CloseSequence; Close then moves on to the next request or hides the panel. The flags is_active,
 * shown_ and closing_ mark those stages and decide when input counts.
 */
#include "framework/notice_popup.h"

#include "engine/application.h"
#include "engine/input.h"
#include "engine/object.h"
#include "engine/trace.h"
#include "framework/loading_ui.h"
#include "framework/popup_base.h"
#include "framework/zelm_defines.h"
#include "ui/button.h"
#include "ui/label.h"
#include "ui/texture.h"

NoticePopup* NoticePopup::Instance() {
    return instance;
}

bool NoticePopup::IsActive() {
    return instance && instance->is_active;
}

void NoticePopup::Awake() {
    // The first box created stays the instance; OnDestroy clears the pointer only if it is this
    // box, so destroying a later one changes nothing.
    if (!instance) instance = this;
    BindButton(buttonYes, &NoticePopup::ClickYes);
    BindButton(buttonNo, &NoticePopup::ClickNo);
    BindButton(buttonOk, &NoticePopup::ClickOk);
    if (panel && !is_active) panel->SetActive(false);
}

void NoticePopup::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void NoticePopup::BindButton(engine::GameObject* button, void (NoticePopup::*click)()) {
    if (!button) return;
    auto* b = button->GetComponent<ui::Button>();
    if (!b) return;
    // The button keeps this handler in its own list, so the watch is checked before the popup is
    // used, in case it is gone by then.
    auto watch = Watch();
    b->onClick.push_back([this, watch, click] {
        if (watch.Alive()) (this->*click)();
    });
}

std::shared_ptr<NoticeInfo> NoticePopup::Open(TYPE t, const std::string& text) {
    auto info = std::make_shared<NoticeInfo>();
    info->type = t;
    info->msg = text;
    queueList.push_back(info);
    if (!is_active) ShowNext();
    return info;
}

std::shared_ptr<NoticeInfo> NoticePopup::Open(const NoticeInfo& info) {
    return Open(info.type, info.msg);
}

void NoticePopup::ShowNext() {
    if (queueList.empty()) return;
    is_active = true;
    shown_ = false;
    closing_ = false;
    noticeInfo = queueList.front();
    queueList.pop_front();
    type = noticeInfo->type;
    msg = noticeInfo->msg;
    if (lb_text) {
        lb_text->color = engine::Color::White();
        lb_text->SetText(msg);
    }
    const bool yes_no = type == TYPE::YesOrNo;
    if (buttonYes) buttonYes->SetActive(yes_no);
    if (buttonNo) buttonNo->SetActive(yes_no);
    if (buttonOk) buttonOk->SetActive(!yes_no);
    // Close can lead here while the previous request's sequence is still waiting for a frame;
    // stopped first, it cannot act on the new request.
    StopCoroutine("ShowSequence");
    StartCoroutine(ShowSequence(), "ShowSequence");
}

engine::Co NoticePopup::ShowSequence() {
    co_await engine::NextFrame();
    if (panel) panel->SetActive(true);
    engine::Trace::Emit("notice", {{"type", EnumValueName(type)}, {"text", msg}});
    if (is_blur && panel) {
        ZelmDefines::SetTouch(false);
        blur_background::Ensure(blur_texture_, panel)->gameObject()->SetLocalPosition({0, 0, 0});
        panel->SetActive(false);  // the capture shows what is behind the box
        blur_background::Capture(blur_texture_, wall);
        co_await engine::NextFrame();
        panel->SetActive(true);
        ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::PopupOpen);
        shown_ = true;
        co_await engine::NextFrame();
        ZelmDefines::SetTouch(true);
    } else {
        ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::PopupOpen);
        shown_ = true;
    }
}

void NoticePopup::ClickYes() {
    Press(true);
}
void NoticePopup::ClickOk() {
    Press(true);
}
void NoticePopup::ClickNo() {
    Press(false);
}

void NoticePopup::Press(bool yes) {
    // One press per request: a second click or back key before the close would run the
    // request's function twice.
    if (!is_active || closing_ || !noticeInfo) return;
    closing_ = true;
    ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Button);
    // The local pointer keeps the request alive while its own function runs, since that function
    // may call Close and so reset noticeInfo.
    std::shared_ptr<NoticeInfo> info = noticeInfo;
    if (yes) {
        if (info->YesFunction) info->YesFunction(info->yesObj);
    } else if (info->NoFunction) {
        info->NoFunction(info->noObj);
    }
    StartCoroutine(CloseSequence(), "CloseSequence");
}

engine::Co NoticePopup::CloseSequence() {
    co_await engine::NextFrame();
    Close();
}

void NoticePopup::Close() {
    is_active = false;
    shown_ = false;
    closing_ = false;
    noticeInfo.reset();
    // With more requests waiting the panel is not hidden here; ShowNext refills the box.
    if (!queueList.empty()) {
        ShowNext();
        return;
    }
    StopCoroutine("ShowSequence");
    if (panel) panel->SetActive(false);
}

void NoticePopup::Update() {
    // Until shown_ is set the box may not be visible yet, and a back press must not answer an
    // unseen question.
    if (!is_active || !shown_ || closing_) return;
    if (engine::Application::IsIOS() || LoadingUI::isActive) return;
    if (!engine::Input::BackPressed()) return;
    Press(type == TYPE::Confirm);  // back is "no" on a question, "ok" on a notice
}
