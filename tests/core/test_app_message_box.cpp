/*
 * Checks what a message box call hands to the message service and what answer comes back, using a
 * recording service in place of a real box. Each test creates its own recorder before the first
 * call, so the lists it inspects start empty. Between them the tests cover literal text, captions,
 * default answers and texts looked up by string id.
 */
#include <gtest/gtest.h>

#include "core/app_message_box.h"
#include "platform/app_services.h"
#include "platform/services.h"
#include "platform/string_table.h"
#include "support/recording_message_service.h"

namespace {

TEST(AppMessageBox, ShowsWithProductCaptionAndAppIcon)
{
    RecordingMessageService messages;
    BasicApplicationServices app;
    ScopedService<ApplicationServices> installed(&app);
    // IDNO differs from the IDYES that the recorder gives for a yes/no box when nothing is
    // scripted, so getting it back shows that the answer is passed through.
    messages.answers = {IDNO};

    int answer = AppMessageBox("<h2>Title</h2><br>Body", MB_USERICON | MB_YESNO);

    EXPECT_EQ(answer, IDNO);
    // Must be an ASSERT: the test has to stop here if nothing was shown, because shown[0] is read
    // next.
    ASSERT_EQ(messages.shown.size(), 1u);
    const MessageRequest& shown = messages.shown[0];
    EXPECT_EQ(shown.kind, MessageKind::App);
    EXPECT_EQ(shown.text, "<h2>Title</h2><br>Body");
    EXPECT_EQ(shown.caption, "Brantol Halix");
    EXPECT_EQ(shown.style, MB_USERICON | MB_YESNO);
    EXPECT_EQ(shown.iconId, 259);
    // The splash screen is closed before the box shows.
    EXPECT_EQ(app.splashCloseCount(), 1);
}

TEST(AppMessageBox, OwnCaptionAndDefaultAnswers)
{
    RecordingMessageService messages;
    struct Case {
        unsigned style;
        int answer;
    };
    // No answers are scripted, so the default button decides: normally the first, but
    // MB_DEFBUTTON2 moves it to the second, which makes OK/Cancel answer IDCANCEL.
    const Case cases[] = {
        {MB_USERICON | MB_OK, IDOK},
        {MB_USERICON | MB_YESNO, IDYES},
        {MB_USERICON | MB_YESNOCANCEL, IDYES},
        {MB_USERICON | MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppMessageBox("text", c.style, "Caption"), c.answer) << c.style;
        EXPECT_EQ(messages.shown.back().caption, "Caption");
    }
}

TEST(AppMessageBox, UnknownStringId)
{
    RecordingMessageService messages;
    const StringId missing{999999};
    // Guards the premise: if this id were ever given a text, the fallback below would no longer be
    // exercised.
    ASSERT_FALSE(findAppString(missing));
    EXPECT_EQ(AppMessageBoxFromResource(missing, MB_USERICON | MB_OK), IDOK);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "UNKNOWN STRING REQUESTED");
    EXPECT_EQ(messages.shown[0].caption, "Brantol Halix");
}

TEST(AppMessageBox, KnownStringIdsShowTheirText)
{
    RecordingMessageService messages;
    // Walks the whole table, so newly added strings are covered without changing this test.
    for (StringId id : appStringIds()) {
        AppMessageBoxFromResource(id, MB_USERICON | MB_OK);
        EXPECT_EQ(messages.lastText(), appString(id)) << id.value;
    }
}

}  // namespace
