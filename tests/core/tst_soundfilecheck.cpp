/*
 * Runs made-up WAVE and MIDI files through PrepareWaveFile and CheckMidiFile and holds each result
 * against an expected problem text or expected sound times. Small builders assemble the bytes, so
 * a case can damage one field and leave the rest whole. Each _data method fills the table that the
 * test of the same name reads row by row, and an empty problem marks a playable file. A refused
 * row ends once the problem and the playable flag are compared. WAVE bytes are read back from the
 * array given to the call, where a plain header is expected before the samples.
 */
#include "../support/SoundFixtures.h"
#include "SoundFileCheck.h"

#include <QRandomGenerator>
#include <QTest>

using fixtures::append;
using fixtures::appendBigEndian;
using fixtures::bytesOf;
using fixtures::WaveHeader;

// Sound files as a user or an interrupted download leaves them, checked
// before the sound library sees them.
class TestSoundFileCheck : public QObject {
    Q_OBJECT

    static inline const QString AnyProblem = QStringLiteral("any");

    static WaveHeader header(quint16 code, quint16 channels, quint32 rate, quint16 bits, int blockAlign = -1)
    {
        return WaveHeader{code, channels, rate, bits, blockAlign};
    }

    // A chunk of the RIFF file with its pad byte.
    static QByteArray chunk(const char* id, const QByteArray& body, std::optional<quint32> declared = std::nullopt)
    {
        QByteArray bytes(id);
        // The length counts the body alone: for "odd" it says 3, though the chunk takes 4 + 4 + 3
        // + 1 = 12 bytes with its pad byte.
        append<quint32>(bytes, declared.value_or(quint32(body.size())));
        bytes += body;
        if (body.size() % 2)
            bytes += '\0';
        return bytes;
    }

    // The format chunk of WAVE_FORMAT_EXTENSIBLE for 16-bit mono, of sub-format `code`.
    static QByteArray extensibleFormat(quint16 code, QByteArrayView guidTail)
    {
        // 40 bytes in all: 16 of plain fields, 2 for cbSize and the 22 it counts, which are valid
        // bits (2), channel mask (4) and a 16-byte sub-format GUID.
        QByteArray fmt;
        append<quint16>(fmt, 0xFFFE);
        append<quint16>(fmt, 1);
        append<quint32>(fmt, 22050);
        append<quint32>(fmt, 44100);
        append<quint16>(fmt, 2);
        append<quint16>(fmt, 16);
        append<quint16>(fmt, 22);  // cbSize
        append<quint16>(fmt, 16);  // valid bits
        append<quint32>(fmt, 4);   // channel mask: front centre
        // The GUID starts with the format code in its first two bytes, and guidTail brings the
        // other 14.
        append<quint16>(fmt, code);
        fmt += guidTail;
        // The RIFF length stays 0, yet "extensible PCM" is expected to play, so the checker must
        // not rely on that field.
        return "RIFF" + QByteArray(4, '\0') + "WAVE" + chunk("fmt ", fmt) + chunk("data", fixtures::toneSamples(0.1));
    }

    // 16-bit mono at 22050 Hz rising evenly in dB for 10 s: it reaches hearing
    // (64) at 4.5 s, and 12000 (-8.7 dBFS) at the end.
    static QByteArray fadeIn()
    {
        QByteArray samples;
        // The level has to grow by a factor of 12000 / 64 = 187.5 between 4.5 s and 10 s, which is
        // about 0.413 powers of ten per second.
        const double perSecond = std::log10(12000.0 / 64) / 5.5;
        for (int i = 0; i < 10 * 22050; ++i) {
            // The exponent is 0 at 4.5 s, which gives 64 exactly; at 0 s it is about -1.86, which
            // gives 0.88.
            const double level = 64 * std::pow(10.0, (double(i) / 22050 - 4.5) * perSecond);
            // Truncation turns 63.9 into 63, still below hearing, so the first audible sample is
            // the one at 4.5 s. The changing sign makes a wave of the bare level.
            append<qint16>(samples, qint16(level) * (i % 2 ? 1 : -1));
        }
        return samples;
    }

