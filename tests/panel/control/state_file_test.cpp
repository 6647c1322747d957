// The operation state file: the record's bytes against an image built by
// hand from the layout table, short and garbage input, and saving that
// never leaves a torn file.
#include "state_file.h"

#include "file_size_limit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace rva::panel;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every field holds something of its own.
SettingsRecord sampleSettings() {
    SettingsRecord s;
    // Two different bytes, so a swapped byte order shows.
    s.ComPort = 0x0102;
    s.LevelUnit = "dBu";
    s.AverageCount = -2;
    s.FreqStep = 0.5f;
    s.LevelStep = -2.5f;
    s.RecordSetting.RecordInterval = "10";
    s.RecordSetting.RecordTime = "Continuous";
    // The ü takes two bytes in UTF-8 but one, 0xFC, in the record, so this text also checks the
    // conversion.
    s.RecordSetting.ReportHeader.assignUtf8("Prüfbericht");
    s.RecordSetting.LogoFile = "/home/lab/logo.bmp";
    s.LastCenterFreq = "80.000";
    s.LastRefLevel = "-30";
    s.LastSpan = "1MHZ/DIV";
    s.LastRBW = "220KHZ";
    s.LastMarker[0] = "70.5";
    s.LastMarker[1] = "71.5";
    s.LastMarker[2] = "72.5";
    s.LastMarker[3] = "73.5";
    s.LastMarker[4] = "74.5";
    // No byte value occurs twice among the seven colours, so a swapped byte as well as two swapped
    // fields changes the image.
    s.TraceColor = 0x04030201;
    s.PlayColor = 0x14131211;
    s.MarkerColor = 0x24232221;
    s.BackgroundColor = 0x34333231;
    s.GridColor = 0x44434241;
    s.TextColor = 0x54535251;
    s.BaseColor = 0x64636261;
    s.ShutterDir = "/home/lab/snaps";
    return s;
}

// The record of sampleSettings(), byte by byte from the layout table.
Bytes sampleImage() {
    // Starting from zeros leaves the filler after the last field at zero without writing it.
    Bytes image(kStateRecordBytes, 0);
    // The bytes are given in file order, so numbers are written out low byte first by hand and do
    // not depend on the byte order of the machine running the test.
    const auto put = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<long>(at));
    };
    // Blanks fill the whole field before the text goes over them: "dBu" in 20 bytes becomes three
    // letters and 17 blanks. The text must fit its field, as the copy is not limited to size.
    const auto text = [&](std::size_t at, std::size_t size, std::string_view latin1) {
        std::fill_n(image.begin() + static_cast<long>(at), size, ' ');
        std::copy(latin1.begin(), latin1.end(), image.begin() + static_cast<long>(at));
    };
    put(0, {0x02, 0x01});  // ComPort 0x0102
    text(2, 20, "dBu");
    // -2 is 0xFFFE in 16 bits, stored low byte first.
    put(22, {0xFE, 0xFF});              // AverageCount -2
    put(24, {0x00, 0x00, 0x00, 0x3F});  // FreqStep 0.5f
    put(28, {0x00, 0x00, 0x20, 0xC0});  // LevelStep -2.5f
    text(32, 20, "10");
    text(52, 20, "Continuous");
    // The literal is split after \xFC because a hex escape takes in every hex digit that follows,
    // and the f, b and e of the next part would be read as such.
    text(72, 255,
         "Pr\xFC"
         "fbericht");
    text(327, 255, "/home/lab/logo.bmp");
    text(582, 20, "80.000");
    text(602, 20, "-30");
    text(622, 20, "1MHZ/DIV");
    text(642, 20, "220KHZ");
    text(662, 20, "70.5");
    text(682, 20, "71.5");
    text(702, 20, "72.5");
    text(722, 20, "73.5");
    text(742, 20, "74.5");
    // The colours start at 762, which is not a multiple of 4: the record is packed, so its offsets
    // cannot be taken from the layout of a C++ struct.
    put(762, {0x01, 0x02, 0x03, 0x04});
    put(766, {0x11, 0x12, 0x13, 0x14});
    put(770, {0x21, 0x22, 0x23, 0x24});
    put(774, {0x31, 0x32, 0x33, 0x34});
    put(778, {0x41, 0x42, 0x43, 0x44});
    put(782, {0x51, 0x52, 0x53, 0x54});
    put(786, {0x61, 0x62, 0x63, 0x64});
    text(790, 255, "/home/lab/snaps");
    return image;  // 1045..2051: filler, zeros
}

