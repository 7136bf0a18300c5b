/*
 * Answers the game's advert calls by showing house cards, held as plain pointers with a lifetime
 * watch taken at construction. Later use goes through an accessor that gives null once the card is
 * gone, so callers test one pointer. A load records what may be shown and answers inside the call.
 * Showing an interstitial or a video spends that record, and the card's end callback carries the
 * result back to the caller.
 */
#include "services/house_ads.h"

#include "services/house_ad_cards.h"

namespace services {

namespace {
template <typename T>
engine::LifetimeWatch WatchOf(T* component) {
    // A null component gets an empty watch; the accessors test the pointer before they ask the
    // watch.
    return component ? component->Watch() : engine::LifetimeWatch{};
}
}  // namespace

HouseAds::HouseAds(HouseBanner* banner, HouseInterstitialCard* card, bool fill)
    : banner_(banner),
      banner_watch_(WatchOf(banner)),
      card_(card),
      card_watch_(WatchOf(card)),
      fill_(fill) {}

HouseBanner* HouseAds::Banner() const {
    return banner_ && banner_watch_.Alive() ? banner_ : nullptr;
}
HouseInterstitialCard* HouseAds::Card() const {
    return card_ && card_watch_.Alive() ? card_ : nullptr;
}

void HouseAds::CreateBanner(const std::string&, int) {
    // An earlier banner is hidden first, so a new one stays out of sight until ShowBanner.
    DestroyBanner();
    banner_made_ = true;
}

void HouseAds::LoadBanner(std::function<void()> loaded, std::function<void()> failed) {
    if (banner_made_ && fill_ && Banner())
        loaded();
    else
        failed();
}

void HouseAds::ShowBanner() {
    if (HouseBanner* b = Banner(); b && banner_made_) b->Show(true);
}
void HouseAds::HideBanner() {
    if (HouseBanner* b = Banner()) b->Show(false);
}
void HouseAds::DestroyBanner() {
    HideBanner();
    banner_made_ = false;
}
float HouseAds::BannerHeightPixels() const {
    HouseBanner* b = Banner();
    return b && banner_made_ ? b->HeightPixels() : 0.0f;
}

void HouseAds::LoadInterstitial(const std::string&, InterstitialEvents events) {
    events_ = std::move(events);
    interstitial_loaded_ = fill_ && Card();
    // Copied out of events_, because the handler may load or destroy again and so replace the
    // stored function while it runs.
    auto answer = interstitial_loaded_ ? events_.loaded : events_.failed;
    if (answer) answer();
}

void HouseAds::ShowInterstitial() {
    HouseInterstitialCard* card = Card();
    if (!interstitial_loaded_ || !card) return;
    // Spent before the card opens: a second call without a new load does nothing.
    interstitial_loaded_ = false;
    // The events are those of the interstitial being shown, even if another is loading
    // by the time the card closes.
    auto closed = events_.closed;
    card->Show([closed] {
        if (closed) closed();
    });
}

void HouseAds::DestroyInterstitial() {
    interstitial_loaded_ = false;
    events_ = {};
}

HouseVideo::HouseVideo(HouseVideoCard* card, bool fill)
    : card_(card), card_watch_(WatchOf(card)), fill_(fill) {}

HouseVideoCard* HouseVideo::Card() const {
    return card_ && card_watch_.Alive() ? card_ : nullptr;
}

void HouseVideo::Initialize(const std::string& app_id, bool, std::function<void()> complete,
                            std::function<void()> failed) {
    initialized_ = !app_id.empty();
    if (initialized_ ? complete : failed) (initialized_ ? complete : failed)();
}

void HouseVideo::Load(const std::string& unit, std::function<void()> loaded,
                      std::function<void()> failed) {
    if (initialized_ && fill_ && Card()) {
        loaded_unit_ = unit;
        if (loaded) loaded();
    } else {
        // A failed load also forgets the unit loaded before it.
        loaded_unit_.clear();
        if (failed) failed();
    }
}

void HouseVideo::Show(const std::string& unit, ShowEvents events) {
    HouseVideoCard* card = Card();
    const bool replacing = card && card->showing();
    // With no card showing, the unit must be the one last loaded: after loading "a", showing "b"
    // fails and "a" stays loaded.
    if (!replacing && (loaded_unit_.empty() || loaded_unit_ != unit || !card)) {
        if (events.failed) events.failed(unit);
        return;
    }
    events_ = std::move(events);
    loaded_unit_.clear();
    card->Show([this, unit](HouseVideoCard::End end) {
        // Taken out and cleared before the call, since the handler may start another show whose
        // events must not be wiped afterwards.
        auto completed = events_.completed;
        events_ = {};
        if (completed)
            completed(unit, end == HouseVideoCard::End::Completed ? ShowCompletionState::COMPLETED
                                                                  : ShowCompletionState::SKIPPED);
    });
}

}  // namespace services
