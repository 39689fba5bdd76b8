#pragma once

#include "toolkit/helpers/NList.h"

#include <QList>
#include <QPoint>
#include <QVector>

#include <vector>

// Stateless numeric helpers over Qt and standard containers. Containers passed by reference are
// left unchanged unless the name says "Inplace".

// Means; 0 for an empty container. The int form truncates toward zero.
int average(const QVector<int> &values);
float average(const QVector<float> &values);
float average(const std::vector<float> &values);
double average(const QVector<double> &values);
double average(const std::vector<double> &values);

QVector<float> convertVectorDoubleToFloat(const QVector<double> &values);
QVector<double> convertVectorFloatToDouble(const QVector<float> &values);
std::vector<float> stdVectorDoubleToFloat(const std::vector<double> &values);

// Clamps value into [min, max]; a NaN value comes back unchanged.
int limit(int value, int min, int max);
double limit(double value, double min, double max);
float limit(float value, float min, float max);

QPoint deltaPoint(const QPoint &a, const QPoint &b);
double distance(const QPoint &a, const QPoint &b);
double distanceX(const QPoint &a, const QPoint &b);
double distanceY(const QPoint &a, const QPoint &b);

// Angles in degrees moved by whole turns into [-180, 180], [0, 360] or [min, max]. A value that
// comes from above stops at the upper edge, one from below at the lower edge (540 -> 180 and
// 720 -> 360). An infinite or NaN angle has no direction and gives NaN.
double limitAngle180(double angle);
double limitAngle360(double angle);
double limitAngle(double angle, double min, double max);

// Mean, variance (divided by n - 1) and standard deviation; all 0 for an empty list, the
// variance and deviation of a single value are NaN.
void m_d_cko(const QList<float> &values, float *mean, float *variance, float *deviation);
void m_d_cko(const QList<double> &values, double *mean, double *variance, double *deviation);

// The middle value (mean of the two middle ones for an even count); 0 for an empty vector.
float median(QVector<float> values);
float median(std::vector<float> values);
double median(QVector<double> values);
double median(std::vector<double> values);
// Median of values[index - halfWidth .. index + halfWidth]; 0 when that window leaves the vector.
double medianParams(const QVector<double> &values, unsigned index, unsigned halfWidth);

QPoint middlePoint(const QPoint &a, const QPoint &b);
// Mean of the points, truncated toward zero; (0, 0) for no points.
QPoint middlePoint(const QList<QPoint> &points);
QPoint middlePoint(const NList<QPoint> &points);

// Smallest and largest element; an empty container leaves min and max as they were.
template <typename Container, typename T>
void minmax(const Container &values, T &min, T &max)
{
    auto it = values.begin();
    if (it == values.end())
        return;
    min = *it;
    max = *it;
    for (++it; it != values.end(); ++it) {
        if (*it < min)
            min = *it;
        if (*it > max)
            max = *it;
    }
}

QVector<float> multiplyVector(const QVector<float> &values, float k);
QVector<double> multiplyVector(const QVector<double> &values, double k);
void multiplyVectorInplace(QVector<float> &values, float k);
void multiplyVectorInplace(QVector<double> &values, double k);

// x to the n-th power; x^0 is 1.
double powerInt(double x, unsigned n);

// Moving mean over `width` values: result[i] is the mean of values[i .. i + width - 1], the last
// width - 1 places repeat the last full mean. A width below 2, or a vector of width values or
// fewer, gives a copy.
QVector<int> smoothenVector(const QVector<int> &values, int width);
QVector<float> smoothenVector(const QVector<float> &values, int width);
QVector<double> smoothenVector(const QVector<double> &values, int width);