// Where each field lies, from the layout table, and how it reads when the
// bytes do not reach its end.
struct FieldSpan {
    const char* name;
    std::size_t offset;
    std::size_t size;
    // Sets the field to what decoding yields when its bytes are missing: zero for a number, empty
    // for a text. The lambdas below capture nothing, so they convert to this plain pointer.
    void (*absent)(SettingsRecord&);
};
// The entries must stay in file order, because sampleUpTo() treats everything after the named
// field as absent too. The test of the layout table fails on a gap, an overlap or a swapped pair.
const FieldSpan kFields[] = {
    {"ComPort", 0, 2, [](SettingsRecord& s) { s.ComPort = 0; }},
    {"LevelUnit", 2, 20, [](SettingsRecord& s) { s.LevelUnit.clear(); }},
    {"AverageCount", 22, 2, [](SettingsRecord& s) { s.AverageCount = 0; }},
    {"FreqStep", 24, 4, [](SettingsRecord& s) { s.FreqStep = 0; }},
    {"LevelStep", 28, 4, [](SettingsRecord& s) { s.LevelStep = 0; }},
    {"RecordInterval", 32, 20, [](SettingsRecord& s) { s.RecordSetting.RecordInterval.clear(); }},
    {"RecordTime", 52, 20, [](SettingsRecord& s) { s.RecordSetting.RecordTime.clear(); }},
    {"ReportHeader", 72, 255, [](SettingsRecord& s) { s.RecordSetting.ReportHeader.clear(); }},
    {"LogoFile", 327, 255, [](SettingsRecord& s) { s.RecordSetting.LogoFile.clear(); }},
    {"LastCenterFreq", 582, 20, [](SettingsRecord& s) { s.LastCenterFreq.clear(); }},
    {"LastRefLevel", 602, 20, [](SettingsRecord& s) { s.LastRefLevel.clear(); }},
    {"LastSpan", 622, 20, [](SettingsRecord& s) { s.LastSpan.clear(); }},
    {"LastRBW", 642, 20, [](SettingsRecord& s) { s.LastRBW.clear(); }},
    {"LastMarker(0)", 662, 20, [](SettingsRecord& s) { s.LastMarker[0].clear(); }},
    {"LastMarker(1)", 682, 20, [](SettingsRecord& s) { s.LastMarker[1].clear(); }},
    {"LastMarker(2)", 702, 20, [](SettingsRecord& s) { s.LastMarker[2].clear(); }},
    {"LastMarker(3)", 722, 20, [](SettingsRecord& s) { s.LastMarker[3].clear(); }},
    {"LastMarker(4)", 742, 20, [](SettingsRecord& s) { s.LastMarker[4].clear(); }},
    {"TraceColor", 762, 4, [](SettingsRecord& s) { s.TraceColor = 0; }},
    {"PlayColor", 766, 4, [](SettingsRecord& s) { s.PlayColor = 0; }},
    {"MarkerColor", 770, 4, [](SettingsRecord& s) { s.MarkerColor = 0; }},
    {"BackgroundColor", 774, 4, [](SettingsRecord& s) { s.BackgroundColor = 0; }},
    {"GridColor", 778, 4, [](SettingsRecord& s) { s.GridColor = 0; }},
    {"TextColor", 782, 4, [](SettingsRecord& s) { s.TextColor = 0; }},
    {"BaseColor", 786, 4, [](SettingsRecord& s) { s.BaseColor = 0; }},
    {"ShutterDir", 790, 255, [](SettingsRecord& s) { s.ShutterDir.clear(); }},
};

// The sample with the fields from `firstAbsent` on (in the order of the
// layout table) read as absent; nullptr: every field present.
SettingsRecord sampleUpTo(const char* firstAbsent) {
    SettingsRecord s = sampleSettings();
    bool absent = false;
    for (const FieldSpan& field : kFields) {
        // Once true, it stays true for the rest of the table. With "LevelStep", the fields up to
        // FreqStep keep their sample values and LevelStep to ShutterDir are cleared. Comparing
        // through string_view compares the letters, not the pointers.
        absent = absent || (firstAbsent != nullptr && std::string_view(field.name) == firstAbsent);
        if (absent) field.absent(s);
    }
    // A misspelt name would leave the sample whole and make the comparison test something else, so
    // it counts as a failure.
    if (firstAbsent != nullptr && !absent) ADD_FAILURE() << "no field named " << firstAbsent;
    return s;
}

