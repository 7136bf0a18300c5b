/*
 * Opens and closes popups and builds the captured background of blurred ones. Open activates the
 * object; with blur, OnEnable then turns touches off, hides the content, takes the capture and
 * starts OpenSequence, which shows the content after one frame and returns touches after another.
 * opening_ marks that span, so OnDisable can return them if the popup goes away early. ClosePopup
 * only passes a request to the routes, while Close does the hiding and runs ActionClose.
 */
#include "framework/popup_base.h"

#include "data/user_data.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "events/event_manager.h"
#include "framework/wall.h"
#include "framework/zelm_camera.h"
#include "framework/zelm_defines.h"
#include "framework/zelm_screen_fader.h"
#include "ui/anchor.h"
#include "ui/texture.h"

namespace blur_background {

// The reference is the caller's own slot: the first call fills it and later calls return it, so
// each slot gets one background.
ui::Texture* Ensure(ui::Texture*& texture, engine::GameObject* parent) {
    if (texture) return texture;
    engine::GameObject* blur = engine::GameObject::Create("blur", parent);
    blur->layer = parent->layer;
    blur->SetLocalScale({1, 1, 1});
    blur->SetPosition({0, 0, 0});
    texture = blur->AddComponent<ui::Texture>();
    texture->depth = -1000;
    // Lets Capture destroy the old picture when a new one replaces it.
    texture->ownsTexture = true;
    blur->AddComponent<ui::Anchor>();
    blur->AddComponent<engine::BoxCollider2D>();
    return texture;
}

void Capture(ui::Texture* texture, Wall* wall) {
    engine::GameObject* blur = texture->gameObject();
    if (auto* anchor = blur->GetComponent<ui::Anchor>()) {
        anchor->target = Wall::ViewCamera(blur);  // the texture covers the view
        anchor->stretch = true;
        anchor->left = anchor->bottom = anchor->right = anchor->top = 0;
        // Applied at once, because the collider below takes its size from the texture's width and
        // height.
        anchor->Apply();
    }
    // Stays 0 in low quality or without a capture camera, which disables the texture further down.
    engine::TextureId picture = 0;
    if (UserData::Instance()->is_high_quaility) {
        // Hidden before the screenshot, so the wall isn't part of the picture.
        if (wall) wall->gameObject()->SetActive(false);
        if (Zelm_Camera* capture = Zelm_Camera::Instance()) {
            engine::RenderDevice* device = engine::World::Get().Renderer();
            picture = capture->TakeScreenshot(device ? device->PixelWidth() : 0,
                                              device ? device->PixelHeight() : 0);
        }
    } else if (wall) {
        wall->gameObject()->SetActive(true);
    }
    // Frees the previous picture, unless the capture returned the same id: destroying that would
    // take away the picture about to be shown.
    if (texture->mainTexture && texture->ownsTexture && texture->mainTexture != picture)
        if (engine::RenderDevice* device = engine::World::Get().Renderer())
            device->DestroyTexture(texture->mainTexture);
    texture->mainTexture = picture;
    texture->SetEnabled(picture != 0);  // no picture: draw nothing, still catch touches
    if (auto* collider = blur->GetComponent<engine::BoxCollider2D>())
        collider->size = {static_cast<float>(texture->width), static_cast<float>(texture->height)};
}

}  // namespace blur_background

void PopupBase::Awake() {
    if (!wall) wall = gameObject()->GetComponentInChildren<Wall>(true);
}

void PopupBase::SetCustom(const std::string&) {}

void PopupBase::OnEnable() {
    if (is_blur)
        BlurCapture();
    else if (wall)
        wall->gameObject()->SetActive(true);
}

void PopupBase::OnDisable() {
    // Closed before its content came up: give touch input back instead of leaving it off.
    if (opening_) {
        opening_ = false;
        ZelmDefines::SetTouch(true);
    }
}

void PopupBase::BlurCapture() {
    ZelmDefines::SetTouch(false);
    // The popup is already active here, so its content must be hidden before the capture or it
    // would show up in its own background.
    if (root) root->SetActive(false);
    blur_background::Capture(blur_background::Ensure(blur_texture_, gameObject()), wall);
    // Runs with or without root: a popup without content must not leave touches off.
    opening_ = true;
    StartCoroutine(OpenSequence(), "OpenSequence");
}

engine::Co PopupBase::OpenSequence() {
    co_await engine::NextFrame();
    if (root) root->SetActive(true);
    OpenPopup();
    co_await engine::NextFrame();
    // Cleared along with the return of touches, so a later OnDisable doesn't switch them on a
    // second time.
    opening_ = false;
    ZelmDefines::SetTouch(true);
}

void PopupBase::OpenPopup() {
    ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::PopupOpen);
}

void PopupBase::Close() {
    // Closing a popup that is already hidden leaves no trace event, though an ActionClose still
    // set runs.
    if (gameObject()->activeSelf())
        engine::Trace::Emit("popup_close", {{"name", gameObject()->name()}});
    gameObject()->SetActive(false);
    // Taken out and cleared before the call: the action may close the popup again without running
    // twice, or set a new ActionClose that survives.
    auto action = std::move(ActionClose);
    ActionClose = nullptr;
    if (action) action(this);
}

// A function-local static is built on first use, so routes can be set whatever the order of static
// initialisation.
std::vector<std::function<void(PopupBase*)>>& PopupBase::CloseRoutes() {
    static std::vector<std::function<void(PopupBase*)>> routes;
    return routes;
}

void PopupBase::SetCloseRoutes(std::vector<std::function<void(PopupBase*)>> routes) {
    CloseRoutes() = std::move(routes);
}

void PopupBase::ClosePopup() {
    // A copy: a route may close scenes, and with them whatever sets the routes.
    const auto routes = CloseRoutes();
    for (const auto& route : routes) route(this);
}

void PopupBase::Open() {
    engine::Trace::Emit("popup_open", {{"name", gameObject()->name()}});
    // A popup never sits under the cover of a fade that is uncovering the screen: a pause
    // stops game time, and with it such a fade half way.
    Zelm_ScreenFader* fader = Zelm_ScreenFader::Instance();
    // Only a FADE_OUT in progress is stopped; other fades keep running.
    if (fader && fader->is_play && fader->kind == Zelm_ScreenFader::KIND::FADE_OUT) fader->Stop();
    gameObject()->SetActive(true);
    // A blurred popup gets this call from OpenSequence instead, once its content is shown.
    if (!is_blur) OpenPopup();
}

bool PopupBase::isActive() const {
    // Also false when a parent is inactive, unlike the activeSelf test in Close.
    return gameObject()->activeInHierarchy();
}
