#pragma once

#include "Exporter.h"
#include "app/Program.h"
#include "platform/Dialog.h"
#include <QStringList>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

// One CSV field: every double quote doubled, the whole in double quotes.
QString EscapeStringCSV(const QString& text);

// "Export Backlinks": writes the records of the chosen categories to a CSV file.
class TfrmExport : public platform::Dialog {
    Q_OBJECT
public:
    explicit TfrmExport(Program& program, QWidget* parent = nullptr);

    bool prepare(); // fills the filter and counts; false when the window is not to open
    bool PopulateFilterCategories();
    QString generateFilterSQL(bool countOnly) const;
    exporting::ExportFilter filter() const;
    bool countFilteredRecords();
    void chkCategoriesClick();
    void cxExportClick();
    bool exportData(const QString& path);
    void cxDoneClick() { close(); }
    static QString headerLine();

    QStringList lstCategoryIDs;
    QStringList lstCategorySelected;
    QListWidget* chkCategories;
    QCheckBox* chkSubmittable;
    QCheckBox* chkExportContacts; // the contacts the finder found, one line each, instead of the records
    bool exportContacts(const QString& path, qint64* written);
    QLabel* labMatching;
    QPushButton *cxDone, *cxExport;

private:
    Program& m_program;
    bool m_filling = false;
};
