#pragma once

#include <QObject>
#include <QString>
#include <QVector>

// The one filter interface: a filter is designed for one sample rate, keeps its own state and
// filters one sample at a time. The Process overloads run it over arrays in index order, so the
// state carries over from one call to the next.
class AbstractFilter : public QObject
{
    Q_OBJECT
public:
    enum FilterTypeEnum { LowPass = 0, HighPass = 1, BandPass = 2, BandStop = 3, OtherType = 4 };
    Q_ENUM(FilterTypeEnum)
    enum ImpulseResponseEnum { FiniteImpulseResponse = 0, InfiniteImpulseResponse = 1 };
    Q_ENUM(ImpulseResponseEnum)

    AbstractFilter(FilterTypeEnum type, ImpulseResponseEnum kind, QString name,
                   QObject *parent = nullptr);

    // True when a filter at this frequency acts on samples of this rate: between 0 and half the
    // rate (beyond it a design would act on an alias of the frequency). Filters outside pass
    // samples through unfiltered.
    static bool frequencyInRange(float frequency, float sampleRate);

    ImpulseResponseEnum impulseResponse() const { return m_kind; }
    QString name() const { return m_name; }

    // out[i] = InternalProcess(in[i]) for i < n.
    void Process(float *in, float *out, int n);
    // In place, i < n.
    void Process(float *data, int n);
    // In place on data[0], data[stride], ... data[(n - 1) * stride]: one channel of an
    // interleaved block.
    void Process(float *data, int n, int stride);
    // n < 0 means the whole of `in`; an empty `out` is first sized to n zeros.
    void Process(QVector<float> *in, QVector<float> *out, int n);
    // In place; n < 0 means the whole vector.
    void Process(QVector<float> *data, int n);

public slots:
    virtual void Reset() = 0;
    virtual float InternalProcess(float x) = 0;

protected:
    // Filters data[0], data[stride], ... data[(n - 1) * stride] in place, in index order. Every
    // Process overload ends here; filters override it to run their per-sample step in one
    // loop instead of a virtual call per sample.
    virtual void processInPlace(float *data, int n, int stride);

    // A filter that cannot be designed for its arguments passes samples through; this says so
    // on the console once, when it is built.
    void reportPassThrough(const QString &reason) const;
    // frequencyInRange; otherwise says so with reportPassThrough.
    bool frequencyUsable(float frequency, float sampleRate) const;

private:
    ImpulseResponseEnum m_kind;
    QString m_name;
};
