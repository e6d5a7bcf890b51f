/*
 * Dialog that writes the records of the ticked categories to a CSV file. prepare fills the
 * category ticks and then counts the matching records into labMatching, and each tick or click of
 * the submittable box recounts. cxExportClick uses that shown count to refuse an empty export. It
 * then asks for a path, confirms any overwrite and writes either the contacts, through
 * exporting::exportContacts, or the records, through exporting::exportRecords. Both take the same
 * category filter. Database and write failures show a warning and close the window.
 */
#include "TfrmExport.h"

#include "ContactExport.h"
#include "Exporter.h"
#include "db/SQLiteTable.h"
#include "platform/Icons.h"
#include "platform/Platform.h"
#include "platform/Skin.h"
#include "platform/TextFile.h"
#include "reference/CategoryTicks.h"
#include "review/Helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString kReadError = QStringLiteral("Error Reading from Database - please contact tech support.\r\n");
// Turns a null database into an ESQLiteException, so callers handle "no campaign" in their
// existing catch.
TSQLiteDatabase* need(TSQLiteDatabase* db, const char* what) {
    if (!db)
        throw ESQLiteException(QString::fromLatin1(what));
    return db;
}

} // namespace

// Forwards to exporting::escapeCsv.
QString EscapeStringCSV(const QString& text) {
    return exporting::escapeCsv(text);
}

// Forwards to exporting::headerLine.
QString TfrmExport::headerLine() {
    return exporting::headerLine();
}

TfrmExport::TfrmExport(Program& program, QWidget* parent)
    : platform::Dialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_program(program) {
    setObjectName(QStringLiteral("frmExport"));
    setWindowTitle(QStringLiteral("Export Backlinks"));
    setModal(true);
    setFixedSize(560, 420);
    auto* row = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(new platform::GradientHeading(tr("Filter"), this));
    chkCategories = new QListWidget(this);
    chkCategories->setObjectName(QStringLiteral("chkCategories"));
    left->addWidget(chkCategories, 1);
    chkSubmittable = new QCheckBox(tr("Only Potential Submittable Sites?"), this);
    left->addWidget(chkSubmittable);
    chkExportContacts = new QCheckBox(tr("Export Contacts"), this);
    chkExportContacts->setObjectName(QStringLiteral("chkExportContacts"));
    left->addWidget(chkExportContacts);
    row->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    auto* count = new QHBoxLayout;
    labMatching = new QLabel(QStringLiteral("0"), this);
    labMatching->setObjectName(QStringLiteral("labMatching"));
    labMatching->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont big = labMatching->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 10);
    labMatching->setFont(big);
    count->addWidget(labMatching, 1);
    count->addWidget(new QLabel(tr("Matching Records"), this));
    right->addLayout(count);
    right->addStretch(1);
    cxExport = new QPushButton(platform::themeIcon(QStringLiteral("document-export")), tr("Export"), this);
    cxExport->setIconSize(QSize(40, 40));
    cxExport->setMinimumSize(140, 90);
    right->addWidget(cxExport, 0, Qt::AlignCenter);
    right->addStretch(1);
    cxDone = new QPushButton(tr("Done"), this);
    right->addWidget(cxDone, 0, Qt::AlignRight);
    row->addLayout(right, 1);
    // m_filling suppresses the recounts that the list's filling would otherwise trigger.
    connect(chkCategories, &QListWidget::itemChanged, this, [this] {
        if (!m_filling)
            platform::guarded([this] { chkCategoriesClick(); });
    });
    // QCheckBox::clicked is emitted only for user clicks, not for setChecked.
    connect(chkSubmittable, &QCheckBox::clicked, this,
            [this] { platform::guarded([this] { chkCategoriesClick(); }); });
    connect(cxExport, &QPushButton::clicked, this,
            [this] { platform::guarded([this] { cxExportClick(); }); });
    connect(cxDone, &QPushButton::clicked, this, &TfrmExport::cxDoneClick);
}

bool TfrmExport::prepare() {
    // Counting runs only after a successful fill, because the count's filter reads the ticks.
    if (!PopulateFilterCategories() || !countFilteredRecords())
        return false;
    return true;
}

