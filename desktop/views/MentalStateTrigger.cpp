#include "desktop/views/MentalStateTrigger.h"

MentalStateTrigger &MentalStateTrigger::shared()
{
    static MentalStateTrigger trigger;
    return trigger;
}

bool MentalStateTrigger::recognise(int state, int amount, bool acceptRepeat)
{
    m_run.append(state);
    if (m_run.size() < amount)
        return false;
    int inARow = 0;
    for (int i = m_run.size() - 1; i >= 0 && m_run.at(i) == state; --i)
        ++inARow;
    if (inARow < amount || state == m_lastTriggered)
        return false;
    m_lastTriggered = acceptRepeat ? -1 : state;
    m_run.clear();
    return true;
}

void MentalStateTrigger::clear()
{
    m_run.clear();
    m_lastTriggered = 0;
}
