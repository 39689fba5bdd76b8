/*
 * Counts equal recognitions in a row and decides which one triggers.
 */
#include "desktop/views/MentalStateTrigger.h"

MentalStateTrigger &MentalStateTrigger::shared()
{
    static MentalStateTrigger trigger;
    return trigger;
}

bool MentalStateTrigger::recognise(int state, int amount, bool acceptRepeat)
{
    if (m_streakLength > 0 && state == m_streakState) {
        ++m_streakLength;
    } else {
        m_streakState = state;
        m_streakLength = 1;
    }
    if (m_streakLength < amount || state == m_lastTriggered)
        return false;
    // No state is -1, so the same one may trigger again; otherwise the stored state stays blocked
    // until another triggers.
    m_lastTriggered = acceptRepeat ? -1 : state;
    m_streakLength = 0;
    return true;
}

void MentalStateTrigger::clear()
{
    m_streakLength = 0;
    m_lastTriggered = 0;
}
