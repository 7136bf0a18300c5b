#pragma once
// Resources: texts by path ("CSV/Table/Dorvik Table - Character" finds
// <assets>/CSV/Table/Dorvik Table - Character.csv), all texts of a folder, and
// templates (prefab-like factories) registered by path.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class GameObject;

class Resources {
public:
    static void SetRoot(const std::filesystem::path& assets_dir);
    static const std::filesystem::path& Root();

    // The text at path (tries the path as given, then with .csv, .txt, .json); nullopt when
    // missing.
    static std::optional<std::string> LoadText(const std::string& path);
    // Every text directly in the folder, as (name without extension, content), sorted by name.
    static std::vector<std::pair<std::string, std::string>> LoadAllTexts(const std::string& folder);

    using Factory = std::function<GameObject*(GameObject* parent)>;
    static void RegisterTemplate(const std::string& path, Factory factory);
    static bool HasTemplate(const std::string& path);
    // Builds a new object from the template under parent (nullptr: the scene root); nullptr when
    // unknown.
    static GameObject* Instantiate(const std::string& path, GameObject* parent = nullptr);
};

}  // namespace engine
