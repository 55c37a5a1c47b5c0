#include "AudioOutput.h"

#include "SoundLibrary.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

namespace {

// A short buffer keeps the time from "play" to sound low (about 12 ms).
constexpr int SampleRate = 44100;
constexpr int BufferFrames = 512;
// A device that has not closed after this long has stopped taking sound.
constexpr auto CloseDeadline = std::chrono::seconds(1);
constexpr auto CloseWaitSlice = std::chrono::milliseconds(100);

// Where answers for the GUI thread are delivered, whichever thread asks
// first. Never destroyed: a job may answer after everything else has gone.
QObject& guiContext()
{
    static QObject* const context = [] {
        auto* object = new QObject;
        object->moveToThread(QCoreApplication::instance()->thread());
        return object;
    }();
    return *context;
}

// The signals are the GUI thread's to take, and a slow open() or write()
// must not be cut short by one. Threads started from here inherit this.
void blockSignals()
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

class SoundThread {
public:
    // Never destroyed: its thread may be inside a call when the program ends.
    static SoundThread& instance()
    {
        static SoundThread* const thread = new SoundThread;
        return *thread;
    }

    void post(std::function<void()> job)
    {
        std::lock_guard lock(m_mutex);
        if (!m_started) {
            try {
                std::thread([this] { run(); }).detach();
            } catch (const std::system_error&) {
                return;  // no thread to be had: no sound, and nobody waits for it
            }
            m_started = true;
        }
        m_jobs.push_back(std::move(job));
        m_wake.notify_one();
    }

    bool finish(std::chrono::milliseconds deadline)
    {
        std::unique_lock lock(m_mutex);
        if (!m_started)
            return false;
        m_jobs.push_back([this] {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
            m_done.notify_all();
        });
        m_wake.notify_one();
        m_done.wait_for(lock, deadline, [this] { return m_finished; });
        return true;
    }

private:
    void run()
    {
        blockSignals();
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_jobs.empty(); });
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_jobs;
    bool m_started = false;
    bool m_finished = false;
};

// Device closes handed to threads of their own that have not returned yet.
std::atomic<int> closesUnderWay{0};

std::atomic<bool> givenUp{false};

void reportGivenUp()
{
    if (givenUp.exchange(true))
        return;
    std::fputs("tapbell: the sound output stopped taking sound and did not close within a second; "
               "it was left behind, and the next sound opens another\n", stderr);
    AnswerOnGuiThread([] {
        Q_EMIT AudioOutputReports::instance().givenUp(
            QStringLiteral("サウンド出力が応答しなくなったので、切り離しました．"));
    });
}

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
    // Without a sound card ALSA explains at length on stderr; the user is
    // told in the program's own words.
    if (sound.SetAlsaErrorHandler)
        sound.SetAlsaErrorHandler(ignoreAlsaError);
    // The MIDI synthesiser reports every soundfont detail on stderr.
    if (sound.SetSynthLogFunction) {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
            sound.SetSynthLogFunction(level, ignoreSynthLog, nullptr);
    }
}

// On the sound thread only.
bool audioStarted = false;

// SDL's audio is stopped once nothing is open, but never while a close
// still waits in a stuck device: stopping would wait for that one too.
void stopAudioWhenIdle()
{
    if (audioStarted && closesUnderWay == 0) {
        LoadSoundLibrary()->QuitSubSystem(SDL_INIT_AUDIO);
        audioStarted = false;
    }
}

bool openOutput(QString& failure)
{
    const SoundLibrary* sound = LoadSoundLibrary();
    if (!sound) {
        failure = QStringLiteral("サウンドライブラリを読み込めません: ") + QString::fromLocal8Bit(SoundLibraryProblem());
        return false;
    }
    prepareOnce(*sound);
    if (!audioStarted) {
        if (sound->InitSubSystem(SDL_INIT_AUDIO) != 0) {
            failure = QStringLiteral("サウンド出力がありません: ") + QString::fromLocal8Bit(sound->GetError());
            return false;
        }
        audioStarted = true;
    }
    if (sound->OpenAudio(SampleRate, MIX_DEFAULT_FORMAT, 2, BufferFrames) != 0) {
        failure = QStringLiteral("サウンド出力を開けません: ") + QString::fromLocal8Bit(sound->GetError());
        stopAudioWhenIdle();
        return false;
    }
    return true;
}

void closeOutput()
{
    LoadSoundLibrary()->CloseAudio();
    stopAudioWhenIdle();
    // A MIDI playback loads a soundfont of several megabytes; without this
    // the freed pages would stay with the idle program.
    malloc_trim(0);
}