// The first field the record of the first `size` bytes does not cover
// whole, by hand from the layout table; nullptr: none.
struct PrefixCase {
    // How many bytes the decoder is told it has, which can be fewer than the buffer holds.
    std::size_t size;
    const char* firstAbsent;
};
// The codec's rule for short input is tested with the codec at every size;
// here a cut inside a text, one inside a number, and whole records.
const PrefixCase kPrefixes[] = {
    {0, "ComPort"},       {21, "LevelUnit"},  // LevelUnit is bytes 2..21
    {30, "LevelStep"},                        // AverageCount 22..23 and FreqStep 24..27 are in; LevelStep ends at 31
    {1044, "ShutterDir"},                     // ShutterDir is bytes 790..1044
    {1045, nullptr},      {5000, nullptr},
};

// Names one offset instead of printing two images of 2052 bytes. An empty result means equal, so
// callers compare it with "".
std::string firstDifference(const Bytes& actual, const Bytes& expected) {
    // Equal sizes are settled first, so the loop may index both by the same i.
    if (actual.size() != expected.size())
        return "size " + std::to_string(actual.size()) + " instead of " + std::to_string(expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i])
            return "first difference at offset " + std::to_string(i) + ": " + std::to_string(actual[i]) +
                   " instead of " + std::to_string(expected[i]);
    return "";
}

// Copies the record into a vector so that it compares directly with the images built by hand.
Bytes encoded(const SettingsRecord& s) {
    const StateRecord record = encodeSettingsRecord(s);
    return Bytes(record.begin(), record.end());
}

// Checks the table the other tests rest on. Each field must start where the one before ended, and
// the last, ShutterDir, ends at 790 + 255 = 1045. The remaining 1007 bytes of the record are
// filler.
TEST(StateRecord, LayoutTableCoversTheSettingsRecordWithoutGaps) {
    std::size_t end = 0;
    for (const FieldSpan& field : kFields) {
        EXPECT_EQ(field.offset, end) << field.name;
        end = field.offset + field.size;
    }
    EXPECT_EQ(end, 1045u);
    EXPECT_EQ(kStateRecordBytes, 2052u);
}

// Encoding and decoding are each held against the image built by hand. A round trip alone would
// pass if both had the same wrong offset.
TEST(StateRecord, EncodesEveryFieldAtItsOffset) {
    const Bytes image = sampleImage();
    const Bytes actual = encoded(sampleSettings());
    EXPECT_EQ(firstDifference(actual, image), "");
    EXPECT_EQ(decodeSettingsRecord(image.data(), image.size()), sampleSettings());
}

// A record never filled is zeros from end to end, the filler included.
TEST(StateRecord, NeverWrittenRecordIsZeroBytes) {
    // Texts that were never assigned are written as zeros, not as blanks like the padding of an
    // assigned text.
    EXPECT_EQ(encoded(SettingsRecord {}), Bytes(kStateRecordBytes, 0));
    EXPECT_EQ(decodeSettingsRecord(Bytes(kStateRecordBytes, 0).data(), kStateRecordBytes), SettingsRecord {});
}

TEST(StateRecord, ShortInputReadsOnlyTheFieldsItCoversWhole) {
    Bytes image = sampleImage();
    image.resize(5000, 0xA5);  // bytes beyond the record mean nothing
    // The buffer keeps its full length in each round and only the size passed changes. At 30 the
    // real bytes of LevelStep lie right behind the limit, so a decoder reading past it would
    // return -2.5 and fail.
    for (const PrefixCase& c : kPrefixes) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes");
        EXPECT_EQ(decodeSettingsRecord(image.data(), c.size), sampleUpTo(c.firstAbsent));
    }
    // With size 0 the pointer may be null, and the result is the same as for a record of zeros.
    EXPECT_EQ(decodeSettingsRecord(nullptr, 0), SettingsRecord {});
}