    // Samples of silence, then a tone, in 16-bit mono at 22050 Hz.
    static QByteArray toneAfter(double silentSeconds)
    {
        return QByteArray(int(silentSeconds * 22050) * 2, '\0') + fixtures::toneSamples(0.2);
    }

private Q_SLOTS:
    // A playable file comes out as a plain header of the checked format
    // followed by its whole frames, wherever its chunks were.
    void waveFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("problem");      // empty: playable
        QTest::addColumn<QByteArray>("format");    // playable: the plain header's format fields
        QTest::addColumn<QByteArray>("samples");   // playable: the data handed over
        QTest::addColumn<double>("firstSound");

        const QByteArray tone = fixtures::toneSamples(0.5);
        // The expected fields are worked out from the format alone, not copied from the file:
        // block align 0 in a file must still come out as 2 for 16-bit mono.
        const auto format = [](quint16 code, quint16 channels, quint32 rate, quint16 bits) {
            QByteArray fields;
            const quint16 frame = quint16(channels * (bits / 8));
            append<quint16>(fields, code);
            append<quint16>(fields, channels);
            append<quint32>(fields, rate);
            append<quint32>(fields, rate * frame);
            append<quint16>(fields, frame);
            append<quint16>(fields, bits);
            return fields;
        };
        const QByteArray mono16 = format(1, 1, 22050, 16);
        const auto refused = [](const char* name, const QByteArray& file, const QString& problem) {
            QTest::newRow(name) << file << problem << QByteArray() << QByteArray() << 0.0;
        };
        const auto plays = [](const char* name, const QByteArray& file, const QByteArray& fields,
                              const QByteArray& samples, double firstSound = 0) {
            QTest::newRow(name) << file << QString() << fields << samples << firstSound;
        };

        plays("16-bit mono", fixtures::waveFile({}, tone), mono16, tone);
        refused("0 channels", fixtures::waveFile(header(1, 0, 22050, 16, 2), tone), "0 channels");
        // The library keeps the channels in a byte: 256 would be 0 again.
        refused("256 channels", fixtures::waveFile(header(1, 256, 22050, 16), tone), "256 channels");
        refused("9 channels", fixtures::waveFile(header(1, 9, 22050, 16), tone), "9 channels");
        // Eight channels of 2 bytes make frames of 16, and an incomplete last frame is to be
        // dropped: 22050 bytes would give 22048.
        plays("8 channels", fixtures::waveFile(header(1, 8, 22050, 16), tone), format(1, 8, 22050, 16),
              tone.first(tone.size() - tone.size() % 16));
        refused("0 Hz", fixtures::waveFile(header(1, 1, 0, 16), tone), "0 Hz");
        refused("1 Hz", fixtures::waveFile(header(1, 1, 1, 16), tone.first(4000)), "1 Hz");
        refused("3999 Hz", fixtures::waveFile(header(1, 1, 3999, 16), tone), "3999 Hz");
        plays("4000 Hz", fixtures::waveFile(header(1, 1, 4000, 16), tone), format(1, 1, 4000, 16), tone);
        plays("384 kHz", fixtures::waveFile(header(1, 1, 384000, 16), tone), format(1, 1, 384000, 16), tone);
        refused("384001 Hz", fixtures::waveFile(header(1, 1, 384001, 16), tone), "384001 Hz");
        refused("4 GHz", fixtures::waveFile(header(1, 1, 0xFFFFFFFF, 16), tone), "4294967295 Hz");
        refused("0 bits", fixtures::waveFile(header(1, 1, 22050, 0, 2), tone), "encoding 1 with 0 bits");
        refused("12 bits", fixtures::waveFile(header(1, 1, 22050, 12, 2), tone), "encoding 1 with 12 bits");
        refused("ADPCM", fixtures::waveFile(header(2, 1, 22050, 4, 256), tone), "encoding 2 with 4 bits");
        refused("float of 16 bits", fixtures::waveFile(header(3, 1, 22050, 16), tone), "encoding 3 with 16 bits");
        plays("block align 0", fixtures::waveFile(header(1, 1, 22050, 16, 0), tone), mono16, tone);
        refused("block align 3 for 2-byte frames", fixtures::waveFile(header(1, 1, 22050, 16, 3), tone),
                "block align 3 for frames of 2 bytes");

