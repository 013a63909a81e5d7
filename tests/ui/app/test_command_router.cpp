/*
 * Checks how a router finds the target that runs a command, how posted commands queue up, and how
 * a command's shown state is worked out. Route tries the targets of the chain in order and answers
 * whether one ran the command, while PostCommand only queues an id until RunPosted is called.
 * Update asks the same first handling target for the enabled, checked and text state. A live
 * BusyGuard::Hold narrows both running and enabling to view-only commands. Most tests build a
 * fresh set of four targets and compare the log their handlers write, so order matters as much as
 * which handlers ran.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_router.h"

namespace {

// Four targets that log which of them ran a command.
struct Chain {
    CommandTarget view, document, frame, application;
    std::vector<std::string> ran;
    CommandRouter router;

    Chain()
    {
        // The order of this list is the order of precedence: view first, application last. The
        // lambda holds this, so a copy of the struct would still route to the targets of the
        // original.
        router.SetChain([this] { return CommandRouter::Chain{&view, &document, &frame, &application}; });
    }
    void handle(CommandTarget& target, const std::string& name, int id)
    {
        // The name is captured by value because the handler runs long after the caller's string
        // may be gone. A view handling id 1 logs "view:1".
        target.OnCommand(id, [this, name, id] { ran.push_back(name + ":" + std::to_string(id)); });
    }
};

}  // namespace

TEST(CommandRouter, ACommandReachesTheFirstTargetThatHandlesIt)
{
    struct Case {
        std::vector<std::string> handlers;  // which targets handle id 1
        std::string first;
    };
    // In the second row both document and application handle id 1, yet the log must hold just
    // "document:1": the first handler ends the search.
    const Case cases[] = {
        {{"view", "document", "frame", "application"}, "view"},
        {{"document", "application"}, "document"},
        {{"frame", "application"}, "frame"},
        {{"application"}, "application"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        Chain chain;
        for (const std::string& name : c.handlers) {
            CommandTarget& target = name == "view"       ? chain.view
                                    : name == "document" ? chain.document
                                    : name == "frame"    ? chain.frame
                                                         : chain.application;
            chain.handle(target, name, 1);
        }
        // With no handler, Route must answer false and the log must stay empty.
        EXPECT_EQ(chain.router.Route(1), !c.first.empty()) << c.first;
        EXPECT_EQ(chain.ran, c.first.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.first + ":1"});
    }
}

TEST(CommandRouter, MissingLinksAreSkipped)
{
    CommandTarget application;
    int runs = 0;
    application.OnCommand(7, [&] { ++runs; });
    CommandRouter router;
    router.SetChain([&] { return CommandRouter::Chain{nullptr, nullptr, nullptr, &application}; });
    EXPECT_TRUE(router.Route(7));
    EXPECT_EQ(runs, 1);
    // A router that was never given a chain answers false.
    CommandRouter empty;
    EXPECT_FALSE(empty.Route(7));
}

TEST(CommandRouter, PostedIdsRunInOrderAfterTheirPostersHandler)
{
    Chain chain;
    int wakeUps = 0;
    chain.router.SetWakeUp([&] { ++wakeUps; });
    chain.application.OnCommand(1, [&] {
        // Both ids are posted before "1 done" is logged, so a PostCommand that ran its command at
        // once would put "2" ahead of it.
        chain.router.PostCommand(2);
        chain.router.PostCommand(3);
        chain.ran.push_back("1 done");
    });
    chain.application.OnCommand(2, [&] {
        // Id 3 is already waiting when 2 posts 4, so 4 goes behind it: the queue goes from 2, 3 to
        // 3, 4, and the same RunPosted call empties it.
        chain.router.PostCommand(4);
        chain.ran.push_back("2");
    });
    chain.handle(chain.frame, "3", 3);
    chain.handle(chain.view, "4", 4);
    EXPECT_TRUE(chain.router.Route(1));
    EXPECT_EQ(chain.ran, std::vector<std::string>{"1 done"});
    // Two posts, one wake-up: the second finds the queue already waiting.
    EXPECT_EQ(wakeUps, 1);
    chain.router.RunPosted();
    EXPECT_EQ(chain.ran, (std::vector<std::string>{"1 done", "2", "3:3", "4:4"}));
    EXPECT_FALSE(chain.router.HasPosted());
    // Posting from inside the run does not wake the loop again.
    EXPECT_EQ(wakeUps, 1);
}

TEST(CommandRouter, UpdateHandlersSetEnabledCheckedAndText)
{
    Chain chain;
    bool on = true;
    chain.handle(chain.application, "toggle", 10);
    // The handler reads the flag by reference at each Update, so flipping it later changes the
    // answer without registering anything again. It leaves enabled alone, which therefore keeps
    // its default of true.
    chain.application.OnUpdate(10, [&](CommandState& state) {
        state.checked = on;
        state.text = on ? "Switch off" : "Switch on";
    });
    chain.handle(chain.document, "save", 11);
    chain.document.OnUpdate(11, [](CommandState& state) { state.enabled = false; });
    chain.handle(chain.frame, "plain", 12);

    CommandState toggle = chain.router.Update(10);
    EXPECT_TRUE(toggle.enabled);
    EXPECT_TRUE(toggle.checked);
    EXPECT_EQ(toggle.text, "Switch off");
    on = false;
    toggle = chain.router.Update(10);
    EXPECT_FALSE(toggle.checked);
    EXPECT_EQ(toggle.text, "Switch on");
    EXPECT_FALSE(chain.router.Update(11).enabled);
    // A handler without an update handler is enabled; no handler at all disables.
    EXPECT_TRUE(chain.router.Update(12).enabled);
    EXPECT_FALSE(chain.router.Update(13).enabled);
    // The first target with a handler decides, as for running.
    chain.handle(chain.view, "view-save", 11);
    // The document's update handler still disables id 11, but the view now handles the command
    // first and has no update handler, so the answer turns from disabled to enabled.
    EXPECT_TRUE(chain.router.Update(11).enabled);
}

TEST(CommandRouter, WhileAComputationRunsOnlyCommandsThatLookRun)
{
    Chain chain;
    chain.handle(chain.application, "a", 5);  // changes the design by default
    chain.application.OnCommand(6, [&] { chain.ran.push_back("zoom"); }, BusyGuard::Effect::ViewOnly);
    chain.application.OnCommand(7, [&] { chain.ran.push_back("calc"); }, BusyGuard::Effect::StartsComputation);
    {
        // The busy state lasts as long as this object, so the inner braces end the computation
        // before RunPosted is called below.
        BusyGuard::Hold computing;
        // False here means refused, not unhandled: the application has a handler for 5.
        EXPECT_FALSE(chain.router.Route(5));
        EXPECT_FALSE(chain.router.Route(7));
        EXPECT_TRUE(chain.router.Route(6));
        EXPECT_FALSE(chain.router.Update(5).enabled);
        EXPECT_FALSE(chain.router.Update(7).enabled);
        EXPECT_TRUE(chain.router.Update(6).enabled);
        // Posted while busy, run once the computation is over.
        chain.router.PostCommand(5);
    }
    // The end of the hold does not run the waiting 5 by itself; that takes RunPosted.
    EXPECT_EQ(chain.ran, std::vector<std::string>{"zoom"});
    chain.router.RunPosted();
    EXPECT_TRUE(chain.router.Update(5).enabled);
    EXPECT_EQ(chain.ran, (std::vector<std::string>{"zoom", "a:5"}));
}

TEST(CommandRouter, ARangeHandlerIsToldItsId)
{
    CommandTarget target;
    std::vector<int> ids;
    // One handler serves the whole range and learns from its argument which id was run. The first
    // id, 100, belongs to the range, and 104, one past the last, is refused.
    target.OnCommandRange(CommandId{100}, CommandId{103}, [&](int id) { ids.push_back(id); });
    EXPECT_TRUE(target.RunCommand(102));
    EXPECT_TRUE(target.RunCommand(100));
    EXPECT_FALSE(target.RunCommand(104));
    EXPECT_EQ(ids, (std::vector<int>{102, 100}));
}
