#pragma once

#include <QString>

// Identification fields of an EDF+ header. Gender: 0 male, 1 female (the reader reports 0 for a
// header gender beginning with "M"; the writer translates to the library's own coding).
struct PatientInfo
{
    int gender = 0;
    int birthYear = 0;
    int birthMonth = 0;
    int birthDay = 0;
    QString patientName;
    QString equipment;
};
