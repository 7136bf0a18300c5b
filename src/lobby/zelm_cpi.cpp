/*
 * Turns the promoted-app title data into a list, fetches the icons and serves both to the lobby.
 * OnTitleData parses the text, replaces the list and calls DownloadIcon for each app; the fetch
 * callback adds an entry to icon_texture_dic once valid bytes arrive. GetActiveList leaves out
 * apps without such an entry, so an app appears only after its icon does. IconTexture makes the
 * texture when first asked, and OnDestroy gives the textures back to the device.
 */
#include "lobby/zelm_cpi.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "backend/client/client.h"
#include "backend/play_fab_base.h"
#include "backend/play_fab_center.h"
#include "data/global_option.h"
#include "engine/log.h"
#include "engine/world.h"

namespace {
using json = nlohmann::json;

// A missing name leaves the caller's default untouched. Number kinds convert without an exception,
// so 2.5 read into an integer field becomes 2.
template <typename T>
void Field(const json& o, const char* name, T& out) {
    auto it = o.find(name);
    if (it == o.end()) return;
    try {
        out = it->template get<T>();
    } catch (const json::exception&) {
        // The wrong kind of value: the default stays.
    }
}

bool IsPng(const std::string& bytes) {
    static const std::string kSignature = "\x89PNG\r\n\x1a\n";
    // Input shorter than the signature, even empty, compares unequal and is refused.
    return bytes.compare(0, kSignature.size(), kSignature) == 0;
}

// With no client the callback runs at once, inside this call, so callers must be ready for an
// answer before the fetch returns.
void ClientFetch(const std::string& address, std::function<void(std::optional<std::string>)> done) {
    if (backend::client::Client* client = PlayFabBase::GetClient())
        client->Fetch(address, std::move(done));
    else
        done(std::nullopt);
}
}  // namespace

std::optional<CPIAppList> CPIAppList::FromJson(const std::string& text) {
    // The false turns off exceptions: broken text comes back as a discarded value, tested on the
    // next line.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    CPIAppList out;
    Field(doc, "reward", out.reward);
    auto list = doc.find("list");
    // An object without a usable list is still a valid answer: it yields no apps and keeps the
    // reward.
    if (list == doc.end() || !list->is_array()) return out;
    for (const json& item : *list) {
        if (!item.is_object()) continue;
        CPIAppData app;
        Field(item, "isActive", app.isActive);
        Field(item, "app_name", app.app_name);
        Field(item, "icon_url", app.icon_url);
        Field(item, "package_id", app.package_id);
        Field(item, "locale", app.locale);
        Field(item, "reward", app.reward);
        out.list.push_back(std::move(app));
    }
    return out;
}

void Zelm_CPI::Awake() {
    instance = this;
}

void Zelm_CPI::OnDestroy() {
    if (engine::RenderDevice* device = engine::World::Get().Renderer())
        for (auto& [id, icon] : icon_texture_dic)
            if (icon.texture) device->DestroyTexture(icon.texture);
    // Cleared only if it still points here, so a successor that has already run Awake stays
    // registered.
    if (instance == this) instance = nullptr;
}

void Zelm_CPI::Start() {
    EventManager::AddListener(PlayFabBase::RESPONSE_EVENT::GetTitleData, this,
                              &Zelm_CPI::OnTitleData);
}

void Zelm_CPI::OnTitleData() {
    if (!PlayFabCenter::titleDataList) return;
    auto it = PlayFabCenter::titleDataList->find(key);
    if (it == PlayFabCenter::titleDataList->end()) return;
    auto parsed = CPIAppList::FromJson(it->second);
    if (!parsed) {
        engine::LogWarning("title data CPI is unreadable; the promoted apps stay as they were");
        return;
    }
    // Icons of apps no longer listed stay in the map, ready if a later answer names them again.
    cpi_data_list = parsed->list;
    for (const CPIAppData& app : cpi_data_list) DownloadIcon(app.package_id, app.icon_url);
    reward = parsed->reward;
}

void Zelm_CPI::DownloadIcon(const std::string& package_id, const std::string& icon_url) {
    // The entry is made only when a PNG has arrived, so an icon that failed is tried again at the
    // next title data.
    if (icon_texture_dic.count(package_id) || icon_url.empty()) return;
    const Fetcher& fetch = Fetch ? Fetch : Fetcher(ClientFetch);
    auto watch = Watch();
    fetch(icon_url, [this, watch, package_id](std::optional<std::string> bytes) {
        // The answer may come after this component is gone, so the watch is asked before any
        // member is touched.
        if (!watch.Alive() || !bytes || !IsPng(*bytes)) return;
        icon_texture_dic[package_id].png = std::move(*bytes);
    });
}

// Also records the kind and refreshes app_data_list, so calling it changes state. An app with
// locale {"Global"} passes for every language, one with an empty locale for none.
std::vector<CPIAppData> Zelm_CPI::GetActiveList(KIND kind) {
    current_kind = kind;
    if (kind == KIND::CPI) app_data_list = cpi_data_list;
    const std::string language = GlobalOption::SelectedLanguageName();
    std::vector<CPIAppData> out;
    for (const CPIAppData& app : app_data_list) {
        if (!app.isActive || !icon_texture_dic.count(app.package_id)) continue;
        const auto& l = app.locale;
        if (std::find(l.begin(), l.end(), "Global") != l.end() ||
            std::find(l.begin(), l.end(), language) != l.end())
            out.push_back(app);
    }
    return out;
}

bool Zelm_CPI::IsActive() {
    PlayFabBase* backend = PlayFabBase::Instance();
    // The order matters: without a signed-in backend the list is neither refreshed nor filtered.
    return backend && backend->IsLogin() && !GetActiveList().empty();
}

engine::TextureId Zelm_CPI::IconTexture(const std::string& package_id) {
    auto it = icon_texture_dic.find(package_id);
    if (it == icon_texture_dic.end()) return 0;
    CPIIcon& icon = it->second;
    if (icon.texture) return icon.texture;
    engine::RenderDevice* device = engine::World::Get().Renderer();
    if (!device) return 0;
    // The device reads pictures from files: a private temporary one, made fresh (never an
    // existing file or link) and gone right after.
    std::error_code ec;
    std::string path =
        (std::filesystem::temp_directory_path(ec) / "dorvik-icon-XXXXXX.png").string();
    // The 4 is the length of ".png", which stays behind the six replaced letters. The call writes
    // the final name into path, so path must be read after it.
    const int fd = ::mkstemps(path.data(), 4);
    if (fd < 0) return 0;
    // A short write counts as a failure, so the device never loads half a picture.
    const bool written =
        ::write(fd, icon.png.data(), icon.png.size()) == static_cast<ssize_t>(icon.png.size());
    ::close(fd);
    const std::filesystem::path file = path;
    if (!written) {
        std::filesystem::remove(file, ec);
        return 0;
    }
    // If loading gives 0, nothing is remembered and the next call tries again.
    icon.texture = device->LoadTexture(file.string());
    std::filesystem::remove(file, ec);
    return icon.texture;
}
