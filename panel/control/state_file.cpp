/*
 * Turns a SettingsRecord into a fixed-size byte image and back, and moves that image to and from
 * the state file. SaveOperation encodes the record and hands it to replaceFile; LoadOperation
 * reads at most one image from offset 0 and decodes as many bytes as arrived. Failures come back
 * as text in the returned result.
 */
#include "state_file.h"

#include "file_io.h"
#include "fixed_slot_codec.h"

#include <cerrno>
#include <span>

namespace rva::panel {

namespace {

// Both directions walk the fields through transfer(), so the order of the
// fields, and with it every offset, is written down once.
template <class Io, class Record>
void transfer(Io& io, Record& s) {
    // Inserting or reordering a field here shifts the offsets after it, so files already saved
    // would decode into the wrong fields.
    io.field(s.ComPort);
    io.field(s.LevelUnit);
    io.field(s.AverageCount);
    io.field(s.FreqStep);
    io.field(s.LevelStep);
    io.field(s.RecordSetting.RecordInterval);
    io.field(s.RecordSetting.RecordTime);
    io.field(s.RecordSetting.ReportHeader);
    io.field(s.RecordSetting.LogoFile);
    io.field(s.LastCenterFreq);
    io.field(s.LastRefLevel);
    io.field(s.LastSpan);
    io.field(s.LastRBW);
    for (auto& marker : s.LastMarker) io.field(marker);
    io.field(s.TraceColor);
    io.field(s.PlayColor);
    io.field(s.MarkerColor);
    io.field(s.BackgroundColor);
    io.field(s.GridColor);
    io.field(s.TextColor);
    io.field(s.BaseColor);
    io.field(s.ShutterDir);
}

}  // namespace

StateRecord encodeSettingsRecord(const SettingsRecord& settings) {
    StateRecord record {};
    SlotWriter writer(record);
    transfer(writer, settings);
    return record;
}

SettingsRecord decodeSettingsRecord(const std::uint8_t* bytes, std::size_t size) {
    SettingsRecord settings;
    // Checked before the span is built, so a null pointer gives a default record whatever size
    // says.
    if (bytes == nullptr) return settings;
    SlotReader reader(std::span(bytes, size));
    transfer(reader, settings);
    return settings;
}

std::string stateFilePath(std::string_view programFolder) {
    std::string path(programFolder);
    if (path.empty() || path.back() != '/') path += '/';
    path += kStateFileName;
    return path;
}

LoadResult LoadOperation(std::string_view programFolder) {
    const std::string path = stateFilePath(programFolder);
    LoadResult result;
    // Set before the early returns, so each of them carries usable settings.
    result.settings = firstRunSettings();

    // A program folder that is not a folder holds no state file either.
    const OpenedFile file = openRegularFile(path);
    // Tested before the descriptor, so an absent file counts as a first run without error text,
    // not as Unreadable.
    if (file.missing) {
        result.status = LoadStatus::NotFound;
        return result;
    }
    if (file.fd.get() < 0) {
        result.status = LoadStatus::Unreadable;
        result.error = file.error;
        return result;
    }
    StateRecord bytes {};
    const auto size = readAt(file.fd.get(), bytes.data(), bytes.size(), 0);
    if (!size) {
        result.status = LoadStatus::Unreadable;
        result.error = describeFileError(path, errno);
        return result;
    }
    result.status = LoadStatus::Loaded;
    // Passes the count read, not the array size: a 30-byte file fills ComPort to FreqStep (bytes 0
    // to 27), but LevelStep needs bytes 28 to 31, so it and the later fields read as zero or
    // empty.
    result.settings = decodeSettingsRecord(bytes.data(), *size);
    return result;
}

SaveResult SaveOperation(std::string_view programFolder, const SettingsRecord& settings) {
    const std::string path = stateFilePath(programFolder);
    const StateRecord record = encodeSettingsRecord(settings);
    SaveResult result;
    // Later records of a longer file belong to no one here, so they stay.
    result.error = replaceFile(path, record, OldTail::Keep);
    result.ok = result.error.empty();
    return result;
}

void storePanelTexts(SettingsRecord& settings, const PanelTexts& texts) {
    settings.LastCenterFreq.assignUtf8(texts.centerFreq);
    settings.LastRefLevel.assignUtf8(texts.refLevel);
    settings.LastSpan.assignUtf8(texts.span);
    settings.LastRBW.assignUtf8(texts.rbw);
    // The size of LastMarker bounds the index into both arrays, so it must not exceed the five
    // entries of texts.markers.
    for (std::size_t k = 0; k < settings.LastMarker.size(); ++k) settings.LastMarker[k].assignUtf8(texts.markers[k]);
}

}  // namespace rva::panel
