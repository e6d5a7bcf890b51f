// The site filter and the site list of the main window.
#include "Helpers.h"
#include "SiteFilter.h"
#include "app/TfrmMain.h"
#include "checks/LinkChecks.h"
#include "platform/Platform.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringListModel>

namespace {
// Start of every read-failure warning in this file; the database's own message is appended after
// it.
const QString kReadError = QStringLiteral("Error Reading from Database - please contact tech support.\r\n");
}

void TfrmMain::PopulateFilterCategories() {
    // The shown site keeps the category it has on screen, picked or stored, across the refill.
    QString shownCategory;
    const int shownRow = lstSiteCategory->currentRow();
    // A current row only counts when it is also selected, and the row must also lie within
    // lstCategoryIDs.
    if (shownRow >= 0 && shownRow < lstCategoryIDs.size() && !lstSiteCategory->selectedItems().isEmpty())
        shownCategory = lstCategoryIDs[shownRow];
    // m_populating stays raised for the whole refill, m_filling only around each change to
    // lstSiteCategory, so handlers watching these flags can tell refill signals from user actions;
    // the error path lowers both again.
    m_populating = true;
    m_filling = true;
    // Rows of chkCategories, lstSiteCategory and lstCategoryIDs are filled together, so row i of
    // each describes the same category; tickedCategoryIDs relies on that pairing.
    chkCategories->clear();
    lstCategoryIDs.clear();
    lstSiteCategory->clear();
    m_filling = false;
    // With no remembered ticks, ID "1" starts ticked.
    if (lstCategorySelected.isEmpty())
        lstCategorySelected << QStringLiteral("1");
    try {
        if (!m_managementDb)
            throw ESQLiteException(QStringLiteral("The management database is not open"));
        auto t = m_managementDb->RunQuery(
            QStringLiteral("SELECT [ID],[Category] FROM categories ORDER BY [Category] COLLATE NOCASE;"));
        for (int i = 0; i < t->RowCount(); ++i, t->NextRow()) {
            qint64 number = 0;
            // A category whose ID is no number can hold no record and is left out.
            if (!usableId(t->FieldText(QStringLiteral("ID")), &number))
                continue;
            // The ID is rewritten from the parsed number, so the list holds the same text form
            // QString::number gives elsewhere.
            const QString id = QString::number(number);
            const QString name = t->FieldText(QStringLiteral("Category"));
            auto* item = new QListWidgetItem(name);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // A category keeps its tick across refills when its ID is in lstCategorySelected.
            item->setCheckState(lstCategorySelected.contains(id) ? Qt::Checked : Qt::Unchecked);
            chkCategories->addItem(item);
            lstCategoryIDs << id;
            m_filling = true;
            lstSiteCategory->addItem(name);
            m_filling = false;
        }
        // If the category shown before the refill still exists, it is picked again at its new row;
        // otherwise the list is left with no current row.
        const int keep = shownCategory.isEmpty() ? -1 : int(lstCategoryIDs.indexOf(shownCategory));
        if (keep >= 0) {
            m_filling = true;
            lstSiteCategory->setCurrentRow(keep);
            m_filling = false;
        }
    } catch (const ESQLiteException& e) {
        m_populating = false;
        m_filling = false;
        platform::Ui::instance().warning(kReadError + e.message());
        return;
    }
    m_populating = false;
}

// Pairs ticks with IDs by row; the bound on both sizes keeps a shorter ID list from being read
// past its end.
QStringList TfrmMain::tickedCategoryIDs() const {
    QStringList ids;
    for (int i = 0; i < chkCategories->count() && i < lstCategoryIDs.size(); ++i)
        if (chkCategories->item(i)->checkState() == Qt::Checked)
            ids << lstCategoryIDs[i];
    return ids;
}

QString TfrmMain::generateFilterSQL() const {
    review::SiteFilter filter;
    filter.categoryIds = tickedCategoryIDs();
    filter.submittableOnly = chkSubmittable->isChecked();
    filter.text = txtFilter->text();
    // The lost-links condition is only built when that box is ticked; otherwise the filter leaves
    // it empty.
    if (chkLostLinks->isChecked())
        filter.lostLinksCondition = LinkChecks::lostCondition(campaignDb());
    return review::siteFilterStatement(filter);
}

// Number of rows in links; with no campaign or a failed query a warning is shown and 0 returned,
// the same as for an empty campaign.
qint64 TfrmMain::countRecords() {
    try {
        if (!campaignDb())
            throw ESQLiteException(QStringLiteral("No campaign is open"));
        auto t = campaignDb()->RunQuery(QStringLiteral("SELECT COUNT(*) AS Num FROM links"));
        return t->FieldInteger(QStringLiteral("Num"));
    } catch (const ESQLiteException& e) {
        platform::Ui::instance().warning(kReadError + e.message());
        return 0;
    }
}

