#include "SoundFileCheck.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

using namespace SoundLimits;

namespace {

MixerSound refused(const QString& problem)
{
    MixerSound sound;
    sound.problem = problem;
    return sound;
}

quint16 le16(QByteArrayView bytes, qsizetype at) { return qFromLittleEndian<quint16>(bytes.data() + at); }
quint32 le32(QByteArrayView bytes, qsizetype at) { return qFromLittleEndian<quint32>(bytes.data() + at); }
quint16 be16(QByteArrayView bytes, qsizetype at) { return qFromBigEndian<quint16>(bytes.data() + at); }
quint32 be32(QByteArrayView bytes, qsizetype at) { return qFromBigEndian<quint32>(bytes.data() + at); }

// A chunk of a RIFF or MIDI file: its four-letter id, the length its header
// declares, and where its body starts.
struct Chunk {
    QByteArrayView id;
    quint32 declared = 0;
    qsizetype body = 0;
};

// --- WAVE -----------------------------------------------------------------

enum WaveCode : quint16 { Pcm = 1, Float = 3, ALaw = 6, MuLaw = 7, Extensible = 0xFFFE };

// The tail of the extensible format's sub-format GUID shared by the plain
// codes: {code-0000-0010-8000-00AA00389B71}, as the bytes after the code.
constexpr QByteArrayView ExtensibleGuidTail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);

bool playedBits(quint16 code, quint16 bits)
{
    switch (code) {
    case Pcm:
        return bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case Float:
        return bits == 32 || bits == 64;
    case ALaw:
    case MuLaw:
        return bits == 8;
    default:
        return false;
    }
}

int muLawMagnitude(uchar byte)
{
    const uchar u = uchar(~byte);
    const int exponent = (u >> 4) & 7;
    return ((((u & 0x0F) << 3) + 0x84) << exponent) - 0x84;
}

int aLawMagnitude(uchar byte)
{
    const uchar a = byte ^ 0x55;
    int magnitude = (a & 0x0F) << 4;
    const int segment = (a & 0x70) >> 4;
    if (segment == 0)
        magnitude += 8;
    else
        magnitude = (magnitude + 0x108) << (segment - 1);
    return magnitude;
}

// How far one sample is from silence, on a 16-bit scale.
double sampleMagnitude(const char* sample, quint16 code, quint16 bits)
{
    switch (code) {
    case ALaw:
        return aLawMagnitude(uchar(*sample));
    case MuLaw:
        return muLawMagnitude(uchar(*sample));
    case Float: {
        if (bits == 32) {
            float value;
            std::memcpy(&value, sample, sizeof value);
            return std::fabs(double(qFromLittleEndian(value))) * 32768;
        }
        double value;
        std::memcpy(&value, sample, sizeof value);
        return std::fabs(qFromLittleEndian(value)) * 32768;
    }
    default:
        break;
    }
    switch (bits) {
    case 8:
        return std::abs(int(uchar(*sample)) - 128) * 256;
    case 16:
        return std::abs(int(qFromLittleEndian<qint16>(sample)));
    case 24: {
        const qint32 value = qint32(quint32(uchar(sample[0])) << 8 | quint32(uchar(sample[1])) << 16
                                    | quint32(uchar(sample[2])) << 24) >> 8;
        return std::abs(double(value)) / 256;
    }
    default:
        return std::fabs(double(qFromLittleEndian<qint32>(sample))) / 65536;
    }
}

struct WaveFormat {
    quint16 code = 0;
    quint16 channels = 0;
    quint32 rate = 0;
    quint16 bits = 0;
    int frameBytes() const { return channels * (bits / 8); }
};

