/*
 * Computes statistics, limits and simple geometry for numbers, vectors and points, with no state
 * kept between calls. Templates in the unnamed namespace hold the shared algorithms, and overloads
 * for Qt and standard containers hand their data to them, so a change there reaches several public
 * functions at once. Averages and medians of empty input are 0, not an error. The median functions
 * take their container by value, because finding the middle reorders the elements.
 */
#include "toolkit/helpers/NumericHelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace {

template <typename Container>
double sumOf(const Container &values)
{
    double sum = 0.0;
    for (const auto value : values)
        sum += value;
    return sum;
}

// Single precision, each element divided before adding.
template <typename Container>
float averageFloat(const Container &values)
{
    if (values.empty())
        return 0.0f;
    // Dividing first keeps the running sum within float range: two values of 3e38 would add up to
    // infinity, while 1.5e38 + 1.5e38 still fits.
    const float count = float(values.size());
    float sum = 0.0f;
    for (const float value : values)
        sum += value / count;
    return sum;
}

template <typename Container>
double averageDouble(const Container &values)
{
    return values.empty() ? 0.0 : sumOf(values) / double(values.size());
}

// Sorts only as far as needed: the upper middle element in place, the lower one the largest of
// the half before it.
template <typename T>
T medianOf(T *first, T *last)
{
    const auto count = last - first;
    if (count <= 0)
        return T(0);
    // For 5, 1, 4, 2 this is index 2, which receives the 4 with 1 and 2 in front of it. The lower
    // middle is then 2 and the median 3.
    T *upper = first + count / 2;
    std::nth_element(first, upper, last);
    if (count % 2 == 1)
        return *upper;
    // nth_element leaves nothing larger than *upper in front of it, so the largest element there
    // is its neighbour in sorted order.
    const T lower = *std::max_element(first, upper);
    return (lower + *upper) / T(2);
}

template <typename T>
void moments(const QList<T> &values, T *mean, T *variance, T *deviation)
{
    // All three results are written on every path, so none of the pointers may be null.
    if (values.isEmpty()) {
        *mean = *variance = *deviation = T(0);
        return;
    }
    T sum = 0;
    for (const T value : values)
        sum += value;
    const T m = sum / T(values.size());
    // A second pass, since the mean must be known first. For 1, 2, 3 the mean is 2, the squares
    // add up to 2, and dividing by n - 1 gives a variance of 1.
    T squares = 0;
    for (const T value : values)
        squares += (value - m) * (value - m);
    // n - 1 of a single value is 0: 0 / 0 gives the NaN that an undefined spread deserves.
    const T v = squares / T(values.size() - 1);
    *mean = m;
    *variance = v;
    *deviation = std::sqrt(v);
}

// Moving mean with a running sum; Sum is wide enough to hold the sum of `width` values exactly
// for ints and with double precision for floats.
template <typename T, typename Sum>
QVector<T> movingMean(const QVector<T> &values, int width)
{
    const int n = values.size();
    // A width below 2 changes nothing, and a list no longer than the window is returned as it is,
    // not averaged.
    if (width < 2 || n <= width)
        return values;
    QVector<T> result(n);
    Sum sum = 0;
    for (int i = 0; i < width; ++i)
        sum += values[i];
    // The window looks ahead from its element and is not centred on it. For 1, 2, 3, 4, 5 and
    // width 3 the last full window starts at index 2, and the result is 2, 3, 4, 4, 4.
    const int lastStart = n - width;
    for (int i = 0;; ++i) {
        // Integer means are cut towards zero. The others are rounded to T before the division, so
        // a float result comes from a float division.
        if constexpr (std::is_integral<T>::value)
            result[i] = T(sum / width);
        else
            result[i] = T(sum) / T(width);
        // Leaving before the update matters: at the last start, i + width equals n and would read
        // past the end.
        if (i == lastStart)
            break;
        sum += Sum(values[i + width]) - Sum(values[i]);
    }
    // The last width - 1 elements have no full window of their own and repeat the last mean.
    std::fill(result.begin() + lastStart + 1, result.end(), result[lastStart]);
    return result;
}