void TfrmMain::setSiteCommandsEnabled(bool on) {
    dxBrowse->setEnabled(on);
    dxAlexaRank->setEnabled(on);
    dxSubmittable->setEnabled(on);
    dxVerifyLinks->setEnabled(on);
}

void TfrmMain::resetSiteView() {
    // m_selecting is raised around the model reset so selection handlers ignore the change it
    // causes.
    m_selecting = true;
    domainsModel->setStringList({});
    m_selecting = false;
    lstIDs.clear();
    LastShownIndex = -1;
    endEditing();
    panTop->hide();
    panBottom->hide();
    TotalRecordCount = 0;
    panRecordCount->setText(QStringLiteral("0 Domains"));
    setSiteCommandsEnabled(false);
}

// Reruns the filter, ordered by the rank column then domain, and refills the domain list;
// afterwards row i of domainsModel is the record lstIDs[i].
void TfrmMain::showFilteredRecords() {
    panRecordCount->clear();
    setSiteCommandsEnabled(false);
    m_selecting = true;
    domainsModel->setStringList({});
    m_selecting = false;
    lstIDs.clear();
    LastShownIndex = -1;
    endEditing();
    panTop->hide();
    panBottom->hide();
    try {
        if (!campaignDb())
            throw ESQLiteException(QStringLiteral("No campaign is open"));
        // The filter statement must end where an ORDER BY can be appended.
        auto t = campaignDb()->RunQuery(generateFilterSQL() + QStringLiteral(" ORDER BY Alexa, SourceDomain "));
        const int n = t->RowCount();
        QStringList domains;
        domains.reserve(n);
        lstIDs.reserve(n);
        if (n > 0) {
            // Columns are looked up once by name, then read by index for every row.
            const int idCol = t->columnIndex(QStringLiteral("ID"));
            const int domainCol = t->columnIndex(QStringLiteral("SourceDomain"));
            for (int i = 0; i < n; ++i) {
                qint64 id = 0;
                // A record that cannot be addressed cannot be shown or saved.
                if (!usableId(t->value(i, idCol), &id))
                    continue;
                // The ID and its domain are appended together, so a skipped row leaves both lists
                // aligned.
                lstIDs << QString::number(id);
                domains << shownText(t->value(i, domainCol).toString());
            }
        }
        m_selecting = true;
        domainsModel->setStringList(domains);
        m_selecting = false;
        // Shown over total, e.g. 12 shown of 340 gives "12 / 340 Domains", using TotalRecordCount
        // as it stands.
        panRecordCount->setText(FormatCount(lstIDs.size()) + QStringLiteral(" / ") + FormatCount(TotalRecordCount) +
                                QStringLiteral(" Domains"));
        if (!lstIDs.isEmpty())
            setSiteCommandsEnabled(true);
    } catch (const ESQLiteException& e) {
        // The model was emptied above and lstIDs is cleared here, so after a failure neither holds
        // a row the other lacks.
        m_selecting = false;
        lstIDs.clear();
        platform::Ui::instance().warning(kReadError + e.message());
    }
}

void TfrmMain::chkCategoriesClickCheck() {
    // Tick changes only refilter while Tag is 1.
    if (Tag != 1)
        return;
    showFilteredRecords();
}

int TfrmMain::selectedSite() const {
    // The selection, not the current index: a mouse press moves the current index before it selects.
    const QModelIndexList rows = lstDomains->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Selects just row index and scrolls to it; an index outside the list, -1 included, clears the
// selection. m_selecting marks the change as made by code.
void TfrmMain::selectSite(int index) {
    m_selecting = true;
    if (index < 0 || index >= domainsModel->rowCount()) {
        lstDomains->selectionModel()->clear();
    } else {
        const QModelIndex i = domainsModel->index(index);
        lstDomains->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
        lstDomains->scrollTo(i);
    }
    m_selecting = false;
}

void TfrmMain::lstDomainsClick() {
    const int index = selectedSite();
    // With no selected row the record panes hide and the filter controls and list are enabled
    // again.
    if (index < 0) {
        panTop->hide();
        panBottom->hide();
        chkCategories->setEnabled(true);
        chkSubmittable->setEnabled(true);
        chkLostLinks->setEnabled(true);
        txtFilter->setEnabled(true);
        lstDomains->setEnabled(true);
        return;
    }
    // After a failed read the window is closing: no browser, no clipboard manager left behind.
    if (!ShowSite())
        return;
    // Clicking the row already shown does not launch it a second time.
    if (index == LastShownIndex)
        return;
    if (chkAutoLaunch->isChecked())
        cxLaunchClick();
    // Recorded only after the launch, so the comparison above sees the row shown before this
    // click.
    LastShownIndex = index;
}

// Starts browsing from the first row of the list, as if it had been clicked.
void TfrmMain::dxBrowseClick() {
    if (domainsModel->rowCount() < 1)
        return;
    selectSite(0);
    lstDomainsClick();
}
