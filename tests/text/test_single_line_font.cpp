#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "core/ss_file.h"
#include "text/single_line_font.h"
#include "text/text_block.h"
#include "text/text_variables.h"
#include "text_test_support.h"

namespace {
// A single-line font file written the way the reader expects it: glyphs for
// the codes given, each a stroke as wide as its advance.
class FontFile {
public:
    explicit FontFile(const std::string& name) : m_path(std::filesystem::temp_directory_path() / name) {}
    ~FontFile() { std::filesystem::remove(m_path); }

    // Writes the header and, unless withoutGlyphs, the glyph table.
    bool Write(const std::vector<int>& codes, txtKerningPairs* kerning, bool withoutGlyphs = false,
               int32_t headerVersion = 1)
    {
        txtBrantolFont font("", 10.0, false);
        font.SetHeader("Stroke", 1.0, 2.0, kerning, 42);
        txtBrantolGlyphTable glyphs;
        for (int code : codes) {
            vdContourGroup* outline = nullptr;
            if (code != txtSpaceCode) {
                outline = new vdContourGroup(true);
                auto* stroke = new vdContour(-1, 0.001);
                stroke->MoveTo2D({0, 0});
                stroke->LineTo2D({1, 2});
                outline->AddContour(stroke);
            }
            glyphs[static_cast<size_t>(code)] = std::make_unique<txtBrantolChar>(code, 1.5, outline);
        }
        utSSFile file;
        if (!file.Create(m_path.string())) {
            return false;
        }
        writeStream(file, "BrantolFontInfo", "Info", [&](Archive& archive) {
            font.txtFont::SerializeVersionInfo(archive);
            archive << headerVersion << int32_t{42};
        });
        if (!withoutGlyphs) {
            writeStream(file, "BrantolFontData", "GLYPHS_0_255",
                        [&](Archive& archive) { font.SerializeGlyphData(archive, glyphs); });
        }
        return file.Close();
    }
    std::string Path() const { return m_path.string(); }

private:
    static void writeStream(utSSFile& file, const char* storage, const char* name,
                            const std::function<void(Archive&)>& write)
    {
        file.CreateStorage(storage);
        OleStreamFile stream;
        file.CreateStream(name, stream);
        {
            Archive archive(stream, Archive::Mode::Store);
            write(archive);
        }
        stream.Close();
        file.CloseStorage();
    }

    std::filesystem::path m_path;
};
}  // namespace

TEST(SingleLineFont, LoadsAFileWrittenByTheTest)
{
    FontFile file("brantol_text_font.bff");
    ASSERT_TRUE(file.Write({'A', 'B', txtSpaceCode}, new txtKerningPairs({{'A', 'B', -4}}, 0.25)));
    txtBrantolFont font(file.Path(), 10.0, true);
    ASSERT_FALSE(font.IsFailed());
    EXPECT_EQ(font.GetExtraNumber(), 42);
    EXPECT_EQ(font.GetName(), "Stroke");
    EXPECT_DOUBLE_EQ(font.GetScale(), 0.5);
    EXPECT_EQ(font.GetDescription().substr(font.GetDescription().size() - 6), ",1,42,");

    std::unique_ptr<txtChar> a(font.GetChar('A', nullptr));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetAdvance(), 0.75);
    EXPECT_EQ(a->GetInkWidth(), 0.5);
    // Kerning: the stored amount times the table's scale times the font's.
    std::unique_ptr<txtChar> b(font.GetChar('B', a.get()));
    EXPECT_DOUBLE_EQ(a->GetExtraSpacing(), -4 * 0.25 * 0.5);
    // A missing code and a code above 255 give the space, code 32.
    for (int code : {int{'Z'}, 300, -1}) {
        std::unique_ptr<txtChar> replaced(font.GetChar(code, nullptr));
        ASSERT_TRUE(replaced);
        EXPECT_EQ(replaced->GetCode(), txtSpaceCode);
        EXPECT_TRUE(replaced->GetOutline()->IsEmpty());
        EXPECT_EQ(replaced->GetAdvance(), 0.75);
    }
    // The font builds text like any other.
    txtBlock block("AB A", font, 0, 0, {1, 0}, false);
    EXPECT_EQ(block.GetLine(0)->GetText(), "AB A");

    // A new height reaches the description the characters record.
    EXPECT_EQ(a->GetHeight(), 1.0);
    ASSERT_TRUE(font.SetHeight(3.0));
    std::unique_ptr<txtChar> taller(font.GetChar('A', nullptr));
    EXPECT_EQ(taller->GetHeight(), 3.0);
    EXPECT_EQ(taller->GetAdvance(), 2.25);
}

