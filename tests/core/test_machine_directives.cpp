/*
 * Tests reading a machine configuration file into a parameter list. Each test writes a small file
 * to a temporary directory, reads it and then looks at the list and at the messages a recording
 * service caught. Directives are appended in file order, and the first bad line ends the reading
 * with a message naming that line, while what came before it stays in the list. A file that cannot
 * be read fails without a message.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/parameter_list.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"

namespace {

class MachineDirectives : public testing::Test {
protected:
    std::string write(const std::string& bytes)
    {
        std::string path = (m_dir / "machine.cfg").string();
        // Binary mode keeps the CR LF pairs as written. The temporary stream closes at the end of
        // the statement, so the file is complete before it is read.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    TempDir m_dir;
    RecordingMessageService m_messages;
};

TEST_F(MachineDirectives, EveryTypeAndTheTrimming)
{
    std::string path = write(
        "; a comment\r\n"
        "\r\n"
        " \t \r\n"
        "   ; indented comment\r\n"
        "D|SafeZ = 5.5\r\n"
        "d|Feed=12.5mm\n"
        "I|Count=12abc\n"
        "S|Name=\"Router One\"\n"
        "s|Empty=\n"
        "S|Quote=\"\n"
        "B|Flag=TRUE\n"
        "b|Off=0\n"
        "S|Eq=a=b\n"
        "S|Ta\tb=x\ty\n"
        "S|Ansi=\xE9t\xE9\n"
        "D|=5\n"
        "D|NoNumber=abc\n");
    utParameterList list;
    list.SetDouble("SafeZ", 1.0);  // appended to, never replaced
    ASSERT_TRUE(list.ReadMachineDirectives(path));
    EXPECT_TRUE(m_messages.shown.empty());
    // Lookup returns the first match, so the value set beforehand hides the 5.5 from the file,
    // which sits behind it at index 1.
    EXPECT_EQ(list.GetDouble("SafeZ", 0.0), 1.0);
    ASSERT_GE(list.GetCount(), 2u);
    EXPECT_EQ(list.GetAt(1)->GetName(), "SafeZ");
    EXPECT_EQ(list.GetAt(1)->GetDouble(), 5.5);
    // Names are matched without regard to case, and text after the number is ignored: 12.5mm reads
    // as 12.5.
    EXPECT_EQ(list.GetDouble("feed", 0.0), 12.5);
    EXPECT_EQ(list.GetInt("Count", 0), 12);
    EXPECT_EQ(list.GetString("Name", "?"), "Router One");
    EXPECT_EQ(list.GetString("Empty", "?"), "");
    // A pair of enclosing quotes is removed, but a single quote mark is kept as the value.
    EXPECT_EQ(list.GetString("Quote", "?"), "\"");
    EXPECT_TRUE(list.GetBool("Flag", false));
    // The default is the opposite of the expected value, so the false must come from the file.
    EXPECT_FALSE(list.GetBool("Off", true));
    EXPECT_TRUE(list.Exists("Off", utp_Bool));
    // The line is split at the first equals sign; later ones belong to the value.
    EXPECT_EQ(list.GetString("Eq", "?"), "a=b");
    // Tabs inside the name and the value are dropped.
    EXPECT_EQ(list.GetString("Tab", "?"), "xy");
    // The file's single-byte E9 arrives as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(list.GetString("Ansi", "?"), "\xC3\xA9t\xC3\xA9");
    // Text without a leading number counts as 0 and the parameter exists, so the default 9 is not
    // used.
    EXPECT_EQ(list.GetDouble("NoNumber", 9.0), 0.0);
    // D|=5 gives a nameless parameter that no lookup finds.
    bool nameless = false;
    for (size_t i = 0; i < list.GetCount(); ++i) {
        nameless |= list.GetAt(i)->GetName().empty() && list.GetAt(i)->GetDouble() == 5.0;
    }
    EXPECT_TRUE(nameless);
}

TEST_F(MachineDirectives, BadLinesStopWithTheirLineNumber)
{
    struct Case {
        const char* name;
        const char* badLine;
    };
    const Case cases[] = {
        {"UnknownType", "X|a=1"},
        {"NoBar", "Dx=1"},
        {"EmptyDouble", "D|a="},
        {"EmptyInteger", "I|Count="},
        {"BadBoolean", "B|Flag=yes"},
        {"EmptyBoolean", "B|Flag="},
        {"NoEquals", "S|name"},
        {"TooShort", "D|a"},
    };
    for (const Case& c : cases) {
        // Comments and blank lines count towards the line number, which puts the bad line at 7. Of
        // the six lines before it four are directives, hence the count of 4 below.
        std::string text = "D|L1=1\n;c\n\nI|L4=4\nS|L5=5\nB|L6=1\n" + std::string(c.badLine) + "\nD|After=8\n";
        std::string path = write(text);
        utParameterList list;
        EXPECT_FALSE(list.ReadMachineDirectives(path)) << c.name;
        ASSERT_EQ(m_messages.shown.size(), 1u) << c.name;
        EXPECT_EQ(m_messages.shown[0].text, "Invalid machine directive on line 7 of file\n" + path) << c.name;
        EXPECT_EQ(m_messages.shown[0].kind, MessageKind::Plain);
        EXPECT_EQ(m_messages.shown[0].style, MB_OK);
        EXPECT_EQ(list.GetCount(), 4u) << c.name;
        EXPECT_FALSE(list.Exists("After", utp_Double)) << c.name;
        // The recorder is shared by the cases, and each expects exactly one message.
        m_messages.shown.clear();
    }
}

TEST_F(MachineDirectives, LongLinesArriveInPieces)
{
    // 1021 characters and CR LF: one read in text mode, so the next line is 2.
    std::string first = "S|Long=" + std::string(1021 - 7, 'x') + "\r\n";
    std::string path = write(first + "X|bad\n");
    utParameterList list;
    EXPECT_FALSE(list.ReadMachineDirectives(path));
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_NE(m_messages.shown[0].text.find("line 2 "), std::string::npos) << m_messages.shown[0].text;
    m_messages.shown.clear();

    // 1100 characters: the first 1022 are one line, the rest another.
    std::string longLine = "S|Long=" + std::string(1100 - 7, 'y') + "\n";
    utParameterList pieces;
    EXPECT_FALSE(pieces.ReadMachineDirectives(write(longLine)));
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_NE(m_messages.shown[0].text.find("line 2 "), std::string::npos);
    // The first piece holds 1022 characters, of which seven are the prefix, leaving 1015 for the
    // value. The remaining 78 form a second line that is no directive.
    EXPECT_EQ(pieces.GetString("Long", "").size(), 1022u - 7u);
}

TEST_F(MachineDirectives, MissingFileOrPath)
{
    utParameterList list;
    EXPECT_FALSE(list.ReadMachineDirectives(""));
    EXPECT_FALSE(list.ReadMachineDirectives((m_dir / "missing.cfg").string()));
    // A directory in place of a file fails just as quietly.
    EXPECT_FALSE(list.ReadMachineDirectives(m_dir.path().string()));
    EXPECT_TRUE(m_messages.shown.empty());
    EXPECT_TRUE(list.IsEmpty());
}

}  // namespace
