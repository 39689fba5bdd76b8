#pragma once

#include <QObject>
#include <QVector>

// One-call filtering of a sample vector.
class DataFilterTool : public QObject
{
    Q_OBJECT
public:
    explicit DataFilterTool(QObject *parent = nullptr);

    // The data through a notch (band-stop, 1 Hz wide) at `notch`, a Butterworth low-pass and then
    // a high-pass (order 4), each only when its frequency is above 0. The input is not changed;
    // with nothing above 0 the result equals it.
    static QVector<float> process(const QVector<float> &data, double samplingRate, float lowPass,
                                  float highPass, float notch);
};
