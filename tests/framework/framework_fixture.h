#pragma once
// A headless world for the framework helpers: a fresh world and preference store, the
// built assets, the headless platform (null audio) and a trace file the test can read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "framework/audio_manager.h"
#include "framework/zelm_defines.h"
#include "platform/headless/headless_platform.h"

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("dorvik_fw_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        engine::World::Reset();
        engine::Time::Reset();
        engine::Prefs::Close();
        engine::Prefs::Open(dir_ / "prefs.json");
        engine::Resources::SetRoot(DORVIK_TEST_ASSETS);
        platform_ = std::make_unique<platform::HeadlessPlatform>();
        engine::Application::SetPlatform(platform_.get());
        AudioManager::ResetForTests();
        ZelmDefines::IsTouch = true;
        ZelmDefines::banner_height = 0;
        ZelmDefines::root_scale = 1;
        ZelmDefines::music_data = {};
        engine::Trace::Open(dir_ / "trace.jsonl");
    }
    void TearDown() override {
        engine::Trace::Close();
        engine::World::Reset();
        AudioManager::ResetForTests();
        engine::Application::SetPlatform(nullptr);
        engine::Prefs::Close();
        std::filesystem::remove_all(dir_);
    }
    void Frames(int n, float dt = 1 / 60.f) {
        for (int i = 0; i < n; ++i) engine::World::Get().Tick(dt);
    }
    // The trace events named ev, in order.
    std::vector<nlohmann::json> Events(const std::string& ev) const {
        std::vector<nlohmann::json> out;
        std::ifstream in(dir_ / "trace.jsonl");
        for (std::string line; std::getline(in, line);) {
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (!j.is_discarded() && j.value("ev", "") == ev) out.push_back(j);
        }
        return out;
    }

    std::filesystem::path dir_;
    std::unique_ptr<platform::HeadlessPlatform> platform_;
};
