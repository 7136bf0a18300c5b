#pragma once
// A headless world for the framework helpers: every process-wide state reset (the one reset
// of tests/support), a fresh preference store, the built assets, the headless platform (null
// audio) and a trace file the test can read.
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
#include "support/headless_game.h"
#include "support/process_state.h"

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("dorvik_fw_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        test_support::ResetProcessState();
        engine::Prefs::Close();
        engine::Prefs::Open(dir_ / "prefs.json");
        engine::Resources::SetRoot(DORVIK_TEST_ASSETS);
        platform_ = std::make_unique<platform::HeadlessPlatform>();
        engine::Application::SetPlatform(platform_.get());
        game_ = test_support::HeadlessGame(dir_ / "trace.jsonl");
    }
    void TearDown() override {
        test_support::ResetProcessState();
        engine::Application::SetPlatform(nullptr);
        engine::Prefs::Close();
        std::filesystem::remove_all(dir_);
    }
    void Frames(int n, float dt = test_support::HeadlessGame::kFrame) { game_.Frames(n, dt); }
    // The trace events named ev, in order.
    std::vector<nlohmann::json> Events(const std::string& ev) const { return game_.Events(ev); }

    std::filesystem::path dir_;
    test_support::HeadlessGame game_;
    std::unique_ptr<platform::HeadlessPlatform> platform_;
};
