#pragma once
// A fresh engine per test: every process-wide state reset, preferences in a scratch folder,
// virtual time, and the shared headless-game helper for frames, taps and the trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/world.h"
#include "support/headless_game.h"
#include "support/process_state.h"

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::ResetProcessState();
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name =
            std::string("dorvik_test_") + info->test_suite_name() + "_" + info->name();
        std::replace(name.begin(), name.end(), '/', '_');  // parameterised tests
        dir_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        engine::Prefs::Open(dir_ / "prefs.json");
#ifdef DORVIK_TEST_ASSETS
        engine::Resources::SetRoot(DORVIK_TEST_ASSETS);
#endif
    }
    void TearDown() override {
        test_support::ResetProcessState();
        engine::Prefs::Close();
        std::filesystem::remove_all(dir_);
    }
    // Advances n frames of 1/60 s.
    void Frames(int n, float dt = test_support::HeadlessGame::kFrame) {
        game_.Frames(n, dt);
    }
    // Starts writing the trace into the test's folder; game_.Events reads it.
    void OpenTrace() {
        game_ = test_support::HeadlessGame(dir_ / "trace.jsonl");
    }
    engine::World& world() {
        return engine::World::Get();
    }

    std::filesystem::path dir_;
    test_support::HeadlessGame game_;
};