// The format of a "fmt " chunk's body, or why the library cannot play it.
std::optional<WaveFormat> readFormat(QByteArrayView fmt, QString& problem)
{
    if (fmt.size() < 16) {
        problem = QStringLiteral("format chunk too short");
        return std::nullopt;
    }
    WaveFormat format{le16(fmt, 0), le16(fmt, 2), le32(fmt, 4), le16(fmt, 14)};
    if (format.code == Extensible) {
        if (fmt.size() < 40 || le16(fmt, 16) < 22 || fmt.sliced(26, 14) != ExtensibleGuidTail) {
            problem = QStringLiteral("extensible format without a known sub-format");
            return std::nullopt;
        }
        format.code = le16(fmt, 24);
    }
    if (!playedBits(format.code, format.bits)) {
        problem = QStringLiteral("encoding %1 with %2 bits").arg(format.code).arg(format.bits);
        return std::nullopt;
    }
    if (format.channels < 1 || format.channels > MaxChannels) {
        problem = QStringLiteral("%1 channels").arg(format.channels);
        return std::nullopt;
    }
    if (format.rate < MinWaveRate || format.rate > MaxWaveRate) {
        problem = QStringLiteral("%1 Hz").arg(format.rate);
        return std::nullopt;
    }
    // Some writers leave it 0; any other value must be the frame's size.
    const quint16 blockAlign = le16(fmt, 12);
    if (blockAlign != 0 && blockAlign != format.frameBytes()) {
        problem = QStringLiteral("block align %1 for frames of %2 bytes").arg(blockAlign).arg(format.frameBytes());
        return std::nullopt;
    }
    return format;
}

bool audibleFrame(const char* frame, const WaveFormat& format)
{
    const int sampleBytes = format.bits / 8;
    for (int channel = 0; channel < format.channels; ++channel) {
        if (sampleMagnitude(frame + channel * sampleBytes, format.code, format.bits) >= AudibleLevel)
            return true;
    }
    return false;
}

// The first and the last frame with a sample that can be heard, if any.
std::optional<std::pair<qint64, qint64>> audibleFrames(QByteArrayView data, const WaveFormat& format)
{
    const int frameBytes = format.frameBytes();
    const qint64 frames = data.size() / frameBytes;
    qint64 first = 0;
    while (first < frames && !audibleFrame(data.data() + first * frameBytes, format))
        ++first;
    if (first == frames)
        return std::nullopt;
    qint64 last = frames - 1;
    while (last > first && !audibleFrame(data.data() + last * frameBytes, format))
        --last;
    return std::pair(first, last);
}

QByteArray plainWaveHeader(const WaveFormat& format, quint32 dataBytes)
{
    QByteArray header(44, '\0');
    char* p = header.data();
    std::memcpy(p, "RIFF", 4);
    qToLittleEndian<quint32>(36 + dataBytes, p + 4);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(format.code, p + 20);
    qToLittleEndian<quint16>(format.channels, p + 22);
    qToLittleEndian<quint32>(format.rate, p + 24);
    qToLittleEndian<quint32>(format.rate * quint32(format.frameBytes()), p + 28);
    qToLittleEndian<quint16>(quint16(format.frameBytes()), p + 32);
    qToLittleEndian<quint16>(format.bits, p + 34);
    std::memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(dataBytes, p + 40);
    return header;
}

// --- MIDI -----------------------------------------------------------------

// A variable-length quantity of at most four bytes, as the synthesiser reads them.
std::optional<quint32> readVariableLength(QByteArrayView track, qsizetype& at)
{
    quint32 value = 0;
    for (int i = 0; i < 4 && at < track.size(); ++i) {
        const uchar byte = uchar(track[at++]);
        value = (value << 7) | (byte & 0x7F);
        if (!(byte & 0x80))
            return value;
    }
    return std::nullopt;
}

// The synthesiser refuses these meta events at any other length.
std::optional<quint32> fixedMetaLength(uchar type)
{
    switch (type) {
    case 0x2F:  // end of track
        return 0;
    case 0x51:  // tempo
        return 3;
    case 0x54:  // SMPTE offset
        return 5;
    case 0x58:  // time signature
        return 4;
    case 0x59:  // key signature
        return 2;
    default:
        return std::nullopt;
    }
}

// What decides whether and when a note sounds, gathered from every track.
struct MidiEvent {
    enum Kind : quint8 { NoteOn, Volume, Expression, ResetControllers, SystemExclusive };
    quint64 tick;
    Kind kind;
    quint8 channel;
    quint8 value;
};

struct TrackTimes {
    std::vector<MidiEvent> events;  // in the order of the tracks, each in its own order
    std::vector<std::pair<quint64, quint32>> tempos;  // tick, microseconds a quarter note
};