        QByteArray u8, s24, s32, f32, f64;
        for (int i = 0; i < tone.size() / 2; ++i) {
            const qint16 v = qFromLittleEndian<qint16>(tone.constData() + 2 * i);
            // 8-bit samples are unsigned, with silence at 128: -32768 becomes 0 and 32767 becomes
            // 255.
            u8 += char(128 + v / 256);
            // The sample moves into the upper two of three bytes. 0x1234 becomes 0x00123400,
            // stored as 00 34 12 00, and the chop right after the append takes off the top byte.
            append<qint32>(s24, qint32(v) << 8);
            s24.chop(1);
            append<qint32>(s32, qint32(v) << 16);
            append<float>(f32, v / 32768.0f);
            append<double>(f64, v / 32768.0);
        }
        plays("8-bit", fixtures::waveFile(header(1, 1, 22050, 8), u8), format(1, 1, 22050, 8), u8);
        plays("24-bit", fixtures::waveFile(header(1, 1, 22050, 24), s24), format(1, 1, 22050, 24), s24);
        plays("32-bit", fixtures::waveFile(header(1, 1, 22050, 32), s32), format(1, 1, 22050, 32), s32);
        plays("32-bit float", fixtures::waveFile(header(3, 1, 22050, 32), f32), format(3, 1, 22050, 32), f32);
        plays("64-bit float", fixtures::waveFile(header(3, 1, 22050, 64), f64), format(3, 1, 22050, 64), f64);
        // 0xFF and 0xD5 are silence; 0x00 and 0x80 are loud.
        const QByteArray law = QByteArray(100, '\xFF') + QByteArray(100, '\x00');
        // One byte is one sample, so the sound starts after 100 / 8000 = 0.0125 s. Read as 8-bit
        // PCM, 0xFF would be loud and the sound would start at 0.
        plays("mu-law", fixtures::waveFile(header(7, 1, 8000, 8), law), format(7, 1, 8000, 8), law, 100 / 8000.0);
        const QByteArray aLaw = QByteArray(100, '\xD5') + QByteArray(100, '\x80');
        plays("A-law", fixtures::waveFile(header(6, 1, 8000, 8), aLaw), format(6, 1, 8000, 8), aLaw, 100 / 8000.0);
        // The length has to be given, because the text starts with a zero byte and would otherwise
        // end there as an empty array.
        const QByteArray guidTail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
        plays("extensible PCM", extensibleFormat(1, guidTail), mono16, fixtures::toneSamples(0.1));
        refused("extensible of an unknown kind", extensibleFormat(1, QByteArray(14, '\x01')),
                "extensible format without a known sub-format");