TEST(SingleLineFont, WithoutASpaceMissingCodesGiveNothing)
{
    FontFile file("brantol_text_nospace.bff");
    ASSERT_TRUE(file.Write({'A'}, nullptr));
    txtBrantolFont font(file.Path(), 10.0, true);
    ASSERT_FALSE(font.IsFailed());
    std::unique_ptr<txtChar> missing(font.GetChar('Q', nullptr));
    EXPECT_FALSE(missing);
}

TEST(SingleLineFont, FailedFiles)
{
    FontFile noGlyphs("brantol_text_noglyphs.bff");
    ASSERT_TRUE(noGlyphs.Write({'A'}, nullptr, true));
    txtBrantolFont headerOnly(noGlyphs.Path(), 10.0, true);
    EXPECT_TRUE(headerOnly.IsFailed());
    EXPECT_EQ(headerOnly.GetName(), "Stroke");
    std::unique_ptr<txtChar> none(headerOnly.GetChar('A', nullptr));
    EXPECT_FALSE(none);

    FontFile newer("brantol_text_newer.bff");
    ASSERT_TRUE(newer.Write({'A'}, nullptr, false, 2));
    EXPECT_TRUE(txtBrantolFont(newer.Path(), 10.0, true).IsFailed());
    EXPECT_TRUE(txtBrantolFont("", 10.0, true).IsFailed());
    EXPECT_TRUE(txtBrantolFont("/nonexistent/font.bff", 10.0, true).IsFailed());
}

TEST(SingleLineFont, NothingIsRegistered)
{
    EXPECT_EQ(OpenSingleLineFont("Stroke", 10.0), nullptr);
    EXPECT_EQ(OpenSingleLineFont("", 10.0), nullptr);
    EXPECT_EQ(FindSingleLineFontPath(""), "");

    FontFile file("brantol_text_registered.bff");
    ASSERT_TRUE(file.Write({'A', txtSpaceCode}, nullptr));
    SingleLineFontList().push_back({"Stroke", 0, file.Path()});
    EXPECT_EQ(OpenSingleLineFont("Stroke", 0.0), nullptr);
    EXPECT_EQ(OpenSingleLineFont("stroke", 10.0), nullptr);
    std::unique_ptr<txtBrantolFont> font(OpenSingleLineFont("Stroke", 10.0));
    SingleLineFontList().clear();
    ASSERT_TRUE(font);
    EXPECT_FALSE(font->IsFailed());
}

TEST(SingleLineFont, GlyphRecords)
{
    txtBrantolChar glyph('x', 2.0, nullptr);
    std::unique_ptr<txtBrantolChar> copy = roundTrip(glyph);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetCode(), 'x');
    EXPECT_EQ(copy->GetAdvance(), 2.0);
    EXPECT_FALSE(copy->GetOutline());
    EXPECT_EQ(glyph.MakeChar(0.0, "d"), nullptr);
    std::unique_ptr<txtChar> made(glyph.MakeChar(3.0, "d"));
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->GetOutline()->IsEmpty());
    EXPECT_EQ(made->GetAdvance(), 6.0);

    std::vector<uint8_t> bytes = storeObject(glyph);
    bytes[2 + 2 + 2 + std::string("txtBrantolChar").size()] = 2;
    try {
        loadObject<txtBrantolChar>(bytes);
        FAIL();
    } catch (const TextException& error) {
        EXPECT_STREQ(error.what(), "txtChar::Serialize - wrong version");
    }
}

