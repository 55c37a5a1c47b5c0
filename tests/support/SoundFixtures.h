#pragma once

// Sound files of our own for the tests, and what the SDL "disk" audio driver
// captured: raw 16-bit stereo samples at 44100 Hz, the output's format.
// The driver can also be made slow to open.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtEndian>

#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fixtures {

constexpr int CaptureRate = 44100;
constexpr int CaptureChannels = 2;

template <typename T>
void append(QByteArray& bytes, T value)
{
    const T little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&little), sizeof little);
}

template <typename T>
void appendBigEndian(QByteArray& bytes, T value)
{
    const T big = qToBigEndian(value);
    bytes.append(reinterpret_cast<const char*>(&big), sizeof big);
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The fields of a WAVE file's format chunk, for files made to measure.
struct WaveHeader {
    quint16 code = 1;  // PCM
    quint16 channels = 1;
    quint32 rate = 22050;
    quint16 bits = 16;
    int blockAlign = -1;  // the frame's size when -1
};

// A RIFF WAVE file: `before` (whole chunks) between the format and the data
// chunk, whose length is `dataLength` when given, else the data's.
inline QByteArray waveFile(const WaveHeader& header, const QByteArray& data, const QByteArray& before = {},
                           std::optional<quint32> dataLength = std::nullopt)
{
    const int frameBytes = header.channels * (header.bits / 8);
    QByteArray wave("RIFF");
    append<quint32>(wave, quint32(36 + before.size() + data.size()));
    wave.append("WAVEfmt ");
    append<quint32>(wave, 16);
    append<quint16>(wave, header.code);
    append<quint16>(wave, header.channels);
    append<quint32>(wave, header.rate);
    append<quint32>(wave, header.rate * quint32(frameBytes));
    append<quint16>(wave, quint16(header.blockAlign < 0 ? frameBytes : header.blockAlign));
    append<quint16>(wave, header.bits);
    wave.append(before);
    wave.append("data");
    append<quint32>(wave, dataLength.value_or(quint32(data.size())));
    return wave + data;
}

// 16-bit samples of a sine tone.
inline QByteArray toneSamples(double seconds, double hertz = 440.0, int rate = 22050, int amplitude = 12000)
{
    const int frames = int(seconds * rate);
    QByteArray samples;
    for (int i = 0; i < frames; ++i)
        append<qint16>(samples, qint16(std::lround(amplitude * std::sin(2 * std::numbers::pi * hertz * i / rate))));
    return samples;
}

// A mono 16-bit WAVE file of a sine tone.
inline QByteArray waveTone(double seconds, double hertz = 440.0, int rate = 22050)
{
    WaveHeader header;
    header.rate = quint32(rate);
    return waveFile(header, toneSamples(seconds, hertz, rate));
}

// A MIDI file of these tracks (each the bytes of its events), declaring
// `declaredTracks` of them when given.
inline QByteArray midiFile(const QList<QByteArray>& tracks, quint16 format = 1, quint16 division = 480,
                           std::optional<quint16> declaredTracks = std::nullopt)
{
    QByteArray midi("MThd");
    appendBigEndian<quint32>(midi, 6);
    appendBigEndian<quint16>(midi, format);
    appendBigEndian<quint16>(midi, declaredTracks.value_or(quint16(tracks.size())));
    appendBigEndian<quint16>(midi, division);
    for (const QByteArray& track : tracks) {
        midi.append("MTrk");
        appendBigEndian<quint32>(midi, quint32(track.size()));
        midi.append(track);
    }
    return midi;
}

inline QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int value : values)
        bytes.append(char(value));
    return bytes;
}

// The events of a piano chord held for about `beats` beats at 120 bpm
// (480 ticks a beat), and the end of the track.
inline QByteArray chordTrack(int beats = 2)
{
    const int ticks = 480 * beats;  // as a two-byte variable-length quantity
    return bytesOf({0x00, 0xC0, 0x00,  // piano
                    0x00, 0x90, 60, 110, 0x00, 0x90, 64, 110, 0x00, 0x90, 67, 110,
                    0x80 | (ticks >> 7), ticks & 0x7F, 0x80, 60, 0, 0x00, 0x80, 64, 0, 0x00, 0x80, 67, 0,
                    0x00, 0xFF, 0x2F, 0x00});
}

// A one-track MIDI file: a piano chord held for about `beats` beats at 120 bpm.
inline QByteArray midiChord(int beats = 2)
{
    return midiFile({chordTrack(beats)}, 0);
}

