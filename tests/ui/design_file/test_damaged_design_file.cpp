/*
 * Takes a well-formed design file apart into named streams, damages them, packs them into a
 * compound file again and checks how the reader answers. The fixture writes and splits the good
 * file for each test; the tests change a copy, send it through writeCompound and then through
 * read, which uses a fresh document but the fixture's one job. Table cases pin the exact code and
 * text of the message, while seeded random damage only asks that a read either succeeds silently
 * or fails with one message. The helpers depend on the "Storage/Stream" form of the names.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>

#include "design_file_support.h"

using namespace designfile;

namespace {

using Streams = std::map<std::string, std::vector<uint8_t>>;

// Writes "Storage/Stream" entries in the design file's own order; a storage
// name alone ("Toolpaths/") makes an empty storage.
void writeCompound(const std::string& path, const Streams& streams)
{
    // The map sorts by name and would put Toolpaths first and VersionData last, the reverse of
    // this order. Storages not named here follow in map order.
    static const std::vector<std::string> order = {"VersionData", "VectorData", "Toolpaths"};
    CompoundFile file;
    // A fatal assertion leaves only this helper. The calling test goes on and reads whatever is on
    // disk.
    ASSERT_TRUE(file.create(path));
    std::vector<std::string> storages = order;
    for (const auto& [name, bytes] : streams) {
        const std::string storage = name.substr(0, name.find('/'));
        if (std::find(storages.begin(), storages.end(), storage) == storages.end()) {
            storages.push_back(storage);
        }
    }
    for (const std::string& storage : storages) {
        bool made = false;
        for (const auto& [name, bytes] : streams) {
            if (name.substr(0, name.find('/')) != storage) {
                continue;
            }
            // The storage is made at its first entry, so one without entries does not appear in
            // the file at all. Cases that remove a whole storage just erase its names.
            if (!made) {
                ASSERT_TRUE(file.createStorage(storage, true));
                made = true;
            }
            const std::string stream = name.substr(name.find('/') + 1);
            if (stream.empty()) {
                continue;
            }
            OleStreamFile out;
            ASSERT_TRUE(file.createStream(stream, out));
            // An entry without bytes still becomes a stream of length zero, which the reader can
            // tell from a missing one: an empty old drawing gives code 4, a missing one code 3.
            if (!bytes.empty()) {
                out.write(bytes.data(), bytes.size());
            }
            out.Close();
        }
        if (made) {
            file.closeStorage();
        }
    }
    ASSERT_TRUE(file.close());
}

// Lays the numbers out as the file holds them, low byte first: 2 becomes 02 00 00 00. The cast to
// unsigned makes the shift plain for negative values too.
std::vector<uint8_t> int32s(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> bytes;
    for (int32_t v : values) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        }
    }
    return bytes;
}

class DamagedDesignFileTest : public ::testing::Test {
protected:
    DamagedDesignFileTest()
    {
        auto doc = job.newDoc();
        doc->GetLayerManager().AddLayer(new kxCadLayer("Layer 1"), -1);
        auto group = new vdContourGroup(true);
        group->AddContour(testshape::drawnSquare(0, 0, 10));
        doc->AddContoursToActiveLayer(group, false, false, IDS_LAYER_1);
        job.material.Set(true, 100.0, 50.0, 10.0, 0, {0.0, 0.0}, 0);
        const std::string file = (folder / "good.dqz").string();
        if (!WriteDesignFile(*doc, file, job.job)) {
            ADD_FAILURE() << "cannot write the good file";
        }
        good = streamsOf(file);
    }

    // Reads a file into a fresh document; the boxes it showed.
    bool read(const std::string& path)
    {
        // The job and the message list are shared by the reads of a test, so toolpaths and
        // messages of the previous read have to go first. Otherwise the counts of shown boxes
        // would add up.
        job.manager.DeleteAllToolpaths();
        messages.shown.clear();
        auto doc = job.newDoc();
        return ReadDesignFile(*doc, path, job.job);
    }

    // Members are destroyed in reverse order. The job stands after the folder, so its destructor
    // sets the current folder back before the temporary folder's own destructor runs.
    ScopedConfigHome config;
    RecordingMessageService messages;
    TempDir folder;
    Job job;
    Streams good;
};

TEST_F(DamagedDesignFileTest, EachDamageGivesItsCode)
{
    // This tail is expected only where the version block was read before the failure. Failing
    // cases that damage or remove the version stream get the message without it.
    const std::string versionLines = "\r\n\r\nFile was written by version 4.900     \r\n";
    struct Case {
        const char* what;
        std::function<void(Streams&)> damage;
        int code;  // 0: the file opens
        bool versionShown;
    };
    // A missing part and a damaged part are different things. Without the whole VersionData
    // storage the file opens, but with the storage present and its stream gone the code is 2002.
    // The material and the whole Toolpaths storage may also be missing, yet a Toolpaths storage
    // that exists must hold its list, position data and preview settings, or the read ends with 9,
    // 11 or 13.
    const std::vector<Case> cases = {
        {"no version stream", [](Streams& s) { s.erase("VersionData/Version"); s["VersionData/"] = {}; }, 2002,
         false},
        {"version 2", [](Streams& s) { s["VersionData/Version"] = int32s({2}); }, 2003, false},
        {"version block cut short", [](Streams& s) { s["VersionData/Version"].resize(9); }, 2003, false},
        {"no version storage", [](Streams& s) { s.erase("VersionData/Version"); }, 0, false},
        {"no version and no vectors",
         [](Streams& s) {
             s.erase("VersionData/Version");
             std::erase_if(s, [](auto& e) { return e.first.starts_with("VectorData/"); });
         },
         2, false},
        {"no vector storage",
         [](Streams& s) { std::erase_if(s, [](auto& e) { return e.first.starts_with("VectorData/"); }); }, 2, true},
        {"no material", [](Streams& s) { s.erase("VectorData/MaterialSize"); }, 0, false},
        {"material version 9", [](Streams& s) { s["VectorData/MaterialSize"] = int32s({9}); }, 203, true},
        {"document data version 8",
         [](Streams& s) {
             // Only the low byte of the leading version number changes; the data behind it stays
             // as written, so the version alone causes the refusal.
             auto& bytes = s["VectorData/DocumentData"];
             bytes[0] = 8;
         },
         102, true},
        {"drawing version 2", [](Streams& s) { s["VectorData/2dDataV2"] = int32s({2, 0}); }, 103, true},
        {"drawing missing", [](Streams& s) { s.erase("VectorData/2dDataV2"); }, 3, true},
        {"old file without an old drawing", [](Streams& s) { s.erase("VectorData/DocumentData"); }, 3, true},
        {"old drawing empty",
         [](Streams& s) {
             // Without DocumentData the reader turns to the older 2dData stream. These cases
             // follow it through three states: missing gives 3, empty 4 and unreadable content 7.
             s.erase("VectorData/DocumentData");
             s["VectorData/2dData"] = {};
         },
         4, true},
        {"old drawing the engine cannot read",
         [](Streams& s) {
             s.erase("VectorData/DocumentData");
             s["VectorData/2dData"] = {1, 2, 3, 4, 5};
         },
         7, true},
        {"old drawing named by document data version 1",
         [](Streams& s) { s["VectorData/DocumentData"] = int32s({1}); }, 3, true},
        {"no toolpath storage",
         [](Streams& s) { std::erase_if(s, [](auto& e) { return e.first.starts_with("Toolpaths/"); }); }, 0, false},
        {"no toolpath list", [](Streams& s) { s.erase("Toolpaths/ToolpathData"); }, 9, true},
        {"toolpath list version 2", [](Streams& s) { s["Toolpaths/ToolpathData"] = int32s({2, 0, 0}); }, 10, true},
        {"no position data", [](Streams& s) { s.erase("Toolpaths/ToolpathPosData"); }, 11, true},
        {"position data version 0", [](Streams& s) { s["Toolpaths/ToolpathPosData"][0] = 0; }, 12, true},
        {"position data version 2", [](Streams& s) { s["Toolpaths/ToolpathPosData"][0] = 2; }, 12, true},
        {"no preview settings", [](Streams& s) { s.erase("Toolpaths/Simulation"); }, 13, true},
        {"preview settings version 0", [](Streams& s) { s["Toolpaths/Simulation"][0] = 0; }, 14, true},
        {"preview settings cut short", [](Streams& s) { s["Toolpaths/Simulation"].resize(20); }, 14, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages its own copy, so no damage carries over to the next one.
        Streams streams = good;
        c.damage(streams);
        const std::string file = (folder / "damaged.dqz").string();
        writeCompound(file, streams);
        const bool opened = read(file);
        if (c.code == 0) {
            EXPECT_TRUE(opened);
            EXPECT_TRUE(messages.shown.empty()) << messages.lastText();
            continue;
        }
        EXPECT_FALSE(opened);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].kind, MessageKind::Plain);
        EXPECT_EQ(messages.lastText(), "Failed to open file\r\n" + file + "\r\nCode " + std::to_string(c.code) +
                                           (c.versionShown ? versionLines : ""));
    }
}

TEST_F(DamagedDesignFileTest, ALaterVersionsDocumentDataNamesThatVersion)
{
    Streams streams = good;
    // A readable version block that names 5.000: the leading number 1, six strings and a closing
    // number. The text has to pass through the archive so that the strings get the form the reader
    // expects.
    streams["VersionData/Version"] = [] {
        MemoryStream out;
        Archive archive(out, Archive::Mode::Store);
        archive << int32_t{1} << std::string("Brantol Halix") << std::string("5.000 ") << std::string("x")
                << std::string(" ") << std::string() << std::string() << int32_t{0};
        return out.takeBytes();
    }();
    // The same damage as in the table case with code 102. Only the version in the file differs,
    // and that adds the advice about a later version to the message.
    streams["VectorData/DocumentData"][0] = 8;
    const std::string file = (folder / "later.dqz").string();
    writeCompound(file, streams);
    EXPECT_FALSE(read(file));
    EXPECT_EQ(messages.lastText(), "Failed to open file\r\n" + file +
                                       "\r\nCode 102\r\n\r\nThis file was written by a later version of the "
                                       "program\nTo read this file you will need the later version\r\n\r\nFile "
                                       "was written by version 5.000    \r\n");
}

TEST_F(DamagedDesignFileTest, MissingAndForeignFilesGiveCodeOne)
{
    const std::string text = (folder / "plain.dqz").string();
    std::ofstream(text) << "not a compound file";
    // A file that is no compound file and a path without a file end alike, with code 1 and no
    // version text, because no storage was reached.
    for (const std::string& file : {text, (folder / "missing.dqz").string()}) {
        EXPECT_FALSE(read(file));
        EXPECT_EQ(messages.lastText(), "Failed to open file\r\n" + file + "\r\nCode 1");
    }
}

// Streams cut short or with bytes changed, and whole files cut or changed:
// every read answers, with one box when it fails.
TEST_F(DamagedDesignFileTest, TruncatedAndCorruptedFilesNeverCrash)
{
    // The fixed seed and the plain remainders repeat the same damage on each run, so the round
    // number in a failure is enough to find it again.
    std::mt19937 random(31);
    const std::string file = (folder / "fuzz.dqz").string();
    int failures = 0;
    for (int round = 0; round < 96; ++round) {
        Streams streams = good;
        auto entry = streams.begin();
        // The remainder needs at least one stream in the good file.
        std::advance(entry, random() % streams.size());
        std::vector<uint8_t>& bytes = entry->second;
        // Every third round cuts the stream to a length from 0 to one byte less than it had, so it
        // always gets shorter. The other rounds change bytes and keep the length.
        if (round % 3 == 0 && !bytes.empty()) {
            bytes.resize(random() % bytes.size());
        } else if (!bytes.empty()) {
            // One to four changes. The xor value lies between 1 and 255 and is never 0, so each
            // step really alters its byte.
            for (int flips = 1 + int(random() % 4); flips > 0; --flips) {
                bytes[random() % bytes.size()] ^= uint8_t(1 + random() % 255);
            }
        }
        writeCompound(file, streams);
        // 12 of the 96 rounds also damage the finished file: six cut it (0, 16, up to 80) and six
        // invert one byte (8, 24, up to 88).
        if (round % 8 == 0) {
            // The container itself damaged.
            std::vector<uint8_t> whole;
            {
                // The inner block closes the input before the same file is opened again for
                // writing.
                std::ifstream in(file, std::ios::binary);
                whole.assign(std::istreambuf_iterator<char>(in), {});
            }
            if (round % 16 == 0) {
                // The first 512 bytes are kept in both branches, so the damage falls behind them.
                // The file must be longer than 512 bytes, or the remainder would be taken of zero.
                whole.resize(512 + random() % (whole.size() - 512));
            } else {
                whole[512 + random() % (whole.size() - 512)] ^= 0xFF;
            }
            std::ofstream(file, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(whole.data()), std::streamsize(whole.size()));
        }
        const bool opened = read(file);
        // Some changes leave a file that still reads, so success is allowed, but then nothing may
        // be shown.
        EXPECT_EQ(messages.shown.size(), opened ? 0u : 1u) << "round " << round;
        failures += opened ? 0 : 1;
    }
    // At least one round must fail, or the damage never reached anything the reader looks at.
    EXPECT_GT(failures, 0);
}

}  // namespace