// Reads one track's events to its end-of-track event or its last byte; false
// with `problem` at the first event the synthesiser would refuse or that
// does not fit in the track. `ended` tells whether the end-of-track event came.
bool readTrack(QByteArrayView track, TrackTimes& times, qint64& events, bool& ended, QString& problem)
{
    ended = false;
    qsizetype at = 0;
    quint64 tick = 0;
    uchar running = 0;  // a meta or system event ends running status
    const auto fail = [&problem, &at](const char* what) {
        problem = QStringLiteral("%1 at byte %2 of a track").arg(QLatin1String(what)).arg(at);
        return false;
    };
    while (at < track.size()) {
        if (++events > MaxMidiEvents)
            return fail("too many events");
        const std::optional<quint32> delta = readVariableLength(track, at);
        if (!delta)
            return fail("broken delta time");
        tick += *delta;
        if (at >= track.size())
            return fail("event cut short");
        uchar status = uchar(track[at]);
        if (status & 0x80)
            ++at;
        else if (running)
            status = running;
        else
            return fail("data byte without a status");

        if (status == 0xFF) {
            running = 0;
            if (at >= track.size())
                return fail("meta event cut short");
            const uchar type = uchar(track[at++]);
            const std::optional<quint32> length = readVariableLength(track, at);
            if (!length || *length > quint64(track.size() - at))
                return fail("meta event cut short");
            const std::optional<quint32> fixed = fixedMetaLength(type);
            if (fixed && *fixed != *length)
                return fail("meta event of a wrong length");
            if (type == 0x51) {
                const quint32 tempo = quint32(uchar(track[at])) << 16 | quint32(uchar(track[at + 1])) << 8
                    | uchar(track[at + 2]);
                if (tempo == 0)
                    return fail("tempo 0");  // every note at once
                times.tempos.emplace_back(tick, tempo);
            }
            at += qsizetype(*length);
            if (type == 0x2F) {
                ended = true;
                return true;  // the synthesiser reads nothing after it
            }
        } else if (status == 0xF0) {
            running = 0;
            const std::optional<quint32> length = readVariableLength(track, at);
            if (!length || *length > quint64(track.size() - at))
                return fail("system exclusive event cut short");
            // It may reset the synthesiser, channel volumes included.
            times.events.push_back({tick, MidiEvent::SystemExclusive, 0, 0});
            at += qsizetype(*length);
        } else if (status > 0xF0) {
            return fail("system event the synthesiser does not read");
        } else {
            running = status;
            const uchar kind = status & 0xF0;
            const int dataBytes = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
            if (track.size() - at < dataBytes)
                return fail("channel event cut short");
            for (int i = 0; i < dataBytes; ++i) {
                if (uchar(track[at + i]) & 0x80)
                    return fail("data byte out of range");
            }
            const quint8 channel = status & 0x0F;
            const uchar first = uchar(track[at]);
            const uchar second = dataBytes == 2 ? uchar(track[at + 1]) : 0;
            if (kind == 0x90 && second != 0)
                times.events.push_back({tick, MidiEvent::NoteOn, channel, second});
            else if (kind == 0xB0 && first == 7)
                times.events.push_back({tick, MidiEvent::Volume, channel, second});
            else if (kind == 0xB0 && first == 11)
                times.events.push_back({tick, MidiEvent::Expression, channel, second});
            else if (kind == 0xB0 && first == 121)
                times.events.push_back({tick, MidiEvent::ResetControllers, channel, 0});
            at += dataBytes;
        }
    }
    return true;
}