inline std::vector<qint16> samplesOf(const QByteArray& bytes)
{
    std::vector<qint16> samples(size_t(bytes.size()) / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(bytes.constData() + 2 * i);
    return samples;
}

inline std::vector<qint16> readCapture(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return samplesOf(file.readAll());
}

// While it lives, the SDL "disk" driver writes to a FIFO at `path`, whose
// reader the test plays.
class DiskOutputFifo {
public:
    explicit DiskOutputFifo(const QString& path)
        : m_path(QFile::encodeName(path))
        , m_previousDriver(qgetenv("SDL_AUDIODRIVER"))
        , m_previousFile(qgetenv("SDL_DISKAUDIOFILE"))
    {
        if (::mkfifo(m_path.constData(), 0600) != 0)
            qFatal("no FIFO at %s", m_path.constData());
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", m_path);
    }
    DiskOutputFifo(const DiskOutputFifo&) = delete;
    DiskOutputFifo& operator=(const DiskOutputFifo&) = delete;

    ~DiskOutputFifo()
    {
        ::unlink(m_path.constData());
        qputenv("SDL_AUDIODRIVER", m_previousDriver);
        qputenv("SDL_DISKAUDIOFILE", m_previousFile);
    }

    const char* path() const { return m_path.constData(); }

    // A reader still waiting in open() for a writer is let go.
    void releaseWaitingReader() const
    {
        const int fd = ::open(path(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }

private:
    const QByteArray m_path;
    const QByteArray m_previousDriver;
    const QByteArray m_previousFile;
};

// An output slow to open, while it lives: the SDL "disk" driver writes to
// a FIFO at `path`, and its open() waits until the test listens. What it
// then writes is kept.
class SlowOutput {
public:
    explicit SlowOutput(const QString& path) : m_fifo(path) {}

    ~SlowOutput()
    {
        m_fifo.releaseWaitingReader();
        if (m_reader.joinable())
            m_reader.join();
    }

    // Lets the output's open() return, and reads until it is closed.
    void listen()
    {
        m_reader = std::thread([this] {
            const int fd = ::open(m_fifo.path(), O_RDONLY | O_CLOEXEC);
            char buffer[65536];
            ssize_t count;
            while (fd >= 0 && (count = ::read(fd, buffer, sizeof buffer)) > 0) {
                const std::lock_guard lock(m_mutex);
                m_received.append(buffer, count);
            }
            if (fd >= 0)
                ::close(fd);
            m_ended = true;
        });
    }

    bool ended() const { return m_ended; }

    std::vector<qint16> samples() const
    {
        const std::lock_guard lock(m_mutex);
        return samplesOf(m_received);
    }

private:
    DiskOutputFifo m_fifo;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    QByteArray m_received;
    std::atomic<bool> m_ended{false};
};


// A sound server that hangs: the SDL "disk" driver writes to a FIFO at
// `path` whose reader takes `bytes` bytes, then stops reading but keeps the
// FIFO open, so the driver's write() waits for good. Let go when this ends.
class StallingOutput {
public:
    StallingOutput(const QString& path, qsizetype bytes) : m_fifo(path)
    {
        m_reader = std::thread([this, bytes] {
            m_fd = ::open(m_fifo.path(), O_RDONLY | O_CLOEXEC);
            char buffer[4096];
            qsizetype taken = 0;
            while (m_fd >= 0 && taken < bytes) {
                const ssize_t count = ::read(m_fd, buffer, size_t(qMin<qsizetype>(sizeof buffer, bytes - taken)));
                if (count <= 0)
                    break;
                taken += count;
            }
            m_stalled = true;
        });
    }

    ~StallingOutput()
    {
        m_fifo.releaseWaitingReader();
        m_reader.join();
        if (m_fd >= 0)
            ::close(m_fd);  // the stuck write() fails, and SDL's thread ends
    }

    // The reader has taken its bytes and reads no more.
    bool stalled() const { return m_stalled; }

private:
    DiskOutputFifo m_fifo;
    std::thread m_reader;
    int m_fd = -1;
    std::atomic<bool> m_stalled{false};
};

// Root mean square of the samples from `first` up to `last` (sample indices).
inline double rms(const std::vector<qint16>& samples, size_t first = 0, size_t last = size_t(-1))
{
    last = std::min(last, samples.size());
    if (first >= last)
        return 0;
    double sum = 0;
    for (size_t i = first; i < last; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(last - first));
}

// Well above dither and rounding noise, well below any tone we play.
constexpr double SilenceRms = 50;

// Start times, in seconds, of the bursts of sound: stretches of 10 ms
// windows louder than silence, separated by at least 100 ms of silence.
inline std::vector<double> burstStarts(const std::vector<qint16>& samples)
{
    const size_t window = CaptureRate * CaptureChannels / 100;
    std::vector<double> starts;
    int quietWindows = 10;
    for (size_t first = 0; first + window <= samples.size(); first += window) {
        if (rms(samples, first, first + window) > SilenceRms) {
            if (quietWindows >= 10)
                starts.push_back(double(first) / (CaptureRate * CaptureChannels));
            quietWindows = 0;
        } else {
            ++quietWindows;
        }
    }
    return starts;
}

}  // namespace fixtures