// Covers what happens to texts on their way into the record: cutting at 20 characters, padding
// with blanks, and characters that Latin-1 has or lacks.
TEST(PanelTexts, StoredAsTwentyLatin1Characters) {
    PanelTexts texts;
    texts.centerFreq = "1234567890123456789012345";  // 25 characters
    texts.refLevel = "-30";
    texts.span = "1MHZ/DIV";
    texts.rbw = "3KHZ";
    // The euro sign has no place in Latin-1 and is stored as a question mark. The last marker
    // starts empty and is filled by the loop below.
    texts.markers = {"80.1", "ü-Marke", "50€", "", ""};
    // 25 "ü", two bytes each in UTF-8: cut after 20 characters, not 20 bytes.
    for (int k = 0; k < 25; ++k) texts.markers[4] += "ü";

    // Starts from the sample, whose texts differ from the new ones, so a field that
    // storePanelTexts() missed would keep its old text and show.
    SettingsRecord s = sampleSettings();
    storePanelTexts(s, texts);
    const Bytes image = encoded(s);
    // Returns the raw 20 bytes with their padding, so the expected strings spell out the blanks:
    // "-30" needs 17 of them.
    const auto field = [&](std::size_t at) {
        return std::string(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(at) + 20);
    };
    EXPECT_EQ(field(582), "12345678901234567890");
    EXPECT_EQ(field(602), "-30" + std::string(17, ' '));
    EXPECT_EQ(field(622), "1MHZ/DIV" + std::string(12, ' '));
    EXPECT_EQ(field(642), "3KHZ" + std::string(16, ' '));
    EXPECT_EQ(field(662), "80.1" + std::string(16, ' '));
    EXPECT_EQ(field(682), "\xFC-Marke" + std::string(13, ' '));
    EXPECT_EQ(field(702), "50?" + std::string(17, ' '));
    // An empty text that was stored gives 20 blanks, unlike the zeros of one that was never
    // assigned.
    EXPECT_EQ(field(722), std::string(20, ' '));
    // All 20 bytes are ü. A cut after 20 UTF-8 bytes would have left only ten of them.
    EXPECT_EQ(field(742), std::string(20, '\xFC'));
    // The settings around them are untouched.
    EXPECT_EQ(s.LevelUnit, sampleSettings().LevelUnit);
    EXPECT_EQ(s.TraceColor, sampleSettings().TraceColor);
    // Reading back drops the 13 blanks of padding and turns 0xFC into UTF-8 again.
    EXPECT_EQ(s.LastMarker[1].trimmedUtf8(), "ü-Marke");
}

// The settings a first run starts from: port 1, "dBm", 4 sweeps, steps of
// 1 MHz and 1 dB, recording every second for a minute, the default colours
// (0x00BBGGRR), every other text empty.
void expectFirstRunSettings(const SettingsRecord& s) {
    EXPECT_EQ(s.ComPort, 1);
    // padded() gives the text at its full field width, so "dBm" is compared with its 17 blanks.
    EXPECT_EQ(s.LevelUnit.padded(), "dBm" + std::string(17, ' '));
    EXPECT_EQ(s.AverageCount, 4);
    EXPECT_EQ(s.FreqStep, 1.0f);
    EXPECT_EQ(s.LevelStep, 1.0f);
    EXPECT_EQ(s.RecordSetting.RecordInterval.padded(), "1" + std::string(19, ' '));
    EXPECT_EQ(s.RecordSetting.RecordTime.padded(), "1" + std::string(19, ' '));
    // Red is the lowest byte, so 255 is pure red, while 0xFFFF00 has blue and green full and red
    // empty, which makes cyan.
    EXPECT_EQ(s.TraceColor, 65280u);    // 0x00FF00, green
    EXPECT_EQ(s.PlayColor, 11010216u);  // 0xA800A8
    EXPECT_EQ(s.MarkerColor, 255u);     // red
    EXPECT_EQ(s.BackgroundColor, 0u);   // black
    EXPECT_EQ(s.GridColor, 5811368u);   // 0x58ACA8
    EXPECT_EQ(s.TextColor, 16776960u);  // 0xFFFF00, cyan
    EXPECT_EQ(s.BaseColor, 0u);
    // Pairing each check with its name lets a failure say which text was not empty, which a bare
    // EXPECT_TRUE in a loop could not.
    for (const auto& [name, empty] : std::initializer_list<std::pair<const char*, bool>> {
             {"ReportHeader", s.RecordSetting.ReportHeader.empty()},
             {"LogoFile", s.RecordSetting.LogoFile.empty()},
             {"LastCenterFreq", s.LastCenterFreq.empty()},
             {"LastRefLevel", s.LastRefLevel.empty()},
             {"LastSpan", s.LastSpan.empty()},
             {"LastRBW", s.LastRBW.empty()},
             {"LastMarker(0)", s.LastMarker[0].empty()},
             {"LastMarker(1)", s.LastMarker[1].empty()},
             {"LastMarker(2)", s.LastMarker[2].empty()},
             {"LastMarker(3)", s.LastMarker[3].empty()},
             {"LastMarker(4)", s.LastMarker[4].empty()},
             {"ShutterDir", s.ShutterDir.empty()},
         }) {
        EXPECT_TRUE(empty) << name;
    }
}

