#pragma once
#include <QList>

// When a recognised state runs its action: once it was recognised `amount` times in a row, and,
// unless repeats are accepted, only when another state triggered since its own last trigger. The
// program keeps one bookkeeping for every page (shared()), so it survives recognition sessions and
// windows; only a trigger empties the run.
class MentalStateTrigger
{
public:
    static MentalStateTrigger &shared();

    // Counts one recognition; true when it triggers the state's action.
    bool recognise(int state, int amount, bool acceptRepeat);
    void clear();

    QList<int> run() const { return m_run; }
    int lastTriggered() const { return m_lastTriggered; }

private:
    QList<int> m_run;
    int m_lastTriggered = 0;
};
