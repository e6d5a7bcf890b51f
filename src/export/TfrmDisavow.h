#pragma once

#include "app/Program.h"
#include "platform/Dialog.h"

#include <QStringList>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

// "Export Disavow File": the sites of the ticked categories as a disavow file, or added to an
// existing one. "Spammy" is ticked when the window opens.
class TfrmDisavow : public platform::Dialog {
    Q_OBJECT
public:
    // campaignName: the name the file's heading line gives the campaign.
    TfrmDisavow(Program& program, std::function<QString()> campaignName, QWidget* parent = nullptr);

    bool prepare(); // fills the categories and counts; false when the window is not to open
    QStringList tickedCategoryIds() const;
    bool countSites();
    void cxExportClick();

    QListWidget* chkCategories;
    QLabel* labMatching;
    QPushButton *cxDone, *cxExport;

private:
    Program& m_program;
    std::function<QString()> m_campaignName;
    QStringList m_ids;
    QStringList m_sites;
    bool m_filling = false;
};