// Brings an angle coming from above `max` down by whole turns, stopping at `max` itself.
double fromAbove(double angle, double max)
{
    // With max 180, an angle of 190 leaves 10 and becomes -170, while 540 leaves 0 and becomes
    // 180. The result lies above max - 360 and never above max.
    const double over = std::fmod(angle - max, 360.0);
    return over == 0.0 ? max : max - 360.0 + over;
}

double fromBelow(double angle, double min)
{
    // The mirror case: with min -180, an angle of -190 leaves 10 and becomes 170, while -540
    // becomes -180.
    const double under = std::fmod(min - angle, 360.0);
    return under == 0.0 ? min : min + 360.0 - under;
}

} // namespace

int average(const QVector<int> &values)
{
    if (values.isEmpty())
        return 0;
    // A 64-bit sum: a 32-bit one overflows long before the mean of ints leaves their range.
    qint64 sum = 0;
    for (const int value : values)
        sum += value;
    // The division cuts towards zero: 1 and 2 give 1, -1 and -2 give -1.
    return int(sum / values.size());
}

float average(const QVector<float> &values) { return averageFloat(values); }
float average(const std::vector<float> &values) { return averageFloat(values); }
double average(const QVector<double> &values) { return averageDouble(values); }
double average(const std::vector<double> &values) { return averageDouble(values); }

QVector<float> convertVectorDoubleToFloat(const QVector<double> &values)
{
    QVector<float> result(values.size());
    std::transform(values.begin(), values.end(), result.begin(), [](double v) { return float(v); });
    return result;
}

QVector<double> convertVectorFloatToDouble(const QVector<float> &values)
{
    QVector<double> result(values.size());
    std::copy(values.begin(), values.end(), result.begin());
    return result;
}

std::vector<float> stdVectorDoubleToFloat(const std::vector<double> &values)
{
    std::vector<float> result(values.size());
    std::transform(values.begin(), values.end(), result.begin(), [](double v) { return float(v); });
    return result;
}

int limit(int value, int min, int max)
{
    if (value < min)
        return min;
    return std::min(value, max);
}

double limit(double value, double min, double max)
{
    // A NaN fails both comparisons and is returned unchanged; the float version behaves the same.
    if (min > value)
        return min;
    if (value > max)
        return max;
    return value;
}

float limit(float value, float min, float max)
{
    if (min > value)
        return min;
    if (value > max)
        return max;
    return value;
}

QPoint deltaPoint(const QPoint &a, const QPoint &b)
{
    return QPoint(a.x() - b.x(), a.y() - b.y());
}

double distance(const QPoint &a, const QPoint &b)
{
    // In double, so far-apart points do not overflow the squares.
    const double dx = double(a.x()) - double(b.x());
    const double dy = double(a.y()) - double(b.y());
    return std::sqrt(dx * dx + dy * dy);
}

double distanceX(const QPoint &a, const QPoint &b)
{
    return std::abs(double(a.x()) - double(b.x()));
}

double distanceY(const QPoint &a, const QPoint &b)
{
    return std::abs(double(a.y()) - double(b.y()));
}

double limitAngle(double angle, double min, double max)
{
    // Infinity has no place on the circle, so it gives NaN just as NaN does. Finite angles move by
    // whole turns only, so the result is sure to lie within [min, max] when that range spans at
    // least 360 degrees. Both ends are kept: -180 and 180 each stay as they are in
    // limitAngle180().
    if (!std::isfinite(angle))
        return std::numeric_limits<double>::quiet_NaN();
    // fmod instead of a loop of whole turns: exact, and quick for any size of angle.
    if (angle < min)
        return fromBelow(angle, min);
    if (angle > max)
        return fromAbove(angle, max);
    return angle;
}

