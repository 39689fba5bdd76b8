/*
 * Builds the HTML of the API page's long sections by joining translated sentences with fixed
 * markup. Each function looks its sentences up through tr() under a category name as the
 * translation context, and returns a new string without keeping any state, so a call after a
 * language change gives the new language. Names, numbers and tags outside tr() are the same in
 * every language.
 */
#include "api/server/DataServerTexts.h"

#include <QCoreApplication>

namespace {

// The English text is itself the lookup key, together with the context: changing one letter or tag
// of it at a call loses the existing translations, and the English text is then shown until they
// are renewed.
QString tr(const char *context, const char *text)
{
    return QCoreApplication::translate(context, text);
}

} // namespace

namespace DataServerTexts {

// Only the paragraph on network reach depends on `exposure`; the rest is the same for both
// settings.
QString introText(ApiExposure exposure)
{
    const char *intro = "IntroCategory";
    QString text;
    text += tr(intro, "KorvantisPro software works as a server and is available for HTTP requests and WebSockets "
                      "connection.<br/><br/>This page provides live data requests - press <run>Run</run> near each command.");
    // Tags and separating spaces mostly stand outside the translated pieces, so a piece added here
    // needs its own space before and after it.
    text += QStringLiteral("<br/><br/><span class=\"http\"><strong>HTTP</strong></span> ");
    text += tr(intro, "interaction parts are marked with") + QStringLiteral(" ");
    text += QStringLiteral("<span class=\"http\">") + tr(intro, "blue outlines") + QStringLiteral("</span>.<br/>");
    // What the server does in its current setting: the local network reaches it only when asked.
    if (exposure == ApiExposure::AllInterfaces)
        text += tr(intro, "KorvantisPro is available across you local network.") + QStringLiteral(" ")
                + tr(intro, "(The advanced setting ApiListenOnAllInterfaces is on: every computer that can reach "
                            "this one can use it.)");
    else
        text += tr(intro, "KorvantisPro answers programs on this computer only: it listens on 127.0.0.1. The "
                          "advanced setting ApiListenOnAllInterfaces opens it to your local network at the next "
                          "start.");
    text += QStringLiteral("<br/>");
    text += tr(intro, "HTTP server is available at");
    // "$port" is returned as it stands; it has to be replaced with the real port before the text
    // is shown.
    text += QStringLiteral(" \"<span class=\"http\">http://127.0.0.1:$port</span>\"");
    text += QStringLiteral("<br/><br/>");
    text += QStringLiteral("<span class=\"ws\"><strong>WebSockets</strong></span> ");
    text += tr(intro, "interaction parts are marked with") + QStringLiteral(" ");
    text += QStringLiteral("<span class=\"ws\">") + tr(intro, "green outlines") + QStringLiteral("</span>.<br/>");
    text += tr(intro, "WebSocket server is available on port") + QStringLiteral(" ");
    // Unlike the HTTP port this one is written out, so it must be changed here too if the
    // WebSocket server moves to another port.
    text += QStringLiteral("\"<span class=\"ws\">1336</span>\"<br/>");
    text += tr(intro, "The server works in two modes:");
    text += QStringLiteral("<br/>- <em>JSON</em> (");
    text += tr("Generic", "e.g.");
    // The same command is shown in both forms, as a JSON object and as the bare word.
    text += QStringLiteral(" '{\"command\":\"meditation\"}') <br/>- <em>simple text</em> (");
    text += tr("Generic", "e.g.");
    text += QStringLiteral(" \"meditation\") ");
    text += tr(intro, "which");
    text += QStringLiteral(" <span class=\"httpws\">") + tr(intro, "corresponds") + QStringLiteral("</span> ");
    text += tr(intro, "to HTTP commands");
    text += QStringLiteral("<br/><br/>");
    text += tr(intro, "All commands are case insensitive (e.g. \"RAWDATA\", \"rawData\", \"RawData\").");
    text += QStringLiteral("<br/><br/>");
    text += tr(intro, "KorvantisPro server's output will be in JSON format, which will always have "
                      "<inlinecode>\"result\"</inlinecode> and <inlinecode>\"time\"</inlinecode>, where "
                      "<inlinecode>\"result\"</inlinecode> will be <inlinecode>true</inlinecode> if the command was "
                      "performed successfully.<br/>");
    // A fixed sample of a reply, not made from a real one; its line breaks and indents count only
    // if the page shows them as preformatted text.
    text += QStringLiteral("<code>{\n  \"result\": true,\n  \"time\": \"2020-10-25 10:20:30\"\n}</code>");
    return text;
}

// Only the labels go through translation. The channel counts, rates and electrode names of the
// three rows are literals, not read from a connected device, so a new channel layout needs a new
// row here.
QString deviceText()
{
    const char *device = "DeviceCategory";
    return tr(device, "Data frequency depends on the number of selected channels. For devices with higher amount of "
                      "supported channels it is possible to select less channels for greater data frequency.")
           + QStringLiteral("<br/><br/><table><tr><th>") + tr(device, "Channels") + QStringLiteral("</th><th>")
           + tr(device, "Frequency") + QStringLiteral("</th><th>") + tr(device, "Names")
           + QStringLiteral("</th></tr><tr><td>8 ") + tr(device, "channels")
           + QStringLiteral("</td><td>125 Hz</td><td>O1, P3, C3, F3, F4, C4, P4, O2</td></tr><tr><td>6 ")
           + tr(device, "channels")
           + QStringLiteral("</td><td>125 Hz</td><td>O1, T3, Fp1, Fp2, T4, O2</td></tr><tr><td>1 ")
           + tr(device, "channel") + QStringLiteral("</td><td>1000 Hz</td><td>O1</td></tr></table><br/>");
}

// The command links are put in after translation, so a translator may move %1 and %2 within the
// sentence but must keep them. The links lead to anchors on the same page, spelled as in the href.
QString storageText()
{
    const char *data = "DataCategory";
    QString first = tr(data, "All data comes channel-wise. To get channel names use the %1 command.");
    QString second = tr(data, "Data samples are stored for 'StorageTime' seconds, 10 seconds by default.'Grab...' "
                              "commands get data and clear the queue, so the next time it is called - it returns only "
                              "newly added samples.Some commands (e.g. %1 and %2) require enabled 'Data Grab Mode' in "
                              "which the software stores data for several seconds. By default this feature is off for "
                              "memory/processor optimisations.");
    first.replace(QStringLiteral("%1"),
                  QStringLiteral("\"<a class=\"cmd\" href=\"#currentDeviceInfo\">CurrentDeviceInfo</a>\""));
    second.replace(QStringLiteral("%1"), QStringLiteral("<a class=\"cmd\" href=\"#rawData\">RawData</a>"));
    // Filled in second without harm, as the link just put in for %1 contains no "%2".
    second.replace(QStringLiteral("%2"), QStringLiteral("'...<span class=\"cmd\">History</span>'"));
    return first + second;
}

// The default values are part of the translated sentences, so a changed default means a new key
// and new translations. The list items have no closing tags, which HTML allows.
QString filtersText()
{
    const char *data = "DataCategory";
    return tr(data, "Original data from the device is processing by several filters:") + QStringLiteral("<ul><li>")
           + tr(data, "Low-pass filter (LPF) - minifies occurence of signals <strong>below</strong> it's value in Hz. "
                      "Default is 40 Hz.")
           + QStringLiteral("<li>")
           + tr(data, "Hi-pass filter (HPF) - minifies occurence of signals <strong>over</strong> it's value in Hz. "
                      "Default is 2 Hz.")
           + QStringLiteral("<li>")
           + tr(data, "Band stop filter (BSF) - <strong>strictly</strong> minifies signals <strong>equal</strong> to "
                      "it's value in Hz. Default is 50 Hz.")
           + QStringLiteral("</ul>") + tr(data, "If a filter value is \"0\" - it is turned off.");
}

} // namespace DataServerTexts