// A fresh folder per test, playing the program's folder.
class StateFile : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "rva_state_XXXXXX").string();
        // mkdtemp() writes the final name over the X characters in place, so the pattern has to be
        // a string of its own that may be changed.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        folder_ = pattern;
        path_ = folder_ + "/RVA236.Log";
    }
    void TearDown() override {
        // A test may have taken away the right to write into the folder. Without giving it back,
        // remove_all() could not delete the entries.
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder_);
    }

    // A file that cannot be opened reads as no bytes, the same as an empty one, so a comparison
    // with non-empty contents also proves that the file exists.
    static Bytes readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void writeFile(const std::string& path, const Bytes& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << path;
    }
    // Collects names in a set because a directory is listed in no fixed order. Links are listed
    // under their own name, and a forgotten temporary file would show up here.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) names.insert(entry.path().filename().string());
        return names;
    }
    std::string message(int error) const { return path_ + ": " + std::strerror(error); }

    // A failed save names the file and the reason, leaves the old file as it
    // was and no temporary file beside it.
    void expectFailedSave(const SaveResult& result, int error, const Bytes& oldBytes) const {
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, message(error));
        EXPECT_EQ(firstDifference(readFile(path_), oldBytes), "");
        // Holds only for tests that put nothing but the state file into the folder.
        EXPECT_EQ(entries(), std::set<std::string> {"RVA236.Log"});
    }

    std::string folder_;
    std::string path_;
};

TEST_F(StateFile, NoFileStartsFromFirstRunSettings) {
    // A folder that does not exist counts as a missing file too: the status is NotFound and there
    // is no error text.
    for (const std::string& folder : {folder_, folder_ + "/missing"}) {
        SCOPED_TRACE(folder);
        const LoadResult result = LoadOperation(folder);
        EXPECT_EQ(result.status, LoadStatus::NotFound);
        EXPECT_EQ(result.error, "");
        expectFirstRunSettings(result.settings);
    }
    // Loading must not create the file it did not find.
    EXPECT_TRUE(entries().empty());
}

TEST_F(StateFile, ExistingFileIsLoadedAsItStands) {
    const Bytes image = sampleImage();
    Bytes longer = image;
    longer.resize(4000, 0x5A);
    struct Case {
        const char* name;
        Bytes contents;
        SettingsRecord expected;
    } cases[] = {
        {"a record of zeros", Bytes(kStateRecordBytes, 0), SettingsRecord {}},
        {"an empty file", Bytes {}, SettingsRecord {}},
        {"30 bytes", Bytes(image.begin(), image.begin() + 30), sampleUpTo("LevelStep")},
        {"1044 bytes", Bytes(image.begin(), image.begin() + 1044), sampleUpTo("ShutterDir")},
        {"a whole record", image, sampleSettings()},
        {"a longer file", longer, sampleSettings()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path_, c.contents);
        const LoadResult result = LoadOperation(folder_);
        // Even an empty file counts as loaded. Its settings are then all zero or empty, with
        // AverageCount 0, and not the first-run settings with AverageCount 4.
        EXPECT_EQ(result.status, LoadStatus::Loaded);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.settings, c.expected);
    }
}

TEST_F(StateFile, SaveWritesRecordOneAndLoadReadsItBack) {
    const SaveResult first = SaveOperation(folder_, sampleSettings());
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.error, "");
    // The file is compared with the image built by hand before it is loaded, so an error shared by
    // saving and loading cannot hide.
    EXPECT_EQ(firstDifference(readFile(path_), sampleImage()), "");
    EXPECT_EQ(LoadOperation(folder_).settings, sampleSettings());

    // Saving again overwrites record 1.
    SettingsRecord changed = firstRunSettings();
    changed.LastCenterFreq = "123.456";
    ASSERT_TRUE(SaveOperation(folder_, changed).ok);
    // The size stays at one record: the second save replaces the first and does not append to it.
    EXPECT_EQ(readFile(path_).size(), kStateRecordBytes);
    const LoadResult again = LoadOperation(folder_);
    EXPECT_EQ(again.status, LoadStatus::Loaded);
    EXPECT_EQ(again.settings, changed);
    EXPECT_EQ(entries(), std::set<std::string> {"RVA236.Log"});
}

