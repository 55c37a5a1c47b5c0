#pragma once

#include <QObject>
#include <QTimer>

struct Mix_Chunk;

// The system beep: one short tone that returns at once.
class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void beep() = 0;
};

// A beep synthesised in memory and played on the sound output, so that it
// sounds where no X bell exists. The output stays open while beeps follow
// each other and is released soon after the last one.
class SystemBeeper : public QObject, public Beeper {
    Q_OBJECT
public:
    SystemBeeper();
    ~SystemBeeper() override;

    void beep() override;

private:
    void releaseOutput();

    Mix_Chunk* m_tone = nullptr;
    QTimer m_releaseTimer;
};
