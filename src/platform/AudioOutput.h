#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Every call into the sound library runs on one sound thread of its own, in
// the order asked for, and never on the GUI thread: opening an output can
// take seconds, and a sound server that stops taking data can hold a call
// for good. The GUI thread hands jobs over and hears back from the event
// loop; it never waits for them.

// Runs `job` on the sound thread after every job handed over before it.
// Call from the GUI thread.
void RunOnSoundThread(std::function<void()> job);
// Runs `answer` on the GUI thread, from its event loop. Safe from any thread.
void AnswerOnGuiThread(std::function<void()> answer);

// The sound output is opened only while something plays, so that the idle
// program holds no audio device.
//
// Each user holds a claim: it asks for the output, holds it once the answer
// says it is open, and releases it afterwards; the last release closes the
// output. Claims are used on the GUI thread only.
class AudioOutputClaim {
public:
    AudioOutputClaim() = default;
    ~AudioOutputClaim();
    AudioOutputClaim(const AudioOutputClaim&) = delete;
    AudioOutputClaim& operator=(const AudioOutputClaim&) = delete;

    // Gives back what the claim holds or has asked for, then asks for the
    // output. `answered` comes later from the event loop, never from inside
    // this call: with true once the output is open and held by this claim,
    // with false when it cannot be opened (no sound card, for one).
    void request(std::function<void(bool opened)> answered);
    bool isPending() const;
    bool isHeld() const { return m_held; }
    // Closes the output when this was its last holder; withdraws a request
    // still waiting, whose answer then never comes.
    void release();

    // Why the last opening that failed could not open the output, in words
    // for the user.
    static QString lastFailure();

private:
    friend class AudioOutputOpener;

    std::function<void(bool opened)> m_answered;
    bool m_held = false;
};

// Whether the sound output opens on this machine, asked without waiting.
class AudioOutputCheck {
public:
    // Withdraws a check still waiting, then checks. `answered` comes from the
    // event loop: with an empty text when the output opened (it is released
    // at once), else with the reason it cannot.
    void start(std::function<void(const QString& failure)> answered);

private:
    AudioOutputClaim m_claim;
};

// At the program's end: waits up to `deadlineMs` for the jobs handed to the
// sound thread (the last close, for one) and says whether it ever ran. An
// output that stopped taking sound may hold a lock or a stdio buffer that
// the C library's exit would wait on for good, so after any sound the
// program ends without that clean-up.
bool FinishSoundThread(int deadlineMs);

// What the sound output tells the program of itself.
class AudioOutputReports : public QObject {
    Q_OBJECT
public:
    static AudioOutputReports& instance();

Q_SIGNALS:
    // Once in a run, on the GUI thread: the output stopped taking sound and
    // did not close within its deadline, so it was left behind (it is also
    // said on stderr). The next sound opens another.
    void givenUp(const QString& reason);
};