bool TfrmExport::PopulateFilterCategories() {
    m_filling = true;
    lstCategoryIDs.clear();
    // lstCategorySelected survives between calls; when it is empty, category "1" is ticked by
    // default.
    if (lstCategorySelected.isEmpty())
        lstCategorySelected << QStringLiteral("1");
    try {
        lstCategoryIDs = reference::fillCategoryTicks(
            chkCategories, m_program.managementDb(),
            [this](const reference::Category& c) { return lstCategorySelected.contains(QString::number(c.id)); });
    } catch (const ESQLiteException& e) {
        // m_filling is cleared on both paths; left set, ticks would stop recounting.
        m_filling = false;
        platform::Ui::instance().warning(kReadError + e.message());
        return false;
    }
    m_filling = false;
    return true;
}

exporting::ExportFilter TfrmExport::filter() const {
    exporting::ExportFilter f;
    // Rebuilt from the ticks on each call; with none ticked the list is empty and the statement
    // covers every category.
    f.categoryIds = reference::tickedCategoryIds(chkCategories, lstCategoryIDs);
    f.submittableOnly = chkSubmittable->isChecked();
    return f;
}

QString TfrmExport::generateFilterSQL(bool countOnly) const {
    return exporting::exportStatement(filter(), countOnly);
}

bool TfrmExport::countFilteredRecords() {
    try {
        auto t = need(m_program.campaignDb(), "No campaign is open")->RunQuery(generateFilterSQL(true));
        // The count query returns one row whose "Num" column holds the count.
        labMatching->setText(FormatCount(t->FieldInteger(QStringLiteral("Num"))));
    } catch (const ESQLiteException& e) {
        platform::Ui::instance().warning(kReadError + e.message());
        return false;
    }
    return true;
}

void TfrmExport::chkCategoriesClick() {
    if (!countFilteredRecords())
        close();
}

void TfrmExport::cxExportClick() {
    auto& ui = platform::Ui::instance();
    // Compares the label's text, so the test uses the last successful count rather than a fresh
    // query.
    if (labMatching->text() == QLatin1String("0")) {
        ui.warning(QStringLiteral("No matching records!"));
        return;
    }
    const QString path = ui.saveFileName(this, QStringLiteral("Export to CSV"),
                                         QStringLiteral("CSV File|*.csv"), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    // Declining the overwrite abandons the export without writing.
    if (QFileInfo::exists(path) && !ui.ask(QStringLiteral("Overwrite ") + path + QStringLiteral("?")))
        return;
    // When ticked, the contacts replace the records as the export, and the message reports the
    // contacts written.
    if (chkExportContacts->isChecked()) {
        qint64 written = 0;
        if (exportContacts(path, &written))
            ui.information(QString::number(written) + (written == 1
                                                           ? QStringLiteral(" contact exported to file.")
                                                           : QStringLiteral(" contacts exported to file.")));
        return;
    }
    if (!exportData(path))
        return;
    const QString shown = labMatching->text();
    // The message repeats the count shown in the label.
    ui.information(shown + (shown == QLatin1String("1") ? QStringLiteral(" record exported to file.")
                                                        : QStringLiteral(" records exported to file.")));
}

bool TfrmExport::exportContacts(const QString& path, qint64* written) {
    TSQLiteDatabase* db = m_program.campaignDb();
    if (!db) {
        platform::Ui::instance().warning(kReadError + QStringLiteral("No campaign is open"));
        close();
        return false;
    }
    QHash<QString, QString> names;
    // Pairs each list row's text with the id at the same index, up to the shorter of the two
    // lists.
    for (int i = 0; i < chkCategories->count() && i < lstCategoryIDs.size(); ++i)
        names.insert(lstCategoryIDs[i], chkCategories->item(i)->text());
    // Only the filter's categories are passed; the submittable box does not narrow the contacts.
    const exporting::Result r = exporting::exportContacts(*db, names, filter().categoryIds, path);
    if (r.status == exporting::Result::Status::Written) {
        *written = r.records;
        return true;
    }
    platform::Ui::instance().warning(r.message);
    close();
    return false;
}

bool TfrmExport::exportData(const QString& path) {
    // A missing campaign is reported as a read error and closes the window.
    TSQLiteDatabase* db = m_program.campaignDb();
    if (!db) {
        platform::Ui::instance().warning(kReadError + QStringLiteral("No campaign is open"));
        close();
        return false;
    }
    const exporting::Result r = exporting::exportRecords(*db, filter(), path);
    if (r.status == exporting::Result::Status::Written)
        return true;
    platform::Ui::instance().warning(r.message);
    close();
    return false;
}
