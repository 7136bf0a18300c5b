#include "lobby/lobby_texts.h"

#include <sstream>
#include <string>

#include "data/localization.h"
#include "framework/zelm_defines.h"

namespace {
constexpr const char* kRows =
    "KEY,English,Korean,Spanish\n"
    "Lobby_Start,PLAY,게임 시작,JUGAR\n"
    "Lobby_BestScore,BEST SCORE,최고 기록,MEJOR PUNTUACIÓN\n"
    "Lobby_Characters,Characters,캐릭터,Personajes\n"
    "Lobby_Rank,Rank,순위,Puesto\n"
    "Lobby_Achievements,Trophies,업적,Logros\n"
    "Lobby_FreeCoins,Free,무료,Gratis\n"
    "Lobby_Select,SELECT,선택,ELEGIR\n"
    "Lobby_Selected,IN USE,사용 중,EN USO\n"
    "Lobby_Buy,BUY,구매,COMPRAR\n"
    "Lobby_Rescue,Free it from a cage during a run!,게임 중 우리에 갇힌 친구를 구해 주세요!,¡Libéralo de una jaula durante una partida!\n";
}  // namespace

const char* LobbyTexts::Rows() { return kRows; }

void LobbyTexts::Install() {
    Localization::EnsureLoaded();
    std::istringstream in(kRows);
    std::string line, header, missing;
    std::getline(in, header);
    while (std::getline(in, line)) {
        const std::string key = line.substr(0, line.find(','));
        if (!Localization::Exists(key)) missing += line + "\n";
    }
    if (!missing.empty()) Localization::Load(header + "\n" + missing, "lobby texts");
}

void LobbyTexts::Bind(ui::Label* label, const std::string& key) { ZelmDefines::LocalizeLabel(label, key); }
