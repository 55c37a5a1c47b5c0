#pragma once

#include <functional>

// The sound output is opened only while something plays, so that the idle
// program holds no audio device. Opening it can take seconds (a sound server
// slow to answer, a device that makes the caller wait), and an alarm window
// must stay drawn and answer clicks meanwhile, so the output is opened on a
// thread of its own and the answer comes back to the GUI thread.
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

private:
    friend class AudioOutputOpener;

    std::function<void(bool opened)> m_answered;
    bool m_held = false;
};
