#pragma once

#include "Program.h"
#include "campaign/CampaignLock.h"
#include "campaign/SessionMark.h"
#include "db/SQLiteTable.h"

#include <QMainWindow>
#include <QStringList>

class QAction;
class QBoxLayout;
class QLabel;
class QSplitter;
class QWidget;

namespace platform {
class Ribbon;
}
namespace campaign {
class Campaign;
}
namespace review {
class RecordView;
class SiteListView;
}

struct Options;
class StartPanel;

class TfrmMain : public QMainWindow, public Program {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // --- Start-up and main window ---
    int Tag = 0; // started flag
    void FormActivate();
    // False when the user chose Cancel: the window stays open.
    bool FormCloseQuery();
    void applyLayoutRules();
    void dxBarLargeButton1Click(); // User Guide
    void dxBarLargeButton5Click(); // Technical Support
    void dxBarLargeButton2Click(); // About
    void splashClosedAfterStartup();
    static QString supportUrl();
    Options currentOptions() const;
    void applyOptions(const Options& options);
    int clipboardGeometry[4] = {-1, -1, -1, -1};

    // --- Campaign ---
    bool OpenProject(const QString& path);
    void dxNewProjectClick(bool silent);
    void SetDirty() override;
    void SetClean();
    bool isDirty() const;
    // Asks about saving a modified campaign; false when the user chose Cancel or the save did not happen.
    bool ConfirmSave();
    // Asks about a record being edited; false when the user chose Cancel or the record could not be saved.
    bool confirmRecordEdit();
    void ShowFileName(const QString& name);
    void dxSaveProjectClick();
    void dxSaveProjectAsClick();
    void SaveProjectFile(const QString& path);
    void dxOpenProjectClick();
    void OpenProjectFile(const QString& path);
    void RefreshMRU(bool load);
    void UpdateMRU();
    void dxBarApplicationMenu1ExtraPaneItemClick(int index);
    void dxClearRecentClick(); // "Clear Recent List"
    // A campaign file given on the command line or handed on by a second start: the window comes to
    // the front and opens it as Open does, once the start-up and any open question are over.
    void openFromOutside(const QString& path);
    // The file the window has open and holds against other programs; null for a new campaign.
    const campaign::CampaignLock* campaignLock() const { return m_fileLock.get(); }
    TSQLiteDatabase* campaignDb() const override;
    campaign::Campaign* campaignState() const { return m_campaign; }
    TSQLiteDatabase* managementDb() const override { return m_managementDb.get(); }
    int* clipboardPlacement() override { return clipboardGeometry; }
    QString campaignFileName;
    QString lastCampaignPath;
    QStringList lbMRU;

    // --- Site filter and list (the pane itself is review::SiteListView) ---
    void PopulateFilterCategories();
    QString generateFilterSQL() const;
    qint64 countRecords();
    void showFilteredRecords();
    // The site list shows the answer to the newest change of its filter.
    void sitesListed();
    void chkCategoriesClickCheck();
    void lstDomainsClick();
    void dxBrowseClick();
    int selectedSite() const;
    void selectSite(int index); // selects without running the selection handler
    void resetSiteView();
    QStringList tickedCategoryIDs() const;

    // --- Record view (the pane itself is review::RecordView) ---
    // False when the site could not be read: nothing of it is shown and nothing may act on it.
    bool ShowSite();
    void lstSiteCategoryClick();
    void cxSaveClick();
    bool saveRecord(); // the write of Save, with its questions; false when nothing was written
    void cxCancelClick();
    void cxNextClick();
    void cxPrevClick();
    void cxLaunchClick();
    bool isEditing() const;
    void endEditing();

    // --- Other windows ---
    void dxImportBacklinksClick();
    void dxFileConfigurationsClick();
    void dxRankListsClick();
    void dxConnectionClick();
    void dxAlexaRankClick();
    void dxSubmittableClick();
    void dxVerifyLinksClick();
    void dxExportClick();
    void dxSiteCategoryManagementClick();
    void cxClipboardClick();

    // Widgets, named as the program's windows name them.
    platform::Ribbon* ribbon = nullptr;
    QAction *dxNewProject, *dxOpenProject, *dxSaveProject, *dxSaveProjectAs, *dxImportBacklinks, *dxAlexaRank,
        *dxSubmittable, *dxExport, *dxBrowse, *dxSiteCategoryManagement, *dxFileConfigurations, *cxClipboard,
        *dxRankLists,
        *dxBarLargeButton1, *dxBarLargeButton5, *dxBarLargeButton2, *dxExit, *dxClearRecent;
    QAction* dxVerifyLinks = nullptr;
    QAction* dxConnection = nullptr;
    review::SiteListView* siteList = nullptr;
    review::RecordView* recordView = nullptr;
    StartPanel* panStart = nullptr; // in place of the record while no site is shown
    QSplitter* splitter = nullptr;

    QLabel *panKeys, *panModified, *panFileName;

    // A tool window that stands over the window's right edge (the clipboard manager at its place)
    // takes its width from the lists and the record, so the Save button is never under it.
    void keepClearOf(QWidget* toolWindow);
    int roomKeptClear() const { return m_roomKeptClear; }

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void makeRoomForToolWindow();
    QWidget* m_keptClearOf = nullptr;
    QBoxLayout* m_body = nullptr;
    int m_bodyMargin = 0;
    int m_roomKeptClear = 0;

    void buildRibbon();
    void setSiteCommandsEnabled(bool on);
    void setupKeyboard();
    std::unique_ptr<TSQLiteDatabase> m_managementDb;
    campaign::Campaign* m_campaign = nullptr;
    void showModified(bool modified);
    void processPendingOpens();
    // Offers back the work a killed or crashed run left unsaved; true when the user took it.
    bool offerRecovery();
    // Keeps the clean-exit mark up to date with the campaign file and its modified state.
    void noteSession();
    std::unique_ptr<campaign::CampaignLock> m_fileLock;
    campaign::FileStamp m_fileStamp; // the campaign file as it was when opened or last saved
    campaign::SessionMark m_previousRun;
    bool m_sessionLive = false;
    QStringList m_pendingOpens;
    bool m_startupRunning = false;
};
