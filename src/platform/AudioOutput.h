#pragma once

// The sound output is opened only while something plays, so that the idle
// program holds no audio device. Each user acquires it before playing and
// releases it afterwards; the last release closes it.

// False when no output could be opened (no sound card, for one).
bool AcquireAudioOutput();
void ReleaseAudioOutput();