// --- The four archive-only records -----------------------------------------

namespace {
template <typename T>
void expectVersionRefused(const T& object, const char* className, const char* text)
{
    for (int32_t version : {0, 2}) {
        SCOPED_TRACE(version);
        std::vector<uint8_t> bytes = storeObject(object);
        std::memcpy(bytes.data() + 2 + 2 + 2 + std::string(className).size(), &version, 4);
        try {
            loadObject<T>(bytes);
            ADD_FAILURE() << "version " << version << " was read";
        } catch (const TextException& error) {
            EXPECT_STREQ(error.what(), text);
        }
    }
}
}  // namespace

TEST(TextVariables, RecordsRoundTripAndRefuseOtherVersions)
{
    txtVariable fresh;
    std::unique_ptr<txtVariable> freshCopy = roundTrip(fresh);
    ASSERT_TRUE(freshCopy);
    EXPECT_TRUE(freshCopy->identifier.isNil());
    EXPECT_EQ(freshCopy->firstPosition, txtPosition{});
    EXPECT_EQ(freshCopy->secondPosition, txtPosition{});
    EXPECT_EQ(freshCopy->firstFactor, 1.0);
    EXPECT_EQ(freshCopy->thirdFactor, 1.0);
    EXPECT_EQ(freshCopy->fourthNumber, -1);

    auto* variable = new txtVariable;
    variable->name = "Serial";
    variable->valueText = "0042";
    variable->identifier = GUID::create();
    variable->secondPosition.values[1] = 7;
    variable->secondFactor = 2.5;
    txtVariableList list;
    list.owning = true;
    list.variables.push_back(variable);
    std::unique_ptr<txtVariableList> listCopy = roundTrip(list);
    ASSERT_TRUE(listCopy);
    EXPECT_TRUE(listCopy->owning);
    ASSERT_EQ(listCopy->variables.size(), 1u);
    EXPECT_EQ(storeObject(*listCopy->variables[0]), storeObject(*variable));

    plTextData data;
    data.flag = true;
    auto line = std::make_unique<plTextLine>();
    line->name = "Row";
    line->texts = {"a", "b"};
    data.lines.push_back(std::move(line));
    data.lines.push_back(std::make_unique<plTextLine>());
    std::unique_ptr<plTextData> dataCopy = roundTrip(data);
    ASSERT_TRUE(dataCopy);
    EXPECT_EQ(storeObject(*dataCopy), storeObject(data));
    EXPECT_EQ(dataCopy->secondNumber, 124);
    EXPECT_TRUE(dataCopy->lines[1]->texts.empty());

    expectVersionRefused(fresh, "txtVariable", "txtVariable::Serialize - wrong version");
    expectVersionRefused(list, "txtVariableList", "txtVariableList::Serialize - wrong version");
    expectVersionRefused(data, "plTextData", "plTextData::Serialize - wrong version");
    expectVersionRefused(*data.lines[0], "plTextLine", "plTextLine::Serialize - wrong version");
}

TEST(TextClasses, EveryRecordClassIsRegistered)
{
    for (const char* name : {"txtBlock", "txtLine", "txtWord", "txtChar", "txtBaseCurve", "txtArcText",
                             "txtConstraints", "txtKerningPairs", "txtBrantolChar", "txtVariable",
                             "txtVariableList", "plTextData", "plTextLine"}) {
        const RuntimeClass* runtimeClass = ClassRegistry::find(name);
        ASSERT_NE(runtimeClass, nullptr) << name;
        EXPECT_EQ(runtimeClass->schema, 1) << name;
    }
}
