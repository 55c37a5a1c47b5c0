#include "AudioOutput.h"

#include "SoundLibrary.h"

#include <QList>
#include <QMetaObject>
#include <QObject>

#include <csignal>
#include <system_error>
#include <thread>
#include <utility>

#include <malloc.h>
#include <pthread.h>

namespace {

// A short buffer keeps the time from "play" to sound low (about 12 ms).
constexpr int SampleRate = 44100;
constexpr int BufferFrames = 512;

void ignoreSynthLog(int, const char*, void*) {}
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void prepareOnce(const SoundLibrary& sound)
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    // SIGINT and SIGTERM must still end the program.
    sound.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without a sound card ALSA explains at length on stderr; the alarm is
    // silent then, and nothing needs saying.
    if (sound.SetAlsaErrorHandler)
        sound.SetAlsaErrorHandler(ignoreAlsaError);
    // The MIDI synthesiser reports every soundfont detail on stderr.
    if (sound.SetSynthLogFunction) {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
            sound.SetSynthLogFunction(level, ignoreSynthLog, nullptr);
    }
}

// Runs on the opening thread, which is the only one touching the library
// until its answer has reached the GUI thread.
bool openOutput()
{
    // The signals are the GUI thread's to take, and a slow open() must not
    // be cut short by one.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);

    const SoundLibrary* sound = Sound();
    if (!sound)
        return false;
    prepareOnce(*sound);
    if (sound->InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    if (sound->OpenAudio(SampleRate, MIX_DEFAULT_FORMAT, 2, BufferFrames) != 0) {
        sound->QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

void closeOutput()
{
    Sound()->CloseAudio();
    Sound()->QuitSubSystem(SDL_INIT_AUDIO);
    // A MIDI playback loads a soundfont of several megabytes; without this
    // the freed pages would stay with the idle program.
    malloc_trim(0);
}

}  // namespace

// The one output and the claims on it, on the GUI thread. At most one
// opening runs at a time; claims that ask meanwhile wait for its answer.
class AudioOutputOpener {
public:
    // Never destroyed: an opening still waiting in the device when the
    // program ends may yet report here.
    static AudioOutputOpener& instance()
    {
        static AudioOutputOpener* const opener = new AudioOutputOpener;
        return *opener;
    }

    void add(AudioOutputClaim* claim)
    {
        m_waiting.append(claim);
        serve();
    }

    void remove(AudioOutputClaim* claim)
    {
        m_waiting.removeOne(claim);
        m_answering.removeOne(claim);
        if (std::exchange(claim->m_held, false) && --m_holders == 0 && m_state == State::Open) {
            closeOutput();
            m_state = State::Closed;
        }
    }

    bool isWaiting(const AudioOutputClaim* claim) const
    {
        return m_waiting.contains(claim) || m_answering.contains(claim);
    }

private:
    enum class State { Closed, Opening, Open };

    void serve()
    {
        if (m_waiting.isEmpty())
            return;
        switch (m_state) {
        case State::Opening:
            break;  // the answer of the opening under way is theirs too
        case State::Open:
            // Answered from the event loop all the same, so that a caller
            // never sees its answer before request() has returned.
            if (!std::exchange(m_answerPosted, true)) {
                QMetaObject::invokeMethod(&m_context, [this] {
                    m_answerPosted = false;
                    if (m_state == State::Open)
                        answerWaiting(true);
                    else
                        serve();
                }, Qt::QueuedConnection);
            }
            break;
        case State::Closed:
            m_state = State::Opening;
            try {
                std::thread([this] { answerFromEventLoop(openOutput()); })
                    .detach();  // never joined: a device may keep it waiting past the program's end
            } catch (const std::system_error&) {
                answerFromEventLoop(false);  // no thread to be had
            }
            break;
        }
    }

    // Safe from any thread.
    void answerFromEventLoop(bool opened)
    {
        QMetaObject::invokeMethod(&m_context, [this, opened] { openingEnded(opened); }, Qt::QueuedConnection);
    }

    void openingEnded(bool opened)
    {
        m_state = opened ? State::Open : State::Closed;
        answerWaiting(opened);
        if (m_state == State::Open && m_holders == 0) {
            // Everyone who asked gave up while it opened.
            closeOutput();
            m_state = State::Closed;
        }
        serve();  // whoever asked again while being answered
    }

    // Every claim waiting now is held (or refused) before any of them hears
    // of it, so that one giving the output back cannot close it under the
    // others. An answer may release, destroy or re-ask any claim; such a
    // claim leaves m_answering and hears nothing more of this round.
    void answerWaiting(bool opened)
    {
        for (AudioOutputClaim* claim : std::as_const(m_waiting)) {
            claim->m_held = opened;
            if (opened)
                ++m_holders;
        }
        m_answering += std::exchange(m_waiting, {});
        while (!m_answering.isEmpty()) {
            AudioOutputClaim* const claim = m_answering.takeFirst();
            const auto answered = claim->m_answered;
            answered(opened);
        }
    }

    QObject m_context;  // where the openings' answers are delivered
    State m_state = State::Closed;
    int m_holders = 0;
    bool m_answerPosted = false;
    QList<AudioOutputClaim*> m_waiting;    // asked, not answered yet
    QList<AudioOutputClaim*> m_answering;  // answered, not told yet
};

AudioOutputClaim::~AudioOutputClaim()
{
    release();
}

void AudioOutputClaim::request(std::function<void(bool opened)> answered)
{
    release();
    m_answered = std::move(answered);
    AudioOutputOpener::instance().add(this);
}

bool AudioOutputClaim::isPending() const
{
    return AudioOutputOpener::instance().isWaiting(this);
}

void AudioOutputClaim::release()
{
    AudioOutputOpener::instance().remove(this);
}
