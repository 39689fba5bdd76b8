#pragma once

#include "common/TestSupport.h"

#include <QByteArray>
#include <QMap>
#include <QPair>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtMath>

#include <cstring>

// Hands float arrays and parameters to a reference script of tests/reference (through
// signal_io.py: key=value arguments, @name:count arrays as float32 on stdin) and reads back its
// "name value" lines.
namespace SignalReference {

struct Reply {
    bool ok = false;
    QString error;
    QMap<QString, double> values;
    double operator[](const QString &name) const { return values.value(name, qQNaN()); }
};

using Arrays = QList<QPair<QString, QVector<float>>>;

inline Reply ask(const QString &script, const QStringList &parameters, const Arrays &arrays = {})
{
    QStringList arguments = parameters;
    QByteArray input;
    for (const auto &array : arrays) {
        arguments << QStringLiteral("@%1:%2").arg(array.first).arg(array.second.size());
        input.append(reinterpret_cast<const char *>(array.second.constData()),
                     int(array.second.size() * sizeof(float)));
    }
    const TestSupport::ProcessResult result = TestSupport::runReference(script, arguments, input);
    Reply reply;
    if (result.exitCode != 0) {
        reply.error = QString::fromUtf8(result.err);
        return reply;
    }
    for (const QByteArray &line : result.out.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() == 2)
            reply.values.insert(QString::fromUtf8(words[0]), words[1].toDouble());
    }
    reply.ok = true;
    return reply;
}

// A test signal: a DC offset, sines at the given frequencies and noise, all in microvolts.
inline QVector<float> testSignal(int count, float sampleRate, const QVector<float> &frequencies,
                                 quint32 seed = 7, float offset = 30.0f)
{
    QRandomGenerator random(seed);
    QVector<float> signal(count);
    for (int i = 0; i < count; ++i) {
        double v = offset + 20.0 * (random.generateDouble() - 0.5);
        for (float f : frequencies)
            v += 10.0 * qSin(2.0 * M_PI * f * i / sampleRate);
        signal[i] = float(v);
    }
    return signal;
}

inline QVector<float> impulse(int count)
{
    QVector<float> x(count, 0.0f);
    if (count > 0)
        x[0] = 1.0f;
    return x;
}

inline float maxAbs(const QVector<float> &values)
{
    float m = 0.0f;
    for (float v : values)
        m = qMax(m, qAbs(v));
    return m;
}

} // namespace SignalReference
