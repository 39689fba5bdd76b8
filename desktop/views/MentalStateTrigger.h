#pragma once

// When a recognised state runs its action: once it was recognised `amount` times in a row, and,
// unless repeats are accepted, only when another state triggered since its own last trigger. The
// program keeps one bookkeeping for every page (shared()), so it survives recognition sessions and
// windows; only a trigger starts the count anew.
class MentalStateTrigger
{
public:
    static MentalStateTrigger &shared();

    // Counts one recognition; true when it triggers the state's action.
    bool recognise(int state, int amount, bool acceptRepeat);
    void clear();

private:
    // The newest recognitions in a row since the last trigger: their state and how many.
    int m_streakState = 0;
    int m_streakLength = 0;
    int m_lastTriggered = 0;
};
