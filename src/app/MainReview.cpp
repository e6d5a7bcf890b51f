// The review loop as the main window runs it: the site list picks, the record view shows and edits,
// and this file decides what one does to the other.
#include "Forms.h"
#include "TfrmMain.h"
#include "platform/Platform.h"
#include "reference/TfrmClipboard.h"
#include "review/Helpers.h"
#include "review/RecordView.h"
#include "review/SiteListView.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>

void TfrmMain::PopulateFilterCategories() {
    const bool read = siteList->populateCategories();
    // The record view's category list is filled in the same pass, so one index means one category.
    recordView->setCategories(read ? siteList->categoryNames() : QStringList(),
                              read ? siteList->lstCategoryIDs : QStringList());
}

QStringList TfrmMain::tickedCategoryIDs() const {
    return siteList->tickedCategoryIDs();
}

QString TfrmMain::generateFilterSQL() const {
    return siteList->generateFilterSQL();
}

qint64 TfrmMain::countRecords() {
    return siteList->countRecords();
}

void TfrmMain::setSiteCommandsEnabled(bool on) {
    dxBrowse->setEnabled(on);
    dxAlexaRank->setEnabled(on);
    dxSubmittable->setEnabled(on);
    dxVerifyLinks->setEnabled(on);
}

void TfrmMain::resetSiteView() {
    siteList->clearSites();
    endEditing();
    recordView->setRecordVisible(false);
    siteList->TotalRecordCount = 0;
    siteList->panRecordCount->setText(QStringLiteral("0 Domains"));
    setSiteCommandsEnabled(false);
}

void TfrmMain::showFilteredRecords() {
    setSiteCommandsEnabled(false);
    siteList->clearSites();
    endEditing();
    recordView->setRecordVisible(false);
    if (siteList->showFilteredRecords() && siteList->siteCount() > 0)
        setSiteCommandsEnabled(true);
}

void TfrmMain::chkCategoriesClickCheck() {
    if (Tag != 1)
        return;
    // The list follows once its answer is in; what it showed is no longer a choice meanwhile.
    setSiteCommandsEnabled(false);
    endEditing();
    recordView->setRecordVisible(false);
    siteList->listLater();
}

void TfrmMain::sitesListed() {
    endEditing();
    setSiteCommandsEnabled(siteList->siteCount() > 0);
}

int TfrmMain::selectedSite() const {
    return siteList->selectedSite();
}

void TfrmMain::selectSite(int index) {
    siteList->selectSite(index);
}

void TfrmMain::lstDomainsClick() {
    const int index = selectedSite();
    if (index < 0) {
        recordView->setRecordVisible(false);
        siteList->setLocked(false);
        return;
    }
    // After a failed read the window is closing: no browser, no clipboard manager left behind.
    if (!ShowSite())
        return;
    if (index == siteList->LastShownIndex)
        return;
    if (recordView->chkAutoLaunch->isChecked())
        cxLaunchClick();
    siteList->LastShownIndex = index;
}

void TfrmMain::dxBrowseClick() {
    if (siteList->siteCount() < 1)
        return;
    selectSite(0);
    lstDomainsClick();
}

bool TfrmMain::isEditing() const {
    return recordView->isEditing();
}

void TfrmMain::endEditing() {
    siteList->setLocked(false);
    const int index = selectedSite();
    recordView->endEditing(index > 0, index >= 0 && index < siteList->siteCount() - 1);
}

bool TfrmMain::ShowSite() {
    const int index = selectedSite();
    if (index >= 0 && index < siteList->siteCount()) {
        const QString error = recordView->showRecord(siteList->siteId(index));
        if (!error.isEmpty()) {
            endEditing();
            platform::Ui::instance().warning(
                QStringLiteral("Error reading from Database - please contact tech support.\r\n") + error);
            close();
            return false;
        }
    }
    endEditing();
    recordView->setRecordVisible(true);
    return true;
}

void TfrmMain::lstSiteCategoryClick() {
    if (!recordView->beginEditing())
        return;
    siteList->setLocked(true);
}

void TfrmMain::cxCancelClick() {
    if (!platform::Ui::instance().ask(QStringLiteral("Are you sure you want to cancel changes?")))
        return;
    siteList->setLocked(false);
    lstDomainsClick();
}

bool TfrmMain::saveRecord() {
    const int index = selectedSite();
    if (index < 0 || index >= siteList->siteCount())
        return false;
    return recordView->saveRecord(siteList->siteId(index));
}

bool TfrmMain::confirmRecordEdit() {
    if (!isEditing())
        return true;
    switch (platform::Ui::instance().askYesNoCancel(QStringLiteral("Save changes to ") +
                                                    recordView->currentDomain() + QStringLiteral("?"))) {
    case platform::Answer::Cancel:
        return false;
    case platform::Answer::No:
        // The stored record comes back on screen, as after Cancel.
        lstDomainsClick();
        return true;
    case platform::Answer::Yes:
        break;
    }
    if (!saveRecord())
        return false;
    SetDirty();
    lstDomainsClick();
    return true;
}

void TfrmMain::cxSaveClick() {
    const int index = selectedSite();
    if (!saveRecord())
        return;
    const QString categoryId = recordView->chosenCategoryId();
    const QStringList ticked = tickedCategoryIDs();
    if (!ticked.isEmpty() && !ticked.contains(categoryId)) {
        // The site left the filter: the list drops it and the next one takes its place.
        siteList->removeSite(index);
        SetDirty();
        if (index < siteList->siteCount()) {
            selectSite(index);
            lstDomainsClick();
        } else {
            selectSite(-1);
            endEditing();
            lstDomainsClick();
            if (siteList->siteCount() == 0)
                setSiteCommandsEnabled(false);
        }
        return;
    }
    SetDirty();
    if (recordView->chkAutoNext->isChecked() && index < siteList->siteCount() - 1)
        cxNextClick();
    else
        endEditing();
}

void TfrmMain::cxNextClick() {
    const int index = selectedSite();
    if (index >= 0 && index < siteList->siteCount() - 1) {
        selectSite(index + 1);
        lstDomainsClick();
    }
}

void TfrmMain::cxPrevClick() {
    const int index = selectedSite();
    if (index > 0) {
        selectSite(index - 1);
        lstDomainsClick();
    }
}

void TfrmMain::cxLaunchClick() {
    // The manager comes up beside the browser; the keyboard stays in the review loop.
    BrowseURL(recordView->launchUrl());
    if (recordView->chkClipboard->isChecked())
        if (TfrmClipboard* clip = forms().frmClipboard)
            clip->showManager(false);
}

void TfrmMain::cxClipboardClick() {
    if (TfrmClipboard* clip = forms().frmClipboard)
        clip->showManager(true);
}
