/*
 * Builds icons from SVG files compiled into the resources under :/icons/16, 32 and 64. commandIcon
 * maps a control name to a picture name through a fixed table and hands it to themeIcon. A missing
 * file yields a null QIcon rather than a partly filled one.
 */
#include "Icons.h"

#include <QFile>
#include <QHash>

namespace platform {

QIcon themeIcon(const QString& name) {
    const QString small = QStringLiteral(":/icons/16/") + name + QStringLiteral(".svg");
    const QString large = QStringLiteral(":/icons/32/") + name + QStringLiteral(".svg");
    // Both sizes must exist, or the result is a null icon that callers can test with isNull(); an
    // icon is never built from one drawing alone.
    if (!QFile::exists(small) || !QFile::exists(large))
        return QIcon();
    QIcon icon;
    // Registering each file with its size lets QIcon pick the 16 px drawing for small places and
    // the 32 px one for larger ones.
    icon.addFile(small, QSize(16, 16));
    icon.addFile(large, QSize(32, 32));
    return icon;
}

QIcon messageIcon(const QString& name) {
    const QString file = QStringLiteral(":/icons/64/") + name + QStringLiteral(".svg");
    // Unlike themeIcon, one drawing only; QIcon scales it to whatever pixmap size a message box
    // asks for, such as 48 px.
    return QFile::exists(file) ? QIcon(file) : QIcon();
}

QIcon commandIcon(const QString& controlName) {
    // Built once on first call. Several controls may share a picture, e.g. dxConnection and
    // dxBarLargeButton5 both map to "globe".
    static const QHash<QString, QString> names{
        {QStringLiteral("dxNewProject"), QStringLiteral("document-new")},
        {QStringLiteral("dxOpenProject"), QStringLiteral("document-open")},
        {QStringLiteral("dxSaveProject"), QStringLiteral("document-save")},
        {QStringLiteral("dxSaveProjectAs"), QStringLiteral("document-save-as")},
        {QStringLiteral("dxImportBacklinks"), QStringLiteral("document-import")},
        {QStringLiteral("dxAlexaRank"), QStringLiteral("view-statistics")},
        {QStringLiteral("dxSubmittable"), QStringLiteral("edit-find")},
        {QStringLiteral("dxVerifyLinks"), QStringLiteral("link")},
        {QStringLiteral("dxExport"), QStringLiteral("document-export")},
        {QStringLiteral("dxBrowse"), QStringLiteral("view-list-details")},
        {QStringLiteral("dxSiteCategoryManagement"), QStringLiteral("tag")},
        {QStringLiteral("dxFileConfigurations"), QStringLiteral("configure")},
        {QStringLiteral("dxRankLists"), QStringLiteral("view-sort-ascending")},
        {QStringLiteral("dxConnection"), QStringLiteral("globe")},
        {QStringLiteral("cxClipboard"), QStringLiteral("edit-paste")},
        {QStringLiteral("dxBarLargeButton1"), QStringLiteral("help-contents")},
        {QStringLiteral("dxBarLargeButton5"), QStringLiteral("globe")},
        {QStringLiteral("dxBarLargeButton2"), QStringLiteral("help-about")},
        {QStringLiteral("dxExit"), QStringLiteral("application-exit")},
        {QStringLiteral("dxOverview"), QStringLiteral("office-chart-bar")},
        {QStringLiteral("dxExportDisavow"), QStringLiteral("list-remove")},
        {QStringLiteral("dxExportReport"), QStringLiteral("office-report")},
        {QStringLiteral("cxPrev"), QStringLiteral("go-previous")},
        {QStringLiteral("cxNext"), QStringLiteral("go-next")},
        {QStringLiteral("cxSave"), QStringLiteral("document-save")},
        {QStringLiteral("cxCancel"), QStringLiteral("dialog-cancel")},
    };
    const auto it = names.constFind(controlName);
    // An unknown control name, like a missing file, yields a null icon.
    return it == names.constEnd() ? QIcon() : themeIcon(*it);
}

} // namespace platform
