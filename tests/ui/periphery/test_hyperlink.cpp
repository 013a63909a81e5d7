/*
 * Drives the hyperlink control through shown dialogs, pointer moves and clicks, and checks its
 * text, fitted size, colours and the opening of its target. The click tests narrow PATH to one
 * temporary folder while they run, so a target can reach either a script that records its
 * arguments in a file or no opener at all. The script's file is the only way back to the test,
 * which waits for it to appear and then splits it into arguments. The other tests never open a
 * target.
 */
#include "ui/hyperlink.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QFile>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/fake_gui_services.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"

namespace {

// Sets an environment variable (or removes it) while it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        // The old value is copied into a string at once, because the pointer from getenv may no
        // longer hold it after the setenv or unsetenv below.
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            // An empty optional removes the variable, which a program can tell from one set to an
            // empty text.
            unsetenv(name);
        }
    }
    ~ScopedEnv()
    {
        // A variable that did not exist before is removed again, not left behind as an empty one.
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the string literals used
    // below do.
    const char* m_name;
    std::optional<std::string> m_old;
};

// A folder that is the whole PATH, with no browser variables, so only what
// the test puts there can open anything.
class IsolatedOpeners : public ::testing::Test {
protected:
    // An "xdg-open" that writes its arguments, NUL-terminated, to a file.
    void addRecordingOpener()
    {
        const std::filesystem::path script = bin / "xdg-open";
        // The script writes to "args.tmp" and renames it at the end, so once "args" exists it is
        // complete and a waiting test cannot read half of it. "mv" is called by its full path
        // because PATH holds nothing but this folder.
        std::ofstream(script) << "#!/bin/sh\n"
                              << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << (bin / "args.tmp").string()
                              << "'\n/bin/mv '" << (bin / "args.tmp").string() << "' '" << record().string() << "'\n";
        // The stream was a temporary, so the script is already written and closed here; without
        // the execute permission it could not be started.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    std::filesystem::path record() const { return bin.path() / "args"; }
    std::vector<std::string> recordedArguments() const
    {
        std::ifstream in(record(), std::ios::binary);
        std::vector<std::string> arguments;
        std::string argument;
        // Splitting at NUL keeps blanks and line breaks inside an argument: "a b" NUL "c" NUL
        // gives the two entries "a b" and "c". A missing file gives an empty list.
        while (std::getline(in, argument, '\0')) {
            arguments.push_back(argument);
        }
        return arguments;
    }

    // Must stay the first member: "path" is made from it, and members go in reverse order, so PATH
    // is restored before the folder is destroyed.
    TempDir bin;
    ScopedEnv path{"PATH", bin.path().string()};
    ScopedEnv browser{"BROWSER", std::nullopt};
    ScopedEnv defaultBrowser{"DEFAULT_BROWSER", std::nullopt};
    RecordingMessageService messages;
};

bool underlined(const utHyperLink& link)
{
    return link.font().underline();
}

QColor textColour(const utHyperLink& link)
{
    return link.palette().color(QPalette::WindowText);
}

}  // namespace

TEST(HyperLink, TextAndTargetFillEachOtherAndTheTargetIsTheTooltip)
{
    QWidget dialog;
    utHyperLink preset(&dialog);
    // One link gets only a target and the other only a text; each must take the missing half from
    // the one it has.
    preset.SetURL("https://brantol.example/faq");
    utHyperLink plain(QStringLiteral("Help/index.htm"), &dialog);
    preset.move(10, 10);
    plain.move(10, 60);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    EXPECT_EQ(preset.text().toStdString(), "https://brantol.example/faq");
    EXPECT_EQ(plain.GetURL(), "Help/index.htm");
    EXPECT_EQ(preset.toolTip().toStdString(), preset.GetURL());
    EXPECT_EQ(plain.toolTip(), QStringLiteral("Help/index.htm"));
    EXPECT_EQ(textColour(plain), plain.linkColour);
    EXPECT_FALSE(underlined(plain));
    EXPECT_EQ(plain.cursor().shape(), Qt::PointingHandCursor);
    // Fitted to its text: the text's extent plus nothing else, the top-left kept.
    const QSize extent = plain.fontMetrics().size(Qt::TextSingleLine, plain.text());
    EXPECT_EQ(plain.size(), extent);
    EXPECT_EQ(plain.pos(), QPoint(10, 60));
}

