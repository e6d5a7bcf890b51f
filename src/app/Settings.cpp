/*
 * Reads and writes the options as plain lines: five 0/1 ticks, four clipboard geometry numbers,
 * then category lines with up to three flag lines. optionLines writes the flags after the
 * categories, and readOptions takes them out of the category lines wherever they appear.
 */
#include "Settings.h"

#include "platform/TextFile.h"

#include <QFileInfo>

namespace {
const QString kOnlyLostLinks = QStringLiteral("OnlyLostLinks=1");
const QString kOnlyWithContacts = QStringLiteral("OnlyWithContacts=1");
const QString kLaunchSubmitPage = QStringLiteral("LaunchSubmitPage=1");
} // namespace

void readOptions(const QString& path, Options& options) {
    if (!QFileInfo::exists(path))
        return;
    QStringList lines;
    // A missing, unreadable or shorter-than-nine-line file leaves the options untouched.
    if (!platform::readLines(path, lines) || lines.size() < 9)
        return;
    bool* ticks[5] = {&options.submittable, &options.autoLaunch, &options.autoNext, &options.warn,
                      &options.clipboard};
    // Anything other than exactly "1" reads as false.
    for (int i = 0; i < 5; ++i)
        *ticks[i] = lines[i] == QLatin1String("1");
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int v = lines[5 + i].toInt(&ok);
        // A geometry line that is not a number stops reading: earlier values are kept, and the
        // categories and flags stay as they were.
        if (!ok)
            return;
        options.clipboardGeometry[i] = v;
    }
    options.categories = lines.mid(9);
    // For example, category lines "3", "OnlyLostLinks=1" and "7" give categories [3, 7] with
    // onlyLostLinks true.
    options.onlyLostLinks = options.categories.removeAll(kOnlyLostLinks) > 0;
    options.onlyWithContacts = options.categories.removeAll(kOnlyWithContacts) > 0;
    options.launchSubmitPage = options.categories.removeAll(kLaunchSubmitPage) > 0;
}

QStringList optionLines(const Options& options) {
    QStringList lines;
    for (bool b :
         {options.submittable, options.autoLaunch, options.autoNext, options.warn, options.clipboard})
        lines << (b ? QStringLiteral("1") : QStringLiteral("0"));
    for (int v : options.clipboardGeometry)
        lines << QString::number(v);
    lines << options.categories;
    if (options.onlyLostLinks)
        lines << kOnlyLostLinks;
    if (options.onlyWithContacts)
        lines << kOnlyWithContacts;
    if (options.launchSubmitPage)
        lines << kLaunchSubmitPage;
    return lines;
}

bool writeOptions(const QString& path, const Options& options) {
    return platform::writeLines(path, optionLines(options));
}