TEST_F(StateFile, SaveKeepsBytesBeyondRecordOneAndTheFileMode) {
    // The record's old bytes are all 0xEE, filler included. The expected image has zeros from 1045
    // to 2051, so the save has to write the filler as well.
    Bytes old(kStateRecordBytes, 0xEE);
    // The tail runs 3, 10, 17 and so on and repeats only after 256 bytes, so a small shift would
    // show. At 70000 bytes it is longer than 64 KiB, so a copy through a buffer of that size needs
    // more than one round.
    for (int k = 0; k < 70000; ++k) old.push_back(static_cast<std::uint8_t>(k * 7 + 3));
    writeFile(path_, old);
    // Group-writable, which the usual umask would take away from a new file.
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::group_write | fs::perms::others_read;
    fs::permissions(path_, mode, fs::perm_options::replace);

    // With this mask a new file asked for as 0664 gets 0644, so the group's write permission
    // survives only if the save sets the mode itself. The mask belongs to the whole process and is
    // put back before any check can leave the test.
    const mode_t savedMask = ::umask(022);
    const SaveResult result = SaveOperation(folder_, sampleSettings());
    ::umask(savedMask);
    ASSERT_TRUE(result.ok) << result.error;
    Bytes expected = sampleImage();
    // Behind the new record the old file's bytes must follow unchanged, from offset 2052 on.
    expected.insert(expected.end(), old.begin() + kStateRecordBytes, old.end());
    EXPECT_EQ(firstDifference(readFile(path_), expected), "");
    EXPECT_EQ(fs::status(path_).permissions(), mode);
    EXPECT_EQ(entries(), std::set<std::string> {"RVA236.Log"});
}

TEST_F(StateFile, WriteCutShortLeavesTheOldFileWhole) {
    // A file size limit cuts the write off after 1000 bytes, as a full disk
    // would, whatever the privileges of the user running the test.
    Bytes old = sampleImage();
    old.resize(kStateRecordBytes + 100, 0x77);
    writeFile(path_, old);
    // 1000 is less than the 2052 bytes of a record, so the write stops inside the record and not
    // at a boundary between record and tail.
    rvatest::FileSizeLimit fileSizeLimit(1000);
    if (!fileSizeLimit.set()) GTEST_SKIP() << "hard file size limit below 1000";
    const SaveResult result = SaveOperation(folder_, firstRunSettings());
    // Lifted before the checks, so that nothing written later in the process meets the limit.
    fileSizeLimit.lift();

    expectFailedSave(result, EFBIG, old);
    EXPECT_EQ(LoadOperation(folder_).settings, sampleSettings());
}

// The state file itself stays writable and only its folder is locked. The expected EACCES
// therefore comes from making a new entry in the folder, which the save needs, and not from the
// old file.
TEST_F(StateFile, ReadOnlyFolderReportsPermissionDenied) {
    const Bytes old = sampleImage();
    writeFile(path_, old);
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Some users, root among them, are not bound by these permissions. The probe finds that out by
    // trying, and is removed again before the test is skipped.
    if (std::ofstream(folder_ + "/probe").good()) {
        fs::remove(folder_ + "/probe");
        GTEST_SKIP() << "this user may write into a read-only folder; "
                        "WriteCutShortLeavesTheOldFileWhole covers the failed save";
    }
    expectFailedSave(SaveOperation(folder_, firstRunSettings()), EACCES, old);
}

TEST_F(StateFile, FolderThatIsAFileReportsNotADirectory) {
    // Here the folder passed in is a regular file, so the path below it cannot be resolved and the
    // system answers ENOTDIR.
    const std::string plain = folder_ + "/plain";
    writeFile(plain, Bytes {1, 2, 3});
    const SaveResult result = SaveOperation(plain, sampleSettings());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, plain + "/RVA236.Log: " + std::strerror(ENOTDIR));
    EXPECT_EQ(readFile(plain), (Bytes {1, 2, 3}));
    // Loading reports the same situation as a missing file, not as an unreadable one.
    EXPECT_EQ(LoadOperation(plain).status, LoadStatus::NotFound);
}