TEST(HyperLink, FittingKeepsTheRightEdgeOrTheCentreByAlignment)
{
    struct Case {
        Qt::Alignment alignment;
        const char* name;
    };
    const Case cases[] = {{Qt::AlignLeft | Qt::AlignTop, "left"},
                          {Qt::AlignRight | Qt::AlignTop, "right"},
                          {Qt::AlignHCenter | Qt::AlignVCenter, "centre"}};
    for (const Case& c : cases) {
        QWidget dialog;
        utHyperLink link(QStringLiteral("Brantol"), &dialog);
        link.setAlignment(c.alignment);
        const QRect old(20, 30, 300, 60);
        link.setGeometry(old);
        // The geometry was set after the text, so Attach is what has to fit the control again,
        // from the oversized 300 by 60 rectangle.
        link.Attach();
        const QRect fitted = link.geometry();
        EXPECT_LT(fitted.width(), old.width()) << c.name;
        if (c.alignment & Qt::AlignRight) {
            // QRect::right() is left + width - 1, here 20 + 300 - 1 = 319; a narrower control must
            // therefore have moved its left edge to the right.
            EXPECT_EQ(fitted.right(), old.right()) << c.name;
        } else if (c.alignment & Qt::AlignHCenter) {
            // Centres are whole pixels: 20 to 319 has its middle at 169.5. The fitted size may
            // round the other way, hence the tolerance of one.
            EXPECT_LE(std::abs(fitted.center().x() - old.center().x()), 1) << c.name;
            EXPECT_LE(std::abs(fitted.center().y() - old.center().y()), 1) << c.name;
        } else {
            EXPECT_EQ(fitted.topLeft(), old.topLeft()) << c.name;
        }
    }
}

TEST(HyperLink, HoveringUnderlinesAndLeavingRestoresSoonAfter)
{
    QWidget dialog;
    dialog.resize(300, 200);
    utHyperLink link(QStringLiteral("Brantol"), &dialog);
    link.move(50, 50);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    const QPoint inside = link.rect().center();
    // The real pointer is moved as well as the event sent, since the second half of the test ends
    // the hovering by moving the pointer alone.
    QCursor::setPos(link.mapToGlobal(inside));
    QTest::mouseMove(&link, inside);
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.IsHovering(); }, 60000));
    EXPECT_TRUE(underlined(link));
    EXPECT_EQ(textColour(link), link.hoverColour);

    // The pointer leaves without the control hearing of it: the check notices.
    QCursor::setPos(dialog.mapToGlobal(QPoint(280, 190)));
    // The minute is only an upper limit; the wait handles events meanwhile and ends as soon as the
    // condition holds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link.IsHovering(); }, 60000));
    EXPECT_FALSE(underlined(link));
    EXPECT_EQ(textColour(link), link.linkColour);
}

TEST_F(IsolatedOpeners, AClickHandsTheTargetOverAsOneArgumentAndMarksTheLinkVisited)
{
    addRecordingOpener();
    // Blanks, quotes and a ";" that a command line would split or run.
    const std::filesystem::path page = bin / "my \"page\" 'x'; rm -rf q.htm";
    std::ofstream(page) << "<html></html>";
    QWidget dialog;
    utHyperLink link(&dialog);
    link.SetURL(page.string());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    QTest::mouseClick(&link, Qt::LeftButton, {}, link.rect().center());
    // The opener is a process of its own and may still be running after the click returns, so its
    // finished file is what to wait for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(record()); }, 10000));
    const std::vector<std::string> arguments = recordedArguments();
    ASSERT_EQ(arguments.size(), 1u);
    // The desktop hands a file over as its URL, "xdg-open" itself as the path.
    const std::string& given = arguments[0];
    // Finding "file:" at position 0 means the argument is a URL. Its escapes have to be decoded
    // before the comparison, as a blank arrives there as "%20".
    const std::string asPath = given.rfind("file:", 0) == 0
                                   ? QUrl(QString::fromStdString(given)).toLocalFile().toStdString()
                                   : given;
    EXPECT_EQ(asPath, page.string()) << given;
    EXPECT_TRUE(link.IsVisited());
    EXPECT_EQ(textColour(link), link.visitedColour);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(std::filesystem::exists(page));
}

TEST_F(IsolatedOpeners, WithoutAnyOpenerTheClickSaysSoAndTheLinkStaysUnvisited)
{
    const std::filesystem::path page = bin / "index.htm";
    std::ofstream(page) << "<html></html>";
    CountingBeep beep;
    QWidget dialog;
    utHyperLink link(&dialog);
    link.SetURL(page.string());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    // No opener was put into the folder, which holds just the page, so the target exists and only
    // the means to open it is lacking.
    QTest::mouseClick(&link, Qt::LeftButton, {}, link.rect().center());
    EXPECT_EQ(beep.beeps.size(), 1u);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Unable to open hyperlink:\n\nThere is no application associated\n"
                                      "with the given filename extension.");
    // The style also carries other bits, such as the buttons; the mask leaves the icon.
    EXPECT_EQ(messages.shown[0].style & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_FALSE(link.IsVisited());
    EXPECT_EQ(textColour(link), link.linkColour);
}

TEST(HyperLink, EveryOpenerAnswerHasItsText)
{
    struct Case {
        int result;
        const char* text;
    };
    // Codes with a text of their own come first, then two without one, whose number must appear in
    // the general text, the negative one with its sign.
    const Case cases[] = {
        {0, "The operating system is out\nof memory or resources."},
        {26, "A sharing violation occurred. "},
        {31, "There is no application associated\nwith the given filename extension."},
        {32, "The specified dynamic-link library was not found."},
        {1, "Unknown Error (1) occurred."},
        {-5, "Unknown Error (-5) occurred."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utHyperLink::FailureText(c.result), std::string("Unable to open hyperlink:\n\n") + c.text)
            << c.result;
    }
}
