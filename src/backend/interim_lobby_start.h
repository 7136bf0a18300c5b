#pragma once
// Stand-in for the lobby's online start until the lobby does it itself: on the first entry
// into the lobby it signs in, takes over a newer cloud record, and passes title data and
// news on (news as message boxes, title data into ServerData). It lives beside the wrapper
// and does nothing unless the game turned it on, so tests and other scenes never see it.
// Remove it (and its line in backend_setup.cpp) once the lobby's own online start is in.
#include <string>

#include "engine/component.h"

class InterimLobbyStart : public engine::Component {
public:
    static inline bool enabled = false;

    void Update() override;

private:
    void OnLogin();
    void OnLoadGame(const std::string& text);
    void OnTitleNews();
    void OnTitleData();
    void OnAccountInfo();

    bool started_ = false;
};
