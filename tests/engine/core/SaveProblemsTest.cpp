// Failed saves on their way to the player: each kind of file and cause once
// per run, kept until the game can show them, then passed on as they come;
// and waits for another copy's save, told as they happen.
#include "engine/core/SaveProblems.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using VQ::SavedFile;
using VQ::SaveProblem;
using Told = std::vector<std::pair<SavedFile, SaveProblem>>;

class SaveProblemsTest : public ::testing::Test {
protected:
    void SetUp() override { VQ::resetSaveProblems(); }
    void TearDown() override { VQ::resetSaveProblems(); }
    void install()
    {
        VQ::setSaveProblemHandler([this](SavedFile file, SaveProblem problem) { told.emplace_back(file, problem); });
    }
    Told told;
};

TEST_F(SaveProblemsTest, WhatComesBeforeTheGameCanShowItWaitsInOrder)
{
    VQ::reportSaveProblem(SavedFile::Settings, SaveProblem::NotAllowed);
    VQ::reportSaveProblem(SavedFile::Progress, SaveProblem::Unreadable);
    VQ::reportSaveProblem(SavedFile::Settings, SaveProblem::NotAllowed);
    EXPECT_TRUE(told.empty());
    install();
    EXPECT_EQ(told, (Told{{SavedFile::Settings, SaveProblem::NotAllowed}, {SavedFile::Progress, SaveProblem::Unreadable}}));
}

TEST_F(SaveProblemsTest, EachFileAndCauseIsToldOncePerRun)
{
    install();
    for (int save = 0; save < 3; ++save) {
        VQ::reportSaveProblem(SavedFile::Progress, SaveProblem::NoSpace);
        VQ::reportSaveProblem(SavedFile::Settings, SaveProblem::NoSpace);
    }
    VQ::reportSaveProblem(SavedFile::Progress, SaveProblem::Other);
    EXPECT_EQ(told, (Told{{SavedFile::Progress, SaveProblem::NoSpace}, {SavedFile::Settings, SaveProblem::NoSpace},
                         {SavedFile::Progress, SaveProblem::Other}}));
    // Without a handler (the game shut down) new ones wait again; old ones
    // are not told a second time.
    VQ::setSaveProblemHandler({});
    VQ::reportSaveProblem(SavedFile::Progress, SaveProblem::NoSpace);
    VQ::reportSaveProblem(SavedFile::Settings, SaveProblem::Unreadable);
    told.clear();
    install();
    EXPECT_EQ(told, (Told{{SavedFile::Settings, SaveProblem::Unreadable}}));
}

TEST_F(SaveProblemsTest, WhatIsReportedWhileHeldIsToldOnceTheLastHoldGoes)
{
    install();
    auto first = std::make_unique<VQ::SaveProblemHold>();
    auto second = std::make_unique<VQ::SaveProblemHold>();
    VQ::reportSaveProblem(SavedFile::Progress, SaveProblem::NoSpace);
    VQ::reportSaveProblem(SavedFile::Settings, SaveProblem::NotAllowed);
    first.reset();
    EXPECT_TRUE(told.empty()) << "another hold still lives";
    second.reset();
    EXPECT_EQ(told, (Told{{SavedFile::Progress, SaveProblem::NoSpace}, {SavedFile::Settings, SaveProblem::NotAllowed}}));
    told.clear();
    VQ::reportSaveProblem(SavedFile::Progress, SaveProblem::Other);
    EXPECT_EQ(told, (Told{{SavedFile::Progress, SaveProblem::Other}})) << "no hold: told at once";

    // A handler installed during a hold waits for it too.
    VQ::setSaveProblemHandler({});
    told.clear();
    VQ::reportSaveProblem(SavedFile::Settings, SaveProblem::NoSpace);
    auto third = std::make_unique<VQ::SaveProblemHold>();
    install();
    EXPECT_TRUE(told.empty());
    third.reset();
    EXPECT_EQ(told, (Told{{SavedFile::Settings, SaveProblem::NoSpace}}));
}

// A wait for another copy's save is news only while it lasts: every wait is
// told at once, holds or no holds, and one with nobody to tell is dropped
// rather than kept for later.
TEST_F(SaveProblemsTest, EveryWaitIsToldAtOnceAndNeverKept)
{
    using Waits = std::vector<std::pair<SavedFile, VQ::SaveWait>>;
    Waits waits;
    VQ::tellSaveWait(SavedFile::Progress, VQ::SaveWait::Started);
    VQ::tellSaveWait(SavedFile::Progress, VQ::SaveWait::Ended);
    VQ::setSaveWaitHandler([&waits](SavedFile file, VQ::SaveWait stage) { waits.emplace_back(file, stage); });
    EXPECT_TRUE(waits.empty()) << "a wait over before anyone could be told is not told later";
    const VQ::SaveProblemHold hold;
    for (int wait = 0; wait < 2; ++wait) {
        VQ::tellSaveWait(SavedFile::Progress, VQ::SaveWait::Started);
        VQ::tellSaveWait(SavedFile::Progress, VQ::SaveWait::Ended);
    }
    EXPECT_EQ(waits, (Waits{{SavedFile::Progress, VQ::SaveWait::Started}, {SavedFile::Progress, VQ::SaveWait::Ended},
                            {SavedFile::Progress, VQ::SaveWait::Started}, {SavedFile::Progress, VQ::SaveWait::Ended}}));
    VQ::setSaveWaitHandler({});
    VQ::tellSaveWait(SavedFile::Progress, VQ::SaveWait::Started);
    EXPECT_EQ(waits.size(), 4u);
}

TEST(SaveProblems, WriteProblemsBecomeWhatThePlayerIsTold)
{
    EXPECT_EQ(VQ::saveProblemFor(VQ::Platform::WriteProblem::NoSpace), SaveProblem::NoSpace);
    EXPECT_EQ(VQ::saveProblemFor(VQ::Platform::WriteProblem::NotAllowed), SaveProblem::NotAllowed);
    EXPECT_EQ(VQ::saveProblemFor(VQ::Platform::WriteProblem::Other), SaveProblem::Other);
    EXPECT_EQ(VQ::saveProblemFor(VQ::Platform::WriteProblem::None), SaveProblem::Other);
}

} // namespace
