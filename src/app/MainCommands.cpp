// The main window's commands that open the other windows.
#include "Forms.h"
#include "TfrmMain.h"
#include "checks/TfrmAlexa.h"
#include "checks/TfrmConnection.h"
#include "checks/TfrmRankLists.h"
#include "checks/TfrmSubmittable.h"
#include "checks/TfrmVerifyLinks.h"
#include "export/TfrmExport.h"
#include "import/TfrmImport.h"
#include "import/TfrmImportConfig.h"
#include "platform/Platform.h"
#include "reference/TfrmCategories.h"
#include "review/SiteListView.h"


// The import window is modal, so the count and list are refreshed only after it closes; then the
// first site, if any, is selected and shown.
void TfrmMain::dxImportBacklinksClick() {
    platform::Ui::instance().showModal(forms().frmImport);
    siteList->TotalRecordCount = countRecords();
    showFilteredRecords();
    if (siteList->siteCount() > 0) {
        selectSite(0);
        lstDomainsClick();
    }
}

void TfrmMain::dxFileConfigurationsClick() { forms().frmImportConfig->openFromRibbon(); }

void TfrmMain::dxRankListsClick() {
    // Rank lists and connection windows are built on the stack for each click and destroyed on
    // return, unlike the windows kept in forms().
    TfrmRankLists w(platform::dataDir(), platform::configDir(), this);
    platform::Ui::instance().showModal(&w);
}

void TfrmMain::dxConnectionClick() {
    TfrmConnection w(platform::appDir(), this);
    platform::Ui::instance().showModal(&w);
}

void TfrmMain::dxAlexaRankClick() {
    TfrmAlexa* w = forms().frmAlexa;
    // When start fails the window is not shown and the list is not refreshed.
    if (!w->start())
        return;
    platform::Ui::instance().showModal(w);
    siteList->TotalRecordCount = countRecords();
    showFilteredRecords();
}

void TfrmMain::dxSubmittableClick() {
    TfrmSubmittable* w = forms().frmSubmittable;
    if (!w->prepare())
        return;
    platform::Ui::instance().showModal(w);
    // Key phrases are saved after the window closes, however it was closed.
    w->saveKeyPhrases();
    // The verdicts changed; the list shows them like after the ranking lookup.
    siteList->TotalRecordCount = countRecords();
    showFilteredRecords();
}

void TfrmMain::dxVerifyLinksClick() {
    // Created at its first use and kept, like the other modal windows.
    auto* w = findChild<TfrmVerifyLinks*>();
    if (!w)
        w = new TfrmVerifyLinks(*this, this);
    // The callback lets the window mark the campaign modified; when prepare fails, nothing is
    // shown or refreshed.
    if (!w->prepare(campaignDb(), managementDb(), tickedCategoryIDs(), [this] { SetDirty(); }))
        return;
    platform::Ui::instance().showModal(w);
    // The verdicts changed; "Only Lost Links?" shows them.
    siteList->TotalRecordCount = countRecords();
    showFilteredRecords();
}

void TfrmMain::dxExportClick() {
    TfrmExport* w = forms().frmExport;
    if (!w->prepare())
        return;
    platform::Ui::instance().showModal(w);
}

void TfrmMain::dxSiteCategoryManagementClick() {
    // The ticked categories are stored in the list before the categories window can change them,
    // and the filter categories are rebuilt after it closes.
    siteList->lstCategorySelected = tickedCategoryIDs();
    TfrmCategories* w = forms().frmCategories;
    w->prepare();
    platform::Ui::instance().showModal(w);
    PopulateFilterCategories();
}