        // The samples start at byte 44, after 12 bytes of RIFF head, 24 of format chunk and 8 of
        // data chunk head. The cut at 30 falls inside the format chunk, the one at 36 right after
        // it.
        const QByteArray whole = fixtures::waveFile({}, tone);
        refused("cut in its header", whole.first(30), "no whole format chunk");
        refused("cut after its header", whole.first(44), "no whole frame of sound");
        // 1001 bytes are 500 frames and one byte over, which is dropped.
        plays("cut in its data, at an odd byte", whole.first(44 + 1001), mono16, tone.first(1000));
        // The declared length of 4294967280 gives way to what the file holds; adding just 16 to it
        // in 32 bits would wrap round to 0.
        plays("data longer than the file", fixtures::waveFile({}, tone, {}, 0xFFFFFFF0), mono16, tone);
        refused("text", "just some words\n", "not a RIFF WAVE file");
        refused("no data chunk", whole.first(36), "no data chunk");
        refused("only silence", fixtures::waveFile({}, QByteArray(44100, '\0')), "nothing to hear");
        QByteArray hiss;  // 63 is just below hearing
        for (int i = 0; i < 22050; ++i)
            append<qint16>(hiss, qint16(i % 2 ? 63 : -63));
        refused("below hearing throughout", fixtures::waveFile({}, hiss), "nothing to hear");
        plays("silent for 1 s", fixtures::waveFile({}, toneAfter(1)), mono16, toneAfter(1), 1.0);
        plays("silent for 6 s", fixtures::waveFile({}, toneAfter(6)), mono16, toneAfter(6), 6.0);
        const QByteArray fade = fadeIn();
        plays("a 10 s fade-in", fixtures::waveFile({}, fade), mono16, fade, 4.5);

