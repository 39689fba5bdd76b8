#pragma once

#include "records/GeneralDataProvider.h"

#include <memory>

class EDFReader;

// Serves one EDF or BDF file, and can filter and scale the whole file offline: applyFilters
// writes a processed copy beside the file (same kind, ".temp.<suffix>" appended) and serves
// samples from it; saveChanges puts the copy in place of the file or under a new name. The
// header values (rate, duration, channels, prefilters) always describe the file itself.
class EDFDataProvider : public GeneralDataProvider
{
    Q_OBJECT
public:
    // Opens the file at once; a file that cannot be opened leaves the provider invalid for good
    // (debug line "INVALID FILE").
    explicit EDFDataProvider(const QString &path, QObject *parent = nullptr);
    // Removes a copy that was not saved.
    ~EDFDataProvider() override;

    bool isValid() const override { return m_valid; }
    float getSamplingRate() const override;
    float getDurationSeconds() const override; // whole seconds
    int getDurationSamples() const override;
    int getChannelCount() const override;
    QStringList getChannelNames() const override;
    QStringList getChannelTypes() const override; // "EEG" for every channel
    QMap<QString, float> getPrefilters() const;

    // From the copy while filtered, else from the file; never beyond the source's end, and
    // empty when nothing is left from start on.
    QVector<float> getSingleChannelDataSamples(uint channel, uint start, int count) override;
    // Annotation onset in seconds to its trimmed text; a later annotation at the same onset wins.
    QMap<double, QString> getMarkers() override;

    bool reopenFile();
    void closeFile();

    // Filtered when a cut-off is above 0 or the gain is not exactly 1.
    bool isFiltered() const;
    // Writes the copy: each channel through high-pass, low-pass (Butterworth, order 4) and
    // band-stop (notch, 1 Hz wide), each only when its frequency is above 0, after scaling by
    // the gain. The copy carries the file's annotations and patient fields, and its prefilter
    // text adds "HP2", "LP2" and "BS2". All values 0 and a gain of 1 drop the copy instead.
    void applyFilters(double highPass, double lowPass, double bandStop, double gain);
    // Puts the copy in place of the file (empty newPath) or at newPath, replacing what is there
    // in one step; on failure nothing at the target changes and the copy stays. Both readers are
    // closed first and stay closed; reopenFile then opens the saved file.
    bool saveChanges(const QString &newPath = QString());

    QString path() const { return m_path; }
    QString copyPath() const { return m_copyPath; }

private:
    EDFReader *source() const;
    void dropCopy();
    void writeCopy(const QMap<QString, float> &prefilters);

    std::unique_ptr<EDFReader> m_reader;
    std::unique_ptr<EDFReader> m_copyReader;
    bool m_valid = false;
    QString m_path;
    QString m_copyPath;
    double m_lowPass = 0;
    double m_highPass = 0;
    double m_bandStop = 0;
    double m_gain = 1.0;
};
