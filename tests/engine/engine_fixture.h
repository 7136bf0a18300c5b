#pragma once
// A fresh engine per test: empty world, preferences in a scratch folder, virtual time.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/world.h"

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::LogSetQuiet(true);
        engine::World::Reset();
        engine::Time::Reset();
        engine::Random::SetSeed(1234);
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("dorvik_test_") + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        engine::Prefs::Open(dir_ / "prefs.json");
#ifdef DORVIK_TEST_ASSETS
        engine::Resources::SetRoot(DORVIK_TEST_ASSETS);
#endif
    }
    void TearDown() override {
        engine::World::Reset();
        engine::Prefs::Close();
        std::filesystem::remove_all(dir_);
    }
    // Advances n frames of 1/60 s.
    void Frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) engine::World::Get().Tick(dt);
    }
    engine::World& world() {
        return engine::World::Get();
    }
    std::filesystem::path dir_;
};
