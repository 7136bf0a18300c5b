/*
 * Writes the coin balance to its label at Start and again on each UPDATE event.
 */
#include "lobby/coin_ui.h"

#include "data/user_data.h"
#include "framework/defines.h"
#include "ui/label.h"

void CoinUI::Start() {
    EventManager::AddListener(EVENT::UPDATE, this, &CoinUI::UpdateCoin);
    UpdateCoin();
}

void CoinUI::UpdateCoin() {
    if (lb_coin) lb_coin->SetText(Defines::ReplacePrice(UserData::Instance()->coin));
}
