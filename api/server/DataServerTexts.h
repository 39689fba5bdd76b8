#pragma once

#include <QString>

// The long section texts of the API reference page, translated.
namespace DataServerTexts {
QString introText();
QString deviceText();
QString storageText();
QString filtersText();
}
