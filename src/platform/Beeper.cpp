#include "Beeper.h"

#include "SoundLibrary.h"

#include <QByteArray>
#include <QtEndian>

#include <cmath>
#include <utility>
#include <numbers>

namespace {

constexpr int ToneRate = 44100;
constexpr double ToneHertz = 880.0;
constexpr int ToneMilliseconds = 150;
constexpr int FadeMilliseconds = 5;  // no click at either end
// Long enough that beeps a second apart keep one output open.
constexpr int ReleaseAfterMilliseconds = ToneMilliseconds + 1500;

template <typename T>
void append(QByteArray& bytes, T value)
{
    const T little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&little), sizeof little);
}

// A 16-bit mono WAVE file of the tone; the mixer converts it to the output's format.
QByteArray toneWave()
{
    const int frames = ToneRate * ToneMilliseconds / 1000;
    const int fadeFrames = ToneRate * FadeMilliseconds / 1000;
    QByteArray samples;
    for (int i = 0; i < frames; ++i) {
        const double fade = std::min({1.0, double(i) / fadeFrames, double(frames - 1 - i) / fadeFrames});
        const double value = 0.5 * fade * std::sin(2 * std::numbers::pi * ToneHertz * i / ToneRate);
        append<qint16>(samples, qint16(std::lround(value * 32767)));
    }
    QByteArray wave("RIFF");
    append<quint32>(wave, quint32(36 + samples.size()));
    wave.append("WAVEfmt ");
    append<quint32>(wave, 16);
    append<quint16>(wave, 1);  // PCM
    append<quint16>(wave, 1);  // mono
    append<quint32>(wave, ToneRate);
    append<quint32>(wave, ToneRate * 2);
    append<quint16>(wave, 2);
    append<quint16>(wave, 16);
    wave.append("data");
    append<quint32>(wave, quint32(samples.size()));
    return wave + samples;
}

}  // namespace

// On the sound thread only.
struct SystemBeeper::Tone {
    Mix_Chunk* chunk = nullptr;
};

SystemBeeper::SystemBeeper()
    : m_tone(std::make_shared<Tone>())
{
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setInterval(ReleaseAfterMilliseconds);
    connect(&m_releaseTimer, &QTimer::timeout, this, &SystemBeeper::releaseOutput);
}

SystemBeeper::~SystemBeeper()
{
    releaseOutput();
}

void SystemBeeper::beep()
{
    if (m_toneLoaded)
        playTone();
    else if (!m_output.isPending())
        m_output.request([this](bool opened) { outputAnswered(opened); });
}

void SystemBeeper::cancelWaitingBeep()
{
    if (m_output.isPending())
        m_output.release();
}

// Without an output the beep is lost; the next one asks again.
void SystemBeeper::outputAnswered(bool opened)
{
    if (!opened)
        return;
    RunOnSoundThread([tone = m_tone] {
        static const QByteArray wave = toneWave();
        const SoundLibrary& sound = *LoadSoundLibrary();
        tone->chunk = sound.LoadWAV_RW(sound.RWFromConstMem(wave.constData(), int(wave.size())), 1);
    });
    m_toneLoaded = true;
    playTone();
}

void SystemBeeper::playTone()
{
    RunOnSoundThread([tone = m_tone] {
        if (tone->chunk)
            LoadSoundLibrary()->PlayChannelTimed(-1, tone->chunk, 0, -1);
    });
    m_releaseTimer.start();
}

// Handed over before the output's release, so it runs before the close.
void SystemBeeper::releaseOutput()
{
    m_releaseTimer.stop();
    if (std::exchange(m_toneLoaded, false)) {
        RunOnSoundThread([tone = m_tone] {
            if (!tone->chunk)
                return;
            LoadSoundLibrary()->HaltChannel(-1);
            LoadSoundLibrary()->FreeChunk(tone->chunk);
            tone->chunk = nullptr;
        });
    }
    m_output.release();
}