// Seconds from the start to `tick`, at the tempos set on the way (a quarter
// note of half a second until the first).
double secondsAt(quint64 tick, std::vector<std::pair<quint64, quint32>> tempos, quint16 ticksPerQuarter)
{
    std::stable_sort(tempos.begin(), tempos.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    double seconds = 0;
    quint64 from = 0;
    quint32 tempo = 500000;
    for (const auto& [at, value] : tempos) {
        if (at >= tick)
            break;
        seconds += double(at - from) * tempo / 1e6 / ticksPerQuarter;
        from = at;
        tempo = value;
    }
    return seconds + double(tick - from) * tempo / 1e6 / ticksPerQuarter;
}

// The ticks of the first and last notes that sound, the tracks played
// together: a note at velocity 0 is none, and one on a channel whose volume
// or expression is 0 is not heard. A system exclusive event may reset the
// synthesiser, so after one every channel counts as heard again.
std::optional<std::pair<quint64, quint64>> soundingNotes(std::vector<MidiEvent> events)
{
    std::stable_sort(events.begin(), events.end(), [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
    std::array<quint8, 16> volume;
    std::array<quint8, 16> expression;
    volume.fill(100);
    expression.fill(127);
    std::optional<std::pair<quint64, quint64>> notes;
    for (const MidiEvent& event : events) {
        switch (event.kind) {
        case MidiEvent::NoteOn:
            if (volume[event.channel] != 0 && expression[event.channel] != 0) {
                if (!notes)
                    notes = std::pair(event.tick, event.tick);
                notes->second = event.tick;
            }
            break;
        case MidiEvent::Volume:
            volume[event.channel] = event.value;
            break;
        case MidiEvent::Expression:
            expression[event.channel] = event.value;
            break;
        case MidiEvent::ResetControllers:
            expression[event.channel] = 127;
            break;
        case MidiEvent::SystemExclusive:
            volume.fill(100);
            expression.fill(127);
            break;
        }
    }
    return notes;
}

// A chunk id is four printable characters.
bool looksLikeChunkId(QByteArrayView bytes, qsizetype at)
{
    return bytes.size() - at >= 4
        && std::all_of(bytes.begin() + at, bytes.begin() + at + 4, [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Ids of chunks that sound files commonly hold.
bool knownChunkId(QByteArrayView bytes, qsizetype at)
{
    static constexpr QByteArrayView Known[] = {"fmt ", "data", "LIST", "fact", "cue ", "smpl", "inst", "bext", "JUNK",
                                               "junk", "PAD ", "PEAK", "id3 ", "ID3 ", "iXML", "DISP", "acid", "cart"};
    if (bytes.size() - at < 4)
        return false;
    const QByteArrayView id = bytes.sliced(at, 4);
    return std::find(std::begin(Known), std::end(Known), id) != std::end(Known);
}

// Where the chunk after one of odd length starts: after its pad byte, or,
// as some tools write them, straight after the body. Taken by the ids found
// at both places; the pad byte when in doubt.
qsizetype nextChunkAfterOddBody(QByteArrayView bytes, qsizetype bodyEnd)
{
    const qsizetype padded = bodyEnd + 1;
    if (knownChunkId(bytes, padded))
        return padded;
    if (knownChunkId(bytes, bodyEnd))
        return bodyEnd;
    if (!looksLikeChunkId(bytes, padded) && looksLikeChunkId(bytes, bodyEnd))
        return bodyEnd;
    return padded;
}

// The chunks of a RIFF file's body from `at`, each padded to an even length,
// up to the last one that starts within the file; the last one may declare
// more than the file holds. Some writers leave out the pad byte after a
// body of odd length.
std::vector<Chunk> riffChunks(QByteArrayView bytes, qsizetype at)
{
    std::vector<Chunk> chunks;
    while (bytes.size() - at >= 8) {
        const Chunk chunk{bytes.sliced(at, 4), le32(bytes, at + 4), at + 8};
        chunks.push_back(chunk);
        if (chunk.declared > quint64(bytes.size() - chunk.body))
            break;
        at = chunk.body + qsizetype(chunk.declared);
        if (chunk.declared & 1)
            at = nextChunkAfterOddBody(bytes, at);
    }
    return chunks;
}

}  // namespace

MixerSound PrepareWaveFile(QByteArray& bytes)
{
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || QByteArrayView(bytes).sliced(8, 4) != "WAVE")
        return refused(QStringLiteral("not a RIFF WAVE file"));
    std::optional<Chunk> fmt;
    std::optional<Chunk> data;
    for (const Chunk& chunk : riffChunks(bytes, 12)) {
        if (chunk.id == "fmt " && !fmt)
            fmt = chunk;
        else if (chunk.id == "data" && !data)
            data = chunk;
    }
    if (!fmt || fmt->declared > quint64(bytes.size() - fmt->body))
        return refused(QStringLiteral("no whole format chunk"));
    if (!data)
        return refused(QStringLiteral("no data chunk"));
    QString problem;
    const std::optional<WaveFormat> format = readFormat(QByteArrayView(bytes).sliced(fmt->body, fmt->declared), problem);
    if (!format)
        return refused(problem);

    // Cut short, the data holds what the file does, in whole frames.
    const qsizetype held = qMin(qsizetype(data->declared), bytes.size() - data->body);
    const qsizetype dataBytes = held - held % format->frameBytes();
    if (dataBytes == 0)
        return refused(QStringLiteral("no whole frame of sound"));
    const auto audible = audibleFrames(QByteArrayView(bytes).sliced(data->body, dataBytes), *format);
    if (!audible)
        return refused(QStringLiteral("nothing to hear"));

    MixerSound sound;
    sound.playable = true;
    sound.firstSoundSeconds = double(audible->first) / format->rate;
    sound.lastSoundSeconds = double(audible->second) / format->rate;
    const QByteArray header = plainWaveHeader(*format, quint32(dataBytes));
    if (data->body >= header.size()) {
        sound.offset = data->body - header.size();
        std::memcpy(bytes.data() + sound.offset, header.constData(), size_t(header.size()));
    } else {
        bytes = header + bytes.sliced(data->body, dataBytes);
    }
    sound.length = header.size() + dataBytes;
    return sound;
}

MixerSound CheckMidiFile(QByteArrayView bytes)
{
    qsizetype start = 0;
    qsizetype end = bytes.size();
    if (bytes.startsWith("RIFF") && bytes.size() >= 12 && bytes.sliced(8, 4) == "RMID") {
        const std::vector<Chunk> chunks = riffChunks(bytes, 12);
        const auto data = std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.id == "data"; });
        if (data == chunks.end() || data->declared > quint64(bytes.size() - data->body))
            return refused(QStringLiteral("no whole MIDI data in the RIFF file"));
        start = data->body;
        end = data->body + qsizetype(data->declared);
    }
    const QByteArrayView file = bytes.sliced(start, end - start);
    if (file.size() < 14 || !file.startsWith("MThd") || be32(file, 4) != 6)
        return refused(QStringLiteral("no MIDI header"));
    const quint16 format = be16(file, 8);
    const quint16 tracks = be16(file, 10);
    const quint16 division = be16(file, 12);
    if (format > 2)
        return refused(QStringLiteral("MIDI format %1").arg(format));
    if (tracks < 1 || tracks > MaxMidiTracks)
        return refused(QStringLiteral("%1 tracks").arg(tracks));
    if (division & 0x8000)
        return refused(QStringLiteral("SMPTE time division"));
    if (division == 0)
        return refused(QStringLiteral("time division 0"));

    TrackTimes times;
    qint64 events = 0;
    qsizetype at = 14;
    for (int found = 0; found < tracks;) {
        if (file.size() - at < 8)
            return refused(QStringLiteral("cut short after %1 of %2 tracks").arg(found).arg(tracks));
        const Chunk chunk{file.sliced(at, 4), be32(file, at + 4), at + 8};
        // The synthesiser reads the last track to its end-of-track event,
        // whatever length it declares below 2 GB (it keeps the length in an
        // int, and reads nothing of a negative one); without one it is cut.
        const bool lastTrack = chunk.id == "MTrk" && found + 1 == tracks && chunk.declared <= 0x7FFFFFFF;
        const bool runsPast = chunk.declared > quint64(file.size() - chunk.body);
        if (runsPast && !lastTrack)
            return refused(QStringLiteral("a chunk of %1 bytes runs past the end").arg(chunk.declared));
        const qsizetype body = runsPast ? file.size() - chunk.body : qsizetype(chunk.declared);
        // The synthesiser passes over other chunks, but takes a name that is
        // not text for a broken file.
        if (std::any_of(chunk.id.begin(), chunk.id.end(), [](char c) { return uchar(c) & 0x80; }))
            return refused(QStringLiteral("a chunk without a name"));
        if (chunk.id == "MTrk") {
            QString problem;
            bool ended = false;
            const bool read = readTrack(file.sliced(chunk.body, body), times, events, ended, problem);
            if (runsPast && !(read && ended))
                return refused(QStringLiteral("a chunk of %1 bytes runs past the end").arg(chunk.declared));
            if (!read)
                return refused(problem);
            ++found;
        }
        at = chunk.body + body;
    }
    const auto notes = soundingNotes(std::move(times.events));
    if (!notes)
        return refused(QStringLiteral("no note that sounds"));

    MixerSound sound;
    sound.playable = true;
    sound.offset = start;
    sound.length = end - start;
    sound.firstSoundSeconds = secondsAt(notes->first, times.tempos, division);
    sound.lastSoundSeconds = secondsAt(notes->second, times.tempos, division);
    return sound;
}
