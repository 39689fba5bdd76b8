#pragma once

// The samples the recording child feeds: whole microvolts, different in every channel and
// sample, so that a shifted, dropped or swapped sample shows.
namespace RecordedSignal {

constexpr int Rate = 125;
constexpr int BlockSamples = 25; // 200 ms
constexpr int Channels = 2;
// Within a second, as a real clock starts a record: the files' onsets then carry its fraction.
constexpr long long StartMs = 1709296205287LL;
// Fed samples after which the record pauses for PauseMs (no samples), then continues.
constexpr int PauseAfterSamples = 3 * Rate;
constexpr int PauseMs = 2000;
// Fed samples after which the filters are set again (to none, as before): a mark in both files.
constexpr int FilterChangeAfterSamples = 2 * Rate;

inline float value(int channel, long long sample)
{
    return float((sample * 37 + channel * 501) % 1601 - 800);
}

} // namespace RecordedSignal