        // Chunks the library reads by itself and gets wrong: a sampler chunk
        // that declares more loops than it holds, a short LIST chunk, an odd
        // length and its pad byte.
        QByteArray sampler(36, '\0');
        // In a sampler chunk the loop count stands at byte 28. These 36 bytes end where the first
        // loop would begin, so a reader that believes the count runs off the chunk.
        qToLittleEndian<quint32>(0xFFFFFFFF, sampler.data() + 28);
        const QByteArray chunks = chunk("smpl", sampler) + chunk("LIST", "IN") + chunk("junk", "odd");
        plays("other chunks before the data", fixtures::waveFile({}, tone, chunks), mono16, tone);
        // Some tools leave out the pad byte after a body of odd length.
        const QByteArray unpadded = QByteArray("LIST") + bytesOf({3, 0, 0, 0}) + "odd";
        // The chunk takes 4 + 4 + 3 = 11 bytes, so the next one starts at an odd offset. A reader
        // that skips a pad byte here would read its name from the second letter on.
        plays("an odd chunk without its pad byte", fixtures::waveFile({}, tone, unpadded), mono16, tone);
        // Chunks of 11 and 9 bytes add up to 20, so the chunk after them is at an even offset
        // again; the missing pad has to be noticed at each of the two.
        plays("two of them", fixtures::waveFile({}, tone, unpadded + "JUNK" + bytesOf({1, 0, 0, 0}) + "x"), mono16,
              tone);
        plays("an unknown odd chunk without its pad byte",
              fixtures::waveFile({}, tone, QByteArray("abcd") + bytesOf({1, 0, 0, 0}) + "\x01"), mono16, tone);
        plays("bext and JUNK before the data, LIST after it",
              fixtures::waveFile({}, tone, chunk("bext", QByteArray(602, 'b')) + chunk("JUNK", QByteArray(28, '\0')))
                  + chunk("LIST", QByteArray("INFOISFT") + bytesOf({5, 0, 0, 0}) + "sox\0\0"),
              mono16, tone);
        // Just 20 bytes stand before the samples here, fewer than the 44 of the plain header, so
        // it cannot simply be written over what comes before them.
        QByteArray dataFirst = "RIFF" + QByteArray(4, '\0') + "WAVE" + chunk("data", tone);
        dataFirst += whole.sliced(12, 24);  // the format chunk
        plays("data before the format", dataFirst, mono16, tone);
    }

    void waveFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, problem);
        QFETCH(QByteArray, format);
        QFETCH(QByteArray, samples);
        QFETCH(double, firstSound);
        // The call may rewrite file, and offset and length refer to the array as it is afterwards.
        const MixerSound sound = PrepareWaveFile(file);
        QCOMPARE(sound.problem, problem);
        QCOMPARE(sound.playable, problem.isEmpty());
        if (!sound.playable)
            return;
        QVERIFY(sound.offset >= 0 && sound.offset + sound.length <= file.size());
        const QByteArray handed = file.sliced(sound.offset, sound.length);
        QByteArray expected("RIFF");
        // 36 is WAVE (4), the format chunk (24) and the head of the data chunk (8).
        append<quint32>(expected, quint32(36 + samples.size()));
        expected += "WAVEfmt ";
        append<quint32>(expected, 16);
        expected += format;
        expected += "data";
        append<quint32>(expected, quint32(samples.size()));
        QCOMPARE(handed.first(44).toHex(' '), expected.toHex(' '));
        QVERIFY(handed.sliced(44) == samples);
        // At 22050 Hz a millisecond is about 22 samples, so a tone that starts softly still counts
        // as starting at 0.
        QVERIFY2(qAbs(sound.firstSoundSeconds - firstSound) < 0.001, qPrintable(QString::number(sound.firstSoundSeconds)));
    }

    void midiFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("problem");  // empty: playable
        QTest::addColumn<double>("firstSound");
        QTest::addColumn<double>("lastSound");
        QTest::addColumn<int>("offset");

        const QByteArray chord = fixtures::chordTrack();
        const QByteArray end = bytesOf({0x00, 0xFF, 0x2F, 0x00});
        const QByteArray whole = fixtures::midiChord();
        const auto refused = [](const char* name, const QByteArray& file, const QString& problem) {
            QTest::newRow(name) << file << problem << 0.0 << 0.0 << 0;
        };
        // The chord's three notes start together.
        const auto plays = [](const char* name, const QByteArray& file, double firstSound = 0, double lastSound = 0,
                              int offset = 0) {
            QTest::newRow(name) << file << QString() << firstSound << lastSound << offset;
        };

        plays("a chord", whole);
        // The first track holds a tempo alone: 07 A1 20 is 500000 microseconds a beat, or 120 bpm.
        // A track without notes is accepted beside one that sounds.
        plays("two tracks", fixtures::midiFile({bytesOf({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}) + end, chord}));
        refused("cut short", whole.first(whole.size() - 5), "a chunk of 32 bytes runs past the end");
        refused("cut after the header", whole.first(14), "cut short after 0 of 1 tracks");
        refused("a track missing", fixtures::midiFile({chord}, 1, 480, 2), "cut short after 1 of 2 tracks");
        refused("65535 tracks declared", fixtures::midiFile({chord}, 1, 480, 65535), "65535 tracks");
        refused("no tracks declared", fixtures::midiFile({chord}, 1, 480, 0), "0 tracks");
        QList<QByteArray> many(129, chord);
        refused("129 tracks", fixtures::midiFile(many), "129 tracks");
        many.removeLast();
        plays("128 tracks", fixtures::midiFile(many));
        QByteArray huge = whole;
        qToBigEndian<quint32>(0xFFFFFFF0, huge.data() + 18);
        refused("track length 0xFFFFFFF0", huge, "a chunk of 4294967280 bytes runs past the end");
        // A division with its top bit set counts frames, not beats: 0xE7 is -25, for 25 frames a
        // second, and 0x28 is 40 ticks a frame.
        refused("SMPTE time division", fixtures::midiFile({chord}, 0, 0xE728), "SMPTE time division");
        refused("time division 0", fixtures::midiFile({chord}, 0, 0), "time division 0");
        refused("format 3", fixtures::midiFile({chord}, 3), "MIDI format 3");
        QByteArray longHeader = whole;
        longHeader[7] = 8;
        refused("header of 8 bytes", longHeader, "no MIDI header");
        refused("a WAVE file", fixtures::waveTone(0.1), "no MIDI header");

        // Refused for whatever the bytes happen to break first.
        QByteArray noise(2000, '\0');
        // The seed is fixed, so each run tests the same bytes. fillRange counts 32-bit words: 2000
        // / 4 = 500.
        QRandomGenerator(24).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        refused("random bytes in the track", fixtures::midiFile({noise}), AnyProblem);
        refused("random bytes after the header", whole.first(14) + noise, AnyProblem);
        // Positions count from 0 at the first byte of the track's events: the delta time is byte 0
        // and the stray 60 is byte 1.
        refused("a data byte first", fixtures::midiFile({bytesOf({0x00, 60, 100}) + end}),
                "data byte without a status at byte 1 of a track");
        // The position is where the event's data begin, after the status at byte 1, not that of
        // the 200 itself at byte 3.
        refused("a note of 200", fixtures::midiFile({bytesOf({0x00, 0x90, 60, 200}) + end}),
                "data byte out of range at byte 2 of a track");
        // A delta time has at most four bytes, and the fourth still has its continuation bit set.
        // Four bytes are read by then, hence byte 4.
        refused("a delta time of five bytes", fixtures::midiFile({bytesOf({0x81, 0x81, 0x81, 0x81, 0x01}) + end}),
                "broken delta time at byte 4 of a track");
        refused("an escaped system event", fixtures::midiFile({bytesOf({0x00, 0xF7, 0x01, 0x00}) + chord}),
                "system event the synthesiser does not read at byte 2 of a track");
        refused("a tempo of two bytes", fixtures::midiFile({bytesOf({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}) + chord}),
                "meta event of a wrong length at byte 4 of a track");
        refused("a tempo of 0", fixtures::midiFile({bytesOf({0x00, 0xFF, 0x51, 0x03, 0, 0, 0}) + chord}),
                "tempo 0 at byte 4 of a track");
        refused("a system exclusive event cut short", fixtures::midiFile({bytesOf({0x00, 0xF0, 0x7F, 0x01})}),
                "system exclusive event cut short at byte 3 of a track");
        refused("no notes", fixtures::midiFile({bytesOf({0x00, 0xC0, 0x00}) + end}), "no note that sounds");
        // A note-on of velocity 0 is a note-off by the MIDI standard.
        refused("only silent notes", fixtures::midiFile({bytesOf({0x00, 0x90, 60, 0, 0x60, 0x80, 60, 0}) + end}),
                "no note that sounds");
        refused("notes after the end of the track", fixtures::midiFile({end + chord}), "no note that sounds");
        refused("at volume 0", fixtures::midiFile({bytesOf({0x00, 0xB0, 7, 0}) + chord}), "no note that sounds");
        refused("at expression 0", fixtures::midiFile({bytesOf({0x00, 0xB0, 11, 0}) + chord}), "no note that sounds");
        // Tracks play together: the volume set in one holds for the notes of another.
        refused("muted by another track", fixtures::midiFile({bytesOf({0x00, 0xB0, 7, 0}) + end, chord}),
                "no note that sounds");
        // The five bytes after the length 0x05 are the General MIDI reset, which brings the volume
        // back from 0.
        plays("muted, then reset by a system exclusive event",
              fixtures::midiFile({bytesOf({0x00, 0xB0, 7, 0, 0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}) + chord}));
        plays("muted in expression, then reset",
              fixtures::midiFile({bytesOf({0x00, 0xB0, 11, 0, 0x00, 0xB0, 121, 0}) + chord}));
        // A muted guide track on channel 2 from the start; the tune on channel 1 at 2 s.
        plays("a muted guide track",
              fixtures::midiFile({bytesOf({0x00, 0xB1, 7, 0, 0x00, 0x91, 72, 100, 0x83, 0x60, 0x81, 72, 0}) + end,
                                  bytesOf({0x8F, 0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0}) + end}),
              2.0, 2.0);

        // Four beats at 120 bpm, then twelve, then sixteen; then a beat at 120 bpm and one at 60.
        plays("a note after 2 s", fixtures::midiFile({bytesOf({0x8F, 0x00, 0x90, 60, 100}) + end}), 2.0, 2.0);
        // Delta times carry seven bits a byte: AD 00 is 45 * 128 = 5760 ticks, which is 12 beats
        // of 480 and 6 s at half a second a beat.
        plays("a note after 6 s", fixtures::midiFile({bytesOf({0xAD, 0x00, 0x90, 60, 100}) + end}), 6.0, 6.0);
        // Delta times add up: 1920 + 5760 = 7680 ticks, or 16 beats. The last sound is the start
        // of the last note, not its end.
        plays("notes at 2 s and 8 s",
              fixtures::midiFile({bytesOf({0x8F, 0x00, 0x90, 60, 100, 0xAD, 0x00, 0x90, 62, 100}) + end}), 2.0, 8.0);
        plays("format 2", fixtures::midiFile({chord, chord}, 2), 0.0);
        // The synthesiser reads the last track to its end-of-track event.
        QByteArray overlong = fixtures::midiFile({chord});
        qToBigEndian<quint32>(quint32(chord.size() + 10), overlong.data() + 18);
        plays("the last track declares 10 bytes more than the file holds", overlong);
        QByteArray overlongFirst = fixtures::midiFile({chord, chord});
        // Ten bytes too many take in the second track's 8-byte chunk head and two bytes of its
        // events, so no second track is found where the first one ends.
        qToBigEndian<quint32>(quint32(chord.size() + 10), overlongFirst.data() + 18);
        refused("the first of two tracks runs into the second", overlongFirst, AnyProblem);
        // The tempo changes at tick 480 to 0F 42 40 = 1000000 microseconds a beat, and the note is
        // at tick 960. Tempo and note are in different tracks, yet the change has to count.
        plays("a slower tempo from the second beat",
              fixtures::midiFile({bytesOf({0x83, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}) + end,
                                  bytesOf({0x87, 0x40, 0x90, 60, 100}) + end}),
              0.5 + 1.0, 0.5 + 1.0);
        // The second and third notes leave out the status byte, so 0x90 still holds; the third, of
        // velocity 0, ends the first.
        plays("running status", fixtures::midiFile({bytesOf({0x00, 0x90, 60, 100, 0x00, 64, 100, 0x60, 60, 0}) + end}));
        plays("another chunk between the header and the track",
              fixtures::midiFile({chord}).insert(14, QByteArray("XFIH") + QByteArray(3, '\0') + '\x02' + "ab"));

        QByteArray rmid = "RIFF" + QByteArray(4, '\0') + "RMID" + "data";
        // With this length the wrapper takes five fields of 4 bytes, which gives the offset of 20
        // expected for the MIDI data.
        append<quint32>(rmid, quint32(whole.size()));
        plays("in a RIFF file", rmid + whole, 0.0, 0.0, 20);
        refused("in a RIFF file cut short", rmid + whole.first(30), "no whole MIDI data in the RIFF file");

        QByteArray crowd;
        for (int i = 0; i < SoundLimits::MaxMidiEvents; ++i)
            crowd += bytesOf({0x00, 0x90, 60, 100});
        // Each note takes 4 bytes, so byte 2000000 comes after 500000 events. The number is
        // written out here, so a change of MaxMidiEvents needs a new text.
        refused("too many events", fixtures::midiFile({crowd + end}), "too many events at byte 2000000 of a track");
    }

    void midiFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, problem);
        QFETCH(double, firstSound);
        QFETCH(double, lastSound);
        QFETCH(int, offset);
        const MixerSound sound = CheckMidiFile(file);
        if (problem == AnyProblem)
            QVERIFY2(!sound.playable && !sound.problem.isEmpty(), "random bytes passed for a MIDI file");
        else
            QCOMPARE(sound.problem, problem);
        QCOMPARE(sound.playable, problem.isEmpty());
        if (!sound.playable)
            return;
        QCOMPARE(sound.offset, qsizetype(offset));
        QCOMPARE(sound.length, file.size() - offset);
        QVERIFY2(qAbs(sound.firstSoundSeconds - firstSound) < 0.001, qPrintable(QString::number(sound.firstSoundSeconds)));
        QVERIFY2(qAbs(sound.lastSoundSeconds - lastSound) < 0.001, qPrintable(QString::number(sound.lastSoundSeconds)));
    }
};

QTEST_GUILESS_MAIN(TestSoundFileCheck)
#include "tst_soundfilecheck.moc"