TEST_F(StateFile, StateFileThatIsAFolderIsNeitherLoadedNorReplaced) {
    fs::create_directory(path_);
    // With a file inside, the check further down can tell that the folder was neither replaced nor
    // emptied.
    writeFile(path_ + "/inside", Bytes {9});

    const SaveResult saved = SaveOperation(folder_, sampleSettings());
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.error, message(EISDIR));
    EXPECT_TRUE(fs::is_directory(path_));
    EXPECT_EQ(readFile(path_ + "/inside"), Bytes {9});
    EXPECT_EQ(entries(), std::set<std::string> {"RVA236.Log"});

    const LoadResult loaded = LoadOperation(folder_);
    // Something stands at the path but cannot be read as a file, so the status is Unreadable with
    // a reason. The settings still come back usable, as the first-run ones.
    EXPECT_EQ(loaded.status, LoadStatus::Unreadable);
    EXPECT_EQ(loaded.error, message(EISDIR));
    expectFirstRunSettings(loaded.settings);
}

TEST_F(StateFile, StateFileThatIsAFifoIsRefusedWithoutBlocking) {
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0) << std::strerror(errno);
    // Should loading or saving wait for a writer, one that opens and closes
    // the other end sets it free and the test fails instead of timing out.
    const auto withoutHanging = [&](auto call) {
        // launch::async gives the call a thread of its own. With the default policy it could be
        // deferred until get(), and wait_for() would then not report a timeout.
        auto running = std::async(std::launch::async, call);
        if (running.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            ADD_FAILURE() << "blocked on the FIFO";
            // O_NONBLOCK keeps this thread from hanging in turn: if nobody has the FIFO open for
            // reading, open() fails at once. If a reader waits, the open lets it go on and the
            // close gives it end of file.
            const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        }
        return running.get();
    };

    const LoadResult loaded = withoutHanging([&] { return LoadOperation(folder_); });
    EXPECT_EQ(loaded.status, LoadStatus::Unreadable);
    // The refusal has no errno behind it, so the text is written out here and not taken from
    // message().
    EXPECT_EQ(loaded.error, path_ + ": not a regular file");
    expectFirstRunSettings(loaded.settings);

    const SaveResult saved = withoutHanging([&] { return SaveOperation(folder_, sampleSettings()); });
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.error, path_ + ": not a regular file");
    // The FIFO must still stand there after the refused save, not a regular file put in its place.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(path_)));
    EXPECT_EQ(entries(), std::set<std::string> {"RVA236.Log"});
}

TEST_F(StateFile, SymbolicLinkIsReplacedByARegularFile) {
    // The file the link points to gives the tail and stays as it was.
    Bytes target(kStateRecordBytes, 0x11);
    // Two bytes beyond the record make the tail that has to be carried over through the link.
    target.push_back(0x22);
    target.push_back(0x33);
    writeFile(folder_ + "/target", target);
    // A relative link target is looked up from the folder the link is in, so this names
    // folder_/target whatever the working directory is.
    fs::create_symlink("target", path_);

    const SaveResult result = SaveOperation(folder_, sampleSettings());
    ASSERT_TRUE(result.ok) << result.error;
    // symlink_status() looks at the entry itself. status() would follow a link that was left in
    // place and find a regular file as well.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path_)));
    Bytes expected = sampleImage();
    expected.push_back(0x22);
    expected.push_back(0x33);
    EXPECT_EQ(firstDifference(readFile(path_), expected), "");
    // The target keeps its 0x11 bytes: the save put a new file in place of the link and did not
    // write through it.
    EXPECT_EQ(readFile(folder_ + "/target"), target);
    EXPECT_EQ(entries(), (std::set<std::string> {"RVA236.Log", "target"}));

    // A link to nothing is replaced the same way.
    fs::remove(path_);
    fs::create_symlink("gone", path_);
    ASSERT_TRUE(SaveOperation(folder_, sampleSettings()).ok);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path_)));
    // With nothing behind the link there is no tail to keep, so the file is exactly one record.
    EXPECT_EQ(firstDifference(readFile(path_), sampleImage()), "");
}

}  // namespace
