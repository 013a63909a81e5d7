#include "core/session_state.h"

#include <gtest/gtest.h>

// A scoped session starts from the defaults whatever the one before holds,
// and the one before comes back, values and all, when it goes; scopes nest.
TEST(SessionState, ScopedSessionsStartFreshAndGiveTheOuterOneBack)
{
    SessionState& outer = sessionState();
    const SessionState saved = outer;
    outer.names.pocket = 12;
    outer.display.showToolpathTabs = true;
    outer.transforms.moveAnchor = 0;
    {
        ScopedSessionState first;
        EXPECT_EQ(&sessionState(), &first.state());
        EXPECT_EQ(sessionState().names.pocket, 1);
        EXPECT_FALSE(sessionState().display.showToolpathTabs);
        EXPECT_EQ(sessionState().transforms.moveAnchor, 4);
        sessionState().names.pocket = 5;
        {
            ScopedSessionState second;
            EXPECT_EQ(sessionState().names.pocket, 1);
            sessionState().snapGrid.snap = true;
        }
        EXPECT_EQ(&sessionState(), &first.state());
        EXPECT_EQ(sessionState().names.pocket, 5);
        EXPECT_FALSE(sessionState().snapGrid.snap);
    }
    EXPECT_EQ(&sessionState(), &outer);
    EXPECT_EQ(outer.names.pocket, 12);
    EXPECT_TRUE(outer.display.showToolpathTabs);
    outer = saved;
}

TEST(SessionState, AskingWithoutAnInstalledSessionEndsTheProgramSayingSo)
{
    ScopedService<SessionState> none{nullptr};
    EXPECT_DEATH(sessionState(), "no session is installed");
}