template <typename Function>
Function realSdlFunction(const char* name)
{
    void* const library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    return library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

}  // namespace

// The mixer closes its output with this call, which waits for SDL's audio
// thread to end; an output that stopped taking data (a hung sound server)
// keeps that thread in write() for good, and the mixer's own state with it,
// so no other output could open. Exported from the program, this stands in
// for SDL's: the device is paused (no more mixing into the mixer's state),
// its close goes to a thread of its own and is waited for a second. A close
// still stuck then is left to itself, a thread and one of SDL's device slots
// lost on purpose; the mixer goes on as if it had closed and the next sound
// opens a new device beside the stuck one.
extern "C" __attribute__((visibility("default"))) void SDL_CloseAudioDevice(SDL_AudioDeviceID device)
{
    using Close = void (*)(SDL_AudioDeviceID);
    using Pause = void (*)(SDL_AudioDeviceID, int);
    static const Close close = realSdlFunction<Close>("SDL_CloseAudioDevice");
    static const Pause pause = realSdlFunction<Pause>("SDL_PauseAudioDevice");
    if (!close || !pause)
        return;
    pause(device, 1);
    struct Closing {
        std::mutex mutex;
        std::condition_variable done;
        bool closed = false;
    };
    const auto closing = std::make_shared<Closing>();
    ++closesUnderWay;
    try {
        std::thread([device, closing] {
            close(device);
            --closesUnderWay;
            const std::lock_guard lock(closing->mutex);
            closing->closed = true;
            closing->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        --closesUnderWay;
        close(device);
        return;
    }
    // The second counts only time the program ran: stopped (SIGSTOP, a frozen
    // session) the close could not go on either, and is not to blame for it.
    using namespace std::chrono;
    std::unique_lock lock(closing->mutex);
    milliseconds waited{0};
    while (!closing->closed && waited < CloseDeadline) {
        const auto sliceBegan = steady_clock::now();
        closing->done.wait_for(lock, CloseWaitSlice, [&closing] { return closing->closed; });
        waited += std::min(duration_cast<milliseconds>(steady_clock::now() - sliceBegan), CloseWaitSlice);
    }
    if (!closing->closed)
        reportGivenUp();
}

bool FinishSoundThread(int deadlineMs)
{
    return SoundThread::instance().finish(std::chrono::milliseconds(deadlineMs));
}

void RunOnSoundThread(std::function<void()> job)
{
    guiContext();
    SoundThread::instance().post(std::move(job));
}

void AnswerOnGuiThread(std::function<void()> answer)
{
    QMetaObject::invokeMethod(&guiContext(), std::move(answer), Qt::QueuedConnection);
}

AudioOutputReports& AudioOutputReports::instance()
{
    static AudioOutputReports* const reports = new AudioOutputReports;
    return *reports;
}

// The one output and the claims on it, on the GUI thread. At most one
// opening runs at a time; claims that ask meanwhile wait for its answer.
class AudioOutputOpener {
public:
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
            RunOnSoundThread(closeOutput);
            m_state = State::Closed;
        }
    }

    bool isWaiting(const AudioOutputClaim* claim) const
    {
        return m_waiting.contains(claim) || m_answering.contains(claim);
    }

    QString lastFailure() const { return m_lastFailure; }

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
                AnswerOnGuiThread([this] {
                    m_answerPosted = false;
                    if (m_state == State::Open)
                        answerWaiting(true);
                    else
                        serve();
                });
            }
            break;
        case State::Closed:
            m_state = State::Opening;
            RunOnSoundThread([this] {
                QString failure;
                const bool opened = openOutput(failure);
                AnswerOnGuiThread([this, opened, failure] { openingEnded(opened, failure); });
            });
            break;
        }
    }

    void openingEnded(bool opened, const QString& failure)
    {
        m_state = opened ? State::Open : State::Closed;
        if (!opened)
            m_lastFailure = failure;
        answerWaiting(opened);
        if (m_state == State::Open && m_holders == 0) {
            // Everyone who asked gave up while it opened.
            RunOnSoundThread(closeOutput);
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

    State m_state = State::Closed;
    int m_holders = 0;
    bool m_answerPosted = false;
    QString m_lastFailure;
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

QString AudioOutputClaim::lastFailure()
{
    return AudioOutputOpener::instance().lastFailure();
}

void AudioOutputCheck::start(std::function<void(const QString& failure)> answered)
{
    m_claim.request([this, answered = std::move(answered)](bool opened) {
        m_claim.release();
        answered(opened ? QString() : AudioOutputClaim::lastFailure());
    });
}