double limitAngle180(double angle) { return limitAngle(angle, -180.0, 180.0); }
double limitAngle360(double angle) { return limitAngle(angle, 0.0, 360.0); }

void m_d_cko(const QList<float> &values, float *mean, float *variance, float *deviation)
{
    moments(values, mean, variance, deviation);
}

void m_d_cko(const QList<double> &values, double *mean, double *variance, double *deviation)
{
    moments(values, mean, variance, deviation);
}

float median(QVector<float> values) { return medianOf(values.data(), values.data() + values.size()); }
float median(std::vector<float> values) { return medianOf(values.data(), values.data() + values.size()); }
double median(QVector<double> values) { return medianOf(values.data(), values.data() + values.size()); }
double median(std::vector<double> values) { return medianOf(values.data(), values.data() + values.size()); }

double medianParams(const QVector<double> &values, unsigned index, unsigned halfWidth)
{
    // Signed 64-bit values let an index smaller than halfWidth go below zero instead of wrapping
    // around: index 1 with halfWidth 2 gives -1 and the result 0.0. A window that does not fit is
    // never shortened.
    const qint64 first = qint64(index) - qint64(halfWidth);
    const qint64 last = qint64(index) + qint64(halfWidth);
    if (first < 0 || last >= values.size())
        return 0.0;
    // `last` belongs to the window, hence the + 1. The copy holds 2 * halfWidth + 1 values, an odd
    // number, so the median is one of them, and the caller's order is not disturbed.
    std::vector<double> window(values.begin() + first, values.begin() + last + 1);
    return medianOf(window.data(), window.data() + window.size());
}

QPoint middlePoint(const QPoint &a, const QPoint &b)
{
    return QPoint((a.x() + b.x()) / 2, (a.y() + b.y()) / 2);
}

QPoint middlePoint(const QList<QPoint> &points)
{
    if (points.isEmpty())
        return QPoint();
    // Summing in double keeps long lists from overflowing an int. The conversion at the end drops
    // the fraction.
    double x = 0.0;
    double y = 0.0;
    for (const QPoint &point : points) {
        x += point.x();
        y += point.y();
    }
    return QPoint(int(x / points.size()), int(y / points.size()));
}

QPoint middlePoint(const NList<QPoint> &points)
{
    // Without the cast, the call would pick this same overload again and never end.
    return middlePoint(static_cast<const QList<QPoint> &>(points));
}

QVector<float> multiplyVector(const QVector<float> &values, float k)
{
    QVector<float> result = values;
    multiplyVectorInplace(result, k);
    return result;
}

QVector<double> multiplyVector(const QVector<double> &values, double k)
{
    QVector<double> result = values;
    multiplyVectorInplace(result, k);
    return result;
}

void multiplyVectorInplace(QVector<float> &values, float k)
{
    for (float &value : values)
        value *= k;
}

void multiplyVectorInplace(QVector<double> &values, double k)
{
    for (double &value : values)
        value *= k;
}

double powerInt(double x, unsigned n)
{
    // Squaring: n can be large, and x^0 is 1 like any power with exponent 0.
    double result = 1.0;
    double base = x;
    while (n > 0) {
        // For 3 to the power 5, binary 101, the first round sets the result to 3, the second only
        // squares the base to 81, and the third gives 3 * 81 = 243.
        if (n & 1u)
            result *= base;
        base *= base;
        n >>= 1;
    }
    return result;
}

// The template arguments are spelled out because Sum appears in no parameter and cannot be
// deduced.
QVector<int> smoothenVector(const QVector<int> &values, int width) { return movingMean<int, qint64>(values, width); }
QVector<float> smoothenVector(const QVector<float> &values, int width) { return movingMean<float, double>(values, width); }
QVector<double> smoothenVector(const QVector<double> &values, int width)
{
    return movingMean<double, double>(values, width);
}
