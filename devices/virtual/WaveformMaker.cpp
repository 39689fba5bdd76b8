/*
 * Computes blocks of test signal, one vector of samples per channel, for the waveform type asked
 * for. make picks the method; each starts from a zeroed block and fills it channel by channel.
 * What must continue into the next block lives in members: one sample counter shared by the sine
 * channels, a position per channel for saw and meander, and the random generator. Successive calls
 * therefore join up without gaps, and their order matters.
 */
#include "devices/virtual/WaveformMaker.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr double TwoPi = 6.283185307179586;
// The sine's sample counter starts again from 0 before it leaves the signed range.
constexpr quint32 SineCounterLimit = 0x7FFFFFFF;

float channelFrequency(const WaveformParameters &parameters, int channel)
{
    return parameters.baseFrequency + float(channel) * parameters.frequencyIncrement;
}

// Samples in one period of the saw and of each meander level, at least 2. A channel without a
// positive frequency, or with a period beyond counting, has none and stays flat at 0.
std::optional<int> periodSamples(float rate, float frequency)
{
    // The negated test also turns away NaN, which a plain "frequency <= 0" would let through.
    if (!(frequency > 0))
        return std::nullopt;
    const float period = rate / frequency;
    if (period < 2.0f)
        return 2;
    // From 2^31 on the conversion to int would be undefined; a NaN period ends here too.
    if (!(period < 2147483648.0f))
        return std::nullopt;
    // The fraction is dropped: 125 / 10 = 12.5 gives 12 samples, so the saw then repeats at about
    // 10.4 Hz, not 10.
    return int(period);
}

WaveformMaker::Block emptyBlock(const WaveformParameters &parameters, int samples)
{
    // Negative counts become 0. The zero fill matters, since saw and meander skip a channel
    // without a period and leave it as it is here.
    return WaveformMaker::Block(std::max(0, parameters.channels),
                                QVector<float>(std::max(0, samples), 0.0f));
}

} // namespace

WaveformMaker::Block WaveformMaker::make(GeneratorSignal::GeneratorType type,
                                         const WaveformParameters &parameters, int samples)
{
    switch (type) {
    case GeneratorSignal::Sine:
    case GeneratorSignal::DoubleSine:
    case GeneratorSignal::ModulatedSine:
        return sine(parameters, samples);
    case GeneratorSignal::Saw:
        return saw(parameters, samples);
    case GeneratorSignal::Random:
        return random(parameters, samples);
    case GeneratorSignal::Meander:
        return meander(parameters, samples);
    }
    // Reached by a value that matches no case; the block then has no channels and no state
    // advances.
    return {};
}

WaveformMaker::Block WaveformMaker::sine(const WaveformParameters &parameters, int samples)
{
    Block block = emptyBlock(parameters, samples);
    const double step = TwoPi / parameters.rate;
    for (int c = 0; c < block.size(); ++c) {
        const double frequency = channelFrequency(parameters, c);
        const double second =
            parameters.secondFrequency + float(c) * parameters.frequencyIncrement;
        QVector<float> &channel = block[c];
        for (int i = 0; i < channel.size(); ++i) {
            const double t = (double(counter) + i) * step;
            double s = std::sin(frequency * t);
            // The parameters, not the type, choose the variant, and a second frequency takes
            // precedence over modulation. The sum of two sines can reach twice the amplitude.
            if (parameters.secondFrequency > 0)
                s += std::sin(second * t);
            else if (parameters.modulationFrequency > 0)
                s *= std::fabs(std::sin(double(parameters.modulationFrequency) * t));
            channel[i] = float(s * parameters.amplitude);
        }
    }
    // Advanced once per block, after the channels are done, so that all of them share the same
    // time: after 25 samples the next block starts at t = 25 * step.
    counter += quint32(std::max(0, samples));
    if (counter >= SineCounterLimit)
        counter = 0;
    return block;
}

WaveformMaker::Block WaveformMaker::saw(const WaveformParameters &parameters, int samples)
{
    Block block = emptyBlock(parameters, samples);
    // A changed channel count, like the first call, restarts every channel at 0; it also keeps the
    // index below in range.
    if (sawPositions.size() != block.size())
        sawPositions = QVector<int>(block.size(), 0);
    for (int c = 0; c < block.size(); ++c) {
        const std::optional<int> period = periodSamples(parameters.rate, channelFrequency(parameters, c));
        if (!period)
            continue;
        int &position = sawPositions[c];
        // A period shortened while running starts over rather than ramping on past the top.
        if (position >= *period)
            position = 0;
        for (float &sample : block[c]) {
            // With amplitude 250 and a period of 12, position 11 gives about 229.2 and the next
            // sample is 0 again.
            sample = float(position) * parameters.amplitude / float(*period);
            if (++position == *period)
                position = 0;
        }
    }
    return block;
}

WaveformMaker::Block WaveformMaker::random(const WaveformParameters &parameters, int samples)
{
    Block block = emptyBlock(parameters, samples);
    for (QVector<float> &channel : block) {
        for (float &sample : channel)
            sample = randomFloat(-parameters.amplitude, parameters.amplitude);
    }
    return block;
}

WaveformMaker::Block WaveformMaker::meander(const WaveformParameters &parameters, int samples)
{
    Block block = emptyBlock(parameters, samples);
    // Counters and levels are reset together, so each channel begins with a full stretch at 0.
    if (meanderCounters.size() != block.size() || meanderLevels.size() != block.size()) {
        meanderCounters = QVector<int>(block.size(), 0);
        meanderLevels = QVector<bool>(block.size(), false);
    }
    for (int c = 0; c < block.size(); ++c) {
        const std::optional<int> period = periodSamples(parameters.rate, channelFrequency(parameters, c));
        if (!period)
            continue;
        int &position = meanderCounters[c];
        // A level already held longer than a shortened period flips now rather than never.
        if (position >= *period) {
            position = 0;
            meanderLevels[c] = !meanderLevels[c];
        }
        for (float &sample : block[c]) {
            sample = meanderLevels[c] ? parameters.amplitude : 0.0f;
            // The period is the length of one level: at 12 samples a full low and high cycle takes
            // 24.
            if (++position == *period) {
                position = 0;
                meanderLevels[c] = !meanderLevels[c];
            }
        }
    }
    return block;
}

float WaveformMaker::randomFloat(float min, float max)
{
    // Computed in double so that max - min cannot overflow for large float bounds.
    return float(double(min) + (double(max) - double(min)) * randomGenerator.generateDouble());
}
