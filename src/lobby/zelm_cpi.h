#pragma once
// Cross-promotion: the promoted apps of title data "CPI" and their icons. Each title-data
// answer with a readable "CPI" replaces the list and starts the icon downloads (once per
// package id while this component lives); an app is shown once it is active, meant for the
// selected language (or "Global") and its icon has arrived.
//
// An icon_url is a "/content/KEY" address of the backend in use (the embedded service
// answers it without a network) or a whole http(s) address.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/render.h"

struct CPIAppData {
    bool isActive = true;
    std::string app_name;
    std::string icon_url;
    std::string package_id;
    std::vector<std::string> locale;
    int32_t reward = 0;
};

struct CPIAppList {
    int32_t reward = 0;
    std::vector<CPIAppData> list;
    // nullopt when the text is no JSON object; a field of the wrong kind keeps its default.
    static std::optional<CPIAppList> FromJson(const std::string& text);
};

// A downloaded icon: its PNG bytes, and the texture made from them on first show.
struct CPIIcon {
    std::string png;
    engine::TextureId texture = 0;
};

class Zelm_CPI : public engine::Component {
public:
    enum class KIND { CPI = 0 };
    static constexpr const char* key = "CPI";

    static Zelm_CPI* Instance() { return instance; }

    std::vector<CPIAppData> cpi_data_list;
    std::vector<CPIAppData> app_data_list;
    std::map<std::string, CPIIcon> icon_texture_dic;
    KIND current_kind = KIND::CPI;
    int32_t reward = 0;

    // Signed in to the backend and something to show.
    bool IsActive();
    std::vector<CPIAppData> GetActiveList(KIND kind = KIND::CPI);
    // The texture of a package's icon (made on first use); 0 when there is none.
    engine::TextureId IconTexture(const std::string& package_id);

    // How an icon is fetched; the backend client's fetch by default (tests put their own).
    using Fetcher = std::function<void(const std::string& address,
                                       std::function<void(std::optional<std::string>)> done)>;
    static inline Fetcher Fetch;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    bool WantsUpdate() const override { return false; }

    void OnTitleData();
    void DownloadIcon(const std::string& package_id, const std::string& icon_url);

private:
    static inline Zelm_CPI* instance = nullptr;
};
