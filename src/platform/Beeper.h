#pragma once

#include "AudioOutput.h"

#include <QObject>
#include <QTimer>

#include <memory>

// The system beep: one short tone that returns at once.
class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void beep() = 0;
    // A beep still waiting for the sound output to open will not sound:
    // the beeps it belonged to are over. One that never waits has none.
    virtual void cancelWaitingBeep() {}
};

// A beep synthesised in memory and played on the sound output, so that it
// sounds where no X bell exists. The output stays open while beeps follow
// each other and is released soon after the last one. While the output
// opens, the beeps asked for meanwhile are one beep, which sounds once it
// has opened.
class SystemBeeper : public QObject, public Beeper {
    Q_OBJECT
public:
    SystemBeeper();
    ~SystemBeeper() override;

    void beep() override;
    void cancelWaitingBeep() override;

private:
    void outputAnswered(bool opened);
    void playTone();
    void releaseOutput();

    struct Tone;  // what the sound thread holds

    AudioOutputClaim m_output;
    std::shared_ptr<Tone> m_tone;
    bool m_toneLoaded = false;
    QTimer m_releaseTimer;
};
