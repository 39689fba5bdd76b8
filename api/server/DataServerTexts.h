#pragma once

#include "api/server/ApiExposure.h"

#include <QString>

// The long section texts of the API reference page, translated.
namespace DataServerTexts {
// The introduction; what it says about reaching the server follows `exposure`.
QString introText(ApiExposure exposure);
QString deviceText();
QString storageText();
QString filtersText();
}
